/*
 * Implements the page object, a bitmap layer whose kind picks one painter and one kind of content.
 * SetKind chooses the painter, and Repaint first resizes the bitmap through SizeBitmap, which
 * checks the shared pixel cap against every other object in the same collection. Content of a
 * clock, field or rounded rectangle is held as an owned object and passes to and from the page
 * stream as bytes through ContentBody and SetContentBody. ReadHeader and WriteHeader move the
 * 32-byte header, whose flags word and two parameters pack several small settings into bit fields.
 */
#include "page/model/TGrafika.h"

#include "medialib/layers/TMemoryLayer.h"
#include "page/io/ByteStream.h"
#include "page/fields/FieldType.h"
#include "page/model/ObjectBitmapCap.h"
#include "page/objects/TClock.h"
#include "page/objects/TRoundedRectangle.h"
#include "page/model/TOmbrixClientSocket.h"

#include <algorithm>

TGrafika::TGrafika(TLayerCollection* collection) : TBitmapLayer(collection)
{
    // A null collection, or one without an owner image, leaves the default resampler.
    const TLayeredImage* image = collection ? collection->Owner() : nullptr;
    if (image && image->Scale < 1.0)
        Bitmap().SetResampler(ResamplerKind::Linear);
}

TGrafika::~TGrafika()
{
    if (socket_)
        socket_->abort();
}

void TGrafika::AssignObject(const TGrafika& other)
{
    Location = other.Location;
    // SetKind goes through the setter so the painter follows the kind.
    SetKind(other.kind_);
    OnMouseDown = other.OnMouseDown;
    bounds_ = other.bounds_;
    // Indexes are only meaningful within one collection, so a copy from another page keeps its own
    // place.
    if (other.LayerCollection() == LayerCollection())
        SetIndex(other.Index());
    Bitmap() = other.Bitmap();
    PictureFailure.Shown = other.PictureFailure.Shown;
    Visible = other.Visible;
    FileName = other.FileName;
    Param1 = other.Param1;
    Param2 = other.Param2;
    Flags = other.Flags;
    RedrawCount = other.RedrawCount;
    Scaled = true;
    MouseEvents = true;
    clock_.reset();
    rectangle_.reset();
    // Both the test and the body are taken before field_ and fieldBody_ are cleared; after that, a
    // self-assignment would find nothing left to copy.
    const bool hasField = other.field_ || !other.fieldBody_.isEmpty();
    const QByteArray fieldBody = other.FieldBody();   // taken first: other may be this object
    field_.reset();
    fieldBody_.clear();
    if (hasField)
        SetFieldBody(fieldBody);
    if (other.clock_) {
        // A fresh clock is built because the other's clock must stay its own. SetClock then
        // recentres it from bounds_, which was copied above.
        auto clock = std::make_unique<TClock>();
        clock->Assign(*other.clock_);
        SetClock(std::move(clock));
    }
    if (other.rectangle_) {
        auto rectangle = std::make_unique<TRoundedRectangle>();
        // Copied through the stored block, and SetRectangle binds the copy to this object's
        // bitmap, not the other's.
        rectangle->LoadFromBytes(other.rectangle_->Block());
        SetRectangle(std::move(rectangle));
    }
}

void TGrafika::SetBounds(const QRect& rect, bool sizeBitmap)
{
    bounds_ = rect;
    // Location's right and bottom edges are exclusive. For example, the rect (0,0)-(99,49) gives
    // Location (0,0)-(100,50), 100 by 50, which PaintTo rounds back to those sizes.
    Location = QRectF(QPointF(rect.left(), rect.top()), QPointF(qreal(rect.right()) + 1, qreal(rect.bottom()) + 1));
    if (sizeBitmap)
        SizeBitmap();
}

qint64 TGrafika::BitmapPixels() const
{
    const qint64 pixels = qint64(Bitmap().Width()) * Bitmap().Height();
    // A 100×50 field counts 5,000 × 6 = 30,000 pixels against the cap.
    return kind_ == gkField ? pixels * FieldBitmapWeight : pixels;
}

bool TGrafika::BitmapFits() const
{
    // In 64 bits: a hostile rectangle's width does not fit an int.
    const qint64 w = qint64(bounds_.right()) - bounds_.left() + 1;
    const qint64 h = qint64(bounds_.bottom()) - bounds_.top() + 1;
    qint64 inUse = 0;
    if (const TLayerCollection* layers = LayerCollection()) {
        for (int i = 0; i < layers->Count(); ++i) {
            const auto* other = dynamic_cast<const TGrafika*>(layers->Items(i));
            // This object's own current bitmap is left out, since it is the one being resized.
            if (other && other != this)
                inUse += other->BitmapPixels();
        }
    }
    return ObjectBitmapCap::Current().Fits(w, h, inUse, kind_ == gkField ? FieldBitmapWeight : 1);
}

