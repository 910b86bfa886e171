// Text in the Windows "ANSI" code pages that settings, style records and ini files were written
// in. Conversion never fails and never shortens the text: a byte or a character that has no
// counterpart in the other character set becomes '?'.
#pragma once

#include <QByteArray>
#include <QString>

namespace ombrix {

// codePage 0 means the configured code page (setting "CodePage" under "\Software\Ombrix",
// 1252 when absent), read once and again after a change: at once for a change this process made,
// within a second for one made by another program. An unknown code page is treated as 1252.
QString ansiToUnicode(const QByteArray& bytes, int codePage = 0);
QByteArray unicodeToAnsi(const QString& text, int codePage = 0);

} // namespace ombrix
