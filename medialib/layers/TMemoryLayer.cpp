/*
 * Opens or creates a video layer's two shared-memory objects, the frame ring named after the layer
 * and its control block (the same name plus "Data"), together with a named mutex, and gives typed
 * access to the block's fields and the ring's slots. CreateOrOpen and OpenExisting both hold the
 * layer's name lock, so a creator has written its defaults before any opener maps the group.
 * frameCount_ caches the ring length, clamped to the slots this process mapped, and every index,
 * slot address and ready flag is reduced by it; SetFrameCount keeps it in step with the stored
 * byte. The raw Write and Fill calls paint the slot at the write index and publish it through
 * RingHandshake without waiting or taking the mutex. OpenOutputLayers fills OutputLayers when a
 * program starts.
 */
#include "medialib/layers/TMemoryLayer.h"

#include "medialib/layers/LayerDefaults.h"
#include "medialib/layers/LayerFade.h"
#include "medialib/layers/LayerWriter.h"
#include "medialib/layers/RingHandshake.h"
#include "medialib/settings/RegistryValues.h"
#include "platform/system/AnsiText.h"
#include "platform/ipc/IpcName.h"
#include "platform/ipc/NameLock.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/system/ProgramStart.h"
#include "platform/system/SettingsKeys.h"
#include "platform/system/TimeFormats.h"
#include "platform/ipc/SharedMemory.h"
#include "platform/graphics/TBitmap32.h"

#include <QFile>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace L = LayerLayout;

namespace {

// The settings section of the output card: layer names, the output format and the mode text are
// read and written there.
const QString DecklinkKey = QString::fromLatin1(ombrix::SettingsKeys::OutputCard);

} // namespace

// One entry per program layer: null until OpenOutputLayers has run and again after
// CloseOutputLayers.
std::array<std::unique_ptr<TMemoryLayer>, ProgramLayers::Count> OutputLayers;

// ---- construction -----------------------------------------------------------------------------

std::unique_ptr<TMemoryLayer> TMemoryLayer::CreateOrOpen(int Width, int Height, int AspectRatio,
                                                         const QString& Prefix, std::uint8_t Number)
{
    std::unique_ptr<TMemoryLayer> layer(new TMemoryLayer);
    layer->name_ = Prefix + QString::number(Number);
    layer->number_ = Number;
    // A working count before anything is mapped; writeCreationDefaults or openExisting replaces it
    // through SetFrameCount.
    layer->frameCount_ = 4;

    // The ring, the mutex and the block are made one after the other: until the block holds the
    // creator's values, an opener would find the ring without its block (a half-open layer) or
    // a block of zeros. The layer's lock keeps every opener out until the whole group is there.
    const ombrix::NameLock group(ombrix::NameLock::pathFor("layer", layer->name_));

    bool existed = false;
    int error = 0;
    // The ring is made first. Its existed flag alone decides whether this process creates the
    // group or opens what another made.
    auto ring = ombrix::SharedMemory::create(layer->name_, L::RingBytes, existed, error);
    if (!ring || existed) {
        // Someone else made the ring (or it cannot be made): open what is there, contents kept.
        ring.reset();
        layer->openExisting(Prefix, Number);
        return layer;
    }

    // This process is the creator. A new object is already zero-filled.
    bool mutexExisted = false;
    int mutexError = 0;
    // The mutex result is not checked, as with the audio layer: a layer can have its slots and
    // block while Mutex() is null.
    layer->mutex_ = ombrix::NamedMutex::createOrOpen(layer->name_ + "Mutex", mutexExisted, mutexError);
    layer->frames_ = static_cast<std::uint8_t*>(ring->map(L::RingBytes));
    // A failed or short mapping leaves frames_ null, so nothing paints through it; the ring object
    // itself stays created.
    if (!layer->frames_ || ring->mappedSize() < L::RingBytes) {
        layer->frames_ = nullptr;
        layer->lastError_ = layer->name_ + ": " + ombrix::systemErrorMessage(ENOMEM);
        return layer;
    }
    // mappedSlots_ is set before SetFrameCount runs in writeCreationDefaults, so the count clamps
    // to the full SlotCount that was mapped.
    layer->mappedSlots_ = L::SlotCount;
    layer->frameMapping_ = std::move(ring);

    auto control = ombrix::SharedMemory::create(layer->name_ + "Data", L::ControlBytes, existed, error);
    // A block that already exists beside a new ring is refused with EEXIST: the layer then has
    // slots but no block, and lastError_ holds the reason.
    if (!control || existed) {
        layer->lastError_ = layer->name_ + ": " + ombrix::systemErrorMessage(control ? EEXIST : error);
        return layer;
    }
    layer->control_ = static_cast<std::uint8_t*>(control->map(L::ControlBytes));
    if (!layer->control_ || control->mappedSize() < L::ControlBytes) {
        layer->control_ = nullptr;
        layer->lastError_ = layer->name_ + ": " + ombrix::systemErrorMessage(ENOMEM);
        return layer;
    }
    layer->controlMapping_ = std::move(control);
    // Runs only in the creator and only after control_ is mapped, because every setter it calls
    // writes through control_.
    layer->writeCreationDefaults(Width, Height, AspectRatio);
    return layer;
}