bool TGrafika::SizeBitmap()
{
    if (!BitmapFits()) {
        Bitmap().SetSize(0, 0);
        return false;
    }
    // The default bounds (0,0)-(-1,-1), or any inverted rectangle, give a width of 0, and max
    // keeps negative sizes at 0.
    Bitmap().SetSize(std::max(0, BoundsWidth()), std::max(0, BoundsHeight()));
    return !Bitmap().Empty();
}

void TGrafika::SetKind(std::uint16_t kind)
{
    kind_ = kind;
    switch (kind) {
    case gkPicture: painter_ = TGrafikaPainter::Picture; break;
    case gkLegacyRectangle:
    // Both rectangle kinds share one painter. Repaint then picks the drawing by whether a rounded
    // rectangle object is present.
    case gkRoundedRectangle: painter_ = TGrafikaPainter::Rectangle; break;
    case gkVideo: painter_ = TGrafikaPainter::Video; break;
    case gkClock: painter_ = TGrafikaPainter::ClockFace; break;
    case gkField: painter_ = TGrafikaPainter::DataField; break;
    // Unknown kinds get no painter, so Repaint leaves their bitmap untouched.
    default: painter_ = TGrafikaPainter::None; break;
    }
}

void TGrafika::Repaint()
{
    if (painter_ == TGrafikaPainter::None)
        return;
    // When the cap refuses the size, the bitmap is already emptied and nothing is drawn.
    if (!SizeBitmap())
        return;
    switch (painter_) {
    case TGrafikaPainter::Rectangle:
        if (rectangle_)
            rectangle_->Draw();
        else
            PaintLegacyRectangle(*this);
        break;
    case TGrafikaPainter::ClockFace:
        // Cleared first so the face is drawn over transparency, not over the previous frame.
        Bitmap().Clear(0);
        if (clock_)
            clock_->DrawFaceOnBitmap(0, 0, &Bitmap());
        break;
    case TGrafikaPainter::Picture: PaintPictureObject(*this); break;
    case TGrafikaPainter::Video: PaintVideoObject(*this); break;
    case TGrafikaPainter::DataField: PaintFieldObject(*this); break;
    default: break;
    }
}

void TGrafika::SetSelected(std::uint8_t mark)
{
    // Repainting only on a real change avoids redrawing every object when the same mark is set
    // again.
    if (mark == selected_)
        return;
    selected_ = mark;
    Repaint();
}

bool TGrafika::HasContent() const
{
    switch (kind_) {
    case gkClock: return clock_ != nullptr;
    case gkField: return field_ || !fieldBody_.isEmpty();
    case gkRoundedRectangle:
    // A legacy rectangle counts as having content only once a rectangle object has been attached
    // to it.
    case gkLegacyRectangle: return rectangle_ != nullptr;
    default: return false;
    }
}

QByteArray TGrafika::ContentBody() const
{
    switch (kind_) {
    case gkClock: return clock_ ? clock_->SaveToBytes() : QByteArray();
    case gkField: return FieldBody();
    case gkRoundedRectangle: return rectangle_ ? rectangle_->Block() : QByteArray();
    // Legacy rectangles and every other kind have no stored body.
    default: return {};
    }
}

void TGrafika::SetContentBody(const QByteArray& body)
{
    switch (kind_) {
    case gkClock: {
        auto clock = std::make_unique<TClock>();
        clock->LoadFromBytes(body);
        SetClock(std::move(clock));
        break;
    }
    case gkField: SetFieldBody(body); break;
    case gkRoundedRectangle: {
        auto rectangle = std::make_unique<TRoundedRectangle>();
        rectangle->LoadFromBytes(body);
        SetRectangle(std::move(rectangle));
        break;
    }
    default: break;
    }
}

void TGrafika::SetDefaultContent()
{
    switch (kind_) {
    // Default content goes through SetClock and SetRectangle, so the clock is centred and the
    // rectangle is bound to the bitmap, as loaded content is.
    case gkClock: SetClock(std::make_unique<TClock>()); break;
    case gkField:
        field_ = std::make_unique<FieldType>(this);
        // Clears any unread bytes left from an earlier body so they cannot be saved in place of
        // the new field.
        fieldBody_.clear();
        break;
    case gkRoundedRectangle: SetRectangle(std::make_unique<TRoundedRectangle>()); break;
    default: break;
    }
}

QByteArray TGrafika::FieldBody() const
{
    // While the field could not read its body, the original bytes come back unchanged.
    return field_ ? field_->WriteToBytes() : fieldBody_;
}

void TGrafika::SetFieldBody(const QByteArray& body)
{
    auto field = std::make_unique<FieldType>(this);
    if (field->ReadFromStream(body)) {
        field_ = std::move(field);
        fieldBody_.clear();
    } else {
        field_.reset();
        fieldBody_ = body;
    }
}

void TGrafika::SetClock(std::unique_ptr<TClock> clock)
{
    clock_ = std::move(clock);
    CentreClock();
}

void TGrafika::SetRectangle(std::unique_ptr<TRoundedRectangle> rectangle)
{
    rectangle_ = std::move(rectangle);
    if (rectangle_)
        rectangle_->SetBitmap(&Bitmap());
}

