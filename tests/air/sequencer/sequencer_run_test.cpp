// The play list's timing and effects without a thread: row parameters, which rows run and when
// in both modes (the clock is the test's), and the jumps of "Go To".
#include "air/sequencer/SequencerEffect.h"
#include "air/sequencer/SequencerRun.h"

#include "air/transitions/Transitions.h"
#include "air/transitions/TransitionTable.h"

#include <gtest/gtest.h>

namespace {

using SequencerEffect::Kind;

SequencerRow planRow(const char* time, const char* file = "", const char* effect = "Cut", const char* parameter = "")
{
    return {QString::fromUtf8(time), QString::fromUtf8(file), QString::fromUtf8(effect), QString::fromUtf8(parameter)};
}

const QDateTime Start(QDate(2026, 3, 14), QTime(12, 0, 0));

// The rows in the order a run executes them, each with the moment it becomes due, as the run
// thread would see them with a clock that jumps straight to each due time. Stops after Limit rows.
struct Executed {
    int row;
    qint64 secondsAfterStart;
};
std::vector<Executed> simulate(SequencerRun& run, SequencerRows& rows, int limit = 20)
{
    std::vector<Executed> out;
    QDateTime now = Start;
    for (int r = run.Begin(rows); r > 0 && int(out.size()) < limit; r = run.Advance(rows)) {
        const auto due = run.Due(rows);
        if (!due)
            break;
        while (!run.Reached(now, *due))
            now = now.addMSecs(100);
        out.push_back({r, Start.secsTo(*due)});
        if (SequencerEffect::FromText(rows[std::size_t(r - 1)].Effect) == Kind::GoTo)
            run.GoTo(rows);
    }
    return out;
}

bool operator==(const Executed& a, const Executed& b)
{
    return a.row == b.row && a.secondsAfterStart == b.secondsAfterStart;
}
void PrintTo(const Executed& e, std::ostream* os)
{
    *os << "row " << e.row << " at +" << e.secondsAfterStart << "s";
}

TEST(SequencerEffect, ParameterTable)
{
    struct Case {
        const char* effect;
        const char* parameter;
        int type;
        int size;
        int steps;
    };
    const Case cases[] = {
        {"Mosaic", "2;0", Transition::Mosaic, 4, 1},        // size raised to 4, steps to 1
        {"Mosaic", "20;50", Transition::Mosaic, 20, 50},
        {"Blinds", "200;900", Transition::Blinds, 128, 500},
        {"Blinds", "", Transition::Blinds, 40, 25},         // no number: 40, no ';': 25
        {"Blinds", "x;y", Transition::Blinds, 40, 1},
        {"Mosaic", "-5;-5", Transition::Mosaic, 4, 1},
        {"Mosaic", "99999999999;3", Transition::Mosaic, 40, 3}, // an overflowing number is no number
        {"Wipe In", "600", Transition::WipeIn, 0, 128},
        {"Wipe Out", "0", Transition::WipeOut, 0, 1},
        {"Wipe Up", "12;99", Transition::WipeUp, 0, 12},
        {"Wipe Down", " 7 ", Transition::WipeDown, 0, 7},
        {"Cut", "5", Transition::Cut, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.effect) + " " + c.parameter);
        EXPECT_EQ(SequencerEffect::FromText(QString::fromUtf8(c.effect)), Kind::Transition);
        const auto call
            = SequencerEffect::Transition(QString::fromUtf8(c.effect), SequencerEffect::ParseParameter(c.parameter));
        EXPECT_EQ(call.Type, c.type);
        EXPECT_EQ(call.Size, c.size);
        EXPECT_EQ(call.Steps, c.steps);
    }
    EXPECT_EQ(SequencerEffect::ParseParameter("300").N, 128);
    EXPECT_EQ(SequencerEffect::ParseParameter("0").N, 1);
    EXPECT_EQ(SequencerEffect::GoToTarget("3;4"), 1);
    EXPECT_EQ(SequencerEffect::GoToTarget(" 3 "), 3);
}

TEST(SequencerEffect, EffectNamesAreExact)
{
    // The drop-down's texts and order, which ".seq" files store.
    EXPECT_EQ(SequencerEffect::Names(),
        QStringList({" ", "Cut", "Mosaic", "Blinds", "Crawl Text", "Wipe In", "Wipe Out", "Wipe Up", "Wipe Down",
            "Go To", "GPI"}));
    EXPECT_EQ(SequencerEffect::FromText(" "), Kind::Take);
    EXPECT_EQ(SequencerEffect::FromText(" Go To "), Kind::GoTo);
    EXPECT_EQ(SequencerEffect::FromText("cut"), Kind::Unknown);
    EXPECT_EQ(SequencerEffect::FromText("Crawl Text"), Kind::CrawlText);
    EXPECT_EQ(SequencerEffect::FromText("GPI"), Kind::Gpi);
    // The layer's mix is run by number only: a list naming it does nothing, as it always did.
    EXPECT_EQ(SequencerEffect::FromText("Mix"), Kind::Unknown);
    EXPECT_EQ(SequencerEffect::FromText("Wipe"), Kind::Unknown);
}