std::unique_ptr<TMemoryLayer> TMemoryLayer::OpenExisting(const QString& Prefix, std::uint8_t Number)
{
    std::unique_ptr<TMemoryLayer> layer(new TMemoryLayer);
    // Waits for a creator that is still making the group (see CreateOrOpen).
    const ombrix::NameLock group(ombrix::NameLock::pathFor("layer", Prefix + QString::number(Number)));
    layer->openExisting(Prefix, Number);
    return layer;
}

void TMemoryLayer::openExisting(const QString& prefix, std::uint8_t number)
{
    // Every field is reset, so a failure part-way leaves no mapping from an earlier attempt.
    lastError_.clear();
    name_ = prefix + QString::number(number);
    number_ = number;
    frames_ = nullptr;
    control_ = nullptr;
    frameMapping_.reset();
    controlMapping_.reset();

    bool existed = false;
    int error = 0;
    // An opener may also be the one that creates the mutex, when no creator has made it yet.
    mutex_ = ombrix::NamedMutex::createOrOpen(name_ + "Mutex", existed, error);

    // The block is opened before the ring, because the ring's slot count is read from the block's
    // FrameCount byte.
    auto control = ombrix::SharedMemory::open(name_ + "Data", error);
    if (!control) {
        lastError_ = name_ + "Data: " + ombrix::systemErrorMessage(error);
        return;
    }
    control_ = static_cast<std::uint8_t*>(control->map(L::ControlBytes));
    if (!control_ || control->mappedSize() < L::ControlBytes) {
        // A block smaller than the layout is not a layer block: never read past its end.
        control_ = nullptr;
        lastError_ = name_ + "Data: " + ombrix::systemErrorMessage(EINVAL);
        return;
    }
    controlMapping_ = std::move(control);

    // A count of 0 is stored as 4, so every other opener of this block then uses the same ring
    // length.
    std::uint8_t count = byteAt(L::FrameCount);
    if (count == 0) {
        SetFrameCount(4);
        count = 4;
    }

    auto ring = ombrix::SharedMemory::open(name_, error);
    if (!ring) {
        lastError_ = name_ + ": " + ombrix::systemErrorMessage(error);
        // Set even without a ring, so that index reads and writes on the block still stay inside
        // 1..SlotCount.
        frameCount_ = std::clamp<std::uint8_t>(count, 1, L::SlotCount);
        return;
    }
    // Map only what the object really holds, and use no more slots than it has.
    const int available = int(std::min<std::size_t>(ring->objectSize() / L::SlotBytes, L::SlotCount));
    if (available < 1) {
        lastError_ = name_ + ": " + ombrix::systemErrorMessage(EINVAL);
        frameCount_ = std::clamp<std::uint8_t>(count, 1, L::SlotCount);
        return;
    }
    frameCount_ = std::uint8_t(std::clamp<int>(count, 1, available));
    frames_ = static_cast<std::uint8_t*>(ring->map(std::size_t(frameCount_) * L::SlotBytes));
    if (!frames_) {
        lastError_ = name_ + ": " + ombrix::systemErrorMessage(ENOMEM);
        return;
    }
    mappedSlots_ = frameCount_;
    frameMapping_ = std::move(ring);
}

