#include "editor/canvas/CanvasCompose.h"

#include "page/model/TLayerCollection.h"

#include <cmath>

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
    const TLayerCollection& layers = Image.Layers;
    for (int i = 0; i < layers.Count(); ++i) {
        const TBitmapLayer* layer = layers.Items(i);
        const TBitmap32& bitmap = layer->Bitmap();
        if (!layer->Visible || bitmap.Empty())
            continue;
        // The same rounding and placement as the image's own painting.
        const QRect dst(int(std::lround(layer->Location.left())), int(std::lround(layer->Location.top())),
                        int(std::lround(layer->Location.width())), int(std::lround(layer->Location.height())));
        const bool stretched =
            layer->Scaled && dst.width() > 0 && dst.height() > 0 && dst.size() != bitmap.BoundsRect().size();
        if (stretched) {
            // A stretched layer's pixels do not map one to one: paint it whole within a clipped
            // copy of the area instead of guessing its source rectangle.
            if (!dst.intersects(area))
                continue;
            TBitmap32 piece(area.width(), area.height());
            piece.Draw(0, 0, area, Target);
            piece.Draw(dst.translated(-area.topLeft()), bitmap.BoundsRect(), bitmap);
            piece.SetDrawMode(DrawMode::Opaque);
            Target.Draw(area.left(), area.top(), piece);
            continue;
        }
        const QRect placed(dst.topLeft(), bitmap.BoundsRect().size());
        const QRect meet = placed.intersected(area);
        if (meet.isEmpty())
            continue;
        Target.Draw(meet.left(), meet.top(), meet.translated(-placed.topLeft()), bitmap);
    }
}
