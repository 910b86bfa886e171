// Runs a play list: waits for each row's time, prepares the row's picture, and carries out its
// effect. Cuts and transitions are written into the output layer from here (through the take's
// layer queue when there is one, so they never interleave with a take's frames on that
// layer); takes, GPI takes and crawls belong to the window and are handed to the GUI thread.
//
// The thread is owned by the play list: Stop asks it to end and returns at once; the destructor
// stops it and joins. Every wait here is bounded and watches the stop flag (100 ms at most), so a
// stop is seen within one wait step, and no wait depends on the GUI thread being free: a step
// handed to it that has not run when the stop comes is given up.
#pragma once

#include "air/sequencer/SequencerList.h"
#include "medialib/layers/LayerWriter.h"
#include "platform/graphics/TBitmap32.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QObject;
class TMemoryLayer;
class LayerQueue;
class TFailas;

class TRunThread {
public:
    struct Settings {
        bool RunAtTime = false;
        TMemoryLayer* Layer = nullptr;          // output layer 0; cuts and transitions need it
        LayerQueue* Queue = nullptr;            // the take's layer queue; null: written from this thread
        int Width = 720;                        // the output size
        int Height = 576;
        bool Wide16x9 = false;                  // layer 0's anamorphic flag
        // The logo on air when the run started, blended over every prepared picture.
        QString LogoFile;
        int LogoX = 0;
        int LogoY = 0;
        std::function<QDateTime()> Now;         // the wall clock unless a test sets one
    };
    // Run on the GUI thread (the thread of Context), each while the run thread waits for it.
    struct Hooks {
        std::function<void(const QString& FileName)> Take;     // a row without effect
        std::function<void(int GpiNumber)> Gpi;
        std::function<void(const QString& FileName, int Speed)> Crawl;
        std::function<void(int RunRow)> RowStarted;             // repaint: the running row moved
        std::function<void()> RowsChanged;                      // run times moved by a "Go To"
        std::function<void(const QString& Error)> Ended;        // empty Error: ended normally or stopped
        // A row's picture did not reach the layer (or its file cannot be read): the layer and
        // the reason, once per row.
        std::function<void(const QString& Text)> NotOnAir;
    };

    TRunThread(SequencerList& List, Settings S, Hooks H, QObject* Context);
    ~TRunThread();
    TRunThread(const TRunThread&) = delete;
    TRunThread& operator=(const TRunThread&) = delete;

    void Start();
    void Stop();
    bool IsRunning() const { return running_; }
    // The running row, 0 when idle.
    int RunRow() const { return runRow_; }
    // Blocks until the run has ended or TimeoutMs passed (tests and the closing window).
    bool Wait(int TimeoutMs);
    // The prepared picture (for tests; only while the run is not going on).
    const TBitmap32& Frame() const { return frame_; }

private:
    void run();
    QString runRows();
    // Sleeps Ms or until stopped; false when stopped.
    bool pause(int Ms);
    bool callOnMain(std::function<void()> Step);
    // Page rows are read into Page (made at the first). A row whose file cannot be read leaves
    // the frame as it was and its reason in unreadable_.
    void prepare(const SequencerRow& Row, std::unique_ptr<TFailas>& Page);
    void writeTransition(int Type, int Size, int Steps);
    // Logs and tells the window when a row's picture did not reach air, by the write's result
    // (nothing for Written or a stop) or for Reason; tell() sends a whole text.
    void tellNotOnAir(LayerWriteResult Result);
    void tellNotOnAir(const QString& Reason);
    void tell(const QString& Text);
    void post(std::function<void()> Step);

    SequencerList& list_;
    Settings settings_;
    Hooks hooks_;
    QObject* context_ = nullptr;   // outlives this object: its owner destroys the thread first
    TBitmap32 frame_;
    QString unreadable_; // why the row being run has no picture; empty when it has one
    std::thread thread_;
    std::atomic<bool> stop_ {false};
    std::atomic<bool> running_ {false};
    std::atomic<int> runRow_ {0};
    std::mutex mutex_;
    std::condition_variable wake_;
};
