/*
 * Turns one file name into the names of every frame of its numbered sequence and counts the frames
 * on disk. SplitFrameSequenceName cuts a name into prefix, number and extension, FrameFileName
 * joins them again for any frame, and CountFrames probes those names for existence.
 */
#include "medialib/media/FrameSequence.h"

#include "medialib/settings/WideStrings.h"
#include "platform/system/WindowsPath.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int MaxNumberDigits = 8;
constexpr int ProbeStep = 200;
// Above any number a file name can carry (8 digits) plus any index a probe reaches, so the
// arithmetic below never overflows even when asked about an endless sequence.
constexpr int MaxProbeIndex = std::numeric_limits<int>::max() / 4;

} // namespace

namespace ombrix {

FrameSequenceName SplitFrameSequenceName(const QString& FileName)
{
    FrameSequenceName name;
    // Start of the file's own name: one past the last slash of either kind, or 0 when there is
    // none, since lastIndexOf gives -1.
    const int nameStart = std::max(FileName.lastIndexOf(u'/'), FileName.lastIndexOf(u'\\')) + 1;
    const int dot = FileName.lastIndexOf(u'.');
    QString prefix = FileName;
    if (dot >= nameStart) {
        prefix = FileName.left(dot);
        name.Extension = FileName.mid(dot);
    }
    int digits = 0;
    // Stops at 8 digits and never reaches into the folder; "logo_0010" gives 4 digits, number 10
    // and prefix "logo_".
    while (digits < MaxNumberDigits && digits < prefix.size() - nameStart) {
        const QChar c = prefix.at(prefix.size() - 1 - digits);
        if (c < u'0' || c > u'9')
            break;
        ++digits;
    }
    name.Digits = digits;
    name.FirstNumber = digits > 0 ? prefix.right(digits).toInt() : 0;
    name.Prefix = prefix.left(prefix.size() - digits);
    return name;
}

QString ZeroPadNumber(int Number, int Width)
{
    return QStringLiteral("%1").arg(Number, std::max(Width, 0), 10, QChar(u'0'));
}

QString FrameFileName(const FrameSequenceName& Sequence, int Index, int FrameCount)
{
    if (FrameCount > 0)
        Index = ((Index % FrameCount) + FrameCount) % FrameCount;
    return Sequence.Prefix + ZeroPadNumber(Sequence.FirstNumber + Index, Sequence.Digits) + Sequence.Extension;
}

int CountFrames(const std::function<bool(int Index)>& Exists)
{
    int found = 0;
    int step = ProbeStep;
    int index = ProbeStep;
    // Ends when the step has halved to 0 and index falls back onto found; with frame 0 alone,
    // probes at 200, 100, 50, 25, 12, 6, 3 and 1 all fail and 1 is returned.
    while (index != found) {
        if (index < MaxProbeIndex && Exists(index)) {
            found = index;
            index += step;
        } else {
            step /= 2;
            index = found + step;
        }
    }
    return found + 1;
}

int CountFrames(const FrameSequenceName& Sequence)
{
    return CountFrames([&Sequence](int index) {
        return FileExistsW(localPathFromStored(FrameFileName(Sequence, index)));
    });
}

} // namespace ombrix
