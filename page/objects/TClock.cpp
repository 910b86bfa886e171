/*
 * Encodes, decodes and draws the analogue clock declared in TClock.h. Writer and Reader hold the
 * little-endian byte coding. SaveToBytes writes the fields in stream order, and LoadFromBytes
 * reads them back in that same order into locals before touching the clock. Drawing maps the
 * 512-unit design square onto the pixel rectangle set by CentreX and CentreY, which are not in the
 * stream and are not changed by Reset, so they must be set before anything is drawn. HandAngles
 * turns a time into the three whole-degree hand angles that DrawHands takes.
 */
#include "page/objects/TClock.h"

#include "page/objects/Bmp32.h"
#include "page/objects/PaintHelpers.h"
#include "platform/system/WholeFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Three hands of 8 bytes each plus the one reach byte.
constexpr int HandsEnd = 25;       // three hand shapes and the reach
// A stream longer than the hands must hold at least 89 + 4 - 25 = 68 more bytes: 3 shown flags, 3
// hand colours, 3 marks with their colours, 2 face colours, the kind, the angle and the picture
// length.
constexpr int PictureLengthAt = 89;
// 24 * 60 * 60 * 1000.
constexpr qint64 MsPerDay = 86400000;

// The values follow the struct field order: Length, Widest, InnerWidth, TailWidth, Tail, Hub,
// OuterWidth. So the second hand reaches 240 units, has a 40-unit tail and an 11-unit hub.
constexpr THandShape DefaultSecondHand {240, 172, 5, 5, 40, 11, 5};
constexpr THandShape DefaultMinuteHand {200, 180, 6, 6, 28, 0, 6};
constexpr THandShape DefaultHourHand {160, 144, 10, 10, 28, 0, 10};
// The fields run Shape, DotDistance, DotRadius, BarOuter, BarOuterWidth, BarInner, BarInnerWidth,
// Shown. All three default classes are shown bars whose outer end is at 255.
constexpr TMarkShape DefaultQuarterMarks {0, 249, 6, 255, 6, 215, 6, 1};
constexpr TMarkShape DefaultHourMarks {0, 249, 3, 255, 3, 225, 3, 1};
constexpr TMarkShape DefaultMinuteMarks {0, 249, 2, 255, 2, 235, 2, 1};
constexpr std::uint32_t OpaqueWhite = 0xFFFFFFFFu;

// Each value is appended low byte first. Wider values are built from the narrower writers, so u32
// gives the low 16 bits, then the high 16 bits.
class Writer {
public:
    void u8(std::uint8_t v) { out.append(char(v)); }
    void u16(std::uint16_t v) { u8(std::uint8_t(v)); u8(std::uint8_t(v >> 8)); }
    void u32(std::uint32_t v) { u16(std::uint16_t(v)); u16(std::uint16_t(v >> 16)); }
    void f64(double v)
    {
        // memcpy copies the raw IEEE bits without breaking the aliasing rules. The low 32 bits are
        // written first.
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        u32(std::uint32_t(bits));
        u32(std::uint32_t(bits >> 32));
    }
    void hand(const THandShape& h)
    {
        u8(h.Length); u8(h.Widest); u8(h.InnerWidth); u8(h.TailWidth);
        // The signed tail goes out as its two's-complement bits; Reader::hand casts them back to
        // int16.
        u16(std::uint16_t(h.Tail));
        u8(h.Hub); u8(h.OuterWidth);
    }
    void mark(const TMarkShape& m)
    {
        u8(m.Shape); u8(m.DotDistance); u8(m.DotRadius); u8(m.BarOuter);
        u8(m.BarOuterWidth); u8(m.BarInner); u8(m.BarInnerWidth); u8(m.Shown);
    }
    QByteArray out;
};