TEST(SequencerTime, StrictClockTimes)
{
    EXPECT_EQ(SequencerTime::Seconds("01:02:03"), 3723);
    EXPECT_EQ(SequencerTime::Seconds("23:59:59"), 86399);
    for (const char* bad : {"25:00:00", "00:60:00", "00:00:60", "1:02:03", "01-02-03", "  :  :  ", "0a:00:00", ""})
        EXPECT_FALSE(SequencerTime::Seconds(bad)) << bad;
    EXPECT_EQ(SequencerTime::Format(25 * 3600 + 61), "01:01:01");
}

TEST(SequencerRun, DelaysAddUpFromTheStart)
{
    SequencerRows rows = {planRow("00:00:02"), planRow("00:00:03"), planRow("00:00:00"), planRow("garbage")};
    SequencerRun run(false, Start);
    EXPECT_EQ(simulate(run, rows), (std::vector<Executed> {{1, 2}, {2, 5}, {3, 5}, {4, 5}}));
    EXPECT_EQ(run.RunRow(), 0);
}

TEST(SequencerRun, ClockTimesSkipThePastAndWaitForTheirTime)
{
    SequencerRows rows = {planRow("11:00:00"), planRow("12:00:05"), planRow("0:00"), planRow("12:00:02")};
    SequencerRun run(true, Start);
    // Row 3 (no time) runs at once after row 2; row 4's time has passed by then, so it runs at once too.
    EXPECT_EQ(simulate(run, rows), (std::vector<Executed> {{2, 5}, {3, Start.secsTo(QDateTime(QDate(1899, 12, 30), QTime(0, 0)))}, {4, 2}}));
}

TEST(SequencerRun, EverythingPastRunsNothing)
{
    SequencerRows rows = {planRow("10:00:00"), planRow("11:59:59")};
    SequencerRun run(true, Start);
    EXPECT_EQ(run.Begin(rows), 0);
    SequencerRows none;
    SequencerRun empty(false, Start);
    EXPECT_EQ(empty.Begin(none), 0);
}

TEST(SequencerRun, AnInvalidClockTimeEndsTheRun)
{
    SequencerRows rows = {planRow("12:00:01"), planRow("25:00:00")};
    SequencerRun run(true, Start);
    ASSERT_EQ(run.Begin(rows), 1);
    ASSERT_TRUE(run.Due(rows));
    ASSERT_EQ(run.Advance(rows), 2);
    EXPECT_FALSE(run.Due(rows));
}

TEST(SequencerRun, ADateRowMovesTheDayOfLaterRows)
{
    const QString tomorrow = Start.date().addDays(1).toString(Qt::ISODate);
    SequencerRows rows = {planRow("08:00:00", tomorrow.toUtf8().constData()), planRow("09:00:00")};
    SequencerRun run(true, Start);
    ASSERT_EQ(run.Begin(rows), 1);
    EXPECT_EQ(run.Due(rows), QDateTime(Start.date().addDays(1), QTime(8, 0)));
    run.Advance(rows);
    EXPECT_EQ(run.Due(rows), QDateTime(Start.date().addDays(1), QTime(9, 0)));
}

TEST(SequencerRun, GoToRepeatsTheList)
{
    SequencerRows rows = {planRow("00:00:01"), planRow("00:00:01"), planRow("00:00:00", "", "Go To", "1")};
    SequencerRun run(false, Start);
    EXPECT_EQ(simulate(run, rows, 7),
        (std::vector<Executed> {{1, 1}, {2, 2}, {3, 2}, {1, 3}, {2, 4}, {3, 4}, {1, 5}}));
}

TEST(SequencerRun, GoToTargetsOutsideTheListOrOnItselfAreIgnored)
{
    for (const char* target : {"0", "-1", "4", "3", "999999"}) {
        SCOPED_TRACE(target);
        SequencerRows rows = {planRow("00:00:00"), planRow("00:00:00"), planRow("00:00:00", "", "Go To", target)};
        SequencerRun run(false, Start);
        const auto executed = simulate(run, rows);
        ASSERT_EQ(executed.size(), 3u);
        EXPECT_EQ(executed.back().row, 3);
    }
}

TEST(SequencerRun, GoToAtClockTimesMovesEveryTimeByTheRowsTime)
{
    SequencerRows rows = {planRow("12:00:01"), planRow("23:30:00", "x.png"), planRow("12:00:02", "01:00:00", "Go To", "1")};
    SequencerRun run(true, Start);
    ASSERT_EQ(run.Begin(rows), 1);
    run.Advance(rows);
    run.Advance(rows);
    ASSERT_EQ(run.RunRow(), 3);
    EXPECT_TRUE(run.GoTo(rows));
    EXPECT_EQ(rows[0].RunTime, "13:00:01");
    EXPECT_EQ(rows[1].RunTime, "00:30:00"); // the hour wraps within the day
    EXPECT_EQ(rows[2].RunTime, "13:00:02");
    EXPECT_EQ(run.Advance(rows), 1);
    EXPECT_EQ(run.Due(rows), QDateTime(Start.date(), QTime(13, 0, 1)));

    // In delay mode the time in the file-name cell means nothing.
    SequencerRows delays = {planRow("00:00:01"), planRow("00:00:01", "01:00:00", "Go To", "1")};
    SequencerRun delayRun(false, Start);
    delayRun.Begin(delays);
    delayRun.Advance(delays);
    EXPECT_FALSE(delayRun.GoTo(delays));
    EXPECT_EQ(delays[0].RunTime, "00:00:01");
}

} // namespace
