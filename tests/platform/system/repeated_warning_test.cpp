// Counted warnings: what reaches the log while a peer repeats the same fault, on a clock the test
// moves by hand.
#include "platform/system/RepeatedWarning.h"

#include <QLoggingCategory>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

// The category name here must match the one `capture` compares against, or nothing lands in
// `logged` and every test sees an empty list.
Q_LOGGING_CATEGORY(lcFlood, "ombrix.test.flood")

using namespace std::chrono_literals;

// Captures what the category logs.
QStringList logged;
// The handler that was installed before `SetUp`, so `TearDown` can put it back and `capture` can
// pass other categories on to it.
QtMessageHandler previous = nullptr;

// The message handler is process-wide, so `logged` is shared state: it is cleared at each `SetUp`
// and collects only this category's text.
void capture(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (context.category && QLatin1String(context.category) == QLatin1String("ombrix.test.flood"))
        logged.append(text);
    else if (previous)
        previous(type, context, text);
}

class RepeatedWarningTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        logged.clear();
        previous = qInstallMessageHandler(capture);
    }
    // Restoring the earlier handler keeps later tests from writing into `logged`.
    void TearDown() override { qInstallMessageHandler(previous); }

    std::chrono::steady_clock::time_point now {};
    // The warning reads time only through this lambda, so each `now +=` in a test moves its clock;
    // `now` starts at the clock's epoch.
    ombrix::RepeatedWarning::Clock clock = [this] { return now; };
};

TEST_F(RepeatedWarningTest, AFloodLogsTheFirstAndOneCountPerInterval)
{
    {
        ombrix::RepeatedWarning warning(lcFlood, 10s, clock);
        // 10,000 refusals within the first interval: one line.
        for (int i = 0; i < 10000; ++i) {
            // `Warn` returns true only when it logs the text whole, here only for the first call.
            EXPECT_EQ(warning.Warn(QStringLiteral("refused %1").arg(i)), i == 0);
            // 10,000 steps of 500 µs make 5 s, so the loop stays inside the first 10 s interval.
            now += 500us;
        }
        EXPECT_EQ(logged, QStringList { QStringLiteral("refused 0") });
        EXPECT_EQ(warning.Pending(), 9999);

        // Flush before the interval has passed logs nothing; once it has, the count.
        warning.Flush();
        EXPECT_EQ(logged.size(), 1);
        // 5 s plus 5 s reaches the 10 s interval, so this flush logs the count.
        now += 5s;
        warning.Flush();
        ASSERT_EQ(logged.size(), 2);
        EXPECT_EQ(logged[1], QStringLiteral("9999 more like it, the last: refused 9999"));

        // After the count, the next occurrence opens a fresh interval and is logged whole.
        warning.Warn(QStringLiteral("again"));
        // Inside the fresh interval, this one is only counted.
        warning.Warn(QStringLiteral("and again"));
        EXPECT_EQ(logged.size(), 3);
        EXPECT_EQ(logged[2], QStringLiteral("again"));

        // A steady stream across intervals: per interval a count and a whole line, no more.
        for (int i = 0; i < 3000; ++i) {
            // 3,000 steps of 10 ms span 30 s, which touches at most four 10 s intervals, hence the
            // bound below.
            now += 10ms; // 30 s in all
            warning.Warn(QStringLiteral("stream"));
        }
        EXPECT_LE(logged.size(), 3 + 2 * 4);
    }
    // What was still counted is logged when the object goes: every occurrence is accounted for.
    int accounted = 0;
    for (const QString& line : logged) {
        const qsizetype more = line.indexOf(QStringLiteral(" more like it"));
        // A count line adds the number before " more like it"; a whole line has no such text
        // (`indexOf` gives -1) and adds one.
        accounted += more > 0 ? line.left(more).toInt() : 1;
    }
    // 10,000 refusals, "again" and "and again", and the 3,000-line stream.
    EXPECT_EQ(accounted, 10000 + 2 + 3000);
}

TEST_F(RepeatedWarningTest, APeersControlCharactersCannotForgeLogLines)
{
    ombrix::RepeatedWarning warning(lcFlood, 10s, clock);
    // Newline, carriage return and escape each become '?'; the printable "[2J" stays.
    warning.Warn(QStringLiteral("line \"a\nfake: entry\r\x1b[2J\""));
    warning.Warn(QStringLiteral("x\ny"));
    // `Flush(true)` logs the count at once, before the interval has passed.
    warning.Flush(true);
    ASSERT_EQ(logged.size(), 2);
    EXPECT_EQ(logged[0], QStringLiteral("line \"a?fake: entry??[2J\""));
    EXPECT_EQ(logged[1], QStringLiteral("1 more like it, the last: x?y"));
}

TEST(ElidedForLog, KeepsTheStartAndTheEndOfALongText)
{
    struct Case {
        QString text;
        qsizetype max;
        QString expected;
    };
    const QString digits = QStringLiteral("0123456789");
    // Max 10 keeps 7 leading and 3 trailing characters; max 9 keeps 6 and 3; text within the
    // limit, empty text included, comes back unchanged.
    const std::vector<Case> cases {
        { digits, 10, digits },
        { digits + QStringLiteral("A"), 10, QStringLiteral("0123456...89A (11 characters)") },
        { QString(60000, u'x') + QStringLiteral("END"), 9, QStringLiteral("xxxxxx...END (60003 characters)") },
        { QString(), 10, QString() },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ombrix::elidedForLog(c.text, c.max), c.expected) << c.text.left(20).toStdString();
}

TEST_F(RepeatedWarningTest, AWarningLongerThanALogLineIsCut)
{
    ombrix::RepeatedWarning warning(lcFlood, 10s, clock);
    // "no page " (8), 60,000 characters and ".pgw; nothing taken" (19) make 60,027.
    warning.Warn(QStringLiteral("no page ") + QString(60000, u'n') + QStringLiteral(".pgw; nothing taken"));
    warning.Warn(QString(5000, u'm'));
    warning.Flush(true);
    ASSERT_EQ(logged.size(), 2);
    // The slack covers "..." and the " (60027 characters)" suffix.
    EXPECT_LE(logged[0].size(), ombrix::RepeatedWarning::MaxChars + 30);
    EXPECT_TRUE(logged[0].startsWith(QStringLiteral("no page nnn")));
    EXPECT_TRUE(logged[0].contains(QStringLiteral("nnn.pgw; nothing taken (60027 characters)"))) << logged[0].right(100).toStdString();
    // This is the count line, so its slack also covers the "1 more like it, the last: " prefix.
    EXPECT_LE(logged[1].size(), ombrix::RepeatedWarning::MaxChars + 70);
}

TEST_F(RepeatedWarningTest, ThreadsCountingTogetherLoseNothing)
{
    // Atomic because four threads add to it at once.
    std::atomic<int> logins { 0 };
    {
        // No clock is given here, and a 1 h interval keeps all 20,000 calls inside the first one.
        ombrix::RepeatedWarning warning(lcFlood, 1h);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < 5000; ++i)
                    logins += warning.Warn(QStringLiteral("refused")) ? 1 : 0;
            });
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(logins.load(), 1);
        EXPECT_EQ(warning.Pending(), 4 * 5000 - 1);
    }
    // The count is logged when `warning` is destroyed at the end of the block above.
    ASSERT_EQ(logged.size(), 2);
    EXPECT_EQ(logged[1], QStringLiteral("19999 more like it, the last: refused"));
}

} // namespace
