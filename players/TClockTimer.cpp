/*
 * Formats clock values from a format string and prepares a clock's drawing layout. FormatClockText
 * strips the count-down marks, splits a time in days into days, hours, minutes, seconds,
 * milliseconds and frames, and puts each number in place of its token. BuildGlyphs renders the
 * digit and colon glyphs in the clock's style, gives every digit one cell width, sizes and centres
 * the box and fills Positions through LayoutPositions, which DrawClockText reads. LoadFromRegistry
 * reads what SaveToRegistry writes and ends with BuildGlyphs.
 */
#include "players/TClockTimer.h"

#include "medialib/text/GlyphDrawing.h"
#include "medialib/settings/NtRegistry.h"
#include "medialib/pictures/PictureLoader.h"
#include "medialib/layers/TMemoryLayer.h"
#include "platform/system/WindowsPath.h"
#include "platform/system/ClockSource.h"

#include <QBuffer>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// A format token and how many characters of the text it replaces.
struct Token {
    const char* text;
    int width;
};

// Order matters: longer tokens first so "HHH" is not read as "HH".
constexpr Token ClockTokens[] = {{"DDD", 3}, {"DD", 2}, {"HHH", 3}, {"H9", 2}, {"@H", 2}, {"HH", 2}, {"MMM", 3},
    {"M9", 2}, {"MM", 2}, {"SSS", 3}, {"SS", 2}, {"ZZZ", 3}, {"ZZ", 2}, {"Z", 1}, {"FF", 2}};

// The layout knows "HH" before "@H", unlike the text; both mark the same cells as digits.
constexpr const char* LayoutTokens[] = {
    "DDD", "DD", "HHH", "H9", "HH", "@H", "MMM", "M9", "MM", "SSS", "SS", "ZZZ", "ZZ", "Z", "FF"};

// Control characters that stand for a digit cell and a colon cell in the marks string
// LayoutPositions builds.
constexpr QChar DigitMark(0x0001);
constexpr QChar ColonMark(0x0002);

// Right-aligns number in the width of the token it replaces, padding by the written token: a '9',
// '@' or lower-case letter pads with '0' and anything else with a space, so 7 hours in "hh" gives
// "07" and in "HH" gives " 7".
QString fitNumber(qint64 number, const QString& written)
{
    const int width = int(written.size());
    QString digits = QString::number(number % 65536);
    if (digits.size() > width)
        return digits.mid(digits.size() - width - 1, width);
    QString pad;
    for (QChar c : written)
        pad += (c == u'9' || c == u'@' || (c >= u'a' && c <= u'z')) ? u'0' : u' ';
    return pad.left(width - digits.size()) + digits;
}

