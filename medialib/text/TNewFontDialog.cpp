/*
 * Holds a whole text style (a TFont, eight gradient colours, border and shadow sizes and the
 * attribute flags) and moves it to and from two stored forms: a tagged binary record and an XML
 * element. The record is a run of fields, each a two-character tag, a length byte and that many
 * data bytes. recordBytes writes the fields, and findField and readUInt read them back, accepting
 * fields that are short or missing. The same record with the face name in UTF-16 serves as
 * CacheKey and as the equality test. SetOnChange gives one handler to the style, its colours and
 * its font. ListCharSets and Execute ask the font system about the face and show a font dialog for
 * it.
 */
#include "medialib/text/TNewFontDialog.h"

#include "platform/system/AnsiText.h"

#include <QBuffer>
#include <QDialogButtonBox>
#include <QDomDocument>
#include <QDomElement>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPushButton>
#include <QRawFont>

#include <algorithm>
#include <array>
#include <optional>

namespace {

// Sizes a record or set-up file may carry; anything else is taken as damage and ignored.
constexpr int MinFontSize = 1;
// Execute also clamps the point size it shows in the dialog to MinFontSize..MaxFontSize.
constexpr int MaxFontSize = 4096;
// The name field's own length byte counts in the field length, which is one byte too.
constexpr int MaxNameBytes = 254;

// Wrappers over the platform's ANSI conversion, used only for the face name of the stored record;
// CacheKey stores the name in UTF-16 instead.
QString fromAnsi(const QByteArray& bytes) { return ombrix::ansiToUnicode(bytes); }
QByteArray toAnsi(const QString& text) { return ombrix::unicodeToAnsi(text); }

// Only the low byte of size is stored as the length, so size must fit in one byte; the longest
// field written here is the name field, at 255 bytes.
void putField(QByteArray& out, const char* tag, const void* data, int size)
{
    out.append(tag, 2);
    out.append(char(std::uint8_t(size)));
    out.append(static_cast<const char*>(data), size);
}

// Stores the low size bytes of value, least significant first: the size 24 written with size 2
// under "FS" gives the bytes 'F' 'S' 02 18 00.
void putUInt(QByteArray& out, const char* tag, std::uint32_t value, int size)
{
    std::array<char, 4> bytes {};
    for (int i = 0; i < size; ++i)
        bytes[i] = char(std::uint8_t(value >> (8 * i)));
    putField(out, tag, bytes.data(), size);
}

struct Field {
    int offset = 0;   // first data byte
    int length = 0;   // data bytes actually present
    int end = 0;      // end of the field, clamped to the data
};

// The first field with the tag, scanning from the start; a header that does not fit ends the
// scan, a field that runs past the end delivers the bytes that are there.
std::optional<Field> findField(const QByteArray& data, const char* tag)
{
    const int size = int(data.size());
    int pos = 0;
    while (size - pos >= 3) {
        const int declared = std::uint8_t(data[pos + 2]);
        const int offset = pos + 3;
        if (data[pos] == tag[0] && data[pos + 1] == tag[1]) {
            // Clamped so a cut-off last field gives only the bytes that are there; length is 0
            // when the header is the last thing in the data.
            const int length = std::min(declared, size - offset);
            return Field {offset, length, offset + length};
        }
        // A field with another tag is skipped by its declared length. Searching "BB" in S S 01 05
        // B B 01 02 skips to position 4 and returns offset 7, length 1, end 8; a wrong length byte
        // shifts every header after it.
        pos = offset + declared;
    }
    return std::nullopt;
}

// Little-endian value of at most width bytes from a field; bytes the field lacks keep those of
// current.
std::uint32_t readUInt(const QByteArray& data, const Field& f, int width, std::uint32_t current)
{
    std::uint32_t value = current;
    const int n = std::min(f.length, width);
    for (int i = 0; i < n; ++i) {
        // Each byte present replaces only its own byte of current: one byte 0x30 read over the
        // current value 0x0118 gives 0x0130, while a full two-byte field replaces both bytes.
        value &= ~(0xFFu << (8 * i));
        value |= std::uint32_t(std::uint8_t(data[f.offset + i])) << (8 * i);
    }
    return value;
}

// Tag i belongs to recordColors()[i]: C0..C3 are the top colours of background, foreground, border
// and shadow, and A0..A3 are the bottom ones.
const char* const ColorTags[8] = {"C0", "C1", "C2", "C3", "A0", "A1", "A2", "A3"};

// index picks a colour in record order, so the XML order is not the record order: BackgroundBottom
// is colour 4 but is written second.
struct XmlColor {
    const char* name;
    int index; // into the record-ordered colour array
};
// Element names in the order they are written, with their colours.
constexpr XmlColor XmlColors[] = {{"BackgroundTop", 0},
    {"BackgroundBottom", 4},
    {"ForegroundTop", 1},
    {"ForegroundBottom", 5},
    {"BorderTop", 2},
    {"BorderBottom", 6},
    {"ShadowTop", 3},
    {"ShadowBottom", 7}};

// present is true only for non-empty text, so an empty element counts as missing.
QString childText(const QDomElement& parent, const char* name, bool* present)
{
    const QDomElement e = parent.firstChildElement(QString::fromLatin1(name));
    const QString text = e.isNull() ? QString() : e.text();
    *present = !text.isEmpty();
    return text;
}

void addTextChild(QDomElement& parent, const char* name, const QString& text)
{
    QDomDocument doc = parent.ownerDocument();
    QDomElement e = doc.createElement(QString::fromLatin1(name));
    e.appendChild(doc.createTextNode(text));
    parent.appendChild(e);
}

} // namespace