TMemoryLayer::~TMemoryLayer() = default;

void TMemoryLayer::writeCreationDefaults(int width, int height, int aspectRatio)
{
    // The programs' creation values (LayerDefaults.h holds both creators' and why they differ).
    const LayerDefaults::Values defaults =
        LayerDefaults::For(LayerDefaults::Creator::Program, number_, width, height, aspectRatio);
    LayerDefaults::Write(control_, defaults);
    SetFrameCount(defaults.FrameCount);
    // Names: program layers have their own registry values, every higher number shares the
    // subtitle layer's. The setters store them and write them back.
    const QString nameNumber =
        QString::number(ProgramLayers::isValid(number_) ? number_ : ProgramLayers::Subtitle);
    SetLayerName(ReadRegistryWideString(DecklinkKey, "LayerName" + nameNumber,
                                        QString::fromStdU16String(defaults.LayerName)));
    SetShortName(ReadRegistryWideString(DecklinkKey, "ShortLayerName" + nameNumber,
                                        QString::fromStdU16String(defaults.ShortName)));
}

// ---- raw block access -------------------------------------------------------------------------

std::uint8_t TMemoryLayer::byteAt(int offset) const
{
    // Relaxed, for plain fields only: ready flags and indexes go through RingHandshake's acquire
    // and release instead.
    return control_ ? std::atomic_ref<std::uint8_t>(control_[offset]).load(std::memory_order_relaxed) : 0;
}

void TMemoryLayer::setByteAt(int offset, std::uint8_t value)
{
    if (control_)
        std::atomic_ref<std::uint8_t>(control_[offset]).store(value, std::memory_order_relaxed);
}

std::uint16_t TMemoryLayer::wordAt(int offset) const
{
    if (!control_)
        return 0;
    // memcpy reads the 16-bit field even where it is not aligned, in the machine's byte order.
    std::uint16_t v;
    std::memcpy(&v, control_ + offset, 2);
    return v;
}

void TMemoryLayer::setWordAt(int offset, std::uint16_t value)
{
    if (control_)
        std::memcpy(control_ + offset, &value, 2);
}

QString TMemoryLayer::wideStringAt(int lengthOffset, int charsOffset, int maxChars) const
{
    if (!control_)
        return QString();
    // A stored length over maxChars is cut to maxChars, so a corrupt length never reads past the
    // field: 500 stored with a limit of 64 gives 64 characters.
    const int length = std::min<int>(wordAt(lengthOffset), maxChars);
    QString text(length, Qt::Uninitialized);
    std::memcpy(text.data(), control_ + charsOffset, std::size_t(length) * 2);
    return text;
}

void TMemoryLayer::setWideStringAt(int lengthOffset, int charsOffset, int maxChars, const QString& text)
{
    if (!control_)
        return;
    // Text longer than the field is cut to maxChars UTF-16 units, and the stored length matches
    // what was copied.
    const int length = std::min<int>(int(text.size()), maxChars);
    std::memcpy(control_ + charsOffset, text.constData(), std::size_t(length) * 2);
    setWordAt(lengthOffset, std::uint16_t(length));
}

// ---- accessors --------------------------------------------------------------------------------

std::uint8_t TMemoryLayer::GetOnAir() const { return byteAt(L::OnAir); }
void TMemoryLayer::SetOnAir(std::uint8_t value) { setByteAt(L::OnAir, value); }

std::uint8_t TMemoryLayer::GetSlotReady(int Index) const
{
    // The offset comes from frameCount_, so rings of five slots or more read the flags that lie
    // higher in the block.
    return control_ ? RingHandshake::load(control_ + RingHandshake::readyFlagOffset(Index, frameCount_)) : 0;
}

