// What the frame-sequence viewer does, without its window: open a sequence, find the area its
// frames use (pixels with non-zero alpha, over every frame), keep the crop rectangle, and cut
// every frame to it as a new numbered sequence. The form shows frames through a callback.
#pragma once

#include "platform/graphics/TBitmap32.h"
#include "tools/TVideo.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace framescope {

// Inclusive pixel coordinates, as the edits show them.
struct CropRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    bool operator==(const CropRect&) const = default;
};

class FramescopeModel {
public:
    // Called with each frame as it is read, and the slider position it belongs to.
    using FrameShown = std::function<void(const TBitmap32& frame, int position)>;

    struct Result {
        bool ok = true;
        QString error;
    };

    struct CropSettings {
        QString Template = QStringLiteral("[F]Crop_[N][C].tga");
        int StartAt = 0;
        int Digits = 4;
        bool Png = false;
    };

    // Drops the open sequence and the report, then opens FileName. False (and no sequence) when
    // its first frame cannot be read or has no pixels.
    bool OpenSequence(const QString& FileName);
    // Reads every frame once, showing each, and finds the used area: the report lines, the crop
    // rectangle. A read error ends it and drops the sequence.
    Result MeasureSequence(const FrameShown& show);
    // The frame at a slider position into the sequence's bitmap.
    Result ShowFrame(int position);
    // Writes every frame cut to the crop rectangle; FirstFile gets the new sequence's first file.
    Result CropAndSave(const CropSettings& settings, const FrameShown& show, QString* FirstFile);
    void CloseSequence();

    TVideo* Video() const { return video_.get(); }
    int FrameWidth() const;
    int FrameHeight() const;
    const QStringList& Report() const { return report_; }

    const CropRect& fR() const { return fR_; }
    void SetCropRect(const CropRect& r) { fR_ = r; }
    // A dragged rectangle in frame coordinates, kept inside the current frame and rounded.
    CropRect ClampToFrame(double left, double top, double right, double bottom) const;

    // The template with its first "[F]" replaced by the sequence's folder (with its separator)
    // and its first "[N]" by the sequence's name without folder and digits.
    QString ExpandTemplate(const QString& Template) const;
    // The first "[C]" replaced by Counter, zero-padded to Digits.
    static QString CounterFileName(const QString& Expanded, int Counter, int Digits);
    // Text's extension (after the last '.' of its file name) replaced by Ext, or Ext appended.
    static QString ChangeFileExt(const QString& Text, const QString& Ext);
    // "0.##": at most two decimals, no trailing zeros.
    static QString FormatPercent(double value);

private:
    std::unique_ptr<TVideo> video_;
    QStringList report_;
    CropRect fR_;
};

} // namespace framescope
