// One frame of a video clip or an image sequence, fetched for a preview or an object's picture.
// A clip (".avi", ".mov") is decoded until the frame is there (the clip source bounds the wait, so
// a broken or stalled file cannot hang the caller) with its matte clip's alpha; any other file is
// a frame of a numbered picture sequence (the given file is frame 0). A frame past the end is
// replaced by the middle frame, at most frame 12.
#pragma once

#include "platform/graphics/TBitmap32.h"

#include <QByteArray>
#include <QSize>

class TVideo {
public:
    // FileName is the stored (ANSI) name; Anamorphic squeezes the frame to 0.703125 of its width.
    TVideo(const QByteArray& FileName, bool Anamorphic, int Frame);
    ~TVideo();
    TVideo(const TVideo&) = delete;
    TVideo& operator=(const TVideo&) = delete;

    // The frame, or null when the file is missing or the frame could not be had in time.
    const TBitmap32* GetBitmap() const { return frame_.Empty() ? nullptr : &frame_; }

    // Size of the clip's or sequence's frames as drawn: invalid for a missing file or a clip
    // whose format cannot be read; a sequence file that cannot be decoded has the size of the
    // failure picture that stands in for it.
    static QSize FrameSize(const QByteArray& FileName, bool Anamorphic);
    // The file of frame k of the sequence that file belongs to.
    static QString SequenceFrameFile(const QString& file, int k);

private:
    TBitmap32 frame_;
};
