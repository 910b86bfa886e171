/*
 * Page operations for the text block. Scaling always restarts from the stream saved at press time.
 * It reloads the page while keeping the view offsets, applies the whole drag distance as a point
 * step, and then lays the letters out again. Moving and aligning work in canvas pixels by
 * subtracting the crawl (and roll) offsets from the letters' page positions.
 */
#include "editor/text/TextBlock.h"

#include "editor/text/LetterList.h"
#include "medialib/text/TNewFontDialog.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"

#include <algorithm>
#include <cmath>

namespace text {

int ScaleStep(int NewRight, int PressRight)
{
    // Integer division truncates toward zero: a 12-pixel drag gives +2 points and -7 gives -1.
    return (NewRight - PressRight) / 5;
}

bool ReloadKeepingOffsets(TTitle& Page, const QByteArray& Stream)
{
    // The offsets and Modified flag are saved first so that loading the stream cannot replace the
    // view's current scroll or the dirty state.
    const int crawl = Page.CrawlOffset();
    const int roll = Page.RollOffset();
    const bool modified = Page.Modified;
    if (!Page.LoadFromStream(Stream))
        return false;
    Page.SetCrawlOffset(crawl);
    Page.SetRollOffset(roll);
    Page.Modified = modified;
    return true;
}

bool ScaleBlock(TTitle& Page, TextBlockState& Block, const QRectF& NewRect,
                const std::function<void()>& BeforeFirstChange)
{
    const int right = int(std::lround(NewRect.right()));
    // An unchanged rounded edge means no reload, so sub-pixel mouse moves cost nothing.
    if (right == Block.LastRight)
        return false;
    Block.LastRight = right;
    // The step is measured from the press, not from the last move. Because each call reloads
    // Block.Stream, sizes are always the stored size plus the total drag and never compound.
    const int step = ScaleStep(right, int(std::lround(Block.PressRect.right())));
    if (!ReloadKeepingOffsets(Page, Block.Stream))
        return false;
    Page.SelectBlock(NewRect);
    bool changed = false;
    if (step != 0) {
        for (TRaide* l = Page.FirstChar; l; l = l->Next) {
            // Letters without their own style follow the page font and are left untouched.
            if (!l->Selected || !l->Attributes)
                continue;
            TNewFontDialog style;
            style.LoadFromBytes(*l->Attributes);
            const int stored = style.Font().Size();
            // A size read from a page file may be anything: the sum must not overflow.
            const int size = int(std::clamp<qint64>(qint64(stored) + step, MinBlockFontSize,
                                                    std::max<qint64>(MaxBlockFontSize, stored)));
            if (size == stored)
                continue;
            // SizesChanged persists across calls, so the callback runs once per drag, not once per
            // mouse move.
            if (!changed && !Block.SizesChanged && BeforeFirstChange)
                BeforeFirstChange();
            changed = true;
            style.Font().SetSize(size);
            l->Attributes = style.SaveToBytes();
        }
    }
    if (changed) {
        Block.SizesChanged = true;
        LayOutLetters(Page);
        Page.CheckTitle();
        Page.Modified = true;
    }
    return changed;
}

void LayOutLetters(TTitle& Page)
{
    const TRaide* previous = nullptr;
    for (TRaide* l = Page.FirstChar; l; l = l->Next) {
        // A letter continues the previous one only on the same row top and when the previous one
        // is not a line end. Otherwise it keeps its own left edge.
        const bool follows = previous && !previous->IsLineEnd() && previous->Rect.top() == l->Rect.top();
        const int left = follows ? previous->Rect.right() + 1 : l->Rect.left();
        if (l->IsLineEnd()) {
            // A line end keeps its row height but takes only the position after the letter before
            // it.
            l->Rect = QRect(QPoint(left, l->Rect.top()), QPoint(left, l->Rect.bottom()));
        } else {
            const QSize size = MeasureLetter(Page, *l);
            l->Rect = QRect(QPoint(left, l->Rect.top()), QSize(size.width(), size.height()));
        }
        previous = l;
    }
}

bool MoveBlockContent(TTitle& Page, const QRectF& Rect, int Dx, int Dy)
{
    if (Dx == 0 && Dy == 0)
        return false;
    // The rectangle is in canvas pixels, so the letters' page points are shifted by the view
    // offsets first. Objects are already in canvas pixels.
    const QPoint offsets(Page.CrawlOffset(), Page.RollOffset());
    bool moved = false;
    for (TRaide* l = Page.FirstChar; l; l = l->Next)
        if (PointInFloatRect(l->Rect.topLeft() - offsets, Rect)) {
            l->Rect.translate(Dx, Dy);
            moved = true;
        }
    // A locked field stays where it is; the rest of the block moves.
    for (TGrafika* object : Page.Objects())
        if (object->Visible && !object->IsLocked() && PointInFloatRect(object->Bounds().topLeft(), Rect)) {
            object->SetBounds(object->Bounds().translated(Dx, Dy), false);
            moved = true;
        }
    if (moved)
        Page.Modified = true;
    return moved;
}

bool AlignSelectedRuns(TTitle& Page, int Mode, const QRectF& Block)
{
    // Any mode other than 1, 2 or 3 does nothing.
    if (Mode < 1 || Mode > 3)
        return false;
    const int crawl = Page.CrawlOffset();
    const int blockLeft = int(std::lround(Block.left()));
    const int blockRight = int(std::lround(Block.right()));
    bool moved = false;
    for (TRaide* first = Page.FirstChar; first;) {
        if (!first->Selected) {
            first = first->Next;
            continue;
        }
        TRaide* end = first;
        // The run grows while the next letter is selected, and stops at the first line end, which
        // is included in the run.
        while (!end->IsLineEnd() && end->Next && end->Next->Selected)
            end = end->Next;
        // The last letter that has a width: a run may end with its line end.
        TRaide* last = end->IsLineEnd() && end != first ? end->Prev : end;
        // Positions are shifted by the crawl so they compare with the block's canvas edges.
        const int firstLeft = first->Rect.left() - crawl;
        const int lastLeft = last->Rect.left() - crawl;
        const int lastWidth = MeasureLetter(Page, *last).width();
        int shift = 0;
        switch (Mode) {
        case 1: shift = blockLeft - firstLeft; break;
        // Example: a block from 100 to 300, with a run from 120 whose last letter starts at 180
        // and is 20 wide. The shift is (400 − 320) / 2 = 40, which centres the run at 200.
        case 2: shift = ((blockLeft + blockRight) - (firstLeft + lastLeft + lastWidth)) / 2; break;
        case 3: shift = blockRight - (lastLeft + lastWidth); break;
        default: break;
        }
        if (shift != 0) {
            // The loop includes end, so a closing line end moves with its run.
            for (TRaide* l = first;; l = l->Next) {
                l->Rect.translate(shift, 0);
                if (l == end)
                    break;
            }
            moved = true;
        }
        // Scanning resumes after the run, so each letter is aligned at most once.
        first = end->Next;
    }
    if (moved) {
        Page.CheckTitle();
        Page.Modified = true;
    }
    return moved;
}

} // namespace text
