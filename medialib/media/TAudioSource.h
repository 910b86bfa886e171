// A sound file decoded ahead of real time into blocks for the audio pump: the decoder feeds a
// grabber that cuts the 16-bit stereo PCM into a ring of ten block-sized streams, and the pump
// (TAudioThread) takes full streams out. The decoder is held back only by the grabber waiting for
// a free stream, so the ring stays full.
//
// Only 48 kHz 16-bit stereo reaches the blocks: any other format clears ConnectionOK and the
// pump idles.
#pragma once

#include "medialib/media/MediaGraph.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

typedef struct _GstSample GstSample;

class TSampleAudioGrabberCB {
public:
    static constexpr int StreamCount = 10;

    explicit TSampleAudioGrabberCB(int BlockSize);
    ~TSampleAudioGrabberCB();           // lets a waiting callback go
    TSampleAudioGrabberCB(const TSampleAudioGrabberCB&) = delete;
    TSampleAudioGrabberCB& operator=(const TSampleAudioGrabberCB&) = delete;

    int BlockSize() const { return blockSize_; }

    // The sample callback, on the decoder's streaming thread: checks the format, then appends the
    // data to the streams, waiting for free ones. Gives up when stopped or flushed.
    void SampleCB(GstSample* Sample);
    // True when Caps are 48 kHz 16-bit stereo interleaved PCM; clears ConnectionOK otherwise.
    bool CheckFormat(GstSample* Sample);
    // Copies the stream at ReadSlot into Stream (BlockSize bytes, a partial block's tail zero)
    // when it is full, or with Partial when it holds any data; frees it and moves on.
    bool ReadBlock(QByteArray& Stream, bool Partial);

    std::atomic<bool> Stopping {false};
    std::atomic<bool> ConnectionOK {false};
    // The decoder has delivered its last sample; cleared when it starts again.
    std::atomic<bool> Ended {false};
    // Bumped before a flushing seek: a callback waiting for a free stream drops what is left of
    // its sample, since the seek discards it anyway.
    std::atomic<int> FlushGeneration {0};

private:
    struct Stream {
        QByteArray data;
        int used = 0;
        bool free = true;
    };
    int blockSize_;
    // The streams are shared by the streaming thread and the pump; a stream's bytes and flag change
    // together under this lock, never held while waiting.
    std::mutex lock_;
    std::array<Stream, StreamCount> streams_;
    int readSlot_ = 0;
    int writeSlot_ = 0;
    const void* checkedCaps_ = nullptr;
};

class TAudioSource : public TMediaGraph {
    Q_OBJECT
public:
    // Decodes FileName into blocks of BlockSize bytes; its graph events go to NotifyWindow as
    // MediaMessages::AudioSlot1.
    TAudioSource(const QString& FileName, QObject* NotifyWindow, bool Loop, bool Paused, int BlockSize);
    ~TAudioSource() override;

    const QString& FileName() const { return fileName_; }
    int BlockSize() const { return blockSize_; }
    TSampleAudioGrabberCB& GrabberCB() { return *grabber_; }

    void CloseGraph();

protected:
    void beforeFlush() override;

private:
    bool BuildGraph(bool Paused);
    bool buildChain(const QString& fileName, bool paused);

    QString fileName_;
    int blockSize_;
    std::unique_ptr<TSampleAudioGrabberCB> grabber_;
};
