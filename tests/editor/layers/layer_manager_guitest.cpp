// The "Objects" window over a page: rows and buttons follow the list's state, a click on a row
// selects it, and the placement is kept under the editor's key.
#include "editor/layers/TLayerManager.h"
#include "page/model/TFailas.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"
#include "support/PlacesKept.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QFrame>
#include <QMouseEvent>
#include <QToolButton>

#include <optional>

#include <gtest/gtest.h>

namespace {

TEST(LayerForm, RowsButtonsAndPlacement)
{
    ombrix::test::freshConfigDir();
    // Placed as on a desktop: an offscreen run stores no place (below).
    std::optional<ombrix::test::PlacesKept> kept(std::in_place);
    TFailas failas;
    failas.ShowMessages = false;
    TTitle& page = *failas.Title;
    TGrafika* clock = page.InsertClock(QRect(QPoint(10, 10), QPoint(109, 109)), nullptr);
    TGrafika* box = page.InsertShape(QRect(QPoint(200, 10), QPoint(299, 60)), nullptr);
    ASSERT_TRUE(clock && box);

    QWidget owner;
    {
        TLayerForm form(&owner, &failas);
        EXPECT_EQ(form.windowTitle(), "Objects");
        EXPECT_FALSE(form.LoadPlacement());
        form.Manager->ShowRows();
        form.show();
        QCoreApplication::processEvents();
        TLayerManager& manager = *form.Manager;
        ASSERT_EQ(manager.Model.Rows().size(), 2u);
        EXPECT_FALSE(manager.btDelete->isEnabled());

        // A click on the back-most row selects it: it may go up, not down.
        int selected = -1;
        manager.Model.OnSelect = [&](int row) { selected = row; };
        QList<QFrame*> rows = manager.Box->findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly);
        rows.erase(std::remove_if(rows.begin(), rows.end(), [](QFrame* f) { return !f->isVisible(); }), rows.end());
        ASSERT_EQ(rows.size(), 2);
        QFrame* back = rows[0]->y() > rows[1]->y() ? rows[0] : rows[1];
        const QPointF inside(back->width() - 5, back->height() / 2);
        QMouseEvent press(QEvent::MouseButtonPress, inside, back->mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(back, &press);
        QCoreApplication::processEvents();
        EXPECT_EQ(selected, 1);
        EXPECT_EQ(manager.Model.Rows()[1].Grafika, clock);
        EXPECT_TRUE(manager.btUp->isEnabled());
        EXPECT_FALSE(manager.btDown->isEnabled());
        EXPECT_TRUE(manager.btDelete->isEnabled());
        form.move(40, 50);
        form.resize(370, 250);
    }
    {
        TLayerForm again(&owner, &failas);
        EXPECT_TRUE(again.LoadPlacement());
        EXPECT_EQ(again.pos(), QPoint(40, 50));
        EXPECT_EQ(again.size(), QSize(370, 250));
        // Without a display the window is laid out on a screen nobody sees: its place stays stored.
        kept.reset();
        again.move(5, 6);
        again.resize(200, 150);
    }
    TLayerForm third(&owner, &failas);
    EXPECT_TRUE(third.LoadPlacement());
    EXPECT_EQ(third.pos(), QPoint(40, 50));
    EXPECT_EQ(third.size(), QSize(370, 250));
}

} // namespace
