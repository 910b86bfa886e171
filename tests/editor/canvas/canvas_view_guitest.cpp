// The canvas view: image and view coordinates through scale and centring, the frontmost mouse
// layer taking the press, and the resampling switch.
#include "editor/canvas/TCanvasView.h"
#include "page/model/TLayerCollection.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

TEST(CanvasView, PressGoesToTheFrontmostMouseLayerInImagePixels)
{
    TLayeredImage image;
    image.SetSize(200, 100);
    auto* back = image.Layers.Add<TPlainBitmapLayer>();
    back->Location = QRectF(0, 0, 200, 100);
    back->MouseEvents = true;
    auto* front = image.Layers.Add<TPlainBitmapLayer>();
    front->Location = QRectF(50, 20, 40, 30);
    front->MouseEvents = true;
    auto* deaf = image.Layers.Add<TPlainBitmapLayer>();
    deaf->Location = QRectF(0, 0, 200, 100);     // on top, but takes no mouse events

    TBitmapLayer* hit = nullptr;
    QPoint where;
    for (TBitmapLayer* layer : {static_cast<TBitmapLayer*>(back), static_cast<TBitmapLayer*>(front)})
        layer->OnMouseDown = [&](TBitmapLayer* sender, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
            hit = sender;
            where = QPoint(x, y);
        };

    TCanvasView view;
    view.resize(600, 400);
    view.SetImage(&image);
    view.SetScale({2.0, 2.0});
    view.show();
    QCoreApplication::processEvents();

    // The 400 x 200 picture is centred in the viewport.
    const QRect shown = view.ImageToView(QRect(0, 0, 200, 100));
    EXPECT_EQ(shown.size(), QSize(400, 200));
    const QPointF inFront = QPointF(shown.topLeft()) + QPointF(2 * 60 + 1, 2 * 25 + 1);
    EXPECT_EQ(view.ViewToImage(inFront).toPoint(), QPoint(61, 26));

    const auto press = [&](const QPointF& point) {
        QMouseEvent event(QEvent::MouseButtonPress, point, view.viewport()->mapToGlobal(point), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &event);
    };
    press(inFront);
    EXPECT_EQ(hit, front);
    EXPECT_EQ(where, QPoint(60, 25));
    press(QPointF(shown.topLeft()) + QPointF(2 * 150, 2 * 80));
    EXPECT_EQ(hit, back);
    EXPECT_EQ(where, QPoint(150, 80));
    // Outside the picture nothing is hit.
    hit = nullptr;
    EXPECT_EQ(view.LayerAt(QPointF(-1, 5)), nullptr);

    EXPECT_TRUE(view.Nearest());
    view.SetScale({0.5, 0.5});
    EXPECT_FALSE(view.Nearest());
}

} // namespace
