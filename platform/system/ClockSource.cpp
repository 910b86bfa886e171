/*
 * Converts QDateTime to and from days since 1899-12-30, and supplies the process-wide system
 * clock, whose steady reading comes from std::chrono::steady_clock rather than the wall clock.
 */
#include "platform/system/ClockSource.h"

#include <chrono>
#include <cmath>

namespace ombrix {

namespace {

const QDate DayZero(1899, 12, 30);

class SystemClockSource : public ClockSource {
public:
    double Now() const override { return DateTimeFromQDateTime(QDateTime::currentDateTime()); }
    double Elapsed() const override
    {
        // The steady_clock epoch is arbitrary, so this count is only meaningful as a difference
        // between two readings.
        const auto since = std::chrono::steady_clock::now().time_since_epoch();
        return std::chrono::duration<double, std::milli>(since).count() / MSecsPerDay;
    }
};

} // namespace

const ClockSource& SystemClock()
{
    static const SystemClockSource clock;
    return clock;
}

double DateTimeFromQDateTime(const QDateTime& value)
{
    if (!value.isValid())
        return 0;
    // Whole days come from the calendar date difference, so a daylight-saving day still counts as
    // one; 1900-01-01 12:00 gives 2 + 0.5 = 2.5.
    const double days = double(DayZero.daysTo(value.date()));
    return days + value.time().msecsSinceStartOfDay() / MSecsPerDay;
}

QDateTime QDateTimeFromDateTime(double days)
{
    // QDate covers far more than any clock needs; this keeps the arithmetic in range.
    if (!std::isfinite(days) || std::fabs(days) > 1e8)
        return {};
    const double whole = std::floor(days);
    qint64 ms = std::llround((days - whole) * MSecsPerDay);
    qint64 day = qint64(whole);
    // Rounding the fraction can reach a full day (0.9999999999 days rounds to 86400000 ms); that
    // is carried into the next day so QTime stays valid.
    if (ms >= qint64(MSecsPerDay)) {
        ms -= qint64(MSecsPerDay);
        ++day;
    }
    return QDateTime(DayZero.addDays(day), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

} // namespace ombrix