// No handler is attached yet, so these setter calls notify nobody.
TNewFontDialog::TNewFontDialog()
{
    font_.SetName(QStringLiteral("Arial"));
    font_.SetSize(24);
    font_.SetStyle(fsBold);
    font_.SetCharset(BALTIC_CHARSET);
}

TNewFontDialog::~TNewFontDialog() = default;

// The order is fixed (the four top colours, then the four bottom ones) and matches ColorTags and
// the XmlColors indices; recordBytes, LoadFromBytes, AssignStyle and SetOnChange all depend on it.
std::array<TColor32*, 8> TNewFontDialog::recordColors()
{
    return {&colorBackgroundT_, &colorForegroundT_, &colorBorder_, &colorShadow_, &colorBackgroundB_,
        &colorForegroundB_, &colorBorderB_, &colorShadowB_};
}

std::array<const TColor32*, 8> TNewFontDialog::recordColors() const
{
    return {&colorBackgroundT_, &colorForegroundT_, &colorBorder_, &colorShadow_, &colorBackgroundB_,
        &colorForegroundB_, &colorBorderB_, &colorShadowB_};
}

void TNewFontDialog::fireChange()
{
    if (onChange_)
        onChange_(this);
}

void TNewFontDialog::SetAttributes(TAtributai value)
{
    if (attributes_ == value)
        return;
    attributes_ = value;
    fireChange();
}

void TNewFontDialog::SetBorderSize(std::uint8_t value)
{
    if (borderSize_ == value)
        return;
    borderSize_ = value;
    fireChange();
}

void TNewFontDialog::SetShadowSize(std::uint8_t value)
{
    if (shadowSize_ == value)
        return;
    shadowSize_ = value;
    fireChange();
}

// Each of the ten objects passes itself as sender, so the handler may get this style, its TFont or
// one of its TColor32 objects. handler is copied into the colours before it is moved into the
// font.
void TNewFontDialog::SetOnChange(TNotifyEvent handler)
{
    onChange_ = handler;
    for (TColor32* c : recordColors())
        c->OnChange = handler;
    font_.OnChange = std::move(handler);
}

// Compares whole CacheKey records, so the UTF-16 face name, every colour, both sizes, the style
// bits, the character set, the font colour and the attributes all count.
bool TNewFontDialog::SameAs(const TNewFontDialog& other) const { return CacheKey() == other.CacheKey(); }

