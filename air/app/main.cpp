// The playout program: one copy per user session. A second start asks the running copy to come
// to the front and ends at once. While it runs it holds "OmbrixTHM", which tells the editor that
// somebody wants to hear about saved pages.
#include "air/dialogs/TReklama.h"
#include "air/forms/TMainForm.h"
#include "air/news/TNewsForm.h"
#include "air/panels/TTitlePanel.h"
#include "air/sequencer/TPlayList.h"
#include "air/sequencer/TemporaryPanels.h"
#include "medialib/layers/TMemoryLayer.h"
#include "platform/ipc/MessageBus.h"
#include "platform/ipc/NamedMutex.h"
#include "players/animation/TPlayAnimation.h"
#include "players/flash/TFlashForm.h"
#include "players/scroll/TRunScroll.h"
#include "players/timecrawl/TRunTXTTimeCrawl.h"
#include "players/tga/TRunTGAVideo.h"
#include "players/video/TRunVideo.h"
#include "platform/system/FrameMemory.h"
#include "platform/system/StopSignals.h"
#include "platform/system/RuntimeDirectory.h"
#include "platform/system/TimeFormats.h"

#include <QApplication>
#include <QLocale>
#include <QSessionManager>
#include <QTimer>

#include <cstdio>
#include <cstring>


namespace {

std::unique_ptr<ombrix::NamedMutex> holdMutex(const char* name, bool& existed)
{
    int error = 0;
    auto mutex = ombrix::NamedMutex::createOrOpen(QString::fromLatin1(name), existed, error);
    if (!mutex)
        std::fprintf(stderr, "OmbrixAir: %s: %s\n", name, std::strerror(error));
    return mutex;
}

} // namespace

int main(int argc, char** argv)
{
    // First of all: a stop request (the session ends, Ctrl+C, kill) that comes while the program
    // starts is kept and served once the window runs, instead of killing the program.
    ombrix::catchStopSignals();
    ombrix::KeepFrameMemory();
    // Before Qt starts: it would warn about an unset XDG_RUNTIME_DIR otherwise.
    ombrix::useRuntimeDirectory();
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QString::fromLatin1(air::TMainForm::Title));
    // Numbers and times the operator reads and the files hold are written the same way on
    // every machine.
    QLocale::setDefault(QLocale::c());
    ombrix::SetShortTimeFormat(QString::fromLatin1(ombrix::FixedTimeFormat));
    ombrix::SetLongTimeFormat(QString::fromLatin1(ombrix::FixedTimeFormat));

    // A stop request closes the window as the Exit button does, but never with a question: nobody
    // is there to answer it. Received before anything else is held; one that came while starting
    // is served once the window runs.
    air::TMainForm* window = nullptr;
    bool stopRequested = false;
    ombrix::installStopSignals(&app, [&window, &stopRequested] {
        stopRequested = true;
        if (window)
            window->EndSession();
    });

    ombrix::RegisterWindowMessage(QString::fromLatin1(air::TMainForm::AppMessageName));
    bool thmExisted = false;
    const auto thumbnailMutex = holdMutex("OmbrixTHM", thmExisted);
    bool existed = false;
    const auto instanceMutex = holdMutex(air::TMainForm::InstanceMutexName, existed);
    if (!instanceMutex)
        return 1;
    if (existed) {
        ombrix::MessageBus::instance().broadcast(QString::fromLatin1(air::TMainForm::AppMessageName), 0, 0);
        return 0;
    }

    RegisterScrollPlayers();
    RegisterAnimationPlayer();
    RegisterTimedCrawlPlayer();
    RegisterFlashPlayer();
    RegisterNewsPlayer();
    RegisterVideoPlayer();
    RegisterTgaSequencePlayer();
    // The play list writes layer 0 through the take's layer queue; the hidden panels of
    // its row takes belong to the main window, since their players outlive the list's window.
    air::TMainForm::SetPlayListFactory([](QWidget* parent) -> std::unique_ptr<IPlayList> {
        auto* form = qobject_cast<air::TMainForm*>(parent);
        if (!form)
            return nullptr;
        auto* panels = form->findChild<TemporaryPanels*>(QString(), Qt::FindDirectChildrenOnly);
        if (!panels) {
            panels = new TemporaryPanels(form);
            panels->InUse = [take = &form->Take()](const TTitlePanel* panel) { return take->PanelInUse(panel); };
        }
        return std::make_unique<TPlayList>(form, &form->Take().Queue(), panels);
    });

    auto splash = std::make_unique<TReklama>(QString::fromLatin1(air::TMainForm::Title));
    app.processEvents();

    OpenOutputLayers(2000);

    int result = 0;
    {
        air::TMainForm form;

        window = &form;
        QObject::connect(&app, &QGuiApplication::commitDataRequest, &form,
                         [&form](QSessionManager&) { form.EndSession(); });

        form.show();
        splash.reset();
        // Without a screen nobody can click: a demonstration names the panel of the first store
        // to take once the window is up.
        bool takeGiven = false;
        const int takePanel = qEnvironmentVariableIntValue("OMBRIX_AIR_TAKE", &takeGiven);
        if (takeGiven && takePanel >= 0 && takePanel < 25) {
            QTimer::singleShot(1000, &form, [&form, takePanel] {
                const auto panels = form.StorePanels(0);
                if (std::size_t(takePanel) < panels.size())
                    form.ImageClick(panels[std::size_t(takePanel)]);
            });
        }
        // A stop that came while starting has closed the window already; there is nothing to run.
        if (!stopRequested)
            result = app.exec();
        window = nullptr;
    }
    CloseOutputLayers();
    return result;
}
