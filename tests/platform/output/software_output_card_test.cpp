// The software output card: pacing by absolute deadlines, completion results and counters when the
// callback is slow, the sink pipeline and its fallback, the frame tap, and the kept keyer state.
#include "platform/system/Registry.h"
#include "platform/output/SoftwareOutputCard.h"

#include "support/TestEnvironment.h"
#include "support/ViewSink.h"

#include <QDir>
#include <QImage>
#include <QSize>
#include <QTemporaryDir>

#include <glib.h>
#include <gst/base/gstbasesink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gst/video/videooverlay.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace ombrix;
using namespace std::chrono_literals;
using ombrix::test::viewSinkHeight;
using ombrix::test::viewSinkWidth;
using ombrix::test::viewSinkWindow;

namespace {

// The settings key of the card, where the tests write or delete the pipeline value before a card
// is made.
const QString CardKey = QString::fromLatin1(SoftwareOutputCard::SettingsKey);

// Linear search of supportedModes by name. An unknown name records a non-fatal failure and returns
// a default mode so the test can go on.
DisplayModeInfo modeNamed(const char* name)
{
    for (const DisplayModeInfo& mode : SoftwareOutputCard::supportedModes()) {
        if (mode.name == QLatin1String(name))
            return mode;
    }
    ADD_FAILURE() << "no mode " << name;
    return {};
}

std::chrono::nanoseconds framePeriod(const DisplayModeInfo& mode)
{
    // One frame period in nanoseconds, multiplied before dividing to keep integer precision. For
    // example, frameDuration 1000 with timeScale 25000 gives 1000 × 1,000,000,000 / 25000 =
    // 40,000,000 ns.
    return std::chrono::nanoseconds(mode.frameDuration * 1000000000 / mode.timeScale);
}

// Records every deadline the card sleeps to.
class RecordingClock : public VirtualOutputClock {
public:
    void sleepUntil(TimePoint deadline) override
    {
        {
            // The card's playback thread calls this while the test may read recorded(), so the
            // deadline is stored under the lock before the base clock sleeps.
            std::lock_guard lock(mutex);
            deadlines.push_back(deadline);
        }
        VirtualOutputClock::sleepUntil(deadline);
    }
    std::vector<TimePoint> recorded()
    {
        // Returns a copy taken under the lock, so the caller can iterate it while the card keeps
        // recording.
        std::lock_guard lock(mutex);
        return deadlines;
    }

private:
    std::mutex mutex;
    std::vector<TimePoint> deadlines;
};

// Behaves like the output device: each completed frame gets its index painted in and is scheduled
// again after the last scheduled one. A chosen completion can take extra (virtual) time.
class Rescheduler : public VideoOutputCallback {
public:
    // Keeps references only: the card and the clock must outlive this callback.
    Rescheduler(SoftwareOutputCard& card, VirtualOutputClock& clock, int64_t timeScale)
        : card_(card), clock_(clock), timeScale_(timeScale)
    {
    }
    // Declared after the card, so it goes first: a test that fails while the card plays must not
    // leave the card calling a callback that is gone.
    ~Rescheduler() override
    {
        // Stops playback before clearing the callback, so the card cannot call this object once it
        // is destroyed. The result is ignored because stopping a card that is not running returns
        // false.
        card_.stopScheduledPlayback(0, 0);
        card_.setScheduledFrameCompletionCallback(nullptr);
    }

    void schedule(const OutputFramePtr& frame)
    {
        // Fills every byte with the frame's index masked to 0..127, for example frame 130 with 2;
        // the frame tap test reads this value back.
        std::memset(frame->bytes(), int(scheduled_ & 0x7f), frame->byteCount());
        // Stream time is index × 1000 with duration 1000, so frames sit back to back; for example,
        // frame 3 covers 3000 to 4000 in timeScale_ units.
        card_.scheduleVideoFrame(frame, scheduled_ * 1000, 1000, timeScale_);
        ++scheduled_;
    }

