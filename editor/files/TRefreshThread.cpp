#include "editor/files/TRefreshThread.h"

#include <QMetaObject>

namespace editor {

TRefreshThread::TRefreshThread(QObject* Receiver, std::function<void()> Step)
    : receiver_(Receiver)
    , state_(std::make_shared<State>())
{
    state_->Step = std::move(Step);
}

TRefreshThread::~TRefreshThread()
{
    Terminate();
}

void TRefreshThread::Resume()
{
    start(QThread::IdlePriority);
}

void TRefreshThread::Terminate()
{
    state_->Stopped = true;
    requestInterruption();
    wait();
}

void TRefreshThread::run()
{
    while (!isInterruptionRequested()) {
        if (receiver_ && !state_->Pending.exchange(true)) {
            // The state travels with the call: a call still queued when the thread object goes
            // finds it stopped instead of a freed thread.
            QMetaObject::invokeMethod(receiver_, [state = state_] {
                state->Pending = false;
                if (state->Stopped)
                    return;
                ++state->Steps;
                if (state->Step)
                    state->Step();
            }, Qt::QueuedConnection);
        }
        msleep(IntervalMs);
    }
}

} // namespace editor
