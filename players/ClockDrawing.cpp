#include "players/ClockDrawing.h"

#include "medialib/pictures/BitmapFills.h"
#include "medialib/text/GlyphDrawing.h"
#include "players/TClockTimer.h"

#include <QRect>

#include <algorithm>

namespace {

int glyphIndex(QChar ch)
{
    if (ch >= u'0' && ch <= u'9')
        return ch.unicode() - u'0';
    if (ch == u':')
        return TClockTimer::ColonGlyph;
    return -1;
}

// Cells follow the format's layout; a text longer than it (a number wider than its token) has
// no cell for the rest, which is left out rather than drawn outside the box.
int cellCount(const TClockTimer& clock, const QString& text)
{
    return std::max(0, std::min<int>(int(text.size()), int(clock.Positions.size()) - 1));
}

QRect cellOf(const TClockTimer& clock, int i, int top)
{
    const auto at = std::size_t(i);
    return QRect(QPoint(clock.Positions[at], top), QPoint(clock.Positions[at + 1], clock.BoxHeight() - 1));
}

} // namespace

QString ClockText(const TClockTimer& Clock, bool CountDown, double Value)
{
    return FormatClockText(Clock.Format, CountDown, Value, Clock.FramesPerSecond);
}

int DrawClockText(TClockTimer& Clock, const QString& Text)
{
    if (Text == Clock.LastText)
        return 0;
    TBitmap32& bitmap = Clock.ClockBitmap;
    const int cells = cellCount(Clock, Text);
    const bool whole = Text.size() != Clock.LastText.size();
    if (whole) {
        bitmap.Clear();
        // The glyph passes of every letter first, pass by pass, so one letter's border never
        // covers its neighbour's face; the same order the digit glyphs were built in.
        const TNewFontDialog& style = Clock.Style;
        using Pass = void (*)(const QRect&, QChar, TBitmap32*, bool, const TNewFontDialog&);
        for (Pass pass : {Pass(&DrawCharShadowOnBitmap32), Pass(&DrawCharBorderOnBitmap32),
                 Pass(&DrawCharForegroundOnBitmap32)}) {
            for (int i = 0; i < cells; ++i) {
                const QChar ch = Text[i];
                if (glyphIndex(ch) < 0 && ch != u' ')
                    pass(cellOf(Clock, i, Clock.GlyphOffset), ch, &bitmap, false, style);
            }
        }
    }
    int drawn = 0;
    for (int i = 0; i < cells; ++i) {
        const QChar ch = Text[i];
        if (!whole && ch == Clock.LastText[i])
            continue;
        const int glyph = glyphIndex(ch);
        if (glyph >= 0 && !Clock.Glyphs[std::size_t(glyph)].Empty()) {
            bitmap.Draw(Clock.Positions[std::size_t(i)], 0, Clock.Glyphs[std::size_t(glyph)]);
            ++drawn;
        } else if (ch == u' ') {
            FillBitmap32Rect(bitmap, cellOf(Clock, i, 0), 0);
            ++drawn;
        } else if (whole) {
            ++drawn;
        }
    }
    Clock.LastText = Text;
    return drawn;
}

void ComposeClockFrame(const TClockTimer& Clock, TBitmap32& Work)
{
    const TBitmap32& bitmap = Clock.ClockBitmap;
    Work.SetSize(bitmap.Width(), bitmap.Height());
    Work.Clear();
    if (Clock.BackgroundPicture)
        Work.Draw(0, 0, *Clock.BackgroundPicture);
    else
        GradientFillBitmap32(&Work, Clock.GetBackgroundTop(), Clock.GetBackgroundBottom());
    for (int y = 0; y < bitmap.Height(); ++y)
        BlendLine(bitmap.ScanLine(y), Work.ScanLine(y), bitmap.Width());
}