    // Runs on the card's thread. It records the result and frame under the mutex and picks up the
    // delay only for the slowAt-th completion. It then advances the virtual clock outside the lock
    // and reschedules the same frame after the last one.
    bool scheduledFrameCompleted(const OutputFramePtr& frame, FrameResult result) override
    {
        std::chrono::nanoseconds delay{0};
        {
            std::lock_guard lock(mutex);
            results.push_back(result);
            frames.push_back(frame.get());
            // The count is at least 1 after the push, so slowAt 0 never matches and means no slow
            // completion.
            if (results.size() == slowAt)
                delay = slowBy;
        }
        clock_.advance(delay);
        schedule(frame);
        return true;
    }

    // Tests set these public fields before playback and read them under mutex after it stops.
    size_t slowAt = 0;
    std::chrono::nanoseconds slowBy{0};
    std::mutex mutex;
    std::vector<FrameResult> results;
    std::vector<const OutputFrame*> frames;

private:
    SoftwareOutputCard& card_;
    VirtualOutputClock& clock_;
    int64_t timeScale_;
    // The index the next scheduled frame gets; it also sets the frame's paint value and its stream
    // time.
    int64_t scheduled_ = 0;
};

class SoftwareCardTest : public ::testing::Test {
protected:
    void SetUp() override { test::freshConfigDir(); }

