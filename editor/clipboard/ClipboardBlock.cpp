/*
 * Moves selection blocks between the page editor and the system clipboard. MakeMimeData wraps a
 * stream under the editor's MIME type, and BlockStream and HasBlock take it back only when its
 * size lies between MinBlockSize and MaxBlockSize. ReadBlock parses the stream into a TTitle of
 * its own, and DropBlock copies that page's letters and objects into the edited page.
 * MakeMimeData, BlockStream and ReadBlock all repeat the same size check, so a truncated or
 * oversized stream is refused before any parse. The edited page changes only in DropBlock, after
 * ReadBlock has succeeded.
 */
#include "editor/clipboard/ClipboardBlock.h"

#include "page/model/TGrafika.h"
#include "page/model/TRaide.h"
#include "page/model/TTitle.h"

#include <QMimeData>

#include <algorithm>

namespace clipboard {

std::unique_ptr<QMimeData> MakeMimeData(const QByteArray& Stream, const QString& Text)
{
    // A stream that is too large is refused as well, so any block put on the clipboard here is one
    // BlockStream would accept on paste.
    if (Stream.size() < MinBlockSize || Stream.size() > MaxBlockSize)
        return nullptr;
    auto data = std::make_unique<QMimeData>();
    data->setData(QString::fromLatin1(MimeType), Stream);
    if (!Text.isEmpty())
        data->setText(Text);
    return data;
}

bool HasBlock(const QMimeData* Data)
{
    // Built on BlockStream's checks, so a block of the right type but outside the size limits
    // counts as absent.
    return !BlockStream(Data).isEmpty();
}

QByteArray BlockStream(const QMimeData* Data)
{
    const QString type = QString::fromLatin1(MimeType);
    // A null Data is treated as having no block rather than being dereferenced.
    if (!Data || !Data->hasFormat(type))
        return QByteArray();
    const QByteArray stream = Data->data(type);
    if (stream.size() < MinBlockSize || stream.size() > MaxBlockSize)
        return QByteArray();
    return stream;
}

std::unique_ptr<PastedBlock> ReadBlock(const QByteArray& Stream, TMemoryLayer* Layer, TNewFontDialog* Style)
{
    if (Stream.size() < MinBlockSize || Stream.size() > MaxBlockSize)
        return nullptr;
    auto block = std::make_unique<PastedBlock>();
    block->Page = std::make_unique<TTitle>(Layer, Style);
    // On a failed parse the partly filled page is destroyed with block when it leaves scope, so
    // the caller never sees it.
    if (!block->Page->LoadFromStream(Stream, &block->Source))
        return nullptr;
    return block;
}

namespace {

// Offsets from outside are capped so that a moved rectangle stays within what a page holds.
int clampOffset(int Value)
{
    return std::clamp(Value, -PageLimits::MaxCoordinate, PageLimits::MaxCoordinate);
}

QRect moved(const QRect& Rect, int Dx, int Dy)
{
    // Edges are summed in 64 bits and then clamped, so an edge near the int limit plus an offset
    // cannot overflow. An edge already at MaxCoordinate moved by +10 stays at MaxCoordinate, which
    // narrows the rectangle instead of pushing it off the page.
    const auto edge = [](qint64 v) {
        return int(std::clamp<qint64>(v, -PageLimits::MaxCoordinate, PageLimits::MaxCoordinate));
    };
    return QRect(QPoint(edge(qint64(Rect.left()) + Dx), edge(qint64(Rect.top()) + Dy)),
                 QPoint(edge(qint64(Rect.right()) + Dx), edge(qint64(Rect.bottom()) + Dy)));
}

} // namespace

int DropBlock(TTitle& Target, TTitle& Pasted, int Dx, int Dy)
{
    // Capping here means the offsets fed into moved start inside the page range.
    Dx = clampOffset(Dx);
    Dy = clampOffset(Dy);
    int added = 0;
    // Walks to the tail of Target's letter list so that pasted letters follow every existing one.
    // On an empty page last stays null, and the first pasted letter becomes FirstChar.
    TRaide* last = Target.FirstChar;
    while (last && last->Next)
        last = last->Next;
    for (const TRaide* source = Pasted.FirstChar; source; source = source->Next) {
        // Each letter is a fresh copy linked into Target. Pasted's list is only read, never
        // relinked.
        auto* letter = new TRaide;
        letter->Rect = moved(source->Rect, Dx, Dy);
        letter->Line = source->Line;
        letter->Reserved = source->Reserved;
        letter->Char = source->Char;
        letter->ReservedBytes = source->ReservedBytes;
        letter->Attributes = source->Attributes;
        letter->Prev = last;
        if (last)
            last->Next = letter;
        else
            Target.FirstChar = letter;
        last = letter;
        ++added;
    }
    // Letters are moved unscrolled, but object rectangles are kept as shown, so Target's scroll
    // offsets are taken off. For example, Dx 40 with a crawl offset of 15 moves each object by 25.
    const int objectDx = Dx - Target.CrawlOffset();
    const int objectDy = Dy - Target.RollOffset();
    for (TGrafika* source : Pasted.Objects()) {
        // The new object takes the source's settings but Target's mouse handler, so clicks on it
        // reach the edited page. Mouse events are switched on only when Target has a handler.
        auto* object = Target.Image32->Layers.Add<TGrafika>();
        object->AssignObject(*source);
        object->OnMouseDown = Target.OnObjectMouseDown;
        object->MouseEvents = bool(Target.OnObjectMouseDown);
        object->SetSelected(0);
        object->SetBounds(moved(source->Bounds(), objectDx, objectDy));
        object->SetIndex(Target.TextLayer->Index());
        ++added;
    }
    // Every object of Target, the new ones included, is deselected, and the caret letter is
    // cleared, so no earlier selection survives the paste.
    Target.CurrentChar = nullptr;
    for (TGrafika* object : Target.Objects())
        object->SetSelected(0);
    // The page is marked modified only when something was added, so an empty block leaves it
    // unmarked.
    if (added)
        Target.Modified = true;
    return added;
}

} // namespace clipboard
