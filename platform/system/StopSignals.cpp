#include "platform/system/StopSignals.h"

#include <QSocketNotifier>

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace ombrix {

namespace {

constexpr int StopSignalNumbers[] = {SIGTERM, SIGINT, SIGHUP};

int signalPipe[2] = {-1, -1};

// Writing is all the handler does, since write is async-signal-safe; when the pipe is full the
// byte is dropped, but the byte already waiting still wakes the reader.
void onStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

bool catchStopSignals()
{
    if (signalPipe[0] >= 0)
        return true;
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signal : StopSignalNumbers) {
        sigaction(signal, &action, nullptr);
        sigaddset(&stops, signal);
    }
    // A request already waiting is delivered here, into the pipe.
    pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
    return true;
}

bool installStopSignals(QObject* context, std::function<void()> onStop)
{
    if (!catchStopSignals())
        return false;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [onStop = std::move(onStop)] {
        char byte;
        // Drains every waiting byte, so a burst of signals gives a single onStop call.
        while (::read(signalPipe[0], &byte, 1) > 0) {
        }
        onStop();
    });
    return true;
}

} // namespace ombrix
