/*
 * Supplies the default animation hooks and the shared clip warning text. AnimationHooks() holds
 * one hook set, built on its first call with the field effect renderer and the media library clip
 * opener; ShowTimedMessage stays empty until a program sets it. OpenClipSource picks a frame
 * source by file suffix and hands it back only once it has frames and has buffered.
 */
#include "players/animation/AnimationHooks.h"

#include "medialib/media/TAviSource.h"
#include "medialib/media/TTGASource.h"
#include "page/fields/FieldType.h"
#include "page/model/TGrafika.h"
#include "platform/system/AnsiText.h"
#include "platform/system/StoredText.h"
#include "platform/system/WindowsPath.h"

#include <QFileInfo>

TAnimationHooks& AnimationHooks()
{
    // A function-local static is built once, on the first call, so every caller shares the same
    // hooks and sees any changes made to them.
    static TAnimationHooks hooks {FieldEffectFrame, OpenClipSource};
    return hooks;
}

QString ClipFailureMessage(const QString& FileName, const QString& Reason)
{
    // Only the file name part is shown, so "C:/clips/intro.avi" with reason "no codec" reads "Clip
    // intro.avi cannot be played: no codec".
    return QStringLiteral("Clip %1 cannot be played: %2").arg(QFileInfo(FileName).fileName(), Reason);
}

bool FieldEffectFrame(FieldType& Field)
{
    return Field.RenderEffectFrame(false);
}

bool CutEffectFrame(FieldType& Field)
{
    // An inactive field has nothing to finish, so it reports no change. An active one ends its
    // cycle and reports one change, so the picture from its refresh is recomposed once.
    if (!Field.EffectActive)
        return false;
    Field.SetEffectActive(false);
    return true;
}

std::unique_ptr<TFrameSource> OpenClipSource(TGrafika& Object)
{
    const QString file = ombrix::localPathFromStored(ombrix::storedToUnicode(Object.FileName));
    // The suffix is lower-cased, so "INTRO.AVI" and "Intro.Mov" also reach TAviSource.
    const QString suffix = QFileInfo(file).suffix().toLower();
    std::unique_ptr<TFrameSource> source;
    if (suffix == QLatin1String("avi") || suffix == QLatin1String("mov")) {
        source = TAviSource::Create(file, Object.GetAnamorphic(), -1, -1, Object.GetLoop(), Object.GetLoopToEnd(),
            Object.GetRevers(), Object.GetLastFrameTime(), TFrameSource::PlayerBufferCount);
    } else if (suffix == QLatin1String("tga") || suffix == QLatin1String("png")) {
        source = TTGASource::Create(false, file, Object.GetAnamorphic(), -1, -1, Object.GetLoop(),
            Object.GetLoopToEnd(), Object.GetRevers(), Object.GetLastFrameTime(), TFrameSource::PlayerBufferCount);
    }
    // A source that opens but holds no frames is treated like an unplayable file, so the caller
    // gets null in both cases.
    if (source && source->FrameCount() <= 0)
        return nullptr;
    // Waiting here means the player's first GetNextFrame finds frames already read ahead.
    if (source)
        source->WaitBuffered();
    return source;
}
