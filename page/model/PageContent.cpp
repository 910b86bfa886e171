#include "page/model/PageContent.h"

#include "medialib/text/TNewFontDialog.h"
#include "page/model/ByteStream.h"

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
