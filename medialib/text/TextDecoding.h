// The one way the bytes of a text file become text, for every reader of a field's source file (ini
// sources, text files of static, rolling and crawling fields, the field dialog), text items and
// ini-style settings files, so a file reads the same wherever it is shown:
//
//   1. UTF-16 after its byte-order mark (FF FE little-endian, FE FF big-endian);
//   2. UTF-8 after its mark (EF BB BF);
//   3. UTF-16 little-endian without a mark when the bytes look like it (LooksLikeUtf16);
//   4. UTF-8 whenever the bytes decode as UTF-8 without an error (one-byte text with letters
//      above 127 almost never does);
//   5. otherwise one byte per character in the fallback code page the caller names.
//
// Plain functions, no widgets.
#pragma once

#include <QByteArray>
#include <QString>

namespace ombrix {

// A fallback code page of 0 is the configured ANSI code page (ombrix::ansiToUnicode).
inline constexpr int ConfiguredCodePage = 0;

// True when Bytes look like UTF-16 text: a byte-order mark, or an even length with mostly zero
// high bytes and almost no zero low bytes (Latin text in UTF-16LE).
bool LooksLikeUtf16(const QByteArray& Bytes);

// The text of a file's bytes by the rules above. FallbackCodePage goes through AnsiToWideCodePage
// (CodePages.h), so 1254 keeps the Azerbaijani fonts' byte mapping. Nothing is cut; an odd last
// byte of UTF-16 is dropped.
QString DecodeText(const QByteArray& Bytes, int FallbackCodePage);

} // namespace ombrix
