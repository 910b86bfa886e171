// The data field's refresh: value, text layout, rolling strip and time-mask drawing.
#include "page/fields/FieldType.h"

#include "medialib/text/GlyphDrawing.h"
#include "medialib/pictures/PictureLoader.h"
#include "medialib/text/TNewFontDialog.h"
#include "page/fields/FieldSources.h"
#include "page/fields/SourceKindTable.h"
#include "page/fields/TimeCodes.h"
#include "platform/system/StoredText.h"

#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

// Appended to the last line of each chat text so later refreshes can tell where one message ended;
// it is skipped when measuring and drawing, and a line ending in it gets the separator picture
// below it in the rolling strip.
constexpr QChar ChatMark = QChar(0x01);
// First size handed to LoadPictureWithMatte when the chat separator picture is loaded; the loaded
// picture is then drawn across the object's width.
constexpr int SeparationHeight = 10;

// Places where word wrap may end a line; FitLineLength keeps the break character at the end of the
// earlier line.
bool isFieldBreakChar(QChar c)
{
    return c == u'\r' || c == u' ' || c == u'!' || c == u',' || c == u'-' || c == u'.' || c == u':' || c == u';'
        || c == u'?';
}

// The decimal separator is picked from the text itself, so "12,5" is parsed with a comma and
// "12.5" with a point; a numeric field whose text fails this draws no text.
bool isNumber(const QString& text)
{
    double v = 0;
    return ombrix::parseMaskFloat(text, text.contains(u',') ? QChar(u',') : QChar(u'.'), v);
}

int borderOf(const TNewFontDialog& style) { return style.BorderSize(); }
int shadowOf(const TNewFontDialog& style) { return style.ShadowSize(); }

// k that makes a line of the given unkerned width just fit, -1 to be safe against rounding.
std::int32_t fittingKerning(int unkernedWidth, int width, int chars)
{
    // Callers pass more than one character. Example: an unkerned width of 110 in a width of 100
    // with 11 characters gives -round(10 / 10) - 1 = -2, and 10 gaps of -2 bring the line down to
    // 90.
    return -int(std::lround(double(unkernedWidth - width) / (chars - 1))) - 1;
}

QChar lastOf(const QString& s) { return s.isEmpty() ? QChar() : s.back(); }

} // namespace

// Resizes dst to src and copies it row by row, each row being Width() Color32 pixels.
void FieldType::CopyPixels(const TBitmap32& src, TBitmap32& dst)
{
    dst.SetSize(src.Width(), src.Height());
    for (int y = 0; y < src.Height(); ++y)
        std::memcpy(dst.ScanLine(y), src.ScanLine(y), std::size_t(src.Width()) * sizeof(Color32));
}

// With an owner the size follows the owner's field bounds, negative sides read as 0, and an owner
// whose bitmap does not fit gives 0 x 0; without an owner the text box's own size is used.
QSize FieldType::ObjectSize() const
{
    if (owner_) {
        if (!owner_->FieldBitmapFits())
            return QSize(0, 0);
        return QSize(std::max(0, owner_->FieldBounds().width()), std::max(0, owner_->FieldBounds().height()));
    }
    return QSize(textBox_->Width(), textBox_->Height());
}

void FieldType::UpdateNow()
{
    // DateTimeToDays gives the fractional day count that UpdateAt and the time formatters take.
    UpdateAt(DateTimeToDays(QDateTime::currentDateTime()));
}

