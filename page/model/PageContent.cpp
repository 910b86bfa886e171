#include "page/model/PageContent.h"

#include "medialib/text/TNewFontDialog.h"
#include "page/io/ByteStream.h"

namespace {

void writeAnsi(ByteWriter& w, const QByteArray& s)
{
    w.U32(std::uint32_t(s.size()));
    w.Bytes(s);
}

} // namespace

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
