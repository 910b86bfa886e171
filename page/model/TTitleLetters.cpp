// The page's free text: a doubly linked list of letters, each with its own cell, and the caret
// and editing operations the editor drives with its points, line heights and margins.
#include "page/model/TTitle.h"

#include "medialib/layers/TMemoryLayer.h"
#include "medialib/text/TNewFontDialog.h"

#include <cstdlib>
#include <limits>

namespace {

void moveLetter(TRaide* l, int dx, int dy)
{
    l->Rect.translate(dx, dy);
}

int cellWidth(const TRaide* l)
{
    // Edges are inclusive: left 10 and right 19 make 10 pixels, and a line end with right equal to
    // left is 1 wide.
    return l->Rect.right() - l->Rect.left() + 1;
}

} // namespace

QSize TTitle::measure(char16_t ch) const
{
    // A page with no measure function uses 1x1. Results are clamped to at least 1 so that no cell
    // is empty.
    const QSize size = MeasureChar ? MeasureChar(*FontDialog, ch, IsOutputSD16x9()) : QSize(1, 1);
    return QSize(std::max(1, size.width()), std::max(1, size.height()));
}

void TTitle::freeLetters()
{
    for (TRaide* l = FirstChar; l;) {
        // The successor is read before the delete frees the letter.
        TRaide* next = l->Next;
        delete l;
        l = next;
    }
    FirstChar = nullptr;
    CurrentChar = nullptr;
}

// The head pointer follows when the first letter goes. The letter's own links are cleared so the
// caller may delete or reinsert it. CurrentChar is not touched.
void TTitle::unlink(TRaide* letter)
{
    if (letter->Prev)
        letter->Prev->Next = letter->Next;
    else
        FirstChar = letter->Next;
    if (letter->Next)
        letter->Next->Prev = letter->Prev;
    letter->Next = letter->Prev = nullptr;
}

int TTitle::LetterCount() const
{
    int n = 0;
    for (const TRaide* l = FirstChar; l; l = l->Next)
        ++n;
    return n;
}

bool TTitle::Home()
{
    if (!CurrentChar)
        return false;
    // The caret goes to the letter after the nearest line end before it, or to FirstChar when
    // there is none; the result is false only without a caret.
    for (TRaide* l = CurrentChar->Prev; l; l = l->Prev)
        if (l->IsLineEnd()) {
            CurrentChar = l->Next;
            return true;
        }
    CurrentChar = FirstChar;
    return true;
}

bool TTitle::EndOfLine(int Top)
{
    TRaide* l = CurrentChar;
    // With a caret, Top is ignored. Without one, the walk starts at the first letter whose cell
    // top equals Top, so EndOfCurrentLine fails when there is no caret.
    if (!l && Top >= 0) {
        for (l = FirstChar; l && l->Rect.top() != Top; l = l->Next) {
        }
    }
    // The caret itself counts when it is a line end; false when no line end follows.
    while (l && !l->IsLineEnd())
        l = l->Next;
    if (!l)
        return false;
    CurrentChar = l;
    return true;
}

bool TTitle::Right()
{
    if (!CurrentChar || !CurrentChar->Next)
        return false;
    TRaide* next = CurrentChar->Next;
    // The caret may step onto its own row's line end but not onto a line end lying on another row.
    if (next->IsLineEnd() && next->Rect.top() != CurrentChar->Rect.top())
        return false;
    CurrentChar = next;
    return true;
}

bool TTitle::Left()
{
    // The caret never steps back over a line end, so it stays within its line.
    if (!CurrentChar || !CurrentChar->Prev || CurrentChar->Prev->IsLineEnd())
        return false;
    CurrentChar = CurrentChar->Prev;
    return true;
}

bool TTitle::UpDown(LineStep Direction)
{
    if (!CurrentChar)
        return false;
    const bool up = Direction == LineUp;
    const int top = CurrentChar->Rect.top();
    int nearest = std::numeric_limits<int>::max();
    for (const TRaide* l = FirstChar; l; l = l->Next) {
        // The subtraction is done in 64 bits so that extreme tops cannot overflow. Distances of
        // 65535 or more are ignored.
        const qint64 d = up ? qint64(top) - l->Rect.top() : qint64(l->Rect.top()) - top;
        if (d > 0 && d < 65535 && d < nearest)
            nearest = int(d);
    }
    // A row further away than the caret cell's height is refused. Example: a cell from top 100 to
    // bottom 129 is 30 high, so a row at 130 is taken and one at 140 is not.
    if (nearest == std::numeric_limits<int>::max() || nearest > CurrentChar->Rect.bottom() - top + 1)
        return false;
    const int row = up ? top - nearest : top + nearest;
    TRaide* best = nullptr;
    qint64 bestDistance = 0;
    for (TRaide* l = FirstChar; l; l = l->Next) {
        if (l->Rect.top() != row)
            continue;
        const qint64 d = std::llabs(qint64(l->Rect.left()) - CurrentChar->Rect.left());
        // The letter in that row whose left edge is nearest the caret's wins; on a tie the earlier
        // letter in the list stays.
        if (!best || d < bestDistance) {
            best = l;
            bestDistance = d;
        }
    }
    CurrentChar = best;
    return true;
}

