// Text box: format, wrap, draw and place the lines of a field's text.
#include "page/text/TTextBox.h"

#include "medialib/text/GlyphDrawing.h"
#include "medialib/pictures/PictureLoader.h"
#include "page/text/TextTags.h"
#include "platform/system/AnsiText.h"
#include "platform/system/TrimBlanks.h"

#include <QHash>

#include <algorithm>
#include <cstring>

namespace {

// A wrapped line may end right after one of these characters, so "well-known" can break after its
// hyphen.
bool isBreakChar(QChar c)
{
    switch (c.unicode()) {
    case ' ':
    case '!':
    case ',':
    case '-':
    case '.':
    case ':':
    case ';':
    case '?':
        return true;
    default:
        return false;
    }
}

// Positions far outside any bitmap are all the same to drawing; clamping keeps sums from
// overflowing with absurd kerning or leading.
int clampedInt(qint64 v) { return int(std::clamp<qint64>(v, -(1 << 24), 1 << 24)); }

// The function's result when the formatted text carries its "name(" ... ")" wrapper.
bool wrappedIn(const QString& text, QLatin1String name)
{
    // The size test guarantees the "name(" prefix and the ")" exist, so the fixed offsets
    // FormatText cuts with stay inside the text: "upper(ab)" passes, "upper()x" does not.
    return text.size() >= name.size() + 2 && text.startsWith(name) && text.at(name.size()) == u'('
        && text.endsWith(u')');
}

} // namespace

// What one Render works with: a drawing copy of the style (tags recolour it, the box's own style
// stays as it is), the tag table in force, and the pictures and widths measured so far.
namespace {

qint64 lineTopOf(qint64 leading, qint64 lineHeight, qint64 index) { return leading + index * (lineHeight + leading); }

} // namespace

// Built anew on each Render, so measured widths and loaded pictures are cached for one render
// only.
struct TTextBox::RenderState {
    std::shared_ptr<const TTextTagTable> table;
    TNewFontDialog style;
    bool narrow = false;
    int width = 0;
    int height = 0;
    int lineHeight = 0;
    QHash<char16_t, int> widths;
    QHash<QString, TBitmap32> pictures;
    TBitmap32 scratch;
    bool forDesigner = false;
    QSet<QString>* notLoaded = nullptr;

    // Each character is measured once per render with the drawing style's font and narrow flag;
    // later calls read the cache.
    int charWidth(QChar c)
    {
        auto it = widths.constFind(c.unicode());
        if (it != widths.constEnd())
            return it.value();
        const int w = MeasureCharWidth(style.Font(), c, narrow);
        widths.insert(c.unicode(), w);
        return w;
    }

    const TBitmap32& picture(const QString& path)
    {
        auto it = pictures.find(path);
        if (it == pictures.end()) {
            TBitmap32 loaded;
            // In the designer the loader's result is used as it comes. On air a failed load
            // becomes a 0 x 0 bitmap, so the picture takes no room in fitting or drawing.
            if (forDesigner) {
                loaded = LoadImageToBitmap32(path, narrow);
            } else if (!LoadPictureWithMatte(-1, -1, path, narrow, loaded)) {
                // On air the box never shows the failure picture.
                loaded.SetSize(0, 0);
                // notLoaded points at the box's own set, which outlives the render, so each
                // missing path is logged once per box, not on every redraw.
                if (notLoaded && !notLoaded->contains(path)) {
                    notLoaded->insert(path);
                    LogPictureNotLoaded(path);
                }
            }
            // Laid over the line with both alphas counted, so a picture's soft edge stays soft.
            loaded.SetDrawMode(DrawMode::Blend);
            loaded.SetCombineMode(CombineMode::Merge);
            // Cached by path, so a picture used twice in one text is loaded once.
            it = pictures.insert(path, std::move(loaded));
        }
        return it.value();
    }
};

TTextBox::TTextBox(bool Narrow) : Narrow_(Narrow), Style_(std::make_unique<TNewFontDialog>())
{
    // Style changes come back through TextBoxChange. The destructor removes the hook because the
    // lambda holds this.
    Style_->SetOnChange([this](void*) { TextBoxChange(); });
}

TTextBox::~TTextBox()
{
    Style_->SetOnChange(nullptr);
}

// When the formatted text is blank, a style or layout change leaves Dirty_ as it was.
void TTextBox::TextBoxChange()
{
    if (!FormatText(Text_).isEmpty())
        Dirty_ = true;
}

