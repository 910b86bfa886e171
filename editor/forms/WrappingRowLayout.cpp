/*
 * Lays items out left to right and starts a new row when the next item would pass the right edge,
 * reporting the height this takes for a given width. arrange does both jobs: heightForWidth calls
 * it only to measure, and setGeometry calls it to place each item at its size hint. Items that
 * report empty are skipped everywhere, so they take neither space nor a gap. The layout owns the
 * items added to it and deletes them when it is destroyed.
 */
#include "editor/forms/WrappingRowLayout.h"

#include <QWidget>

#include <algorithm>

WrappingRowLayout::WrappingRowLayout(QWidget* Parent)
    : QLayout(Parent)
{
}

WrappingRowLayout::~WrappingRowLayout()
{
    // takeAt(0) hands back each item in turn and returns null once the list is empty; the layout
    // owns its items, so each is deleted here.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void WrappingRowLayout::addItem(QLayoutItem* Item)
{
    items_.append(Item);
}

int WrappingRowLayout::count() const
{
    return int(items_.size());
}

QLayoutItem* WrappingRowLayout::itemAt(int Index) const
{
    return Index >= 0 && Index < items_.size() ? items_.at(Index) : nullptr;
}

QLayoutItem* WrappingRowLayout::takeAt(int Index)
{
    return Index >= 0 && Index < items_.size() ? items_.takeAt(Index) : nullptr;
}

Qt::Orientations WrappingRowLayout::expandingDirections() const
{
    // No direction: items keep their hint sizes and the layout asks for no spare room.
    return {};
}

bool WrappingRowLayout::hasHeightForWidth() const
{
    return true;
}

int WrappingRowLayout::heightForWidth(int Width) const
{
    // A zero-height rect is enough because arrange only counts rows down from the top, and Apply
    // false leaves every item where it is.
    return arrange(QRect(0, 0, Width, 0), false);
}

QSize WrappingRowLayout::minimumSize() const
{
    // As narrow as the widest item: everything else wraps.
    QSize size;
    for (const QLayoutItem* item : items_)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize WrappingRowLayout::sizeHint() const
{
    // All in one row.
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        width += hint.width();
        height = std::max(height, hint.height());
        ++shown;
    }
    const QMargins margins = contentsMargins();
    // Gaps only between shown items: three shown items give two gaps, while zero or one give none.
    return QSize(width + std::max(0, shown - 1) * spacing() + margins.left() + margins.right(),
                 height + margins.top() + margins.bottom());
}

void WrappingRowLayout::setGeometry(const QRect& Rect)
{
    QLayout::setGeometry(Rect);
    arrange(Rect, true);
}

int WrappingRowLayout::arrange(const QRect& Rect, bool Apply) const
{
    const QRect area = Rect.marginsRemoved(contentsMargins());
    const int gap = std::max(0, spacing());
    // The rows first, then each placed with its height known.
    struct Row {
        int First = 0;
        int Last = -1;
        int Height = 0;
    };
    QList<Row> rows;
    Row row;
    int x = area.left();
    for (int i = 0; i < items_.size(); ++i) {
        const QLayoutItem* item = items_.at(i);
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // Wrapping happens only when the row already holds an item, so an item wider than the area
        // still gets a row to itself. right() + 1 is the first pixel past the area. Example: with
        // an area 100 wide starting at 0 and x at 60, a 40-wide hint fits (100 > 100 is false) but
        // a 41-wide one wraps.
        if (row.Last >= 0 && x + hint.width() > area.right() + 1) {
            rows.append(row);
            row = Row {i, -1, 0};
            x = area.left();
        }
        if (row.Last < 0)
            row.First = i;
        row.Last = i;
        row.Height = std::max(row.Height, hint.height());
        // The gap is added after every item, so the next item's fit test already includes the
        // space in front of it.
        x += hint.width() + gap;
    }
    if (row.Last >= 0)
        rows.append(row);
    int y = area.top();
    for (const Row& r : rows) {
        if (Apply) {
            int left = area.left();
            // Empty items between First and Last are skipped again, so left advances exactly as x
            // did when the row was built.
            for (int i = r.First; i <= r.Last; ++i) {
                QLayoutItem* item = items_.at(i);
                if (item->isEmpty())
                    continue;
                const QSize hint = item->sizeHint();
                // Vertically centred: a 20-high item in a 30-high row sits 5 below the row's top,
                // and an odd leftover rounds down.
                item->setGeometry(QRect(QPoint(left, y + (r.Height - hint.height()) / 2), hint));
                left += hint.width() + gap;
            }
        }
        y += r.Height + gap;
    }
    const QMargins margins = contentsMargins();
    // The gap after the last row is taken off. Example: rows 30 and 20 high with gap 6 from top 0
    // leave y at 62, giving 56 plus margins. With no rows, only the margins count.
    return (rows.isEmpty() ? 0 : y - gap - area.top()) + margins.top() + margins.bottom();
}
