// The contract between the take and every on-air player window (roll, crawl, animated page, TGA
// sequence, video, timed crawl, news, Flash). A take opens a player through OpenPlayer and never
// frees it: the player lives as its own window, calls OnStartPlay with itself when it really
// starts (the take then releases the layer from everybody else), calls OnEndPlay when it ends, and
// unregisters when it is destroyed. Releasing a layer finds the players through OpenPlayers and
// asks them to Close. Everything here, the callbacks included, runs on the GUI thread: a player
// thread reaches them through a queued call.
//
// Every window is a TPlayerDialog, which carries out the close. A program registers the creators
// of the kinds it plays at start-up; a kind it has not registered makes OpenPlayer fail with a
// text the take shows to the operator, so such content is never dropped silently.
#pragma once

#include "medialib/layers/LayerWriter.h"
#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class QWidget;
class TPlayerWindow;

enum class TPlayerKind {
    Roll,            // a roll page
    Crawl,           // a crawl page
    Animation,       // a page with clocks, videos, live fields ("Show Title"); also the text page crawl
    TgaSequence,     // a numbered picture sequence or an AVI clip
    Flash,           // a ".swf" file
    News,            // a ".news" set-up
    Video,           // a clip or a stream
    TimedTextCrawl,  // a text file crawled with show times
};

// The name the operator reads in "... player is not available".
QString PlayerKindName(TPlayerKind kind);

// The play settings of a clip or picture-sequence panel. The panel lives above the players, so
// the take hands over a copy, and the window's boxes send their changes back through
// TPlayerRequest::OnClipChanged.
struct TClipSettings {
    int X = 0;
    int Y = 0;
    bool Resize = false;
    int ResizeWidth = -1;
    int ResizeHeight = -1;
    bool Loop = false;
    bool LoopToEnd = false;             // "Last Frame On Air"
    bool Paused = false;                // "Show First Frame"
    bool Revers = false;
    int AudioDelay = 0;                 // milliseconds
    int ShowFrame = 12;                 // "Preview Frame": the thumbnail's frame
    int LastFrameTime = 0;              // frames the last picture is held
    bool Wide16x9 = false;              // "AspectRatio(16:9)"
    bool LayerFlag = false;             // false: "Stay On Top" (the old picture stays behind)
    bool Mixing = false;                // false: "Opaque"
    int MasterAlpha = 255;              // the panel's level
};

// Everything a take hands a player; each player takes the fields its kind needs.
struct TPlayerRequest {
    TPlayerKind Kind = TPlayerKind::Animation;
    QWidget* Owner = nullptr;           // the panel, or the main window for automation
    QWidget* Panel = nullptr;           // the panel played, when there is one (the playout's panel
                                        // type lives above the players: its owner casts back)
    QString FileName;
    int Layer = 0;                      // program layer
    bool HeldAtStart = false;           // wait for a GPI or a click before playing
    int GpiNumber = 0;
    int Speed = 0;                      // roll and crawl: the page's speed
    std::function<void(TPlayerWindow*)> OnStartPlay;
    std::function<void(QWidget*)> OnEndPlay;
    std::function<void()> OnStartSound;
    // Text crawls (timed or as an animated page): the panel's crawl settings record (style, band,
    // show time); for the timed crawl also whether it may read word-processor documents, its loop
    // flag, and where the loop flag and the speed (tenths of a pixel per field) the operator
    // leaves in the player go back before OnEndPlay.
    QByteArray CrawlData;
    bool AllowDocuments = false;
    bool Loop = false;
    std::function<void(bool Loop, int Speed)> OnCrawlSettings;
    // Clips and picture sequences: the panel's settings, where changes go, and the end of the
    // panel's on-air mark when the window closes.
    TClipSettings Clip;
    std::function<void(const TClipSettings&)> OnClipChanged;
    // The panel's settings now, read while the clip plays (the level and the position act at
    // once); false when the panel has gone.
    std::function<bool(TClipSettings&)> ReadClip;
    std::function<void()> OnPanelOffAir;
};

class TPlayerWindow {
public:
    TPlayerWindow();                    // registers itself as open
    virtual ~TPlayerWindow();           // unregisters
    TPlayerWindow(const TPlayerWindow&) = delete;
    TPlayerWindow& operator=(const TPlayerWindow&) = delete;

    virtual TPlayerKind Kind() const = 0;
    // The layer the player writes (for a news window: the layer chosen in its list).
    virtual int Layer() const = 0;
    // Asks the window to close: its threads stop and end the play on its layer with the player's
    // end (TPlayEnd; a Replaced player keeps the layer for its successor), and the window is
    // destroyed later from the event loop (see TPlayerDialog). Returns at once.
    virtual void Close() = 0;
    // Starts a player that was opened held.
    virtual void StartHeld() {}

