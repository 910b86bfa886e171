/*
 * Drives a frame sequence without any window. OpenSequence loads a TVideo and starts the report.
 * MeasureSequence walks every frame to find the rectangle of pixels with non-zero alpha and stores
 * it as fR_. CropAndSave cuts each frame to fR_ and writes the result as a new numbered sequence.
 * Between measuring and cutting, the rectangle can be replaced through SetCropRect and
 * ClampToFrame, and the file-name helpers expand the "[F]", "[N]" and "[C]" tags of the output
 * template. Each call that reads frames moves the TVideo's Position and bitmap, so afterwards the
 * last frame read is the one held.
 */
#include "tools/FramescopeModel.h"

#include "medialib/media/FrameSequence.h"
#include "platform/system/WindowsPath.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace framescope {

namespace {

// Added to a cut frame's name while the frames are being written.
const QString TemporarySuffix = QStringLiteral(".part");

// Returns the index just past the last '/' or '\\', so either separator works, and 0 when there is
// none: "a/b\\c.tga" gives 4.
int fileNameStart(const QString& path)
{
    return int(std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')))) + 1;
}

// Only the first occurrence is replaced; a second copy of the tag stays as typed.
QString replaceFirst(QString text, const QString& tag, const QString& with)
{
    const qsizetype at = text.indexOf(tag);
    if (at >= 0)
        text.replace(at, tag.size(), with);
    return text;
}

} // namespace

bool FramescopeModel::OpenSequence(const QString& FileName)
{
    // The old sequence and report go first, so a failed open keeps nothing of the previous
    // sequence.
    report_.clear();
    video_.reset();
    auto video = std::make_unique<TVideo>(FileName);
    // A sequence whose first frame did not load or is empty is refused, and video_ stays null.
    if (!video->Bitmap || video->Bitmap->Empty())
        return false;
    video_ = std::move(video);
    report_ << QStringLiteral("Video Width : %1   Video Height : %2").arg(FrameWidth()).arg(FrameHeight());
    return true;
}

int FramescopeModel::FrameWidth() const
{
    return video_ && video_->Bitmap ? video_->Bitmap->Width() : 0;
}

int FramescopeModel::FrameHeight() const
{
    return video_ && video_->Bitmap ? video_->Bitmap->Height() : 0;
}

FramescopeModel::Result FramescopeModel::MeasureSequence(const FrameShown& show)
{
    if (!video_)
        return {false, QStringLiteral("No sequence is open")};
    const int width = FrameWidth();
    const int height = FrameHeight();
    // The bounds start inverted (left at the right edge, right at 0), so the first used pixel sets
    // all four through min and max.
    int left = width - 1;
    int top = height - 1;
    int right = 0;
    int bottom = 0;
    bool found = false;

    QElapsedTimer timer;
    timer.start();
    // Frame 0 is already loaded by opening, so each later frame is fetched with Next. Only an
    // Error status stops the walk; after an Unreadable read the bitmap is measured as it then
    // stands.
    for (int i = 0; i < video_->Count; ++i) {
        if (i > 0) {
            const ExportUnit::FileResult read = video_->Next();
            if (read.status == ExportUnit::FileStatus::Error) {
                video_.reset();
                return {false, read.error};
            }
        }
        const TBitmap32& frame = *video_->Bitmap;
        if (show)
            show(frame, i);
        // Used pixels: alpha above 0, i.e. a value above 0xFFFFFF.
        for (int y = 0; y < frame.Height(); ++y) {
            const Color32* row = frame.ScanLine(y);
            int first = -1;
            int last = -1;
            for (int x = 0; x < frame.Width(); ++x) {
                if (row[x] > 0xFFFFFFu) {
                    if (first < 0)
                        first = x;
                    last = x;
                }
            }
            // Rows without a used pixel do not widen the rectangle.
            if (first < 0)
                continue;
            found = true;
            left = std::min(left, first);
            right = std::max(right, last);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    // At least one nanosecond, so the FPS division below never divides by zero.
    const qint64 nanoseconds = std::max<qint64>(timer.nsecsElapsed(), 1);

    if (!found) {
        // Nothing is used: the whole frame stays the crop area.
        left = 0;
        top = 0;
        right = width - 1;
        bottom = height - 1;
    }
    // Widens the area by one pixel on each side, clamped to the frame. A used span of 10..20 in a
    // 100-wide frame becomes 9..21; one starting at 0 stays at 0.
    left = std::max(left - 1, 0);
    top = std::max(top - 1, 0);
    right = std::min(right + 1, width - 1);
    bottom = std::min(bottom + 1, height - 1);

    // Percent is the share of the frame cut away. A 50 x 40 crop of a 100 x 80 frame keeps 2000 of
    // 8000 pixels, giving 75.
    const double area = double(right - left + 1) * double(bottom - top + 1);
    const double percent = 100.0 - area * 100.0 / (double(width) * double(height));
    const double milliseconds = double(nanoseconds) / 1.0e6;
    report_ << QStringLiteral("Title Area (Left:%1 Top:%2 Right:%3 Bottom:%4)").arg(left).arg(top).arg(right).arg(bottom)
            << QStringLiteral("Optimized Width : %1   Height : %2").arg(right - left + 1).arg(bottom - top + 1)
            << QStringLiteral("Percent :%1").arg(FormatPercent(percent))
            << QStringLiteral("Load Time : %1 ms").arg(std::llround(milliseconds))
            << QStringLiteral("Load FPS : %1").arg(std::llround(double(video_->Count) * 1000.0 / milliseconds));
    // The crop rectangle is set only after a complete walk; an early return leaves the previous
    // fR_.
    fR_ = {left, top, right, bottom};
    return {};
}

FramescopeModel::Result FramescopeModel::ShowFrame(int position)
{
    if (!video_ || position < 0 || position >= video_->Count)
        return {false, QStringLiteral("No such frame")};
    // Position is set before GetBitmap, so the TVideo's own position stays in step with the
    // slider.
    video_->Position = std::uint16_t(position);
    const ExportUnit::FileResult read = video_->GetBitmap(position);
    if (read.status == ExportUnit::FileStatus::Error)
        return {false, read.error};
    return {};
}

CropRect FramescopeModel::ClampToFrame(double left, double top, double right, double bottom) const
{
    // With an empty or missing frame the upper bound is 0, so every coordinate clamps to 0.
    const double maxX = std::max(FrameWidth() - 1, 0);
    const double maxY = std::max(FrameHeight() - 1, 0);
    // Clamps first, then rounds to nearest: 12.6 gives 13, -3 gives 0, and 900.2 in a 720-wide
    // frame gives 719.
    auto clamp = [](double v, double hi) { return int(std::lround(std::clamp(v, 0.0, hi))); };
    return {clamp(left, maxX), clamp(top, maxY), clamp(right, maxX), clamp(bottom, maxY)};
}

QString FramescopeModel::ExpandTemplate(const QString& Template) const
{
    // With no sequence open, both tags are replaced by empty text.
    const QString prefix = video_ ? video_->TGAName : QString();
    const int nameStart = fileNameStart(prefix);
    // "[F]" gets the folder with its trailing separator and "[N]" the rest of TGAName. With
    // TGAName "C:/clips/Intro_", "[F]Crop_[N][C].tga" becomes "C:/clips/Crop_Intro_[C].tga".
    QString text = replaceFirst(Template, QStringLiteral("[F]"), prefix.left(nameStart));
    return replaceFirst(text, QStringLiteral("[N]"), prefix.mid(nameStart));
}

QString FramescopeModel::CounterFileName(const QString& Expanded, int Counter, int Digits)
{
    return replaceFirst(Expanded, QStringLiteral("[C]"), ombrix::ZeroPadNumber(Counter, Digits));
}

QString FramescopeModel::ChangeFileExt(const QString& Text, const QString& Ext)
{
    const int dot = int(Text.lastIndexOf(QLatin1Char('.')));
    // A dot counts only when it lies in the file-name part, so a dotted folder is kept whole:
    // "a.b/c" with ".tga" gives "a.b/c.tga".
    if (dot >= fileNameStart(Text))
        return Text.left(dot) + Ext;
    return Text + Ext;
}

QString FramescopeModel::FormatPercent(double value)
{
    // Formats with two decimals, then drops trailing zeros and a bare point: 12.50 becomes "12.5"
    // and 3.00 becomes "3". A tiny negative value formats as "-0.00", which ends as "-0" and is
    // shown as "0".
    QString text = QString::number(value, 'f', 2);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

FramescopeModel::Result FramescopeModel::CropAndSave(const CropSettings& settings, const FrameShown& show,
                                                     QString* FirstFile)
{
    if (!video_)
        return {false, QStringLiteral("No sequence is open")};
    // width() and height() are right-left+1 and bottom-top+1, so they fall below 1 only when right
    // < left or bottom < top.
    if (fR_.width() < 1 || fR_.height() < 1)
        return {false, QStringLiteral("The crop area is empty: Right must not be less than Left, nor Bottom less than Top")};

    const QString expanded = ExpandTemplate(settings.Template);
    // This is the folder part of the expanded template; QDir::mkdir makes only its last level, so
    // the parent must already exist.
    const QString folder = expanded.left(fileNameStart(expanded));
    if (!folder.isEmpty()) {
        const QString localFolder = ombrix::localPathFromStored(folder);
        if (!QDir(localFolder).exists() && !QDir().mkdir(localFolder))
            return {false, QStringLiteral("Cannot create the folder %1").arg(localFolder)};
    }

    // Each cut frame goes to a temporary file beside its name, and all are renamed once every
    // frame has been read: a template that names the source frames themselves (such as
    // "[F][N][C].tga" with another start number) would otherwise overwrite a frame before it is
    // read. A failure on the way removes the temporaries and leaves the source as it was.
    QStringList finals;      // in writing order, each once (without "[C]" all frames share one)
    // written keeps finals free of repeats, so a template without "[C]" renames its single
    // temporary once, after every frame has overwritten it.
    QSet<QString> written;
    const auto removeTemporaries = [&finals] {
        for (const QString& name : finals)
            QFile::remove(name + TemporarySuffix);
    };

    // One target bitmap of the crop size is reused for every frame.
    TBitmap32 target(fR_.width(), fR_.height());
    // A QRect built from two corner points is inclusive, like CropRect.
    const QRect source(QPoint(fR_.left, fR_.top), QPoint(fR_.right, fR_.bottom));
    for (int i = 1; i <= video_->Count; ++i) {
        video_->Position = std::uint16_t(i - 1);
        const ExportUnit::FileResult read = video_->GetBitmap(i - 1);
        if (read.status == ExportUnit::FileStatus::Error) {
            removeTemporaries();
            return {false, read.error};
        }
        TBitmap32& frame = *video_->Bitmap;
        if (show)
            show(frame, i - 1);
        // A frame smaller than the rectangle must not leave the previous frame's pixels behind.
        target.Clear(0);
        // The copy is drawn with the frame in Opaque draw mode, and the frame's own mode is
        // restored afterwards so its later drawing is unchanged.
        const ::DrawMode mode = frame.DrawMode();
        frame.SetDrawMode(DrawMode::Opaque);
        target.Draw(0, 0, source, frame);
        frame.SetDrawMode(mode);
        // The counter runs from StartAt: with StartAt 10, the third frame (i = 3) gets 12.
        const QString name
            = ombrix::localPathFromStored(CounterFileName(expanded, settings.StartAt + i - 1, settings.Digits));
        if (!written.contains(name)) {
            written.insert(name);
            finals << name;
        }
        const QString temporary = name + TemporarySuffix;
        // TGA output is always written run-length.
        const ExportUnit::FileResult saved = settings.Png ? ExportUnit::SavePNGFile(temporary, target)
                                                          : ExportUnit::SaveTGAFile(temporary, target, true);
        if (!saved.ok()) {
            removeTemporaries();
            return {false, saved.error};
        }
    }
    // The renames start only after every frame has been read and written, and go in writing order.
    for (qsizetype i = 0; i < finals.size(); ++i) {
        // rename() replaces an existing file in one step, so a frame is never missing on disk.
        std::error_code error;
        std::filesystem::rename(QFile::encodeName(finals[i] + TemporarySuffix).toStdString(),
                                QFile::encodeName(finals[i]).toStdString(), error);
        if (error) {
            const QString text = QStringLiteral("Cannot write %1: %2")
                                     .arg(finals[i], QString::fromLocal8Bit(error.message().c_str()));
            // After a failed rename, the temporaries from i onward are removed; files already
            // renamed stay in place.
            for (qsizetype j = i; j < finals.size(); ++j)
                QFile::remove(finals[j] + TemporarySuffix);
            return {false, text};
        }
    }
    // FirstFile is built from the template without localPathFromStored, so it holds the first name
    // in its stored form.
    if (FirstFile)
        *FirstFile = CounterFileName(expanded, settings.StartAt, settings.Digits);
    return {};
}

void FramescopeModel::CloseSequence()
{
    video_.reset();
    report_.clear();
}

} // namespace framescope