// Reads fixed-size values; every read is checked against the bytes left.
class Reader {
public:
    explicit Reader(const QByteArray& d) : data(d) {}
    qint64 left() const { return data.size() - pos; }
    // Returns a pointer into data and advances pos, or nullptr (pos unchanged) for a negative
    // count or one larger than what is left.
    const unsigned char* take(qint64 n)
    {
        if (n < 0 || n > left())
            return nullptr;
        const auto* p = reinterpret_cast<const unsigned char*>(data.constData()) + pos;
        pos += n;
        return p;
    }
    // u8, u16 and u32 use take's pointer directly, so callers confirm with left() that enough
    // bytes remain before reading.
    std::uint8_t u8() { return *take(1); }
    std::uint16_t u16() { const auto* p = take(2); return std::uint16_t(p[0] | (p[1] << 8)); }
    // lo is read in its own statement, because the order in which the operands of a single
    // expression are evaluated is unspecified; this fixes the low half first.
    std::uint32_t u32() { const std::uint32_t lo = u16(); return lo | (std::uint32_t(u16()) << 16); }
    double f64()
    {
        std::uint64_t bits = u32();
        bits |= std::uint64_t(u32()) << 32;
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    THandShape hand()
    {
        THandShape h;
        h.Length = u8(); h.Widest = u8(); h.InnerWidth = u8(); h.TailWidth = u8();
        h.Tail = std::int16_t(u16());
        h.Hub = u8(); h.OuterWidth = u8();
        return h;
    }
    TMarkShape mark()
    {
        TMarkShape m;
        m.Shape = u8(); m.DotDistance = u8(); m.DotRadius = u8(); m.BarOuter = u8();
        m.BarOuterWidth = u8(); m.BarInner = u8(); m.BarInnerWidth = u8(); m.Shown = u8();
        return m;
    }
    // A reference, so the array passed in must outlive the Reader.
    const QByteArray& data;
    qint64 pos = 0;
};

// Returns false so that a caller can write "return clockFail(...)"; error may be null.
bool clockFail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

QColor qColor(const TColor32& c)
{
    return QColor(c.Red(), c.Green(), c.Blue(), c.Alpha());
}

// Milliseconds into the day of a time in days, wrapped into 0-24 h.
qint64 msOfDay(double days)
{
    if (!std::isfinite(days))
        return 0;
    // fmod keeps the sign of days. For example, -0.25 days gives -21600000 ms, which the
    // correction below turns into 64800000, which is 18:00.
    const double ms = std::round(std::fmod(days, 1.0) * double(MsPerDay));
    // Rounding can reach exactly MsPerDay (for example a fraction of 0.99999999999), and the
    // modulo wraps that to 0.
    qint64 v = qint64(ms) % MsPerDay;
    if (v < 0)
        v += MsPerDay;
    return v;
}

int drawingAngle(int degrees)
{
    // Turns clockwise degrees from 12 o'clock into counter-clockwise degrees from 3 o'clock: 0
    // gives 90, 90 gives 0 and 180 gives 270. The inner +360 keeps inputs above 450 non-negative,
    // so 500 gives 310.
    return ((450 - degrees) % 360 + 360) % 360;
}

} // namespace

TClock::TClock()
{
    Reset();
}

TClock::~TClock() = default;

// CentreX, CentreY, HandFile and OnChange stay as they are.
void TClock::Reset()
{
    SecondHand = DefaultSecondHand;
    MinuteHand = DefaultMinuteHand;
    HourHand = DefaultHourHand;
    SecondHandShown = MinuteHandShown = HourHandShown = 1;
    SecondHandColour.SetValue(OpaqueWhite);
    MinuteHandColour.SetValue(OpaqueWhite);
    HourHandColour.SetValue(OpaqueWhite);
    QuarterMarks = DefaultQuarterMarks;
    HourMarks = DefaultHourMarks;
    MinuteMarks = DefaultMinuteMarks;
    QuarterMarksColour.SetValue(OpaqueWhite);
    HourMarksColour.SetValue(OpaqueWhite);
    MinuteMarksColour.SetValue(OpaqueWhite);
    Reach = 240;
    FaceColour1.SetValue(0);
    FaceColour2.SetValue(0);
    FaceKind = NoFace;
    FaceAngle = 90;
    FacePicture.clear();
    TimeOffset = 0;
    // Fires OnChange.
    SetModified(false);
}

