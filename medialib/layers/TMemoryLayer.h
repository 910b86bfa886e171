// One video output layer: the channel through which every producer (cuts, transitions, players,
// the clock thread, the video filter) hands 32-bit frames to the one consumer, the control
// panel's compositor, across processes.
//
// A layer is three named objects that live while any process holds them: a ring of four
// 1920 x 1080 slots ("OmbrixMap<n>", 33177600 bytes), a 4096-byte control block
// ("OmbrixMap<n>Data") and a mutex ("OmbrixMap<n>Mutex") that serialises the frame writers of
// the playout program and the editor. Whoever comes first creates the layer with its own
// defaults; nobody ever deletes one.
//
// The control block's bytes come from other processes: everything read from it is checked before
// it becomes a size, an index or an address. A layer whose creation or open failed keeps the text
// in LastError and every operation on it does nothing (getters give 0 or empty).
#pragma once

#include "medialib/layers/LayerLayout.h"
#include "medialib/layers/ProgramLayers.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class TBitmap32;

class QObject;
class TAudioGraph;
class TAudioThread;
struct TLayerAudio;

namespace ombrix {
class SharedMemory;
class NamedMutex;
} // namespace ombrix


class TMemoryLayer {
public:
    // Creates the layer with the creator's defaults, or opens it when its ring already exists
    // (the first creator's size, names and pixels stay).
    static std::unique_ptr<TMemoryLayer> CreateOrOpen(int Width, int Height, int AspectRatio, const QString& Prefix,
                                                      std::uint8_t Number);
    // Opens an existing layer; never creates the mappings (it creates the mutex when missing).
    static std::unique_ptr<TMemoryLayer> OpenExisting(const QString& Prefix, std::uint8_t Number);
    ~TMemoryLayer();                    // unmaps and closes; never deletes the named objects
    TMemoryLayer(const TMemoryLayer&) = delete;
    TMemoryLayer& operator=(const TMemoryLayer&) = delete;

    const QString& Name() const { return name_; }
    std::uint8_t Number() const { return number_; }
    const QString& LastError() const { return lastError_; }
    bool IsValid() const { return control_ != nullptr && frames_ != nullptr; }
    std::uint8_t CachedFrameCount() const { return frameCount_; }
    ombrix::NamedMutex* Mutex() const { return mutex_.get(); }

    // Control block accessors: single reads and writes, no lock.
    std::uint8_t GetOnAir() const;
    void SetOnAir(std::uint8_t value);
    std::uint8_t GetSlotReady(int Index) const;
    void SetSlotReady(int Index, std::uint8_t value);
    std::uint8_t GetReadIndex() const;
    void SetReadIndex(std::uint8_t value);
    std::uint8_t GetWriteIndex() const;
    void SetWriteIndex(std::uint8_t value);
    std::uint8_t GetGpiOutputDisabled() const;
    void SetGpiOutputDisabled(std::uint8_t value);
    std::uint8_t GetAlphaOutput() const;
    void SetAlphaOutput(std::uint8_t value);
    std::uint8_t GetOutputDisabled() const;
    void SetOutputDisabled(std::uint8_t value);
    std::uint8_t GetLayerEnabled() const;
    void SetLayerEnabled(std::uint8_t value);
    void SetFlag11(std::uint8_t value);
    void SetXY(std::int32_t X, std::int32_t Y);
    // Sizes read from the block are limited to the 1920 x 1080 slot.
    int GetWidth() const;
    void SetWidth(std::uint16_t value);
    int GetHeight() const;
    void SetHeight(std::uint16_t value);
    std::uint8_t GetAspectRatio() const;
    void SetAspectRatio(std::uint8_t value);
    std::uint8_t GetLevelEnabled() const;
    void SetLevelEnabled(std::uint8_t value);
    std::uint8_t GetLevel() const;
    void SetLevel(std::uint8_t value);
    std::int8_t GetLevelStep() const;
    void SetLevelStep(std::int8_t value);
    std::uint8_t GetLevelFading() const;
    void SetLevelFading(std::uint8_t value);
    std::uint8_t GetFrameCount() const;
    void SetFrameCount(std::uint8_t value);
    void SetText(const QString& text);
    QString GetAudioDevice() const;
    void SetAudioDevice(const QByteArray& ansiName);
    void SetAudioDevice(const QString& name);
    QString GetShortName() const;
    void SetShortName(const QString& name);
    QString GetLayerName() const;
    void SetLayerName(const QString& name);

    // Address of slot (Index mod FrameCount); null when the ring is not mapped.
    std::uint8_t* FrameAddress(int Index) const;

    // Frame writing: the producer side of the slot handshake (RingHandshake.h). Producers write
    // through LayerWriter, which takes the mutex and never writes over a frame not yet shown; the
    // raw steps below that are private belong to it.
    // True when the slot at WriteIndex may take a frame: its ready flag is clear and it is not the
    // slot on show.
    bool IsWriteSlotFree() const;
    // Paint a frame into a slot's pixels (the slot the writer hands to its painter) without
    // publishing it.
    void PaintFrame(std::uint8_t* Slot, const TBitmap32* Bitmap) const;
    // The same from rows of 32-bit pixels (Rows, RowBytes apart), cut to the layer's size.
    void PaintRows(std::uint8_t* Slot, const std::uint8_t* Rows, std::size_t RowBytes, int Width, int Height) const;
    void PaintFrameAt(std::uint8_t* Slot, int X, int Y, const TBitmap32* Bitmap, std::uint32_t Colour) const;
    void PaintFill(std::uint8_t* Slot, std::uint32_t Colour) const;
    void ReadFrame(std::uint8_t Index, TBitmap32& Bitmap) const;
    bool IsFrameEmpty(int Index) const;
    bool IsCurrentFrameEmpty() const { return IsFrameEmpty(-1); }

