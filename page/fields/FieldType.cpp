/*
 * Reads and writes a data field's body stream, sets up the text box the field owns, and draws the
 * editor's marks. The constructor gives the text box its size and default style, and most getters
 * and setters pass straight through to that box. WriteToStream writes names and sources as
 * length-prefixed ANSI bytes, and the text and format as UTF-16. ReadFromStream runs parseBody
 * into a ParsedBody first and assigns only after that succeeds, so a failed parse changes nothing.
 * DrawEditMarks paints a diagonal and the field's name into the owner's bitmap.
 */
#include "page/fields/FieldType.h"

#include "medialib/text/TNewFontDialog.h"
#include "medialib/media/TTGASource.h"
#include "page/io/ByteStream.h"
#include "platform/system/AnsiText.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <optional>

namespace {

// Written just before the text so that readText can tell UTF-16 text from older ANSI text.
constexpr std::uint16_t ByteOrderMark = 0xFEFF;

// A U32 byte count and then that many bytes, the layout writeFieldAnsi writes; false when either
// part is cut off.
bool readAnsi(ByteReader& r, QByteArray& out)
{
    std::uint32_t n = 0;
    return r.U32(n) && r.Bytes(n, out);
}

void writeFieldAnsi(ByteWriter& w, const QByteArray& s)
{
    w.U32(std::uint32_t(s.size()));
    w.Bytes(s);
}

// Builds units characters from byte pairs with the low byte first, so bytes must hold at least 2 *
// units bytes; for example 0x41 0x00 gives 'A'.
QString fromUtf16(const QByteArray& bytes, qsizetype units)
{
    QString s(units, Qt::Uninitialized);
    for (qsizetype i = 0; i < units; ++i)
        s[i] = QChar(char16_t(std::uint8_t(bytes[2 * i]) | std::uint8_t(bytes[2 * i + 1]) << 8));
    return s;
}

// Writes no count and no terminator, so each caller writes the count itself before calling this.
void writeUtf16(ByteWriter& w, const QString& s)
{
    for (QChar c : s)
        w.U16(c.unicode());
}

// Clamps to the signed byte range and keeps the two's-complement byte, so 200 is stored as 0x7F
// and -5 as 0xFB; parseBody casts the byte back to int8.
std::uint8_t toInt8Byte(std::int32_t v)
{
    return std::uint8_t(std::int8_t(std::clamp(v, -128, 127)));
}

// Everything a body can carry, parsed before any of it is applied.
struct ParsedBody {
    QByteArray name;
    QByteArray style;
    std::uint8_t mode = 0;
    bool wordWrap = false;
    QByteArray source;
    QString text;
    std::uint8_t pictureFit = 0;
    QByteArray pictureSource;
    QByteArray separationImage;
    std::uint8_t activePage = 0;
    std::int8_t kerning = 0;
    std::int8_t leading = 0;
    std::uint8_t alignment = 0;
    std::uint8_t showName = 0;
    std::uint8_t direction = 0;
    std::uint8_t locked = 0;
    QByteArray pictureValue;
    std::uint8_t textVisible = 0;
    std::uint8_t pictureVisible = 0;
    std::uint8_t speed = 0;
    std::uint16_t recordNumber = 0;
    std::int32_t showTime = 0;
    // Set once the body goes on past the show time, and only then does ReadFromStream apply the
    // effect, auto-kerning and format settings.
    bool hasTail = false;
    QByteArray inEffect;
    std::int32_t inSpeed = 0;
    QByteArray outEffect;
    std::int32_t outSpeed = 0;
    std::int32_t startTime = 0;
    bool autoKerning = false;
    // Left empty when the body ends before the format count, so the text box keeps its current
    // format.
    std::optional<QString> format;
};

// The text block: a byte length, then UTF-16 after a byte-order mark, or older ANSI text of that
// many bytes when the mark is absent or the length too short for one.
bool readText(const QByteArray& body, ByteReader& r, QString& text)
{
    std::uint32_t t = 0;
    if (!r.U32(t))
        return false;
    QByteArray bytes;
    // A length of 0 or 1 cannot hold the 2-byte mark, so that text is read as ANSI.
    if (t >= 2) {
        if (r.Remaining() < 2)
            return false;
        const qsizetype at = r.Position();
        // Looks at the mark without consuming it, so ANSI text that does not begin with it is
        // still read from its first byte.
        if (std::uint8_t(body[at]) == 0xFF && std::uint8_t(body[at + 1]) == 0xFE) {
            r.Skip(2);
            // A length of exactly 2 is the mark alone, which gives empty text.
            if (t < 3) {
                text.clear();
                return true;
            }
            if (!r.Bytes(qint64(t) - 2, bytes))
                return false;
            // The length counts the mark, so t = 12 reads 10 bytes after the mark and gives 5
            // characters.
            text = fromUtf16(bytes, qsizetype(t / 2) - 1);
            return true;
        }
    }
    if (!r.Bytes(t, bytes))
        return false;
    text = ombrix::ansiToUnicode(bytes);
    return true;
}

// Reads the items in the order WriteToStream writes them and returns false at the first item that
// is cut off; the style uses the same count-then-bytes layout as readAnsi.
bool parseBody(const QByteArray& body, ParsedBody& p)
{
    ByteReader r(body);
    std::uint32_t styleLength = 0;
    std::uint8_t b = 0;
    if (!readAnsi(r, p.name) || !r.U32(styleLength) || !r.Bytes(styleLength, p.style) || !r.U8(p.mode) || !r.U8(b))
        return false;
    p.wordWrap = b != 0;
    if (!readAnsi(r, p.source) || !readText(body, r, p.text))
        return false;
    std::uint8_t kerning = 0;
    std::uint8_t leading = 0;
    if (!r.U8(p.pictureFit) || !readAnsi(r, p.pictureSource) || !readAnsi(r, p.separationImage) ||
        !r.U8(p.activePage) || !r.U8(kerning) || !r.U8(leading) || !r.U8(p.alignment) || !r.U8(p.showName) ||
        !r.U8(p.direction) || !r.U8(p.locked))
        return false;
    p.kerning = std::int8_t(kerning);
    p.leading = std::int8_t(leading);
    // Any stored value other than 1 becomes 0.
    p.locked = p.locked == 1 ? 1 : 0;
    if (!readAnsi(r, p.pictureValue) || !r.U8(p.textVisible) || !r.U8(p.pictureVisible) || !r.U8(p.speed) ||
        !r.U16(p.recordNumber) || !r.I32(p.showTime))
        return false;
    const bool chat = (p.mode & FieldType::ModeTypeMask) == FieldType::ftChat;
    // A stored -1 or Wait becomes 25 frames for a chat field and Wait for every other kind, so a
    // chat field saved with -1 shows for ChatShowTime.
    if (p.showTime == -1 || p.showTime == FieldType::Wait)
        p.showTime = chat ? FieldType::ChatShowTime : FieldType::Wait;
    // A body with no effect tail makes every non-chat field wait, whatever show time it stored.
    if (r.AtEnd()) {
        if (!chat)
            p.showTime = FieldType::Wait;
        return true;
    }
    // The effect tail: once begun, items up to the start time must be whole; the auto-kerning
    // byte and the format are optional at its end.
    p.hasTail = true;
    if (!readAnsi(r, p.inEffect) || !r.I32(p.inSpeed) || !readAnsi(r, p.outEffect) || !r.I32(p.outSpeed) ||
        !r.I32(p.startTime))
        return false;
    // When the auto-kerning byte is missing, auto kerning reads as off.
    p.autoKerning = r.U8(b) && b != 0;
    std::uint32_t units = 0;
    // The format count is in UTF-16 units, so it doubles to a byte count; a missing count is
    // allowed, but a count whose bytes are cut off fails the whole parse.
    if (r.U32(units)) {
        QByteArray bytes;
        if (!r.Bytes(qint64(units) * 2, bytes))
            return false;
        p.format = fromUtf16(bytes, qsizetype(units));
    }
    return true;
}

} // namespace