void TClock::SetModified(bool value)
{
    // OnChange fires on every call, even when value is unchanged.
    Modified = value;
    if (OnChange)
        OnChange(this);
}

// The write order must match LoadFromBytes and the offsets listed in TClock.h.
QByteArray TClock::SaveToBytes() const
{
    Writer w;
    w.hand(SecondHand);
    w.hand(MinuteHand);
    w.hand(HourHand);
    w.u8(Reach);
    w.u8(SecondHandShown);
    w.u8(MinuteHandShown);
    w.u8(HourHandShown);
    w.u32(SecondHandColour.GetValue());
    w.u32(MinuteHandColour.GetValue());
    w.u32(HourHandColour.GetValue());
    w.mark(QuarterMarks);
    w.u32(QuarterMarksColour.GetValue());
    w.mark(HourMarks);
    w.u32(HourMarksColour.GetValue());
    w.mark(MinuteMarks);
    w.u32(MinuteMarksColour.GetValue());
    w.u32(FaceColour1.GetValue());
    w.u32(FaceColour2.GetValue());
    w.u8(FaceKind);
    // Signed values go out as their raw 32-bit patterns; LoadFromBytes casts them back to int32.
    w.u32(std::uint32_t(FaceAngle));
    w.u32(std::uint32_t(FacePicture.size()));
    w.out.append(FacePicture);
    w.f64(TimeOffset);
    w.u8(SoundEnabled);
    w.u32(std::uint32_t(SoundLoopStart));
    // The count is in UTF-16 code units, and each is written as two little-endian bytes.
    w.u32(std::uint32_t(SoundFile.size()));
    for (QChar c : SoundFile)
        w.u16(c.unicode());
    return w.out;
}

void TClock::SaveToStream(QBuffer& stream) const
{
    if (!stream.isOpen())
        stream.open(QIODevice::ReadWrite);
    // Replacing the whole array means no bytes from a longer earlier content stay behind.
    stream.buffer() = SaveToBytes();
    stream.seek(0);
}