void TMemoryLayer::SetSlotReady(int Index, std::uint8_t value)
{
    if (control_)
        RingHandshake::setSlotReady(control_, Index, frameCount_, value);
}

std::uint8_t TMemoryLayer::GetReadIndex() const
{
    return control_ ? std::uint8_t(RingHandshake::readIndex(control_, frameCount_)) : 0;
}

void TMemoryLayer::SetReadIndex(std::uint8_t value)
{
    if (control_)
        RingHandshake::store(control_ + L::ReadIndex, value % frameCount_);
}

std::uint8_t TMemoryLayer::GetWriteIndex() const
{
    return control_ ? std::uint8_t(RingHandshake::writeIndex(control_, frameCount_)) : 0;
}

void TMemoryLayer::SetWriteIndex(std::uint8_t value)
{
    if (control_)
        RingHandshake::store(control_ + L::WriteIndex, value % frameCount_);
}

std::uint8_t TMemoryLayer::GetGpiOutputDisabled() const { return byteAt(L::GpiOutputDisabled); }
void TMemoryLayer::SetGpiOutputDisabled(std::uint8_t value) { setByteAt(L::GpiOutputDisabled, value); }
std::uint8_t TMemoryLayer::GetAlphaOutput() const { return byteAt(L::AlphaOutput); }
void TMemoryLayer::SetAlphaOutput(std::uint8_t value) { setByteAt(L::AlphaOutput, value); }
std::uint8_t TMemoryLayer::GetOutputDisabled() const { return byteAt(L::OutputDisabled); }
void TMemoryLayer::SetOutputDisabled(std::uint8_t value) { setByteAt(L::OutputDisabled, value); }
std::uint8_t TMemoryLayer::GetLayerEnabled() const { return byteAt(L::LayerEnabled); }
void TMemoryLayer::SetLayerEnabled(std::uint8_t value) { setByteAt(L::LayerEnabled, value); }
void TMemoryLayer::SetFlag11(std::uint8_t value) { setByteAt(L::Flag11, value); }

void TMemoryLayer::SetXY(std::int32_t X, std::int32_t Y)
{
    if (!control_)
        return;
    std::memcpy(control_ + L::X, &X, 4);
    std::memcpy(control_ + L::Y, &Y, 4);
}

// Capped at the frame's width (and the height below at its height), so a corrupt stored size never
// drives a copy past a slot's row or the slot itself.
int TMemoryLayer::GetWidth() const { return std::min<int>(wordAt(L::Width), L::FrameWidth); }
void TMemoryLayer::SetWidth(std::uint16_t value) { setWordAt(L::Width, value); }
int TMemoryLayer::GetHeight() const { return std::min<int>(wordAt(L::Height), L::FrameHeight); }
void TMemoryLayer::SetHeight(std::uint16_t value) { setWordAt(L::Height, value); }
std::uint8_t TMemoryLayer::GetAspectRatio() const { return byteAt(L::AspectRatio); }
void TMemoryLayer::SetAspectRatio(std::uint8_t value) { setByteAt(L::AspectRatio, value); }
std::uint8_t TMemoryLayer::GetLevelEnabled() const { return byteAt(L::LevelEnabled); }
void TMemoryLayer::SetLevelEnabled(std::uint8_t value) { setByteAt(L::LevelEnabled, value); }
std::uint8_t TMemoryLayer::GetLevel() const { return byteAt(L::Level); }
void TMemoryLayer::SetLevel(std::uint8_t value) { setByteAt(L::Level, value); }
std::int8_t TMemoryLayer::GetLevelStep() const { return std::int8_t(byteAt(L::LevelStep)); }
void TMemoryLayer::SetLevelStep(std::int8_t value) { setByteAt(L::LevelStep, std::uint8_t(value)); }
std::uint8_t TMemoryLayer::GetLevelFading() const { return byteAt(L::LevelFading); }
void TMemoryLayer::SetLevelFading(std::uint8_t value) { setByteAt(L::LevelFading, value); }
std::uint8_t TMemoryLayer::GetFrameCount() const { return byteAt(L::FrameCount); }