FieldType::FieldType(FieldOwner* owner)
    : owner_(owner), textBox_(std::make_unique<TTextBox>(owner ? owner->FieldAnamorphic() : false))
{
    // A rectangle beyond the object bitmap cap leaves the text box empty: reading a page must
    // not make a bitmap the page can never show.
    if (owner_ && owner_->FieldBitmapFits())
        textBox_->SetSize(owner_->FieldBounds().width(), owner_->FieldBounds().height());
    // These are the defaults a new field starts with; ReadFromStream sets the wrap and both
    // alignments again from the body.
    SetDrawMode(DrawMode::Blend);
    textBox_->SetWordWrap(false);
    textBox_->SetAlignment(TTextBox::AlignLeft);
    textBox_->SetVerticalAlignment(TTextBox::AlignNoVertical);
    TNewFontDialog& style = textBox_->Style();
    style.ColorBackgroundT().SetValue(0);
    style.ColorBackgroundB().SetValue(0);
    style.SetShadowSize(3);
    style.SetBorderSize(3);
    style.Font().SetName(QStringLiteral("Arial"));
    style.Font().SetSize(14);
}

FieldType::~FieldType() = default;

// Made on first use, so a field that never runs an effect does not hold this bitmap.
TBitmap32& FieldType::SavedPicture()
{
    if (!savedPicture_)
        savedPicture_ = std::make_unique<TBitmap32>();
    return *savedPicture_;
}