bool TClock::LoadFromBytes(const QByteArray& data, QString* error)
{
    if (data.size() < HandsEnd)
        return clockFail(error, QStringLiteral("clock stream too short (%1 bytes)").arg(data.size()));

    // Everything is read and checked first, so a damaged stream leaves the clock as it was.
    Reader r(data);
    const THandShape second = r.hand();
    const THandShape minute = r.hand();
    const THandShape hour = r.hand();
    const std::uint8_t reach = r.u8();

    struct Rest {
        std::uint8_t shown[3];
        std::uint32_t handColours[3];
        TMarkShape marks[3];
        std::uint32_t markColours[3];
        std::uint32_t face1, face2;
        std::uint8_t faceKind;
        std::int32_t faceAngle;
        QByteArray picture;
        double timeOffset;
    } rest {};
    struct Sound {
        std::uint8_t enabled;
        std::int32_t loopStart;
        QString file;
    } sound {};
    // Exactly 25 bytes is the oldest form: only the hands and the reach.
    const bool hasRest = data.size() > HandsEnd;
    bool hasSound = false;
    if (hasRest) {
        // The 68 bytes up to and including the picture length are needed together before any of
        // them is read.
        if (r.left() < PictureLengthAt + 4 - HandsEnd)
            return clockFail(error, QStringLiteral("clock stream truncated at %1 bytes").arg(data.size()));
        for (auto& s : rest.shown)
            s = r.u8();
        for (auto& c : rest.handColours)
            c = r.u32();
        for (int i = 0; i < 3; ++i) {
            rest.marks[i] = r.mark();
            rest.markColours[i] = r.u32();
        }
        rest.face1 = r.u32();
        rest.face2 = r.u32();
        rest.faceKind = r.u8();
        rest.faceAngle = std::int32_t(r.u32());
        const std::int32_t pictureLength = std::int32_t(r.u32());
        // The picture and the 8-byte time offset after it must both fit, and the sum is taken in
        // 64 bits so that a huge length cannot overflow. For example, length 100 with 108 bytes
        // left passes; with 107 bytes left it fails.
        if (pictureLength < 0 || qint64(pictureLength) + 8 > r.left())
            return clockFail(error, QStringLiteral("clock stream: picture length %1 runs past the end").arg(pictureLength));
        rest.picture = QByteArray(reinterpret_cast<const char*>(r.take(pictureLength)), pictureLength);
        rest.timeOffset = r.f64();

        // Clocks saved before sounds existed end here (a stray byte is ignored the same way).
        hasSound = r.left() >= 2;
        if (hasSound) {
            // 1 enabled byte, 4 for the loop start and 4 for the name length.
            if (r.left() < 9)
                return clockFail(error, QStringLiteral("clock stream: sound settings truncated"));
            sound.enabled = r.u8();
            sound.loopStart = std::int32_t(r.u32());
            const std::int32_t chars = std::int32_t(r.u32());
            // Computed in 64 bits: a count near INT32_MAX times 2 would overflow int32.
            if (chars < 0 || qint64(chars) * 2 > r.left())
                return clockFail(error, QStringLiteral("clock stream: sound name length %1 runs past the end").arg(chars));
            const unsigned char* p = r.take(qint64(chars) * 2);
            sound.file.resize(chars);
            // Each code unit is rebuilt low byte first, the reverse of SaveToBytes.
            for (int i = 0; i < chars; ++i)
                sound.file[i] = QChar(char16_t(p[2 * i] | (p[2 * i + 1] << 8)));
        }
    }

    // Reset first, so fields a short stream lacks take their defaults. Reset leaves the sound
    // fields alone, so a stream without sound keeps the clock's previous sound settings. OnChange
    // fires inside Reset, before the loaded values below are assigned.
    Reset();
    SecondHand = second;
    MinuteHand = minute;
    HourHand = hour;
    Reach = reach;
    if (!hasRest)
        return true;
    SecondHandShown = rest.shown[0];
    MinuteHandShown = rest.shown[1];
    HourHandShown = rest.shown[2];
    SecondHandColour.SetValue(rest.handColours[0]);
    MinuteHandColour.SetValue(rest.handColours[1]);
    HourHandColour.SetValue(rest.handColours[2]);
    QuarterMarks = rest.marks[0];
    QuarterMarksColour.SetValue(rest.markColours[0]);
    HourMarks = rest.marks[1];
    HourMarksColour.SetValue(rest.markColours[1]);
    MinuteMarks = rest.marks[2];
    MinuteMarksColour.SetValue(rest.markColours[2]);
    FaceColour1.SetValue(rest.face1);
    FaceColour2.SetValue(rest.face2);
    FaceKind = rest.faceKind;
    FaceAngle = rest.faceAngle;
    FacePicture = rest.picture;
    TimeOffset = rest.timeOffset;
    if (hasSound) {
        SoundEnabled = sound.enabled;
        SoundLoopStart = sound.loopStart;
        SoundFile = sound.file;
    }
    return true;
}

bool TClock::LoadFromStream(QIODevice* stream, QString* error)
{
    if (!stream || !stream->isReadable())
        return clockFail(error, QStringLiteral("clock stream: no readable device"));
    // The device is always read from its start, whatever its current position.
    stream->seek(0);
    return LoadFromBytes(stream->readAll(), error);
}

