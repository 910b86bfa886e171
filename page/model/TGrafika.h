// One page object: a bitmap layer of the page image that knows its kind (picture, video clip or
// image sequence, clock, data field, rounded rectangle, legacy rectangle), its inclusive
// rectangle, its flags word and parameters as the page file stores them, and its content.
// Kinds 4, 5 and 6 own a clock, a data field or a rounded rectangle. A field body the field cannot
// read is carried as its stored bytes, so a page written back never loses it.
#pragma once

#include "page/fields/FieldOwner.h"
#include "page/model/TLayerCollection.h"

#include <QByteArray>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>

#include <cstdint>
#include <memory>

class FieldType;
class TClock;
class TRoundedRectangle;
class TOmbrixClientSocket;

// Object kinds as the page file numbers them.
enum TGrafikaKind : std::uint16_t {
    gkPicture = 1,
    gkLegacyRectangle = 2,
    gkVideo = 3,
    gkClock = 4,
    gkField = 5,
    gkRoundedRectangle = 6,
};

// Flags word bits.
namespace GrafikaFlags {
constexpr std::uint32_t Loop = 1u << 0;            // video; picture fit bit 0; legacy gradient direction
constexpr std::uint32_t LoopToEnd = 1u << 1;       // video "Last Frame On Air"; picture fit bit 1
constexpr std::uint32_t NotOpaque = 1u << 2;
constexpr std::uint32_t NotStayOnTop = 1u << 3;
constexpr std::uint32_t Revers = 1u << 5;
constexpr std::uint32_t MasterAlphaMask = 0xFFu << 8;
constexpr std::uint32_t FourThree = 1u << 16;
constexpr int StartTimeShift = 20;
} // namespace GrafikaFlags

// Size of an object header in the page stream.
constexpr int GrafikaHeaderSize = 32;

// Which routine paints an object's bitmap, chosen by its kind.
enum class TGrafikaPainter : std::uint8_t { None, Picture, Rectangle, Video, ClockFace, DataField };

class TGrafika : public TBitmapLayer, public FieldOwner {
public:
    explicit TGrafika(TLayerCollection* collection);
    ~TGrafika() override;                  // closes the socket, frees the content, then the layer

    // Copies everything but the socket from another object; the content is copied through
    // its stored form, and this layer moves to the other's index.
    void AssignObject(const TGrafika& other);

    const QRect& Bounds() const { return bounds_; }
    // Bounds := rect (inclusive); the location follows, and the bitmap is sized to the rectangle
    // when sizeBitmap is set (a loaded page defers that to the first paint).
    void SetBounds(const QRect& rect, bool sizeBitmap = true);
    // A clock is drawn round its centre: after a resize it goes back to the middle.
    void CentreClock();
    int BoundsWidth() const { return bounds_.right() - bounds_.left() + 1; }
    int BoundsHeight() const { return bounds_.bottom() - bounds_.top() + 1; }
    // Whether a bitmap of the rectangle's size fits the object bitmap cap (ObjectBitmapCap)
    // beside what the page's other objects already hold.
    bool BitmapFits() const;
    // Sizes the bitmap to the rectangle when it fits, else empties it: false when the object has
    // no bitmap to draw in (and is then drawn as nothing).
    bool SizeBitmap();
    // Pixels the object's drawing holds against the page's cap: its bitmap, counted several
    // times for a data field, which keeps its own copies of that size.
    qint64 BitmapPixels() const;
    // How many bitmaps of the object's size a data field keeps: the object's, the field's own,
    // its text box's, the double-height roll strip and the picture an effect reveals or hides.
    static constexpr int FieldBitmapWeight = 6;

    std::uint16_t Kind() const { return kind_; }
    void SetKind(std::uint16_t kind);
    TGrafikaPainter Painter() const { return painter_; }
    // Runs the painter when there is one.
    void Repaint();
    // The clock face and its hands at the current time, stretched onto the whole bitmap (clocks
    // only).
    void DrawClockTo(TBitmap32& bitmap) const;

