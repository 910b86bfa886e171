#include "page/PageContent.h"

#include "medialib/TNewFontDialog.h"
#include "page/ByteStream.h"

namespace {

// A stored ANSI string of a field body: uint32 count, then the bytes.
bool readAnsi(ByteReader& r, QByteArray& out)
{
    std::uint32_t n = 0;
    return r.U32(n) && r.Bytes(n, out);
}

void writeAnsi(ByteWriter& w, const QByteArray& s)
{
    w.U32(std::uint32_t(s.size()));
    w.Bytes(s);
}

} // namespace

// The 20-byte rounded-rectangle block with its defaults: black colours and edge, radius 5,
// no edge, linear fill at 270 degrees.
QByteArray DefaultRectangleBlock()
{
    QByteArray b;
    ByteWriter w(b);
    w.U32(0xFF000000u);
    w.U32(0xFF000000u);
    w.U32(0xFF000000u);
    w.U8(5);
    w.U8(0);
    w.U8(0);
    w.U16(270);
    w.U8(0);
    w.U8(0);
    w.U8(0);
    return b;
}


FieldSummary ReadFieldSummary(const QByteArray& body)
{
    FieldSummary f;
    ByteReader r(body);
    QByteArray skip;
    std::uint32_t n = 0;
    std::uint8_t b = 0;
    std::uint16_t w = 0;
    if (!readAnsi(r, f.Name) || !r.U32(n) || !r.Skip(n) || !r.U8(f.Mode) || !r.U8(b) || !readAnsi(r, f.Source))
        return f;
    // Text: UTF-16 after a byte-order mark, or older ANSI text of n bytes.
    std::uint32_t t = 0;
    if (!r.U32(t))
        return f;
    if (t >= 2) {
        std::uint16_t bom = 0;
        if (!r.U16(bom))
            return f;
        if (bom == 0xFEFF) {
            if (t >= 3 && !r.Skip(qint64(t) - 2))
                return f;
        } else if (!r.Skip(qint64(t) - 2)) {
            return f;
        }
    } else if (!r.Skip(t)) {
        return f;
    }
    std::int32_t showTime = 0;
    if (!r.U8(b) || !readAnsi(r, skip) || !readAnsi(r, skip) || !r.Skip(4) || !r.U8(b) || !r.U8(b) ||
        !r.U8(b))
        return f;
    f.Locked = b == 1 ? 1 : 0;
    if (!readAnsi(r, skip) || !r.Skip(3) || !r.U16(w) || !r.I32(showTime))
        return f;
    const bool chat = f.Type() == 2;
    f.ShowTime = showTime;
    if (showTime == -1 || showTime == 2147483647)
        f.ShowTime = chat ? 25 : 2147483647;
    if (r.AtEnd()) {
        if (!chat)
            f.ShowTime = 2147483647;
        return f;
    }
    std::int32_t v = 0;
    QByteArray in;
    QByteArray out;
    if (readAnsi(r, in)) {
        f.InEffect = in;
        if (r.I32(v) && readAnsi(r, out)) {
            f.OutEffect = out;
            if (r.I32(v) && r.I32(v))
                f.StartTime = v;
        }
    }
    return f;
}

QByteArray DefaultFieldBody(const TNewFontDialog* given)
{
    TNewFontDialog style;
    style.ColorBackgroundT().SetValue(0);
    style.ColorBackgroundB().SetValue(0);
    style.SetShadowSize(3);
    style.SetBorderSize(3);
    style.Font().SetName(QStringLiteral("Arial"));
    style.Font().SetSize(14);
    const QByteArray record = given ? given->SaveToBytes() : style.SaveToBytes();

    QByteArray b;
    ByteWriter w(b);
    writeAnsi(w, "NewField");
    w.U32(std::uint32_t(record.size()));
    w.Bytes(record);
    w.U8(0);            // mode: static text
    w.U8(0);            // word wrap
    writeAnsi(w, {});   // source
    w.U32(2);           // empty text: the byte-order mark alone
    w.U16(0xFEFF);
    w.U8(0);            // picture fit
    writeAnsi(w, {});   // picture source
    writeAnsi(w, {});   // separation image
    w.U8(0);            // active page
    w.U8(0);            // kerning
    w.U8(0);            // leading
    w.U8(0x00);         // left, vertical none
    w.U8(1);            // show name
    w.U8(1);            // direction
    w.U8(0);            // locked
    writeAnsi(w, {});   // picture value
    w.U8(1);            // text visible
    w.U8(0);            // picture visible
    w.U8(2);            // speed
    w.U16(1);           // record number
    w.I32(2147483647);  // show time: wait
    writeAnsi(w, "Cut");
    w.I32(-1);
    writeAnsi(w, "Off");
    w.I32(-1);
    w.I32(0);           // start time
    w.U8(0);            // auto kerning
    w.U32(0);           // format
    return b;
}