// Negative sizes become 0. An unchanged size returns false and neither resizes nor marks for
// redraw.
bool TTextBox::SetSize(int W, int H)
{
    W = std::max(W, 0);
    H = std::max(H, 0);
    if (W == Width() && H == Height())
        return false;
    TextBoxChange();
    TBitmap32::SetSize(W, H);
    return true;
}

void TTextBox::SetText(const QString& Text)
{
    if (Text == Text_)
        return;
    Text_ = Text;
    // Whether the text holds any codes is worked out once per text, against the tag table current
    // at that time.
    PlainText_ = HasNoCodes(Text_);
    Dirty_ = true;
}

void TTextBox::SetFormat(const QByteArray& Mask)
{
    if (Mask == Format_)
        return;
    Format_ = Mask;
    FormatWide_ = ombrix::ansiToUnicode(Mask);
    FormatKind_ = FormatMaskKind(FormatWide_);
    TextFunction_ = NoFunction;
    // A function is recognised only when the first ')' is the mask's last character: "upper(%s)"
    // has one, "upper(%s) x" does not.
    const qsizetype close = FormatWide_.indexOf(u')');
    if (close >= 0 && close == FormatWide_.size() - 1) {
        if (FormatWide_.startsWith(QLatin1String("upper(")))
            TextFunction_ = Upper;
        else if (FormatWide_.startsWith(QLatin1String("lower(")))
            TextFunction_ = Lower;
        else if (FormatWide_.startsWith(QLatin1String("proper(")))
            TextFunction_ = Proper;
        else if (FormatWide_.startsWith(QLatin1String("word(")))
            TextFunction_ = Word;
    }
    // "^mm:ss" has no '%', so its kind is None and the text passes through unchanged; the mask
    // affects only how drawLine spaces the digits.
    TimeMask_ = FormatWide_.compare(QLatin1String("^mm:ss"), Qt::CaseInsensitive) == 0;
    Dirty_ = true;
}

void TTextBox::SetFormat(const QString& Mask) { SetFormat(ombrix::unicodeToAnsi(Mask)); }

// Each setter stores the value and asks for a redraw only when the value really changes.
#define TEXTBOX_SETTER(name, type, member)  \
    void TTextBox::name(type Value)         \
    {                                       \
        if (member == Value)                \
            return;                         \
        member = Value;                     \
        TextBoxChange();                    \
    }

TEXTBOX_SETTER(SetAlignment, std::uint8_t, Alignment_)
TEXTBOX_SETTER(SetVerticalAlignment, std::uint8_t, VerticalAlignment_)
TEXTBOX_SETTER(SetWordWrap, bool, WordWrap_)
TEXTBOX_SETTER(SetLeading, std::int32_t, Leading_)
TEXTBOX_SETTER(SetKerning, std::int32_t, Kerning_)
TEXTBOX_SETTER(SetAutoKerning, bool, AutoKerning_)
TEXTBOX_SETTER(SetNarrow, bool, Narrow_)

#undef TEXTBOX_SETTER

QString TTextBox::FormatText(const QString& Text) const
{
    if (Text.trimmed().isEmpty())
        return Text;
    const QString result = ApplyFormatMask(FormatWide_, FormatKind_, Text);
    // A function works on the "name(" ... ")" the mask put around the value; when the value
    // could not be formatted (a word for an integer mask) it is shown as it is.
    switch (TextFunction_) {
    case Upper:
        // The offsets 6 and 7 strip "upper(" and ")": "upper(abc)" gives "ABC".
        return wrappedIn(result, QLatin1String("upper")) ? result.mid(6, result.size() - 7).toUpper() : result;
    case Lower:
        return wrappedIn(result, QLatin1String("lower")) ? result.mid(6, result.size() - 7).toLower() : result;
    case Proper: {
        if (!wrappedIn(result, QLatin1String("proper")))
            return result;
        // Lower-cases everything, then raises the first character and each one after a space:
        // "proper(JOHN smith)" gives "John Smith".
        QString s = result.mid(7, result.size() - 8).toLower();
        for (qsizetype i = 0; i < s.size(); ++i) {
            if (i == 0 || s.at(i - 1) == u' ')
                s[i] = s.at(i).toUpper();
        }
        return s;
    }
    case Word: {
        if (!wrappedIn(result, QLatin1String("word")))
            return result;
        // The inner text is "words;n" and the n-th space-separated word is returned. "word(red
        // green blue;2)" drops "red " and returns "green". An n that is not a number, or is at
        // most 1, gives the first word, and an n past the last word gives the last one.
        const QString inner = result.mid(5, result.size() - 6);
        const qsizetype semi = inner.indexOf(u';');
        // Without a ';' the unformatted field text is shown, not the wrapped result.
        if (semi < 0)
            return Text;
        bool ok = false;
        int n = inner.mid(semi + 1).toInt(&ok);
        if (!ok)
            n = 0;
        QString s = inner.left(semi);
        for (int i = 1; i < n; ++i) {
            const qsizetype space = s.indexOf(u' ');
            if (space < 0)
                break;
            s = s.mid(space + 1);
        }
        const qsizetype space = s.indexOf(u' ');
        return space < 0 ? s : s.left(space);
    }
    default:
        return result;
    }
}

