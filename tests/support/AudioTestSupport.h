// Shared by the audio tests: GStreamer started on the build tree's plugins, WAV files written by
// hand (so every sample is known), a raw view of an audio layer that plays the outside reader's
// part, and a wait that keeps the Qt event loop turning.
#pragma once

#include "support/RawMapping.h"

#include "medialib/layers/AudioLayerLayout.h"
#include "medialib/layers/AudioRingHandshake.h"
#include "medialib/media/MediaGraph.h"
#include "platform/ipc/IpcName.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QThread>

#include <gst/gst.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace audiotest {

// The plugin folder and a registry of the build tree; set before the first GStreamer call. An
// outside value still wins.
inline bool initMedia()
{
    g_setenv("GST_PLUGIN_PATH", OMBRIX_TEST_BINARY_DIR "/gst-plugins", FALSE);
    g_setenv("GST_REGISTRY", OMBRIX_TEST_BINARY_DIR "/gst-registry-medialib.bin", FALSE);
    return InitMedia();
}

// A known, never-silent sample for frame i of channel c, so zeros in a block can only be padding.
inline std::int16_t sampleAt(int i, int c)
{
    const int v = (i * 37 + c * 1000) % 30000 + 1;
    return std::int16_t(c == 0 ? v : -v);
}

// Writes a 16-bit PCM WAV of Frames frames and returns its sample bytes.
inline QByteArray writeWav(const QString& path, int frames, int rate = 48000, int channels = 2)
{
    QByteArray pcm;
    pcm.reserve(frames * channels * 2);
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            const std::int16_t s = sampleAt(i, c);
            pcm.append(char(s & 0xff)).append(char((s >> 8) & 0xff));
        }
    }
    auto le32 = [](QByteArray& b, std::uint32_t v) {
        for (int k = 0; k < 4; ++k)
            b.append(char((v >> (8 * k)) & 0xff));
    };
    auto le16 = [](QByteArray& b, std::uint16_t v) { b.append(char(v & 0xff)).append(char(v >> 8)); };
    QByteArray file("RIFF");
    le32(file, std::uint32_t(36 + pcm.size()));
    file.append("WAVEfmt ");
    le32(file, 16);
    le16(file, 1);
    le16(file, std::uint16_t(channels));
    le32(file, std::uint32_t(rate));
    le32(file, std::uint32_t(rate * channels * 2));
    le16(file, std::uint16_t(channels * 2));
    le16(file, 16);
    file.append("data");
    le32(file, std::uint32_t(pcm.size()));
    file.append(pcm);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size())
        return {};
    return pcm;
}

// The raw mapping of an audio layer, as a program outside the system sees it.
class RawAudioLayer {
public:
    // The layer must be held by a TAudioLayer (or the element) while this view is in use.
    explicit RawAudioLayer(const QString& name) : mapping_(name)
    {
        if (mapping_.size() >= AudioLayerLayout::MappingBytes)
            data_ = mapping_.data();
    }
    RawAudioLayer(const RawAudioLayer&) = delete;
    RawAudioLayer& operator=(const RawAudioLayer&) = delete;

    bool isOpen() const { return data_ != nullptr; }
    std::uint8_t* data() const { return data_; }
    std::uint8_t byte(int offset) const
    {
        return std::atomic_ref<std::uint8_t>(data_[offset]).load(std::memory_order_acquire);
    }
    void setByte(int offset, std::uint8_t v)
    {
        std::atomic_ref<std::uint8_t>(data_[offset]).store(v, std::memory_order_release);
    }
    int blockSize() const { return data_[AudioLayerLayout::BlockSize] | (data_[AudioLayerLayout::BlockSize + 1] << 8); }
    void setBlockSize(int v)
    {
        data_[AudioLayerLayout::BlockSize] = std::uint8_t(v & 0xff);
        data_[AudioLayerLayout::BlockSize + 1] = std::uint8_t(v >> 8);
    }

private:
    ombrix::test::RawMapping mapping_;
    std::uint8_t* data_ = nullptr;
};

// The outside reader: holds the block at ReadIndex; when the next block is ready it moves there
// and frees the one it leaves (the ring's reader step), and collects it.
class TestReader {
public:
    explicit TestReader(RawAudioLayer& layer) : layer_(layer)
    {
        thread_ = std::thread([this] { run(); });
    }
    ~TestReader() { stop(); }

    void stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    // Blocks collected so far, in reading order.
    std::vector<QByteArray> blocks() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return blocks_;
    }
    std::size_t count() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return blocks_.size();
    }

private:
    void run()
    {
        namespace A = AudioLayerLayout;
        while (!stop_) {
            int count = 0;
            int size = 0;
            const int next = AudioRingHandshake::geometry(layer_.data(), count, size)
                ? AudioRingHandshake::takeNext(layer_.data(), count)
                : -1;
            if (next >= 0) {
                // The block taken is held until the next step: no writer fills it meanwhile.
                QByteArray block(reinterpret_cast<const char*>(layer_.data() + A::BlockOffset(next)), size);
                std::lock_guard<std::mutex> guard(lock_);
                blocks_.push_back(block);
                continue;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }

    RawAudioLayer& layer_;
    std::atomic<bool> stop_ {false};
    mutable std::mutex lock_;
    std::vector<QByteArray> blocks_;
    std::thread thread_;
};

} // namespace audiotest
