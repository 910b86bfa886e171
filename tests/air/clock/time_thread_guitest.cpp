// The on-air clock thread on a test layer with real glyphs: a pass draws only the characters
// whose text changed and the result matches a complete drawing; a full ring or a layer held by a
// take skips the frame but keeps the layer on air; the values shown for each mode; the thread's
// loop writes frames and hands the window its step.
#include "air/clock/TTimeThread.h"

#include "medialib/layers/LayerRawAccess.h"
#include "medialib/layers/TMemoryLayer.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/system/Registry.h"
#include "platform/system/ThreadRules.h"
#include "players/ClockDrawing.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

using ombrix::ManualClock;
using ombrix::TimeOfDay;
using Result = TTimeThread::PassResult;

constexpr double Day = 45000;
constexpr double Second = 1.0 / 86400;

class TimeThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        layer_ = TMemoryLayer::CreateOrOpen(720, 576, 0, QStringLiteral("Clk%1_%2_").arg(getpid()).arg(counter_++), 3);
        ASSERT_TRUE(layer_->IsValid());
        thread_.LayerOf = [this](int) { return layer_.get(); };
        ASSERT_GT(thread_.Clock().DigitWidth, 6) << "no font system";
    }

    // The consumer's part: it has caught up and shows the newest frame, whose slot keeps its
    // ready flag; every other slot is free again.
    void consume()
    {
        const int newest = (layer_->GetWriteIndex() + LayerLayout::SlotCount - 1) % LayerLayout::SlotCount;
        for (int i = 0; i < LayerLayout::SlotCount; ++i)
            layer_->SetSlotReady(i, i == newest ? 1 : 0);
        layer_->SetReadIndex(std::uint8_t(newest));
    }

    // The clock's box in the slot last written.
    TBitmap32 lastFrameBox()
    {
        const TClockTimer& clock = thread_.Clock();
        TBitmap32 frame;
        layer_->ReadFrame(std::uint8_t(layer_->GetWriteIndex() + LayerLayout::SlotCount - 1), frame);
        TBitmap32 box(clock.BoxWidth(), clock.BoxHeight());
        for (int y = 0; y < box.Height(); ++y)
            for (int x = 0; x < box.Width(); ++x)
                box.SetPixel(x, y, frame.Pixel(clock.Left + x, clock.Top + y));
        return box;
    }

    // The last written frame's box is what a clock drawing Text from scratch shows.
    bool lastFrameShows(const QString& text)
    {
        TClockTimer fresh;
        DrawClockText(fresh, text);
        TBitmap32 expected;
        ComposeClockFrame(fresh, expected);
        return samePixels(lastFrameBox(), expected);
    }

    static bool samePixels(const TBitmap32& a, const TBitmap32& b)
    {
        if (a.Width() != b.Width() || a.Height() != b.Height())
            return false;
        for (int y = 0; y < a.Height(); ++y)
            if (std::memcmp(a.ScanLine(y), b.ScanLine(y), std::size_t(a.Width()) * 4) != 0)
                return false;
        return true;
    }

    // The tests make the clock thread's passes themselves, standing in for that thread.
    const ombrix::WaitOnWindowThreadAllowed waits_;
    ManualClock time_ {Day + TimeOfDay(10, 11, 12)};
    std::unique_ptr<TMemoryLayer> layer_;
    TTimeThread thread_ {&time_};
    static inline int counter_ = 0;
};

} // namespace

TEST_F(TimeThreadTest, OnAirRedrawsOnlyChangedCharactersAndMatchesAFullDrawing)
{
    consume();
    thread_.SetClockOnAir(true);
    ASSERT_EQ(thread_.Pass(), Result::Written);
    EXPECT_EQ(thread_.Clock().LastText, "10:11:12");
    EXPECT_EQ(layer_->GetOnAir(), 1);

    struct Step {
        double seconds;
        const char* text;
        int cells;
    } steps[] = {
        {0, "10:11:12", 0},  // the same text draws nothing, the frame is still written
        {1, "10:11:13", 1},
        {7, "10:11:20", 2},
        {40, "10:12:00", 2},
        {48 * 60, "11:00:00", 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.text);
        consume();
        time_.Advance(step.seconds * Second);
        TClockTimer& clock = thread_.Clock();
        const QString before = clock.LastText;
        ASSERT_EQ(thread_.Pass(), Result::Written);
        EXPECT_EQ(clock.LastText, step.text);
        // The cells drawn from the text before to this one, counted on a clock of its own.
        TClockTimer probe;
        DrawClockText(probe, before);
        EXPECT_EQ(DrawClockText(probe, step.text), step.cells);
        // The characters drawn one by one give the same picture as a drawing from scratch.
        EXPECT_TRUE(lastFrameShows(step.text));
    }
}