// Tries to read a code at every position; the text counts as plain only when none matches.
bool TTextBox::HasNoCodes(const TTextTagTable& Table, const QString& Text)
{
    int length = 0;
    QString path;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        if (ReadTextCodeString(Table, QStringView(Text).mid(i), length, path, nullptr))
            return false;
    }
    return true;
}

bool TTextBox::HasNoCodes(const QString& Text) { return HasNoCodes(*TextTags::CurrentTable(), Text); }

// Returns how many characters of text fit in the box width, starting after half the border plus
// the shadow, with each character adding its width plus Kerning_. Example: width 50, characters 10
// wide, no border or shadow, "abcd efgh": 'e' overflows at 50, so count is 5, the wrap search
// finds the space at 4, and the line is "abcd " (trimmed later). At least 1 is returned, so a
// character wider than the box still moves on.
int TTextBox::fitPlain(RenderState& state, QStringView text) const
{
    const int limit = state.width;
    qint64 used = (Style_->BorderSize() + 1) / 2 + Style_->ShadowSize();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int w = state.charWidth(text.at(i));
        if (used + w > limit) {
            qsizetype count = text.at(i) == u' ' ? i + 1 : i;
            if (EffectiveWordWrap()) {
                for (qsizetype j = count - 1; j >= 0; --j) {
                    if (isBreakChar(text.at(j))) {
                        count = j + 1;
                        break;
                    }
                }
            }
            return int(std::max<qsizetype>(count, 1));
        }
        used += w + Kerning_;
    }
    return int(text.size());
}

int TTextBox::fitTagged(RenderState& state, QStringView text) const
{
    const int limit = state.width;
    qint64 used = (Style_->BorderSize() + 1) / 2 + Style_->ShadowSize();
    qsizetype lastBreak = 0;   // end of the line after the last break seen, 0 = none
    bool placedUnit = false;
    qsizetype pos = 0;
    while (pos < text.size()) {
        int tagLength = 0;
        QString path;
        // A colour code takes no room. A picture takes its width and is a unit a line may end
        // after; a picture that overflows starts the next line, unless nothing visible has been
        // placed yet.
        if (ReadTextCodeString(*state.table, text.mid(pos), tagLength, path, nullptr) && tagLength > 0) {
            if (path.isEmpty()) {   // a colour: takes no room
                pos += tagLength;
                continue;
            }
            const int w = state.picture(path).Width();
            if (used + w > limit && placedUnit)
                return int(pos);
            used += w;
            pos += tagLength;
            lastBreak = pos;
            placedUnit = true;
            continue;
        }
        const QChar c = text.at(pos);
        const int w = state.charWidth(c);
        if (used + w > limit) {
            // Before the first visible unit nothing may end the line: it would hold only tags.
            if (!placedUnit)
                return int(pos + 1);
            qsizetype count = c == u' ' ? pos + 1 : pos;
            // The line goes back to the last break only when the overflowing character is not a
            // space and a break has been seen.
            if (EffectiveWordWrap() && c != u' ' && lastBreak > 0)
                count = lastBreak;
            return int(std::max<qsizetype>(count, 1));
        }
        used += w + Kerning_;
        ++pos;
        placedUnit = true;
        if (isBreakChar(c))
            lastBreak = pos;
    }
    return int(text.size());
}

