// Date-time values as the players keep them: days since 1899-12-30 00:00 local time, the time of
// day as the fraction. The current time comes from a ClockSource so that stopwatches, clocks,
// retries and store periods can be driven by a test's own clock instead of the system's.
//
// A source gives two readings: the wall clock (Now), which a time of day must follow even when it
// jumps (daylight saving, an operator setting the time), and a steady count (Elapsed), which only
// moves forward with real time; stopwatches measure on the latter so a running timer on air never
// jumps by an hour.
#pragma once

#include <QDateTime>

#include <atomic>
#include <cmath>
#include <cstdint>

namespace ombrix {

constexpr double MSecsPerDay = 86400000.0;

class ClockSource {
public:
    virtual ~ClockSource() = default;
    // The current local date-time in days.
    virtual double Now() const = 0;
    // Days since an arbitrary origin on a clock that never jumps; only differences mean anything.
    virtual double Elapsed() const = 0;
    // The same count in whole milliseconds, for periods counted in them: sums of them compare
    // exactly, as sums of fractions of a day do not.
    std::int64_t ElapsedMs() const { return std::llround(Elapsed() * MSecsPerDay); }
};

// The system's local time; one object shared by every caller (thread-safe, stateless).
const ClockSource& SystemClock();

// A clock that shows whatever it was last set to; for tests and previews. Set moves only the wall
// clock, as a change of the system's time does; Advance (in days) and AdvanceMs let real time pass
// on both. It may be read on other threads than the one that moves it.
class ManualClock : public ClockSource {
public:
    explicit ManualClock(double now = 0) : now_(now) {}
    double Now() const override { return now_.load(); }
    double Elapsed() const override { return elapsed_.load(); }
    void Set(double now) { now_.store(now); }
    // From one thread at a time.
    void Advance(double days)
    {
        now_.store(now_.load() + days);
        elapsed_.store(elapsed_.load() + days);
    }
    void AdvanceMs(double ms) { Advance(ms / MSecsPerDay); }

private:
    std::atomic<double> now_;
    std::atomic<double> elapsed_ {0};
};

double DateTimeFromQDateTime(const QDateTime& value);
// Local date-time of days; days outside the calendar QDate handles give an invalid QDateTime.
QDateTime QDateTimeFromDateTime(double days);
// The time of day hh:mm:ss (plus ms) as days, for tests and formats.
constexpr double TimeOfDay(int hour, int minute, int second, int msec = 0)
{
    return ((hour * 60.0 + minute) * 60.0 + second + msec / 1000.0) / 86400.0;
}

} // namespace ombrix
