/*
 * Holds the page's stacking order of bitmap layers and composes them onto a target bitmap. The
 * collection owns its layers in a vector: index 0 is painted first, so a later layer covers an
 * earlier one. Each layer keeps a pointer back to its collection, which Index, SetIndex,
 * BringToFront and SendToBack use to ask the collection to move it. PaintTo lays each visible
 * layer over the clip, copying, blending or first stretching it to its Location. TLayeredImage
 * draws its own base bitmap under its collection.
 */
#include "page/model/TLayerCollection.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

std::uint64_t nextLayerSerial()
{
    // Atomic, so layers created on different threads still get distinct serials, starting from 1.
    static std::atomic<std::uint64_t> last {0};
    return ++last;
}

} // namespace

TBitmapLayer::TBitmapLayer(TLayerCollection* collection) : collection_(collection), serial_(nextLayerSerial()) {}

TBitmapLayer::~TBitmapLayer() = default;

int TBitmapLayer::Index() const
{
    // A layer outside any collection reports -1.
    return collection_ ? collection_->IndexOf(this) : -1;
}

void TBitmapLayer::SetIndex(int index)
{
    if (collection_)
        collection_->Move(this, index);
}

void TBitmapLayer::BringToFront()
{
    if (collection_)
        collection_->Move(this, collection_->Count() - 1);
}

void TBitmapLayer::SendToBack()
{
    SetIndex(0);
}

TLayerCollection::~TLayerCollection()
{
    Clear();
}

TBitmapLayer* TLayerCollection::Items(int index) const
{
    return index >= 0 && index < Count() ? layers_[size_t(index)] : nullptr;
}

int TLayerCollection::IndexOf(const TBitmapLayer* layer) const
{
    const auto it = std::find(layers_.begin(), layers_.end(), layer);
    return it == layers_.end() ? -1 : int(it - layers_.begin());
}

void TLayerCollection::Delete(TBitmapLayer* layer)
{
    const auto it = std::find(layers_.begin(), layers_.end(), layer);
    if (it == layers_.end())
        return;
    layers_.erase(it);
    // The back pointer is cleared before deletion, so anything asking the layer for its index
    // while it is destroyed gets -1.
    layer->collection_ = nullptr;
    delete layer;
}

void TLayerCollection::Clear()
{
    // Deleting from the back avoids shifting the remaining elements at each step.
    while (!layers_.empty())
        Delete(layers_.back());
}

void TLayerCollection::Move(TBitmapLayer* layer, int index)
{
    const int from = IndexOf(layer);
    if (from < 0)
        return;
    // Out-of-range targets are clamped: moving to 10 in a three-layer list lands at index 2.
    index = std::clamp(index, 0, Count() - 1);
    if (index == from)
        return;
    layers_.erase(layers_.begin() + from);
    // Inserting into the shortened vector at index leaves the layer exactly at that final
    // position.
    layers_.insert(layers_.begin() + index, layer);
}

namespace {

// Lays Bitmap, its top-left at At, over Target inside Area: copied when the bitmap is opaque,
// merged by its alpha (and master alpha) when it is blended.
void layOver(TBitmap32& target, const QRect& area, QPoint at, const TBitmap32& bitmap)
{
    const std::uint8_t master = bitmap.MasterAlpha();
    const bool opaque = bitmap.DrawMode() == DrawMode::Opaque;
    // An opaque bitmap is copied even with master alpha 0, while a blended one with master alpha 0
    // draws nothing.
    if (!opaque && master == 0)
        return;
    // The destination is limited to the bitmap's placement, the requested area and the target, so
    // the scanline pointers stay inside both bitmaps.
    const QRect meet = QRect(at, bitmap.BoundsRect().size()).intersected(area).intersected(target.BoundsRect());
    if (meet.isEmpty())
        return;
    const int count = meet.width();
    for (int y = meet.top(); y <= meet.bottom(); ++y) {
        const Color32* s = bitmap.ScanLine(y - at.y()) + (meet.left() - at.x());
        Color32* d = target.ScanLine(y) + meet.left();
        if (opaque)
            std::copy(s, s + count, d);
        else if (master < 255)
            MergeLineEx(s, d, count, master);
        else
            MergeLine(s, d, count);
    }
}

} // namespace

void TLayerCollection::PaintTo(TBitmap32& target) const
{
    PaintTo(target, target.BoundsRect());
}

void TLayerCollection::PaintTo(TBitmap32& target, const QRect& area) const
{
    const QRect clip = area.intersected(target.BoundsRect());
    if (clip.isEmpty())
        return;
    for (const TBitmapLayer* layer : layers_) {
        const TBitmap32& bitmap = layer->Bitmap();
        if (!layer->Visible || bitmap.Empty())
            continue;
        // Location is real-valued, so each edge and size is rounded to whole pixels.
        const QRect dst(int(std::lround(layer->Location.left())), int(std::lround(layer->Location.top())),
                        int(std::lround(layer->Location.width())), int(std::lround(layer->Location.height())));
        // Only layers marked Scaled whose rounded size differs from their bitmap are stretched.
        // Every other layer is placed 1:1 at its rounded top-left.
        const bool stretched =
            layer->Scaled && dst.width() > 0 && dst.height() > 0 && dst.size() != bitmap.BoundsRect().size();
        if (!stretched) {
            layOver(target, clip, dst.topLeft(), bitmap);
            continue;
        }
        // Stretched first, as it is, onto a transparent piece of the clip; then laid over.
        const QRect piece = dst.intersected(clip);
        if (piece.isEmpty())
            continue;
        TBitmap32 source = bitmap;
        // The opaque copy makes Draw copy pixels with their alpha instead of blending them onto
        // the empty buffer.
        source.SetDrawMode(DrawMode::Opaque);
        // The buffer covers only the visible piece: a 4000-wide object on a 1920-wide clip needs
        // at most 1920 columns.
        TBitmap32 scaled(piece.width(), piece.height());
        scaled.Draw(dst.translated(-piece.topLeft()), bitmap.BoundsRect(), source);
        // The original draw mode and master alpha are restored so layOver treats the stretched
        // pixels as it would the original.
        scaled.SetDrawMode(bitmap.DrawMode());
        scaled.SetMasterAlpha(bitmap.MasterAlpha());
        layOver(target, clip, piece.topLeft(), scaled);
    }
}

void TLayeredImage::SetSize(int width, int height)
{
    // Negative sizes are clamped to 0.
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    Bitmap.SetSize(width_, height_);
}

void TLayeredImage::PaintTo(TBitmap32& target) const
{
    target.SetSize(width_, height_);
    // Cleared first so areas outside the base bitmap and layers are transparent, not left over
    // from an earlier frame.
    target.Clear(0);
    target.Draw(0, 0, Bitmap);
    Layers.PaintTo(target);
}