// Refills Lines_ from the paragraph. Without wrap there is one line: with AutoKerning_ it is the
// whole paragraph, which autoKerning then squeezes, and otherwise only what fits, with the rest
// dropped. Blanks after a wrap point are skipped, and trailing blanks of each line are trimmed.
void TTextBox::buildLines(RenderState& state, const QString& paragraph, bool tagged)
{
    Lines_.clear();
    const bool wrap = EffectiveWordWrap();
    const QStringView all(paragraph);
    qsizetype start = 0;
    while (start < all.size()) {
        const QStringView rest = all.mid(start);
        const qsizetype n = (wrap || !AutoKerning_) ? (tagged ? fitTagged(state, rest) : fitPlain(state, rest))
                                                    : rest.size();
        Lines_.append(ombrix::trimTrailingBlanks(rest.left(n)));
        if (!wrap)
            break;
        start += n;
        while (start < all.size() && ombrix::isTrimBlank(all.at(start).unicode()))
            ++start;
    }
}

// Adds the widths of all units (plus half the border when it is on). When the total exceeds the
// width, returns a negative spacing per gap with one extra pixel so the truncated division still
// fits: total 130, width 100 and 11 units give -(30 / 10) - 1 = -4. It returns 0 when the text
// fits or has a single unit.
int TTextBox::autoKerning(RenderState& state, const QString& paragraph, bool tagged) const
{
    qint64 total = Style_->Attributes().testFlag(TAtributas::Border) ? (Style_->BorderSize() + 1) / 2 : 0;
    qint64 units = 0;
    qsizetype pos = 0;
    while (pos < paragraph.size()) {
        if (tagged) {
            const qsizetype before = pos;
            QString path;
            if (PictureCodeAtPos(*state.table, paragraph, pos, path)) {
                total += state.picture(path).Width();
                ++units;
                continue;
            }
            // PictureCodeAtPos moved pos past colour codes without finding a picture, so the new
            // position is checked again before a character is counted.
            if (pos != before)   // colour codes removed: look again, several may follow
                continue;
        }
        total += state.charWidth(paragraph.at(pos));
        ++units;
        ++pos;
    }
    if (total > state.width && units > 1)
        return int(-((total - state.width) / (units - 1)) - 1);
    return 0;
}

// Draws one line into the cleared scratch, with y at half the border and x starting at half the
// border rounded up. Tags are applied to the drawing style in order, so colours can change
// mid-line. drawPreviousFace briefly puts back the foreground colours that were in force for that
// character.
void TTextBox::drawLine(RenderState& state, const QString& line, bool tagged, int kerning)
{
    TNewFontDialog& style = state.style;
    const TAtributai attributes = style.Attributes();
    // Transparent pre-fill in the colour the outermost pass draws, so anti-aliased edges blend
    // towards that colour instead of black.
    const TColor32& fill = attributes & (TAtributas::Shadow | TAtributas::Block) ? style.ColorShadow()
        : attributes.testFlag(TAtributas::Border)                               ? style.ColorBorder()
                                                                                 : style.ColorForegroundT();
    state.scratch.Clear(fill.GetColor32() & 0x00FFFFFFu);

    const int lineHeight = state.lineHeight;
    const int y = style.BorderSize() / 2;
    qint64 x = (style.BorderSize() + 1) / 2;
    auto cell = [&](qint64 at, int w) {
        const int left = clampedInt(at);
        // The cell is at least one pixel wide and a full line tall, so a zero-width character
        // still gets a valid rectangle.
        return QRect(QPoint(left, y), QPoint(left + std::max(w, 1) - 1, y + lineHeight - 1));
    };
    const bool timeDigits = TimeMask_ && !tagged;
    // With the time mask, digits, spaces and no-break spaces all advance by the width of '8', so
    // "11:11" and "88:88" take the same width.
    const int eightWidth = timeDigits ? state.charWidth(u'8') : 0;
    // A two-pixel-wide mark in the almost transparent background colour Render sets for the time
    // mask.
    auto markCell = [&](qint64 at) {
        const int left = clampedInt(at);
        DrawCharBackgroundOnBitmap32(QRect(QPoint(left, y), QPoint(left + 1, y + lineHeight - 1)), &state.scratch,
            style);
    };

    // The face of each character is drawn once the next one's shadow and border are down, so a
    // face is never covered by a neighbour's outline. The late face keeps its own colours.
    bool havePrevious = false;
    QChar previous;
    qint64 previousX = 0;
    int previousWidth = 0;
    std::uint32_t previousTop = 0;
    std::uint32_t previousBottom = 0;
    auto drawPreviousFace = [&] {
        const std::uint32_t top = style.ColorForegroundT().GetColor32();
        const std::uint32_t bottom = style.ColorForegroundB().GetColor32();
        const bool recolour = top != previousTop || bottom != previousBottom;
        if (recolour) {
            style.ColorForegroundT().SetColor32(previousTop);
            style.ColorForegroundB().SetColor32(previousBottom);
        }
        DrawCharForegroundOnBitmap32(cell(previousX, previousWidth), previous, &state.scratch, state.narrow, style);
        if (recolour) {
            style.ColorForegroundT().SetColor32(top);
            style.ColorForegroundB().SetColor32(bottom);
        }
    };

    qsizetype pos = 0;
    while (pos < line.size()) {
        if (tagged) {
            QString path;
            // Applies the codes at pos to the style and advances pos. When they name a picture, it
            // is drawn at x and x moves by its width.
            if (ApplyTextCodesAt(*state.table, line, pos, path, &style)) {
                const TBitmap32& picture = state.picture(path);
                state.scratch.Draw(clampedInt(x), 0, picture);
                x += picture.Width();
                continue;
            }
            // Codes at the very end of the line leave nothing more to draw.
            if (pos >= line.size())
                break;
        }
        const QChar c = line.at(pos++);
        const int w = state.charWidth(c);
        if (timeDigits)
            markCell(x);
        DrawCharShadowOnBitmap32(cell(x, w), c, &state.scratch, state.narrow, style);
        DrawCharBorderOnBitmap32(cell(x, w), c, &state.scratch, state.narrow, style);
        if (havePrevious)
            drawPreviousFace();
        havePrevious = true;
        previous = c;
        previousX = x;
        previousWidth = w;
        previousTop = style.ColorForegroundT().GetColor32();
        previousBottom = style.ColorForegroundB().GetColor32();
        const bool fixedAdvance = timeDigits && (c == u' ' || c == QChar(0x00A0) || (c >= u'0' && c <= u'9'));
        // x is kept within ±2^24, like clampedInt, so extreme kerning cannot overflow later sums.
        x = std::clamp<qint64>(x + (fixedAdvance ? eightWidth : w) + kerning, -(1 << 24), 1 << 24);
    }
    if (timeDigits)
        markCell(x);
    // The last character's face has no following character, so it is drawn here.
    if (havePrevious)
        drawPreviousFace();
}

