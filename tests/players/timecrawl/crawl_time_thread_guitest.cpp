// The timed crawl's thread on a test layer with a consumer that shows each ready slot. The text
// is one solid inline picture in the band's first rows, so the first pixel of each frame tells
// whether the picture covers the left edge: frames move by the step, the crawl ends with the
// band cleared and the layer off air (or the old picture back on it), a held crawl writes
// nothing, a stop mid-play ends once, and a slot another writer filled is never overwritten.
#include "players/timecrawl/TCrawlTimeThread.h"

#include "medialib/layers/LayerRawAccess.h"
#include "medialib/layers/TMemoryLayer.h"
#include "medialib/text/TNewFontDialog.h"
#include "platform/ipc/NamedMutex.h"
#include "support/TestEnvironment.h"
#include "support/LayerReader.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

constexpr int CrawlW = 720;
constexpr int CrawlH = 576;
constexpr Color32 CrawlRed = 0xFFFF0000u;
constexpr Color32 CrawlBlue = 0xFF0000FFu;

using ombrix::test::LayerReader;
using ombrix::test::waitFor;

class CrawlTimeThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        layer_ = TMemoryLayer::CreateOrOpen(CrawlW, CrawlH, 0, QStringLiteral("Tc%1_%2_").arg(getpid()).arg(counter_++), 0);
        ASSERT_TRUE(layer_->IsValid());
        ASSERT_TRUE(dir_.isValid());
        QImage block(40, 20, QImage::Format_ARGB32);
        block.fill(0xFFFF0000);
        const QString picture = dir_.filePath(QStringLiteral("block.png"));
        ASSERT_TRUE(block.save(picture));
        QFile text(dir_.filePath(QStringLiteral("crawl.txt")));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write(QStringLiteral("<%1>").arg(picture).toUtf8());
        setup_.FileName = text.fileName();
        setup_.BandTop = 0;
        setup_.BandHeight = 20;
        // A clear band: only the picture shows in it.
        style_.ColorBackgroundT().SetRGBA(0, 0, 0, 0);
        style_.ColorBackgroundB().SetRGBA(0, 0, 0, 0);
    }

    std::unique_ptr<TCrawlTimeThread> crawl()
    {
        auto thread = std::make_unique<TCrawlTimeThread>(*layer_, style_, setup_, [this] { ++ended_; });
        thread->Speed = 10.0f;
        return thread;
    }

    std::unique_ptr<TMemoryLayer> layer_;
    QTemporaryDir dir_;
    TNewFontDialog style_;
    TCrawlTimeThread::Settings setup_;
    std::atomic<int> ended_ {0};
    static inline int counter_ = 0;
};

} // namespace

TEST_F(CrawlTimeThreadTest, MovesByTheStepAndEndsOffAir)
{
    LayerReader consumer(*layer_);
    auto thread = crawl();
    thread->Start();
    ASSERT_TRUE(waitFor([&] { return thread->Finished(); }, 20000));
    thread.reset();
    EXPECT_EQ(ended_, 1);
    EXPECT_EQ(layer_->GetOnAir(), 0);
    // 20 pixels a frame from x = 720: the block covers column 0 at x = 0 and x = -20, and the
    // text is gone after the frame at x = -40; then the cleared band.
    ASSERT_TRUE(waitFor([&] { return consumer.firstProbes().size() >= 40; }));
    const std::vector<Color32> shown = consumer.firstProbes();
    EXPECT_EQ(shown.size(), 40u);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), CrawlRed), 2);
    ASSERT_GE(shown.size(), 38u);
    EXPECT_EQ(shown[36], CrawlRed);
    EXPECT_EQ(shown[37], CrawlRed);
    EXPECT_EQ(shown.back(), 0u);
}

TEST_F(CrawlTimeThreadTest, ThePictureOnAirComesBackAtTheEnd)
{
    LayerReader consumer(*layer_);
    TBitmap32 picture(CrawlW, CrawlH);
    picture.Clear(CrawlBlue);
    LayerRawAccess::WriteFrame(*layer_, &picture);
    layer_->SetOnAir(1);
    ASSERT_TRUE(waitFor([&] { return !consumer.firstProbes().empty(); }));
    auto thread = crawl();
    thread->Start();
    ASSERT_TRUE(waitFor([&] { return thread->Finished(); }, 20000));
    EXPECT_EQ(layer_->GetOnAir(), 1) << "the old picture stays on air";
    ASSERT_TRUE(waitFor([&] { return consumer.firstProbes().size() >= 42; }));
    const std::vector<Color32> shown = consumer.firstProbes();
    EXPECT_EQ(shown[1], CrawlBlue) << "the band shows the old picture around the text";
    EXPECT_EQ(std::count(shown.begin(), shown.end(), CrawlRed), 2);
    EXPECT_EQ(shown.back(), CrawlBlue);
}

