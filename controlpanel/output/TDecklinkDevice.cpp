// The output device: settings, card and mode lists, scheduled output with three circulating frames,
// the keyer, and the per-frame adjustments done after compositing.
#include "controlpanel/output/TDecklinkDevice.h"

#include "controlpanel/links/SerialLine.h"
#include "controlpanel/links/TGPIThread.h"
#include "controlpanel/output/TPreviewWindowForm.h"
#include "controlpanel/links/TVM28Thread.h"
#include "medialib/layers/OutputFrameRate.h"
#include "medialib/settings/RegistryValues.h"
#include "platform/output/GStreamerStart.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <gst/gst.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

Q_LOGGING_CATEGORY(lcDevice, "ombrix.controlpanel.device")

const QString Key = QString::fromLatin1(TDecklinkDevice::RegistryKey);

// Every frame is scheduled one frame of 1000 units after the previous one.
constexpr int64_t FrameUnits = 1000;
constexpr int64_t LogEveryFailures = 250;

// The preview handles one output frame per call: a call in progress is over within one frame of
// the running mode.
std::chrono::milliseconds oneFrameOf(const QString& ModeText)
{
    // The frame length is rounded up to whole milliseconds, so a 33.37 ms frame waits 34.
    return std::chrono::milliseconds(std::lround(std::ceil(FrameRateOfModeText(ModeText).FrameMs())));
}

// One fallback mode: its text, its card mode code and its size.
struct BuiltInMode {
    const char* name;
    uint32_t code;
    int width;
    int height;
};

// Used when no card yields a usable mode. "720p25" has no card mode of its own: it gets no code,
// so a card that somehow opens with it refuses it instead of showing a 1080-line mode.
constexpr BuiltInMode BuiltInModes[] = {
    {"PAL", ombrix::ModePAL, 720, 576},
    {"720p25", ombrix::ModeUnknown, 1280, 720},
    {"1080i50", ombrix::ModeHD1080i50, 1920, 1080},
};

// scale / duration rounded to two decimals, '.' as separator, no trailing zeros: 25, 29.97, 59.94.
QString frameRateText(int64_t duration, int64_t scale)
{
    // A zero or negative duration would divide by zero or give a negative rate.
    if (duration <= 0)
        return QStringLiteral("0");
    // 30000 over 1001 is 29.97002, times 100 rounds to 2997, giving 29.97; 25000 over 1000 prints
    // as "25.00", then "25.", then "25".
    const double rate = std::round(double(scale) / double(duration) * 100.0) / 100.0;
    QString text = QString::number(rate, 'f', 2);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

int monitorCount()
{
    // Without a GUI application there are no screens to count; one is assumed, which keeps the
    // video window off.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return int(QGuiApplication::screens().size());
    return 1;
}

void clearFrame(uint8_t* buffer, int width, int height)
{
    // Four bytes per pixel, multiplied in size_t so large frames cannot overflow int.
    std::memset(buffer, 0, size_t(width) * size_t(height) * 4);
}

} // namespace

// ---- lists ----

void TDecklinkMode::Clear()
{
    Texts.clear();
    Formats.clear();
}

void TDecklinkMode::Add(const QString& Text, const TDecklinkFormat& Format)
{
    // Texts and Formats grow together, so an index from IndexOf also picks the matching format.
    Texts.append(Text);
    Formats.push_back(Format);
}