// For centre or right alignment, finds the leftmost and rightmost columns with any alpha over all
// rows. Right alignment moves the ink to the last column; centring evens the margins: W 100 and
// ink 10..59 give 40 for right and (100 - 60 - 10) / 2 = 15 for centre, so the ink sits at 25..74.
// An empty scratch gives 0.
void TTextBox::placeLine(RenderState& state)
{
    const TBitmap32& scratch = state.scratch;
    const int W = scratch.Width();
    const int H = scratch.Height();
    int dx = 0;
    if (Alignment_ == AlignCentre || Alignment_ == AlignRight) {
        int right = -1;
        int left = -1;
        for (int y = 0; y < H; ++y) {
            const Color32* row = scratch.ScanLine(y);
            // Only columns right of the best found so far are scanned, so each row stops early.
            for (int x = W - 1; x > right; --x) {
                if (AlphaOf(row[x])) {
                    right = x;
                    break;
                }
            }
            for (int x = 0; x < (left < 0 ? W : left); ++x) {
                if (AlphaOf(row[x])) {
                    left = x;
                    break;
                }
            }
        }
        if (right < 0)
            right = W - 1;
        if (left < 0)
            left = 0;
        dx = Alignment_ == AlignRight ? W - (right + 1) : (W - (right + 1) - left) / 2;
    }
    // The line's top comes from the lines placed so far. The scratch is laid over the box with its
    // Blend and Merge modes.
    Draw(dx, clampedInt(lineTopOf(Leading_, state.lineHeight, LineCount_)), scratch);
    ++LineCount_;
}

void TTextBox::drawParagraph(RenderState& state, const QString& paragraph, bool tagged)
{
    buildLines(state, paragraph, tagged);
    // One spacing, worked out over the whole paragraph, serves all of its lines.
    const int kerning = AutoKerning_ ? autoKerning(state, paragraph, tagged) : Kerning_;
    for (const QString& line : std::as_const(Lines_)) {
        drawLine(state, line, tagged, kerning);
        placeLine(state);
        // Stops once the next line would start at or below the box's bottom.
        if (lineTopOf(Leading_, state.lineHeight, LineCount_) >= state.height)
            break;
    }
}

