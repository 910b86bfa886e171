#include "medialib/forms/RaiseOnMessage.h"

#include "platform/ipc/MessageBus.h"

#include <QWidget>

void RaiseOnMessage(QWidget& Window, const QString& MessageName)
{
    const quint32 id = ombrix::RegisterWindowMessage(MessageName);
    QObject::connect(&ombrix::MessageBus::instance(), &ombrix::MessageBus::messageReceived, &Window,
        [window = &Window, id](quint32 Id, const QString&, quintptr, qintptr) {
            if (Id != id)
                return;
            if (window->isMinimized() || !window->isVisible())
                window->showNormal();
            window->raise();
            window->activateWindow();
        });
}
