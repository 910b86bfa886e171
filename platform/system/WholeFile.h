// The one way the programs write a file: the new content lands whole, or the old file stays as it
// was and the caller learns why. A full disk or a file-size limit must never leave an empty or cut
// file in place of the old one while the program goes on as if it had saved.
#pragma once

#include <QByteArray>
#include <QString>

namespace ombrix {

// Writes Bytes as the whole content of FileName through a temporary file beside it, which is
// renamed over the old file only after every byte was written and flushed to the disk. Empty when
// the file landed whole; else the reason ("No space left on device", "File too large", ...), with
// the old file untouched and no temporary file left behind.
QString writeFileWhole(const QString& FileName, const QByteArray& Bytes);

} // namespace ombrix
