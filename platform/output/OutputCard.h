// The output card as the control panel sees it: cards listed by display name, their display modes,
// keyer and configuration, and scheduled playback of 32-bit BGRA frames with a completion callback
// per shown frame. Drivers are picked by name through a small factory; "Software Output" is always
// there and listed first. Nothing here names a driver's own headers, so tests can plug in a fake.
#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ombrix {

// Display-mode codes of our cards. A code names a mode across drivers; 0 means none.
enum DisplayModeCode : uint32_t {
    ModeUnknown = 0,
    ModeHD1080i50 = 1,
    ModeHD1080p25 = 2,
    ModeHD1080p50 = 3,
    ModeHD1080i5994 = 4,
    ModeHD1080p2997 = 5,
    ModeHD720p50 = 6,
    ModeHD720p5994 = 7,
    ModePAL = 8,
    ModeNTSC = 9,
};

struct DisplayModeInfo {
    QString name;              // "1080i50", "PAL", ...
    int width = 0;
    int height = 0;
    int64_t frameDuration = 0; // the rate is timeScale / frameDuration frames per second
    int64_t timeScale = 0;
    uint32_t code = ModeUnknown;
};

// How a scheduled frame left the card.
enum class FrameResult {
    Completed,     // shown at its display time
    DisplayedLate, // shown, but after its display time
    Dropped,       // never shown: a later frame was already due
};

// One BGRA frame (bytes B, G, R, A; rows of rowBytes bytes, top row first), created by a card and
// handed back and forth between the card and its user. The pixel memory is 64-byte aligned.
class OutputFrame {
public:
    OutputFrame(int width, int height, int rowBytes);
    ~OutputFrame();
    OutputFrame(const OutputFrame&) = delete;
    OutputFrame& operator=(const OutputFrame&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    int rowBytes() const { return rowBytes_; }
    uint8_t* bytes() { return bytes_; }
    const uint8_t* bytes() const { return bytes_; }
    size_t byteCount() const { return size_t(rowBytes_) * size_t(height_); }
    // Set by the frame's user before it schedules the frame: every byte is 0. A card may then
    // hand on the black picture it sent before instead of copying this one.
    void setBlack(bool black) { black_.store(black, std::memory_order_relaxed); }
    bool isBlack() const { return black_.load(std::memory_order_relaxed); }
    // Set by the frame's user before it schedules the frame: every byte is what the frame it
    // scheduled just before held. A card that showed that frame may keep its picture instead of
    // taking this one in again.
    void setRepeat(bool repeat) { repeat_.store(repeat, std::memory_order_relaxed); }
    bool isRepeat() const { return repeat_.load(std::memory_order_relaxed); }

private:
    int width_;
    int height_;
    int rowBytes_;
    uint8_t* bytes_;
    std::atomic<bool> black_ { false };
    std::atomic<bool> repeat_ { false };
};

using OutputFramePtr = std::shared_ptr<OutputFrame>;

// Called on the card's playback thread once per scheduled frame that left the card.
class VideoOutputCallback {
public:
    virtual ~VideoOutputCallback() = default;
    virtual bool scheduledFrameCompleted(const OutputFramePtr& frame, FrameResult result) = 0;
    virtual void scheduledPlaybackHasStopped() {}
};

// Called on the card's thread with every frame put on the output, for a picture on a screen.
class ScreenPreviewCallback {
public:
    virtual ~ScreenPreviewCallback() = default;
    virtual void drawFrame(const OutputFrame* frame) = 0;
};

class OutputKeyer {
public:
    virtual ~OutputKeyer() = default;
    virtual bool enable(bool external) = 0;
    virtual bool disable() = 0;
    virtual bool setLevel(uint8_t level) = 0;
};

class OutputConfiguration {
public:
    virtual ~OutputConfiguration() = default;
    virtual bool setReferenceTimingOffset(int32_t offset) = 0;
    virtual int32_t referenceTimingOffset() const = 0;
};

struct OutputApiInformation {
    QString versionText; // "1.2.3"
    int64_t version = 0; // major << 24 | minor << 16 | release << 8
};

struct CardAttributes {
    bool internalKeying = false;
    bool externalKeying = false;
};

class OutputCard {
public:
    virtual ~OutputCard() = default;

