// Composing only a dirty rectangle of the canvas must give the same pixels as painting the whole
// image: a wrong offset or a missed layer would leave stale letters on the designer's screen.
#include "editor/canvas/CanvasCompose.h"
#include "page/model/TLayerCollection.h"

#include <gtest/gtest.h>

namespace {

// An opaque background, a blended layer at a fractional offset, a stretched layer, a layer
// reaching past the image edge and a hidden one.
struct Fixture {
    TLayeredImage image;
    TPlainBitmapLayer* blended;
    TPlainBitmapLayer* stretched;

    Fixture()
    {
        image.SetSize(64, 48);
        image.Bitmap.Clear(Color32Of(10, 20, 30));
        blended = add(QRectF(5.4, 7.6, 20, 10), 20, 10, Color32Of(200, 0, 0, 128), DrawMode::Blend);
        stretched = add(QRectF(30, 4, 16, 16), 4, 4, Color32Of(0, 200, 0, 255), DrawMode::Opaque);
        stretched->Scaled = true;
        stretched->Bitmap().SetPixel(1, 1, Color32Of(0, 0, 250));
        add(QRectF(50, 40, 30, 30), 30, 30, Color32Of(0, 0, 200, 200), DrawMode::Blend);
        add(QRectF(0, 0, 64, 48), 64, 48, Color32Of(255, 255, 255), DrawMode::Opaque)->Visible = false;
    }
    TPlainBitmapLayer* add(const QRectF& location, int w, int h, Color32 colour, DrawMode mode)
    {
        auto* layer = image.Layers.Add<TPlainBitmapLayer>();
        layer->Location = location;
        layer->Bitmap().SetSize(w, h);
        layer->Bitmap().Clear(colour);
        layer->Bitmap().SetDrawMode(mode);
        return layer;
    }
};

void expectSame(const TBitmap32& a, const TBitmap32& b)
{
    ASSERT_EQ(a.Width(), b.Width());
    ASSERT_EQ(a.Height(), b.Height());
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            ASSERT_EQ(a.Pixel(x, y), b.Pixel(x, y)) << "at " << x << ", " << y;
}

TEST(CanvasCompose, DirtyRectangleMatchesAFullPaint)
{
    Fixture f;
    TBitmap32 canvas;
    ComposeCanvas(f.image, canvas);

    // Change the layers the way typing does, then repair only the changed rectangles.
    f.blended->Bitmap().FillRectS(QRect(2, 2, 6, 4), Color32Of(0, 0, 0, 0));
    f.stretched->Bitmap().SetPixel(2, 2, Color32Of(250, 250, 0));
    const QRect dirty[] = {QRect(5, 7, 21, 11), QRect(38, 12, 5, 5), QRect(60, 44, 100, 100), QRect(-5, -5, 3, 3)};
    for (const QRect& rect : dirty)
        ComposeCanvasRect(f.image, rect, canvas);

    TBitmap32 whole;
    ComposeCanvas(f.image, whole);
    expectSame(canvas, whole);
}

TEST(CanvasCompose, TargetOfAnotherSizeIsPaintedWhole)
{
    Fixture f;
    TBitmap32 canvas(10, 10);
    ComposeCanvasRect(f.image, QRect(0, 0, 2, 2), canvas);
    TBitmap32 whole;
    ComposeCanvas(f.image, whole);
    expectSame(canvas, whole);
}

} // namespace