void TTitle::LocateChar(QPoint Point, QPoint& TopLeft)
{
    // Point is in screen coordinates and letters are unscrolled, so the offsets are added before
    // testing and subtracted again for TopLeft. The first letter in list order whose cell contains
    // the point wins.
    const QPoint p = Point + QPoint(crawlOffset_, rollOffset_);
    for (TRaide* l = FirstChar; l; l = l->Next)
        if (PointInRect(p, l->Rect)) {
            CurrentChar = l;
            FindFont();
            TopLeft = l->Rect.topLeft() - QPoint(crawlOffset_, rollOffset_);
            return;
        }
    CurrentChar = nullptr;
    TopLeft = Point;
}

void TTitle::FindFont()
{
    // The caret letter's style becomes the dialog's, which Insert saves into the next typed
    // letters. A line end has no style and leaves the dialog as it is.
    if (CurrentChar && CurrentChar->Attributes)
        FontDialog->LoadFromBytes(*CurrentChar->Attributes);
}

bool TTitle::CompareAttrib(const std::optional<QByteArray>& A, const std::optional<QByteArray>& B)
{
    // Absent or empty styles never compare equal, not even with each other.
    return A && B && !A->isEmpty() && *A == *B;
}

void TTitle::Insert(QPoint Point, char16_t Char)
{
    const int x = Point.x();
    const int y = Point.y();
    auto* letter = new TRaide;
    auto appendLineEnd = [&](TRaide* after) {
        auto* end = new TRaide;
        end->Rect = QRect(QPoint(x, y), QPoint(x, y + 1));
        end->Prev = after;
        after->Next = end;
        CurrentChar = end;
    };
    // On an empty page, or with no caret, the letter is followed by a new line end that becomes
    // the caret. Otherwise the letter goes before the caret, which stays where it is.
    if (!FirstChar) {
        FirstChar = letter;
        appendLineEnd(letter);
    } else if (CurrentChar == FirstChar) {
        letter->Next = FirstChar;
        FirstChar->Prev = letter;
        FirstChar = letter;
    } else if (CurrentChar) {
        letter->Prev = CurrentChar->Prev;
        letter->Next = CurrentChar;
        CurrentChar->Prev->Next = letter;
        CurrentChar->Prev = letter;
    } else {
        TRaide* last = FirstChar;
        while (last->Next)
            last = last->Next;
        letter->Prev = last;
        last->Next = letter;
        appendLineEnd(letter);
    }

    const QSize size = measure(Char);
    letter->Char = Char;
    const int right = Char == 10 ? x : x + size.width() - 1;
    letter->Rect = QRect(QPoint(x, y), QPoint(right, y + size.height() - 1));
    if (Char != 10)
        letter->Attributes = FontDialog->SaveToBytes();
    // Letters on the row at or right of x move right by the measured width. This includes a line
    // end just made at x: typing 'A' 12 wide at (40,100) on an empty page puts the letter at
    // 40..51 and its line end at 52.
    for (TRaide* l = FirstChar; l; l = l->Next)
        if (l != letter && l->Rect.top() == y && l->Rect.left() >= x)
            moveLetter(l, size.width(), 0);
    Modified = true;
}

void TTitle::InsertLine(int LineHeight, int NewLeft)
{
    if (!CurrentChar)
        return;
    // Except at the first letter, a line end is put at the caret's spot first; that pushes the
    // caret and the rest of its row right, which is why x0 is read afterwards.
    if (CurrentChar != FirstChar)
        Insert(CurrentChar->Rect.topLeft(), 10);
    const int x0 = CurrentChar->Rect.left();
    const int y0 = CurrentChar->Rect.top();
    bool moved = false;
    for (TRaide* l = FirstChar; l; l = l->Next) {
        // Example: with the caret at (120,50), LineHeight 30 and NewLeft 10, the caret letter goes
        // to (10,80); every row below moves down 30. The caret is cleared at the end.
        if (l->Rect.top() == y0 && l->Rect.left() >= x0) {
            moveLetter(l, NewLeft - x0, LineHeight);
            moved = true;
        } else if (l->Rect.top() > y0) {
            moveLetter(l, 0, LineHeight);
            moved = true;
        }
    }
    if (moved)
        Modified = true;
    CurrentChar = nullptr;
}

