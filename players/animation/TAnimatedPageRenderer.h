// The renderer of an animated page: every frame it advances each live object of the page (clocks,
// timers, date and time fields, fields fed by files, sockets or a value provider, rolling and
// crawling fields, clips and picture sequences) by one frame, recomposes only the rectangles of the
// objects that changed and writes the frame into the page's layer when something did. A page whose
// objects all come to rest ends by itself and leaves its last frame on air; a page stopped from
// outside (ClearAtEnd) is cleared and taken off air; a page Replaced by another take leaves the
// layer to its successor.
//
// The layer's mutex is shared with the other program's cuts and transitions: it is held only to
// test the slot and copy one frame, never while rendering or sleeping. The thread is the only one
// that touches the page while it plays; the window and the data sockets reach it through atomics
// and value boxes read once per frame, and it reaches the window only through its callbacks, which
// the window turns into queued calls.
//
// Older notes call this class TVideoThread, after the thread it runs.
#pragma once

#include "medialib/layers/OutputFrameRate.h"
#include "page/objects/TClock.h"
#include "players/core/ProducerLoop.h"
#include "players/core/ProducerThread.h"
#include "platform/graphics/TBitmap32.h"

#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class FieldType;
class QObject;
class TBitmapLayer;
class TFieldValueBox;
class TFrameSource;
class TGrafika;
class TMemoryLayer;
class TNewFontDialog;
class TSourceFetcher;
class TTaimeris;
class TTitle;
struct TTextTagTable;
namespace SourceKind {
struct Entry;
}
namespace ombrix {
class ClockSource;
}

// The first picture of the numbered family PictureSource belongs to: up to 8 trailing digits of
// its name become as many zeros ("dial017.png" gives "dial000.png").
QString FirstSequenceFrameName(const QString& PictureSource);
// A "^" field's family of pictures is played through a sequence source from this many frames on.
constexpr int MinPictureSequenceFrames = 1000;

class TAnimatedPageRenderer {
public:
    // Sets the page up for playing and paints its first frame into Frame (sized to the layer).
    // Must run on the GUI thread (clips and data sockets are opened by their owners here).
    // AudioOwner: the window whose parents receive the sound graphs' events (may be null).
    // TimerClock: what the timer fields count on (the system's clock when null); it must outlive
    // the renderer.
    TAnimatedPageRenderer(TTitle& Page, TMemoryLayer& Layer, TBitmap32& Frame, QObject* AudioOwner = nullptr,
        const ombrix::ClockSource* TimerClock = nullptr);
    // Stops (clearing the layer unless Replaced) and joins.
    ~TAnimatedPageRenderer();
    TAnimatedPageRenderer(const TAnimatedPageRenderer&) = delete;
    TAnimatedPageRenderer& operator=(const TAnimatedPageRenderer&) = delete;

    bool HasMotion() const { return hasMotion_; }
    bool HasTimer() const { return !timers_.empty(); }
    // Whether the page's timer fields show their text (the first timer field's setting).
    bool TimerTextVisible() const;
    // The live value box of a data field object (null for other objects).
    std::shared_ptr<TFieldValueBox> ValueBox(TGrafika* Object) const;
    // Field objects whose source is a data socket, for the window to connect.
    std::vector<TGrafika*> SocketFields() const;

    void Start();
    // Ends the play at the next frame; ClearAtEnd writes an empty frame and takes the layer off air.
    void Stop(bool ClearAtEnd);
    void Join();
    bool Started() const { return thread_.Started(); }
    bool Finished() const { return finished_; }

    // ---- written by the window, read once per frame
    std::atomic<bool> Paused {false};
    std::atomic<bool> Replaced {false};
    // +1 / -1 to every field's speed (0..9).
    void ChangeSpeed(int Delta) { speedDelta_ += Delta; }
    // "Stop Last Frame": clips end their last-frame hold, every field ends its show time.
    void StopWait() { stopWait_ = true; }
    // Every field starts a waiting in effect now.
    void PlayWait() { playWait_ = true; }
    // Every clip and sequence starts again.
    void ResetVideo() { resetVideo_ = true; }
    enum TimerCommand : int { TimerReset = 1, TimerCountDown = 2, TimerCountUp = 4, TimerHalt = 8, TimerRun = 16 };
    void CommandTimers(TimerCommand Command) { timerCommands_ |= Command; }
    void SetTimerTextVisible(bool Visible) { timerVisible_ = Visible ? 1 : 0; }

    // ---- read by the window
    // Milliseconds the last frame took to render and write.
    std::atomic<double> FrameMs {0};
    // The frames written so far, and the frames rendered with their total time (ms).
    std::atomic<int> FramesWritten {0};
    std::atomic<int> FramesRendered {0};
    std::atomic<double> TotalFrameMs {0};

    // ---- called on the renderer thread
    std::function<void()> OnFirstFrame;               // the first frame went to the layer
    std::function<void(const QString&)> OnTimerText;  // a timer field shows a new text
    std::function<void()> OnEnded;                    // the thread has ended (after the layer work)