int FieldSourceKind(const QByteArray& source)
{
    const QByteArray lower = source.toLower();
    if (lower.endsWith(".txt"))
        return 1;
    if (lower.endsWith(".dbf"))
        return 2;
    const qsizetype marker = lower.indexOf("#$");
    if (marker < 0) {
        if (lower.contains("tcp://@"))
            return 3;
        if (lower.contains("http://") || lower.contains("https://"))
            return 4;
        return 0;
    }
    const QByteArray file = lower.left(marker);
    if (file.endsWith(".xml"))
        return 6;
    if (file.endsWith(".xls") || file.endsWith(".xlsx") || file.endsWith(".ods") || file.endsWith(".sxc"))
        return 5;
    return 0;
}


QByteArray RectangleBlockWithColours(QByteArray block, std::uint32_t colour1, std::uint32_t colour2)
{
    if (block.size() < RectangleBlockSize)
        block = DefaultRectangleBlock();
    QByteArray head;
    ByteWriter w(head);
    w.U32(colour1);
    w.U32(colour2);
    block.replace(0, 8, head);
    return block;
}

QByteArray LegacyRectangleBlock(std::uint32_t colour1, std::uint32_t colour2, bool horizontal)
{
    QByteArray block = RectangleBlockWithColours(DefaultRectangleBlock(), colour1, colour2);
    block[12] = 0;                                  // square corners
    const std::uint16_t angle = horizontal ? 0 : 270;
    block[15] = char(angle & 0xFF);
    block[16] = char(angle >> 8);
    return block;
}

namespace {
void writeHand(ByteWriter& w, std::uint8_t tip, std::uint8_t widest, std::uint8_t inner, std::uint8_t tail,
               std::int16_t tailLength, std::uint8_t hub, std::uint8_t outer)
{
    w.U8(tip);
    w.U8(widest);
    w.U8(inner);
    w.U8(tail);
    w.U16(std::uint16_t(tailLength));
    w.U8(hub);
    w.U8(outer);
}

void writeBar(ByteWriter& w, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4, std::uint8_t b5,
              std::uint8_t b6)
{
    const std::uint8_t bytes[8] = {0, b1, b2, b3, b4, b5, b6, 1};
    for (std::uint8_t b : bytes)
        w.U8(b);
}
} // namespace

QByteArray DefaultClockStream()
{
    constexpr std::uint32_t White = 0xFFFFFFFFu;   // packed R, G, B, A
    QByteArray s;
    ByteWriter w(s);
    writeHand(w, 240, 172, 5, 5, 40, 11, 5);
    writeHand(w, 200, 180, 6, 6, 28, 0, 6);
    writeHand(w, 160, 144, 10, 10, 28, 0, 10);
    w.U8(240);                                      // reach
    w.U8(1);
    w.U8(1);
    w.U8(1);
    w.U32(White);
    w.U32(White);
    w.U32(White);
    writeBar(w, 249, 6, 255, 6, 215, 6);
    w.U32(White);
    writeBar(w, 249, 3, 255, 3, 225, 3);
    w.U32(White);
    writeBar(w, 249, 2, 255, 2, 235, 2);
    w.U32(White);
    w.U32(0);                                       // face colours
    w.U32(0);
    w.U8(0);                                        // no face
    w.I32(90);
    w.I32(0);                                       // no picture
    w.F64(0.0);                                     // time offset
    w.U8(0);                                        // sound off
    w.I32(10000);
    w.I32(0);                                       // no sound file
    return s;
}