void TNewFontDialog::AssignStyle(const TNewFontDialog* source)
{
    if (!source || source == this || SameAs(*source))
        return;
    // The style's own handler is taken off during the copy, so the size and attribute assignments
    // raise nothing until the single fireChange at the end; the font and the colours keep their
    // handlers and still report their own changes while the copy runs.
    TNotifyEvent handler = std::move(onChange_);
    onChange_ = nullptr;
    font_.Assign(source->font_);
    attributes_ = source->attributes_;
    borderSize_ = source->borderSize_;
    shadowSize_ = source->shadowSize_;
    const auto from = source->recordColors();
    const auto to = recordColors();
    for (std::size_t i = 0; i < to.size(); ++i)
        to[i]->Assign(*from[i]);
    onChange_ = std::move(handler);
    fireChange();
}

bool TNewFontDialog::SameFont(const TFont& font) const { return font_.SameAs(font); }

QByteArray TNewFontDialog::SaveToBytes() const
{
    // The field length is one byte and counts the name's own length byte, so at most 254
    // characters fit.
    return recordBytes(toAnsi(font_.Name()).left(MaxNameBytes));
}

// The name is taken as raw UTF-16 code units in host byte order and cut to 254 bytes (127 units),
// so two names with the same ANSI form still give different keys.
QByteArray TNewFontDialog::CacheKey() const
{
    const QString& name = font_.Name();
    return recordBytes(QByteArray(reinterpret_cast<const char*>(name.utf16()), name.size() * 2).left(MaxNameBytes));
}

// Fields in order: the eight colours at 4 bytes each, then SS, BB, FN, FS (the low 16 bits of the
// size), ST, CS, CL and AT. With the name "Arial" that is 56 + 4 + 4 + 9 + 5 + 4 + 4 + 7 + 4 = 97
// bytes.
QByteArray TNewFontDialog::recordBytes(const QByteArray& name) const
{
    QByteArray out;
    out.reserve(128);
    const auto colors = recordColors();
    for (std::size_t i = 0; i < colors.size(); ++i)
        putUInt(out, ColorTags[i], colors[i]->GetValue(), 4);
    putUInt(out, "SS", shadowSize_, 1);
    putUInt(out, "BB", borderSize_, 1);
    QByteArray nameField;
    // The name field starts with its own length byte, so the field is one byte longer than the
    // name: at most 255.
    nameField.append(char(std::uint8_t(name.size())));
    nameField.append(name);
    putField(out, "FN", nameField.constData(), int(nameField.size()));
    putUInt(out, "FS", std::uint32_t(font_.Size()) & 0xFFFFu, 2);
    putUInt(out, "ST", font_.Style(), 1);
    putUInt(out, "CS", font_.Charset(), 1);
    putUInt(out, "CL", font_.Color(), 4);
    putUInt(out, "AT", std::uint8_t(attributes_.toInt()), 1);
    return out;
}

void TNewFontDialog::SaveToStream(QBuffer& stream) const
{
    const QByteArray record = SaveToBytes();
    // A closed buffer gets the record and is opened read-write; an open one has its whole contents
    // replaced. Either way the position ends at 0, so the caller can read the record straight
    // back.
    if (!stream.isOpen()) {
        stream.setData(record);
        stream.open(QIODevice::ReadWrite);
    } else {
        stream.buffer() = record;
    }
    stream.seek(0);
}

int TNewFontDialog::LoadFromStream(QIODevice* stream)
{
    // A null or unreadable stream gives 0 and leaves the style unchanged.
    if (!stream || !stream->isReadable())
        return 0;
    // A random-access stream is read from its start and left at its start; a sequential one is
    // read from where it stands to its end.
    if (!stream->isSequential())
        stream->seek(0);
    const int result = LoadFromBytes(stream->readAll());
    if (!stream->isSequential())
        stream->seek(0);
    return result;
}

