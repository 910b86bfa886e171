// The trimming the stored files' own tools apply to names, cells, keys and command lines: a blank
// is every character up to and including the space (U+0000 to U+0020: NUL, tabs, line breaks, a
// DOS end-of-file byte), and nothing else, so a no-break space (U+00A0) or an ideographic space is
// text. Readers and the writers that edit the same files in place trim alike, or a writer misses
// the lines the reader finds.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace ombrix {

constexpr bool isTrimBlank(char16_t c) { return c <= 0x20; }

QString trimBlanks(QStringView text);          // both ends
QString trimLeadingBlanks(QStringView text);
QString trimTrailingBlanks(QStringView text);
// Bytes up to 0x20 are the same characters in every code page and no multi-byte character holds
// one, so raw bytes may be trimmed before they are decoded.
QByteArray trimBlankBytes(QByteArrayView bytes);

} // namespace ombrix