void FieldType::UpdateAt(double time)
{
    // The lock is recursive, so RenderTimeMask, which takes it again, can be called from here.
    std::lock_guard<std::recursive_mutex> lock(textBox_->Lock);
    const SourceKind::Entry& kind = SourceKind::Classify(Source);
    if (kind.Kind == SourceKind::Kind::TimeMask) {
        // A time mask shows the time of day, whatever the date.
        RenderTimeMask(time - std::floor(time));
        return;
    }
    const QSize size = ObjectSize();
    const int W = size.width(), H = size.height();
    TBitmap32 scratch;
    // Drawing goes straight into the owner's bitmap when there is one; the scratch bitmap only
    // serves a field without an owner, and either way the result is copied into the field at the
    // end.
    TBitmap32& object = owner_ ? owner_->FieldBitmap() : scratch;
    object.SetSize(W, H);
    object.Clear(0);
    SetSize(W, H);
    Clear(0);

    if (kind.Reader == SourceKind::Reader::Clock) {
        SetText(FormatTimeValue(time));
    } else {
        QString text = GetText();
        QByteArray picture = PictureValue;
        // The current text and picture are the defaults the readers fall back to; only a
        // successful read replaces them, so a failed read keeps the last value on screen.
        if (FieldSources::ReadSourceValue(*this, text, picture, true)) {
            SetText(text);
            SetPictureValue(picture);
        }
        // A player's value provider has the last word.
        if (OnGetValue) {
            text = GetText();
            OnGetValue(this, text);
            SetText(text);
        }
    }

    // The picture first: the text is drawn over it.
    if (PictureVisible)
        DrawValuePicture(object);

    const int type = Type();
    // Search fields and crawling fields draw no text here; a rolling field builds its strip
    // instead of rendering the text box.
    if (type != ftSearchDBase && TextVisible && Motion() != MotionCrawl) {
        if (Motion() == MotionRoll) {
            BuildRollStrip();
        } else if (type != ftNumeric || isNumber(GetText())) {
            const TNewFontDialog& style = GetFontDialog();
            // Text and numeric fields rebuild their lines from the text each time; a chat field
            // adds the new text to the lines it kept.
            if (type == ftText || type == ftNumeric)
                RollLines.clear();
            SplitTextLines(GetText(), W, GetWordWrap(), RollLines, GetAutoKerning(), GetKerning(), style);
            if (type == ftChat && !RollLines.isEmpty())
                RollLines.last() += ChatMark;
            // A line is shown only while more than a third of the line height is left below its
            // top. Example: H = 100 and a line height of 30 give a third of 10, so a line starting
            // at 92 is left out.
            const int third = StyledLineHeight(style) / 3;
            LinesShown = 0;
            while (LineTop(LinesShown) < H && H - LineTop(LinesShown) > third && LinesShown < RollLines.size())
                ++LinesShown;
            // Text and numeric fields lose the lines past the bottom, chat fields the oldest ones
            // at the top.
            if (type == ftText || type == ftNumeric) {
                while (RollLines.size() > LinesShown)
                    RollLines.removeLast();
            } else {
                // A chat field keeps its lines between refreshes; without dropping the oldest, every
                // repaint would add to them for as long as the page stays open.
                while (RollLines.size() > LinesShown)
                    RollLines.removeFirst();
            }
            textBox_->SetSize(W, H);
            // Designer marks are drawn only when the owner asks for edit marks; the dirty flag
            // makes Render lay the text out again.
            textBox_->SetForDesigner(owner_ && owner_->FieldEditMarks());
            textBox_->SetDirty(true);
            textBox_->Render();
            // Blend mode lets the text's transparent parts show the picture underneath.
            textBox_->SetDrawMode(DrawMode::Blend);
            object.Draw(0, 0, *textBox_);
        }
    }
    // The field's own bitmap ends up as a copy of the object, at the object's size.
    CopyPixels(object, *this);
}

QString FieldType::ApplyFormat(const QString& text) const
{
    return ApplyFormatMask(GetFormat(), text);
}