void TClock::Assign(const TClock& other)
{
    if (&other == this)
        return;
    // Copies exactly the stream fields. CentreX, CentreY, Modified and OnChange are not copied,
    // and the result of the load is not checked.
    LoadFromBytes(other.SaveToBytes());
    // Set after the load, because loading does not touch HandFile.
    HandFile = other.HandFile;
}

bool TClock::SaveShapeToFile(const QString& fileName, QString* error)
{
    // writeFileWhole returns an empty string on success and the failure text otherwise.
    if (const QString failure = ombrix::writeFileWhole(fileName, SaveToBytes()); !failure.isEmpty())
        return clockFail(error, QStringLiteral("Cannot write %1: %2").arg(fileName, failure));
    HandFile = fileName;
    SetModified(false);
    return true;
}

bool TClock::LoadShapeFromFile(const QString& fileName, QString* error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return clockFail(error, QStringLiteral("Cannot load %1: %2").arg(fileName, file.errorString()));
    // A clock file is a few kilobytes plus its face picture; refuse anything absurd up front.
    constexpr qint64 MaxShapeFile = qint64(1) << 30;
    // The size is checked before readAll, so an oversized file is never read into memory.
    if (file.size() > MaxShapeFile)
        return clockFail(error, QStringLiteral("Cannot load %1: file too large").arg(fileName));
    QString why;
    // The reason goes into a local, so the message the caller sees is prefixed with the file name.
    if (!LoadFromBytes(file.readAll(), &why))
        return clockFail(error, QStringLiteral("Cannot load %1: %2").arg(fileName, why));
    HandFile = fileName;
    SetModified(false);
    return true;
}

// Design units map onto the object per axis; integer coordinates are pixel centres.
namespace {

// A design coordinate d maps to x0 + d * sx + 0.5. With x = 10 and CentreX = 100, design 256 maps
// to 110.5 and design 512 to 210.5.
struct Mapper {
    double x0, y0, sx, sy;
    QPointF operator()(double dx, double dy) const { return QPointF(dx * sx + x0 + 0.5, dy * sy + y0 + 0.5); }
};

Mapper mapperFor(int x, int y, int cx, int cy)
{
    return Mapper {double(x), double(y), cx / 256.0, cy / 256.0};
}

} // namespace

