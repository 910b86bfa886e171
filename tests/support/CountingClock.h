// A clock the test moves by hand that counts how often it is read: a reading the code under test
// makes after the test moved the clock shows that the code has looked at the new time.
//     ombrix::test::CountingClock clock;
//     TSourceFetcher fetcher {&clock};
//     clock.AdvanceMs(interval);
//     const int from = clock.Reads();
//     ASSERT_TRUE(waitUntil("the fetcher reading the clock", [&] { return clock.Reads() > from; }));
#pragma once

#include "platform/system/ClockSource.h"

#include <atomic>

namespace ombrix::test {

// Counts the readings of the steady count (Elapsed), which is what waits and paces read; it may be
// read on other threads than the one that moves it.
class CountingClock : public ombrix::ManualClock {
public:
    double Elapsed() const override
    {
        ++reads_;
        return ManualClock::Elapsed();
    }
    int Reads() const { return reads_.load(); }

private:
    mutable std::atomic<int> reads_ {0};
};

} // namespace ombrix::test