// Starts x after the border on both sides and the shadow, adds each character's width plus
// kerning, and stops at the first character that would pass width. Example: x starts at 4,
// characters are 10 wide, kerning 0, width 50: four characters reach 44 and the fifth would reach
// 54, so count is 4. The result is 0 when the first character is already too wide.
int FieldType::FitLineLength(QStringView text, int width, bool wordWrap, std::int32_t kerning,
    const TNewFontDialog& style) const
{
    const bool narrow = textBox_->Narrow();
    qint64 x = 2 * borderOf(style) + shadowOf(style);
    int count = 0;
    for (; count < text.size(); ++count) {
        const int w = MeasureStyledChar(style, text[count], narrow).Width;
        if (x + w > width)
            break;
        x += w + kerning;
    }
    if (count == text.size())
        return int(text.size());
    // A space that does not fit is taken onto this line, where trimming drops it.
    int n = count + (text[count] == u' ' ? 1 : 0);
    // Word wrap backs up to the last break character before the cut; with none, the line is cut
    // mid-word at n.
    if (wordWrap) {
        for (int i = n - 1; i >= 0; --i) {
            if (isFieldBreakChar(text[i])) {
                n = i + 1;
                break;
            }
        }
    }
    return n;
}

void FieldType::SplitTextLines(const QString& text, int width, bool wordWrap, QStringList& lines, bool autoKerning,
    std::int32_t kerning, const TNewFontDialog& style) const
{
    // Formatting is applied before splitting, so widths are measured on the text as shown; lines
    // are appended to whatever lines already holds.
    const QString formatted = ApplyFormat(text);
    // Breaks a run into lines that fit; every line takes at least one character so a glyph wider
    // than the field still makes progress.
    auto breakRun = [&](QStringView run, bool all) {
        while (!run.isEmpty()) {
            const int n = std::max(1, FitLineLength(run, width, wordWrap, kerning, style));
            lines << run.left(n).toString().trimmed();
            run = run.mid(n);
            if (!all)
                break;
        }
    };
    static const QString crlf = QStringLiteral("\r\n");
    // Without line breaks, word wrap breaks the whole text; without wrap and without auto kerning
    // only the first fitting piece is kept; with auto kerning and no wrap the whole text stays one
    // line for the kerning to squeeze.
    if (!formatted.contains(crlf)) {
        if (wordWrap || !autoKerning)
            breakRun(formatted, wordWrap);
        else
            lines << formatted.trimmed();
        return;
    }
    // Each CRLF-separated line is handled alone. Example with word wrap: "a\r\n\r\nb" gives "a", "
    // " and "b"; a trailing CRLF adds no empty line. Without wrap the lines are kept whole however
    // wide.
    QStringView rest(formatted);
    while (!rest.isEmpty()) {
        const qsizetype end = rest.indexOf(crlf);
        const QStringView line = end < 0 ? rest : rest.left(end);
        if (!wordWrap)
            lines << line.toString().trimmed();
        else if (line.isEmpty())
            lines << QStringLiteral(" ");
        else
            breakRun(line, true);
        if (end < 0)
            break;
        rest = rest.mid(end + 2);
    }
}

// Sums the border on both sides, the shadow and each glyph's width, skipping the chat mark, then
// one kerning step per gap between characters; the 64-bit sum is clamped so a long line or large
// kerning cannot wrap the int.
int FieldType::TextWidth(const QString& line, std::int32_t kerning) const
{
    const TNewFontDialog& style = GetFontDialog();
    const bool narrow = textBox_->Narrow();
    qint64 w = 2 * borderOf(style) + shadowOf(style);
    for (QChar c : line) {
        if (c != ChatMark)
            w += MeasureStyledChar(style, c, narrow).Width;
    }
    if (line.size() > 1)
        w += qint64(kerning) * (line.size() - 1);
    return int(std::clamp<qint64>(w, INT_MIN, INT_MAX));
}

// Like TextWidth, but every ASCII digit counts as the widest digit, so a changing number keeps its
// width.
int FieldType::DigitTextWidth(const QString& text, std::int32_t kerning) const
{
    const TNewFontDialog& style = GetFontDialog();
    const bool narrow = textBox_->Narrow();
    int digit = 0;
    for (char d = '0'; d <= '9'; ++d)
        digit = std::max(digit, MeasureStyledChar(style, QChar(d), narrow).Width);
    qint64 w = 2 * borderOf(style) + shadowOf(style);
    for (QChar c : text)
        w += c.isDigit() && c.unicode() < 128 ? digit : MeasureStyledChar(style, c, narrow).Width;
    if (text.size() > 1)
        w += qint64(kerning) * (text.size() - 1);
    return int(std::clamp<qint64>(w, INT_MIN, INT_MAX));
}

