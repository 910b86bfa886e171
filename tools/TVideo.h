// A numbered frame sequence as the viewer and cropper see it: the opened file is frame 0, and
// every trailing digit of its name counts towards the number. Frames are read one at a time into
// the sequence's own bitmap.
#pragma once

#include "platform/graphics/TBitmap32.h"
#include "tools/ExportUnit.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace framescope {

class TVideo {
public:
    // Parses F and counts the frames on disk, then reads frame 0 (First). Alpha is not used.
    explicit TVideo(const QString& F, bool Alpha = true);
    TVideo(const TVideo&) = delete;
    TVideo& operator=(const TVideo&) = delete;

    // Position 0 and frame 0 into B, or into Bitmap when B is null.
    ExportUnit::FileResult First(TBitmap32* B = nullptr);
    // The next frame into Bitmap; after the last one the sequence starts again.
    ExportUnit::FileResult Next();
    // Frame into Bitmap (or B). A frame file that cannot be opened leaves the bitmap as it was.
    ExportUnit::FileResult GetBitmap(int Frame, TBitmap32* B = nullptr);
    QString TGAFileName(int Frame) const;

    QString TGAName;       // path up to the last '.', trailing digits removed
    QString TGAExt;        // extension with its dot
    int TGANr = 0;         // number of trailing digits (0: a single picture)
    int TGAFirst = 0;      // the number they spell; 255 when it is not a valid 32-bit number
    bool fPNG = false;
    std::uint16_t Count = 1;
    std::uint16_t Position = 0;
    std::unique_ptr<TBitmap32> Bitmap;   // none until a frame was read

    // Frame indexes are 16-bit.
    static constexpr int MaxFrames = 65535;
};

} // namespace framescope