int TNewFontDialog::LoadFromBytes(const QByteArray& data)
{
    // The result is the end of the furthest field found, which is how many bytes of data the
    // record covers; it is 0 when no known tag is present.
    int furthest = 0;
    auto find = [&](const char* tag) {
        std::optional<Field> f = findField(data, tag);
        if (f)
            furthest = std::max(furthest, f->end);
        return f;
    };

    // Every field is parsed first and applied only after the whole record has been read; fields
    // that are missing leave their value as it is.
    std::array<std::optional<std::uint32_t>, 8> colorValues;
    const auto colors = recordColors();
    for (std::size_t i = 0; i < colors.size(); ++i) {
        if (auto f = find(ColorTags[i]))
            colorValues[i] = readUInt(data, *f, 4, colors[i]->GetValue());
    }
    // Older records carry one "BS" for both sizes; it fills whichever is missing.
    std::optional<std::uint8_t> shadow;
    std::optional<std::uint8_t> border;
    // SS and BB win; BS fills only the one that is missing, so a record with BS 3 and BB 1 gets
    // shadow 3 and border 1.
    if (auto f = find("SS"))
        shadow = std::uint8_t(readUInt(data, *f, 1, shadowSize_));
    else if (auto bs = find("BS"))
        shadow = std::uint8_t(readUInt(data, *bs, 1, shadowSize_));
    if (auto f = find("BB"))
        border = std::uint8_t(readUInt(data, *f, 1, borderSize_));
    else if (auto bs = find("BS"))
        border = std::uint8_t(readUInt(data, *bs, 1, borderSize_));

    std::optional<QString> name;
    if (auto f = find("FN"); f && f->length > 0) {
        // The first data byte is the name's length and n is clamped to the bytes after it: the
        // field data 05 'A' 'r' 'i' 'a' 'l' gives "Arial", and a length of 0 keeps the current
        // name.
        const int declared = std::uint8_t(data[f->offset]);
        const int n = std::min(declared, f->length - 1);
        if (n > 0)
            name = fromAnsi(data.mid(f->offset + 1, n));
    }
    std::optional<int> size;
    if (auto f = find("FS")) {
        // A one-byte field keeps the high byte of the current size. A value outside
        // MinFontSize..MaxFontSize is ignored, including a stored negative size, which reads as a
        // large number such as 65535 for -1.
        const int value = int(readUInt(data, *f, 2, std::uint32_t(font_.Size()) & 0xFFFFu));
        if (value >= MinFontSize && value <= MaxFontSize)
            size = value;
    }
    std::optional<std::uint8_t> style;
    if (auto f = find("ST"))
        style = std::uint8_t(readUInt(data, *f, 1, font_.Style()) & FontStyleMask);
    std::optional<std::uint8_t> charset;
    if (auto f = find("CS"))
        charset = std::uint8_t(readUInt(data, *f, 1, font_.Charset()));
    std::optional<std::uint32_t> fontColor;
    if (auto f = find("CL"))
        fontColor = readUInt(data, *f, 4, font_.Color());
    std::optional<std::uint8_t> attributes;
    if (auto f = find("AT"))
        attributes = std::uint8_t(readUInt(data, *f, 1, std::uint8_t(attributes_.toInt())) & 0x0F);

    // The colours (through SetValue) and the font (through its setters) notify through their
    // handlers; shadowSize_, borderSize_ and attributes_ are assigned directly, and this style's
    // own handler is not called.
    for (std::size_t i = 0; i < colors.size(); ++i) {
        if (colorValues[i])
            colors[i]->SetValue(*colorValues[i]);
    }
    if (shadow)
        shadowSize_ = *shadow;
    if (border)
        borderSize_ = *border;
    if (attributes)
        attributes_ = TAtributai::fromInt(*attributes);
    if (fontColor)
        font_.SetColor(*fontColor);
    if (size)
        font_.SetSize(*size);
    if (style)
        font_.SetStyle(*style);
    if (name)
        font_.SetName(*name);
    if (charset)
        font_.SetCharset(*charset);
    return furthest;
}