// Every line takes the pitch 2B + S + L + Ha. Example: B = 2, S = 1, L = 4, Ha = 20 give a pitch
// of 29 and tops 2, 31 and 60. A negative leading lifts the first line by half of it: B = 2, L =
// -6 gives 2 + 3 - 6 = -1.
int FieldType::LineTop(int n) const
{
    const TNewFontDialog& style = GetFontDialog();
    const int B = borderOf(style), S = shadowOf(style), L = GetLeading();
    const int Ha = MeasureStyledChar(style, QChar(u'A'), textBox_->Narrow()).Height;
    const qint64 pitch = 2 * B + S + L + Ha;
    const qint64 first = L >= 0 ? B : B + std::abs(qint64(L)) / 2 + L;
    return int(std::clamp<qint64>(first + n * pitch, INT_MIN, INT_MAX));
}

// Chat lines stack up from the bottom: the newest line, n = LinesShown - 1, sits at the object
// height less B, S and Ha, and each older line one pitch higher. Example: height 100, B = 2, S =
// 1, Ha = 20, L = 4 and three lines give tops 19, 48 and 77. Other types get 0.
int FieldType::ChatLineTop(int n) const
{
    switch (Type()) {
    case ftText:
    case ftNumeric: return LineTop(n);
    case ftChat: {
        const TNewFontDialog& style = GetFontDialog();
        const int B = borderOf(style), S = shadowOf(style), L = GetLeading();
        const int Ha = MeasureStyledChar(style, QChar(u'A'), textBox_->Narrow()).Height;
        const qint64 pitch = 2 * B + S + L + Ha;
        const qint64 top = ObjectSize().height() - B - S - Ha - std::max(0, LinesShown - 1 - n) * pitch;
        return int(std::clamp<qint64>(top, INT_MIN, INT_MAX));
    }
    default: return 0;
    }
}

