// One thread per layer, started on the first job for it, with a queue of jobs. The thread copies a
// job out of the queue under the lock and runs it without the lock; the GUI thread only ever adds
// to the queue, asks, or sets the stop flag, so it never waits for a frame.
#include "medialib/layers/LayerQueue.h"

#include "medialib/layers/TMemoryLayer.h"
#include "platform/system/ThreadRules.h"

#include <QLoggingCategory>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <thread>

Q_LOGGING_CATEGORY(lcLayerQueue, "ombrix.layers.queue")

class LayerQueue::LayerThread {
public:
    LayerThread(LayerQueue& owner, TMemoryLayer& layer)
        : owner_(owner)
        , layer_(layer)
        , thread_([this] { run(); })
    {
    }

    ~LayerThread()
    {
        requestQuit();
        thread_.join();
    }

    // The running job is stopped (it lands its picture within its grace or gives up) and the
    // queued ones are dropped; the thread then ends.
    void requestQuit()
    {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
            queue_.clear();
            stop_ = true;
        }
        wake_.notify_all();
    }

    LayerQueue::SubmitResult add(Job job, Done done, BusyPolicy policy)
    {
        {
            std::lock_guard lock(mutex_);
            const bool busy = running_ || !queue_.empty();
            // A job the thread has not picked up yet, with nothing running, is not waiting behind
            // anything: it does not count against the limit.
            const int waiting = int(queue_.size()) - (running_ ? 0 : 1);
            if (busy && (policy == BusyPolicy::Refuse || waiting >= MaxQueued))
                return SubmitResult::Refused;
            queue_.push_back({ std::move(job), std::move(done) });
            if (busy) {
                wake_.notify_all();
                return SubmitResult::Queued;
            }
        }
        wake_.notify_all();
        return SubmitResult::Started;
    }

    bool busy() const
    {
        std::lock_guard lock(mutex_);
        return running_ || !queue_.empty();
    }

    // Stops the running job and hands back the queued ones, whose owners are told they did not run.
    std::deque<Done> hurry()
    {
        std::deque<Done> dropped;
        std::lock_guard lock(mutex_);
        if (running_)
            stop_ = true;
        for (Entry& entry : queue_)
            dropped.push_back(std::move(entry.done));
        queue_.clear();
        idle_.notify_all();
        return dropped;
    }

    bool waitIdle(int timeoutMs) const
    {
        std::unique_lock lock(mutex_);
        return idle_.wait_for(
            lock, std::chrono::milliseconds(std::max(timeoutMs, 0)), [this] { return !running_ && queue_.empty(); });
    }

private:
    struct Entry {
        Job job;
        Done done;
    };

    void run()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return quit_ || !queue_.empty(); });
            if (quit_)
                return;
            Entry entry = std::move(queue_.front());
            queue_.pop_front();
            running_ = true;
            stop_ = false;
            lock.unlock();

            LayerWriteResult result = LayerWriteResult::Failed;
            // Nothing may leave the thread: a failed job is logged and reported to its owner, and
            // the layer stays available for the next one.
            try {
                result = entry.job(layer_, &stop_);
            } catch (const std::exception& e) {
                qCWarning(lcLayerQueue) << layer_.Name() << "queued job failed:" << e.what();
            } catch (...) {
                qCWarning(lcLayerQueue) << layer_.Name() << "queued job failed";
            }
            owner_.finish(&layer_, entry.done, result);

            lock.lock();
            running_ = false;
            idle_.notify_all();
        }
    }

    LayerQueue& owner_;
    TMemoryLayer& layer_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    mutable std::condition_variable idle_;
    std::deque<Entry> queue_;
    bool running_ = false;
    bool quit_ = false;
    std::atomic<bool> stop_ { false };
    std::thread thread_; // last: it starts in the constructor and uses everything above
};

LayerQueue::LayerQueue(QObject* parent)
    : QObject(parent)
{
}

LayerQueue::~LayerQueue()
{
    // Join before the QObject part goes: a thread may still post its finish to this object, and
    // Qt drops such posted calls together with the object. Every layer's job is stopped first, so
    // the jobs waiting on another program spend their grace side by side, not one after the other.
    std::lock_guard lock(threadsMutex_);
    for (auto& [layer, thread] : threads_)
        thread->requestQuit();
    threads_.clear();
}

LayerQueue::LayerThread& LayerQueue::threadFor(TMemoryLayer& layer)
{
    std::lock_guard lock(threadsMutex_);
    auto& slot = threads_[&layer];
    if (!slot)
        slot = std::make_unique<LayerThread>(*this, layer);
    return *slot;
}

LayerQueue::LayerThread* LayerQueue::findThread(const TMemoryLayer& layer) const
{
    std::lock_guard lock(threadsMutex_);
    const auto it = threads_.find(&layer);
    return it == threads_.end() ? nullptr : it->second.get();
}

LayerQueue::SubmitResult LayerQueue::Submit(TMemoryLayer& layer, Job job, BusyPolicy policy, Done done)
{
    if (!job)
        return SubmitResult::Refused;
    return threadFor(layer).add(std::move(job), std::move(done), policy);
}

bool LayerQueue::IsBusy(const TMemoryLayer& layer) const
{
    const LayerThread* thread = findThread(layer);
    return thread && thread->busy();
}

void LayerQueue::Hurry(const TMemoryLayer& layer)
{
    LayerThread* thread = findThread(layer);
    if (!thread)
        return;
    for (Done& done : thread->hurry()) {
        if (done)
            QMetaObject::invokeMethod(
                this, [done = std::move(done)] { done(LayerWriteResult::Stopped); }, Qt::QueuedConnection);
    }
}

bool LayerQueue::WaitIdle(const TMemoryLayer& layer, int timeoutMs) const
{
    OMBRIX_ASSERT_NOT_WINDOW_THREAD();
    const LayerThread* thread = findThread(layer);
    return !thread || thread->waitIdle(timeoutMs);
}

void LayerQueue::finish(TMemoryLayer* layer, const Done& done, LayerWriteResult result)
{
    QMetaObject::invokeMethod(
        this,
        [this, layer, done, result] {
            if (done)
                done(result);
            emit JobFinished(layer, result);
        },
        Qt::QueuedConnection);
}