void TNewFontDialog::SaveToXML(QDomElement& parent) const
{
    QDomDocument doc = parent.ownerDocument();
    QDomElement font = doc.createElement(QStringLiteral("Font"));
    addTextChild(font, "Name", font_.Name());
    addTextChild(font, "Size", QString::number(font_.Size()));
    const auto colors = recordColors();
    // The colours are written in XmlColors order, each as its own element.
    for (const XmlColor& c : XmlColors)
        colors[c.index]->SaveToXML(font, QString::fromLatin1(c.name));
    addTextChild(font, "ShadowSize", QString::number(shadowSize_));
    addTextChild(font, "BorderSize", QString::number(borderSize_));
    // The Style element is written only when an attribute or style bit is set, so a plain style
    // has none.
    if (attributes_ || font_.Style()) {
        // Solid is not part of this form.
        QDomElement style = doc.createElement(QStringLiteral("Style"));
        const QString yes = QStringLiteral("true");
        if (attributes_ & TAtributas::Shadow)
            style.setAttribute(QStringLiteral("ShadowDrop"), yes);
        if (attributes_ & TAtributas::Block)
            style.setAttribute(QStringLiteral("ShadowOffset"), yes);
        if (attributes_ & TAtributas::Border)
            style.setAttribute(QStringLiteral("Border"), yes);
        if (font_.Style() & fsItalic)
            style.setAttribute(QStringLiteral("Italic"), yes);
        if (font_.Style() & fsBold)
            style.setAttribute(QStringLiteral("Bold"), yes);
        if (font_.Style() & fsUnderline)
            style.setAttribute(QStringLiteral("Underline"), yes);
        if (font_.Style() & fsStrikeOut)
            style.setAttribute(QStringLiteral("StrikeOut"), yes);
        font.appendChild(style);
    }
    addTextChild(font, "CharSet", QString::number(font_.Charset()));
    parent.appendChild(font);
}

bool TNewFontDialog::LoadFromXML(const QDomElement& fontElement, QString* error)
{
    bool allOk = true;
    // fail keeps only the first message and clears allOk; loading goes on after a failure.
    auto fail = [&](const QString& text) {
        if (error && allOk)
            *error = text;
        allOk = false;
    };
    // A checked integer child: nullopt when absent, empty or out of range (the latter noted).
    auto number = [&](const char* name, int min, int max) -> std::optional<int> {
        bool present = false;
        const QString text = childText(fontElement, name, &present);
        if (!present)
            return std::nullopt;
        bool ok = false;
        const int value = text.trimmed().toInt(&ok);
        if (!ok || value < min || value > max) {
            fail(QStringLiteral("'%1' is not a valid %2").arg(text, QString::fromLatin1(name)));
            return std::nullopt;
        }
        return value;
    };

    bool present = false;
    const QString name = childText(fontElement, "Name", &present);
    // A missing or empty Name keeps the current face.
    if (present)
        font_.SetName(name);
    if (auto size = number("Size", MinFontSize, MaxFontSize))
        font_.SetSize(*size);

    const auto colors = recordColors();
    for (const XmlColor& c : XmlColors) {
        QString colorError;
        // Each colour reports its own first error, and the first one overall is kept; the channels
        // that parsed are applied either way.
        if (!colors[c.index]->LoadFromXML(fontElement, QString::fromLatin1(c.name), &colorError))
            fail(colorError);
    }

    if (auto value = number("ShadowSize", 0, 255))
        SetShadowSize(std::uint8_t(*value));
    if (auto value = number("BorderSize", 0, 255))
        SetBorderSize(std::uint8_t(*value));

    const QDomElement style = fontElement.firstChildElement(QStringLiteral("Style"));
    if (!style.isNull()) {
        // A Style element replaces the attributes and all four style bits at once: an attribute's
        // presence alone sets its bit, whatever its value, and a missing attribute clears it.
        // Without the element, both stay as they are.
        TAtributai attributes;
        if (style.hasAttribute(QStringLiteral("ShadowDrop")))
            attributes |= TAtributas::Shadow;
        if (style.hasAttribute(QStringLiteral("ShadowOffset")))
            attributes |= TAtributas::Block;
        if (style.hasAttribute(QStringLiteral("Border")))
            attributes |= TAtributas::Border;
        SetAttributes(attributes);
        std::uint8_t bits = 0;
        if (style.hasAttribute(QStringLiteral("Italic")))
            bits |= fsItalic;
        if (style.hasAttribute(QStringLiteral("Bold")))
            bits |= fsBold;
        if (style.hasAttribute(QStringLiteral("Underline")))
            bits |= fsUnderline;
        if (style.hasAttribute(QStringLiteral("StrikeOut")))
            bits |= fsStrikeOut;
        font_.SetStyle(bits);
    }

    if (auto charset = number("CharSet", 0, 255))
        font_.SetCharset(std::uint8_t(*charset));
    return allOk;
}

