// Scheduling of a play-list run.
#include "air/sequencer/SequencerRun.h"

#include "air/sequencer/SequencerEffect.h"

#include <QLocale>

namespace SequencerTime {

std::optional<int> Seconds(const QString& Text)
{
    // Only exactly eight characters with colons at positions 2 and 5 are read further; "9:00:00"
    // (seven characters) gives none.
    if (Text.size() != 8 || Text[2] != QLatin1Char(':') || Text[5] != QLatin1Char(':'))
        return std::nullopt;
    int parts[3];
    for (int i = 0; i < 3; ++i) {
        const QChar a = Text[i * 3];
        const QChar b = Text[i * 3 + 1];
        // isDigit also accepts the digits of other scripts, whose code points lie above '9'; the
        // second test keeps only ASCII 0..9, so the subtraction below gives 0..9.
        if (!a.isDigit() || !b.isDigit() || a.unicode() > '9' || b.unicode() > '9')
            return std::nullopt;
        parts[i] = (a.unicode() - '0') * 10 + (b.unicode() - '0');
    }
    if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59)
        return std::nullopt;
    // Example: "01:02:03" gives 3600 + 120 + 3 = 3723.
    return parts[0] * 3600 + parts[1] * 60 + parts[2];
}

QString Format(int Seconds)
{
    // Wraps into one day, negative values included: 90000 becomes 3600 ("01:00:00"), -1 becomes
    // 86399 ("23:59:59").
    Seconds = ((Seconds % 86400) + 86400) % 86400;
    return QStringLiteral("%1:%2:%3")
        .arg(Seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(Seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(Seconds % 60, 2, 10, QLatin1Char('0'));
}

std::optional<QDate> DateOf(const QString& Text)
{
    const QString text = Text.trimmed();
    // Text longer than 32 characters is not parsed at all and names no date.
    if (text.isEmpty() || text.size() > 32)
        return std::nullopt;
    // The system's short date format is tried first; ISO yyyy-MM-dd only when that fails.
    QDate date = QLocale::system().toDate(text, QLocale::ShortFormat);
    if (!date.isValid())
        date = QDate::fromString(text, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace SequencerTime

namespace {
// A run time that is no time of day at all runs "long ago": skipped at the start of a timed run,
// at once after the previous row later on.
const QDateTime LongAgo(QDate(1899, 12, 30), QTime(0, 0));
} // namespace

// The date base starts as the start's date; a row whose file name is a date moves it later.
SequencerRun::SequencerRun(bool RunAtTime, const QDateTime& Start)
    : runAtTime_(RunAtTime)
    , start_(Start)
    , dateBase_(Start.date())
{
}

std::optional<QDateTime> SequencerRun::rowTime(const SequencerRows& Rows, int Row)
{
    // A row outside the list or a run time that is not eight characters counts as long ago: Begin
    // skips it, and later in the run it is due at once.
    if (Row < 1 || Row > int(Rows.size()))
        return LongAgo;
    const SequencerRow& row = Rows[std::size_t(Row - 1)];
    if (row.RunTime.size() != 8)
        return LongAgo;
    // The date is read before the time, so it applies to this row itself and stays for every row
    // after it; this side effect is why rowTime is not const.
    if (const auto date = SequencerTime::DateOf(row.FileName))
        dateBase_ = *date;
    const auto seconds = SequencerTime::Seconds(row.RunTime);
    if (!seconds)
        return std::nullopt;
    // Example: a date base of the start's day and "14:30:00" give that day at 14:30:00.
    return QDateTime(dateBase_, QTime(0, 0)).addSecs(*seconds);
}

int SequencerRun::delayOf(const SequencerRows& Rows, int Row) const
{
    if (Row < 1 || Row > int(Rows.size()))
        return 0;
    // In delay mode a run time that is not a time waits nothing.
    return SequencerTime::Seconds(Rows[std::size_t(Row - 1)].RunTime).value_or(0);
}

int SequencerRun::Begin(const SequencerRows& Rows)
{
    const int count = int(Rows.size());
    runRow_ = count > 0 ? 1 : 0;
    if (runRow_ == 0)
        return 0;
    if (runAtTime_) {
        // Skips rows due before the start; the loop stops at the first row that is not earlier or
        // whose eight characters are no time (none), leaving that row for Due to report.
        while (runRow_ <= count) {
            const auto time = rowTime(Rows, runRow_);
            if (!time || *time >= start_)
                break;
            ++runRow_;
        }
        // Every row's time had already passed: the run has nothing to do.
        if (runRow_ > count)
            runRow_ = 0;
    } else {
        // In delay mode the first row is due its own run time after the start.
        delayDue_ = start_.addSecs(delayOf(Rows, runRow_));
    }
    return runRow_;
}

std::optional<QDateTime> SequencerRun::Due(const SequencerRows& Rows)
{
    if (runRow_ < 1 || runRow_ > int(Rows.size()))
        return std::nullopt;
    if (!runAtTime_)
        return delayDue_;
    return rowTime(Rows, runRow_);
}

bool SequencerRun::Reached(const QDateTime& Now, const QDateTime& Due) const
{
    return runAtTime_ ? Now >= Due : Now > Due;
}

bool SequencerRun::GoTo(SequencerRows& Rows)
{
    if (runRow_ < 1 || runRow_ > int(Rows.size()))
        return false;
    const SequencerRow& goRow = Rows[std::size_t(runRow_ - 1)];
    const int target = SequencerEffect::GoToTarget(goRow.Parameter);
    if (target <= 0 || target > int(Rows.size()) || target == runRow_)
        return false;
    bool changed = false;
    if (runAtTime_) {
        // Example: a file-name cell "01:00:00" shifts "23:30:00" to 84600 + 3600 = 88200 seconds,
        // which Format wraps to "00:30:00"; rows whose run time is no time keep it.
        if (const auto shift = SequencerTime::Seconds(goRow.FileName.trimmed()); shift && *shift != 0) {
            for (SequencerRow& row : Rows)
                if (const auto seconds = SequencerTime::Seconds(row.RunTime)) {
                    row.RunTime = SequencerTime::Format(*seconds + *shift);
                    changed = true;
                }
        }
    }
    // One before the target, so that Advance lands on it: target 3 sets 2, and Advance then gives
    // 3.
    runRow_ = target - 1;
    return changed;
}

int SequencerRun::Advance(const SequencerRows& Rows)
{
    // Past the last row the run is over and the running row becomes 0.
    if (runRow_ + 1 > int(Rows.size())) {
        runRow_ = 0;
        return 0;
    }
    ++runRow_;
    if (!runAtTime_)
        delayDue_ = delayDue_.addSecs(delayOf(Rows, runRow_));
    return runRow_;
}
