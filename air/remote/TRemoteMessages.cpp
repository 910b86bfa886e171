// Decoding of the playout program's broadcast messages.
#include "air/remote/TRemoteMessages.h"

#include "platform/ipc/MessageBus.h"
#include "platform/system/Registry.h"
#include "platform/system/WindowsPath.h"

#include <QFileInfo>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcRemoteMessages, "ombrix.air.gpi")

} // namespace

TRemoteMessages::TRemoteMessages(IRemoteMessageSink& Sink, QObject* Parent)
    : QObject(Parent)
    , sink_(Sink)
{
    // Every broadcast on the bus reaches HandleMessage; only the name decides, and the message's
    // number is ignored.
    connect(&ombrix::MessageBus::instance(), &ombrix::MessageBus::messageReceived, this,
        [this](quint32, const QString& name, quintptr w, qintptr p) { HandleMessage(name, w, p); });
}

bool TRemoteMessages::HandleMessage(const QString& Name, quintptr WParam, qintptr LParam)
{
    // Names match regardless of case, so "redrawthm" also refreshes the thumbnails.
    if (Name.compare(QLatin1String(RedrawName), Qt::CaseInsensitive) == 0) {
        sink_.RedrawThumbnails();
        return true;
    }
    // Any other name returns false, so the caller can pass the message on.
    if (Name.compare(QLatin1String(GpiName), Qt::CaseInsensitive) != 0)
        return false;
    const GpiMessageAction action = GpiMessageAction::Decode(WParam, LParam);
    // The page is handed to the sink before the command, so a GPI message that does both gives the
    // panels their file first.
    if (action.LoadPageForGpi)
        loadGpiPageFromRegistry(*action.LoadPageForGpi);
    if (action.Command)
        sink_.RunPanelCommand(*action.Command);
    else
        qCInfo(lcRemoteMessages, "GPI message (0x%llx, 0x%llx) names no command; ignored",
            static_cast<unsigned long long>(WParam), static_cast<unsigned long long>(LParam));
    // A GPI message counts as handled even when it names no command.
    return true;
}

void TRemoteMessages::loadGpiPageFromRegistry(int GpiNumber)
{
    // The value is read again on each GPI message, so a page named while the program runs is used.
    const auto file
        = ombrix::RegistryKey(QString::fromLatin1(GpiPageKey)).readString(QString::fromLatin1(GpiPageValue));
    if (!file || file->isEmpty())
        return;
    // A missing file loads nothing: the take then uses the panels' current files.
    if (!QFileInfo(ombrix::localPathFromStored(*file)).isFile()) {
        qCInfo(
            lcRemoteMessages, "GPI %d: page %s does not exist; panels keep their files", GpiNumber, qPrintable(*file));
        return;
    }
    // The sink gets the name as stored; only the existence check uses the local path.
    sink_.LoadGpiPage(GpiNumber, *file);
}