// Bounding box of the non-zero pixels; a glyph with no ink gives its whole rectangle, so the
// widening and copying that follow still have an area.
QRect glyphBounds(const TBitmap32& glyph)
{
    int left = glyph.Width(), right = -1, top = glyph.Height(), bottom = -1;
    for (int y = 0; y < glyph.Height(); ++y) {
        const Color32* row = glyph.ScanLine(y);
        for (int x = 0; x < glyph.Width(); ++x) {
            if (row[x] == 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0)
        return glyph.BoundsRect();
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Widens bounds to width, centred.
void widen(QRect& bounds, int width)
{
    if (bounds.width() >= width)
        return;
    // An odd difference puts the extra column on the right: widening 10 to 15 moves the left edge
    // by 2 and adds 3 on the right.
    bounds.moveLeft(bounds.left() - (width - bounds.width()) / 2);
    bounds.setWidth(width);
}

} // namespace

// Removes the first "^!", then the first remaining '^', and reports through countDown, when given,
// whether "^!" was there: "^!HH:MM" gives "HH:MM" and true.
QString ClockDisplayFormat(const QString& format, bool* countDown)
{
    QString result = format;
    const qsizetype mark = result.indexOf(QStringLiteral("^!"));
    if (mark >= 0)
        result.remove(mark, 2);
    const qsizetype caret = result.indexOf(u'^');
    if (caret >= 0)
        result.remove(caret, 1);
    if (countDown)
        *countDown = mark >= 0;
    return result;
}

QString FormatClockText(const QString& format, bool countDown, double time, int PerSecond)
{
    bool marked = false;
    QString text = ClockDisplayFormat(format, &marked);
    if (marked)
        countDown = true;
    // A count down shows TimeOfDay(24, 0, 1) minus time; a result below zero falls to 0 just
    // below.
    if (countDown)
        time = ombrix::TimeOfDay(24, 0, 1) - time;
    // Out-of-range times show as 0 or the largest count rather than wrapping into nonsense.
    if (!std::isfinite(time) || time < 0)
        time = std::isnan(time) || time < 0 ? 0 : 1e9;
    time = std::min(time, 1e9);

    // time is in days: 0.5 becomes 43,200,000 ms, giving d 0, h 12, m 0, s 0 and th 12.
    const qint64 ms = std::llround(time * ombrix::MSecsPerDay);
    const qint64 msPerDay = qint64(ombrix::MSecsPerDay);
    const qint64 d = ms / msPerDay;
    const qint64 inDay = ms % msPerDay;
    const qint64 h = inDay / 3600000;
    const qint64 m = inDay / 60000 % 60;
    const qint64 s = inDay / 1000 % 60;
    const qint64 z = inDay % 1000;
    // th counts hours across days for HHH and H9, where h starts again at each day.
    const qint64 th = ms / 3600000;

    // One number per entry of ClockTokens, in its order.
    const qint64 numbers[] = {d, d, th, th, h % 12, h, h * 60 + m, h * 60 + m, m, m * 60 + s, s, z, z / 10, z / 100,
        z * std::clamp(PerSecond, 1, 1000) / 1000};
    static_assert(std::size(numbers) == std::size(ClockTokens));
    // Only the first occurrence of each token is replaced, matched without regard to case; the
    // digits put in cannot match a later token.
    for (std::size_t i = 0; i < std::size(ClockTokens); ++i) {
        const Token& token = ClockTokens[i];
        const qsizetype at = text.indexOf(QLatin1String(token.text), 0, Qt::CaseInsensitive);
        if (at >= 0)
            text.replace(at, token.width, fitNumber(numbers[i], text.mid(at, token.width)));
    }
    return text;
}

namespace ombrix {

// Accepts "H:M" or "H:M:S" with one or two digits each and blanks around, within one day: "7:5"
// gives 07:05:00, while "24:00" is refused and value is left unchanged.
bool parseClockTime(const QString& text, double& value)
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?\\s*$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    const int h = match.captured(1).toInt();
    const int m = match.captured(2).toInt();
    const int s = match.captured(3).isEmpty() ? 0 : match.captured(3).toInt();
    if (h > 23 || m > 59 || s > 59)
        return false;
    value = TimeOfDay(h, m, s);
    return true;
}

// Accepts "yyyy.M.d", optionally followed by a time parseClockTime accepts, where a missing or
// blank time means midnight. An invalid date or time returns false and leaves value unchanged.
bool parseClockDateTime(const QString& text, double& value)
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d{4})\\.(\\d{1,2})\\.(\\d{1,2})(?:\\s+(.*))?$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!date.isValid())
        return false;
    double time = 0;
    if (!match.captured(4).trimmed().isEmpty() && !parseClockTime(match.captured(4), time))
        return false;
    value = DateTimeFromQDateTime(QDateTime(date, QTime(0, 0))) + time;
    return true;
}

// Only the time of day is written; an invalid moment gives "00:00:00", the same text
// LoadFromRegistry falls back to.
QString clockTimeText(double value)
{
    const QDateTime moment = QDateTimeFromDateTime(value);
    return moment.isValid() ? moment.time().toString(QStringLiteral("hh:mm:ss")) : QStringLiteral("00:00:00");
}

} // namespace ombrix

// Defaults to bold 28-point Arial with a 3-pixel border; the bitmap is sized before BuildGlyphs,
// which may grow the box and size it again.
TClockTimer::TClockTimer()
{
    Style.Font().SetName(QStringLiteral("Arial"));
    Style.Font().SetSize(28);
    Style.Font().SetStyle(fsBold);
    Style.SetAttributes(TAtributas::Border);
    Style.SetBorderSize(3);
    Style.ColorForegroundT().SetValue(0xFFFFFFFFu);
    Style.ColorForegroundB().SetValue(0xFFFFFFFFu);
    Style.ColorBackgroundT().SetValue(0);
    Style.ColorBackgroundB().SetValue(0);
    Style.ColorBorder().SetValue(0xFF000000u);
    Style.ColorBorderB().SetValue(0xFF000000u);
    ClockBitmap.SetSize(BoxWidth(), BoxHeight());
    BuildGlyphs();
}