    std::uint8_t Selected() const { return selected_; }
    void SetSelected(std::uint8_t mark);

    std::uint32_t Flags = 0;
    std::int32_t Param1 = 0;
    std::int32_t Param2 = 0;
    std::int32_t RedrawCount = 0;
    QByteArray FileName;                   // ANSI, as stored
    std::uint8_t EditMarks = 0;
    std::uint8_t PreviewMode = 0;
    // The picture painter's record of a file it could not load: whether the bitmap holds the
    // failure picture (drawn only with edit marks), and the file already logged since the last
    // paint with edit marks, so a take names a failing file once and not at every frame.
    struct PictureFailureState {
        bool Shown = false;
        QByteArray Logged;
    };
    PictureFailureState PictureFailure;

    // Content: a clock for kind 4, a data field for kind 5, a rounded rectangle drawing into this
    // object's bitmap for kind 6 (null when absent). A kind 5 body the field could not read is
    // kept as bytes instead, with no field.
    TClock* Clock() const { return clock_.get(); }
    TRoundedRectangle* Rectangle() const { return rectangle_.get(); }
    FieldType* Field() const { return field_.get(); }
    // The field's stored form, or the unread bytes.
    QByteArray FieldBody() const;
    bool HasContent() const;
    // The content's stored form (empty without content).
    QByteArray ContentBody() const;
    // Builds the content of the object's kind from a stored body (a clock's centre is then
    // set from the object's size); other kinds ignore it.
    void SetContentBody(const QByteArray& body);
    // Default content of kinds 4, 5 and 6.
    void SetDefaultContent();
    // Takes a clock (centre set from the object's size) or a rectangle (drawing into this
    // object's bitmap) as the content.
    void SetClock(std::unique_ptr<TClock> clock);
    void SetRectangle(std::unique_ptr<TRoundedRectangle> rectangle);
    // Reads body into a new field; a body it cannot read is kept as bytes.
    void SetFieldBody(const QByteArray& body);
    // The network data connection of a data field (players only).
    TOmbrixClientSocket* Socket() const { return socket_.get(); }
    void SetSocket(std::unique_ptr<TOmbrixClientSocket> socket);

    bool GetLoop() const { return Flags & GrafikaFlags::Loop; }
    void SetLoop(bool on) { setBit(GrafikaFlags::Loop, on); }
    bool GetLoopToEnd() const { return Flags & GrafikaFlags::LoopToEnd; }
    void SetLoopToEnd(bool on) { setBit(GrafikaFlags::LoopToEnd, on); }
    bool GetOpaque() const { return !(Flags & GrafikaFlags::NotOpaque); }
    void SetOpaque(bool on);
    bool GetStayOnTop() const { return !(Flags & GrafikaFlags::NotStayOnTop); }
    void SetStayOnTop(bool on) { setBit(GrafikaFlags::NotStayOnTop, !on); }
    bool GetRevers() const { return Flags & GrafikaFlags::Revers; }
    void SetRevers(bool on) { setBit(GrafikaFlags::Revers, on); }
    bool GetHorizontalGradient() const { return GetLoop(); }
    void SetHorizontalGradient(bool on) { SetLoop(on); }
    int GetPictureFit() const { return int(Flags & 3u); }
    void SetPictureFit(int fit) { Flags = (Flags & ~3u) | (std::uint32_t(fit) & 3u); }
    void SetWideScreen(bool on) { setBit(GrafikaFlags::FourThree, !on); }
    bool GetWideScreen() const { return !(Flags & GrafikaFlags::FourThree); }
    // A wide-screen object on a 720-wide 16:9 output is drawn squeezed.
    bool GetAnamorphic() const;
    int GetStartTime() const { return int(Flags >> GrafikaFlags::StartTimeShift); }
    void SetStartTime(int t);
    int GetTitleFrom() const { return int(std::uint32_t(Param1) & 0xFFFFu); }
    void SetTitleFrom(int frame);
    int GetLastFrameTime() const { return std::int16_t(std::uint32_t(Param1) >> 16); }
    void SetLastFrameTime(int frames);
    int GetMixingTime() const { return int(std::uint32_t(Param2) & 0xFFFFu); }
    void SetMixingTime(int frames);
    int GetShowFrame() const { return int(std::uint32_t(Param2) >> 16); }
    void SetShowFrame(int frame);
    // A data field with "Lock Field" set.
    bool IsLocked() const;