namespace {

struct CharsetProbe {
    std::uint8_t charset;
    const char16_t* sample; // characters a face must have to offer the character set
};
constexpr CharsetProbe CharsetProbes[] = {
    {0, u"A\u00E9\u00DF"},          // Western
    {238, u"\u0105\u0150\u0161"},   // Central European
    {204, u"\u0416\u044F"},         // Cyrillic
    {161, u"\u0394\u03B1"},         // Greek
    {162, u"\u011F\u0131\u015F"},   // Turkish
    {177, u"\u05D0\u05E9"},         // Hebrew
    {178, u"\u0627\u0644"},         // Arabic
    {186, u"\u0117\u0173\u012F"},   // Baltic
    {163, u"\u01A1\u1EA0"},         // Vietnamese
    {222, u"\u0E01\u0E2A"},         // Thai
    {128, u"\u3042\u30A2"},         // Japanese
    {129, u"\uAC00"},               // Korean
    {134, u"\u4E2D\u6C49"},         // Simplified Chinese
    {136, u"\u7E41\u9AD4"},         // Traditional Chinese
};

// The installed family for a face name: the name itself, or the face the font system maps it to
// when that is a real alias rather than the general fallback. Empty when there is neither.
QString installedFamily(const QString& face)
{
    const QStringList families = QFontDatabase::families();
    for (const QString& f : families) {
        // A case-insensitive match returns the font database's own spelling of the family.
        if (f.compare(face, Qt::CaseInsensitive) == 0)
            return f;
    }
    const QString mapped = QFontInfo(QFont(face)).family();
    // An unknown face is compared with what a name that is not installed maps to; when the two
    // match, the face would get only the general fallback, so it counts as not installed.
    const QString fallback = QFontInfo(QFont(QStringLiteral("ombrix-no-such-face"))).family();
    return mapped == fallback ? QString() : mapped;
}

} // namespace

void TNewFontDialog::ListCharSets()
{
    // The list is cleared first, so every early return leaves it empty.
    charSet_.clear();
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    // The face name is cut to 31 characters before the lookup.
    const QString family = installedFamily(font_.Name().left(31));
    if (family.isEmpty())
        return;
    const QRawFont raw = QRawFont::fromFont(QFont(family));
    if (!raw.isValid())
        return;
    // Each probe adds its character-set number as decimal text when the raw font has every sample
    // character; the list follows the table's order, and the Symbol writing system appends "2" at
    // the end.
    for (const CharsetProbe& p : CharsetProbes) {
        const QString sample = QString::fromUtf16(p.sample);
        const bool offered
            = std::all_of(sample.cbegin(), sample.cend(), [&](QChar ch) { return raw.supportsCharacter(ch); });
        const QString number = QString::number(p.charset);
        if (offered && !charSet_.contains(number))
            charSet_.append(number);
    }
    if (QFontDatabase::writingSystems(family).contains(QFontDatabase::Symbol))
        charSet_.append(QStringLiteral("2"));
}

bool TNewFontDialog::Execute(QWidget* parent)
{
    // The dialog shows point sizes; ToQFont sizes in pixels for drawing.
    QFont shown = font_.ToQFont();
    // ToQFont set a pixel size, and setPointSize replaces it, so the dialog shows 24 for a
    // 24-point style rather than 32.
    shown.setPointSize(std::clamp(font_.Size(), MinFontSize, MaxFontSize));
    QFontDialog dialog(shown, parent);
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    dialog.setOption(QFontDialog::ScalableFonts);
    // The Apply button is added only when the dialog has a button box. Each click copies the
    // current font into font_ and calls OnApply, so applied changes stay even when the dialog is
    // then cancelled.
    if (auto* box = dialog.findChild<QDialogButtonBox*>()) {
        QPushButton* apply = box->addButton(QDialogButtonBox::Apply);
        QObject::connect(apply, &QPushButton::clicked, &dialog, [this, &dialog] {
            font_.AssignQFont(dialog.currentFont());
            if (OnApply)
                OnApply(this);
        });
    }
    // On cancel the result is false, and font_ keeps whatever Apply already set.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The selected font carries a point size, so AssignQFont takes it as points unchanged.
    font_.AssignQFont(dialog.selectedFont());
    return true;
}