void FieldType::BuildRollStrip()
{
    const QSize size = ObjectSize();
    const int W = size.width(), H = size.height();
    // The strip is twice the object's height and the lines go into its lower half; H is limited so
    // the doubling cannot overflow.
    StripBitmap.SetSize(W, 2 * std::min(H, INT_MAX / 2));
    StripBitmap.Clear(0);
    const int type = Type();
    // A numeric field holding a non-number leaves the strip cleared.
    if (type == ftNumeric && !isNumber(GetText()))
        return;
    const TNewFontDialog& style = GetFontDialog();
    const bool narrow = textBox_->Narrow();
    if (type == ftText || type == ftNumeric)
        RollLines.clear();
    SplitTextLines(GetText(), W, GetWordWrap(), RollLines, GetAutoKerning(), GetKerning(), style);
    if (type == ftChat && !RollLines.isEmpty())
        RollLines.last() += ChatMark;

    LinesShown = 0;
    if (type == ftChat) {
        // Each pass tests the oldest line's top for the count reached so far, so the count grows
        // until the oldest chat line would start above row 1; older lines beyond the count are
        // dropped.
        while (ChatLineTop(0) >= 1 && LinesShown < RollLines.size())
            ++LinesShown;
        while (RollLines.size() > LinesShown)
            RollLines.removeFirst();
    } else if (type == ftText || type == ftNumeric) {
        // Unlike UpdateAt's third-of-a-line rule, every line whose top lies inside the object is
        // kept.
        while (LineTop(LinesShown) < H && LinesShown < RollLines.size())
            ++LinesShown;
        while (RollLines.size() > LinesShown)
            RollLines.removeLast();
    } else {
        RollLines.clear();
    }

    // Glyphs are gathered first so every shadow and border is drawn before any foreground, and a
    // neighbour's border cannot cover a letter.
    struct Glyph {
        QChar ch;
        QRect cell;
    };
    QList<Glyph> glyphs;
    const TCharMetrics a = MeasureStyledChar(style, QChar(u'A'), narrow);
    const int B = borderOf(style);
    std::int32_t k = GetKerning();
    QList<int> separatorTops;
    for (int i = 0; i < RollLines.size(); ++i) {
        const QString& line = RollLines[i];
        // The chat mark is not drawn, so it does not count toward the gaps the kerning must fit.
        const int chars = int(line.size()) - (lastOf(line) == ChatMark ? 1 : 0);
        // Once squeezed, later lines keep the kerning so the block reads evenly.
        if (GetAutoKerning() && chars > 1 && TextWidth(line, k) > W)
            k = fittingKerning(TextWidth(line, 0), W, chars);
        // Tops are moved down by H into the strip's lower half.
        const int top = (type == ftChat ? ChatLineTop(i) : LineTop(i)) + H;
        const int width = TextWidth(line, k);
        int x = 0;
        if (GetAlignment() == TTextBox::AlignCentre)
            x = (W - width) / 2;
        else if (GetAlignment() == TTextBox::AlignRight)
            x = W - width - MeasureFontPadding(style.Font());
        x += B;
        for (QChar c : line) {
            if (c == ChatMark)
                continue;
            glyphs.append({c, QRect(QPoint(x, top), QPoint(x + W, top + a.Height))});
            x += MeasureStyledChar(style, c, narrow).Width + k;
        }
        // The separator goes under each line that ended a message, except the last line, at the
        // capital A's ascent below the line top.
        if (lastOf(line) == ChatMark && i + 1 < RollLines.size())
            separatorTops.append(top + a.Ascent);
    }
    for (const Glyph& g : glyphs) {
        DrawCharShadowOnBitmap32(g.cell, g.ch, &StripBitmap, narrow, style);
        DrawCharBorderOnBitmap32(g.cell, g.ch, &StripBitmap, narrow, style);
    }
    for (const Glyph& g : glyphs)
        DrawCharForegroundOnBitmap32(g.cell, g.ch, &StripBitmap, narrow, style);

    // The separator file must exist and load; otherwise the strip keeps its lines without
    // separators. Each separator is drawn from the left edge.
    if (!separatorTops.isEmpty() && !SeparationImage.isEmpty()) {
        const QString file = ombrix::storedToUnicode(SeparationImage);
        TBitmap32 separator;
        if (QFileInfo::exists(file) && LoadPictureWithMatte(SeparationHeight, W, file, narrow, separator)) {
            separator.SetDrawMode(DrawMode::Blend);
            for (int top : separatorTops)
                StripBitmap.Draw(0, top, separator);
        }
    }
}

// With "^" the time tokens are filled with hour, minute, frame count, millisecond and second and
// the expression evaluated, giving its number or, when it does not evaluate, the filled text; text
// between the first "(" and a first ")" after it is a date-time format; "@DATE" gives the short
// date; anything else the long time.
QString FieldType::FormatTimeValue(double time) const
{
    const QString source = ombrix::storedToUnicode(Source);
    const QString upper = source.toUpper();
    // Tests run on the upper-case copy so the marks match in either case, while the format in
    // parentheses is cut from the source and keeps its case.
    if (upper.contains(u'^')) {
        const TTimeParts t = SplitDays(time);
        const QString filled = FillTimeTokens(upper, t.Hour, t.Minute, FrameCount, t.Millisecond, t.Second);
        std::int32_t number = 0;
        return EvalTimeExpression(filled, number) ? QString::number(number) : filled;
    }
    const qsizetype open = source.indexOf(u'(');
    const qsizetype close = source.indexOf(u')');
    const QDateTime when = DaysToDateTime(time);
    if (open >= 0 && close > open)
        return FormatDateTimeText(source.mid(open + 1, close - open - 1), when);
    if (upper.contains(QLatin1String("@DATE")))
        return ShortDateText(when.date());
    return LongTimeText(when.time());
}