    // Frames are width × height with 4 bytes per pixel and no row padding. If enabling fails, only
    // a failure is recorded, and createVideoFrame then returns an empty frame, as
    // RefusesWhatACardRefuses shows.
    std::vector<OutputFramePtr> openWithFrames(SoftwareOutputCard& card, const DisplayModeInfo& mode, int count)
    {
        EXPECT_TRUE(card.enableVideoOutput(mode.code));
        std::vector<OutputFramePtr> frames;
        for (int i = 0; i < count; ++i)
            frames.push_back(card.createVideoFrame(mode.width, mode.height, mode.width * 4));
        return frames;
    }
    // Opens the card in the mode and starts it playing three frames round and round.
    std::unique_ptr<Rescheduler> play(SoftwareOutputCard& card, VirtualOutputClock& clock, const DisplayModeInfo& mode)
    {
        std::vector<OutputFramePtr> frames = openWithFrames(card, mode, 3);
        // The callback is returned so the caller keeps it alive. Declared after the card, it is
        // destroyed first and its destructor stops the card.
        auto callback = std::make_unique<Rescheduler>(card, clock, mode.timeScale);
        card.setScheduledFrameCompletionCallback(callback.get());
        for (const OutputFramePtr& frame : frames)
            callback->schedule(frame);
        EXPECT_TRUE(card.startScheduledPlayback(0, mode.timeScale, 1.0));
        return callback;
    }
};

TEST_F(SoftwareCardTest, ModesInListOrderWithRates)
{
    struct Row {
        const char* name;
        int width;
        int height;
        double rate;
    };
    // Modes are listed in this order. The rate is timeScale / frameDuration, so an interlaced mode
    // reports its frame rate, for example 1080i50 as 25.
    const Row expected[] = {
        {"1080i50", 1920, 1080, 25},   {"1080p25", 1920, 1080, 25},    {"1080p50", 1920, 1080, 50},
        {"1080i59.94", 1920, 1080, 29.97}, {"1080p29.97", 1920, 1080, 29.97}, {"720p50", 1280, 720, 50},
        {"720p59.94", 1280, 720, 59.94}, {"PAL", 720, 576, 25},        {"NTSC", 720, 486, 29.97},
    };
    // A default-constructed card is enough to list the modes; nothing is enabled.
    const std::vector<DisplayModeInfo> modes = SoftwareOutputCard().displayModes();
    ASSERT_EQ(modes.size(), std::size(expected));
    std::vector<uint32_t> codes;
    for (size_t i = 0; i < modes.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(modes[i].name, QLatin1String(expected[i].name));
        EXPECT_EQ(modes[i].width, expected[i].width);
        EXPECT_EQ(modes[i].height, expected[i].height);
        // A tolerance of 0.005 allows for fractional rates such as 29.97.
        EXPECT_NEAR(double(modes[i].timeScale) / double(modes[i].frameDuration), expected[i].rate, 0.005);
        EXPECT_NE(modes[i].code, uint32_t(ModeUnknown));
        codes.push_back(modes[i].code);
    }
    std::sort(codes.begin(), codes.end());
    // After sorting, std::unique returns end() only when no two adjacent codes are equal, that is,
    // when all codes are distinct.
    EXPECT_EQ(std::unique(codes.begin(), codes.end()), codes.end()) << "mode codes must be distinct";
}

TEST_F(SoftwareCardTest, RefusesWhatACardRefuses)
{
    SoftwareOutputCard card(std::make_shared<VirtualOutputClock>());
    const DisplayModeInfo pal = modeNamed("PAL");
    // A frame made directly, not by the card, but with PAL's size and stride.
    auto loose = std::make_shared<OutputFrame>(pal.width, pal.height, pal.width * 4);

    EXPECT_FALSE(card.scheduleVideoFrame(loose, 0, 1000, pal.timeScale)) << "scheduled before enabling";
    EXPECT_FALSE(card.startScheduledPlayback(0, pal.timeScale, 1.0)) << "started before enabling";
    EXPECT_FALSE(card.createVideoFrame(pal.width, pal.height, pal.width * 4)) << "frame before enabling";
    EXPECT_FALSE(card.enableVideoOutput(ModeUnknown));
    EXPECT_FALSE(card.enableVideoOutput(12345));

    ASSERT_TRUE(card.enableVideoOutput(pal.code));
    EXPECT_FALSE(card.enableVideoOutput(pal.code)) << "enabled twice";
    EXPECT_FALSE(card.createVideoFrame(1920, 1080, 7680)) << "frame of another mode";
    EXPECT_FALSE(card.createVideoFrame(pal.width, pal.height, pal.width * 4 - 1)) << "rows too short";
    // A 16×16 frame does not match the enabled mode and is refused.
    EXPECT_FALSE(card.scheduleVideoFrame(std::make_shared<OutputFrame>(16, 16, 64), 0, 1000, pal.timeScale));
    EXPECT_FALSE(card.scheduleVideoFrame(loose, 0, 1000, 0)) << "time scale 0";
    EXPECT_FALSE(card.stopScheduledPlayback(0, 0)) << "stopped while not running";
    EXPECT_TRUE(card.disableVideoOutput());
    // Disabling twice: the second call reports there was nothing to disable.
    EXPECT_FALSE(card.disableVideoOutput());
}

// Deadlines are absolute: however long the callbacks take, the card wakes at start + n periods.
TEST_F(SoftwareCardTest, PacedByAbsoluteDeadlinesAtTheModeRate)
{
    // Exact equality with start + n × period computed fresh each time means the card does not add
    // up a rounded period. With a period that is not a whole number of nanoseconds, adding the
    // period repeatedly would drift away from these values.
    for (const char* name : {"PAL", "1080i59.94", "720p59.94"}) {
        SCOPED_TRACE(name);
        auto clock = std::make_shared<RecordingClock>();
        SoftwareOutputCard card(clock);
        const DisplayModeInfo mode = modeNamed(name);
        std::vector<OutputFramePtr> frames = openWithFrames(card, mode, 3);
        Rescheduler callback(card, *clock, mode.timeScale);
        card.setScheduledFrameCompletionCallback(&callback);
        for (const OutputFramePtr& frame : frames)
            callback.schedule(frame);
        // Start is read before playback begins, so deadline 0 must equal it exactly.
        const OutputClock::TimePoint start = clock->now();
        ASSERT_TRUE(card.startScheduledPlayback(0, mode.timeScale, 1.0));
        ASSERT_TRUE(card.waitForShownFrames(60, 10s));
        card.stopScheduledPlayback(0, 0);
        EXPECT_FALSE(card.isScheduledPlaybackRunning());

        const std::vector<OutputClock::TimePoint> deadlines = clock->recorded();
        ASSERT_GE(deadlines.size(), 60u);
        for (size_t n = 0; n < 60; ++n) {
            const auto expected = start + std::chrono::nanoseconds(int64_t(n) * mode.frameDuration * 1000000000 /
                                                                   mode.timeScale);
            ASSERT_EQ((deadlines[n] - expected).count(), 0) << "deadline " << n;
        }
        // The callback's vectors are read under its mutex, the same lock the card's thread takes
        // in scheduledFrameCompleted.
        std::lock_guard lock(callback.mutex);
        // The three frames come back in the order they were scheduled, all on time.
        for (size_t i = 0; i < callback.frames.size(); ++i) {
            // With three frames cycling, completion i must be frame i % 3, for example completion
            // 4 is frame 1.
            ASSERT_EQ(callback.frames[i], frames[i % 3].get()) << "completion " << i;
            ASSERT_EQ(callback.results[i], FrameResult::Completed) << "completion " << i;
        }
        EXPECT_EQ(card.lateFrames(), 0u);
        EXPECT_EQ(card.droppedFrames(), 0u);
        EXPECT_EQ(card.repeatedFrames(), 0u);
    }
}

// A slow callback makes frames late or dropped; the card counts them and keeps its cadence.
TEST_F(SoftwareCardTest, SlowCallbackGivesLateAndDroppedFrames)
{
    // Sentinel for the late column: the expected count is worked out from the run instead of
    // fixed.
    constexpr int64_t EveryLaterFrame = -1;
    struct Case {
        const char* name;
        int inFlight;        // frames scheduled ahead, as the device keeps three
        double slowPeriods;  // how long the tenth completion takes, in frame periods
        int64_t late; // EveryLaterFrame: a single frame in flight never catches up again
        uint64_t dropped;
        uint64_t repeated;
    };
    // With three frames ahead, a stall of 1.5 periods is absorbed, while one of three periods
    // costs two dropped frames. With a single frame ahead, half a period is harmless, but 2.5
    // periods leaves every later completion late.
    const Case cases[] = {
        {"three frames, fast", 3, 0.0, 0, 0, 0},
        {"three frames, within the slack", 3, 1.5, 0, 0, 0},
        {"three frames, three periods", 3, 3.0, 0, 2, 0},
        {"one frame, half a period", 1, 0.5, 0, 0, 0},
        {"one frame, two and a half periods", 1, 2.5, EveryLaterFrame, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto clock = std::make_shared<VirtualOutputClock>();
        SoftwareOutputCard card(clock);
        const DisplayModeInfo mode = modeNamed("PAL");
        std::vector<OutputFramePtr> frames = openWithFrames(card, mode, c.inFlight);
        Rescheduler callback(card, *clock, mode.timeScale);
        callback.slowAt = 10;
        // For PAL at 25 frames a second, the period is 40,000,000 ns, so 1.5 periods is 60,000,000
        // ns of virtual time added at the tenth completion.
        callback.slowBy = std::chrono::nanoseconds(int64_t(c.slowPeriods * double(framePeriod(mode).count())));
        card.setScheduledFrameCompletionCallback(&callback);
        for (const OutputFramePtr& frame : frames)
            callback.schedule(frame);
        ASSERT_TRUE(card.startScheduledPlayback(0, mode.timeScale, 1.0));
        ASSERT_TRUE(card.waitForShownFrames(40, 10s));
        card.stopScheduledPlayback(0, 0);

        std::lock_guard lock(callback.mutex);
        // For the sentinel row, every completion after the slow tenth is late; for example, 45
        // completed gives 35 late.
        const uint64_t late = c.late == EveryLaterFrame ? card.completedFrames() - callback.slowAt : uint64_t(c.late);
        EXPECT_EQ(card.lateFrames(), late);
        EXPECT_EQ(card.droppedFrames(), c.dropped);
        EXPECT_EQ(card.repeatedFrames(), c.repeated);
        // The results passed to the callback must agree with the card's counters for each kind.
        EXPECT_EQ(size_t(std::count(callback.results.begin(), callback.results.end(), FrameResult::Dropped)),
                  c.dropped);
        EXPECT_EQ(size_t(std::count(callback.results.begin(), callback.results.end(), FrameResult::DisplayedLate)),
                  late);
    }
}

TEST_F(SoftwareCardTest, NothingDueRepeatsTheLastPicture)
{
    auto clock = std::make_shared<VirtualOutputClock>();
    SoftwareOutputCard card(clock);
    const DisplayModeInfo mode = modeNamed("PAL");
    std::vector<OutputFramePtr> frames = openWithFrames(card, mode, 1);
    // A depth of 4 but a single frame, so the tap can only hold that one frame.
    card.setFrameTapDepth(4);
    ASSERT_TRUE(card.scheduleVideoFrame(frames[0], 0, 1000, mode.timeScale));
    ASSERT_TRUE(card.startScheduledPlayback(0, mode.timeScale, 1.0));
    ASSERT_TRUE(card.waitForShownFrames(1, 5s));
    // Let the clock run on with nothing scheduled.
    for (int i = 0; i < 200 && card.repeatedFrames() < 5; ++i)
        std::this_thread::sleep_for(1ms);
    card.stopScheduledPlayback(0, 0);
    EXPECT_GE(card.repeatedFrames(), 5u);
    EXPECT_EQ(card.completedFrames(), 1u);
    EXPECT_EQ(card.tappedFrames().size(), 1u) << "a repeat is not a newly shown frame";
}

TEST_F(SoftwareCardTest, FrameTapKeepsTheLastFramesShown)
{
    auto clock = std::make_shared<VirtualOutputClock>();
    SoftwareOutputCard card(clock);
    const DisplayModeInfo mode = modeNamed("PAL");
    std::vector<OutputFramePtr> frames = openWithFrames(card, mode, 3);
    // Keeps the last five newly shown frames, oldest first.
    card.setFrameTapDepth(5);
    Rescheduler callback(card, *clock, mode.timeScale);
    card.setScheduledFrameCompletionCallback(&callback);
    for (const OutputFramePtr& frame : frames)
        callback.schedule(frame);
    ASSERT_TRUE(card.startScheduledPlayback(0, mode.timeScale, 1.0));
    ASSERT_TRUE(card.waitForShownFrames(20, 10s));
    card.stopScheduledPlayback(0, 0);

    const std::vector<SoftwareOutputCard::TappedFrame> tapped = card.tappedFrames();
    ASSERT_EQ(tapped.size(), 5u);
    const uint64_t shown = card.completedFrames();
    for (size_t i = 0; i < tapped.size(); ++i) {
        const SoftwareOutputCard::TappedFrame& frame = tapped[i];
        // The oldest entry is five frames back; for example, 20 shown gives ticks 15 to 19.
        const int64_t tick = int64_t(shown) - 5 + int64_t(i);
        SCOPED_TRACE(tick);
        EXPECT_EQ(frame.tick, tick);
        EXPECT_EQ(frame.width, mode.width);
        EXPECT_EQ(frame.height, mode.height);
        // The copy is tightly packed: width × 4 × height bytes with no row padding.
        ASSERT_EQ(frame.pixels.size(), qsizetype(mode.width) * 4 * mode.height);
        // Frame n was painted with n before it was scheduled; the tap copied it, first and last byte.
        EXPECT_EQ(uint8_t(frame.pixels.front()), uint8_t(tick & 0x7f));
        EXPECT_EQ(uint8_t(frame.pixels.back()), uint8_t(tick & 0x7f));
    }
}

TEST_F(SoftwareCardTest, KeyerAndReferenceAreKept)
{
    // Built without a clock; only keyer and configuration state is used, and nothing plays.
    SoftwareOutputCard card;
    EXPECT_EQ(card.keyerState(), SoftwareOutputCard::KeyerState::Off);
    ASSERT_TRUE(card.attributes());
    EXPECT_TRUE(card.attributes()->internalKeying);
    EXPECT_TRUE(card.attributes()->externalKeying);
    OutputKeyer* keyer = card.keyer();
    ASSERT_NE(keyer, nullptr);
    // enable(true) selects external keying and enable(false) internal, as the states checked after
    // each call show.
    EXPECT_TRUE(keyer->enable(true));
    EXPECT_EQ(card.keyerState(), SoftwareOutputCard::KeyerState::External);
    EXPECT_TRUE(keyer->setLevel(64));
    EXPECT_EQ(card.keyerLevel(), 64);
    EXPECT_TRUE(keyer->enable(false));
    EXPECT_EQ(card.keyerState(), SoftwareOutputCard::KeyerState::Internal);
    EXPECT_TRUE(keyer->disable());
    EXPECT_EQ(card.keyerState(), SoftwareOutputCard::KeyerState::Off);
    EXPECT_EQ(card.keyerLevel(), 64) << "disabling keeps the level";

    OutputConfiguration* configuration = card.configuration();
    ASSERT_NE(configuration, nullptr);
    // A negative offset is accepted and can be read back through both the configuration and the
    // card.
    EXPECT_TRUE(configuration->setReferenceTimingOffset(-12));
    EXPECT_EQ(configuration->referenceTimingOffset(), -12);
    EXPECT_EQ(card.referenceTimingOffset(), -12);
}

// Whatever the setting holds, the output goes on; a pipeline that cannot run is reported and
// replaced by fakesink.
TEST_F(SoftwareCardTest, PipelineFromTheSettingOrFakesink)
{
    struct Case {
        const char* name;
        const char* setting; // nullptr: value absent
        const char* inUse;
        bool reported;
        // Defaults to "failed". When names is null, the report must name the setting itself.
        const char* says = "failed";
        const char* names = nullptr; // the pipeline the report names, when not the setting
    };
    // Every row's output goes somewhere or is reported: a fake sink, chosen or fallen back to,
    // shows nothing, and the operator is told so.
    const Case cases[] = {
        {"absent", nullptr, "fakesink", true, "is not shown", "\"fakesink\""},
        {"blank", "  ", "fakesink", true, "is not shown", "\"fakesink\""},
        {"valid chain", "videoconvert ! fakesink", "videoconvert ! fakesink", true, "is not shown"},
        {"fake video sink", "videoconvert ! fakevideosink", "videoconvert ! fakevideosink", true, "is not shown"},
        {"a file", "videoconvert ! filesink location=/dev/null", "videoconvert ! filesink location=/dev/null", false},
        {"a file and a fake sink", "tee name=t ! queue ! fakesink t. ! queue ! filesink location=/dev/null",
         "tee name=t ! queue ! fakesink t. ! queue ! filesink location=/dev/null", false},
        {"unknown element", "nosuchelement ! fakesink", "fakesink", true},
        {"syntax error", "videoconvert ! ! (", "fakesink", true},
        {"caps it cannot take", "audioconvert ! fakesink", "fakesink", true},
        {"sink that cannot open", "filesink location=/nonexistent-folder/out.raw", "fakesink", true},
        // No display here: the automatic sink can only fall back to a fake one, which must be said.
        {"window without a display", "videoconvert ! autovideosink", "videoconvert ! autovideosink", true, "fake sink"},
    };
    // The display variables are saved and unset so no window can open. Each is restored only if it
    // was non-empty, so one that was set but empty stays unset.
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pipeline value is written or deleted before the card is made, for each row.
        RegistryKey key(CardKey);
        if (c.setting)
            key.writeString(QString::fromLatin1(SoftwareOutputCard::PipelineValue), QString::fromLatin1(c.setting));
        else
            key.deleteValue(QString::fromLatin1(SoftwareOutputCard::PipelineValue));

        auto clock = std::make_shared<VirtualOutputClock>();
        SoftwareOutputCard card(clock);
        const DisplayModeInfo mode = modeNamed("PAL");
        // The callback, declared after the card, is destroyed first and stops the card.
        const auto callback = play(card, *clock, mode);
        EXPECT_TRUE(card.waitForShownFrames(10, 10s)) << "the output stopped";
        // A caps failure comes from the sink's streaming thread once frames flow: the card picks it
        // up at a later frame, without stopping. Until then the status may already say that a fake
        // sink shows nothing, so the wait is for the report the row expects.
        const auto limit = std::chrono::steady_clock::now() + 5s;
        while (c.reported && !card.statusText().contains(QLatin1String(c.says))
               && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(1ms);
        const uint64_t shown = card.completedFrames();
        // Ten more frames after the report show that the output kept running instead of stopping
        // at the failure.
        EXPECT_TRUE(card.waitForShownFrames(shown + 10, 10s)) << "the output stopped after the failure";
        card.stopScheduledPlayback(0, 0);
        // Failing rows end up on the plain fakesink fallback, not on the setting.
        EXPECT_EQ(card.pipelineDescription(), QLatin1String(c.inUse));
        // A status text appears exactly on the rows marked reported; a file sink runs without one.
        EXPECT_EQ(!card.statusText().isEmpty(), c.reported) << card.statusText().toStdString();
        if (c.reported) {
            EXPECT_TRUE(card.statusText().contains(QLatin1String(c.says))) << card.statusText().toStdString();
            EXPECT_TRUE(card.statusText().contains(QLatin1String(c.names ? c.names : c.setting)))
                << card.statusText().toStdString();
        }
        card.disableVideoOutput();
    }
    if (!display.isEmpty())
        qputenv("DISPLAY", display);
    if (!wayland.isEmpty())
        qputenv("WAYLAND_DISPLAY", wayland);
}

// With an output window, a sink that draws into it gets the frames at the window's size, and they
// follow the window when it is resized; an output to a file or a sink of its own keeps them whole.
TEST_F(SoftwareCardTest, AWindowsSinkGetsFramesAtTheWindowsSize)
{
    // The test view sink is registered before any card builds a pipeline that names
    // ombrixtestviewsink.
    ASSERT_TRUE(test::registerViewSink());
    struct Case {
        const char* name;
        const char* pipeline;
        QSize first;
        QSize resized;
    };
    const Case cases[] = {
        {"window", "videoconvert ! ombrixtestviewsink", QSize(480, 270), QSize(640, 360)},
        {"own sink", "videoconvert ! ombrixtestviewsink ask-window=false", QSize(1920, 1080), QSize(1920, 1080)},
    };
    // The handle is only compared with what the sink records in viewSinkWindow.
    const uintptr_t window = 0x5a5a;
    std::atomic<bool> used {false};
    // The window and view size are static, so they apply to every card made below. used records
    // whether the card called the window's callback.
    SoftwareOutputCard::setOutputWindow(window, [&used] { used = true; });
    SoftwareOutputCard::setOutputViewSize(480, 270);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each row, so a value left by the row before cannot satisfy this row's checks.
        used = false;
        viewSinkWindow = 0;
        viewSinkWidth = 0;
        RegistryKey(CardKey).writeString(QString::fromLatin1(SoftwareOutputCard::PipelineValue), QString::fromLatin1(c.pipeline));
        auto clock = std::make_shared<VirtualOutputClock>();
        SoftwareOutputCard card(clock);
        const auto callback = play(card, *clock, modeNamed("1080i50"));
        // Polls for up to 10 s until the sink's last frame size matches.
        const auto sinkHas = [](QSize size) {
            const auto limit = std::chrono::steady_clock::now() + 10s;
            while (QSize(viewSinkWidth, viewSinkHeight) != size && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(1ms);
            return QSize(viewSinkWidth, viewSinkHeight) == size;
        };
        EXPECT_TRUE(sinkHas(c.first)) << viewSinkWidth << "x" << viewSinkHeight;
        // A resize while playing: the window row follows it to 640×360, while the own-sink row
        // keeps the 1080i50 mode size.
        SoftwareOutputCard::setOutputViewSize(640, 360);
        EXPECT_TRUE(sinkHas(c.resized)) << viewSinkWidth << "x" << viewSinkHeight;
        // Puts the size back so the next row starts from 480×270.
        SoftwareOutputCard::setOutputViewSize(480, 270);
        // Only the row whose sink draws into the window, with a first size other than the full
        // mode, uses the window.
        EXPECT_EQ(used, c.first != QSize(1920, 1080));
        EXPECT_EQ(viewSinkWindow == window, used);
        card.stopScheduledPlayback(0, 0);
        card.disableVideoOutput();
        EXPECT_TRUE(card.statusText().isEmpty()) << card.statusText().toStdString();
    }
    // The static window and size are cleared so later tests run without an output window.
    SoftwareOutputCard::setOutputWindow(0, {});
    SoftwareOutputCard::setOutputViewSize(0, 0);
}

// The shown frames reach the sink with the mode's size and their colours intact.
TEST_F(SoftwareCardTest, ShownFramesReachTheSink)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Each shown frame becomes a PNG; with %05d the first file is f00000.png.
    RegistryKey(CardKey).writeString(
        QString::fromLatin1(SoftwareOutputCard::PipelineValue),
        QStringLiteral("videoconvert ! pngenc ! multifilesink location=%1/f%05d.png").arg(folder.path()));

    auto clock = std::make_shared<VirtualOutputClock>();
    SoftwareOutputCard card(clock);
    const DisplayModeInfo mode = modeNamed("PAL");
    ASSERT_TRUE(card.enableVideoOutput(mode.code));
    OutputFramePtr frame = card.createVideoFrame(mode.width, mode.height, mode.width * 4);
    ASSERT_TRUE(frame);
    uint8_t* pixel = frame->bytes();
    // Bytes are in B, G, R, A order with the row stride of width × 4; the PNG must come back with
    // red 0xE0.
    for (int i = 0; i < mode.width * mode.height; ++i, pixel += 4) {
        pixel[0] = 0x20; // B
        pixel[1] = 0x80; // G
        pixel[2] = 0xE0; // R
        pixel[3] = 0xFF;
    }
    ASSERT_TRUE(card.scheduleVideoFrame(frame, 0, 1000, mode.timeScale));
    ASSERT_TRUE(card.startScheduledPlayback(0, mode.timeScale, 1.0));
    ASSERT_TRUE(card.waitForShownFrames(1, 5s));
    card.stopScheduledPlayback(0, 0);
    card.disableVideoOutput(); // ends the stream: the files are complete
    EXPECT_TRUE(card.statusText().isEmpty()) << card.statusText().toStdString();

    const QImage image(folder.filePath(QStringLiteral("f00000.png")));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(mode.width, mode.height));
    // The centre pixel is checked after conversion and PNG encoding.
    const QColor colour = image.pixelColor(mode.width / 2, mode.height / 2);
    EXPECT_EQ(colour.red(), 0xE0);
    EXPECT_EQ(colour.green(), 0x80);
    EXPECT_EQ(colour.blue(), 0x20);
}

