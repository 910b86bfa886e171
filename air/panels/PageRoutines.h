// What a page or panel file holds and how it becomes one picture of the output size: the play
// type of a page file (which player, if any, airs it), the page rendered for air or for a
// thumbnail, the page's sound settings, the still picture of a panel and the image-sequence rule.
// Each page routine loads the page with a page file object of its own and frees it before it
// returns, so they may run on any thread, each call on its own bitmaps; the forms that take a
// page object from the caller load into that one instead, one thread at a time.
#pragma once

#include "platform/graphics/TBitmap32.h"

#include <QString>

#include <cstdint>
#include <memory>

class TFailas;
class TMemoryLayer;

// Play types of a page file. The page's own type byte wins when not 0 (1 roll, 2 crawl, or
// another number a later player may claim); any value a caller does not know is played as still.
namespace PagePlayType {
constexpr std::uint8_t Still = 0;
constexpr std::uint8_t Roll = 1;
constexpr std::uint8_t Crawl = 2;
constexpr std::uint8_t Clock = 4;
constexpr std::uint8_t Animated = 5;       // a video, a time field or a transition field
constexpr std::uint8_t FieldCrawl = 6;
constexpr std::uint8_t FieldRoll = 7;
constexpr std::uint8_t WebField = 8;
} // namespace PagePlayType

// 0 when the file is missing or cannot be read as a page; else the page's type byte when not 0;
// else by content, first match: field crawl 6, field roll 7, web field 8, video 5 (with
// VisibleVideoOnly only a visible one counts), time field 5, clock 4, transition field 5, else 0.
// Layer may be null (the page then plays on layer 0).
std::uint8_t ClassifyPageFile(const QString& PageFile, TMemoryLayer* Layer, bool VisibleVideoOnly);

// The page rendered into a new bitmap of the output size, composed back to front with the
// alpha its designer set (transparent where nothing is drawn). Switch1 draws the clock faces and
// hands, Switch2 the video objects with their preview frames: the take passes both false (the
// players own clocks and videos), thumbnails both true. Data fields always show their value.
// A page that cannot be loaded gives an empty bitmap (Empty() true) and its reason in Error.
TBitmap32 RenderPageToBitmap(const QString& PageFile, bool Switch1, bool Switch2, TMemoryLayer* Layer,
                             QString* Error = nullptr);
// The same with a page object the caller keeps for the next render (made at the first): the
// page's output-size planes are made once for a run of renders. One thread at a time.
TBitmap32 RenderPageToBitmap(std::unique_ptr<TFailas>& Page, const QString& PageFile, bool Switch1, bool Switch2,
                             TMemoryLayer* Layer, QString* Error = nullptr);

// What a take needs of a page file, from one read of it: whether it loaded (and why not), its play
// type as ClassifyPageFile gives it, its sound settings as ReadPageSound gives them, and for a
// still page (play type 0 or 3, or one no player claims) its picture as RenderPageToBitmap
// (false, false) gives it. Other play types leave Picture empty: their players load the page.
struct PageForTake {
    bool Loaded = false;
    QString Error;
    std::uint8_t PlayType = PagePlayType::Still;
    bool SoundOn = false;
    QString SoundFile;
    bool SoundLoop = false;
    TBitmap32 Picture;
};
PageForTake ReadPageForTake(const QString& PageFile, TMemoryLayer* Layer, bool VisibleVideoOnly);
// The same with a page object the caller keeps for the next read (made at the first): the page's
// output-size planes are made once rather than for every take. One thread at a time.
PageForTake ReadPageForTake(std::unique_ptr<TFailas>& Page, const QString& PageFile, TMemoryLayer* Layer,
                            bool VisibleVideoOnly);
// The page object such reads keep, made ahead of the first read: its output-size planes take a
// while to make (most of a second at 1920x1080 on a busy machine).
std::unique_ptr<TFailas> NewPageForTake(TMemoryLayer* Layer);
// Whether a play type is played as a still picture by the take.
bool IsStillPlayType(std::uint8_t PlayType);

// The page's sound-on flag; SoundFile and Loop from the page, LayerIndex the number of Layer
// (0 when null). A page that cannot be loaded gives false and SoundFile empty.
bool ReadPageSound(const QString& PageFile, QString& SoundFile, bool& Loop, TMemoryLayer* Layer, int& LayerIndex);

// The still picture of a panel at the output size: a ".pgw" (any case) is RenderPageToBitmap
// (false, false); an ".avi" is its first frame and anything else the picture file, each drawn with
// its top-left at (X, Y) on a transparent frame. A picture, clip or page that cannot be loaded
// gives a transparent frame, is logged naming the file, and sets Error to the reason (left empty
// when the picture was loaded): the loader's failure picture never goes to air, and a take that
// is told the picture failed leaves its layer as it is.
TBitmap32 RenderPanelPicture(int X, int Y, const QString& FileName, bool Wide16x9, TMemoryLayer* Layer,
                             QString* Error = nullptr);

// A transparent frame Width x Height with Content drawn as it is with its top-left at (X, Y);
// a position that puts it wholly outside (stored settings may hold any number) draws nothing.
TBitmap32 PlaceOnFrame(int Width, int Height, int X, int Y, TBitmap32& Content);

// ".avi" (any case) is played by the sequence player; "clip0.tga" or "clip1.png" (digit 0 or 1
// just before a ".tga" or ".png" extension, any case) is a sequence when the file with that digit
// increased by one exists. Every other name is a single picture.
bool IsImageSequence(const QString& FileName);
