// The ".seq" list file, read and written apart from the grid.
#include "air/sequencer/SequencerFile.h"

#include "platform/system/AnsiText.h"
#include "platform/system/TrimBlanks.h"
#include "platform/system/WholeFile.h"

#include <QFile>

namespace SequencerFile {

namespace {

// One trimming rule for reading and writing: spaces and control characters (every character up
// to U+0020, and nothing else) go from both ends of a cell, and a cell holds at most MaxCellChars
// characters. Text read from a file therefore writes back to bytes that read as the same text.
QString trimmedCell(QString text)
{
    text = ombrix::trimLeadingBlanks(text);
    if (text.size() > MaxCellChars) {
        text.truncate(MaxCellChars);
        // Never keep half of a surrogate pair: it would be written as '?'.
        if (text.back().isHighSurrogate())
            text.chop(1);
    }
    return ombrix::trimTrailingBlanks(text);
}

QByteArray cellBytes(const QString& cell)
{
    // A TAB or a line break inside a cell would split the row when read back.
    QString text = cell.left(MaxCellChars + 1);
    for (QChar& c : text)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    text = trimmedCell(std::move(text));
    return text.isEmpty() ? QByteArray(" ") : ombrix::unicodeToAnsi(text);
}

QString cellText(const QByteArray& line, qsizetype from, qsizetype to)
{
    // Bytes up to 0x20 are the same characters in every code page, and no multi-byte character
    // holds one, so they may go before decoding; a character takes at least one byte, so the
    // bytes past four per character cannot reach the cell.
    while (from < to && ombrix::isTrimBlank(static_cast<unsigned char>(line[from])))
        ++from;
    const qsizetype length = std::min<qsizetype>(to - from, qsizetype(MaxCellChars) * 4);
    return trimmedCell(ombrix::ansiToUnicode(line.mid(from, length)));
}

SequencerRow parseLine(const QByteArray& line)
{
    QString cells[4];
    int field = 0;
    qsizetype start = 0;
    const qsizetype size = line.size();
    while (field < 4) {
        qsizetype tab = line.indexOf('\t', start);
        if (tab < 0)
            tab = size;
        cells[field++] = cellText(line, start, tab);
        if (tab >= size)
            break;
        // Further TABs after a separator are skipped: "a\t\tb" is two fields, not three.
        start = tab + 1;
        while (start < size && line[start] == '\t')
            ++start;
        if (start >= size)
            break;
    }
    return {cells[0], cells[1], cells[2], cells[3]};
}

} // namespace

QByteArray Write(const SequencerRows& Rows)
{
    QByteArray out;
    for (const SequencerRow& row : Rows) {
        out += cellBytes(row.RunTime);
        out += '\t';
        out += cellBytes(row.FileName);
        out += '\t';
        out += cellBytes(row.Effect);
        out += '\t';
        out += cellBytes(row.Parameter);
        out += "\r\n";
    }
    return out;
}

SequencerRows Parse(const QByteArray& Bytes, bool* Truncated)
{
    SequencerRows rows;
    if (Truncated)
        *Truncated = false;
    qsizetype pos = 0;
    const qsizetype size = Bytes.size();
    while (pos < size) {
        qsizetype end = pos;
        while (end < size && Bytes[end] != '\r' && Bytes[end] != '\n')
            ++end;
        if (int(rows.size()) >= MaxRows) {
            if (Truncated)
                *Truncated = true;
            break;
        }
        rows.push_back(parseLine(Bytes.mid(pos, end - pos)));
        if (end < size && Bytes[end] == '\r' && end + 1 < size && Bytes[end + 1] == '\n')
            ++end;
        pos = end + 1;
    }
    return rows;
}

LoadResult Load(const QString& FileName)
{
    LoadResult result;
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        result.Error = QStringLiteral("Cannot open %1: %2").arg(FileName, file.errorString());
        return result;
    }
    if (file.size() > MaxFileBytes) {
        result.Error = QStringLiteral("%1 is too large for a play list (%2 bytes)").arg(FileName).arg(file.size());
        return result;
    }
    const QByteArray bytes = file.read(MaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        result.Error = QStringLiteral("Cannot read %1: %2").arg(FileName, file.errorString());
        return result;
    }
    result.Rows = Parse(bytes, &result.Truncated);
    result.Ok = true;
    return result;
}

bool Save(const QString& FileName, const SequencerRows& Rows, QString* Error)
{
    const QString error = ombrix::writeFileWhole(FileName, Write(Rows));
    if (!error.isEmpty() && Error)
        *Error = QStringLiteral("Cannot write %1: %2").arg(FileName, error);
    return error.isEmpty();
}

} // namespace SequencerFile
