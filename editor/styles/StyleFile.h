// Style files (".sti"): one text style as an INI text, written key by key into the file (an
// existing file keeps everything else it holds) and read key by key with the style's current
// value for every key that is missing or unreadable. The shadow and border colours are single
// colours in these files: they are written under both the Top and the Bottom keys and read from
// the Top keys only.
#pragma once

#include <QByteArray>
#include <QString>

class TNewFontDialog;

namespace styles {

// A style file is well under a kilobyte; anything much larger is not one and is not read.
constexpr qint64 MaxStyleFileBytes = 64 * 1024;
// Longest face name taken from a file (the style record holds up to 254 bytes).
constexpr int MaxFaceNameLength = 127;

// The file's text after writing Style into Existing (the file's present bytes, empty for a new
// file; ignored when larger than MaxStyleFileBytes).
QByteArray WriteStyleText(const TNewFontDialog& Style, const QByteArray& Existing);
// Applies every readable key of Contents to Style.
void ReadStyleText(TNewFontDialog& Style, const QByteArray& Contents);

// Writes the file (replaced whole and at once, so a failed write leaves the old file). False
// with Error set when it cannot be written.
bool SaveStyleFile(const TNewFontDialog& Style, const QString& FileName, QString* Error = nullptr);
// Reads the file into Style. False with Error set, and Style unchanged, when the file is missing,
// unreadable or too large to be a style file.
bool LoadStyleFile(TNewFontDialog& Style, const QString& FileName, QString* Error = nullptr);

} // namespace styles
