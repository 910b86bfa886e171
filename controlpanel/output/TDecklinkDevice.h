// The system's video output: one output card opened for scheduled playback of BGRA frames, with
// three frames circulating between the card and the compositor, the keyer, the reference offset,
// the frame adjustments (title shift, alpha shift, mirror, first column) and the output settings
// kept under "\Software\Ombrix\DecklinkCard". The card lists come from the driver factory, plus
// "Virtual DeckLink Device", which lists the built-in modes and never opens.
#pragma once

#include "controlpanel/links/ILinkedOutput.h"
#include "platform/output/OutputCard.h"
#include "platform/system/ClockSource.h"
#include "platform/system/SettingsKeys.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class ISerialLine;
class TDecklinkDevice;
class TVM28Thread;
class TPreviewFrames;
class TPreviewWindowForm;

using TFrameEvent = std::function<void(TDecklinkDevice* Device, uint8_t* Buffer)>;

// The frame handler: the main window sets it while frames already flow, and the card's thread
// calls it, so it is swapped atomically instead of being a plain function object.
class TFrameEventSlot {
public:
    TFrameEventSlot& operator=(TFrameEvent Handler)
    {
        Handler_.store(Handler ? std::make_shared<const TFrameEvent>(std::move(Handler)) : nullptr);
        return *this;
    }
    TFrameEventSlot& operator=(std::nullptr_t)
    {
        Handler_.store(nullptr);
        return *this;
    }
    explicit operator bool() const { return Handler_.load() != nullptr; }
    void operator()(TDecklinkDevice* Device, uint8_t* Buffer) const
    {
        if (const std::shared_ptr<const TFrameEvent> handler = Handler_.load())
            (*handler)(Device, Buffer);
    }

private:
    std::atomic<std::shared_ptr<const TFrameEvent>> Handler_;
};

// One display mode as the lists show it.
struct TDecklinkFormat {
    uint32_t DisplayMode = ombrix::ModeUnknown;
    int32_t Width = 0;
    int32_t Height = 0;
    int64_t TimeScale = 0; // 0 unless the card gave one
};

// The usable display modes of one card: entry texts with their formats, and the keying it offers.
// Names are looked up without regard to case.
class TDecklinkMode {
public:
    void Clear();
    void Add(const QString& Text, const TDecklinkFormat& Format);
    int Count() const { return int(Texts.size()); }
    int IndexOf(const QString& Text) const;

    QStringList Texts;
    std::vector<TDecklinkFormat> Formats;
    bool InternalKeying = false;
    bool ExternalKeying = false;
};

// Card display names, each with its mode list.
class TDecklinkDeviceList {
public:
    void Clear();
    void Add(const QString& Name, std::unique_ptr<TDecklinkMode> Modes);
    int Count() const { return int(Names.size()); }
    int IndexOf(const QString& Name) const;
    const TDecklinkMode& Modes(int Index) const { return *ModeLists[size_t(Index)]; }

    QStringList Names;
    std::vector<std::unique_ptr<TDecklinkMode>> ModeLists;
};

// Receives the card's completed frames for one device.
class TVideoOutputCallback : public ombrix::VideoOutputCallback {
public:
    explicit TVideoOutputCallback(TDecklinkDevice* Device) : Device_(Device) {}
    bool scheduledFrameCompleted(const ombrix::OutputFramePtr& Frame, ombrix::FrameResult Result) override;
    void scheduledPlaybackHasStopped() override {}

private:
    TDecklinkDevice* Device_;
};

// Passes every frame put on the output to up to two handlers: the device's preview event and the
// copy into the preview window. Handlers change on the main thread while the card's thread draws.
class TScreenPreviewCallback : public ombrix::ScreenPreviewCallback {
public:
    using Handler = std::function<void(int Width, int Height, const uint8_t* Bytes)>;
    void drawFrame(const ombrix::OutputFrame* Frame) override;
    void SetFirstHandler(Handler H);
    void SetSecondHandler(Handler H);

private:
    std::mutex Mutex_;
    Handler First_;
    Handler Second_;
};