TClockTimer::~TClockTimer() = default;

TMemoryLayer* TClockTimer::Layer() const
{
    // LayerNumber passes through ProgramLayers::clamped before it indexes OutputLayers.
    return OutputLayers[std::size_t(ProgramLayers::clamped(LayerNumber))].get();
}

// Keeps each side of the box at most MaxBoxSide and never below empty, where empty means Right =
// Left - 1: Left 10 with Right 3 becomes Right 9.
void TClockTimer::clampBox()
{
    // 64-bit so that corners from a settings file cannot overflow the width.
    if (qint64(Right) - Left + 1 > MaxBoxSide)
        Right = Left + MaxBoxSide - 1;
    if (qint64(Bottom) - Top + 1 > MaxBoxSide)
        Bottom = Top + MaxBoxSide - 1;
    if (qint64(Right) < qint64(Left) - 1)
        Right = Left - 1;
    if (qint64(Bottom) < qint64(Top) - 1)
        Bottom = Top - 1;
}

// Fills Positions with the left edge of each character cell of the shown format plus one final
// edge, starting from the current Positions[0]; cell i spans Positions[i] to Positions[i + 1].
// DigitWidth and ColonWidth must already be set.
void TClockTimer::LayoutPositions()
{
    const QString shown = ClockDisplayFormat(Format);
    // ASCII only: a full upper-casing may change the length ("\u00DF" becomes "SS").
    QString marks = shown;
    for (QChar& c : marks) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    }
    for (const char* token : LayoutTokens) {
        const QLatin1String text(token);
        // Each token becomes as many marks as it has characters, so marks keeps the length of
        // shown and shown[k - 1] below is the matching character.
        marks.replace(text, QString(text.size(), DigitMark));
    }
    marks.replace(u':', ColonMark);
    // The first edge holds the centring offset BuildGlyphs sets, and it survives the reassign
    // below.
    const int start = Positions.empty() ? 0 : Positions[0];
    Positions.assign(marks.size() + 1, 0);
    Positions[0] = start;
    for (qsizetype k = 1; k <= marks.size(); ++k) {
        const QChar mark = marks[k - 1];
        int width = 0;
        if (mark == DigitMark)
            width = DigitWidth;
        else if (mark == ColonMark)
            width = ColonWidth;
        else
            width = MeasureCharWidth(Style.Font(), shown[k - 1], false);
        Positions[k] = Positions[k - 1] + width;
    }
}