void TClock::DrawHand(int x, int y, QRect& dirtyRect, QPainter& graphics, Hand hand, double angle) const
{
    const THandShape& h = hand == Hand::Second ? SecondHand : hand == Hand::Minute ? MinuteHand : HourHand;
    const std::uint8_t shown = hand == Hand::Second ? SecondHandShown : hand == Hand::Minute ? MinuteHandShown : HourHandShown;
    const TColor32& colour = hand == Hand::Second ? SecondHandColour : hand == Hand::Minute ? MinuteHandColour : HourHandColour;

    // These sentinels lie outside any real extent, so the first point always replaces them.
    int left = 1000, top = 1000, right = 0, bottom = 0;
    if (shown) {
        const double a = angle * ombrix::paint::DegToRad;
        // On screen y grows downward, hence the negated sine: at angle 90, (ux, uy) = (0, -1)
        // points up and (sx, sy) = (-1, 0).
        const double ux = std::cos(a), uy = -std::sin(a);   // along the hand
        const double sx = -std::sin(a), sy = -std::cos(a);  // across it
        const double L = h.Length, W = h.Widest, T = h.Tail;
        const double b2 = h.InnerWidth, b3 = h.TailWidth, b7 = h.OuterWidth;
        // The outline runs tip, outer and inner widest corners on one side, the two tail corners,
        // then the inner and outer widest corners on the other side back toward the tip.
        const double design[7][2] = {
            {L * ux, L * uy},
            {W * ux + b7 * sx, W * uy + b7 * sy},
            {W * ux + b2 * sx, W * uy + b2 * sy},
            {-T * ux + b3 * sx, -T * uy + b3 * sy},
            {-T * ux - b3 * sx, -T * uy - b3 * sy},
            {W * ux - b2 * sx, W * uy - b2 * sy},
            {W * ux - b7 * sx, W * uy - b7 * sy},
        };
        const Mapper map = mapperFor(x, y, CentreX, CentreY);
        QPolygonF polygon;
        for (const auto& p : design) {
            // 256 moves the design origin to the centre of the square.
            const QPointF q = map(256 + p[0], 256 + p[1]);
            polygon << q;
            // Subtracting the half pixel that Mapper added gives the pixel index that the point
            // falls in.
            const int px = int(std::lround(q.x() - 0.5)), py = int(std::lround(q.y() - 0.5));
            left = std::min(left, px);
            top = std::min(top, py);
            right = std::max(right, px);
            bottom = std::max(bottom, py);
        }
        const QColor c = qColor(colour);
        graphics.save();
        graphics.setRenderHint(QPainter::Antialiasing, true);
        graphics.setPen(Qt::NoPen);
        graphics.setBrush(c);
        // The hub is drawn before the polygon, so the hand lies over it. Its centre equals
        // map(256, 256).
        if (h.Hub > 0) {
            const double rx = h.Hub * CentreX / 256.0, ry = h.Hub * CentreY / 256.0;
            const QPointF centre(CentreX + x + 0.5, CentreY + y + 0.5);
            graphics.drawEllipse(centre, rx, ry);
            // The hub is wider than most hands: the dirty area must cover it too.
            left = std::min(left, int(std::floor(CentreX + x - rx)));
            top = std::min(top, int(std::floor(CentreY + y - ry)));
            right = std::max(right, int(std::ceil(CentreX + x + rx)));
            bottom = std::max(bottom, int(std::ceil(CentreY + y + ry)));
        }
        graphics.drawPolygon(polygon, Qt::OddEvenFill);
        graphics.restore();
    }
    // One extra pixel on each side (but never below 0) covers the anti-aliased edge.
    if (left > 0)
        --left;
    if (top > 0)
        --top;
    dirtyRect.setCoords(left, top, right + 1, bottom + 1);
}

void TClock::DrawHands(int x, int y, QPainter& graphics, double secondAngle, double minuteAngle, double hourAngle) const
{
    // Each call overwrites the dirty rectangle, and the result is not used here. The later hands
    // are drawn on top, so the second hand ends uppermost.
    QRect dirty;
    DrawHand(x, y, dirty, graphics, Hand::Hour, hourAngle);
    DrawHand(x, y, dirty, graphics, Hand::Minute, minuteAngle);
    DrawHand(x, y, dirty, graphics, Hand::Second, secondAngle);
}

