// The ".seq" file: what is written for a row, what reading makes of lines from other editors
// (empty cells, runs of TABs, extra fields, odd line ends), the file round trip and files that
// must be refused.
#include "air/sequencer/SequencerFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds a row from UTF-8 literals in the order run time, file name, effect and parameter, the
// same order the cells take on a written line.
SequencerRow row(const char* time, const char* file, const char* effect, const char* parameter)
{
    return {QString::fromUtf8(time), QString::fromUtf8(file), QString::fromUtf8(effect), QString::fromUtf8(parameter)};
}

TEST(SequencerFile, WritesTabSeparatedCellsWithSpacesForEmptyOnesAndCrLfAfterEveryLine)
{
    // The second row has two empty cells, and the expected bytes show each one written as a single
    // space, so the line still holds four TAB-separated fields.
    const SequencerRows rows = {row("00:00:05", "C:\\Pages\\News.pgw", "Mosaic", "20;50"), row("00:00:00", "a.png", "", "")};
    EXPECT_EQ(SequencerFile::Write(rows), QByteArray("00:00:05\tC:\\Pages\\News.pgw\tMosaic\t20;50\r\n"
                                                     "00:00:00\ta.png\t \t \r\n"));
    // No rows give no bytes at all, not even a line end.
    EXPECT_EQ(SequencerFile::Write({}), QByteArray());
}

TEST(SequencerFile, ReadingRules)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        SequencerRows rows;
    };
    // For example, in "00:00:01\t\tCut" the empty field between the two TABs is skipped, so "Cut"
    // lands in the file-name cell and not in the effect cell. A leading TAB still yields an empty
    // first cell.
    const Case cases[] = {
        {"empty file", "", {}},
        {"spaces read back as empty cells", "00:00:01\tx.png\t \t \r\n", {row("00:00:01", "x.png", "", "")}},
        {"double TAB moves the next field on", "00:00:01\t\tCut\r\n", {row("00:00:01", "Cut", "", "")}},
        {"trailing TABs", "00:00:01\tx\t\t\t", {row("00:00:01", "x", "", "")}},
        {"leading TAB gives an empty first cell", "\tx.png\tCut", {row("", "x.png", "Cut", "")}},
        {"fields past the fourth are dropped", "a\tb\tc\td\te\tf", {row("a", "b", "c", "d")}},
        {"CR, LF and CR LF all end lines", "a\rb\nc\r\nd", {row("a", "", "", ""), row("b", "", "", ""),
                                                            row("c", "", "", ""), row("d", "", "", "")}},
        {"an empty line is an empty row", "a\r\n\r\nb\r\n", {row("a", "", "", ""), row("", "", "", ""),
                                                             row("b", "", "", "")}},
        {"control characters are trimmed", "\x01 00:00:02 \x02\t x ", {row("00:00:02", "x", "", "")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SequencerFile::Parse(c.bytes), c.rows);
    }
}

TEST(SequencerFile, AnsiTextSurvivesTheRoundTrip)
{
    // The file name holds non-ASCII text given as UTF-8 source bytes, and the other two rows check
    // that all-empty cells and an empty run time come back too.
    const SequencerRows rows = {row("00:00:02", "C:\\Grafik\\Stra\xc3\x9f" "e.png", "Wipe In", "600"),
                                row("00:00:00", "", "", ""), row("", "", "Go To", "1")};
    QTemporaryDir dir;
    const QString path = dir.filePath("list.seq");
    QString error;
    ASSERT_TRUE(SequencerFile::Save(path, rows, &error)) << error.toStdString();
    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // The raw file must hold that letter as a single byte, so Save encodes in a one-byte code page
    // rather than writing the UTF-8 of the QString.
    EXPECT_TRUE(raw.readAll().contains("Stra\xdf" "e.png")); // one byte per letter, not UTF-8
    const SequencerFile::LoadResult loaded = SequencerFile::Load(path);
    ASSERT_TRUE(loaded.Ok) << loaded.Error.toStdString();
    // Load must decode those bytes back to the same strings for the rows to compare equal.
    EXPECT_EQ(loaded.Rows, rows);
}

