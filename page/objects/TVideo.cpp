#include "page/objects/TVideo.h"

#include "medialib/media/FrameSequence.h"
#include "medialib/media/TAviSource.h"
#include "medialib/media/TTGASource.h"
#include "platform/system/AnsiText.h"
#include "platform/system/StoredText.h"
#include "platform/system/WindowsPath.h"

#include <QFileInfo>

namespace {

bool isClip(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("avi") || suffix == QLatin1String("mov");
}

QString videoLocalPath(const QByteArray& FileName)
{
    const QString path = ombrix::localPathFromStored(ombrix::storedToUnicode(FileName));
    return !path.isEmpty() && QFileInfo::exists(path) ? path : QString();
}

} // namespace

QString TVideo::SequenceFrameFile(const QString& file, int k)
{
    return ombrix::FrameFileName(ombrix::SplitFrameSequenceName(file), k);
}

// The frame comes from the same sources the players read, so a preview shows what goes on air: a
// clip with its matte, a sequence frame through the sequence's own decoder (run-length TGA and
// TGA without a footer included), and a preview frame past a short sequence's end brought inside
// it.
TVideo::TVideo(const QByteArray& FileName, bool Anamorphic, int Frame)
{
    const QString path = videoLocalPath(FileName);
    if (path.isEmpty())
        return;
    if (isClip(path)) {
        const auto source = TAviSource::CreateForFrame(Frame, Anamorphic, path);
        if (source->OneFrameReady())
            frame_ = source->Bitmap();
    } else {
        frame_ = TTGASource::CreateForFrame(Frame, Anamorphic, path)->Bitmap();
    }
}

TVideo::~TVideo() = default;

QSize TVideo::FrameSize(const QByteArray& FileName, bool Anamorphic)
{
    const QString path = videoLocalPath(FileName);
    if (path.isEmpty())
        return {};
    if (isClip(path)) {
        const auto source = TAviSource::CreateForFormat(Anamorphic, path);
        return source->Width() > 0 && source->Height() > 0 ? QSize(source->Width(), source->Height()) : QSize();
    }
    const auto source = TTGASource::CreateForFormat(Anamorphic, path);
    return QSize(source->Width(), source->Height());
}