void TMemoryLayer::SetFrameCount(std::uint8_t value)
{
    setByteAt(L::FrameCount, value);
    // The cached count drives every index: keep it within the slots this process has mapped.
    const int limit = mappedSlots_ > 0 ? mappedSlots_ : L::SlotCount;
    // A value of 0 gives 4, a value of 9 with 4 slots mapped gives 4, and with nothing mapped yet
    // (mappedSlots_ 0) the cap is SlotCount. The byte stored in the block keeps the raw value.
    frameCount_ = std::uint8_t(std::clamp<int>(value == 0 ? 4 : value, 1, limit));
}

void TMemoryLayer::SetText(const QString& text) { setWideStringAt(L::TextLength, L::TextChars, L::TextMax, text); }

QString TMemoryLayer::GetAudioDevice() const
{
    if (!control_)
        return QString();
    // The length is a single byte and the name is read as ANSI text, then converted to Unicode.
    const int length = byteAt(L::AudioDeviceLength);
    return ombrix::ansiToUnicode(
        QByteArray(reinterpret_cast<const char*>(control_ + L::AudioDeviceChars), length));
}

void TMemoryLayer::SetAudioDevice(const QByteArray& ansiName)
{
    if (!control_)
        return;
    const int length = std::min<int>(int(ansiName.size()), L::AudioDeviceMax);
    std::memcpy(control_ + L::AudioDeviceChars, ansiName.constData(), std::size_t(length));
    setByteAt(L::AudioDeviceLength, std::uint8_t(length));
}

void TMemoryLayer::SetAudioDevice(const QString& name) { SetAudioDevice(ombrix::unicodeToAnsi(name)); }

QString TMemoryLayer::GetShortName() const
{
    const QString name = wideStringAt(L::ShortNameLength, L::ShortNameChars, L::ShortNameMax);
    // An empty stored name reads as "L" plus the number, so callers always get some text.
    return name.isEmpty() ? "L" + QString::number(number_) : name;
}

void TMemoryLayer::SetShortName(const QString& name)
{
    // Written back to the settings under this layer's own number. writeCreationDefaults, by
    // contrast, reads layers numbered Count and above from the subtitle layer's value.
    const QString text = (name.isEmpty() ? "L" + QString::number(number_) : name).left(L::ShortNameMax);
    setWideStringAt(L::ShortNameLength, L::ShortNameChars, L::ShortNameMax, text);
    WriteRegistryValue(DecklinkKey, "ShortLayerName" + QString::number(number_), ombrix::WideString {text});
}

QString TMemoryLayer::GetLayerName() const
{
    const QString name = wideStringAt(L::LayerNameLength, L::LayerNameChars, L::LayerNameMax);
    return name.isEmpty() ? "Layer" + QString::number(number_) : name;
}

void TMemoryLayer::SetLayerName(const QString& name)
{
    const QString text = (name.isEmpty() ? "Layer" + QString::number(number_) : name).left(L::LayerNameMax);
    setWideStringAt(L::LayerNameLength, L::LayerNameChars, L::LayerNameMax, text);
    WriteRegistryValue(DecklinkKey, "LayerName" + QString::number(number_), ombrix::WideString {text});
}

std::uint8_t* TMemoryLayer::FrameAddress(int Index) const
{
    if (!frames_)
        return nullptr;
    // The double modulo maps negative indexes too: Index -1 in a ring of 4 gives slot 3.
    const int slot = ((Index % frameCount_) + frameCount_) % frameCount_;
    return frames_ + std::size_t(slot) * L::SlotBytes;
}

// ---- frame writing ----------------------------------------------------------------------------

