/*
 * Draws a page scaled into a panel bitmap, and sequences a panel's load as two queued calls on the
 * GUI thread. Start takes a generation number from beginLoad. Each queued step runs only while the
 * QPointer still holds the panel and that generation is still current. A newer load or a clear
 * therefore makes older pending steps return.
 */
#include "editor/panels/TLoadThread.h"

#include "editor/panels/TTitlePanel.h"
#include "page/model/TFailas.h"
#include "page/model/TTitle.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>

#include <exception>

Q_DECLARE_LOGGING_CATEGORY(lcLayerPanels)

namespace editor {

bool DrawPageThumbnail(TTitle& Page, TBitmap32& Panel)
{
    // An empty panel bitmap has nothing to draw into, and the page is not rendered at all.
    if (Panel.Empty())
        return false;
    try {
        Page.Render(true, false, true, true, true);
        TBitmap32 frame;
        Page.ComposeToBitmap(frame);
        if (frame.Empty())
            return false;
        frame.SetDrawMode(DrawMode::Opaque);
        frame.SetResampler(ResamplerKind::Linear);
        Panel.Draw(Panel.BoundsRect(), frame.BoundsRect(), frame);
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcLayerPanels) << "thumbnail:" << e.what();
    } catch (...) {
        qCWarning(lcLayerPanels) << "thumbnail failed";
    }
    return false;
}

void TLoadThread::Start(TTitlePanel* Panel)
{
    if (!Panel || !Panel->FileExists())
        return;
    const QPointer<TTitlePanel> panel(Panel);
    const quint64 generation = Panel->beginLoad();
    QMetaObject::invokeMethod(
        Panel,
        [panel, generation] {
            if (!panel || !panel->loadIsCurrent(generation))
                return;
            panel->showLoading();
            // finishLoad is queued from inside the first step, so the event loop can paint
            // "Loading..." before the page is drawn.
            QMetaObject::invokeMethod(
                panel,
                [panel, generation] {
                    if (panel && panel->loadIsCurrent(generation))
                        panel->finishLoad();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

} // namespace editor