TEST_F(CrawlTimeThreadTest, HeldWritesNothingAndAStopMidPlayEndsOnce)
{
    LayerReader consumer(*layer_);
    setup_.ShowTime = 1000;   // only to learn when the text has been read
    auto thread = crawl();
    thread->Loop = true;
    thread->Held = true;
    thread->Start();
    // The text is read before the hold: from here on the thread only waits for the start.
    ASSERT_TRUE(ombrix::test::waitUntil("the held crawl to read its text", [&] { return thread->ShowTimeSpeed > 0; }));
    thread->Speed = 10.0f;
    EXPECT_EQ(thread->FramesWritten, 0);
    EXPECT_EQ(layer_->GetOnAir(), 0);
    thread->Held = false;
    ASSERT_TRUE(waitFor([&] { return thread->FramesWritten >= 50; }, 20000)) << "looping goes on past the text";
    EXPECT_EQ(layer_->GetOnAir(), 1);
    thread->Stop();
    thread->Join();
    EXPECT_TRUE(thread->Finished());
    EXPECT_EQ(ended_, 1);
    EXPECT_EQ(layer_->GetOnAir(), 0);

    // Stopped before it ran: the layer is not touched, the end is still reported.
    auto early = crawl();
    early->Stop();
    early->Start();
    early->Join();
    EXPECT_EQ(early->FramesWritten, 0);
    EXPECT_EQ(ended_, 2);
}

TEST_F(CrawlTimeThreadTest, NeverOverwritesASlotAnotherWriterFilled)
{
    // No consumer. The crawl finds slot 0 free and renders, while a cut holds the mutex and
    // fills the whole ring; the crawl must then wait, not write into a full slot.
    const int count = std::max<int>(1, layer_->GetFrameCount());
    auto thread = crawl();
    std::uint8_t freed = 0;
    {
        ombrix::NamedMutexLocker cut(layer_->Mutex(), 1000);
        ASSERT_TRUE(cut.isLocked());
        thread->Start();
        // It has rendered its frame and goes for the mutex.
        ASSERT_TRUE(ombrix::test::waitUntil("the crawl's first frame to be rendered", [&] { return thread->RenderTime > 0.0; }));
        for (int i = 0; i < count; ++i) {
            const std::uint8_t index = layer_->GetWriteIndex();
            std::fill_n(reinterpret_cast<Color32*>(layer_->FrameAddress(index)), 16, CrawlBlue);
            layer_->SetSlotReady(index, 1);
            layer_->SetWriteIndex(std::uint8_t(index + 1));
        }
        freed = layer_->GetWriteIndex();
    }
    // The output shows the slot the crawl would write next: its frame goes there and nowhere else.
    layer_->SetSlotReady(freed, 0);
    ASSERT_TRUE(ombrix::test::waitUntil("the crawl to write into the freed slot", [&] { return thread->FramesWritten >= 1; }));
    thread->Stop();
    thread->Join();
    EXPECT_EQ(thread->FramesWritten, 1);
    for (int i = 0; i < count; ++i)
        if (i != freed) {
            EXPECT_EQ(*reinterpret_cast<const Color32*>(layer_->FrameAddress(i)), CrawlBlue) << "slot " << i;
        }
    EXPECT_EQ(ended_, 1);
}

TEST_F(CrawlTimeThreadTest, ALoopKeepsItsTextWhenTheFileGoesAndAnEmptyTextEnds)
{
    LayerReader consumer(*layer_);
    setup_.ShowTime = 1000;   // only to learn when the text has been read
    auto thread = crawl();
    thread->Loop = true;
    thread->Held = true;
    thread->Start();
    ASSERT_TRUE(waitFor([&] { return thread->ShowTimeSpeed > 0; }));
    thread->Speed = 10.0f;
    ASSERT_TRUE(QFile::remove(setup_.FileName));
    thread->Held = false;
    const auto redFrames = [&] {
        const std::vector<Color32> shown = consumer.firstProbes();
        return std::count(shown.begin(), shown.end(), CrawlRed);
    };
    ASSERT_TRUE(waitFor([&] { return redFrames() >= 4; }, 20000)) << "the second round shows the text again";
    thread->Stop();
    thread->Join();
    EXPECT_EQ(ended_, 1);

    // Nothing to loop: the crawl ends by itself.
    auto empty = crawl();
    empty->Loop = true;
    empty->Start();
    ASSERT_TRUE(ombrix::test::waitUntil("the crawl of an empty text to end", [&] { return empty->Finished(); }));
    empty->Join();   // the end is reported just after Finished turns true
    EXPECT_EQ(ended_, 2);
    EXPECT_EQ(layer_->GetOnAir(), 0);
}