    virtual QString displayName() const = 0;
    // Nothing when the card cannot say what it supports.
    virtual std::optional<CardAttributes> attributes() const = 0;
    // False for a card without video output; the playback calls below then all fail.
    virtual bool hasOutput() const = 0;
    virtual std::vector<DisplayModeInfo> displayModes() const = 0;
    // Null when the card has no keyer or no configuration; owned by the card.
    virtual OutputKeyer* keyer() = 0;
    virtual OutputConfiguration* configuration() = 0;

    virtual bool enableVideoOutput(uint32_t modeCode) = 0;
    virtual bool disableVideoOutput() = 0;
    // Frames of the enabled mode only; rowBytes at least width x 4. Null on failure.
    virtual OutputFramePtr createVideoFrame(int width, int height, int rowBytes) = 0;

    virtual bool setScheduledFrameCompletionCallback(VideoOutputCallback* callback) = 0;
    virtual bool setScreenPreviewCallback(ScreenPreviewCallback* callback) = 0;
    // displayTime and duration in units of timeScale per second; playback time starts at 0.
    virtual bool scheduleVideoFrame(const OutputFramePtr& frame, int64_t displayTime, int64_t duration,
                                    int64_t timeScale) = 0;
    virtual bool startScheduledPlayback(int64_t startTime, int64_t timeScale, double speed) = 0;
    // Stops at once (stopTime 0); no completion callback runs after it returns.
    virtual bool stopScheduledPlayback(int64_t stopTime, int64_t timeScale) = 0;
    virtual bool isScheduledPlaybackRunning() const = 0;

    // The version of the vendor driver behind a hardware card, which may be too old for what
    // the control panel needs; nothing for a card without one (the software card).
    virtual std::optional<OutputApiInformation> driverVersion() const { return std::nullopt; }
    // A line for the control panel's status: empty while all is well.
    virtual QString statusText() const { return {}; }
};

// Time for a card's pacing. Tests replace it to run faster than real time.
class OutputClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~OutputClock() = default;
    virtual TimePoint now() = 0;
    virtual void sleepUntil(TimePoint deadline) = 0;
};

// The real clock.
class SteadyOutputClock : public OutputClock {
public:
    TimePoint now() override;
    void sleepUntil(TimePoint deadline) override;
};

// Real time multiplied by factor: with 10, a second of output passes in 100 ms.
class AcceleratedOutputClock : public OutputClock {
public:
    explicit AcceleratedOutputClock(double factor);
    TimePoint now() override;
    void sleepUntil(TimePoint deadline) override;

private:
    double factor_;
    TimePoint origin_;
};

// Time that passes only when the card waits for it (or advance() moves it on): the output runs as
// fast as the machine allows, and a test decides exactly how long a callback "took".
class VirtualOutputClock : public OutputClock {
public:
    TimePoint now() override;
    void sleepUntil(TimePoint deadline) override;
    void advance(std::chrono::nanoseconds by);

private:
    std::atomic<int64_t> ns_{0};
};

std::shared_ptr<OutputClock> defaultOutputClock();

// The driver factory. "Software Output" is registered from the start; registering a name again
// replaces that driver's factory in its place (tests use this to give the card a faster clock).
using OutputCardFactory = std::function<std::unique_ptr<OutputCard>()>;
void registerOutputDriver(const QString& name, OutputCardFactory factory);
void unregisterOutputDriver(const QString& name); // the built-in driver comes back with its defaults
QStringList outputDriverNames();
// One new card object per driver, in the order of outputDriverNames().
std::vector<std::unique_ptr<OutputCard>> enumerateOutputCards();

// The output API this program talks to (ours, so the program's own version).
std::optional<OutputApiInformation> outputApiInformation();

} // namespace ombrix
