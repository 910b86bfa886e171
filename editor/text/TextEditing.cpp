/*
 * Keyboard editing of a page's letter list. This covers caret moves, scrolling crawl and roll
 * pages, typing, deleting, joining and removing lines, italic words, and centring. Caret is kept
 * in view coordinates, meaning the page point minus the crawl and roll offsets. Moves go through
 * TTitle's navigation (Left, Right, UpDown, Home, EndOfLine) to set CurrentChar, and Caret then
 * follows that letter or a probed point. Methods that change letters call storeUndo before the
 * first change and set Page.Modified. The bool results tell the caller whether the caret, the view
 * or the page changed.
 */
#include "editor/text/TextEditing.h"

#include "editor/text/LetterList.h"
#include "medialib/text/TFont.h"
#include "medialib/text/TNewFontDialog.h"
#include "page/model/TTitle.h"

#include <algorithm>
#include <climits>
#include <optional>

namespace text {

TextEditing::TextEditing(TTitle& Page)
    : Page(Page)
{
}

// These offsets turn a page point into a view point when subtracted.
QPoint TextEditing::offsets() const
{
    return QPoint(Page.CrawlOffset(), Page.RollOffset());
}

// Letter must not be null; the caret takes its top-left in view coordinates.
void TextEditing::caretTo(const TRaide* Letter)
{
    Caret = Letter->Rect.topLeft() - offsets();
}

// If the page's own navigation moved, the caret follows the current letter. Otherwise LocateCharAt
// looks for a letter at Probe, and when none is found the caret goes to Empty instead.
QPoint TextEditing::landing(bool Moved, QPoint Probe, QPoint Empty)
{
    if (Moved)
        return Page.CurrentChar->Rect.topLeft() - offsets();
    QPoint topLeft;
    Page.LocateCharAt(Probe.x(), Probe.y(), topLeft);
    return Page.CurrentChar ? topLeft : Empty;
}

void TextEditing::storeUndo()
{
    if (StoreUndo)
        StoreUndo();
}

// The caret stays where it is; only CurrentChar is pointed at the letter under it, or cleared.
void TextEditing::LocateCaret()
{
    QPoint topLeft;
    Page.LocateCharAt(Caret.x(), Caret.y(), topLeft);
}

void TextEditing::ApplyScrolls()
{
    // Only a crawl page takes the horizontal bar, and only a roll page takes the vertical one. On
    // other pages a bar's position changes but the offset does not.
    if (Page.PageType == TTitle::CrawlPage && HScroll.Shown)
        Page.SetCrawlOffset(HScroll.Position);
    if (Page.PageType == TTitle::RollPage && VScroll.Shown)
        Page.SetRollOffset(VScroll.Position);
}

// A bar moves within its range; the caret keeps its page point by taking the moved distance off.
void TextEditing::scrollH(int Delta)
{
    // The maximum is floored at 0. For example, position 10, delta −24 and maximum 100 give 0.
    HScroll.Position = std::clamp(HScroll.Position + Delta, 0, std::max(0, HScroll.Maximum));
    ApplyScrolls();
}

void TextEditing::scrollV(int Delta)
{
    VScroll.Position = std::clamp(VScroll.Position + Delta, 0, std::max(0, VScroll.Maximum));
    ApplyScrolls();
}

// Inclusive moves the row at FromTop too; otherwise only the rows below it move.
void TextEditing::moveRows(int FromTop, int Dx, int Dy, bool Inclusive)
{
    for (TRaide* l = Page.FirstChar; l; l = l->Next)
        if (Inclusive ? l->Rect.top() >= FromTop : l->Rect.top() > FromTop) {
            l->Rect.translate(Dx, Dy);
            Page.Modified = true;
        }
}

bool TextEditing::removeRow(int Top)
{
    bool removed = false;
    for (TRaide* l = Page.FirstChar; l;) {
        // Next is read before RemoveLetter frees the letter.
        TRaide* next = l->Next;
        if (l->Rect.top() == Top) {
            RemoveLetter(Page, l);
            removed = true;
        }
        l = next;
    }
    if (removed)
        Page.Modified = true;
    return removed;
}

bool TextEditing::Left()
{
    const QPoint start = Caret;
    const int crawl = Page.CrawlOffset();
    const bool moved = Page.CurrentChar && Page.Left();
    // Without a letter to step onto, the caret probes one pixel left, and if that finds nothing it
    // steps EmptyStep.
    QPoint target = landing(moved, Caret - QPoint(1, 0), Caret - QPoint(EmptyStep, 0));
    // Past the left edge, the view scrolls back one CharStep when it can, while the caret stops at
    // column 0.
    if (target.x() < 0) {
        if (HScroll.Shown && HScroll.Position > 0)
            scrollH(-CharStep);
        target.setX(0);
    }
    Caret = target;
    Page.FindFont();
    return Caret != start || Page.CrawlOffset() != crawl;
}

bool TextEditing::Right()
{
    const QPoint start = Caret;
    const int crawl = Page.CrawlOffset();
    const bool moved = Page.CurrentChar && Page.Right();
    QPoint target = landing(moved, Caret + QPoint(EmptyStep, 0), Caret + QPoint(EmptyStep, 0));
    // Beyond the last column, a page without a shown bar refuses the move.
    if (target.x() > OutputWidth - 1) {
        if (!HScroll.Shown) {
            // The caret stays, and so does the letter it stands on.
            LocateCaret();
            return false;
        }
        scrollH(CharStep);
        // The caret is pulled back by the distance the crawl actually moved, which can be less
        // than CharStep at the end of the range. Example: crawl 90, maximum 100 and CharStep 16
        // move the view by 10, so a target of 650 becomes 640.
        target.rx() -= Page.CrawlOffset() - crawl;
        target.setX(std::min(target.x(), OutputWidth - 1));
    }
    Caret = target;
    Page.FindFont();
    return Caret != start || Page.CrawlOffset() != crawl;
}

bool TextEditing::Up()
{
    const QPoint start = Caret;
    const int roll = Page.RollOffset();
    const bool moved = Page.CurrentChar && Page.UpDown(TTitle::LineUp);
    const int y = Caret.y() - EmptyStep;
    // The lookup probe is kept at row 0 or below, but the empty landing keeps the negative y so
    // the scroll test below fires.
    QPoint target = landing(moved, QPoint(Caret.x(), std::max(0, y)), QPoint(Caret.x(), y));
    if (target.y() < 0) {
        if (VScroll.Shown && VScroll.Position > 0)
            scrollV(-LineHeight);
        target.ry() += roll - Page.RollOffset();
        target.setY(std::max(0, target.y()));
    }
    Caret = target;
    Page.FindFont();
    return Caret != start || Page.RollOffset() != roll;
}

bool TextEditing::Down()
{
    const QPoint start = Caret;
    const int roll = Page.RollOffset();
    const bool hadLetter = Page.CurrentChar != nullptr;
    const bool moved = hadLetter && Page.UpDown(TTitle::LineDown);
    // A move from a letter steps a whole line; from empty space it steps EmptyStep.
    const QPoint below(Caret.x(), Caret.y() + (hadLetter ? LineHeight : EmptyStep));
    QPoint target = landing(moved, below, below);
    const int lowest = std::max(0, OutputHeight - LineHeight);
    if (target.y() > lowest) {
        if (!VScroll.Shown) {
            LocateCaret();
            return false;
        }
        scrollV(LineHeight);
        target.ry() -= Page.RollOffset() - roll;
        target.setY(std::min(target.y(), lowest));
    }
    Caret = target;
    Page.FindFont();
    return Caret != start || Page.RollOffset() != roll;
}

bool TextEditing::Home()
{
    const QPoint start = Caret;
    if (Page.Home()) {
        const TRaide* first = Page.CurrentChar;
        const int shownLeft = first->Rect.left() - Page.CrawlOffset();
        // A crawl brings the line's start into view, at the safe margin when it can.
        if (HScroll.Shown && (shownLeft < 0 || shownLeft > OutputWidth - 1))
            scrollH(std::max(0, first->Rect.left() - SafeX) - HScroll.Position);
        Page.FindFont();
        caretTo(first);
        return true;
    }
    // Without a line start, a caret right of the margin goes to the margin and one inside it goes
    // to column 0.
    Caret.setX(SafeX < Caret.x() ? SafeX : 0);
    LocateCaret();
    return Caret != start;
}

bool TextEditing::End()
{
    // EndOfLine expects a page y, hence the roll offset is added.
    if (!Page.EndOfLine(Caret.y() + Page.RollOffset()))
        return false;
    Page.FindFont();
    const TRaide* end = Page.CurrentChar;
    if (HScroll.Shown)
        scrollH(std::max(0, end->Rect.left() - OutputWidth / 2) - HScroll.Position);
    caretTo(end);
    return true;
}

bool TextEditing::Nudge(int Dx, int Dy)
{
    // Both coordinates stay non-negative, and the current letter moves the same distance as the
    // caret.
    const QPoint to(std::max(0, Caret.x() + Dx), std::max(0, Caret.y() + Dy));
    if (to == Caret)
        return false;
    if (TRaide* letter = Page.CurrentChar) {
        storeUndo();
        letter->Rect.translate(to - Caret);
        Page.Modified = true;
    }
    Caret = to;
    return true;
}

bool TextEditing::Tab()
{
    const QPoint start = Caret;
    // The caret first steps past the current letter, so repeated tabs advance.
    if (Page.Right())
        Caret.setX(Page.CurrentChar->Rect.left() - Page.CrawlOffset());
    const int pageX = Caret.x() + Page.CrawlOffset();
    // The target is always the next stop strictly after pageX. With a stop every 64, pageX 128
    // gives 192, while a pageX below SafeX goes to SafeX.
    const int target = pageX < SafeX ? SafeX : pageX / TabStop * TabStop + TabStop;
    if (target - Page.CrawlOffset() > OutputWidth - 1) {
        if (!HScroll.Shown) {
            LocateCaret();
            return Caret != start;
        }
        // Far enough for the stop to come into view, not one pixel per key.
        scrollH(target - Page.CrawlOffset() - (OutputWidth - 1));
        // If the bar is already at its maximum, the stop is still out of view and the tab goes no
        // further.
        if (target - Page.CrawlOffset() > OutputWidth - 1) {
            LocateCaret();
            return Caret != start;
        }
    }
    QPoint topLeft;
    Page.LocateCharAt(target - Page.CrawlOffset(), Caret.y(), topLeft);
    Caret = topLeft;
    return true;
}

bool TextEditing::NewLine()
{
    storeUndo();
    // With a current letter the page splits the line. Otherwise every row from the caret's row
    // down moves one line lower.
    if (Page.CurrentChar)
        Page.InsertLine(LineHeight, SafeX);
    else
        moveRows(pagePoint().y(), 0, LineHeight, true);
    Caret.ry() += LineHeight;
    // Only a roll page with a shown bar scrolls here, and only when the next line would not fit.
    if (Page.PageType == TTitle::RollPage && VScroll.Shown && Caret.y() + LineHeight > OutputHeight) {
        // Half a screen on; the caret goes up by what the page moved, so it keeps its line.
        const int roll = Page.RollOffset();
        scrollV(OutputHeight / 2 + 1);
        Caret.ry() -= Page.RollOffset() - roll;
    }
    // A caret left of the margin goes to column 0, otherwise to the margin.
    Caret.setX(Caret.x() < SafeX ? 0 : SafeX);
    LocateCaret();
    return true;
}

TextEditing::Typed TextEditing::Type(const QString& Text)
{
    Typed result = Typed::Nothing;
    int inserted = 0;
    // The text is iterated as UCS-4, so a surrogate pair arrives as one code and becomes one
    // replacement letter.
    for (const char32_t code : Text.toUcs4()) {
        // Control codes would make false line ends or invisible letters.
        if (code < 0x20 || (code >= 0x7F && code < 0xA0))
            continue;
        // Only crawl pages accept letters at or past the last column. Refused is reported only
        // when nothing was inserted; otherwise the earlier letters' result stands.
        if (!(Caret.x() < OutputWidth - 1 || Page.PageType == TTitle::CrawlPage)) {
            if (inserted == 0)
                result = Typed::Refused;
            break;
        }
        if (inserted == 0)
            storeUndo();
        // A letter holds one UTF-16 unit (the page stream's format): a character beyond it is
        // one replacement letter, never half of a pair.
        const char16_t unit = code > 0xFFFF || (code >= 0xD800 && code <= 0xDFFF) ? char16_t(0xFFFD) : char16_t(code);
        Page.Insert(pagePoint(), unit);
        ++inserted;
        const TRaide* current = Page.CurrentChar;
        if (!current)
            break;
        // When the letter before the new current one reaches the last column, a crawl scrolls half
        // a screen.
        if (Page.PageType == TTitle::CrawlPage && HScroll.Shown && current->Prev &&
            current->Prev->Rect.left() - Page.CrawlOffset() >= OutputWidth - 1)
            scrollH(OutputWidth / 2);
        caretTo(current);
        // LineEnd is reported only when the first insert leaves the caret on a line end.
        result = current->IsLineEnd() && inserted == 1 ? Typed::LineEnd : Typed::Letter;
    }
    return result;
}

bool TextEditing::Delete()
{
    TRaide* letter = Page.CurrentChar;
    // The last letter has no successor to step onto: nothing to delete there.
    if (!letter || !letter->Next)
        return false;
    storeUndo();
    if (!Page.Delete(pagePoint(), LineHeight, letter))
        return false;
    Page.FindFont();
    return true;
}

bool TextEditing::Backspace()
{
    TRaide* current = Page.CurrentChar;
    // Backspace steps left and deletes the letter it lands on, not the current one.
    if (current && Page.Left()) {
        TRaide* previous = Page.CurrentChar;
        const QPoint at = previous->Rect.topLeft();
        storeUndo();
        Page.Delete(at, LineHeight, previous);
        // The caret goes to where the deleted letter stood, and LocateCaret picks whatever now
        // lies there.
        Caret = at - offsets();
        LocateCaret();
        return true;
    }
    // With nothing to the left in the list but room to the left on the page, the caret only moves.
    if (pagePoint().x() > 0)
        return Left();

    // At the page's left edge: the line joins the nearest one above, within a caret height.
    const int caretTop = pagePoint().y();
    std::optional<int> above;
    // Only rows starting within one LineHeight above the caret count, and the nearest of them is
    // taken.
    for (const TRaide* l = Page.FirstChar; l; l = l->Next)
        if (l->Rect.top() < caretTop && l->Rect.top() >= caretTop - LineHeight && (!above || l->Rect.top() > *above))
            above = l->Rect.top();
    storeUndo();
    // With no row that near, Up moves the caret, and the caret's row and those below close up by
    // the distance it moved.
    if (!above) {
        const int before = caretTop;
        Up();
        const int distance = before - pagePoint().y();
        if (distance > 0)
            moveRows(before, 0, -distance, true);
        LocateCaret();
        return distance > 0;
    }

    TRaide* lineEnd = nullptr;
    // The line end of the row above is where the joined text will continue.
    for (TRaide* l = Page.FirstChar; l; l = l->Next)
        if (l->Rect.top() == *above && l->IsLineEnd()) {
            lineEnd = l;
            break;
        }
    TRaide* first = nullptr;
    // The leftmost letter on the caret's row, by position rather than list order.
    for (TRaide* l = Page.FirstChar; l; l = l->Next)
        if (l->Rect.top() == caretTop && (!first || l->Rect.left() < first->Rect.left()))
            first = l;
    const int distance = caretTop - *above;
    if (lineEnd && first && !first->IsLineEnd()) {
        // The caret's line continues the line above where its line end stood.
        const int dx = lineEnd->Rect.left() - first->Rect.left();
        for (TRaide* l = Page.FirstChar; l; l = l->Next)
            if (l->Rect.top() == caretTop)
                l->Rect.translate(dx, -distance);
        RemoveLetter(Page, lineEnd);
        // Rows below the caret's row move up by the same gap as the joined row.
        moveRows(caretTop, 0, -distance, false);
        Page.Modified = true;
        Page.CheckTitle();
        Page.CurrentChar = first;
        Page.FindFont();
        caretTo(first);
        return true;
    }
    // An empty line: the lines below close up and the caret goes to the end of the line above.
    if (first)
        RemoveLetter(Page, first);
    // The rows below close up by a full LineHeight, not by the gap to the row above.
    moveRows(caretTop, 0, -LineHeight, false);
    Page.Modified = true;
    Page.CurrentChar = nullptr;
    // The first letter of the row above in list order becomes current, so End can find its line
    // end.
    for (TRaide* l = Page.FirstChar; l; l = l->Next)
        if (l->Rect.top() == *above) {
            Page.CurrentChar = l;
            break;
        }
    Caret.setY(*above - Page.RollOffset());
    if (!End())
        LocateCaret();
    return true;
}

bool TextEditing::DeleteLine()
{
    // With a current letter, its row is deleted. Otherwise the nearest row starting within one
    // LineHeight at or below the caret is used.
    const int caretTop = pagePoint().y();
    int top = caretTop;
    if (const TRaide* current = Page.CurrentChar) {
        top = current->Rect.top();
    } else {
        std::optional<int> below;
        for (const TRaide* l = Page.FirstChar; l; l = l->Next)
            if (l->Rect.top() >= caretTop && l->Rect.top() <= caretTop + LineHeight && (!below || l->Rect.top() < *below))
                below = l->Rect.top();
        // When no row starts exactly at the caret, only the gap is closed: by the distance to the
        // row below, or by LineHeight. This happens only if some letter lies below.
        if (!below || *below > caretTop) {
            const int distance = below ? *below - caretTop : LineHeight;
            bool any = false;
            for (const TRaide* l = Page.FirstChar; l && !any; l = l->Next)
                any = l->Rect.top() > caretTop;
            if (!any)
                return false;
            storeUndo();
            moveRows(caretTop, 0, -distance, false);
            LocateCaret();
            return true;
        }
    }
    storeUndo();
    // The current letter is cleared before the row goes; LocateCaret then picks the letter at the
    // new caret.
    Page.CurrentChar = nullptr;
    removeRow(top);
    moveRows(top, 0, -LineHeight, false);
    // The caret goes to the margin on the row that moved up into place.
    Caret = QPoint(SafeX, top - Page.RollOffset());
    LocateCaret();
    return true;
}

bool TextEditing::WordItalic()
{
    TRaide* current = Page.CurrentChar;
    // A word is bounded by spaces and line ends.
    const auto separates = [](const TRaide* l) { return l->IsLineEnd() || l->Char == u' '; };
    if (!current || separates(current))
        return false;
    TRaide* first = current;
    while (first->Prev && !separates(first->Prev))
        first = first->Prev;
    TNewFontDialog style;
    // The first letter's state decides the toggle. For letters with no own style, the page font's
    // italic is the state.
    bool italic = Page.FontDialog->Font().Style() & fsItalic;
    if (first->Attributes) {
        style.LoadFromBytes(*first->Attributes);
        italic = style.Font().Style() & fsItalic;
    }
    storeUndo();
    const auto setItalic = [on = !italic](TFont& font) {
        font.SetStyle(on ? std::uint8_t(font.Style() | fsItalic) : std::uint8_t(font.Style() & ~fsItalic));
    };
    // The page font is toggled too, so letters without their own style and the next typed letters
    // follow.
    setItalic(Page.FontDialog->Font());
    for (TRaide* l = first; l && !separates(l); l = l->Next) {
        if (!l->Attributes)
            continue;
        TNewFontDialog letterStyle;
        letterStyle.LoadFromBytes(*l->Attributes);
        setItalic(letterStyle.Font());
        l->Attributes = letterStyle.SaveToBytes();
    }
    Page.Modified = true;
    return true;
}

bool TextEditing::CentreLine(int Top)
{
    // The sentinels stay when the row has no letters, which is then reported as no change.
    int left = INT_MAX;
    int right = INT_MIN;
    for (const TRaide* l = Page.FirstChar; l; l = l->Next)
        if (l->Rect.top() == Top) {
            left = std::min(left, l->Rect.left());
            right = std::max(right, l->Rect.right());
        }
    if (left == INT_MAX)
        return false;
    // The sum is done in 64 bits to avoid overflow. Example: width 720 and a row from 100 to 299
    // give (720 − 199) / 2 = 260. A row wider than the output starts at 0.
    const int newLeft = std::max(0, int((qint64(OutputWidth) - (qint64(right) - left)) / 2));
    if (newLeft == left)
        return false;
    for (TRaide* l = Page.FirstChar; l; l = l->Next)
        if (l->Rect.top() == Top)
            l->Rect.translate(newLeft - left, 0);
    Page.Modified = true;
    return true;
}

bool TextEditing::CentreCurrentLine()
{
    if (!Page.CurrentChar)
        return false;
    storeUndo();
    return CentreLine(Page.CurrentChar->Rect.top());
}

// Top receives the smallest row top greater than After; false when no row lies below.
bool TextEditing::NextLineTop(int After, int& Top) const
{
    bool found = false;
    for (const TRaide* l = Page.FirstChar; l; l = l->Next)
        if (l->Rect.top() > After && (!found || l->Rect.top() < Top)) {
            Top = l->Rect.top();
            found = true;
        }
    return found;
}

bool TextEditing::CentreAllLines()
{
    if (!Page.FirstChar)
        return false;
    storeUndo();
    bool moved = false;
    int top = 0;
    // Starting from INT_MIN, each found top becomes the next After, so every row is centred once
    // in ascending order. CentreLine is called before the ||, so it is never skipped.
    for (int after = INT_MIN; NextLineTop(after, top); after = top)
        moved = CentreLine(top) || moved;
    return moved;
}

} // namespace text
