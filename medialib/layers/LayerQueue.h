// The layer's ordered queue: every on-air write a window starts (a take's transition, a cut, a
// fade, "All Off", the editor's Direct Show) runs here, off the GUI thread. A transition writes
// one frame per output frame, so it lasts seconds; the window must stay responsive meanwhile, and
// a window never waits for the layer mutex, a free slot or a drain. Each layer gets its own worker
// thread, which is the only writer the program lets at the layer while it works: jobs for one
// layer run one after the other in the order they were submitted, never interleaving their
// frames, while jobs for different layers run side by side.
//
// The queue holds no pointer to the caller's picture: a job owns a copy. The layers must outlive
// the queue (destroy it before the output layers are closed).
#pragma once

#include "medialib/layers/LayerWriter.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

class TMemoryLayer;

class LayerQueue : public QObject {
    Q_OBJECT
public:
    // What a submission does when the layer is still busy with an earlier job.
    enum class BusyPolicy { Queue, Refuse };
    enum class SubmitResult { Started, Queued, Refused };
    // Jobs waiting behind a running one per layer; more are refused, so a burst of clicks cannot
    // pile up minutes of transitions.
    static constexpr int MaxQueued = 8;

    // A job's body runs on the layer's thread; stop is set when the owner wants the layer back at
    // once (pass it on to the transition routines and the layer writer). It returns what became
    // of the frame it ends on, as the layer writer told it (a job that writes no frame: Written
    // once its work is done).
    using Job = std::function<LayerWriteResult(TMemoryLayer& layer, LayerStop stop)>;
    // Called on the thread this object lives in (the GUI thread) when the job has ended, with the
    // job's result: Written (also when it was cut short and its end picture still went in),
    // Stopped (cut short before that, or dropped by Hurry without running), a reason it was not
    // made (NoLayer, MutexBusy, SlotBusy), or Failed when the job threw (logged).
    using Done = std::function<void(LayerWriteResult result)>;

    explicit LayerQueue(QObject* parent = nullptr);
    // Cuts running jobs short (each still ends with its picture whole, a cross-fade too), drops
    // the queued ones without calling their Done, and joins the threads.
    ~LayerQueue() override;
    LayerQueue(const LayerQueue&) = delete;
    LayerQueue& operator=(const LayerQueue&) = delete;

    // Work that must not interleave with the layer's other writes (a transition, a cut, a drain
    // wait and off-air after a release). A refused job is dropped and its Done never called.
    SubmitResult Submit(TMemoryLayer& layer, Job job, BusyPolicy policy, Done done = {});

    // True while a job for the layer runs or waits.
    bool IsBusy(const TMemoryLayer& layer) const;
    // Asks the layer's running job to end now with its picture whole and drops its queued jobs
    // (their Done is called with Stopped). Returns at once.
    void Hurry(const TMemoryLayer& layer);
    // Blocks the calling thread until the layer is idle or timeoutMs passed; true when idle. For
    // threads that may wait (automation, sequencer, tests), never the GUI thread.
    bool WaitIdle(const TMemoryLayer& layer, int timeoutMs) const;

signals:
    // Emitted on the thread this object lives in, after the Done of every job that ran.
    void JobFinished(TMemoryLayer* layer, LayerWriteResult result);

private:
    class LayerThread;
    LayerThread& threadFor(TMemoryLayer& layer);
    LayerThread* findThread(const TMemoryLayer& layer) const;
    void finish(TMemoryLayer* layer, const Done& done, LayerWriteResult result);

    // Guarded: WaitIdle may look up a layer from another thread while the GUI thread adds one.
    mutable std::mutex threadsMutex_;
    std::map<const TMemoryLayer*, std::unique_ptr<LayerThread>> threads_;
};
