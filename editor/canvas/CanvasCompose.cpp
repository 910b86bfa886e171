/*
 * Paints a layered image into a bitmap, either whole through the image's own PaintTo or, for a
 * dirty rectangle, by clearing the area, copying the base bitmap into it and painting the layers
 * over it.
 */
#include "editor/canvas/CanvasCompose.h"

#include "page/model/TLayerCollection.h"

void ComposeCanvas(const TLayeredImage& Image, TBitmap32& Target)
{
    Image.PaintTo(Target);
}

void ComposeCanvasRect(const TLayeredImage& Image, const QRect& Rect, TBitmap32& Target)
{
    if (Target.Width() != Image.Width() || Target.Height() != Image.Height()) {
        ComposeCanvas(Image, Target);
        return;
    }
    const QRect area = Rect.intersected(QRect(0, 0, Image.Width(), Image.Height()));
    if (area.isEmpty())
        return;
    Target.FillRectS(area, 0);
    Target.Draw(area.left(), area.top(), area, Image.Bitmap);
    Image.Layers.PaintTo(Target, area);
}