bool TTitle::Delete(QPoint Point, int LineHeight, TRaide* Letter)
{
    // Deleting works through the letter's successor: the last letter has none to step to.
    if (!Letter || !Letter->Next)
        return false;
    const int x = Point.x();
    const int y = Point.y();
    // Letters on the row right of x move left by dx. Example: a gap of 30 closes by 12 per call,
    // 30 to 18 to 6, and the last 6 close at once.
    auto shiftRow = [&](int row, int dx) {
        for (TRaide* l = FirstChar; l; l = l->Next)
            if (l->Rect.top() == row && l->Rect.left() > x)
                moveLetter(l, -dx, 0);
        Modified = true;
    };

    TRaide* target = Letter;
    // Deleting a line end first closes the space to the nearest letter on its row. When that
    // letter is its successor, the line end is stretched to touch it; a zero gap deletes that
    // letter instead.
    if (Letter->IsLineEnd()) {
        TRaide* next = nullptr;
        for (TRaide* l = FirstChar; l; l = l->Next)
            if (l != Letter && l->Rect.top() == y && l->Rect.left() >= x &&
                (!next || l->Rect.left() < next->Rect.left()))
                next = l;
        if (next) {
            const int gap = next->Rect.left() - Letter->Rect.left();
            if (gap > 12) {
                shiftRow(y, 12);     // a wide gap closes in steps
                return true;
            }
            if (next == Letter->Next) {
                Letter->Rect.setRight(next->Rect.left() - 1);
            } else if (gap != 0) {
                shiftRow(y, gap);
                return true;
            } else {
                target = next;
            }
        } else {
            // With nothing to its right, the first letter within the next 2*LineHeight-1 rows is
            // looked for. With none, every lower row moves up one line. Otherwise that row is
            // moved right by the line end's left edge and up onto row y.
            TRaide* first = nullptr;
            for (int row = y + 1; row <= y + 2 * LineHeight - 1 && !first; ++row)
                for (TRaide* l = FirstChar; l; l = l->Next)
                    if (l->Rect.top() == row && l->Rect.left() >= 0 &&
                        (!first || l->Rect.left() < first->Rect.left()))
                        first = l;
            if (!first) {
                for (TRaide* l = FirstChar; l; l = l->Next)
                    if (l->Rect.top() > y)
                        moveLetter(l, 0, -LineHeight);
                Modified = true;
                return true;
            }
            const int row = first->Rect.top();
            for (TRaide* l = FirstChar; l; l = l->Next)
                if (l->Rect.top() == row)
                    moveLetter(l, Letter->Rect.left(), y - row);
            Modified = true;
            // Deleting goes on only when the pulled-up row now starts at the line end's left with
            // its successor or a line end; otherwise the join was the whole step.
            if (!(first->Rect.left() == Letter->Rect.left() && (first == Letter->Next || first->IsLineEnd())))
                return true;
        }
    }

    if (!target->Next && target != Letter)
        return true;
    const int width = cellWidth(target);
    const int row = target->Rect.top();
    const int left = target->Rect.left();
    // The caret moves to the successor, and letters to the right on the row close the removed
    // cell's width. A last remaining letter is freed too, leaving an empty page.
    CurrentChar = target->Next;
    unlink(target);
    for (TRaide* l = FirstChar; l; l = l->Next)
        if (l->Rect.top() == row && l->Rect.left() > left)
            moveLetter(l, -width, 0);
    delete target;
    if (FirstChar && !FirstChar->Next)
        freeLetters();
    Modified = true;
    return true;
}

bool TTitle::DeleteBlok(const QRect& Rect)
{
    bool removed = false;
    for (TRaide* l = FirstChar; l;) {
        TRaide* next = l->Next;
        // Letters are tested by their unscrolled top-left. Objects are tested by their bounds plus
        // the offsets, so Rect is in page coordinates for both.
        if (PointInRect(l->Rect.topLeft(), Rect)) {
            unlink(l);
            delete l;
            removed = true;
            Modified = true;
        }
        l = next;
    }
    CurrentChar = nullptr;
    const QPoint offsets(crawlOffset_, rollOffset_);
    // One visible, unlocked object is removed per pass, then a fresh list is taken, until a pass
    // finds none.
    for (bool found = true; found;) {
        found = false;
        for (TGrafika* o : Objects())
            if (o->Visible && !o->IsLocked() && PointInRect(o->Bounds().topLeft() + offsets, Rect)) {
                DeleteObject(o);
                removed = found = true;
                Modified = true;
                break;
            }
    }
    CurrentChar = nullptr;
    return removed;
}

