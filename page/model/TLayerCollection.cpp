#include "page/model/TLayerCollection.h"

#include <algorithm>
#include <cmath>

TBitmapLayer::TBitmapLayer(TLayerCollection* collection) : collection_(collection) {}

TBitmapLayer::~TBitmapLayer() = default;

int TBitmapLayer::Index() const
{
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
    layer->collection_ = nullptr;
    delete layer;
}

void TLayerCollection::Clear()
{
    while (!layers_.empty())
        Delete(layers_.back());
}

void TLayerCollection::Move(TBitmapLayer* layer, int index)
{
    const int from = IndexOf(layer);
    if (from < 0)
        return;
    index = std::clamp(index, 0, Count() - 1);
    if (index == from)
        return;
    layers_.erase(layers_.begin() + from);
    layers_.insert(layers_.begin() + index, layer);
}

void TLayerCollection::PaintTo(TBitmap32& target) const
{
    for (const TBitmapLayer* layer : layers_) {
        const TBitmap32& bitmap = layer->Bitmap();
        if (!layer->Visible || bitmap.Empty())
            continue;
        const QRect dst(int(std::lround(layer->Location.left())), int(std::lround(layer->Location.top())),
                        int(std::lround(layer->Location.width())), int(std::lround(layer->Location.height())));
        if (layer->Scaled && dst.width() > 0 && dst.height() > 0 && dst.size() != bitmap.BoundsRect().size())
            target.Draw(dst, bitmap.BoundsRect(), bitmap);
        else
            target.Draw(dst.left(), dst.top(), bitmap);
    }
}

void TLayeredImage::SetSize(int width, int height)
{
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    Bitmap.SetSize(width_, height_);
}

void TLayeredImage::PaintTo(TBitmap32& target) const
{
    target.SetSize(width_, height_);
    target.Clear(0);
    target.Draw(0, 0, Bitmap);
    Layers.PaintTo(target);
}