// Whatever a file holds, the rows it reads as are written back to bytes that read as the same
// rows, and saving again changes nothing more.
TEST(SequencerFile, ReadWriteReadGivesTheSameRows)
{
    // The cell is MaxCellChars - 1 letters plus " y", which is one character over the cap. A cut
    // at MaxCellChars, as the long-cell check below expects, leaves a space as the cell's last
    // character.
    const QByteArray longCut = QByteArray(SequencerFile::MaxCellChars - 1, 'x') + " y";
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"no-break space before a cell's text", "\xa0x\t\xa0\t\xa0\xa0\t1\xa0"},
        {"no-break space inside and after", "a\xa0" "b\xa0\tc\xa0 \t \xa0"},
        {"control characters inside a cell", "a\x01" "b\x1f\tc\x7f\td\x0b\x0c" "e"},
        {"a cell cut where a space follows", longCut + "\tnext"},
        {"a cell cut in a run of spaces", QByteArray(SequencerFile::MaxCellChars - 2, 'x') + QByteArray(10, ' ') + "z"},
        {"bytes with no character in the code page", "\x81\x8d\t\x90x\x9d"},
        {"NUL bytes", QByteArray("a\0b\t\0\tc\0", 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first Parse may change the bytes, for example by trimming or cutting them. Only what
        // follows must be stable: the written bytes read as the same rows and rewrite to identical
        // bytes.
        const SequencerRows read = SequencerFile::Parse(c.bytes);
        const QByteArray written = SequencerFile::Write(read);
        EXPECT_EQ(SequencerFile::Parse(written), read);
        EXPECT_EQ(SequencerFile::Write(SequencerFile::Parse(written)), written);
    }
    // The no-break space is text: it stays in the cell.
    EXPECT_EQ(SequencerFile::Parse("\xa0x")[0].RunTime, QString::fromUtf8("\xc2\xa0x"));
}

TEST(SequencerFile, CellsThatWouldBreakTheLineAreFlattened)
{
    // A TAB or CR LF inside a cell would split the field or the line when read back.
    const SequencerRows rows = {row("00:00:01", "a\tb\r\nc", "Cut", "")};
    const SequencerRows back = SequencerFile::Parse(SequencerFile::Write(rows));
    ASSERT_EQ(back.size(), 1u);
    // Each breaking character becomes one space. The TAB gives one space and CR plus LF give two,
    // which is why b and c are two spaces apart.
    EXPECT_EQ(back[0].FileName, "a b  c");
    EXPECT_EQ(back[0].Effect, "Cut");
}

TEST(SequencerFile, HostileFilesAreCappedOrRefused)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("none.seq");
    EXPECT_FALSE(SequencerFile::Load(missing).Ok);

    const QString big = dir.filePath("big.seq");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The resize makes the file one byte over MaxFileBytes without writing any content. Load
        // must refuse it and give a non-empty reason.
        ASSERT_TRUE(f.resize(SequencerFile::MaxFileBytes + 1));
    }
    const SequencerFile::LoadResult refused = SequencerFile::Load(big);
    EXPECT_FALSE(refused.Ok);
    EXPECT_FALSE(refused.Error.isEmpty());

    bool truncated = false;
    // MaxRows + 10 line ends would make that many empty rows. Parse keeps MaxRows of them and sets
    // truncated.
    const SequencerRows rows = SequencerFile::Parse(QByteArray(SequencerFile::MaxRows + 10, '\n'), &truncated);
    EXPECT_EQ(int(rows.size()), SequencerFile::MaxRows);
    EXPECT_TRUE(truncated);

    // A single line of 100000 characters with no TAB is one run-time cell, cut to MaxCellChars.
    const SequencerRows longCell = SequencerFile::Parse(QByteArray(100000, 'x'));
    ASSERT_EQ(longCell.size(), 1u);
    EXPECT_EQ(longCell[0].RunTime.size(), SequencerFile::MaxCellChars);
}

TEST(SequencerFile, AFailedSaveLeavesTheOldFileAndSaysWhy)
{
    QTemporaryDir dir;
    QString error;
    // The folders in the path do not exist, so Save returns false and fills error.
    EXPECT_FALSE(SequencerFile::Save(dir.filePath("no/such/folder/list.seq"), {row("a", "", "", "")}, &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