class QTimer;

// The keyer kinds (KeyerOff, KeyerInternal, KeyerExternal) come with ILinkedOutput, through which
// the keyer-type server and the GPI contact switch the output.
class TDecklinkDevice : public ILinkedOutput {
public:
    using FrameEvent = TFrameEvent;
    using DeviceEvent = std::function<void(TDecklinkDevice* Device)>;
    using PreviewEvent = std::function<void(int Width, int Height, const uint8_t* Bytes)>;

    static constexpr const char* RegistryKey = ombrix::SettingsKeys::OutputCard;
    static constexpr const char* VirtualDeviceName = "Virtual DeckLink Device";
    static constexpr const char* DefaultAudioDevice = "Default DirectSound Device";

    // Reads the settings, lists cards and audio renderers, and starts the output. The keyer's
    // store period is timed on Clock's steady count (the system's when null); tests move their own.
    explicit TDecklinkDevice(DeviceEvent OnAfterChange = {}, PreviewEvent OnPreviewFrame = {},
                             FrameEvent OnFrame = {}, const ombrix::ClockSource* Clock = nullptr);
    ~TDecklinkDevice() override;
    TDecklinkDevice(const TDecklinkDevice&) = delete;
    TDecklinkDevice& operator=(const TDecklinkDevice&) = delete;

    void StartOutput();
    void StopOutput();
    // True only when the card is open with its three frames.
    bool OpenOutput();
    bool IsOutputOpen() const { return Output_ != nullptr; }

    // The selected mode (0 when there is none). The selection belongs to the GUI thread, which
    // may change it while frames flow: the card's thread uses FrameWidth and FrameHeight.
    int GetWidth() const;
    int GetHeight() const;
    // The size of the frames circulating on the open card, 0 while it is closed; set when the
    // output opens, so it is safe to read on any thread.
    int FrameWidth() const { return FrameWidth_.load(std::memory_order_relaxed); }
    // Counts the sets of output frames made (one set per opening of the output), so a frame
    // handler can tell a new frame from one it filled before.
    std::uint64_t FrameSet() const { return FrameSet_.load(std::memory_order_acquire); }
    int FrameHeight() const { return FrameHeight_.load(std::memory_order_relaxed); }
    int64_t GetTimeScale() const;
    uint32_t GetDisplayMode() const;
    bool SupportsInternalKeying() const;
    bool SupportsExternalKeying() const;
    uint8_t KeyerLevel() const;

    void SetMixerComPort(uint8_t Port);
    void SetMixerLevel(uint8_t Level);
    void SetMixerSpeed(uint8_t Speed);
    void SetMirror(bool On);
    void SetAspectRatio(bool On);
    void SetAlphaPosition(int32_t Pixels);
    void SetTitlePosition(int32_t Pixels);
    void SetVideoWindow(bool On);
    void SetRemoveFirstPixel(bool On);
    // Switches the card's keyer at once; the stored "Keyer" follows when the changes settle (at
    // most once per KeyerStoreDelayMs, always the latest type, and at destruction), so a client
    // that toggles the keyer in a loop cannot make every line a write of the settings file.
    void SetKeyerMode(uint8_t Kind) override;
    static constexpr int KeyerStoreDelayMs = 200;
    // Writes a keyer type that is waiting to be stored now.
    void StoreKeyerNow();
    // Writes the waiting type once KeyerStoreDelayMs have passed on the clock since the first
    // change after the last write; the device's timer calls it, and a test after moving its clock.
    void StoreKeyerWhenDue();
    bool KeyerStorePending() const { return KeyerStoreAtMs_.has_value(); }
    // Times the keyer type was written to the settings store since construction.
    int KeyerWrites() const { return KeyerWrites_; }
    void SetReferenceTiming(int32_t Value);
    void SetVideoDeviceName(const QString& Name);
    void SetVideoFormatName(const QString& Name);
    void SetAudioDeviceName(const QString& Name);
    // Not stored: set by the mixer link.
    void SetExternalLevel(uint8_t Level);
    void SetOutputBlack(bool On) override;
    void SetMixerGpi(bool On);

