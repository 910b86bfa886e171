/*
 * Converts one text style to and from an INI text. Writing decodes the file's existing bytes into
 * lines, sets each key through TIniLines so that the other lines survive, and encodes the result
 * as ANSI or UTF-8. Reading parses the bytes with TTntMemIniFile and changes only the fields whose
 * key is present and within range. SaveStyleFile and LoadStyleFile add the file handling around
 * this: size limits, a plain-file check and a whole-file write. Writing and reading share the same
 * tables of section names, channel keys and font-style bits, so both use the same keys.
 */
#include "editor/styles/StyleFile.h"

#include "editor/styles/IniLines.h"
#include "medialib/settings/TTntMemIniFile.h"
#include "medialib/text/TNewFontDialog.h"
#include "medialib/text/TextDecoding.h"
#include "platform/system/AnsiText.h"
#include "platform/system/WholeFile.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

namespace styles {
namespace {

// Indices 0 to 3 are the top colour's channels and 4 to 7 the bottom colour's; readColour takes a
// firstKey of 0 or 4 to pick one half.
const QString ChannelKeys[8] = {QStringLiteral("RTop"),    QStringLiteral("GTop"),    QStringLiteral("BTop"),
                                QStringLiteral("ATop"),    QStringLiteral("RBottom"), QStringLiteral("GBottom"),
                                QStringLiteral("BBottom"), QStringLiteral("ABottom")};

// Pairs a section name with member-function pointers to the style's top and bottom colour
// accessors, so writing and reading walk the same table.
struct ColourSection {
    QString Name;
    TColor32& (TNewFontDialog::*Top)();
    // Null for the single colours, whose Bottom keys repeat the top colour.
    TColor32& (TNewFontDialog::*Bottom)();
};

const ColourSection ColourSections[4] = {
    {QStringLiteral("Background"), &TNewFontDialog::ColorBackgroundT, &TNewFontDialog::ColorBackgroundB},
    {QStringLiteral("Foreground"), &TNewFontDialog::ColorForegroundT, &TNewFontDialog::ColorForegroundB},
    {QStringLiteral("Shadow"), &TNewFontDialog::ColorShadow, nullptr},
    {QStringLiteral("Border"), &TNewFontDialog::ColorBorder, nullptr},
};

// Each key maps to one bit of the font's style byte. The same table serves both writing and
// reading.
const struct {
    const char* Key;
    std::uint8_t Bit;
} FontStyleKeys[4] = {{"Italic", fsItalic}, {"Bold", fsBold}, {"Underline", fsUnderline}, {"StrikeOut", fsStrikeOut}};

QString number(int value)
{
    return QString::number(value);
}

// Flags are written as 1 or 0; reading treats any nonzero integer as set.
QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

void writeColour(TIniLines& ini, const QString& section, const TColor32& top, const TColor32& bottom)
{
    // Values follow ChannelKeys order. For a single colour, top and bottom are the same object, so
    // its Bottom keys repeat the top channels.
    const int values[8] = {top.Red(),    top.Green(),    top.Blue(),    top.Alpha(),
                           bottom.Red(), bottom.Green(), bottom.Blue(), bottom.Alpha()};
    for (int i = 0; i < 8; ++i)
        ini.SetValue(section, ChannelKeys[i], number(values[i]));
}

// A decimal integer as the INI readers take it; none when missing or not a number.
std::optional<qint64> readInteger(const TTntMemIniFile& ini, const QString& section, const QString& key)
{
    // Checked first, so a missing key gives none rather than the reader's default string.
    if (!ini.ValueExists(section, key))
        return std::nullopt;
    bool ok = false;
    // Parsed as a 64-bit value, so an entry such as 300 or -1 is still a number the callers can
    // range-check; text such as "12px" fails and gives none.
    const qint64 value = ini.ReadString(section, key, QString()).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<int> readInRange(const TTntMemIniFile& ini, const QString& section, const QString& key, int low, int high)
{
    const auto value = readInteger(ini, section, key);
    // Out-of-range values are dropped, not clamped: a Size of 5000 leaves the font's size as it
    // was.
    if (!value || *value < low || *value > high)
        return std::nullopt;
    return int(*value);
}

void readColour(const TTntMemIniFile& ini, const QString& section, TColor32& colour, int firstKey)
{
    // Starts from the colour's current channels, so each missing key keeps its channel; with only
    // RTop=300 present, red becomes 44 (300 & 0xFF) and the other channels stay as they were.
    std::uint8_t channels[4] = {colour.Red(), colour.Green(), colour.Blue(), colour.Alpha()};
    for (int i = 0; i < 4; ++i)
        if (const auto value = readInteger(ini, section, ChannelKeys[firstKey + i]))
            channels[i] = std::uint8_t(quint64(*value) & 0xFF); // the low 8 bits, as the files were always read
    colour.SetRGBA(channels[0], channels[1], channels[2], channels[3]);
}

// ANSI when every character survives it and the reader takes the bytes back as ANSI (what older
// readers of these files expect), else UTF-8 with its byte-order mark so the face name is not
// mangled. ANSI bytes that happen to be valid UTF-8 or to begin like a byte-order mark would be
// read as another text.
QByteArray encode(const QString& text)
{
    const QByteArray ansi = ombrix::unicodeToAnsi(text);
    // A round trip to ANSI and back through the configured code page must give exactly the same
    // text before the ANSI bytes are used.
    if (ombrix::DecodeText(ansi, ombrix::ConfiguredCodePage) == text)
        return ansi;
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

} // namespace

QByteArray WriteStyleText(const TNewFontDialog& Style, const QByteArray& Existing)
{
    // An existing text larger than the limit is not merged; the lines are built from an empty list
    // instead.
    TIniLines ini(Existing.size() <= MaxStyleFileBytes
            ? ombrix::splitLines(ombrix::DecodeText(Existing, ombrix::ConfiguredCodePage))
            : QStringList());
    const TFont& font = Style.Font();
    const QString f = QStringLiteral("Font");
    ini.SetValue(f, QStringLiteral("Name"), font.Name());
    ini.SetValue(f, QStringLiteral("Size"), number(font.Size()));
    ini.SetValue(f, QStringLiteral("CharSet"), number(font.Charset()));
    auto& style = const_cast<TNewFontDialog&>(Style); // the colour accessors of the table are the non-const ones
    for (const ColourSection& section : ColourSections) {
        const TColor32& top = (style.*section.Top)();
        writeColour(ini, section.Name, top, section.Bottom ? (style.*section.Bottom)() : top);
    }
    const QString a = QStringLiteral("Attributes");
    const TAtributai bits = Style.Attributes();
    ini.SetValue(a, QStringLiteral("ShadowSize"), number(Style.ShadowSize()));
    ini.SetValue(a, QStringLiteral("BorderSize"), number(Style.BorderSize()));
    ini.SetValue(a, QStringLiteral("ShadowOffset"), flag(bits & TAtributas::Shadow));
    ini.SetValue(a, QStringLiteral("ShadowDrop"), flag(bits & TAtributas::Block));
    ini.SetValue(a, QStringLiteral("Border"), flag(bits & TAtributas::Border));
    for (const auto& key : FontStyleKeys)
        ini.SetValue(a, QString::fromLatin1(key.Key), flag(font.Style() & key.Bit));
    // The whole text, existing lines included, is encoded at once, so a face name that needs UTF-8
    // switches the entire file to UTF-8.
    return encode(ini.Text());
}

void ReadStyleText(TNewFontDialog& Style, const QByteArray& Contents)
{
    // An oversized text is ignored entirely and leaves Style untouched.
    if (Contents.size() > MaxStyleFileBytes)
        return;
    const TTntMemIniFile ini(QString(), Contents, ombrix::ConfiguredCodePage);
    TFont& font = Style.Font();
    const QString f = QStringLiteral("Font");
    // A Name key that is present but blank, or longer than MaxFaceNameLength after trimming, keeps
    // the current face.
    if (ini.ValueExists(f, QStringLiteral("Name"))) {
        const QString name = ini.ReadString(f, QStringLiteral("Name"), font.Name()).trimmed();
        if (!name.isEmpty() && name.size() <= MaxFaceNameLength)
            font.SetName(name);
    }
    // The same 1 to 4096 bound that the font size box accepts through MaxFontSize.
    if (const auto size = readInRange(ini, f, QStringLiteral("Size"), 1, 4096))
        font.SetSize(*size);
    if (const auto charset = readInRange(ini, f, QStringLiteral("CharSet"), 0, 255))
        font.SetCharset(std::uint8_t(*charset));
    for (const ColourSection& section : ColourSections) {
        readColour(ini, section.Name, (Style.*section.Top)(), 0);
        // The single colours' own bottoms are not in the file and keep their values.
        if (section.Bottom)
            readColour(ini, section.Name, (Style.*section.Bottom)(), 4);
    }
    const QString a = QStringLiteral("Attributes");
    // Sizes beyond what the size menus offer would draw borders and shadows wider than a letter.
    if (const auto size = readInRange(ini, a, QStringLiteral("ShadowSize"), 0, 20))
        Style.SetShadowSize(std::uint8_t(*size));
    if (const auto size = readInRange(ini, a, QStringLiteral("BorderSize"), 0, 20))
        Style.SetBorderSize(std::uint8_t(*size));
    // Starts from the current bits, so an absent key leaves its attribute as it was. Each present
    // key sets or clears only its own bit; reading does not apply the toggles' rule that one
    // shadow kind excludes the other.
    TAtributai bits = Style.Attributes();
    const struct {
        const char* Key;
        TAtributas Bit;
    } attributeKeys[3] = {{"ShadowOffset", TAtributas::Shadow}, {"ShadowDrop", TAtributas::Block}, {"Border", TAtributas::Border}};
    for (const auto& key : attributeKeys)
        if (const auto value = readInteger(ini, a, QString::fromLatin1(key.Key)))
            bits.setFlag(key.Bit, *value != 0);
    Style.SetAttributes(bits);
    // Font-style bits are read the same way: nonzero sets the bit, zero clears it, and an absent
    // key keeps it.
    std::uint8_t fontStyle = font.Style();
    for (const auto& key : FontStyleKeys)
        if (const auto value = readInteger(ini, a, QString::fromLatin1(key.Key)))
            fontStyle = *value != 0 ? fontStyle | key.Bit : fontStyle & ~key.Bit;
    font.SetStyle(fontStyle);
}

bool SaveStyleFile(const TNewFontDialog& Style, const QString& FileName, QString* Error)
{
    QByteArray existing;
    QFile old(FileName);
    // The old file is read only when it is a plain file within the size limit; otherwise existing
    // stays empty and the text is built from scratch. Reading one byte past the limit lets
    // WriteStyleText discard a file that has grown since the size check.
    if (QFileInfo(FileName).isFile() && old.size() <= MaxStyleFileBytes && old.open(QIODevice::ReadOnly))
        existing = old.read(MaxStyleFileBytes + 1);
    old.close();
    // An empty error string means the write succeeded, and that is what the return value reports.
    const QString error = ombrix::writeFileWhole(FileName, WriteStyleText(Style, existing));
    if (!error.isEmpty() && Error)
        *Error = error;
    return error.isEmpty();
}

bool LoadStyleFile(TNewFontDialog& Style, const QString& FileName, QString* Error)
{
    // Only a plain file: a pipe or a device named like a style file would block or never end.
    if (!QFileInfo(FileName).isFile()) {
        if (Error)
            *Error = QStringLiteral("Not a file");
        return false;
    }
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (Error)
            *Error = file.errorString();
        return false;
    }
    // Reading one byte past the limit lets the content check catch a file larger than
    // MaxStyleFileBytes without reading all of it; either check rejects the file before Style is
    // touched.
    const QByteArray contents = file.read(MaxStyleFileBytes + 1);
    if (contents.size() > MaxStyleFileBytes || file.size() > MaxStyleFileBytes) {
        if (Error)
            *Error = QStringLiteral("The file is too large to be a style file");
        return false;
    }
    // Style changes only here, after every check has passed.
    ReadStyleText(Style, contents);
    return true;
}

} // namespace styles
