// The thread that plays the news pages into a layer: the first page once, then the loop page,
// whose group and news fields are asked for their values at each new item. It owns private
// copies of the pages, loaded on the thread itself so the GUI never waits for a page file. When
// stopped it clears the layer, waits (bounded) for the ring to drain and takes the layer off air.
//
// The loop page is drawn once per item and held for ItemMs; the layer keeps showing the last
// slot between items. Stop ends the hold at once; the destructor stops and joins.
#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class TMemoryLayer;
class TNewsFeed;
class TTitle;

struct TNewsPlayerSettings {
    QString FirstFile;          // empty or missing: the loop page starts at once
    QString NewsFile;
    QString GroupField;         // compared ignoring case
    QString NewsField;
    int ItemMs = 5000;
};

class TNewsPlayer {
public:
    // Layer and Feed outlive the player.
    TNewsPlayer(TMemoryLayer& Layer, TNewsFeed& Feed, TNewsPlayerSettings Settings);
    ~TNewsPlayer();
    TNewsPlayer(const TNewsPlayer&) = delete;
    TNewsPlayer& operator=(const TNewsPlayer&) = delete;

    void Start();
    // Asks the thread to end; it writes nothing more.
    void Stop();
    void Join();

    // Pages written so far (first page included).
    int FramesWritten() const { return frames_; }
    // The loop page could not be loaded (the thread then ends at once).
    bool Failed() const { return failed_; }
    // Called on the player thread when the first page has been written (or there is none).
    std::function<void()> OnFirstPageEnd;
    // Called on the player thread as its last act, after the layer was cleared.
    std::function<void()> OnEnded;
    // Set before Stop when a successor takes the layer: the picture stays on air.
    std::atomic<bool> LeaveOnAir {false};

    // Binds the group and news fields of Page to Feed; returns how many fields were bound.
    static int BindNewsFields(TTitle& Page, TNewsFeed& Feed, const QString& GroupField, const QString& NewsField);

private:
    void run();
    bool writePage(TTitle& Page);
    bool waitMs(int ms);
    void endOfPlay();

    TMemoryLayer& layer_;
    TNewsFeed& feed_;
    TNewsPlayerSettings settings_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::atomic<int> frames_ {0};
    std::atomic<bool> failed_ {false};
};