TNewFontDialog& FieldType::GetFontDialog() { return textBox_->Style(); }
const TNewFontDialog& FieldType::GetFontDialog() const { return textBox_->Style(); }

std::uint8_t FieldType::GetAlignment() const { return textBox_->Alignment(); }

void FieldType::SetAlignment(std::uint8_t value)
{
    // Any value above AlignRight is stored as AlignNone.
    textBox_->SetAlignment(value <= TTextBox::AlignRight ? value : TTextBox::AlignNone);
}

std::uint8_t FieldType::GetVerticalAlignment() const
{
    const std::uint8_t v = textBox_->VerticalAlignment();
    // The text box counts vertical positions from 0 and the field counts them from 1, so box value
    // 0 reads as VAlignTop; any box value past AlignBottom reads as VAlignNone.
    return v <= TTextBox::AlignBottom ? std::uint8_t(v + 1) : VAlignNone;
}

void FieldType::SetVerticalAlignment(std::uint8_t value)
{
    // The inverse mapping: 1 to 3 become box values 0 to 2, and anything else becomes
    // AlignNoVertical.
    textBox_->SetVerticalAlignment(value >= VAlignTop && value <= VAlignBottom ? std::uint8_t(value - 1)
                                                                              : TTextBox::AlignNoVertical);
}

std::int32_t FieldType::GetLeading() const { return textBox_->Leading(); }
void FieldType::SetLeading(std::int32_t value) { textBox_->SetLeading(value); }
std::int32_t FieldType::GetKerning() const { return textBox_->Kerning(); }
void FieldType::SetKerning(std::int32_t value) { textBox_->SetKerning(value); }
bool FieldType::GetWordWrap() const { return textBox_->EffectiveWordWrap(); }
void FieldType::SetWordWrap(bool value) { textBox_->SetWordWrap(value); }
bool FieldType::GetAutoKerning() const { return textBox_->AutoKerning(); }
void FieldType::SetAutoKerning(bool value) { textBox_->SetAutoKerning(value); }
QString FieldType::GetFormat() const { return ombrix::ansiToUnicode(textBox_->Format()); }
void FieldType::SetFormat(const QString& mask) { textBox_->SetFormat(mask); }
const QString& FieldType::GetText() const { return textBox_->Text(); }
void FieldType::SetText(const QString& text) { textBox_->SetText(text); }

void FieldType::SetPictureValue(const QByteArray& name)
{
    if (name != PictureValue)
        PictureValue = name;
}

void FieldType::DrawEditMarks()
{
    if (!owner_)
        return;
    TBitmap32& bitmap = owner_->FieldBitmap();
    if (bitmap.Width() <= 0 || bitmap.Height() <= 0)
        return;
    QImage image = bitmap.AsQImage();
    QPainter painter(&image);
    const QRect& r = owner_->FieldBounds();
    // QRect's right() and bottom() are inclusive, so the line ends at width - 1 and height - 1,
    // the last pixel of the field.
    const QLineF diagonal(0, 0, r.right() - r.left(), r.bottom() - r.top());
    painter.setPen(QPen(QColor::fromRgba(owner_->FieldSelected() ? 0xFF00FF00u : 0xFF000080u), 1));
    painter.drawLine(diagonal);
    QPen dash(QColor::fromRgba(0xFFFFFFFFu), 1);
    // With a pen width of 1 the dashes and gaps are 5 pixels each, so the coloured line shows
    // through every other run.
    dash.setDashPattern({5, 5, 5, 5});
    painter.setPen(dash);
    painter.drawLine(diagonal);
    // The name is 20 pixels tall, or the bitmap height less 5 when that is smaller; a height of 18
    // gives 13 pixels, and a bitmap 5 rows high or less gets no name.
    const int size = std::min(20, bitmap.Height() - 5);
    if (!ShowName || size <= 0)
        return;
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(size);
    const QString name = ombrix::ansiToUnicode(Name);
    const QFontMetricsF metrics(font);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The black box starts at (1,1) and takes its size from the name's advance and the font
    // height.
    painter.fillRect(QRectF(1, 1, metrics.horizontalAdvance(name), metrics.height()), Qt::black);
    QPainterPath path;
    path.addText(0, metrics.ascent(), font, name);   // the layout box's top at y 0, not the baseline
    painter.fillPath(path, Qt::white);
}