// Draws the picture the time gives, then the time text over it, into the owner's bitmap or a local
// one, and copies the result into the field.
void FieldType::RenderTimeMask(double time)
{
    std::lock_guard<std::recursive_mutex> lock(textBox_->Lock);
    const QSize size = ObjectSize();
    const int W = size.width(), H = size.height();
    TBitmap32 own;
    TBitmap32& object = owner_ ? owner_->FieldBitmap() : own;
    object.SetSize(W, H);
    object.Clear(0);
    if (PictureVisible)
        TimePicture(object, time);
    if (TextVisible) {
        const TNewFontDialog& style = GetFontDialog();
        const TAtributai at = style.Attributes();
        // The clear colour with alpha 0 keeps anti-aliased edges from fading towards black.
        std::uint32_t colour = style.ColorForegroundT().GetColor32();
        // The clear colour follows the outermost colour drawn around the glyphs: shadow or block
        // first, then border, else the foreground.
        if (at & (TAtributas::Shadow | TAtributas::Block))
            colour = style.ColorShadow().GetColor32();
        else if (at.testFlag(TAtributas::Border))
            colour = style.ColorBorder().GetColor32();
        TBitmap32 scratch(W, H);
        scratch.SetDrawMode(DrawMode::Blend);
        scratch.Clear(colour & 0x00FFFFFFu);
        DrawTimeText(scratch, time);
        object.Draw(0, 0, scratch);
    }
    CopyPixels(object, *this);
}

// The time text is one line at the top, border plus leading down; auto kerning fits it to the
// width by the same digit-cell widths it is drawn with.
void FieldType::DrawTimeText(TBitmap32& target, double time) const
{
    const TNewFontDialog& style = GetFontDialog();
    const bool narrow = textBox_->Narrow();
    const QString text = ApplyFormat(FormatTimeMask(ombrix::storedToUnicode(Source), false, time, FramesPerSecond));
    const int W = target.Width();
    int digit = 0;
    for (char d = '0'; d <= '9'; ++d)
        digit = std::max(digit, MeasureStyledChar(style, QChar(d), narrow).Width);
    std::int32_t k = GetKerning();
    if (GetAutoKerning() && text.size() > 1 && DigitTextWidth(text, k) > W)
        k = fittingKerning(DigitTextWidth(text, 0), W, int(text.size()));
    const int B = borderOf(style);
    const int Ha = MeasureStyledChar(style, QChar(u'A'), narrow).Height;
    const int top = B + GetLeading();
    const int width = DigitTextWidth(text, k);
    int x = 0;
    if (GetAlignment() == TTextBox::AlignCentre)
        x = (W - width) / 2;
    else if (GetAlignment() == TTextBox::AlignRight)
        x = W - width - MeasureFontPadding(style.Font());
    x += B;

    struct Glyph {
        QChar ch;
        QRect cell;
    };
    QList<Glyph> glyphs;
    for (QChar c : text) {
        const int w = MeasureStyledChar(style, c, narrow).Width;
        const bool isDigit = c.isDigit() && c.unicode() < 128;
        // Digits sit centred in equal cells so a running time does not jitter.
        const int left = isDigit ? x + (digit - w) / 2 : x;
        glyphs.append({c, QRect(QPoint(left, top), QPoint(left + W, top + Ha))});
        x += (isDigit ? digit : w) + k;
    }
    for (const Glyph& g : glyphs) {
        DrawCharShadowOnBitmap32(g.cell, g.ch, &target, narrow, style);
        DrawCharBorderOnBitmap32(g.cell, g.ch, &target, narrow, style);
    }
    for (const Glyph& g : glyphs)
        DrawCharForegroundOnBitmap32(g.cell, g.ch, &target, narrow, style);
}
