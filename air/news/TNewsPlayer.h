// Plays the news pages into a layer through hidden animated page players: the first page once,
// then the loop page, whose group and news fields are fed by the news feed's value providers (the
// page player asks them on its renderer thread). Everything here runs on the GUI thread and never
// waits: each player reports its end through the event loop.
//
// The first page hands the layer on as it is when it comes to rest; a first page that never does
// (a running clock) is ended at FirstPageLimitMs so the news still starts. Stopping closes the
// player that plays, which clears the layer and takes it off air unless LeaveOnAir.
#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <vector>

class TMemoryLayer;
class TNewsFeed;
class TPlayAnimation;
class TTitle;

struct TNewsPlayerSettings {
    QString FirstFile;          // empty or missing: the loop page starts at once
    QString NewsFile;
    QString GroupField;         // compared ignoring case
    QString NewsField;
    int LayerNumber = 0;        // the players report it to releases of the layer
    int FirstPageLimitMs = 30000;
};

class TNewsPlayer {
public:
    // Layer and Feed outlive the player.
    TNewsPlayer(TMemoryLayer& Layer, TNewsFeed& Feed, TNewsPlayerSettings Settings);
    // Ends a player still running at once (the layer is cleared unless LeaveOnAir) and frees the
    // page players; OnEnded is not called.
    ~TNewsPlayer();
    TNewsPlayer(const TNewsPlayer&) = delete;
    TNewsPlayer& operator=(const TNewsPlayer&) = delete;

    void Start();
    // Closes the player that plays; OnEnded follows from the event loop once it has ended.
    void Stop();

    // Frames the loop page has written so far.
    int FramesWritten() const;
    // The loop page could not be loaded (the line then ends at once).
    bool Failed() const { return failed_; }
    bool PlayingFirstPage() const { return stage_ == Stage::First; }
    // The page player now playing (null between pages and after the end).
    TPlayAnimation* Current() const;
    // Called when the first page has ended (or there is none), before the loop page starts.
    std::function<void()> OnFirstPageEnd;
    // Called as the last act, after the layer was left as the end asks; possibly from inside
    // Start or Stop, so a receiver that frees the player must defer that.
    std::function<void()> OnEnded;
    // Set before Stop when a successor takes the layer: the picture stays on air.
    bool LeaveOnAir = false;

    // Binds the group and news fields of Page to Feed; returns how many fields were bound.
    static int BindNewsFields(TTitle& Page, TNewsFeed& Feed, const QString& GroupField, const QString& NewsField);

private:
    enum class Stage { Idle, First, Loop, Ended };

    TPlayAnimation* openPlayer(const QString& fileName, bool bindFields);
    void firstPageEnded();
    void startLoop();
    void ended();

    TMemoryLayer& layer_;
    TNewsFeed& feed_;
    TNewsPlayerSettings settings_;
    Stage stage_ = Stage::Idle;
    QPointer<TPlayAnimation> current_;
    std::vector<QPointer<TPlayAnimation>> players_;   // every window opened, until it is gone
    QTimer firstLimit_;
    int loopFrames_ = 0;
    bool stopping_ = false;
    bool failed_ = false;
};