    // The 32-byte header; writing also refreshes the master-alpha bits of Flags.
    QByteArray WriteHeader();
    // Reads a header from the start of data: kind, mark 0, visibility, bounds (bitmap sizing
    // deferred), parameters, flags and master alpha. False when data is shorter than a header.
    bool ReadHeader(const QByteArray& data);

    // Stored master-alpha code of a master alpha, and the master alpha of a stored code.
    static std::uint8_t EncodeMasterAlpha(std::uint8_t alpha) { return alpha == 0 ? 1 : alpha; }
    static std::uint8_t DecodeMasterAlpha(std::uint8_t code) { return code == 0 ? 255 : code == 1 ? 0 : code; }

private:
    // What the data field draws into: this object.
    TBitmap32& FieldBitmap() override { return Bitmap(); }
    const QRect& FieldBounds() const override { return bounds_; }
    double FieldTop() const override { return Location.top(); }
    bool FieldBitmapFits() const override { return BitmapFits(); }
    bool FieldAnamorphic() const override { return GetAnamorphic(); }
    std::uint8_t FieldSelected() const override { return selected_; }
    bool FieldEditMarks() const override { return EditMarks != 0; }
    void SetFieldVisible(bool visible) override { Visible = visible; }

    void setBit(std::uint32_t bit, bool on) { Flags = on ? (Flags | bit) : (Flags & ~bit); }

    QRect bounds_ {QPoint(0, 0), QPoint(-1, -1)};
    std::uint16_t kind_ = 0;
    TGrafikaPainter painter_ = TGrafikaPainter::None;
    std::uint8_t selected_ = 0;

    std::unique_ptr<TClock> clock_;
    std::unique_ptr<TRoundedRectangle> rectangle_;
    std::unique_ptr<FieldType> field_;
    QByteArray fieldBody_;
    std::unique_ptr<TOmbrixClientSocket> socket_;
};

// Integer point in an integer rectangle, edges included.
bool PointInRect(const QPoint& p, const QRect& r);
// Float point in an integer rectangle, edges included.
bool PointFInRect(const QPointF& p, const QRect& r);
// Integer point in a float rectangle (left, top, right, bottom as given), edges included.
bool PointInFloatRect(const QPoint& p, const QRectF& r);
// Swaps a and b so that a is not greater.
void SortPair(int& a, int& b);

// Painters of TGrafika::Repaint, defined with the page rendering (render/PageRender.cpp) so the
// model stays free of file and decoder work; the object's bitmap is already sized to its rectangle.
// A picture that cannot be loaded is shown, with edit marks, as the loader's failure picture
// (naming the file) stretched over the box. Without edit marks (air) the box shows nothing of it:
// a failure picture drawn there before is cleared, anything else is left as it was, and the file is
// logged once until the next paint with edit marks.
void PaintPictureObject(TGrafika& Object);
// Frame 0, or the preview frame with edit marks or preview mode; with edit marks a dashed
// frame and the video mark are drawn over it.
void PaintVideoObject(TGrafika& Object);
// The data field brought up to date at the current time, the current step of its effect cycle
// drawn (one frame further on each call while a cycle runs), its line list emptied, and with
// edit marks the field's marks drawn over it; an object without a readable field is cleared.
void PaintFieldObject(TGrafika& Object);
// The legacy rectangle: a two-colour gradient, left to right when Flags bit 0 is set, else top
// to bottom.
void PaintLegacyRectangle(TGrafika& Object);