void TMemoryLayer::WaitFreeSlot()
{
    if (!IsValid())
        return;
    // Wait for the write slot to come free: the control panel may still be showing it. The wait is
    // bounded, so a stalled or absent consumer slows a producer and never blocks it.
    const auto limit = std::chrono::milliseconds(frameCount_ * LayerWriter::ProtocolFrameMs);
    const auto start = std::chrono::steady_clock::now();
    while (!IsWriteSlotFree() && std::chrono::steady_clock::now() - start < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(LayerWriter::RingPollMs));
}

void TMemoryLayer::WaitDrained()
{
    // NoStop is enough here because the wait is already bounded by the ring's length.
    LayerWriter::WaitDrained(*this, frameCount_ * LayerWriter::ProtocolFrameMs, LayerWriter::NoStop);
}

void TMemoryLayer::PublishSlot()
{
    // Publishes whatever the write slot holds, without checking that it is free.
    if (IsValid())
        RingHandshake::publish(control_, frameCount_);
}

bool TMemoryLayer::IsWriteSlotFree() const
{
    return IsValid() && RingHandshake::writeSlotFree(control_, frameCount_);
}

int TMemoryLayer::TakeNextFrame()
{
    // The consumer's step: -1 when the layer is not usable or the next slot is not ready.
    return IsValid() ? RingHandshake::takeNext(control_, frameCount_) : -1;
}

void TMemoryLayer::PaintFrame(std::uint8_t* Slot, const TBitmap32* Bitmap) const
{
    if (!Slot || !IsValid())
        return;
    if (!Bitmap) {
        // A null bitmap clears the whole slot to 0, which gives transparent black.
        PaintFill(Slot, 0);
        return;
    }
    // The bitmap's rows are taken as Width × 4 bytes apart.
    PaintRows(Slot, reinterpret_cast<const std::uint8_t*>(Bitmap->Bits()), std::size_t(Bitmap->Width()) * 4,
              Bitmap->Width(), Bitmap->Height());
}

void TMemoryLayer::PaintRows(std::uint8_t* Slot, const std::uint8_t* Rows, std::size_t RowBytes, int Width,
                             int Height) const
{
    if (!Slot || !Rows || !IsValid())
        return;
    // Clipped to the layer's size. Outside the copied rectangle the slot keeps its old pixels, so
    // on a 720 × 576 layer the rest of the 1920 × 1080 slot is left as it was.
    const int width = std::min(Width, GetWidth());
    const int height = std::min(Height, GetHeight());
    if (width <= 0 || height <= 0)
        return;
    // A single copy is possible only when both the width and the source stride match the slot's
    // row exactly.
    if (width == L::FrameWidth && RowBytes == std::size_t(L::RowStride)) {
        // Rows are contiguous on both sides: one block copy lets memcpy stream the whole frame.
        std::memcpy(Slot, Rows, std::size_t(height) * L::RowStride);
    } else {
        for (int y = 0; y < height; ++y)
            std::memcpy(Slot + std::size_t(y) * L::RowStride, Rows + std::size_t(y) * RowBytes, std::size_t(width) * 4);
    }
}

void TMemoryLayer::PaintFrameAt(std::uint8_t* Slot, int X, int Y, const TBitmap32* Bitmap, std::uint32_t Colour) const
{
    if (!Slot || !IsValid())
        return;
    // The background colour covers only the layer's rectangle, starting at the top-left of the
    // slot.
    const int width = GetWidth();
    const int height = GetHeight();
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(Slot + std::size_t(y) * L::RowStride);
        std::fill(row, row + width, Colour);
    }
    if (Bitmap && !Bitmap->Empty()) {
        // Clip the bitmap placed at (X, Y) against the whole 1920 x 1080 frame.
        const long long left = std::max<long long>(X, 0);
        const long long top = std::max<long long>(Y, 0);
        const long long right = std::min<long long>((long long)X + Bitmap->Width(), L::FrameWidth);
        const long long bottom = std::min<long long>((long long)Y + Bitmap->Height(), L::FrameHeight);
        if (left < right && top < bottom) {
            const int columns = int(right - left);
            // With X = -100, left is 0 and srcX is 100: the bitmap's first 100 columns are
            // skipped.
            const int srcX = int(left - X);
            for (long long y = top; y < bottom; ++y) {
                const Color32* src = Bitmap->ScanLine(int(y - Y)) + srcX;
                std::memcpy(Slot + std::size_t(y) * L::RowStride + std::size_t(left) * 4, src,
                            std::size_t(columns) * 4);
            }
        }
    }
}

