// The play list's rows and their ".seq" file: one line per row, the run time, file name, effect
// and parameter separated by TABs, in the ANSI code page, every line ended by CR LF. An empty cell
// is written as one space so that the TABs around it stay; reading trims every cell, so the space
// reads back as an empty cell. Lists come from other machines and editors, so reading caps what
// it takes and never fails on odd content: a line becomes a row whatever it holds.
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

struct SequencerRow {
    QString RunTime;   // "hh:mm:ss" (the editor's mask); other texts are kept as they are
    QString FileName;
    QString Effect;
    QString Parameter;

    bool operator==(const SequencerRow&) const = default;
};
using SequencerRows = std::vector<SequencerRow>;

namespace SequencerFile {

constexpr const char* Filter = "Ombrix Sequencer File (*.seq)";
constexpr const char* Extension = "seq";
// A list is a page of events, not a log: anything larger is refused rather than loaded into the
// grid, and lines past the row limit are left out.
constexpr qint64 MaxFileBytes = 8 * 1024 * 1024;
constexpr int MaxRows = 20000;
// One cell holds a path or a short word; longer texts are cut here so that no cell can blow up
// the grid or the files written back.
constexpr int MaxCellChars = 4096;

// The file's text: one CR LF ended line per row.
QByteArray Write(const SequencerRows& Rows);
// Rows from a file's bytes, by the reading rules: lines end at CR LF, CR or LF; within a line the
// first TAB ends the first cell, runs of TABs count as one separator, fields past the fourth are
// dropped, and each cell is trimmed of spaces and control characters. No lines give no rows.
// Truncated is set when the row limit left lines out.
SequencerRows Parse(const QByteArray& Bytes, bool* Truncated = nullptr);

struct LoadResult {
    bool Ok = false;
    SequencerRows Rows;
    bool Truncated = false;
    QString Error;
};
LoadResult Load(const QString& FileName);
// Writes through a temporary file and a rename, so a failed save leaves the old list whole.
bool Save(const QString& FileName, const SequencerRows& Rows, QString* Error = nullptr);

} // namespace SequencerFile