    // The player's own number, never given to another player of the process: what those who
    // look for it later (a release, the take) keep, since a new window may get a gone one's address.
    std::uint64_t Serial() const { return serial_; }

    // True once the play has ended and the end was told (or would have been).
    bool HasEnded() const { return ended_; }
    bool IsClosing() const { return closing_; }
    // True once the close is done: the threads are joined and the layer's last frames written;
    // the window waits only for the event loop to delete it.
    bool IsFinished() const { return finished_; }

    // The start of a play: OnStartPlay is called with the player, and Go runs once the opener has
    // let the layer go. An opener that first closes the other players of the layer holds the
    // start (HoldStart) and lets it go on (ResumeStart) once they have gone; otherwise Go runs at
    // once. A player that closes meanwhile never runs Go.
    void StartPlay(std::function<void()> Go);
    void HoldStart() { ++startHolds_; }
    void ResumeStart();

    int GpiNumber = 0;
    bool HeldAtStart = false;
    // Set before a release that is followed by a new take: the closing player leaves the layer on
    // air for its successor.
    bool Replaced = false;
    std::function<void(TPlayerWindow*)> OnStartPlay;
    std::function<void(QWidget*)> OnEndPlay;

protected:
    // Marks the window closing. False when it was closing already.
    bool BeginClose();
    // Marks the play ended; calls OnEndPlay with Owner unless Tell is false. False when it had
    // ended already (nothing is called again).
    bool NotifyEnded(QWidget* Owner, bool Tell = true);
    // The threads are joined: marks the close done and tells the releases waiting for it.
    void FinishClose();

    bool closing_ = false;
    bool ended_ = false;
    bool finished_ = false;

private:
    const std::uint64_t serial_;
    int startHolds_ = 0;
    std::function<void()> go_;
};

// Releases an output layer from its players: closes every player on the layer (every layer with
// AnyLayer) but the one named by ExceptSerial and those Keep names, news windows first (they feed pages to players on
// the same layer), each once the one before it has finished closing or gone. The players are
// those open when the release starts: one opened meanwhile is not closed by it. Nothing waits:
// Done runs from the event loop once they have all finished (at once, before this returns,
// when there is nothing to close); a player that has not finished within TimeoutMs is left open
// (logged). LeaveOnAir picks the closing players that leave the layer on air for a successor
// (Replaced). Used by the playout program's take and release, the editor's on-air actions and
// both programs' close. Returns the number of players it closes.
struct TLayerRelease {
    static constexpr int AnyLayer = -1;
    int Layer = 0;
    std::uint64_t ExceptSerial = 0;     // the Serial of the player left open; 0: none
    std::function<bool(const TPlayerWindow&)> Keep;
    std::function<bool(const TPlayerWindow&)> LeaveOnAir;
    int TimeoutMs = 5000;
};
int ReleaseLayerPlayers(const TLayerRelease& Release, std::function<void()> Done = {});
// A program's close: releases every layer's players side by side, each layer as
// ReleaseLayerPlayers does with TimeoutMs, so the close takes as long as the slowest layer, not
// their sum. Done runs once every layer is done (at once when nothing is open). Returns the
// number of players it closes.
int ReleaseEveryLayerAtOnce(int TimeoutMs, std::function<void()> Done = {});
// A program's quit gives up on a player that has not ended within this time (logged): with every
// layer's players closing at once, the whole quit stays within three seconds whatever is on air.
constexpr int QuitPlayerTimeoutMs = 2000;
// The players a release of the layer would close now.
int PlayersToRelease(const TLayerRelease& Release);
// Whether the player is still open (not yet destroyed).
bool IsPlayerOpen(const TPlayerWindow* Player);
// The open player with this Serial, or null once it has gone.
TPlayerWindow* FindOpenPlayer(std::uint64_t Serial);

// The output layer a request names (its number held to the program layers), or null when that layer is not open.
TMemoryLayer* RequestedOutputLayer(const TPlayerRequest& Request);

// A clip window's box changed one value: Set changes the window's own copy (Own), and the panel
// gets its settings as they are now (Read) with only that value changed, so what the operator set
// at the panel meanwhile stays as the panel has it. Without Read the window's copy goes back.
void StoreClipChange(TClipSettings& Own, const std::function<void(TClipSettings&)>& Set,
    const std::function<bool(TClipSettings&)>& Read, const std::function<void(const TClipSettings&)>& Changed);

// The players open now, oldest first (GUI thread only).
const std::vector<TPlayerWindow*>& OpenPlayers();

using TPlayerCreator = std::function<TPlayerWindow*(const TPlayerRequest&)>;

// Installs the creator of a kind (an empty function removes it). Players register at start-up.
void RegisterPlayerCreator(TPlayerKind kind, TPlayerCreator creator);

// Opens the player for the request; null with the reason in error when the kind has no player or
// the player could not be made.
TPlayerWindow* OpenPlayer(const TPlayerRequest& request, QString* error);