    void ListDevices(TDecklinkDeviceList& List);
    // Fills Modes from Card, or with the built-in list when Card is null or yields no usable mode.
    static void BuildModeList(ombrix::OutputCard* Card, TDecklinkMode& Modes);
    void ListAudioDevices(QStringList& List);

    // Adjustments of a packed frame (rows of Width x 4 bytes), N in pixels, positive to the right.
    static void ShiftFrame(uint8_t* Buffer, int Width, int Height, int N);
    static void ShiftAlpha(uint8_t* Buffer, int Width, int Height, int N);
    static void MirrorFrame(uint8_t* Buffer, int Width, int Height);
    static void ClearFirstColumn(uint8_t* Buffer, int Width, int Height);

    // The mixer link's serial side: the port's open and close handlers, its data handler (LF
    // ignored, CR ends a line) and one reply line ("K:<level>" or "GPI0:<digit>").
    void MixerPortOpened();
    void MixerPortClosed();
    void MixerDataReceived(const QByteArray& Data);
    void MixerLine(const QByteArray& Line);
    bool IsMixerPortOpen() const;

    // The secondary-monitor window: created and fitted to the mode on the GUI thread (without a
    // widget application only the request is kept); frames are copied into it from the card's
    // preview thread.
    void ShowPreviewWindow();
    void CopyToPreviewWindow(int Width, int Height, const uint8_t* Bytes);
    TPreviewWindowForm* PreviewWindow() const { return PreviewWindow_.get(); }

    // Refills, adjusts and schedules one completed frame; the card's callback and the pre-roll
    // both come here. A failing frame handler still gives a cleared, scheduled frame.
    bool ScheduledFrameCompleted(const ombrix::OutputFramePtr& Frame);

    // Settings, as last read or set.
    uint8_t MixerComPort() const { return MixerComPort_; }
    uint8_t MixerLevel() const { return MixerLevel_; }
    uint8_t MixerSpeed() const { return MixerSpeed_; }
    bool Mirror() const { return Mirror_; }
    bool AspectRatio() const { return AspectRatio_; }
    int32_t AlphaPosition() const { return AlphaPosition_; }
    int32_t TitlePosition() const { return TitlePosition_; }
    bool VideoWindow() const { return VideoWindow_; }
    bool RemoveFirstPixel() const { return RemoveFirstPixel_; }
    uint8_t KeyerType() const override { return KeyerType_; }
    int32_t ReferenceOutputTiming() const { return ReferenceOutputTiming_; }
    const QString& VideoDeviceName() const { return VideoDeviceName_; }
    const QString& VideoFormatName() const { return VideoFormatName_; }
    const QString& AudioDeviceName() const { return AudioDeviceName_; }

    uint8_t ExternalLevel() const { return ExternalLevel_; }
    bool OutputBlack() const { return OutputBlack_; }
    bool MixerGpi() const { return MixerGpi_; }
    int64_t ScheduledCount() const { return ScheduledCount_; }
    // Frames whose handler failed (and went out cleared) since construction.
    int64_t FrameFailures() const { return FrameFailures_; }
    const QString& ApiVersionText() const { return ApiVersionText_; }
    int64_t ApiVersion() const { return ApiVersion_; }
    // The open card (null while closed), and its status line for the control panel.
    ombrix::OutputCard* Output() const { return Output_.get(); }
    QString OutputStatus() const;

    TDecklinkDeviceList Devices;
    QStringList AudioDevices;

    // Written by the compositor every frame and by the main window; read on the card's thread.
    std::atomic<bool> OutputDisabled{false};
    // Set by the frame handler when it left the frame all black (cleared before every call).
    std::atomic<bool> FrameBlack { false };
    // Set by the frame handler when it wrote the picture it wrote into the frame before (cleared
    // before every call); with the same adjustments, the card is told the frame is a repeat.
    std::atomic<bool> FrameRepeated { false };

