// The news line engine: the set-up, the groups of the data file (watched for changes on disk),
// the start of the pages on the layer and the fade-out at the end. It keeps its state as plain
// fields and has no window, so the whole line runs and is tested without a screen; the on-air
// window (TNewsForm) drives it.
//
// Nothing here blocks the GUI thread: the pages render on their page players' threads, the end of
// the first page comes back through the event loop, and the fade-out is watched by a timer. The compositor steps the level; when none runs (control panel closed)
// the watch ends at a bound and the level is set to 0 by hand.
#pragma once

#include "air/news/TNewsFeed.h"
#include "air/news/TXMLSetup.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

class TMemoryLayer;
class TNotifyFolder;
class TNewsPlayer;

class TMainNewsForm : public QObject {
    Q_OBJECT
public:
    explicit TMainNewsForm(QObject* Parent = nullptr);
    ~TMainNewsForm() override;

    // Reads the set-up file (nothing when it is the one already loaded), parses the data file it
    // names and watches that file.
    void LoadSetup(const QString& FileName);
    // Parses the data file again (its edit changed, or the file changed on disk). A missing,
    // unreadable or malformed file leaves the groups as they are.
    void XMLFileChange();

    // Starts the news line; false (and nothing started) without a loop page file.
    bool Start();
    // Fades out and stops; Done runs on the GUI thread once the player has ended (at once when
    // nothing plays). Calls while stopping add their Done to the same stop.
    void Stop(std::function<void()> Done = {});
    bool IsPlaying() const { return player_ != nullptr; }
    bool IsStopping() const { return stopping_; }

    // The engine's controls.
    QString SetupFileName;
    QString EditXMLFile;         // "Data File"
    QString EditFirstFile;       // "News First File"
    QString EditNewsFile;        // "News Loop File"
    QString EditTGAFile;         // "News Divider"
    int LayerIndex = 0;          // a program layer
    int TrackPosition = 0;       // the level is 255 - position
    // How long a first page that does not come to rest (a running clock) plays before the loop
    // page takes over.
    int FirstPageLimitMs = 30000;
    // Set before Stop when a successor takes the layer: the picture stays on air.
    bool Replaced = false;

    const TXMLSetup& Setup() const { return *setup_; }
    TNewsFeed& Feed() { return feed_; }
    TNewsPlayer* Player() const { return player_.get(); }
    TMemoryLayer* Layer() const { return layer_.get(); }

signals:
    // The data file was parsed into a new list of groups.
    void GroupsChanged();
    // The line ended: the layer is back at its level and released.
    void Ended();
    // Something failed that the log has (the set-up's field changes could not be saved): the
    // window tells the operator without a box.
    void Problem(const QString& Text);

private:
    void watchDataFile();
    void finishStop();
    void playerEnded();
    void newsPageEnd();

    std::unique_ptr<TXMLSetup> setup_;
    TNewsFeed feed_;
    // Coalesces the bursts of change events an editor's save makes.
    QTimer reparse_;
    // The data-file watcher; it goes before the timer its handler starts.
    std::unique_ptr<TNotifyFolder> watcher_;
    QTimer fadeTimer_;
    QElapsedTimer fadeClock_;
    int fadeLimitMs_ = 0;
    std::unique_ptr<TMemoryLayer> layer_;
    std::unique_ptr<TNewsPlayer> player_;
    std::uint8_t levelAtStart_ = 255;
    bool stopping_ = false;
    std::vector<std::function<void()>> done_;
};