// The first argument is ignored. Every letter from the first up to the caret has its Line lowered
// by one and moves vertically by Shift. The result is -1 without a caret or successor.
int TTitle::DeleteLine(int, int Shift)
{
    TRaide* caret = CurrentChar;
    if (!caret || !caret->Next)
        return -1;
    for (TRaide* l = FirstChar; l; l = l->Next) {
        l->Line -= 1;
        moveLetter(l, 0, Shift);
        if (l == caret)
            break;
    }
    TRaide* successor = caret->Next;
    unlink(caret);
    // A successor without a style, such as a line end, takes over the removed caret's style.
    if (!successor->Attributes && caret->Attributes)
        successor->Attributes = caret->Attributes;
    delete caret;
    CurrentChar = successor;

    const int line = successor->Line;
    TRaide* first = FirstChar;
    while (first && first->Line != line)
        first = first->Next;
    // After the first letter of the successor's line, each letter's left edge is set to its
    // predecessor's right; its right edge stays, so cell widths change.
    for (TRaide* l = first ? first->Next : nullptr; l && l->Line == line; l = l->Next)
        l->Rect.setLeft(l->Prev->Rect.right());
    Modified = true;
    return line;
}

bool TTitle::CheckTitle()
{
    for (TRaide* l = FirstChar; l && l->Next; l = l->Next) {
        TRaide* s = l->Next;
        // A line end one pixel wide at right+1 is inserted after any letter whose successor does
        // not sit directly after it on the same row. The loop steps past the new line end; the
        // result is always true.
        if (l->IsLineEnd() || (s->Rect.left() == l->Rect.right() + 1 && s->Rect.top() == l->Rect.top()))
            continue;
        auto* end = new TRaide;
        end->Rect = QRect(QPoint(l->Rect.right() + 1, l->Rect.top()), QPoint(l->Rect.right() + 1, l->Rect.top() + 1));
        end->Prev = l;
        end->Next = s;
        l->Next = end;
        s->Prev = end;
        l = end;
    }
    return true;
}

void TTitle::Align(int Mode, int Margin)
{
    // Mode 0, an empty page or a lone letter with Char 0 changes nothing. Each run of consecutive
    // letters sharing Line is moved as one line.
    if (Mode == 0 || !FirstChar || (!FirstChar->Next && FirstChar->Char == 0))
        return;
    for (TRaide* f = FirstChar; f;) {
        TRaide* e = f;
        while (e->Next && e->Next->Line == f->Line)
            e = e->Next;
        int shift = 0;
        switch (Mode) {
        case 1: shift = Margin - f->Rect.left(); break;
        // Example: with output width 720, a line from 100 to 299 gets (720+100-299)/2 - 100 = 160,
        // so it spans 260..459 with 260 pixels free on each side.
        case 2: shift = (OutputWidth() + f->Rect.left() - e->Rect.right()) / 2 - f->Rect.left(); break;
        case 3: shift = OutputWidth() - Margin - e->Rect.right(); break;
        default: break;
        }
        if (shift != 0) {
            for (TRaide* l = f;; l = l->Next) {
                moveLetter(l, shift, 0);
                if (l == e)
                    break;
            }
            Modified = true;
        }
        f = e->Next;
    }
}

void TTitle::SelectBlock(const QRectF& Rect)
{
    const QPoint offsets(crawlOffset_, rollOffset_);
    // Letters are tested in screen coordinates, so the offsets are subtracted, while object bounds
    // are already scrolled. Everything outside Rect is deselected.
    for (TRaide* l = FirstChar; l; l = l->Next)
        l->Selected = PointInFloatRect(l->Rect.topLeft() - offsets, Rect) ? 1 : 0;
    for (TGrafika* o : Objects())
        o->SetSelected(PointInFloatRect(o->Bounds().topLeft(), Rect) ? 1 : 0);
}

void TTitle::UnselectBlock()
{
    for (TRaide* l = FirstChar; l; l = l->Next)
        l->Selected = 0;
    for (TGrafika* o : Objects())
        o->SetSelected(0);
}
