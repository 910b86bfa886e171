// The two thread rules the headers state, checked where they are stated: "window thread only"
// (player windows, their list and their releases) and "never the window thread" (whatever waits
// for the layer mutex, a free slot, a drain or another thread's work). The window thread is the
// thread of the program's GUI application; a program without one (a console helper, a test
// program without widgets) has none, and both checks pass there.
//
// The checks are compiled in when OMBRIX_THREAD_CHECKS is 1 (the CMake option of that name, on
// by default; written into the generated ombrix/ThreadChecks.h). What a broken rule does is
// chosen when the program runs: with OMBRIX_THREAD_RULES=abort in the environment (every test
// program sets it, and the programs a test starts inherit it) it prints the call and the thread to
// stderr and aborts, so a window that waits shows up as a failed test, not as a stutter on air.
// Otherwise (the programs an operator runs) it logs the call, the thread and a stack, once for each
// call and rule, and the program goes on: a rule broken on a path no test reaches must not end the
// show.
#pragma once

#include "ombrix/ThreadChecks.h"

#include <QtGlobal>

namespace ombrix {

// The environment variable and its value that make a broken rule abort.
inline constexpr char ThreadRulesVariable[] = "OMBRIX_THREAD_RULES";
inline constexpr char ThreadRulesAbort[] = "abort";

// True on the thread of the program's GUI application; false without one.
bool onWindowThread();

// Reports Call and the thread as above unless the rule holds.
void checkWindowThread(const char* Call);
void checkNotWindowThread(const char* Call);

// While one lives, the calling thread may make waiting calls although it is the window thread:
// for a test that stands in for the thread that waits (automation, the sequencer) and calls a
// blocking routine straight from its body. Never used by what a window does on its own.
class WaitOnWindowThreadAllowed {
public:
    WaitOnWindowThreadAllowed();
    ~WaitOnWindowThreadAllowed();
    WaitOnWindowThreadAllowed(const WaitOnWindowThreadAllowed&) = delete;
    WaitOnWindowThreadAllowed& operator=(const WaitOnWindowThreadAllowed&) = delete;
};

} // namespace ombrix

#if OMBRIX_THREAD_CHECKS
#define OMBRIX_ASSERT_WINDOW_THREAD() ::ombrix::checkWindowThread(Q_FUNC_INFO)
#define OMBRIX_ASSERT_NOT_WINDOW_THREAD() ::ombrix::checkNotWindowThread(Q_FUNC_INFO)
#else
#define OMBRIX_ASSERT_WINDOW_THREAD() static_cast<void>(0)
#define OMBRIX_ASSERT_NOT_WINDOW_THREAD() static_cast<void>(0)
#endif
