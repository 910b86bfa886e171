// The broadcast messages other Ombrix programs send the playout program: "RedrawTHM" after a page
// file was saved (thumbnails may be stale) and "GPIMessage" from the control panel's GPI inputs
// and serial codes. Decoded here, acted on by the main window through IRemoteMessageSink, all on
// the main thread. The bus hands each broadcast to a program once, so no message is dropped as a
// copy: two contacts closing in the same millisecond are two takes.
#pragma once

#include "air/remote/PanelCommand.h"
#include "platform/system/SettingsKeys.h"

#include <QObject>
#include <QString>

class IRemoteMessageSink {
public:
    virtual ~IRemoteMessageSink() = default;
    // Reload the thumbnails of store panels whose files changed since they were assigned.
    virtual void RedrawThumbnails() = 0;
    // Give FileName (as stored) to every store and logo panel of GPI number GpiNumber and reload
    // their thumbnails.
    virtual void LoadGpiPage(int GpiNumber, const QString& FileName) = 0;
    virtual void RunPanelCommand(const PanelCommand& Command) = 0;
};

class TRemoteMessages : public QObject {
    Q_OBJECT
public:
    static constexpr const char* RedrawName = "RedrawTHM";
    static constexpr const char* GpiName = "GPIMessage";
    // Where a program outside the system names the page a GPI load puts into panels.
    static constexpr const char* GpiPageKey = ombrix::SettingsKeys::Root;
    static constexpr const char* GpiPageValue = "FileName";

    // Listens on the process's message bus.
    explicit TRemoteMessages(IRemoteMessageSink& Sink, QObject* Parent = nullptr);

    // One received message; true when it was one of ours.
    bool HandleMessage(const QString& Name, quintptr WParam, qintptr LParam);

private:
    void loadGpiPageFromRegistry(int GpiNumber);

    IRemoteMessageSink& sink_;
};
