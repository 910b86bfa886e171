// A program's stop requests (the session's end, Ctrl+C, kill) turned into one call on the main
// thread: the signal handler only writes a byte into a pipe, and a notifier on the event loop
// reads it and runs the program's own orderly close, which must ask no questions.
#pragma once

#include <QObject>

#include <functional>

namespace ombrix {

// Installs handlers for SIGTERM, SIGINT and SIGHUP that call onStop on context's thread (once per
// burst of signals). False when the pipe could not be made; the signals then keep their defaults.
bool installStopSignals(QObject* context, std::function<void()> onStop);

} // namespace ombrix