void TMemoryLayer::PaintFill(std::uint8_t* Slot, std::uint32_t Colour) const
{
    if (!Slot || !IsValid())
        return;
    auto* pixels = reinterpret_cast<std::uint32_t*>(Slot);
    // Fills the whole slot, whatever the layer's size.
    std::fill(pixels, pixels + L::SlotBytes / 4, Colour);
}

void TMemoryLayer::WriteFrame(const TBitmap32* Bitmap)
{
    if (!IsValid())
        return;
    // Paints at the write index and publishes at once: the caller must already hold the mutex and
    // know the slot is free.
    PaintFrame(FrameAddress(GetWriteIndex()), Bitmap);
    PublishSlot();
}

void TMemoryLayer::WriteFrameAt(int X, int Y, const TBitmap32* Bitmap, std::uint32_t Colour)
{
    if (!IsValid())
        return;
    PaintFrameAt(FrameAddress(GetWriteIndex()), X, Y, Bitmap, Colour);
    PublishSlot();
}

void TMemoryLayer::FillFrame(std::uint32_t Colour)
{
    if (!IsValid())
        return;
    PaintFill(FrameAddress(GetWriteIndex()), Colour);
    PublishSlot();
}

void TMemoryLayer::ReadFrame(std::uint8_t Index, TBitmap32& Bitmap) const
{
    if (!IsValid())
        return;
    const int width = GetWidth();
    const int height = GetHeight();
    // The bitmap takes the layer's size; when that size is 0 the bitmap is left empty and nothing
    // is copied.
    Bitmap.SetSize(width, height);
    if (Bitmap.Empty())
        return;
    const std::uint8_t* slot = FrameAddress(Index);
    for (int y = 0; y < height; ++y)
        std::memcpy(Bitmap.ScanLine(y), slot + std::size_t(y) * L::RowStride, std::size_t(width) * 4);
}

bool TMemoryLayer::IsFrameEmpty(int Index) const
{
    if (!IsValid())
        return true;
    // An Index of -1 means the slot on show.
    const std::uint8_t* slot = FrameAddress(Index == -1 ? GetReadIndex() : Index);
    const int width = GetWidth();
    const int height = GetHeight();
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(slot + std::size_t(y) * L::RowStride);
        std::uint32_t any = 0;
        // All pixels of a row are OR-ed together, so any non-zero byte, alpha or colour alone,
        // makes the frame count as not empty.
        for (int x = 0; x < width; ++x)
            any |= row[x];
        if (any)
            return false;
    }
    return true;
}

// ---- level fades ------------------------------------------------------------------------------

namespace {

// Level + Step, held at 0 for a falling fade and at 255 for a rising one.
std::uint8_t steppedLevel(int level, int step)
{
    const int next = level + step;
    // Level 250 with step 10 gives 255; level 3 with step -5 gives 0.
    return std::uint8_t(step <= 0 ? std::max(next, 0) : std::min(next, 255));
}

} // namespace

bool TMemoryLayer::GetFieldLevels(std::uint8_t& Even, std::uint8_t& Odd) const
{
    const std::uint8_t level = GetLevel();
    Odd = level;
    // While a fade runs, the even field is one step ahead of the odd one, and StepLevel then moves
    // the level by two steps each frame. Level 100 with step -10 gives odd 100 and even 90, and
    // the next frame starts at 80.
    Even = GetLevelFading() ? steppedLevel(level, GetLevelStep()) : level;
    // False only when both fields are at full level, which lets ApplyLevel skip the pass over the
    // frame.
    return !(Even == 255 && Odd == 255);
}

