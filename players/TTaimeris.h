// The stopwatch behind on-air timers and the timer fields of animated pages: counts up from a
// value or down to 0, can be stopped, resumed and reset. Times are date-time values (days).
// The shown Value changes only in Update, which its owner calls as often as it draws. Time runs on
// the source's steady count, not its wall clock: a change of the system's time leaves it alone.
// Plain data owned by one thread.
#pragma once

#include "platform/system/ClockSource.h"

#include <QString>

#include <cstdint>

class TTaimeris {
public:
    // Counting up from 0 and running. clock is the time source (the system's when null); it must
    // outlive the stopwatch.
    explicit TTaimeris(const ombrix::ClockSource* clock = nullptr);

    double Value = 0;             // the shown time
    std::uint8_t CountDown = 0;
    std::uint8_t Stopped = 0;
    double StartMoment = 0;       // when the running stretch began, on the steady count
    double Base = 0;              // the value at StartMoment
    double ResetValue = 0;
    QString Format = QStringLiteral("hh:mm:ss");

    // Resumes a stopped stopwatch.
    void Start();
    // Stops it, folding the time run so far into Base; stopping a stopped stopwatch changes nothing.
    void Stop();
    void Reset() { SetValue(ResetValue); }
    void SetValue(double value);
    // Brings Value up to now; a finished count-down stays at 0 until set again.
    void Update();
    // Changes direction without a jump of the shown value.
    void SetCountDown(std::uint8_t countDown);

private:
    double now() const { return clock_->Elapsed(); }
    // Base after the running stretch up to now, in the current direction.
    double foldedBase() const;

    const ombrix::ClockSource* clock_;
};