// Finds the first and last rows holding any alpha, then shifts every row so the ink starts one row
// from the top, ends one row above the bottom, or is centred. With H 100 and ink at rows 10..29,
// top moves it to 1..20, bottom (shift 69) to 79..98 and middle (shift 29) to 39..58. A box with
// no ink is left alone.
void TTextBox::alignVertically()
{
    const int W = Width();
    const int H = Height();
    int first = -1;
    int last = -1;
    for (int y = 0; y < H; ++y) {
        const Color32* row = ScanLine(y);
        if (std::any_of(row, row + W, [](Color32 c) { return AlphaOf(c) != 0; })) {
            if (first < 0)
                first = y;
            last = y;
        }
    }
    if (first < 0)
        return;
    int shift = 0;
    switch (VerticalAlignment_) {
    case AlignTop:
        shift = 1 - first;
        break;
    case AlignMiddle:
        shift = (H - last - first - 2) / 2;
        break;
    case AlignBottom:
        shift = H - 2 - last;
        break;
    default:
        return;
    }
    if (shift == 0)
        return;
    const std::size_t rowBytes = std::size_t(W) * sizeof(Color32);
    auto moveRow = [&](int y) {
        const int source = y - shift;
        if (source >= 0 && source < H)
            std::memcpy(ScanLine(y), ScanLine(source), rowBytes);
        else
            std::memset(ScanLine(y), 0, rowBytes);
    };
    // The copy runs against the shift's direction, so no source row is overwritten before it is
    // read; the rows it leaves behind are zeroed.
    if (shift > 0) {
        for (int y = H - 1; y >= 0; --y)
            moveRow(y);
    } else {
        for (int y = 0; y < H; ++y)
            moveRow(y);
    }
}

// Returns false only when nothing was redrawn. A MaxChars above 0 cuts the formatted text and
// forces a redraw on every call.
bool TTextBox::Render(int MaxChars)
{
    QString text = FormatText(Text_);
    if (MaxChars > 0) {
        text.truncate(MaxChars);
        Dirty_ = true;
    }
    if (!Dirty_)
        return false;
    // Clean afterwards whatever happens, so a failing text is not redrawn on every frame.
    struct CleanOnExit {
        bool& dirty;
        ~CleanOnExit() { dirty = false; }
    } clean {Dirty_};

    Clear(0);
    LineCount_ = 0;
    // Empty text or an empty box still counts as a redraw: the box is cleared and true is
    // returned.
    if (text.isEmpty() || Empty())
        return true;

    RenderState state;
    state.table = TextTags::CurrentTable();
    // The style is copied, so tag recolouring never changes Style_.
    state.style.AssignStyle(Style_.get());
    state.narrow = Narrow_;
    state.forDesigner = ForDesigner_;
    state.notLoaded = &notLoaded_;
    state.width = Width();
    state.height = Height();
    state.lineHeight = StyledLineHeight(state.style);
    state.scratch.SetSize(state.width, state.height);
    state.scratch.SetDrawMode(DrawMode::Blend);
    // Lines are laid over the cleared box with both alphas counted, which keeps the scratch
    // pixels as they are where the box is still transparent.
    state.scratch.SetCombineMode(CombineMode::Merge);
    if (TimeMask_) {
        // Nearly invisible marks at every advance make a line's inked extent cover its full
        // width, so two times of different digits align alike.
        state.style.ColorBackgroundT().SetRGBA(0, 0, 0, 1);
        state.style.ColorBackgroundB().SetRGBA(0, 0, 0, 1);
    }

    qsizetype start = 0;
    do {
        // Only the pair "\r\n" starts a new paragraph; the last paragraph runs to the text's end.
        const qsizetype end = text.indexOf(QLatin1String("\r\n"), start);
        const QString paragraph = text.mid(start, end < 0 ? -1 : end - start);
        start = end < 0 ? text.size() : end + 2;
        // Tags are parsed only in paragraphs that hold at least one code.
        drawParagraph(state, paragraph, !HasNoCodes(*state.table, paragraph));
    } while (qint64(LineCount_) * state.lineHeight < state.height && start < text.size());

    // Vertical alignment moves the finished block of lines as a whole, after all of them are
    // drawn.
    if (VerticalAlignment_ != AlignNoVertical)
        alignVertically();
    return true;
}
