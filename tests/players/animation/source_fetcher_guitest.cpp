// The source fetcher's pace, on a clock the test moves: a field's source is read at once, then
// again each time its interval has passed on the clock, and never sooner, however slow or fast
// the machine runs.
#include "players/animation/FieldValueBox.h"
#include "players/animation/TSourceFetcher.h"

#include "page/fields/FieldType.h"
#include "platform/system/ClockSource.h"
#include "support/CountingClock.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

using ombrix::test::waitUntil;

class SourceFetcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = QDir(ombrix::test::freshConfigDir()).filePath(QStringLiteral("score.txt"));
        writeSource("1 : 0");
        field_.Source = path_.toLocal8Bit();
        fetcher_.Add(field_, box_);
        ASSERT_FALSE(fetcher_.Empty());
    }
    void writeSource(const QByteArray& text)
    {
        QFile file(path_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    // The next value the fetcher posted, once it has posted one.
    QString takeValue()
    {
        QString text;
        QByteArray picture;
        EXPECT_TRUE(waitUntil("a reading of the source", [&] { return box_->TakeFetched(text, picture); }));
        return text.trimmed();
    }
    // Waits until the fetcher has read the clock `times` more times: it has decided on the time
    // the test set last and ended the reading that decision started, if any.
    ::testing::AssertionResult clockReadAgain(int times)
    {
        const int from = clock_.Reads();
        return waitUntil("the fetcher reading the clock", [&] { return clock_.Reads() >= from + times; });
    }

    QString path_;
    ombrix::test::CountingClock clock_;
    FieldType field_ {nullptr};
    std::shared_ptr<TFieldValueBox> box_ = std::make_shared<TFieldValueBox>();
    TSourceFetcher fetcher_ {&clock_}; // last: it stops before what it reads goes
};

TEST_F(SourceFetcherTest, ASourceIsReadAgainOnlyOnceItsIntervalHasPassedOnTheClock)
{
    const int interval = int(TSourceFetcher::Interval(field_.Source).count());
    ASSERT_EQ(interval, int(TSourceFetcher::LocalInterval.count()));
    fetcher_.Start();
    EXPECT_EQ(takeValue(), QStringLiteral("1 : 0")) << "the first reading comes at once";
    EXPECT_TRUE(box_->Fetched);
    // The reading's end is timed before the clock moves.
    ASSERT_TRUE(clockReadAgain(2));

    writeSource("2 : 0");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        clock_.AdvanceMs(interval - 1);
        ASSERT_TRUE(clockReadAgain(3));
        QString text;
        QByteArray picture;
        EXPECT_FALSE(box_->TakeFetched(text, picture)) << "read again before its interval: " << qPrintable(text);
        clock_.AdvanceMs(1);
        EXPECT_EQ(takeValue(), QStringLiteral("2 : 0"));
        ASSERT_TRUE(clockReadAgain(2));
    }

    // Stopping ends the thread while it waits on a clock that no longer moves.
    fetcher_.Stop();
    ombrix::test::Watchdog watchdog("the fetcher's thread to end");
    fetcher_.Join();
}

} // namespace
