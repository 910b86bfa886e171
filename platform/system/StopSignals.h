// A program's stop requests (the session's end, Ctrl+C, kill) turned into one call on the main
// thread: the signal handler only writes a byte into a pipe, and a notifier on the event loop
// reads it and runs the program's own orderly close, which must ask no questions.
#pragma once

#include <QObject>

#include <functional>

namespace ombrix {

// Catches SIGTERM, SIGINT and SIGHUP from now on and lets them through when the program was
// started with them blocked: a request is kept until installStopSignals gives it a receiver, so
// one that comes while the program starts ends it in order instead of killing it. The first thing
// a program's main does. False when the pipe could not be made; the signals then keep their
// defaults.
bool catchStopSignals();

// Calls onStop on context's thread for the stop requests, those kept since catchStopSignals
// included (once per burst of signals). Catches the signals first when that has not been done.
bool installStopSignals(QObject* context, std::function<void()> onStop);

} // namespace ombrix