void TGrafika::CentreClock()
{
    if (clock_) {
        // Integer halves: a 101-wide object gets CentreX 50.
        clock_->CentreX = BoundsWidth() / 2;
        clock_->CentreY = BoundsHeight() / 2;
    }
}

void TGrafika::SetSocket(std::unique_ptr<TOmbrixClientSocket> socket)
{
    // The connection being replaced is aborted first so it does not stay open after it is dropped.
    if (socket_)
        socket_->abort();
    socket_ = std::move(socket);
}

void TGrafika::SetOpaque(bool on)
{
    setBit(GrafikaFlags::NotOpaque, !on);
    // Turning opacity off only sets the flag bit; the bitmap's draw mode is left as it was.
    if (on)
        Bitmap().SetDrawMode(DrawMode::Opaque);
}

bool TGrafika::GetAnamorphic() const
{
    return IsOutputSD16x9() && GetWideScreen();
}

void TGrafika::SetStartTime(int t)
{
    // The low 20 bits keep the other flags; the start time takes bits 20 to 31. For example, t = 3
    // makes bits 20 to 31 read 0x003, that is 0x00300000.
    Flags = (Flags & 0x000FFFFFu) | (std::uint32_t(t) << GrafikaFlags::StartTimeShift);
}

void TGrafika::SetTitleFrom(int frame)
{
    // Only the low 16 bits are stored: frame 70,000 is kept as 70,000 & 0xFFFF = 4,464.
    Param1 = std::int32_t((std::uint32_t(Param1) & 0xFFFF0000u) | (std::uint32_t(frame) & 0xFFFFu));
}

void TGrafika::SetLastFrameTime(int frames)
{
    // The high half, read back by GetLastFrameTime as a signed 16-bit value.
    Param1 = std::int32_t((std::uint32_t(Param1) & 0xFFFFu) | (std::uint32_t(frames) << 16));
}

void TGrafika::SetMixingTime(int frames)
{
    Param2 = std::int32_t((std::uint32_t(Param2) & 0xFFFF0000u) | (std::uint32_t(frames) & 0xFFFFu));
}

void TGrafika::SetShowFrame(int frame)
{
    Param2 = std::int32_t((std::uint32_t(Param2) & 0xFFFFu) | (std::uint32_t(frame) << 16));
}

bool TGrafika::IsLocked() const
{
    return kind_ == gkField && field_ && field_->Locked == 1;
}

QByteArray TGrafika::WriteHeader()
{
    // Master alpha goes into bits 8 to 15 on every write, so Flags matches the bitmap at the
    // moment of saving.
    Flags = (Flags & ~GrafikaFlags::MasterAlphaMask) |
            (std::uint32_t(EncodeMasterAlpha(Bitmap().MasterAlpha())) << 8);
    QByteArray b;
    // The sizes are 2 + 1 + 1 + 6 × 4 + 4 = 32 bytes, which is GrafikaHeaderSize.
    ByteWriter w(b);
    w.U16(kind_);
    w.U8(selected_);
    w.U8(Visible ? 0 : 1);
    w.I32(bounds_.left());
    w.I32(bounds_.top());
    w.I32(bounds_.right());
    w.I32(bounds_.bottom());
    w.I32(Param1);
    w.I32(Param2);
    w.U32(Flags);
    return b;
}

bool TGrafika::ReadHeader(const QByteArray& data)
{
    ByteReader r(data);
    std::uint16_t kind = 0;
    std::uint8_t mark = 0;
    std::uint8_t hidden = 0;
    std::int32_t l = 0, t = 0, rr = 0, b = 0, p1 = 0, p2 = 0;
    std::uint32_t flags = 0;
    // Every field is read before anything is assigned, so a short header leaves the object
    // unchanged.
    if (!r.U16(kind) || !r.U8(mark) || !r.U8(hidden) || !r.I32(l) || !r.I32(t) || !r.I32(rr) || !r.I32(b) ||
        !r.I32(p1) || !r.I32(p2) || !r.U32(flags))
        return false;
    SetKind(kind);
    // The stored selection mark is read but dropped: a loaded object starts unselected.
    selected_ = 0;
    Visible = (hidden & 1) == 0;
    // The false argument leaves bitmap sizing to the first Repaint.
    SetBounds(QRect(QPoint(l, t), QPoint(rr, b)), false);
    Param1 = p1;
    Param2 = p2;
    Flags = flags;
    // A stored code of 0 decodes to 255, fully opaque.
    Bitmap().SetMasterAlpha(DecodeMasterAlpha(std::uint8_t(flags >> 8)));
    return true;
}

bool PointInRect(const QPoint& p, const QRect& r)
{
    return p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom();
}

bool PointFInRect(const QPointF& p, const QRect& r)
{
    // Edges are compared as real numbers, so x = 99.5 falls outside a rectangle whose right edge
    // is 99.
    return p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom();
}

bool PointInFloatRect(const QPoint& p, const QRectF& r)
{
    return p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom();
}

void SortPair(int& a, int& b)
{
    if (a > b)
        std::swap(a, b);
}
