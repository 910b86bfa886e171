// A page: a two-colour background, page objects and a free text of individually placed letters,
// held in a layered image (five fixed layers plus one layer per object) so that the editor can
// show and hit-test it and every program can compose it into a frame. The page stream that
// stores it, the letter and caret operations and the object insertions are here; drawing is the
// renderer's. Plain class: no QObject, usable on the thread that owns it.
#pragma once

#include "medialib/text/TColor32.h"
#include "page/model/TGrafika.h"
#include "page/model/TLayerCollection.h"
#include "page/model/TRaide.h"

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class TBitmap32;
class TClock;
class TMemoryLayer;
class TNewFontDialog;

// Cell size of one character drawn in a style (width and height at least 1); narrow is the
// squeezed drawing of a 720-wide 16:9 output.
using TCharMeasure = std::function<QSize(const TNewFontDialog& Style, char16_t Char, bool Narrow)>;
// The measure used until a page is given another: the style's font metrics (a QGuiApplication
// must exist for real metrics; without one an estimate from the font size is used).
QSize DefaultMeasureChar(const TNewFontDialog& Style, char16_t Char, bool Narrow);

// Limits the page reader applies to what a stream claims.
namespace PageLimits {
constexpr std::int32_t MaxCoordinate = 1 << 24;   // any rectangle edge
constexpr std::int32_t MaxExtent = 1 << 15;       // width or height of a rectangle
} // namespace PageLimits

class TTitle {
public:
    // Layer, FontDialog and Image may each be null: the first output layer (number 0), an owned
    // default style and an owned image are used instead.
    explicit TTitle(TMemoryLayer* Layer = nullptr, TNewFontDialog* FontDialog = nullptr,
                    TLayeredImage* Image = nullptr);
    ~TTitle();
    TTitle(const TTitle&) = delete;
    TTitle& operator=(const TTitle&) = delete;

    // Empties the page (objects, letters, background, offsets, crawl band, sound); type, speed,
    // wide-screen flag and layer number stay. The page is then not modified.
    void Clear();

    // ----- page stream
    void SaveToStream(QByteArray& Stream);
    // A page stream, or with Rect.left() != -1 a selection stream of what lies in Rect.
    void WriteToStream(QByteArray& Stream, const QRect& Rect);
    void WriteObjectToStream(QByteArray& Stream, TGrafika* Object);
    // Replaces the page by a page stream (RectBuffer null) or a selection stream (RectBuffer
    // receives its rectangle). A damaged stream (a record cut short, a length beyond the data, a
    // rectangle out of bounds) gives false and leaves the page as it was.
    bool LoadFromStream(const QByteArray& Stream, QRect* RectBuffer = nullptr);

    // ----- settings
    bool WideScreen() const { return wideScreen_; }
    void SetWideScreen(bool Flag);
    std::int32_t CrawlOffset() const { return crawlOffset_; }
    std::int32_t RollOffset() const { return rollOffset_; }
    void SetCrawlOffset(std::int32_t X);
    void SetRollOffset(std::int32_t Y);
    std::uint8_t Speed() const { return speed_; }
    void SetSpeed(std::uint8_t S);
    std::int32_t CrawlTop() const { return crawlTop_; }
    std::int32_t CrawlBottom() const { return crawlBottom_; }
    void SetCrawlTop(std::int32_t Y);
    void SetCrawlBottom(std::int32_t Y);

    // ----- objects
    TGrafika* InsertShape(QRect Rect, const TNewFontDialog* Style);
    TGrafika* InsertField(QRect Rect, const TNewFontDialog* Style);
    TGrafika* InsertPicture(QPoint Point, const QByteArray& FileName);
    TGrafika* ChangePicture(TGrafika* Object, const QByteArray& FileName, bool Resize);
    TGrafika* InsertVideo(QPoint Point, const QByteArray& FileName);
    // Clock is copied (null: a default clock).
    TGrafika* InsertClock(QRect Rect, const TClock* Clock);
    // Removes and frees an object of this page.
    void DeleteObject(TGrafika* Object);
    void ArrangeLayers();
    // Page objects in layer order, back to front.
    QList<TGrafika*> Objects() const;
    int ObjectCount() const;

    TGrafika* ISVideo() const;
    TGrafika* ISVideoVisible() const;
    TGrafika* ISField() const;
    TGrafika* ISClock() const;
    bool ISFieldCrawl() const;
    bool ISFieldRoll() const;
    bool ISFieldTime() const;
    bool ISNetworkData() const;
    bool ISFieldHTML() const;
    bool ISTransition() const;

    // ----- field values from a name/property/value table (the news line's feed)
    // Sets Property of every field object named Name (both ignoring case): "picture" its picture
    // source, "picturevalue" its picture value, "textvalue" its text, "source" its source; each
    // only when the value differs. True when a field changed.
    bool SetFieldProperty(const QString& Name, const QString& Property, const QString& Value);
    // Rows from the second on (the first is the table's header): name, property, value; missing
    // cells are empty. True when any row changed a field.
    bool UpdateFieldsFromGrid(const QList<QStringList>& Grid);