void TMemoryLayer::ApplyLevel(std::uint8_t* Frame) const
{
    std::uint8_t even = 255;
    std::uint8_t odd = 255;
    if (!Frame || !GetFieldLevels(even, odd))
        return;
    // a x L / 255 is never exactly halfway (255 is odd), so the fade's fast rounding is exact.
    ombrix::copyWithFadedAlpha(Frame, L::RowStride, Frame, L::RowStride, L::FrameWidth, L::FrameHeight,
                               {even, 255}, {odd, 255});
}

void TMemoryLayer::StepLevel()
{
    if (!GetLevelFading())
        return;
    // Two steps per frame, one for each field; the level stops at 0 or 255.
    SetLevel(steppedLevel(GetLevel(), 2 * GetLevelStep()));
}

// ---- the output layers of a program -----------------------------------------------------------

void OpenOutputLayers(int startWaitMs)
{
    // Every program that writes layers shows times the same way on every machine.
    ombrix::SetLongTimeFormat(QString::fromLatin1(ombrix::FixedTimeFormat));
    // A format of "1" means HD; otherwise a mode text that contains "1080" counts as HD too.
    const QString format = ReadRegistryValue(DecklinkKey, "Format", "0");
    bool hd = format.trimmed() == "1";
    if (!hd)
        hd = ReadRegistryValue(DecklinkKey, "VideoFormatName", QString()).contains("1080");
    const bool aspect = ReadRegistryValue(DecklinkKey, "AspectRatio", false);

    int first = 1;
    // Layer 0 is tried first. When it is missing, the control panel is started so that it can
    // create all the layers, and after the wait every layer is opened again from 0.
    OutputLayers[0] = TMemoryLayer::OpenExisting("OmbrixMap", 0);
    if (!OutputLayers[0]->LastError().isEmpty()) {
        // The control panel owns the layers; give it the chance to create them at its own size.
        ombrix::startProgram(QStringLiteral("OmbrixControlPanel.exe"), {});
        std::this_thread::sleep_for(std::chrono::milliseconds(startWaitMs));
        // Dropped so that the loop below starts again at layer 0.
        OutputLayers[0].reset();
        first = 0;
    }
    for (int i = first; i < ProgramLayers::Count; ++i) {
        auto layer = TMemoryLayer::OpenExisting("OmbrixMap", std::uint8_t(i));
        if (!layer->LastError().isEmpty()) {
            layer.reset();
            // A layer still missing after that is created here, at 1920 × 1080 for HD, otherwise
            // at 720 × 576 with the stored aspect ratio.
            layer = hd ? TMemoryLayer::CreateOrOpen(1920, 1080, 0, "OmbrixMap", std::uint8_t(i))
                       : TMemoryLayer::CreateOrOpen(720, 576, aspect ? 1 : 0, "OmbrixMap", std::uint8_t(i));
        }
        OutputLayers[i] = std::move(layer);
    }
}

void CloseOutputLayers()
{
    for (auto& layer : OutputLayers)
        layer.reset();
}

// Without layer 0 these report the SD size, 720 × 576.
int OutputWidth() { return OutputLayers[0] ? OutputLayers[0]->GetWidth() : 720; }
int OutputHeight() { return OutputLayers[0] ? OutputLayers[0]->GetHeight() : 576; }

bool IsOutputSD16x9()
{
    // True only for a 720-wide layer 0 whose aspect byte is set.
    return OutputLayers[0] && OutputLayers[0]->GetWidth() == 720 && OutputLayers[0]->GetAspectRatio() != 0;
}

bool GetFileWriteTime(const QString& FileName, std::int64_t& Time)
{
    struct stat st {};
    // Directories and paths that cannot be read return false, and Time is then left untouched.
    if (::stat(QFile::encodeName(FileName).constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    // 100 ns ticks since 1601-01-01, the form page panels store and compare.
    constexpr std::int64_t EpochDifference = 116444736000000000LL;
    Time = EpochDifference + std::int64_t(st.st_mtim.tv_sec) * 10000000LL + st.st_mtim.tv_nsec / 100;
    return true;
}