void TClock::drawMarks(int x, int y, QPainter& graphics) const
{
    const Mapper map = mapperFor(x, y, CentreX, CentreY);
    // Sixty positions 6 degrees apart, with i = 0 at 12 o'clock. A position takes the first shown
    // class among quarter, hour and minute; for example, i = 15 with the quarter marks hidden gets
    // an hour mark, and i = 7 gets only a minute mark.
    for (int i = 0; i < 60; ++i) {
        const TMarkShape* mark = nullptr;
        const TColor32* colour = nullptr;
        if (i % 15 == 0 && QuarterMarks.Shown) {
            mark = &QuarterMarks;
            colour = &QuarterMarksColour;
        } else if (i % 5 == 0 && HourMarks.Shown) {
            mark = &HourMarks;
            colour = &HourMarksColour;
        } else if (MinuteMarks.Shown) {
            mark = &MinuteMarks;
            colour = &MinuteMarksColour;
        } else {
            continue;
        }
        // The same conversion as drawingAngle; 6 * i never exceeds 354, so the result is never
        // negative.
        const double a = ((450 - 6 * i) % 360) * ombrix::paint::DegToRad;
        const double ux = std::cos(a), uy = -std::sin(a);
        const double sx = -std::sin(a), sy = -std::cos(a);
        // Uses the pen and antialiasing set by the caller, DrawFace.
        graphics.setBrush(qColor(*colour));
        if (mark->Shape == 1) {
            const QPointF centre = map(256 + mark->DotDistance * ux, 256 + mark->DotDistance * uy);
            // The radius is scaled per axis, so dots become ellipses on a stretched clock.
            graphics.drawEllipse(centre, mark->DotRadius * CentreX / 256.0, mark->DotRadius * CentreY / 256.0);
        } else {
            const double o = mark->BarOuter, ow = mark->BarOuterWidth;
            const double in = mark->BarInner, iw = mark->BarInnerWidth;
            // The outer pair, then the inner pair in reverse order, so the four corners go round
            // the bar without crossing.
            const QPointF quad[4] = {
                map(256 + o * ux + ow * sx, 256 + o * uy + ow * sy),
                map(256 + o * ux - ow * sx, 256 + o * uy - ow * sy),
                map(256 + in * ux - iw * sx, 256 + in * uy - iw * sy),
                map(256 + in * ux + iw * sx, 256 + in * uy + iw * sy),
            };
            graphics.drawPolygon(quad, 4);
        }
    }
}

void TClock::DrawFace(int x, int y, QPainter& graphics) const
{
    graphics.save();
    graphics.setRenderHint(QPainter::Antialiasing, true);
    graphics.setPen(Qt::NoPen);
    // The ellipse fills the clock's rectangle, shifted by the half-pixel convention of Mapper.
    const QRectF ellipse(x + 0.5, y + 0.5, 2.0 * CentreX, 2.0 * CentreY);
    if (FaceKind == GradientFace) {
        // Angles run clockwise on screen here: 90 puts colour 1 at the top.
        const double a = FaceAngle * ombrix::paint::DegToRad;
        // The direction is (cos, sin) with y down, so an angle of 0 puts colour 1 at the left and
        // colour 2 at the right.
        graphics.setBrush(ombrix::paint::linearGradientAcross(ellipse, std::cos(a), std::sin(a), qColor(FaceColour1),
            qColor(FaceColour2)));
        graphics.drawEllipse(ellipse);
    } else if (FaceKind == PictureFace) {
        TBitmap32 picture;
        if (FacePictureBitmap(picture) && !picture.Empty()) {
            if (CentreX != CentreY && CentreX > 0 && CentreY > 0) {
                // Keep the picture's look on a stretched clock: widen or heighten it by the
                // clock's aspect before tiling.
                int w = picture.Width(), h = picture.Height();
                // The picture's size along the clock's shorter axis is multiplied by short over
                // long. For example, CentreX 50, CentreY 100 and a 64 x 64 picture give 32 x 64.
                if (CentreX < CentreY)
                    w = int(std::lround(double(CentreX) * w / CentreY));
                else
                    h = int(std::lround(double(CentreY) * h / CentreX));
                // At least 1 x 1, so a tiny ratio never makes an empty bitmap.
                TBitmap32 scaled(std::max(w, 1), std::max(h, 1));
                picture.SetResampler(ResamplerKind::Linear);
                picture.SetDrawMode(DrawMode::Opaque);
                scaled.Draw(scaled.BoundsRect(), picture.BoundsRect(), picture);
                picture = std::move(scaled);
            }
            // Tiled from the surface origin, not from the clock.
            graphics.setBrushOrigin(0, 0);
            // copy() gives the brush pixel data of its own. The brush stays set on the painter
            // until restore, after picture has gone out of scope.
            graphics.setBrush(QBrush(picture.AsQImage().copy()));
            graphics.drawEllipse(ellipse);
        }
    }
    // Marks come after the face, so they lie on top. They are drawn inside the save/restore, so
    // NoPen and antialiasing still apply.
    drawMarks(x, y, graphics);
    graphics.restore();
}

