// The page's objects as layers: what "Bring to Front" and "Send to Back" may do, the moves, one
// step up or down, and the object a click picks.
#include "editor/objects/ObjectOrder.h"

#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"

#include <gtest/gtest.h>

namespace {

class ObjectOrder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Three overlapping rectangles, back to front: a, b, c.
        a = page.InsertShape(QRect(QPoint(0, 0), QPoint(99, 99)), nullptr);
        b = page.InsertShape(QRect(QPoint(50, 50), QPoint(149, 149)), nullptr);
        c = page.InsertShape(QRect(QPoint(80, 80), QPoint(179, 179)), nullptr);
    }
    QList<TGrafika*> order() const { return page.Objects(); }

    TTitle page;
    TGrafika* a = nullptr;
    TGrafika* b = nullptr;
    TGrafika* c = nullptr;
};

TEST_F(ObjectOrder, EnablingFollowsThePlaceInTheStack)
{
    ASSERT_EQ(order(), (QList<TGrafika*> {a, b, c}));
    EXPECT_FALSE(objects::LayerOrderEnabled(page, a).SendToBack);
    EXPECT_TRUE(objects::LayerOrderEnabled(page, a).BringToFront);
    EXPECT_TRUE(objects::LayerOrderEnabled(page, b).SendToBack);
    EXPECT_TRUE(objects::LayerOrderEnabled(page, b).BringToFront);
    EXPECT_FALSE(objects::LayerOrderEnabled(page, c).BringToFront);
    EXPECT_FALSE(objects::LayerOrderEnabled(page, nullptr).BringToFront);

    // A video that stays on top never goes to the back.
    TGrafika* video = page.InsertVideo(QPoint(0, 0), QByteArray("none.avi"));
    video->SetStayOnTop(true);
    video->SetIndex(b->Index());
    EXPECT_FALSE(objects::LayerOrderEnabled(page, video).SendToBack);

    // One object alone can go nowhere.
    TTitle single;
    TGrafika* only = single.InsertShape(QRect(0, 0, 10, 10), nullptr);
    EXPECT_FALSE(objects::LayerOrderEnabled(single, only).BringToFront);
    EXPECT_FALSE(objects::LayerOrderEnabled(single, only).SendToBack);
}

TEST_F(ObjectOrder, FrontBackAndSteps)
{
    objects::BringToFront(page, *a);
    EXPECT_EQ(order(), (QList<TGrafika*> {b, c, a}));
    EXPECT_EQ(a->Index() + 1, page.TextLayer->Index());

    objects::SendToBack(page, *a);
    EXPECT_EQ(order(), (QList<TGrafika*> {a, b, c}));
    EXPECT_GT(a->Index(), page.ScreenLayer->Index());
    EXPECT_GT(a->Index(), page.VideoLayer->Index());

    // Steps pass the next object even when other layers lie between them.
    EXPECT_TRUE(objects::MoveUp(page, *a));
    EXPECT_EQ(order(), (QList<TGrafika*> {b, a, c}));
    EXPECT_TRUE(objects::MoveDown(page, *c));
    EXPECT_EQ(order(), (QList<TGrafika*> {b, c, a}));
    EXPECT_FALSE(objects::MoveUp(page, *a));
    EXPECT_FALSE(objects::MoveDown(page, *b));
    EXPECT_EQ(order(), (QList<TGrafika*> {b, c, a}));
    // The page's fixed layers keep their places round the objects.
    EXPECT_LT(page.ScreenLayer->Index(), b->Index());
    EXPECT_GT(page.TextLayer->Index(), a->Index());
}

TEST_F(ObjectOrder, ClickPicksTheFrontmostVisibleObjectAndGoesThroughHiddenOnes)
{
    EXPECT_EQ(objects::ObjectAt(page, QPoint(90, 90)), c);
    EXPECT_EQ(objects::ObjectAt(page, QPoint(10, 10)), a);
    EXPECT_EQ(objects::ObjectAt(page, QPoint(500, 500)), nullptr);
    // Edges count as inside.
    EXPECT_EQ(objects::ObjectAt(page, QPoint(179, 179)), c);

    c->Visible = false;
    EXPECT_EQ(objects::ObjectAt(page, QPoint(90, 90)), b);
    // A click on the hidden object's layer looks only below it.
    EXPECT_EQ(objects::ObjectAt(page, QPoint(90, 90), c), b);
    EXPECT_EQ(objects::ObjectAt(page, QPoint(90, 90), b), a);
    EXPECT_EQ(objects::ObjectAt(page, QPoint(170, 170), c), nullptr);
}

} // namespace
