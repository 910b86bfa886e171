// The thread that keeps the window's on-air buttons, the alpha box and the caption in step with
// the layers. It runs at idle priority and only asks: every 10 ms it queues the refresh step to
// the window's thread, and only when the step asked for before has run, so a busy window never
// piles up steps and the thread never waits for the window (nor the window for it, beyond the
// join at destruction).
#pragma once

#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

namespace editor {

class TRefreshThread : public QThread {
    Q_OBJECT
public:
    static constexpr int IntervalMs = 10;

    // Step runs on Receiver's thread. Receiver must outlive the loop: its owner terminates the
    // thread before it goes. Not started here.
    TRefreshThread(QObject* Receiver, std::function<void()> Step);
    // Stops the loop and joins it.
    ~TRefreshThread() override;

    // Starts the loop at idle priority.
    void Resume();
    // Asks the loop to end and waits for it; no step runs after this returns, not even one
    // already queued.
    void Terminate();

    // Steps run so far (tests).
    int StepsRun() const { return state_->Steps.load(); }

protected:
    void run() override;

private:
    // Shared with the queued calls, which may outlive the thread object in the receiver's queue.
    struct State {
        std::function<void()> Step;
        std::atomic<bool> Pending {false};
        std::atomic<bool> Stopped {false};
        std::atomic<int> Steps {0};
    };
    QObject* receiver_;
    std::shared_ptr<State> state_;
};

} // namespace editor
