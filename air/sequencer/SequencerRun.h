// The timing of one run of a play list, apart from threads and widgets: which row runs first, when
// each row is due and which row follows, including the jumps of "Go To". Rows are numbered as the
// grid numbers them, from 1; 0 means no row (the run is over).
//
// Two modes. Run at time: a row's run time is a clock time of the day (of DateBase, which a row
// whose file name is a date moves), rows whose time has passed at the start are skipped, and each
// row waits for its time. Delays: the first row waits its run time after the start and each
// further row its own run time after the previous one; the delays add up from the start, so the
// time spent executing events does not shift later events.
#pragma once

#include "air/sequencer/SequencerFile.h"

#include <QDateTime>

#include <optional>

namespace SequencerTime {
// Seconds of a strict "hh:mm:ss" (hours 0..23); none for anything else.
std::optional<int> Seconds(const QString& Text);
QString Format(int Seconds);
// A file-name cell that names a date (the system's short date format, or yyyy-MM-dd).
std::optional<QDate> DateOf(const QString& Text);
} // namespace SequencerTime

class SequencerRun {
public:
    SequencerRun(bool RunAtTime, const QDateTime& Start);

    int RunRow() const { return runRow_; }
    bool RunAtTime() const { return runAtTime_; }

    // The first row to run, 0 when none is (an empty list, or every time already past).
    int Begin(const SequencerRows& Rows);
    // When the running row is due; none when its run time is eight characters but not a time
    // (the run then ends as after an error).
    std::optional<QDateTime> Due(const SequencerRows& Rows);
    // Whether Now has reached Due: at a clock time the row runs at that second, after a delay
    // once the delay has passed.
    bool Reached(const QDateTime& Now, const QDateTime& Due) const;
    // The running row is a "Go To": jump so that Advance continues with its target. In run-at-time
    // mode a time in the row's file-name cell is first added to every run time (the hour modulo 24);
    // Rows is changed then and the result is true. A target outside the list or equal to the
    // running row does nothing.
    bool GoTo(SequencerRows& Rows);
    // The row after the running one (or after the Go To target's predecessor); 0 at the end.
    int Advance(const SequencerRows& Rows);

private:
    std::optional<QDateTime> rowTime(const SequencerRows& Rows, int Row);
    int delayOf(const SequencerRows& Rows, int Row) const;

    bool runAtTime_;
    QDateTime start_;
    QDate dateBase_;
    QDateTime delayDue_;
    int runRow_ = 0;
};
