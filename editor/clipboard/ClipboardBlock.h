// What the editor puts on the system clipboard and takes back from it, without widgets: a page
// stream of the selection kind under the editor's own MIME type (any running editor knows it by
// name), the checks every block from outside passes before it is read, and the drop of a pasted
// block into a page.
//
// The clipboard is shared with every program on the desktop, so a block is treated as hostile:
// its size is capped before it is copied, and it is parsed whole into a page of its own; the
// edited page changes only at the drop, from that parsed page.
#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>

#include <memory>

class QMimeData;
class TMemoryLayer;
class TNewFontDialog;
class TTitle;

namespace clipboard {

inline constexpr const char* MimeType = "application/x-ombrix";
// A stream this short holds the rectangle and the trailer only: nothing to paste.
inline constexpr int MinBlockSize = 51;
// The largest block taken from the clipboard: pages with many pictures and fields stay far
// below it, and it keeps a hostile block from tying up memory.
inline constexpr int MaxBlockSize = 64 * 1024 * 1024;

// The clipboard content for a selection stream (with Text as plain text beside it when not
// empty); null when the stream is too short to carry anything, so the clipboard stays empty.
std::unique_ptr<QMimeData> MakeMimeData(const QByteArray& Stream, const QString& Text = QString());

// Whether Data carries a block of the editor's type within the size limits.
bool HasBlock(const QMimeData* Data);
// The block's bytes, or empty when there is none or it is out of the size limits.
QByteArray BlockStream(const QMimeData* Data);

// A block read from the clipboard: its own page and the selection rectangle it was copied from
// (page pixels, inclusive).
struct PastedBlock {
    std::unique_ptr<TTitle> Page;
    QRect Source;
};

// Parses a selection stream into a page of its own on Layer with Style (both may be null).
// Null when the stream is out of the size limits or damaged; nothing else is touched then.
std::unique_ptr<PastedBlock> ReadBlock(const QByteArray& Stream, TMemoryLayer* Layer, TNewFontDialog* Style);

// The pasted block dropped into Target, moved by (Dx, Dy) page pixels (unscrolled, as letters
// are kept): its letters are appended to Target's letters in their order, and each of its
// objects becomes a new object of Target just below the text layer, its rectangle moved by the
// same offset less Target's crawl and roll offsets (object rectangles are kept as shown).
// Nothing is selected and the current letter is cleared. Returns how many letters and objects
// were added.
int DropBlock(TTitle& Target, TTitle& Pasted, int Dx, int Dy);

} // namespace clipboard