// Rebuilds everything drawn from the style, format and box: background picture, glyphs, cell
// positions and box size. LastText is cleared at the end, so the next DrawClockText with any
// non-empty text draws it whole.
void TClockTimer::BuildGlyphs()
{
    BackgroundPicture.reset();
    // A background that is missing or fails to load leaves BackgroundPicture empty, and frames
    // then use the style's gradient.
    if (!Background.isEmpty() && QFileInfo::exists(ombrix::localPathFromStored(Background))) {
        BackgroundPicture = std::make_unique<TBitmap32>();
        if (LoadPictureForAir(-1, -1, Background, IsOutputSD16x9(), *BackgroundPicture))
            BackgroundPicture->SetDrawMode(DrawMode::Blend);
        else
            BackgroundPicture.reset();
    }
    clampBox();

    const TAtributai attributes = Style.Attributes();
    const int border = attributes.testFlag(TAtributas::Border) ? Style.BorderSize() : 0;
    // Room for the border on both sides plus a shadow or block on one side.
    int extra = 2 * border;
    if (attributes.testFlag(TAtributas::Shadow) || attributes.testFlag(TAtributas::Block))
        extra += Style.ShadowSize();
    const int spaceWidth = MeasureCharWidth(Style.Font(), u' ', false);
    const int height = MeasureStyledChar(Style, u'A', false).Height + extra;

    std::array<QRect, GlyphCount> bounds;
    std::array<int, GlyphCount> advance {};
    for (int i = 0; i < GlyphCount; ++i) {
        const QChar ch = i == ColonGlyph ? QChar(u':') : QChar(u'0' + i);
        TBitmap32& glyph = Glyphs[i];
        // Each glyph is drawn in a bitmap wider than its character by two spaces and the border
        // room, starting a space and a border in, so shadow and border are not cut off; only the
        // inked bounds are kept later.
        glyph = TBitmap32(MeasureCharWidth(Style.Font(), ch, false) + 2 * spaceWidth + extra, height);
        glyph.Clear();
        const QRect cell(QPoint(spaceWidth + border, 0), QPoint(glyph.Width() - 1, height - 1));
        DrawCharShadowOnBitmap32(cell, ch, &glyph, false, Style);
        DrawCharBorderOnBitmap32(cell, ch, &glyph, false, Style);
        DrawCharForegroundOnBitmap32(cell, ch, &glyph, false, Style);
        bounds[i] = glyphBounds(glyph);
        advance[i] = MeasureStyledChar(Style, ch, false).Width;
    }

    DigitWidth = 0;
    int top = bounds[0].top();
    int bottom = bounds[0].bottom();
    // Every digit takes the widest digit's advance or ink width, so a changing digit never shifts
    // the text, and all glyphs share one ink row range so they line up.
    for (int i = 0; i < GlyphCount; ++i) {
        if (i != ColonGlyph)
            DigitWidth = std::max({DigitWidth, advance[i], int(bounds[i].width())});
        top = std::min(top, bounds[i].top());
        bottom = std::max(bottom, bounds[i].bottom());
    }
    for (int i = 0; i < GlyphCount; ++i) {
        if (i != ColonGlyph)
            widen(bounds[i], DigitWidth);
        bounds[i].setTop(top);
        bounds[i].setBottom(bottom);
    }
    ColonWidth = std::max(advance[ColonGlyph], int(bounds[ColonGlyph].width()));
    widen(bounds[ColonGlyph], ColonWidth);

    // Laying out from a zero start measures the text's natural width first.
    Positions.assign(1, 0);
    LayoutPositions();
    const int textWidth = Positions.back();
    // A box narrower than the text grows to the right; a wider one centres the text: a box of 200
    // with text of 150 starts the cells at 25.
    if (BoxWidth() < textWidth) {
        Right = Left + textWidth - 1;
    } else {
        Positions[0] = (BoxWidth() - textWidth) / 2;
        LayoutPositions();
    }
    if (BoxHeight() < bottom - top + 1)
        Bottom = Top + (bottom - top);
    // A format far wider than any output would otherwise size the bitmap without bound; what lies
    // beyond the box is clipped when drawn.
    clampBox();

    // Centres the shared ink rows in the box: height 40 with ink rows 5 to 30 gives rowOffset (40
    // + 5 - 30 - 1) / 2 = 7, and GlyphOffset 2 is where the style passes must draw other
    // characters so their ink lands on the same rows.
    const int rowOffset = (BoxHeight() + top - bottom - 1) / 2;
    GlyphOffset = rowOffset - top;
    for (int i = 0; i < GlyphCount; ++i) {
        const QRect& b = bounds[i];
        // Each glyph is cut to its cell: the inked bounds, widened to the cell width, are copied
        // at rowOffset into a bitmap of cell width and box height, which DrawClockText copies at
        // the cell's left edge.
        const TBitmap32 source = std::move(Glyphs[i]);
        TBitmap32& glyph = Glyphs[i];
        glyph = TBitmap32(i == ColonGlyph ? ColonWidth : DigitWidth, BoxHeight());
        glyph.Clear();
        for (int y = b.top(); y <= b.bottom(); ++y) {
            for (int x = b.left(); x <= b.right(); ++x)
                glyph.SetPixelS(x - b.left(), rowOffset + y - b.top(), source.PixelS(x, y));
        }
    }
    // The box may have grown to hold the text.
    ClockBitmap.SetSize(BoxWidth(), BoxHeight());
    // The last edge moves to the box's right side, so the final cell reaches it.
    Positions.back() = BoxWidth();
    LastText.clear();
}

std::uint32_t TClockTimer::GetBackgroundTop() const { return Style.ColorBackgroundT().GetValue(); }

std::uint32_t TClockTimer::GetBackgroundBottom() const { return Style.ColorBackgroundB().GetValue(); }

// A StartTime that does not parse reads as 0.
double TClockTimer::GetStartTime() const
{
    double value = 0;
    return ombrix::parseClockDateTime(StartTime, value) ? value : 0;
}

// Writes the "yyyy.MM.dd[ hh:mm:ss]" form parseClockDateTime reads and leaves the time out at
// midnight; an invalid value clears StartTime.
void TClockTimer::SetStartTime(double value)
{
    const QDateTime moment = ombrix::QDateTimeFromDateTime(value);
    if (!moment.isValid()) {
        StartTime.clear();
        return;
    }
    const QTime time = moment.time();
    StartTime = moment.date().toString(QStringLiteral("yyyy.MM.dd"));
    if (time.hour() || time.minute() || time.second())
        StartTime += u' ' + time.toString(QStringLiteral("hh:mm:ss"));
}