TEST_F(TimeThreadTest, ABusyLayerSkipsTheFrameAndStaysOnAir)
{
    consume();
    thread_.SetClockOnAir(true);
    ASSERT_EQ(thread_.Pass(), Result::Written);
    // No consumer: the ring fills (three frames wait behind the one on show) and the clock
    // skips instead of waiting; the slot on show is never written.
    int written = 1;
    for (int i = 0; i < 2 * LayerLayout::SlotCount; ++i) {
        time_.Advance(Second);
        written += thread_.Pass() == Result::Written;
    }
    EXPECT_EQ(written, LayerLayout::SlotCount - 1);
    EXPECT_EQ(layer_->GetOnAir(), 1);
    const std::uint8_t writeIndex = layer_->GetWriteIndex();
    EXPECT_EQ(thread_.Pass(), Result::SlotBusy);
    EXPECT_EQ(layer_->GetWriteIndex(), writeIndex);

    // A take holding the layer's mutex from another thread: skipped within the short lock wait.
    consume();
    std::atomic<bool> held {false};
    std::atomic<bool> release {false};
    std::thread take([&] {
        ombrix::NamedMutexLocker lock(layer_->Mutex());
        held = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    const auto taken = ombrix::test::waitUntil("the take to hold the layer's mutex", [&] { return held.load(); });
    if (!taken) {
        release = true;
        take.join();
        FAIL() << taken.message();
    }
    layer_->SetOnAir(0);
    EXPECT_EQ(thread_.Pass(), Result::SlotBusy);
    EXPECT_EQ(layer_->GetOnAir(), 1);
    release = true;
    take.join();
    // The text skipped while the layer was busy comes with the next frame.
    time_.Advance(Second);
    ASSERT_EQ(thread_.Pass(), Result::Written);
    EXPECT_TRUE(lastFrameShows(thread_.Clock().LastText));

    // Off air: the layer goes off, its last frame stays, the thread writes no more.
    thread_.SetClockOnAir(false);
    EXPECT_EQ(layer_->GetOnAir(), 0);
    consume();
    const std::uint8_t lastIndex = layer_->GetWriteIndex();
    EXPECT_EQ(thread_.Pass(), Result::OffAir);
    EXPECT_EQ(layer_->GetWriteIndex(), lastIndex);
    EXPECT_EQ(layer_->GetOnAir(), 0);
}

TEST_F(TimeThreadTest, AnotherWritersPictureNeverShowsAroundTheBox)
{
    // Once the ring holds only clock frames, the clock copies just its box; a frame that a take
    // wrote in between must still be cleared around the box in every slot that follows.
    const auto frameClearAroundBox = [&] {
        TBitmap32 frame;
        layer_->ReadFrame(std::uint8_t(layer_->GetWriteIndex() + LayerLayout::SlotCount - 1), frame);
        return frame.Pixel(0, 0) == 0 && frame.Pixel(719, 575) == 0 && frame.Pixel(499, 60) == 0;
    };
    consume();
    thread_.SetClockOnAir(true);
    for (int i = 0; i < 3 * LayerLayout::SlotCount; ++i) {
        SCOPED_TRACE(i);
        consume();
        time_.Advance(Second);
        ASSERT_EQ(thread_.Pass(), Result::Written);
        EXPECT_TRUE(frameClearAroundBox());
        if (i == LayerLayout::SlotCount + 1) {
            consume();
            LayerRawAccess::FillFrame(*layer_, 0xFFFF0000u);
        }
    }
    EXPECT_TRUE(lastFrameShows(thread_.Clock().LastText));
}

TEST_F(TimeThreadTest, ShownValuePerMode)
{
    TClockTimer& clock = thread_.Clock();
    // Clock mode: the time of day, or the time since the start time (an hour ago gives 01:00:00).
    thread_.Pass();
    EXPECT_EQ(thread_.Caption(), "10:11:12");
    clock.TimerRevers = 1;
    clock.SetStartTime(time_.Now() - 3600 * Second);
    thread_.Pass();
    EXPECT_EQ(thread_.Caption(), "01:00:00");
    EXPECT_EQ(clock.TimerRevers, 0) << "a clock counting from a start time never counts down";
    time_.Advance(5 * Second);
    thread_.Pass();
    EXPECT_EQ(thread_.Caption(), "01:00:05");

    // Timer mode without a start time: the stopwatch, held while stopped.
    clock.StartTime.clear();
    clock.TimerMode = 1;
    thread_.Stopwatch().SetCountDown(1);
    thread_.Stopwatch().SetValue(600 * Second);
    time_.Advance(10 * Second);
    thread_.Pass();
    EXPECT_EQ(thread_.Caption(), "00:09:50");
    thread_.Stopwatch().Stop();
    time_.Advance(10 * Second);
    thread_.Pass();
    EXPECT_EQ(thread_.Caption(), "00:09:50");

    // Timer mode with a start time: counts from it while running, keeps its value while stopped.
    clock.SetStartTime(time_.Now() - 90 * Second);
    thread_.Stopwatch().Start();
    thread_.Pass();
    EXPECT_EQ(thread_.Caption(), "00:01:30");
    thread_.Stopwatch().Stop();
    time_.Advance(30 * Second);
    thread_.Pass();
    EXPECT_EQ(thread_.Caption(), "00:01:30");
}

TEST_F(TimeThreadTest, TheClocksFramesCountAtTheOutputsRate)
{
    // Half a second into 10:11:12: the frame of that half second at the display mode's rate.
    struct Case {
        const char* mode; // the control panel's display mode; empty: none stored
        const char* caption;
    };
    const Case cases[] = {
        {"", "12:12"},
        {"1080i50 1920x1080 25 FPS", "12:12"},
        {"1080p50 1920x1080 50 FPS", "12:25"},
        {"1080i59.94 1920x1080 29.97 FPS", "12:15"},
    };
    time_.Advance(0.5 * Second);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_TRUE(ombrix::RegistryKey(QStringLiteral("\\Software\\Ombrix\\DecklinkCard"))
                        .writeString(QStringLiteral("VideoFormatName"), QString::fromLatin1(c.mode)));
        TTimeThread thread {&time_};
        thread.LayerOf = [this](int) { return layer_.get(); };
        thread.Clock().Format = QStringLiteral("ss:ff");
        thread.Pass();
        EXPECT_EQ(thread.Caption(), QString::fromLatin1(c.caption));
    }
}

TEST_F(TimeThreadTest, TheLoopWritesFramesAndRunsTheWindowStep)
{
    std::atomic<int> steps {0};
    QString caption;
    thread_.MainStep = [&](const QString& text) {
        ++steps;
        caption = text;
    };
    thread_.SetClockOnAir(true);
    thread_.Resume();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return steps >= 3; }));
    EXPECT_EQ(caption, "10:11:12");
    EXPECT_TRUE(ombrix::test::waitFor([&] { return layer_->GetSlotReady(0) != 0; }));
    EXPECT_EQ(layer_->GetOnAir(), 1);
    {
        // The window holding the clock pauses the drawing, not the window's step.
        auto guard = thread_.Lock();
        consume();
        const std::uint8_t writeIndex = layer_->GetWriteIndex();
        const int before = steps;
        EXPECT_TRUE(ombrix::test::waitFor([&] { return steps > before + 1; }));
        EXPECT_EQ(layer_->GetWriteIndex(), writeIndex);
    }
    thread_.Terminate();
    EXPECT_FALSE(thread_.Running());
}
