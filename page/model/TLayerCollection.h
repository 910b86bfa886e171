// A layered picture without widgets: an image bitmap with an ordered collection of bitmap layers
// on top of it, back to front. Pages keep their fixed layers and one layer per page object here,
// so the editor's view, hit-testing, thumbnails and players all see the same order. Plain data:
// no QObject, usable on any thread that owns it.
#pragma once

#include "platform/graphics/TBitmap32.h"

#include <QRectF>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TLayerCollection;
class TLayeredImage;
class TBitmapLayer;

// Mouse-down on a layer: sender, button, keyboard modifiers, position in image coordinates.
using TLayerMouseEvent = std::function<void(TBitmapLayer* Sender, Qt::MouseButton Button,
                                            Qt::KeyboardModifiers Shift, int X, int Y)>;

class TBitmapLayer {
public:
    virtual ~TBitmapLayer();
    TBitmapLayer(const TBitmapLayer&) = delete;
    TBitmapLayer& operator=(const TBitmapLayer&) = delete;

    TLayerCollection* LayerCollection() const { return collection_; }
    // A number no other layer of this process had before: a list that keeps something per layer
    // tells a new layer from a freed one whose address was given again.
    std::uint64_t Serial() const { return serial_; }
    // Position in the collection, 0 = backmost; -1 once removed.
    int Index() const;
    // Moves the layer to index (clamped to the collection).
    void SetIndex(int index);
    void BringToFront();
    void SendToBack();

    TBitmap32& Bitmap() { return bitmap_; }
    const TBitmap32& Bitmap() const { return bitmap_; }

    // Where the bitmap lies in image coordinates (right and bottom exclusive); a location larger
    // or smaller than the bitmap stretches it when the layer is scaled.
    QRectF Location;
    bool Visible = true;
    bool Scaled = false;
    bool MouseEvents = false;
    TLayerMouseEvent OnMouseDown;

protected:
    explicit TBitmapLayer(TLayerCollection* collection);

private:
    friend class TLayerCollection;
    TLayerCollection* collection_;
    std::uint64_t serial_;
    TBitmap32 bitmap_;
};

class TLayerCollection {
public:
    explicit TLayerCollection(TLayeredImage* owner = nullptr) : owner_(owner) {}
    ~TLayerCollection();                      // frees every layer, frontmost first
    TLayerCollection(const TLayerCollection&) = delete;
    TLayerCollection& operator=(const TLayerCollection&) = delete;

    TLayeredImage* Owner() const { return owner_; }
    int Count() const { return int(layers_.size()); }
    TBitmapLayer* Items(int index) const;   // null outside 0..Count-1
    int IndexOf(const TBitmapLayer* layer) const;

    // Creates a layer of type T at the front and returns it; the collection owns it.
    template <typename T, typename... Args> T* Add(Args&&... args)
    {
        T* layer = new T(this, std::forward<Args>(args)...);
        layers_.push_back(layer);
        return layer;
    }
    // Frees the layer (nothing when it is not in this collection).
    void Delete(TBitmapLayer* layer);
    void Clear();

    void Move(TBitmapLayer* layer, int index);

    // Draws every visible layer, back to front, over target (which keeps its own content under
    // them): each bitmap with its draw mode and master alpha at its rounded location, stretched
    // to the location when the layer is scaled and the sizes differ. A blended layer is laid on
    // with the straight-alpha "over" (TBitmap32's merge), the operator a page is composed with
    // for air, so an opaque pixel under it stays opaque and shows the colour air gets.
    void PaintTo(TBitmap32& target) const;
    // The same, only inside Area (clipped to target); the rest of target is left as it is.
    void PaintTo(TBitmap32& target, const QRect& area) const;

private:
    TLayeredImage* owner_;
    std::vector<TBitmapLayer*> layers_;
};

// The page image: a bitmap (drawn first) of the image size, a view scale and the layers.
class TLayeredImage {
public:
    TLayeredImage() : Layers(this) {}
    TLayeredImage(const TLayeredImage&) = delete;
    TLayeredImage& operator=(const TLayeredImage&) = delete;

    // Sets the image size and sizes Bitmap to it.
    void SetSize(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }

    // The image and all visible layers, composed into target at the image size.
    void PaintTo(TBitmap32& target) const;

    // Nested updates: a view repaints once when the outermost update ends.
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate() { if (updateCount_ > 0) --updateCount_; }
    int UpdateCount() const { return updateCount_; }

    TBitmap32 Bitmap;
    // Shown scale of an editor view; below 1 new object layers resample linearly.
    double Scale = 1.0;
    TLayerCollection Layers;

private:
    int width_ = 0;
    int height_ = 0;
    int updateCount_ = 0;
};

// A plain bitmap layer (the page's fixed layers).
class TPlainBitmapLayer : public TBitmapLayer {
public:
    explicit TPlainBitmapLayer(TLayerCollection* collection) : TBitmapLayer(collection) {}
};