    TFrameEventSlot OnFrame;
    DeviceEvent OnAfterChange;
    DeviceEvent OnKeyerChange;
    PreviewEvent OnPreviewFrame;

private:
    const TDecklinkMode* SelectedModes() const;
    const TDecklinkFormat* SelectedFormat() const;
    void ApplyKeyer();
    void StoreKeyer();
    void UpdatePreviewCallback();
    // The mixer port and its worker (in TDecklinkDeviceMixer.cpp); failures to open or close are
    // ignored.
    void CreateMixerLink();
    void DestroyMixerLink();
    void OpenMixerPort();
    void CloseMixerPort();

    uint8_t MixerComPort_ = 0;
    uint8_t MixerLevel_ = 255;
    uint8_t MixerSpeed_ = 0;
    std::atomic<bool> Mirror_{false};
    bool AspectRatio_ = false;
    std::atomic<int32_t> AlphaPosition_{0};
    std::atomic<int32_t> TitlePosition_{0};
    bool VideoWindow_ = false;
    std::atomic<bool> RemoveFirstPixel_{false};
    std::atomic<uint8_t> KeyerType_{KeyerExternal};
    uint8_t StoredKeyerType_ = KeyerExternal; // what the settings store holds
    std::unique_ptr<QTimer> KeyerStoreTimer_;  // made at the first change, on the thread of the setter
    const ombrix::ClockSource& Clock_;
    // On the clock's steady count: a change of the system's time must not hold the store off for
    // hours.
    std::optional<std::int64_t> KeyerStoreAtMs_;
    int KeyerWrites_ = 0;
    int32_t ReferenceOutputTiming_ = 0;
    QString VideoDeviceName_;
    QString VideoFormatName_;
    QString AudioDeviceName_;

    std::atomic<uint8_t> ExternalLevel_{255};
    std::atomic<bool> OutputBlack_{false};
    std::atomic<bool> MixerGpi_{false};
    std::atomic<int64_t> ScheduledCount_{0};
    // The adjustments of the frame scheduled last (card's thread, or the pre-roll before it runs).
    struct Adjustments {
        bool cleared = false;
        int32_t title = 0;
        int32_t alpha = 0;
        uint8_t keyer = 0;
        bool mirror = false;
        bool firstPixel = false;
        bool operator==(const Adjustments&) const = default;
    };
    Adjustments LastAdjustments_;
    std::atomic<int64_t> FrameFailures_{0};
    QString ApiVersionText_ = QStringLiteral("Unknown");
    int64_t ApiVersion_ = 0;

    std::unique_ptr<ombrix::OutputCard> Output_;
    ombrix::OutputConfiguration* Configuration_ = nullptr;
    ombrix::OutputKeyer* Keyer_ = nullptr;
    ombrix::OutputFramePtr Frames_[3];
    // Scheduling happens on the card's thread: the time scale is fixed while the output is open.
    int64_t OpenTimeScale_ = 0;
    std::atomic<int> FrameWidth_{0};
    std::atomic<std::uint64_t> FrameSet_ { 0 };
    std::atomic<int> FrameHeight_{0};

    std::unique_ptr<ISerialLine> MixerPort_;
    std::unique_ptr<TVM28Thread> MixerThread_;
    QByteArray MixerBuffer_;
    bool MixerSkipLine_ = false; // the line outgrew the buffer: dropped up to its CR

    std::unique_ptr<TVideoOutputCallback> FrameCallback_;
    std::unique_ptr<TScreenPreviewCallback> PreviewCallback_;
    bool PreviewWindowShown_ = false;
    void FreePreviewWindow();
    std::unique_ptr<TPreviewWindowForm> PreviewWindow_;
    // The window's frame buffer as the card's preview thread sees it: the window may be freed on
    // the GUI thread while a frame is being copied.
    std::atomic<std::shared_ptr<TPreviewFrames>> PreviewFrames_;
};
