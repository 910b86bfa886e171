// Animated graphics as numbered TGA or PNG files, one file per frame, rendered with alpha by an
// outside graphics package. The source finds the sequence from any one of its files, counts its
// frames on disk and reads frames ahead of the player (TFrameSource). Each file is read in one go
// into a reused buffer and decoded from memory.
#pragma once

#include "medialib/media/FrameSequence.h"
#include "medialib/media/TFrameSource.h"

#include <QByteArray>
#include <QString>

#include <memory>

class TTGASource : public TFrameSource {
public:
    // The players' source. Width or Height of 0 or less take frame 0's size. LastFrameTime:
    // extra deliveries of the last frame at the end of each forward pass (65535 = none). The
    // loader starts at once unless Suspended (then Resume starts it).
    static std::unique_ptr<TTGASource> Create(bool Suspended, const QString& FileName, bool Narrow, int Width,
                                              int Height, bool Loop, bool LastFrameOnAir, bool Revers,
                                              int LastFrameTime, int BufferCount);
    // One frame into Bitmap for previews and thumbnails, with a matte file applied: FrameIndex
    // when it is a frame of the sequence, else min(FrameCount / 2, 12). No loader, no ring.
    static std::unique_ptr<TTGASource> CreateForFrame(int FrameIndex, bool Narrow, const QString& FileName);
    // Just the given file in Bitmap (its size in Width and Height); FrameCount 0.
    static std::unique_ptr<TTGASource> CreateForFormat(bool Narrow, const QString& FileName);

    ~TTGASource() override;

    // Frame N into Bitmap for a page that follows a position; 0 or -1 as GetNextFrame.
    using TFrameSource::GetFrameAt;

    // The given file's name as given; empty when it does not exist.
    const QString& FileName() const { return fileName_; }
    const ombrix::FrameSequenceName& Sequence() const { return sequence_; }
    const QString& Prefix() const { return sequence_.Prefix; }
    int FirstNumber() const { return sequence_.FirstNumber; }
    int Digits() const { return sequence_.Digits; }
    const QString& Extension() const { return sequence_.Extension; }
    bool IsPng() const { return isPng_; }
    int PreviewIndex() const { return previewIndex_; }

    // The file of frame Index (wrapping around the sequence once its length is known).
    QString FrameFileName(int Index) const;
    int CountFrames() const;

    // A TGA of 24 or 32 bits per pixel from its bytes, uncompressed (type 2) or run-length
    // encoded (type 10); 24-bit pixels get alpha 255. Another depth, or data that ends early,
    // gives false and leaves Bitmap as it was. Other image types size Bitmap and decode nothing.
    static bool DecodeTga(const QByteArray& Stream, TBitmap32& Bitmap, bool Narrow);
    // A ".tga" or ".png" file (any case) by its extension; false for every other name and on
    // failure (Bitmap unchanged).
    static bool LoadTgaPngPicture(const QString& FileName, TBitmap32& Bitmap, bool Narrow);

protected:
    FetchResult fetchFrame(int Index, TBitmap32& Target) override;

private:
    TTGASource(const QString& FileName, const Settings& Settings);

    // Reads and decodes frame Index into Target (loader thread: uses the shared read buffer).
    FetchResult LoadFrame(int Index, TBitmap32& Target);

    QString fileName_;
    ombrix::FrameSequenceName sequence_;
    bool isPng_ = false;
    int previewIndex_ = 0;
    QByteArray stream_;
};
