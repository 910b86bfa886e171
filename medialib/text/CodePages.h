// One-byte characters of page files, style records and crawl texts were typed in the code page of
// the font they were meant for. These helpers turn them into UTF-16 by the font's character set,
// with the Azerbaijani fonts' own byte mapping under code page 1254.
#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

class TFont;
class TNewFontDialog;

// 1257 for the Baltic character set (186), 1251 for Cyrillic (204), otherwise 0 (the configured
// ANSI code page).
int FontCodePage(const TFont& font);
// The code page of a text file without a byte-order mark read for a field, a roll or a crawl in
// this font. Every style the editor makes has the Baltic character set, which therefore says
// nothing of the files a station keeps: they read in the configured code page (0). Only a style
// that names another character set (an old page, a style file) reads them in its own.
int TextFileCodePage(const TFont& font);

// The first character of ansiText as one UTF-16 unit; 0 for empty text. Under code page 1254 six
// byte values are mapped by the Azerbaijani table first; everything else goes through the code page.
QChar AnsiCharToWide(const QByteArray& ansiText, int codePage);
// The same with the code page of the style's font or of the font.
QChar StyleCharToWide(const QByteArray& ansiText, const TNewFontDialog& style);
QChar FontCharToWide(const QByteArray& ansiText, const TFont& font);

// The whole text: under 1254 byte by byte through AnsiCharToWide, otherwise through the code page.
void AnsiToWideCodePage(int codePage, const QByteArray& ansiText, QString& wideText);

// The code page of the active input language: 1251 for Russian, Ukrainian, Belarusian and Kazakh,
// 1257 for Estonian, Latvian and Lithuanian, 1254 for Azerbaijani, otherwise 0 (also when no input
// language is known, as without a QGuiApplication).
int KeyboardLayoutCodePage();