    // The consumer's step (RingHandshake::takeNext), taken by the compositor once per output
    // frame: when the slot after the one on show is ready it goes on show and the slot left is
    // freed. Returns the slot now on show, -1 when none was ready (the slot on show stays) or the
    // layer is not usable.
    int TakeNextFrame();

    // Level fades, run by the output's reader once per output frame. The two fields of a frame
    // carry neighbouring levels: the first field (rows 0, 2, 4, ...) shows the next step.
    // GetFieldLevels gives both; false when both are 255 and alpha passes unchanged.
    bool GetFieldLevels(std::uint8_t& Even, std::uint8_t& Odd) const;
    // Scales the alpha bytes of a whole 1920 x 1080 frame (a private copy of a slot) by the
    // field levels; colour bytes stay.
    void ApplyLevel(std::uint8_t* Frame) const;
    // Advances a running fade by one frame (two fields), held at 0 or 255; never ends the fade.
    void StepLevel();

    // The sound of the layer's audio slots 1 and 2, played on AudioDevice. A device whose name
    // contains "StreamLabs" streams every sound into audio layer 0 instead, and then every
    // operation uses slot 1 whatever Slot is given. Graph events go to the first window found by
    // following Owner's parents, as MediaMessages::AudioSlot1 / AudioSlot2; that window passes
    // them to HandleAudioEvents. Slots other than 1 and 2 are ignored. These are defined with the
    // graphs they drive, in media/TMemoryLayerAudio.cpp.
    bool IsStreamingAudioDevice() const;
    void OpenAudio(QObject* Owner, const QString& FileName, int Slot, bool Loop, bool Paused);
    bool IsAudioOpen(int Slot) const;
    std::int64_t GetAudioPosition(int Slot) const;                 // milliseconds, 0 without sound
    void SetAudioPosition(int Slot, std::int64_t Milliseconds);
    void RunAudio(int Slot);
    // Whether the sound on Slot starts again at its end; nothing without a sound there.
    void SetAudioLoop(int Slot, bool Loop);
    void CloseAudio(int Slot);
    // True while the sound has not reached its end; false when there is none or it cannot tell.
    bool GetAudioProgress(int Slot) const;
    // Handles the graph events of Slot (the streaming pump's source for slot 1 when it has one);
    // returns the last event code.
    int HandleAudioEvents(int Slot);
    TAudioGraph* AudioGraph(int Slot) const;
    TAudioThread* AudioThread() const;

private:
    // The raw writers: no mutex, and a write goes in after the wait whether the slot came free or
    // not. Only the layer writer, and tests that play another program's writer, reach them,
    // through LayerRawAccess (LayerRawAccess.h).
    friend struct LayerRawAccess;
    // Sets the write slot's ready flag and advances WriteIndex.
    void PublishSlot();
    // Wait at most FrameCount frames for a free write slot, or for the ring to drain.
    void WaitFreeSlot();
    void WaitDrained();
    void WriteFrame(const TBitmap32* Bitmap);
    void WriteFrameAt(int X, int Y, const TBitmap32* Bitmap, std::uint32_t Colour);
    void FillFrame(std::uint32_t Colour);

    TMemoryLayer() = default;
    void openExisting(const QString& prefix, std::uint8_t number);
    void writeCreationDefaults(int width, int height, int aspectRatio);
    std::uint8_t byteAt(int offset) const;
    void setByteAt(int offset, std::uint8_t value);
    std::uint16_t wordAt(int offset) const;
    void setWordAt(int offset, std::uint16_t value);
    QString wideStringAt(int lengthOffset, int charsOffset, int maxChars) const;
    void setWideStringAt(int lengthOffset, int charsOffset, int maxChars, const QString& text);

    QString name_;
    std::uint8_t number_ = 0;
    std::uint8_t frameCount_ = 4;
    QString lastError_;
    std::unique_ptr<ombrix::SharedMemory> frameMapping_;
    std::unique_ptr<ombrix::SharedMemory> controlMapping_;
    std::unique_ptr<ombrix::NamedMutex> mutex_;
    std::uint8_t* frames_ = nullptr;
    std::uint8_t* control_ = nullptr;
    int mappedSlots_ = 0;
    // Declared last so the sounds stop before the mappings go.
    struct AudioDeleter {
        void operator()(TLayerAudio* audio) const;
    };
    std::unique_ptr<TLayerAudio, AudioDeleter> audio_;
};

// The program layers of the playout program or the editor, opened at start-up.
extern std::array<std::unique_ptr<TMemoryLayer>, ProgramLayers::Count> OutputLayers;

// Fixes the process's long time format at "hh:mm:ss" (platform/system/TimeFormats.h), then opens
// the program layers; when layer 0 is missing, starts the control panel and waits for it (startWaitMs,
// 2000 in the programs), then creates whatever is still missing.
void OpenOutputLayers(int startWaitMs = 2000);
void CloseOutputLayers();
int OutputWidth();
int OutputHeight();
bool IsOutputSD16x9();

// Last-write time of a file as a 64-bit count of 100 ns since 1601 (the stored form); false
// for a directory or when the file cannot be queried.
bool GetFileWriteTime(const QString& FileName, std::int64_t& Time);
inline bool SameFileTime(std::int64_t A, std::int64_t B) { return A == B; }