void TClock::DrawFaceOnBitmap(int x, int y, TBitmap32* bitmap) const
{
    if (!bitmap || bitmap->Empty())
        return;
    // Painting straight on the non-premultiplied image: pixels the face does not touch keep
    // their exact values.
    QImage image = bitmap->AsQImage();
    // The painter is destroyed at the end of the function, which ends the painting on image.
    QPainter painter(&image);
    DrawFace(x, y, painter);
}

void TClock::DrawHandsOnBitmap(int x, int y, TBitmap32* bitmap, double secondAngle, double minuteAngle,
    double hourAngle) const
{
    if (!bitmap || bitmap->Empty())
        return;
    QImage image = bitmap->AsQImage();
    QPainter painter(&image);
    DrawHands(x, y, painter, secondAngle, minuteAngle, hourAngle);
}

void TClock::HandAngles(double time, double& hourAngle, double& minuteAngle, double& secondAngle) const
{
    // Only whole seconds count, so the hands move once per second.
    const qint64 ms = msOfDay(time + TimeOffset);
    int h = int(ms / 3600000);
    const int m = int(ms / 60000 % 60);
    const int s = int(ms / 1000 % 60);
    const int second = 6 * s;
    // second / 60 is s / 10, so the minute hand moves one degree every 10 seconds.
    const int minute = 6 * m + second / 60;
    // 13 to 23 become 1 to 11. Midnight gives 0 and noon 12; 360 and 0 draw alike after
    // drawingAngle.
    if (h > 12)
        h -= 12;
    // For 15:30:00, h = 3 and minute = 180, so hour = 90 + 15 = 105. The drawing angles are then
    // second 90, minute 270 and hour 345.
    const int hour = 30 * h + minute / 12;
    secondAngle = drawingAngle(second);
    minuteAngle = drawingAngle(minute);
    hourAngle = drawingAngle(hour);
}

void TClock::ShiftTimeCode(const TTimeCode& timeCode, TTimeCode& result, double offset, int framesPerSecond)
{
    // Frames are numbered within their second: frame n starts at n / framesPerSecond of it.
    const qint64 perSecond = std::clamp(framesPerSecond, 1, 1000);
    // Rounds up, so the floor in the last line gets the same frame back. At 30 fps, frame 1 gives
    // 34 ms, and 34 * 30 / 1000 gives 1 again.
    const qint64 frameMs = (qint64(timeCode.Frame) * 1000 + perSecond - 1) / perSecond;
    // Capping at 999 keeps a frame number at or past the rate inside its own second.
    const qint64 ms = ((qint64(timeCode.Hour) * 60 + timeCode.Minute) * 60 + timeCode.Second) * 1000
        + std::min<qint64>(frameMs, 999);
    // The shift is done in days through msOfDay, so the result wraps into 0 to 24 h, including for
    // negative offsets.
    const qint64 shifted = msOfDay(double(ms) / double(MsPerDay) + offset);
    result.Hour = std::uint16_t(shifted / 3600000);
    result.Minute = std::uint16_t(shifted / 60000 % 60);
    result.Second = std::uint16_t(shifted / 1000 % 60);
    // For example, 480 ms at 25 fps gives frame 12.
    result.Frame = std::uint16_t(shifted % 1000 * perSecond / 1000);
}

bool TClock::FacePictureBitmap(TBitmap32& bitmap) const
{
    // An empty stream gives false without decoding. Otherwise readBmp32 changes bitmap only when
    // it succeeds.
    if (FacePicture.isEmpty())
        return false;
    return ombrix::readBmp32(FacePicture, bitmap);
}

void TClock::SetFacePicture(const TBitmap32& bitmap)
{
    // An empty bitmap stores nothing, so FacePictureBitmap later returns false for it.
    FacePicture = bitmap.Empty() ? QByteArray() : ombrix::writeBmp32(bitmap);
}