TEST(OutputDrivers, SoftwareOutputIsListedFirstAndCanBeReplaced)
{
    EXPECT_EQ(outputDriverNames().value(0), QLatin1String("Software Output"));
    int made = 0;
    // Registered under another letter case, the factory replaces the built-in driver in its place
    // and keeps its original spelling, so names match case-insensitively.
    registerOutputDriver(QStringLiteral("SOFTWARE OUTPUT"), [&made] {
        ++made;
        return std::make_unique<SoftwareOutputCard>(std::make_shared<VirtualOutputClock>());
    });
    EXPECT_EQ(outputDriverNames(), QStringList{QStringLiteral("Software Output")}) << "replaced in its place";
    // Enumerating calls the replacing factory once, as made becomes 1.
    EXPECT_EQ(enumerateOutputCards().size(), 1u);
    EXPECT_EQ(made, 1);
    // Unregistering brings the built-in factory back: the next enumeration still yields "Software
    // Output" but leaves made at 1.
    unregisterOutputDriver(QStringLiteral("Software Output"));
    EXPECT_EQ(enumerateOutputCards().front()->displayName(), QLatin1String("Software Output"));
    EXPECT_EQ(made, 1) << "the built-in factory is back";

    ASSERT_TRUE(outputApiInformation());
    EXPECT_FALSE(outputApiInformation()->versionText.isEmpty());
}

} // namespace
