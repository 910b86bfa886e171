/*
 * Splits the opened file name into stem, trailing digits and extension, counts the numbered files
 * that follow it, and reads frames by index. Position is the playback cursor that First and Next
 * move, and GetBitmap reads any index without moving it.
 */
#include "tools/TVideo.h"

#include "medialib/media/FrameSequence.h"
#include "platform/system/WindowsPath.h"

#include <QFileInfo>

#include <limits>

namespace framescope {

namespace {

constexpr int InvalidFirstNumber = 255;

} // namespace

TVideo::TVideo(const QString& F, bool /*Alpha*/)
{
    // The extension is looked for in the file's own name, never in a folder's.
    const int nameStart = int(std::max(F.lastIndexOf(QLatin1Char('/')), F.lastIndexOf(QLatin1Char('\\')))) + 1;
    const int dot = int(F.lastIndexOf(QLatin1Char('.')));
    // For example, "shot0007.tga" gives "shot0007" and ".tga". A dot that appears only in a folder
    // name, as in "a.b/shot", leaves the extension empty.
    if (dot >= nameStart) {
        TGAName = F.left(dot);
        TGAExt = F.mid(dot);
    } else {
        TGAName = F;
    }
    QString digits;
    while (!TGAName.isEmpty() && TGAName.back() >= QLatin1Char('0') && TGAName.back() <= QLatin1Char('9')) {
        digits.prepend(TGAName.back());
        TGAName.chop(1);
    }
    TGANr = int(digits.size());
    fPNG = TGAExt.toUpper() == QLatin1String(".PNG");
    if (TGANr > 0) {
        bool ok = false;
        const int first = digits.toInt(&ok);
        // For example, digits "0007" give TGANr 4 and TGAFirst 7.
        TGAFirst = ok ? first : InvalidFirstNumber;
        // A number past the 32-bit range cannot name a frame.
        const qint64 lastIndex = std::min<qint64>(MaxFrames - 1, std::numeric_limits<int>::max() - qint64(TGAFirst));
        // An index counts only within that limit and when its file exists. With no digits, Count
        // stays 1.
        Count = std::uint16_t(ombrix::CountFrames([this, lastIndex](int index) {
            return index <= lastIndex && QFileInfo(ombrix::localPathFromStored(TGAFileName(index))).isFile();
        }));
    }
    First();
}

ExportUnit::FileResult TVideo::First(TBitmap32* B)
{
    Position = 0;
    return GetBitmap(0, B);
}

ExportUnit::FileResult TVideo::Next()
{
    ++Position;
    // Running past Count wraps to frame 0 through First.
    if (Position >= Count)
        return First();
    return GetBitmap(Position);
}

ExportUnit::FileResult TVideo::GetBitmap(int Frame, TBitmap32* B)
{
    TBitmap32 frame;
    TBitmap32* target = B ? B : Bitmap.get();
    if (!target)
        target = &frame;
    const QString name = ombrix::localPathFromStored(TGAFileName(Frame));
    ExportUnit::FileResult result
        = fPNG ? ExportUnit::LoadPNGFile(name, *target) : ExportUnit::LoadTGAFile(name, *target);
    // The first successful read without B moves the local bitmap into Bitmap, and later reads load
    // into Bitmap directly.
    if (!B && !Bitmap && result.ok())
        Bitmap = std::make_unique<TBitmap32>(std::move(frame));
    return result;
}

QString TVideo::TGAFileName(int Frame) const
{
    if (TGANr == 0)
        return TGAName + TGAExt;
    // For example, TGAFirst 7, frame 3 and TGANr 4 give "shot0010.tga".
    return TGAName + ombrix::ZeroPadNumber(TGAFirst + Frame, TGANr) + TGAExt;
}

} // namespace framescope