// Always writes the full effect tail, the auto-kerning byte and the format, so a body written here
// parses back whole.
void FieldType::WriteToStream(QByteArray& body) const
{
    body.clear();
    ByteWriter w(body);
    writeFieldAnsi(w, Name);
    const QByteArray style = textBox_->Style().SaveToBytes();
    w.U32(std::uint32_t(style.size()));
    w.Bytes(style);
    w.U8(Mode);
    // The stored flag, not the effective one, so auto kerning does not lose it.
    w.U8(textBox_->WordWrap() ? 1 : 0);
    writeFieldAnsi(w, Source);
    const QString& text = textBox_->Text();
    // The length is in bytes and counts the 2-byte mark: 5 characters give 12.
    w.U32(std::uint32_t(text.size()) * 2 + 2);
    w.U16(ByteOrderMark);
    writeUtf16(w, text);
    w.U8(PictureFit);
    writeFieldAnsi(w, PictureSource);
    writeFieldAnsi(w, SeparationImage);
    w.U8(ActivePage);
    w.U8(toInt8Byte(GetKerning()));
    w.U8(toInt8Byte(GetLeading()));
    // The horizontal alignment goes in the low nibble and the vertical one in the high nibble, so
    // centre (1) with bottom (3) gives 0x31; ReadFromStream splits the byte again.
    w.U8(std::uint8_t((GetAlignment() & 0x0F) | (GetVerticalAlignment() << 4)));
    w.U8(ShowName);
    w.U8(Direction);
    w.U8(Locked);
    writeFieldAnsi(w, PictureValue);
    w.U8(TextVisible);
    w.U8(PictureVisible);
    w.U8(Speed);
    w.U16(RecordNumber);
    w.I32(ShowTime);
    writeFieldAnsi(w, InEffect);
    w.I32(InSpeed);
    writeFieldAnsi(w, OutEffect);
    w.I32(OutSpeed);
    w.I32(StartTime);
    w.U8(GetAutoKerning() ? 1 : 0);
    const QString format = GetFormat();
    w.U32(std::uint32_t(format.size()));
    writeUtf16(w, format);
}

QByteArray FieldType::WriteToBytes() const
{
    QByteArray body;
    WriteToStream(body);
    return body;
}

bool FieldType::ReadFromStream(const QByteArray& body)
{
    ParsedBody p;
    if (!parseBody(body, p))
        return false;
    Name = p.name;
    // This runs only after the whole body has parsed, so no setter sees a partly read body.
    textBox_->Style().LoadFromBytes(p.style);
    Mode = p.mode;
    SetWordWrap(p.wordWrap);
    Source = p.source;
    SetText(p.text);
    PictureFit = p.pictureFit;
    PictureSource = p.pictureSource;
    SeparationImage = p.separationImage;
    ActivePage = p.activePage;
    SetKerning(p.kerning);
    SetLeading(p.leading);
    SetAlignment(p.alignment & 0x0F);
    SetVerticalAlignment(p.alignment >> 4);
    ShowName = p.showName;
    Direction = p.direction;
    Locked = p.locked;
    PictureValue = p.pictureValue;
    TextVisible = p.textVisible;
    PictureVisible = p.pictureVisible;
    Speed = p.speed;
    RecordNumber = p.recordNumber;
    ShowTime = p.showTime;
    // When the body has no tail, the effect names and speeds, the start time, auto kerning and the
    // format all keep their current values.
    if (p.hasTail) {
        InEffect = p.inEffect;
        InSpeed = p.inSpeed;
        OutEffect = p.outEffect;
        OutSpeed = p.outSpeed;
        StartTime = p.startTime;
        SetAutoKerning(p.autoKerning);
        if (p.format)
            SetFormat(*p.format);
    }
    return true;
}