// A value missing from the key keeps the current one. TimerTime becomes hh:mm:ss, or 00:00:00 when
// unreadable, a StartTime that does not parse is ignored and the layer is clamped. Any exception
// returns false without calling OnLoad, yet RegistryKey is already set.
bool TClockTimer::LoadFromRegistry(const QString& key)
{
    RegistryKey = key;
    try {
        TNtRegistry registry;
        if (!registry.OpenKeyReadOnly(key))
            return false;
        if (const auto font = registry.ReadBinaryData(QStringLiteral("Font")))
            Style.LoadFromBytes(*font);
        if (const auto background = registry.ReadString(QStringLiteral("Background")))
            Background = *background;
        if (const auto top = registry.ReadInteger(QStringLiteral("Top")))
            Top = *top;
        if (const auto left = registry.ReadInteger(QStringLiteral("Left")))
            Left = *left;
        if (const auto right = registry.ReadInteger(QStringLiteral("Right")))
            Right = *right;
        if (const auto bottom = registry.ReadInteger(QStringLiteral("Bottom")))
            Bottom = *bottom;
        if (const auto clock = registry.ReadBool(QStringLiteral("Clock")))
            TimerMode = *clock ? 1 : 0;
        if (const auto timerTime = registry.ReadString(QStringLiteral("TimerTime"))) {
            double value = 0;
            TimerTime = ombrix::parseClockTime(*timerTime, value) ? ombrix::clockTimeText(value)
                                                                  : QStringLiteral("00:00:00");
        }
        if (const auto startTime = registry.ReadString(QStringLiteral("StartTime"))) {
            double value = 0;
            if (ombrix::parseClockDateTime(*startTime, value))
                StartTime = *startTime;
        }
        if (const auto stop = registry.ReadBool(QStringLiteral("TimerStop")))
            TimerStop = *stop ? 1 : 0;
        if (const auto revers = registry.ReadBool(QStringLiteral("TimerRevers")))
            TimerRevers = *revers ? 1 : 0;
        if (const auto format = registry.ReadString(QStringLiteral("Format")))
            Format = *format;
        if (const auto layer = registry.ReadInteger(QStringLiteral("Layer")))
            LayerNumber = std::uint8_t(ProgramLayers::clamped(*layer));
        // Clamping before SetSize keeps corners read from the key from sizing the bitmap beyond
        // MaxBoxSide.
        clampBox();
        ClockBitmap.SetSize(BoxWidth(), BoxHeight());
        BuildGlyphs();
        registry.CloseKey();
    } catch (...) {
        return false;
    }
    if (OnLoad)
        OnLoad(*this);
    return true;
}

// Writes the values LoadFromRegistry reads under the same names, so a save followed by a load
// keeps them; an empty key writes nothing.
void TClockTimer::SaveToRegistry(const QString& key) const
{
    if (key.isEmpty())
        return;
    try {
        TNtRegistry registry;
        if (!registry.OpenKey(key, true))
            return;
        registry.WriteBinaryData(QStringLiteral("Font"), Style.SaveToBytes());
        registry.WriteString(QStringLiteral("Background"), Background);
        registry.WriteInteger(QStringLiteral("Top"), Top);
        registry.WriteInteger(QStringLiteral("Left"), Left);
        registry.WriteInteger(QStringLiteral("Right"), Right);
        registry.WriteInteger(QStringLiteral("Bottom"), Bottom);
        registry.WriteBool(QStringLiteral("Clock"), TimerMode != 0);
        registry.WriteString(QStringLiteral("TimerTime"), TimerTime);
        registry.WriteString(QStringLiteral("StartTime"), StartTime);
        registry.WriteBool(QStringLiteral("TimerStop"), TimerStop != 0);
        registry.WriteBool(QStringLiteral("TimerRevers"), TimerRevers != 0);
        registry.WriteString(QStringLiteral("Format"), Format);
        registry.WriteInteger(QStringLiteral("Layer"), LayerNumber);
        registry.CloseKey();
    } catch (...) {
        // Settings are saved on a best-effort basis; the clock keeps running either way.
    }
}
