// Text that names files (a field's source, a picture's or a clip's path) as pages and settings
// store it. The page files hold one-byte text in the configured code page, which the Windows
// programs read; a name with a letter that code page lacks would lose it there.
#pragma once

#include <QByteArray>
#include <QString>

namespace ombrix {

// In the configured code page when every character has a place there and storedToUnicode reads
// those bytes back as the same text; otherwise as UTF-8, which loses no letter.
QByteArray unicodeToStored(const QString& text);
// Bytes that are valid UTF-8 with a byte above 127 as UTF-8, all others in the configured code
// page. (One-byte text that is also valid UTF-8 needs letters above 127 side by side in one of
// UTF-8's patterns throughout, which names of files do not hold.)
QString storedToUnicode(const QByteArray& bytes);

} // namespace ombrix