    // The time a frame counter shows at Milliseconds of the day, and the counter one frame on;
    // PerSecond frames are numbered in each second (the output's rate: 25, 30 for 29.97).
    static TTimeCode TimeCodeAt(int Milliseconds, int PerSecond = 25);
    static void AdvanceTimeCode(TTimeCode& Code, int PerSecond = 25);
    // The output's frame rate the page is played at (read when the player is made).
    const TFrameRate& FrameRate() const { return rate_; }

    // A video object's title alpha at Delivered frames (0..1).
    static double TitleAlpha(int Delivered, int TitleFrom, int MixingTime, int FrameCount, int LastFrameTime,
        bool Revers, bool Loop, bool LastFrameOnAir);

private:
    enum class Role { None, Clip, Clock, Timer, DateTime, TimeMask, Static, Roll, Crawl };
    struct Motion {
        QString Text;             // crawl: the text still to draw
        QStringList Lines;        // roll: the lines laid out at the start
        QSize StripSize;
        int TextIndex = 0;
        int Position = 0;
        int Index = 0;
        int Previous = 0;         // roll: line height; crawl: the previous character
        bool Finished = false;
        bool LoopText = false;
        std::unique_ptr<TNewFontDialog> PreviousFont;
        std::unique_ptr<TNewFontDialog> CurrentFont;   // the field's style as inline colour tags change it
        std::shared_ptr<const TTextTagTable> Tags;
    };
    struct Item {
        TGrafika* Object = nullptr;
        FieldType* Field = nullptr;
        Role Kind = Role::None;
        std::shared_ptr<TFieldValueBox> Box;
        bool Fetched = false;       // its source is read by the fetcher
        bool Socket = false;        // fed by a data socket
        bool Web = false;
        // The picture value last looked at for a missing picture (named in the log once).
        bool PictureNoted = false;
        QByteArray NotedPicture;
        // clips and sequences
        std::unique_ptr<TFrameSource> Source;
        bool Sequence = false;
        bool Playing = false;
        int FrameCounter = 0;
        // clocks
        TBitmapLayer* HandsLayer = nullptr;
        int LastSecond = -1;
        bool Sound = false;
        // timers
        std::unique_ptr<TTaimeris> Timer;
        QString TimerText;
        // rolls and crawls
        Motion Move;
    };

    void setUp(TBitmap32& Frame);
    void setUpField(Item& item);
    // A field that stands still: its source, when it has one to read, is read by the fetcher.
    void setUpStatic(Item& item, const SourceKind::Entry& kind);
    // A "^" time field that shows pictures: the numbered family of its reference picture, as a
    // running sequence when it is long enough to be worth one.
    void openPictureSequence(FieldType& Field, bool Narrow);
    void fillCrawlText(Item& item);
    void run();
    void applyCommands();
    void renderStep();
    void renderClip(Item& item);
    void renderClock(Item& item);
    void renderTimer(Item& item);
    void renderDateTime(Item& item);
    void renderTimeMask(Item& item);
    void renderStatic(Item& item);
    // A shown picture whose value (read from the source) names no picture is logged once per value.
    void notePictureMissing(Item& item);
    void renderRoll(Item& item);
    void renderCrawl(Item& item);
    void drawCrawlChar(Item& item, QChar c);
    void drawInlinePicture(Item& item, const QString& path);
    bool compose();
    void endOfPlay(ProducerLoop& loop);
    // The field refreshed without reading its source (the fetcher does that).
    void refreshField(FieldType& field);
    bool effectFrame(FieldType& field);
    void resetEffectCycle(FieldType& field);
    double timeCodeDays() const;
    int step(const FieldType& field) const;
    bool crawlRunning() const;

    TTitle& page_;
    TMemoryLayer& layer_;
    TBitmap32& frame_;
    std::vector<std::unique_ptr<Item>> items_;
    std::unordered_map<const TBitmapLayer*, Item*> byLayer_;
    // The page's fixed layers that are wholly transparent: they never change while the page
    // plays, so composing a rectangle passes over them.
    std::vector<const TBitmapLayer*> blankLayers_;
    std::vector<Item*> timers_;
    const ombrix::ClockSource* timerClock_;
    // Inline pictures that could not be loaded this take, named in the log once.
    QSet<QString> missingPictures_;
    std::unique_ptr<TSourceFetcher> fetcher_;
    bool hasMotion_ = false;
    int fieldDelay_ = 0;
    bool alive_ = false;
    TFrameRate rate_;
    TTimeCode timeCode_;

    std::atomic<int> speedDelta_ {0};
    std::atomic<bool> stopWait_ {false};
    std::atomic<bool> playWait_ {false};
    std::atomic<bool> resetVideo_ {false};
    std::atomic<int> timerCommands_ {0};
    std::atomic<int> timerVisible_ {-1};
    std::atomic<bool> clearAtEnd_ {false};
    std::atomic<bool> finished_ {false};
    ProducerThread thread_;
};
