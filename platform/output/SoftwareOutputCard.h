// "Software Output": an output card without hardware. It paces scheduled frames at the display
// mode's rate on its own thread, calls the completion callback like a card, keeps the reference
// setting, keys the graphics over black at the keyer's level while its keyer is internal (off and
// external pass them on as they are, for an outside mixer), and hands every shown frame to a
// GStreamer pipeline taken from the output settings ("OutputPipeline", default fakesink; the
// environment variable OMBRIX_OUTPUT_PIPELINE overrides it) and to an in-process tap that tests
// read.
//
//     OutputPipeline = autovideosink                          (a window)
//     OutputPipeline = pngenc ! multifilesink location=f%05d.png
#pragma once

#include "platform/output/OutputCard.h"
#include "platform/system/SettingsKeys.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace ombrix {

class SoftwareOutputCard : public OutputCard {
public:
    static constexpr const char* DriverName = "Software Output";
    static constexpr const char* SettingsKey = SettingsKeys::OutputCard;
    static constexpr const char* PipelineValue = "OutputPipeline";
    static constexpr const char* DefaultPipeline = "fakesink";
    // Environment variable that overrides "OutputPipeline" for one run.
    static constexpr const char* PipelineVariable = "OMBRIX_OUTPUT_PIPELINE";

    // The modes in the order the lists show them; the first is the default of a new installation.
    static std::vector<DisplayModeInfo> supportedModes();

    explicit SoftwareOutputCard(std::shared_ptr<OutputClock> clock = defaultOutputClock());
    ~SoftwareOutputCard() override;
    SoftwareOutputCard(const SoftwareOutputCard&) = delete;
    SoftwareOutputCard& operator=(const SoftwareOutputCard&) = delete;

    QString displayName() const override;
    std::optional<CardAttributes> attributes() const override;
    bool hasOutput() const override { return true; }
    std::vector<DisplayModeInfo> displayModes() const override;
    OutputKeyer* keyer() override;
    OutputConfiguration* configuration() override;

    bool enableVideoOutput(uint32_t modeCode) override;
    bool disableVideoOutput() override;
    OutputFramePtr createVideoFrame(int width, int height, int rowBytes) override;
    bool setScheduledFrameCompletionCallback(VideoOutputCallback* callback) override;
    bool setScreenPreviewCallback(ScreenPreviewCallback* callback) override;
    bool scheduleVideoFrame(const OutputFramePtr& frame, int64_t displayTime, int64_t duration,
                            int64_t timeScale) override;
    bool startScheduledPlayback(int64_t startTime, int64_t timeScale, double speed) override;
    bool stopScheduledPlayback(int64_t stopTime, int64_t timeScale) override;
    bool isScheduledPlaybackRunning() const override;
    QString statusText() const override;

    // What the keyer and the configuration were last told. The frames shown afterwards follow the
    // keyer (see InternalKeyer.h); the reference offset reaches no hardware.
    enum class KeyerState { Off, Internal, External };
    KeyerState keyerState() const;
    uint8_t keyerLevel() const;
    int32_t referenceTimingOffset() const;
    // The pipeline in use after the appsrc ("fakesink" after a fallback); empty while disabled.
    QString pipelineDescription() const;

    // Counters since the output was enabled.
    uint64_t completedFrames() const; // every frame shown, late ones included
    uint64_t lateFrames() const;
    uint64_t droppedFrames() const;
    uint64_t repeatedFrames() const;  // output ticks with nothing new due: the last frame shown again

    // The in-process tap: the last depth frames put on the output (0, the default, turns it off).
    struct TappedFrame {
        int64_t tick = 0;     // output frame number since playback started
        FrameResult result = FrameResult::Completed;
        int width = 0;
        int height = 0;
        QByteArray pixels;    // width x 4 bytes per row
    };
    void setFrameTapDepth(int depth);
    std::vector<TappedFrame> tappedFrames() const;
    // Waits (real time) until at least count frames have been shown since enabling.
    bool waitForShownFrames(uint64_t count, std::chrono::milliseconds timeout) const;

    // The window a video sink of this process's output pipelines draws into instead of opening a
    // window of its own (0, the default: the sink's own window). When a sink asks for it, the
    // handle is given and onWindowUsed runs on the sink's streaming thread, so the program can show
    // the window. Set before the output is enabled; pipelines built later use the new values.
    static void setOutputWindow(uintptr_t handle, std::function<void()> onWindowUsed);
    // The output window's size in pixels. A pipeline built while there is an output window shrinks
    // the frames to it once its sink has taken the window, and follows later sizes; an output to a
    // card, a file or a sink of its own keeps the full size. 0 x 0 (the default) keeps it too.
    static void setOutputViewSize(int width, int height);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace ombrix