    // ----- letters and caret
    bool Home();
    bool EndOfLine(int Top);
    bool EndOfCurrentLine() { return EndOfLine(-1); }
    bool Right();
    bool Left();
    // The caret's step to the nearest row above or below.
    enum LineStep : int { LineUp = 1, LineDown = 2 };
    bool UpDown(LineStep Direction);
    void LocateChar(QPoint Point, QPoint& TopLeft);
    void LocateCharAt(int X, int Y, QPoint& TopLeft) { LocateChar(QPoint(X, Y), TopLeft); }
    void FindFont();
    static bool CompareAttrib(const std::optional<QByteArray>& A, const std::optional<QByteArray>& B);
    void Insert(QPoint Point, char16_t Char);
    void InsertLine(int LineHeight, int NewLeft);
    bool Delete(QPoint Point, int LineHeight, TRaide* Letter);
    bool DeleteBlok(const QRect& Rect);
    int DeleteLine(int Ignored, int Shift);
    bool CheckTitle();
    void Align(int Mode, int Margin);
    void SelectBlock(const QRectF& Rect);
    void UnselectBlock();
    int LetterCount() const;

    // ----- drawing (PageRender.cpp)
    // Repaints the background, the objects on screen (by the switches), the letters and, with
    // DrawClocks, the clock hands.
    void Render(bool DrawClocks, bool EditMarks, bool DrawFields, bool DrawVideos, bool PreviewFrames);
    void Redraw(bool DrawClocks, bool EditMarks) { Render(DrawClocks, EditMarks, EditMarks, true, false); }
    // Draws only what typing the letter before the caret changed.
    void ShowChar();
    // Composes the visible layers meeting Rect (inclusive) into Bitmap, cleared first; blended
    // layers are laid on with the straight-alpha "over", so the result keeps the page's alpha.
    // An object showing the editor's failure picture is left out: the result is for air.
    void ComposeRect(const QRect& Rect, TBitmap32& Bitmap);
    // Bitmap sized to the output and the whole page composed into it (ComposePageForAir).
    void ComposeToBitmap(TBitmap32& Bitmap);
    // The page image paints itself, with all its layers, into Bitmap at the output size.
    void PaintImageToBitmap(TBitmap32& Bitmap);
    // A letter cell (unscrolled) against the output seen through the crawl and roll offsets.
    bool IsRectOnScreen(const QRect& Rect) const;
    // An object's (already scrolled) rectangle against the output, edges included.
    bool IsObjectOnScreen(const TGrafika* Object) const;

    // ----- fields
    TNewFontDialog* FontDialog = nullptr;
    TColor32 TopFonas;
    TColor32 BottomFonas;
    TLayeredImage* Image32 = nullptr;
    TBitmapLayer* FirstLayer = nullptr;
    TBitmapLayer* VideoLayer = nullptr;
    TBitmapLayer* ScreenLayer = nullptr;
    TBitmapLayer* TextLayer = nullptr;
    TBitmapLayer* RaidesLayer = nullptr;
    TMemoryLayer* OutputLayer = nullptr;
    std::uint8_t LayerNumber = 0;
    bool OwnsImage = false;
    bool OwnsFontDialog = false;
    TLayerMouseEvent OnObjectMouseDown;
    TRaide* FirstChar = nullptr;
    TRaide* CurrentChar = nullptr;
    // How the page moves on air. The page file holds it in one byte and a byte of another value
    // passes through as it was read, so the member stays a byte and these name its values.
    static constexpr std::uint8_t StillPage = 0;
    static constexpr std::uint8_t RollPage = 1;
    static constexpr std::uint8_t CrawlPage = 2;
    std::uint8_t PageType = StillPage;
    bool Modified = false;
    QByteArray SoundFile;                  // ANSI, as stored
    bool SoundLoop = false;
    bool SoundEnabled = false;
    // How letters are measured; tests and the renderer may replace it.
    TCharMeasure MeasureChar = DefaultMeasureChar;

private:
    struct ParsedPage;
    bool parseStream(const QByteArray& stream, bool selection, ParsedPage& out) const;
    void applyParsed(ParsedPage& parsed, bool selection);
    TGrafika* newObject(std::uint16_t kind, bool applyWideScreen);
    void placeBelowText(TGrafika* object);
    QSize measure(char16_t ch) const;
    void freeLetters();
    void unlink(TRaide* letter);
    void moveObjects(int dx, int dy);

    bool wideScreen_ = false;
    std::int32_t crawlOffset_ = 0;
    std::int32_t rollOffset_ = 0;
    std::uint8_t speed_ = 3;
    std::int32_t crawlTop_ = -1;
    std::int32_t crawlBottom_ = -1;
};