int TDecklinkMode::IndexOf(const QString& Text) const
{
    for (int i = 0; i < Texts.size(); ++i) {
        // Case-insensitive; with duplicate texts the first one wins.
        if (Texts[i].compare(Text, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void TDecklinkDeviceList::Clear()
{
    Names.clear();
    ModeLists.clear();
}

void TDecklinkDeviceList::Add(const QString& Name, std::unique_ptr<TDecklinkMode> Modes)
{
    Names.append(Name);
    ModeLists.push_back(std::move(Modes));
}

int TDecklinkDeviceList::IndexOf(const QString& Name) const
{
    for (int i = 0; i < Names.size(); ++i) {
        if (Names[i].compare(Name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// ---- callbacks ----

bool TVideoOutputCallback::scheduledFrameCompleted(const ombrix::OutputFramePtr& Frame, ombrix::FrameResult)
{
    // Without a device it returns true and schedules nothing.
    if (!Device_)
        return true;
    return Device_->ScheduledFrameCompleted(Frame);
}

void TScreenPreviewCallback::drawFrame(const ombrix::OutputFrame* Frame)
{
    if (!Frame)
        return;
    // The handlers are copied under the lock and called outside it, so a setter waits only for the
    // copy; a handler replaced meanwhile still finishes this frame, which is why SetVideoWindow
    // waits a frame.
    Handler first;
    Handler second;
    {
        std::lock_guard lock(Mutex_);
        first = First_;
        second = Second_;
    }
    if (first)
        first(Frame->width(), Frame->height(), Frame->bytes());
    if (second)
        second(Frame->width(), Frame->height(), Frame->bytes());
}

void TScreenPreviewCallback::SetFirstHandler(Handler H)
{
    std::lock_guard lock(Mutex_);
    First_ = std::move(H);
}

void TScreenPreviewCallback::SetSecondHandler(Handler H)
{
    std::lock_guard lock(Mutex_);
    Second_ = std::move(H);
}

// ---- construction ----

TDecklinkDevice::TDecklinkDevice(DeviceEvent AfterChange, PreviewEvent PreviewFrame, FrameEvent Frame,
                                 const ombrix::ClockSource* Clock)
    : OnAfterChange(std::move(AfterChange)), OnPreviewFrame(std::move(PreviewFrame))
    , Clock_(Clock ? *Clock : ombrix::SystemClock())
{
    CreateMixerLink();
    MixerComPort_ = ReadRegistryValue(Key, QStringLiteral("MixerComPort"), uint8_t(0));
    MixerLevel_ = ReadRegistryValue(Key, QStringLiteral("MixerLevel"), uint8_t(255));
    // The external level is not read from the registry: it starts at 255 on each run.
    ExternalLevel_ = 255;
    MixerSpeed_ = ReadRegistryValue(Key, QStringLiteral("MixerSpeed"), uint8_t(0));
    Mirror_ = ReadRegistryValue(Key, QStringLiteral("Mirror"), false);
    AspectRatio_ = ReadRegistryValue(Key, QStringLiteral("AspectRatio"), false);
    AlphaPosition_ = ReadRegistryValue(Key, QStringLiteral("AlphaPosition"), qint32(0));
    TitlePosition_ = ReadRegistryValue(Key, QStringLiteral("TitlePosition"), qint32(0));
    // The stored choice counts only with more than one monitor.
    VideoWindow_ = monitorCount() > 1 && ReadRegistryValue(Key, QStringLiteral("VideoWindow"), qint32(0)) == 1;
    RemoveFirstPixel_ = ReadRegistryValue(Key, QStringLiteral("RemoveFirstPixel"), false);
    const QString keyer = ReadRegistryValue(Key, QStringLiteral("Keyer"), QStringLiteral("External"));
    // A missing value reads as "External"; "internal" and "external" match in any case, any other
    // word reads as Off.
    if (keyer.compare(QLatin1String("internal"), Qt::CaseInsensitive) == 0)
        KeyerType_ = KeyerInternal;
    else if (keyer.compare(QLatin1String("external"), Qt::CaseInsensitive) == 0)
        KeyerType_ = KeyerExternal;
    else
        KeyerType_ = KeyerOff;
    // Another word reads as Off but is not what Off stores: a change back to Off must write it.
    const bool canonical = keyer.compare(QLatin1String("off"), Qt::CaseInsensitive) == 0 || KeyerType_ != KeyerOff;
    // 0xFF equals no keyer type, so the next StoreKeyerNow writes even when the type is still Off.
    StoredKeyerType_ = canonical ? uint8_t(KeyerType_) : uint8_t(0xFF);
    ReferenceOutputTiming_ = ReadRegistryValue(Key, QStringLiteral("ReferenceOutputTiming"), qint32(0));

    // ListDevices selects the first entries directly, so the setters below write the registry only
    // when the stored names differ from them.
    ListDevices(Devices);
    // Clears AudioDeviceName_ and picks a renderer, which then serves as the default of the
    // registry read below.
    ListAudioDevices(AudioDevices);

    const QString firstDevice = Devices.Names.value(0);
    SetVideoDeviceName(ReadRegistryValue(Key, QStringLiteral("VideoDeviceName"), ombrix::WideString{firstDevice}));
    // A stored card that is no longer listed falls back to the first one, and that name is written
    // back.
    if (Devices.IndexOf(VideoDeviceName_) < 0)
        SetVideoDeviceName(firstDevice);
    // The default format comes from the first device; the check below replaces it when the
    // selected device does not list it.
    const QString firstFormat = Devices.Count() > 0 ? Devices.Modes(0).Texts.value(0) : QString();
    SetVideoFormatName(ReadRegistryValue(Key, QStringLiteral("VideoFormatName"), ombrix::WideString{firstFormat}));
    if (const TDecklinkMode* modes = SelectedModes(); modes && modes->IndexOf(VideoFormatName_) < 0)
        SetVideoFormatName(modes->Texts.value(0));
    SetAudioDeviceName(ReadRegistryValue(Key, QStringLiteral("AudioDeviceName"), ombrix::WideString{AudioDeviceName_}));

    // Set before StartOutput, whose pre-roll calls OnFrame for each of the three frames.
    OnFrame = std::move(Frame);
    FrameCallback_ = std::make_unique<TVideoOutputCallback>(this);
    StartOutput();
}

TDecklinkDevice::~TDecklinkDevice()
{
    // A pending keyer store is written before its timer is destroyed.
    StoreKeyerNow();
    KeyerStoreTimer_.reset();
    OnAfterChange = nullptr;
    // Closes the mixer port and the card before the mixer link is destroyed.
    StopOutput();
    DestroyMixerLink();
}

// ---- lists ----

void TDecklinkDevice::ListDevices(TDecklinkDeviceList& List)
{
    List.Clear();
    // Without API information the version fields keep their previous values.
    if (const std::optional<ombrix::OutputApiInformation> info = ombrix::outputApiInformation()) {
        ApiVersionText_ = info->versionText;
        ApiVersion_ = info->version;
    }
    for (const std::unique_ptr<ombrix::OutputCard>& card : ombrix::enumerateOutputCards()) {
        const QString name = card->displayName();
        // Unnamed cards are skipped; OpenOutput finds a card only by its name.
        if (name.isEmpty())
            continue;
        auto modes = std::make_unique<TDecklinkMode>();
        BuildModeList(card.get(), *modes);
        List.Add(name, std::move(modes));
    }
    auto builtIn = std::make_unique<TDecklinkMode>();
    BuildModeList(nullptr, *builtIn);
    // The virtual device always comes last with the built-in modes, so the list is never empty and
    // Modes(0) below exists.
    List.Add(QString::fromLatin1(VirtualDeviceName), std::move(builtIn));
    // The selection is reset to the first entries; the constructor selects again from the registry
    // afterwards.
    VideoDeviceName_ = List.Names.value(0);
    VideoFormatName_ = List.Modes(0).Texts.value(0);
}

void TDecklinkDevice::BuildModeList(ombrix::OutputCard* Card, TDecklinkMode& Modes)
{
    Modes.Clear();
    Modes.InternalKeying = false;
    if (Card) {
        if (const std::optional<ombrix::CardAttributes> attributes = Card->attributes()) {
            // ExternalKeying is taken from the card only when it reports internal keying.
            if (attributes->internalKeying) {
                Modes.InternalKeying = true;
                Modes.ExternalKeying = attributes->externalKeying;
            }
        }
        if (Card->hasOutput()) {
            for (const ombrix::DisplayModeInfo& mode : Card->displayModes()) {
                if (mode.name.isEmpty())
                    continue;
                // Exactly 720x576, or any mode 1920 or 1280 wide, whatever its height or rate.
                const bool usable =
                    (mode.width == 720 && mode.height == 576) || mode.width == 1920 || mode.width == 1280;
                if (!usable)
                    continue;
                // A mode named "1080i50" with 25000 over 1000 reads "1080i50 1920x1080 25 FPS".
                const QString text = QStringLiteral("%1 %2x%3 %4 FPS")
                                         .arg(mode.name)
                                         .arg(mode.width)
                                         .arg(mode.height)
                                         .arg(frameRateText(mode.frameDuration, mode.timeScale));
                Modes.Add(text, TDecklinkFormat{mode.code, mode.width, mode.height, mode.timeScale});
            }
        }
    }
    // A card without output or without a usable mode, like the virtual device, gets the built-in
    // list with both keyings claimed.
    if (Modes.Count() == 0) {
        Modes.InternalKeying = true;
        Modes.ExternalKeying = true;
        for (const BuiltInMode& mode : BuiltInModes) {
            const QString text = QStringLiteral("%1 %2x%3 25 FPS")
                                     .arg(QString::fromLatin1(mode.name))
                                     .arg(mode.width)
                                     .arg(mode.height);
            // The built-in modes carry a time scale of 0.
            Modes.Add(text, TDecklinkFormat{mode.code, mode.width, mode.height, 0});
        }
    }
}

void TDecklinkDevice::ListAudioDevices(QStringList& List)
{
    List.clear();
    AudioDeviceName_.clear();
    // The default sink is always there, as the first renderer.
    List.append(QString::fromLatin1(DefaultAudioDevice));
    QString error;
    if (ombrix::StartGStreamer(&error)) {
        GstDeviceMonitor* monitor = gst_device_monitor_new();
        gst_device_monitor_add_filter(monitor, "Audio/Sink", nullptr);
        GList* devices = gst_device_monitor_get_devices(monitor);
        for (GList* item = devices; item; item = item->next) {
            gchar* name = gst_device_get_display_name(GST_DEVICE(item->data));
            // Empty names are skipped; g_free accepts a null name.
            if (name && *name)
                List.append(QString::fromUtf8(name));
            g_free(name);
        }
        // The list holds a reference to each device, released with the list.
        g_list_free_full(devices, gst_object_unref);
        gst_object_unref(monitor);
    } else {
        qCWarning(lcDevice) << "device: audio renderers not listed:" << error;
    }
    // The default renderer, unless a renderer of the exact name below is listed.
    AudioDeviceName_ = List.value(0);
    for (const QString& name : List) {
        if (name == QLatin1String("DeckLink Audio Device"))
            AudioDeviceName_ = name;
    }
}

// ---- selection ----

const TDecklinkMode* TDecklinkDevice::SelectedModes() const
{
    const int device = Devices.IndexOf(VideoDeviceName_);
    // Null when the selected name is not in the list.
    return device < 0 ? nullptr : &Devices.Modes(device);
}

const TDecklinkFormat* TDecklinkDevice::SelectedFormat() const
{
    const TDecklinkMode* modes = SelectedModes();
    if (!modes)
        return nullptr;
    const int index = modes->IndexOf(VideoFormatName_);
    // Formats are index-aligned with Texts, so the text's index picks its format.
    return index < 0 ? nullptr : &modes->Formats[size_t(index)];
}

int TDecklinkDevice::GetWidth() const
{
    const TDecklinkFormat* format = SelectedFormat();
    // 0 when nothing valid is selected, as for the height and time scale below.
    return format ? format->Width : 0;
}

int TDecklinkDevice::GetHeight() const
{
    const TDecklinkFormat* format = SelectedFormat();
    return format ? format->Height : 0;
}

int64_t TDecklinkDevice::GetTimeScale() const
{
    const TDecklinkFormat* format = SelectedFormat();
    return format ? format->TimeScale : 0;
}

uint32_t TDecklinkDevice::GetDisplayMode() const
{
    const TDecklinkFormat* format = SelectedFormat();
    return format ? format->DisplayMode : uint32_t(ombrix::ModeUnknown);
}

bool TDecklinkDevice::SupportsInternalKeying() const
{
    const TDecklinkMode* modes = SelectedModes();
    return modes && modes->InternalKeying;
}

bool TDecklinkDevice::SupportsExternalKeying() const
{
    const TDecklinkMode* modes = SelectedModes();
    return modes && modes->ExternalKeying;
}

QString TDecklinkDevice::OutputStatus() const
{
    return Output_ ? Output_->statusText() : QString();
}

// ---- output ----

bool TDecklinkDevice::OpenOutput()
{
    // An open output is kept; a new device or format only takes effect after StopOutput.
    if (Output_)
        return true;
    std::vector<std::unique_ptr<ombrix::OutputCard>> cards = ombrix::enumerateOutputCards();
    for (std::unique_ptr<ombrix::OutputCard>& card : cards) {
        // The first card whose name matches, in any case, is taken; a failure on it ends the
        // search with false.
        if (card->displayName().compare(VideoDeviceName_, Qt::CaseInsensitive) != 0)
            continue;
        ombrix::OutputConfiguration* configuration = card->configuration();
        if (configuration)
            configuration->setReferenceTimingOffset(ReferenceOutputTiming_);
        ombrix::OutputKeyer* keyer = card->keyer();
        if (!card->hasOutput() || !card->enableVideoOutput(GetDisplayMode()))
            return false;
        const int width = GetWidth();
        const int height = GetHeight();
        ombrix::OutputFramePtr frames[3];
        for (ombrix::OutputFramePtr& frame : frames) {
            frame = card->createVideoFrame(width, height, width * 4);
            // Any missing frame disables output again and keeps nothing of the card; the frames
            // already made go with the local array.
            if (!frame) {
                card->disableVideoOutput();
                return false;
            }
        }
        // State is committed only after all three frames exist.
        Output_ = std::move(card);
        Configuration_ = configuration;
        Keyer_ = keyer;
        for (int i = 0; i < 3; ++i)
            Frames_[i] = std::move(frames[i]);
        // Counts installs of a frame set; the release makes the frame stores above visible to a
        // thread that reads the count with acquire.
        FrameSet_.fetch_add(1, std::memory_order_release);
        // Scheduling uses the time scale of the open mode, even if the selection changes while it
        // runs.
        OpenTimeScale_ = GetTimeScale();
        FrameWidth_ = width;
        FrameHeight_ = height;
        return true;
    }
    return false;
}

void TDecklinkDevice::StartOutput()
{
    if (!OpenOutput())
        return; // no card for the selection: no frames flow, the settings stay editable
    if (OnAfterChange)
        OnAfterChange(this);
    if (OnPreviewFrame || VideoWindow_)
        UpdatePreviewCallback();
    if (MixerComPort_ != 0)
        OpenMixerPort();
    // Needs Keyer_, which OpenOutput has just set.
    ApplyKeyer();
    // The count restarts, so the first pre-rolled frame is at time 0 and is never marked a repeat.
    ScheduledCount_ = 0;
    // Registered before the pre-roll, so later completions reach ScheduledFrameCompleted.
    Output_->setScheduledFrameCompletionCallback(FrameCallback_.get());
    // Pre-roll: the three frames are filled and scheduled before playback starts.
    for (const ombrix::OutputFramePtr& frame : Frames_)
        ScheduledFrameCompleted(frame);
    Output_->startScheduledPlayback(0, OpenTimeScale_, 1.0);
    if (KeyerType_ == KeyerExternal) {
        // Nudging the reference offset makes a card's external keyer lock to the new output.
        const int32_t previous = ReferenceOutputTiming_;
        // SetReferenceTiming stores as well: from 0 it writes 1 and then deletes the value again.
        SetReferenceTiming(previous + 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        SetReferenceTiming(previous);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void TDecklinkDevice::StopOutput()
{
    CloseMixerPort();
    if (Output_) {
        // The preview and completion callbacks are detached before output is disabled.
        Output_->setScreenPreviewCallback(nullptr);
        Output_->stopScheduledPlayback(0, 0);
        Output_->setScheduledFrameCompletionCallback(nullptr);
        Output_->disableVideoOutput();
        // Waits in 1 ms steps until the card reports playback stopped.
        while (Output_->isScheduledPlaybackRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Keyer_ = nullptr;
    Configuration_ = nullptr;
    FrameWidth_ = 0;
    FrameHeight_ = 0;
    // The frames are released before the card that created them.
    for (ombrix::OutputFramePtr& frame : Frames_)
        frame.reset();
    Output_.reset();
    PreviewWindowShown_ = false;
    FreePreviewWindow();
}

bool TDecklinkDevice::ScheduledFrameCompleted(const ombrix::OutputFramePtr& Frame)
{
    // A completion that comes after StopOutput released the card schedules nothing.
    if (!Frame || !Output_)
        return false;
    uint8_t* buffer = Frame->bytes();
    const int width = Frame->width();
    const int height = Frame->height();
    QString failure;
    // Cleared before the handler, which may set them for this frame only.
    FrameBlack = false;
    FrameRepeated = false;
    try {
        OnFrame(this, buffer);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown exception");
    }
    const bool failed = !failure.isNull();
    if (failed) {
        // A handler that fails every frame would flood the log: the first failure and then one in
        // LogEveryFailures are written.
        const int64_t failures = ++FrameFailures_;
        // Failures 1, 251 and 501 are logged; the 249 between each pair are not.
        if (failures % LogEveryFailures == 1)
            qCWarning(lcDevice).noquote()
                << QStringLiteral("device: frame handler failed (%1 times): %2").arg(failures).arg(failure);
    }
    // A frame the handler left half-written goes out cleared: the output must never stop.
    // A black frame stays black through the adjustments below: they only move, mirror or clear
    // pixels.
    const bool cleared = failed || OutputBlack_ || OutputDisabled;
    Frame->setBlack(cleared || FrameBlack);
    // Each setting is read once, so the frame and what it is compared with agree.
    const Adjustments adjust {cleared, TitlePosition_, AlphaPosition_, KeyerType_, Mirror_, RemoveFirstPixel_};
    const int64_t count = ScheduledCount_;
    // The same picture as the frame before, adjusted the same way: the card may keep what it shows.
    Frame->setRepeat(count > 0 && (cleared || FrameRepeated) && adjust == LastAdjustments_);
    LastAdjustments_ = adjust;
    if (cleared) {
        // A cleared frame gets none of the adjustments.
        clearFrame(buffer, width, height);
    } else {
        if (adjust.title != 0)
            ShiftFrame(buffer, width, height, adjust.title);
        // The alpha shift applies only with the external keyer.
        if (adjust.alpha != 0 && adjust.keyer == KeyerExternal)
            ShiftAlpha(buffer, width, height, adjust.alpha);
        if (adjust.mirror)
            MirrorFrame(buffer, width, height);
        if (adjust.firstPixel)
            ClearFirstColumn(buffer, width, height);
    }
    // Frame n starts at n times 1000 units; at a time scale of 25000 each frame lasts 40 ms and
    // frame 3 starts at 120 ms.
    const bool scheduled = Output_->scheduleVideoFrame(Frame, count * FrameUnits, FrameUnits, OpenTimeScale_);
    // The count advances even when scheduling fails, so later frames keep their time slots.
    ScheduledCount_ = count + 1;
    return scheduled;
}

// ---- frame adjustments ----

void TDecklinkDevice::ShiftFrame(uint8_t* Buffer, int Width, int Height, int N)
{
    if (N == 0 || Width <= 0 || Height <= 0)
        return;
    // A shift of the whole width or more, such as -1920 on a 1920-wide frame, leaves nothing to
    // move.
    if (std::abs(int64_t(N)) >= Width) {
        clearFrame(Buffer, Width, Height);
        return;
    }
    const size_t row = size_t(Width) * 4;
    const size_t shift = size_t(std::abs(N)) * 4;
    for (int y = 0; y < Height; ++y) {
        uint8_t* line = Buffer + size_t(y) * row;
        if (N > 0) {
            // A positive N moves pixel x to x + N and blanks the first N; the ranges overlap,
            // hence memmove.
            std::memmove(line + shift, line, row - shift);
            std::memset(line, 0, shift);
        } else {
            std::memmove(line, line + shift, row - shift);
            std::memset(line + row - shift, 0, shift);
        }
    }
}

void TDecklinkDevice::ShiftAlpha(uint8_t* Buffer, int Width, int Height, int N)
{
    if (N == 0 || Width <= 0 || Height <= 0)
        return;
    // A shift of a whole row or more leaves no key at all.
    const int shift = int(std::min<int64_t>(std::abs(int64_t(N)), Width));
    for (int y = 0; y < Height; ++y) {
        // Byte 3 of each 4-byte pixel is taken as its alpha.
        uint8_t* alpha = Buffer + size_t(y) * size_t(Width) * 4 + 3;
        if (N > 0) {
            // Right to left, so each alpha is read before the move overwrites it; the negative
            // shift below goes left to right for the same reason.
            for (int x = Width - 1; x >= shift; --x)
                alpha[size_t(x) * 4] = alpha[size_t(x - shift) * 4];
            for (int x = 0; x < shift; ++x)
                alpha[size_t(x) * 4] = 0;
        } else {
            for (int x = 0; x + shift < Width; ++x)
                alpha[size_t(x) * 4] = alpha[size_t(x + shift) * 4];
            for (int x = Width - shift; x < Width; ++x)
                alpha[size_t(x) * 4] = 0;
        }
    }
}

void TDecklinkDevice::MirrorFrame(uint8_t* Buffer, int Width, int Height)
{
    for (int y = 0; y < Height; ++y) {
        uint32_t* line = reinterpret_cast<uint32_t*>(Buffer + size_t(y) * size_t(Width) * 4);
        // Whole 32-bit pixels are reversed, so the byte order inside each pixel stays.
        std::reverse(line, line + Width);
    }
}

void TDecklinkDevice::ClearFirstColumn(uint8_t* Buffer, int Width, int Height)
{
    if (Width <= 0)
        return;
    for (int y = 0; y < Height; ++y)
        std::memset(Buffer + size_t(y) * size_t(Width) * 4, 0, 4);
}

// ---- keyer ----

uint8_t TDecklinkDevice::KeyerLevel() const
{
    const unsigned m = MixerLevel_;
    const unsigned e = ExternalLevel_;
    // A level of 255 passes the other through exactly; otherwise 128 and 128 give 16384 shifted
    // right by 8, which is 64.
    if (m == 255)
        return uint8_t(e);
    if (e == 255)
        return uint8_t(m);
    return uint8_t((m * e) >> 8);
}

void TDecklinkDevice::ApplyKeyer()
{
    if (!Keyer_)
        return;
    if (KeyerType_ == KeyerOff) {
        Keyer_->disable();
    } else if (Keyer_->enable(KeyerType_ == KeyerExternal)) {
        Keyer_->setLevel(KeyerLevel());
    }
}

void TDecklinkDevice::SetKeyerMode(uint8_t Kind)
{
    // Values above KeyerExternal are ignored, and an unchanged type neither stores nor notifies.
    if (Kind > KeyerExternal || Kind == KeyerType_)
        return;
    KeyerType_ = Kind;
    ApplyKeyer();
    StoreKeyer();
    if (OnKeyerChange)
        OnKeyerChange(this);
}

void TDecklinkDevice::StoreKeyer()
{
    if (!QCoreApplication::instance()) {
        // No event loop to wait on (a tool without an application): store at once.
        StoreKeyerNow();
        return;
    }
    // Not moved by later changes: a steady stream of them is still stored every period.
    if (KeyerStoreAtMs_)
        return;
    // The first change fixes the deadline; later changes in the period are taken along, as
    // StoreKeyerNow reads the type only then.
    KeyerStoreAtMs_ = Clock_.ElapsedMs() + KeyerStoreDelayMs;
    if (!KeyerStoreTimer_) {
        KeyerStoreTimer_ = std::make_unique<QTimer>();
        KeyerStoreTimer_->setSingleShot(true);
        // The timer belongs to the device and the destructor stops it before resetting it, so the
        // captured this is alive whenever it fires.
        QObject::connect(KeyerStoreTimer_.get(), &QTimer::timeout, [this] { StoreKeyerWhenDue(); });
    }
    KeyerStoreTimer_->start(KeyerStoreDelayMs);
}

void TDecklinkDevice::StoreKeyerWhenDue()
{
    if (!KeyerStoreAtMs_)
        return;
    // A deadline at 5000 with the clock at 4990 leaves 10 ms, and the timer restarts for that
    // long, capped at the full delay.
    const std::int64_t leftMs = *KeyerStoreAtMs_ - Clock_.ElapsedMs();
    if (leftMs <= 0) {
        StoreKeyerNow();
        return;
    }
    // Early (a coarse timer may fire a little before its time), or a clock that runs apart from
    // the timer's: look again when the rest should have passed.
    if (KeyerStoreTimer_)
        KeyerStoreTimer_->start(int(std::min<std::int64_t>(leftMs, KeyerStoreDelayMs)));
}

void TDecklinkDevice::StoreKeyerNow()
{
    KeyerStoreAtMs_.reset();
    if (KeyerStoreTimer_)
        KeyerStoreTimer_->stop();
    const uint8_t kind = KeyerType_;
    // A change that returns to the stored type within the period, such as Internal to Off and
    // back, writes nothing.
    if (kind == StoredKeyerType_)
        return;
    StoredKeyerType_ = kind;
    ++KeyerWrites_;
    // External is what a missing value reads as, so it is stored by deleting the value.
    if (kind == KeyerExternal)
        DeleteRegistryValue(Key, QStringLiteral("Keyer"));
    else
        WriteRegistryValue(Key, QStringLiteral("Keyer"), kind == KeyerOff ? QStringLiteral("Off") : QStringLiteral("Internal"));
}

void TDecklinkDevice::SetMixerLevel(uint8_t Level)
{
    if (Level == MixerLevel_)
        return;
    MixerLevel_ = Level;
    // The card takes the new level at once; 255, the default read, is stored by deleting.
    if (Keyer_)
        Keyer_->setLevel(KeyerLevel());
    if (Level == 255)
        DeleteRegistryValue(Key, QStringLiteral("MixerLevel"));
    else
        WriteRegistryValue(Key, QStringLiteral("MixerLevel"), Level);
}

void TDecklinkDevice::SetExternalLevel(uint8_t Level)
{
    if (Level == ExternalLevel_)
        return;
    // Sent to the card but never stored.
    ExternalLevel_ = Level;
    if (Keyer_)
        Keyer_->setLevel(KeyerLevel());
}

// ---- other settings ----

namespace {

// Stores a non-default value, deletes the value at its default.
template <typename T>
void storeOrDelete(const char* name, T value, T defaultValue)
{
    if (value == defaultValue)
        DeleteRegistryValue(Key, QString::fromLatin1(name));
    else
        WriteRegistryValue(Key, QString::fromLatin1(name), value);
}

} // namespace

void TDecklinkDevice::SetMixerComPort(uint8_t Port)
{
    if (Port == MixerComPort_)
        return;
    if (Port != 0) {
        // The old port closes before the number changes, since OpenMixerPort opens the port
        // MixerComPort_ names.
        CloseMixerPort();
        MixerComPort_ = Port;
        OpenMixerPort();
    } else {
        CloseMixerPort();
        MixerComPort_ = 0;
    }
    // Widened to qint32, so the default compared with is 0.
    storeOrDelete<qint32>("MixerComPort", Port, 0);
}

void TDecklinkDevice::SetMixerSpeed(uint8_t Speed)
{
    if (Speed == MixerSpeed_)
        return;
    MixerSpeed_ = Speed;
    storeOrDelete<qint32>("MixerSpeed", Speed, 0);
}

void TDecklinkDevice::SetMirror(bool On)
{
    if (On == Mirror_)
        return;
    Mirror_ = On;
    storeOrDelete("Mirror", On, false);
}

void TDecklinkDevice::SetAspectRatio(bool On)
{
    if (On == AspectRatio_)
        return;
    AspectRatio_ = On;
    storeOrDelete("AspectRatio", On, false);
    // Observers and the preview window refresh only while output is open; the window's display
    // width depends on this setting.
    if (Output_) {
        if (OnAfterChange)
            OnAfterChange(this);
        if (PreviewWindowShown_)
            ShowPreviewWindow();
    }
}

void TDecklinkDevice::SetAlphaPosition(int32_t Pixels)
{
    if (Pixels == AlphaPosition_)
        return;
    AlphaPosition_ = Pixels;
    storeOrDelete<qint32>("AlphaPosition", Pixels, 0);
}

void TDecklinkDevice::SetTitlePosition(int32_t Pixels)
{
    if (Pixels == TitlePosition_)
        return;
    TitlePosition_ = Pixels;
    // Stored under the name the constructor reads, so the shift survives a restart.
    storeOrDelete<qint32>("TitlePosition", Pixels, 0);
}

void TDecklinkDevice::SetRemoveFirstPixel(bool On)
{
    if (On == RemoveFirstPixel_)
        return;
    RemoveFirstPixel_ = On;
    storeOrDelete("RemoveFirstPixel", On, false);
}

void TDecklinkDevice::SetReferenceTiming(int32_t Value)
{
    // The card gets the value even when it is unchanged, so a call can reassert the card's offset.
    if (Value != ReferenceOutputTiming_) {
        ReferenceOutputTiming_ = Value;
        storeOrDelete<qint32>("ReferenceOutputTiming", Value, 0);
    }
    if (Configuration_)
        Configuration_->setReferenceTimingOffset(Value);
}

void TDecklinkDevice::SetVideoDeviceName(const QString& Name)
{
    if (Name == VideoDeviceName_)
        return;
    VideoDeviceName_ = Name;
    // Written even for a name that is not listed; the constructor checks it against the list.
    WriteRegistryValue(Key, QStringLiteral("VideoDeviceName"), ombrix::WideString{Name});
}

void TDecklinkDevice::SetVideoFormatName(const QString& Name)
{
    if (Name == VideoFormatName_)
        return;
    VideoFormatName_ = Name;
    WriteRegistryValue(Key, QStringLiteral("VideoFormatName"), ombrix::WideString{Name});
}

void TDecklinkDevice::SetAudioDeviceName(const QString& Name)
{
    if (Name == AudioDeviceName_)
        return;
    AudioDeviceName_ = Name;
    WriteRegistryValue(Key, QStringLiteral("AudioDeviceName"), ombrix::WideString{Name});
}

void TDecklinkDevice::SetOutputBlack(bool On)
{
    // Not stored; the next completed frame reads it and goes out cleared.
    OutputBlack_ = On;
}

void TDecklinkDevice::SetMixerGpi(bool On)
{
    if (On == MixerGpi_)
        return;
    MixerGpi_ = On;
    // The GPI state drives black output directly.
    SetOutputBlack(On);
    if (!On)
        GpiMessageBroadcast()(GpiReleaseCode, 0);
}

// ---- preview ----

void TDecklinkDevice::UpdatePreviewCallback()
{
    // Made once and kept; later calls only replace its handlers.
    if (!PreviewCallback_)
        PreviewCallback_ = std::make_unique<TScreenPreviewCallback>();
    PreviewCallback_->SetFirstHandler(OnPreviewFrame);
    if (VideoWindow_) {
        ShowPreviewWindow();
        PreviewCallback_->SetSecondHandler(
            [this](int Width, int Height, const uint8_t* Bytes) { CopyToPreviewWindow(Width, Height, Bytes); });
    } else {
        PreviewCallback_->SetSecondHandler({});
    }
    // Given to the card only while output is open; StartOutput calls this after OpenOutput.
    if (Output_)
        Output_->setScreenPreviewCallback(PreviewCallback_.get());
}

void TDecklinkDevice::SetVideoWindow(bool On)
{
    // Stored only on a change, but the preview is rewired on every call.
    if (On != VideoWindow_) {
        VideoWindow_ = On;
        storeOrDelete("VideoWindow", On, false);
    }
    if (OnPreviewFrame || On) {
        // The window's handler is removed first, so no new frame reaches a window about to be
        // freed.
        if (!On && PreviewCallback_) {
            PreviewCallback_->SetSecondHandler({});
            std::this_thread::sleep_for(oneFrameOf(VideoFormatName_)); // a frame in progress finishes
            PreviewWindowShown_ = false;
            FreePreviewWindow();
        }
        UpdatePreviewCallback();
        return;
    }
    // With neither handler left, both are cleared and the frame in progress allowed to finish
    // before the card drops the callback and it is destroyed.
    if (PreviewCallback_) {
        PreviewCallback_->SetFirstHandler({});
        PreviewCallback_->SetSecondHandler({});
        std::this_thread::sleep_for(oneFrameOf(VideoFormatName_));
        if (Output_)
            Output_->setScreenPreviewCallback(nullptr);
        PreviewCallback_.reset();
    }
    PreviewWindowShown_ = false;
    FreePreviewWindow();
}

void TDecklinkDevice::ShowPreviewWindow()
{
    // Marked shown even when the window cannot be made on this thread; SetAspectRatio uses the
    // flag to show it again.
    PreviewWindowShown_ = true;
    // A widget needs the widget application and its thread.
    const auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return;
    if (!PreviewWindow_) {
        PreviewWindow_ = std::make_unique<TPreviewWindowForm>();
        // Published for CopyToPreviewWindow, which runs on the thread that draws previews.
        PreviewFrames_.store(PreviewWindow_->Frames());
    }
    PreviewWindow_->show();
    const int width = GetWidth();
    // A 720-wide mode with the aspect setting on is shown 1024 wide, any other at its own width.
    PreviewWindow_->ShowMode(width, GetHeight(), width == 720 && AspectRatio_ ? 1024 : width);
}

void TDecklinkDevice::CopyToPreviewWindow(int Width, int Height, const uint8_t* Bytes)
{
    // The loaded shared pointer keeps the frames alive during this write, even when
    // FreePreviewWindow runs at the same time.
    if (const std::shared_ptr<TPreviewFrames> frames = PreviewFrames_.load())
        frames->Write(Width, Height, Bytes);
}

void TDecklinkDevice::FreePreviewWindow()
{
    // Cleared before the window is destroyed, so a later preview call finds nothing to write into.
    PreviewFrames_.store(nullptr);
    PreviewWindow_.reset();
}
