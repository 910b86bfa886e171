// Wide-string list, file existence and file write times.
#include "medialib/settings/WideStrings.h"
#include "medialib/settings/VersionText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Get returns an empty string for any index outside 0 to Count()-1, including negative indices and
// any index after Clear.
TEST(TWideStringList, ReadsOutsideTheListGiveEmpty)
{
    TWideStringList list;
    EXPECT_EQ(list.Get(0), "");
    list.Add("one");
    list.Add("two");
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Get(1), "two");
    EXPECT_EQ(list.Get(list.Count()), "");
    EXPECT_EQ(list.Get(-1), "");
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Get(0), "");
}

class FileTest : public ::testing::Test {
protected:
    // The file is created empty and closed when the QFile leaves scope.
    QString makeFile(const QString& name)
    {
        const QString path = dir_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }
    QTemporaryDir dir_;
};

// FileExistsW is true only for a regular file. A folder, a missing path, a dangling link, an empty
// name and a name cut short by an embedded zero character all give false, and the non-ASCII name
// shows the path is not narrowed to ASCII.
TEST_F(FileTest, FileExistsOnlyForFiles)
{
    const QString file = makeFile(QStringLiteral("caf\u00e9 \u0416.png"));
    ASSERT_TRUE(QDir().mkdir(dir_.filePath("folder")));
    const QString link = dir_.filePath("dangling");
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(link).constData()), 0);
    struct Case {
        const char* name;
        QString path;
        bool exists;
    };
    const Case cases[] = {
        {"file with non-ASCII name", file, true},
        {"folder", dir_.filePath("folder"), false},
        {"missing", dir_.filePath("missing"), false},
        {"dangling link", link, false},
        {"empty name", QString(), false},
        {"embedded zero", file + QChar(u'\0') + "x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileExistsW(c.path), c.exists);
    }
}

// The write time is in 100 ns ticks since 1601. Worked: 1577836800 s plus the 11644473600 s
// between the epochs is 13222310400 s, which is 132223104000000000 ticks; 123456700 ns adds
// 1234567.
TEST_F(FileTest, WriteTimeCountsFrom1601In100NanosecondUnits)
{
    const QString file = makeFile("a.txt");
    // 2020-01-01 00:00:00.1234567 UTC
    const timespec times[2] = {{1577836800, 123456700}, {1577836800, 123456700}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
    qint64 time = -1;
    EXPECT_TRUE(GetWideFileWriteTime(file, time));
    EXPECT_EQ(time, 132223104001234567LL);

    // A folder, a missing path and an empty name return false and reset the output from -1 to 0.
    for (const QString& path : {dir_.path(), dir_.filePath("missing"), QString()}) {
        SCOPED_TRACE(path.toStdString());
        time = -1;
        EXPECT_FALSE(GetWideFileWriteTime(path, time));
        EXPECT_EQ(time, 0);
    }
}

// Mode 0 shows all four parts. Mode 2 shows three. Mode 1 shows major.minor, plus the release part
// when it is not zero. hd appends "(HD)" in every mode.
TEST(VersionText, Formats)
{
    struct Case {
        int major, minor, release, build, mode;
        bool hd;
        const char* text;
    };
    const Case cases[] = {
        {2, 5, 0, 17, 0, false, "Version 2.5.0.17"},
        {2, 5, 0, 17, 1, false, "Version 2.5"},
        {2, 5, 0, 17, 2, false, "Version 2.5.0"},
        {2, 5, 0, 17, 1, true, "Version 2.5(HD)"},
        {2, 5, 0, 17, 0, true, "Version 2.5.0.17(HD)"},
        {2, 5, 3, 17, 1, false, "Version 2.5.3"},
        {2, 5, 3, 17, 2, true, "Version 2.5.3(HD)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ombrix::FormatVersionText(c.major, c.minor, c.release, c.build, c.mode, c.hd), c.text);
    }
    // Only the prefix of GetVersionText is checked, and that the (HD) suffix is the one difference
    // between its two forms, because the version numbers are not fixed by this test.
    EXPECT_TRUE(GetVersionText(0, false).startsWith("Version "));
    EXPECT_EQ(GetVersionText(1, true), GetVersionText(1, false) + "(HD)");
}

} // namespace
