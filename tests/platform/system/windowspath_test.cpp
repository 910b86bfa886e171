/*
 * Tests that localPathFromStored turns stored Windows-style paths into local ones. Drive C is
 * expected to map to a temporary directory registered under the Drives registry key. Other drive
 * letters map under the directory named by OMBRIX_DRIVE_ROOT, or under the file system root when
 * that variable is unset. UNC, relative, POSIX and empty paths pass through with forward slashes.
 */
#include "platform/system/WindowsPath.h"
#include "platform/system/Registry.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

// Readable failure messages for paths.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace ombrix;

namespace {

class WindowsPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::freshConfigDir();
        ASSERT_TRUE(driveC.isValid());
        ASSERT_TRUE(driveRoot.isValid());
        c = driveC.path();
        // On a case-sensitive file system "DUP" and "Dup" are two separate directories, which the
        // exact-name and name-order cases rely on.
        for (const char* dir : {"/Ombrix/Page", "/Ombrix/DUP", "/Ombrix/Dup"})
            ASSERT_TRUE(QDir().mkpath(c + QLatin1String(dir)));
        // The file stays empty; only its existence matters, so that "title.PGW" can resolve to
        // "Title.pgw".
        QFile file(c + QStringLiteral("/Ombrix/Page/Title.pgw"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Registers the temporary directory as drive C.
        ASSERT_TRUE(RegistryKey(QStringLiteral("\\Software\\Ombrix\\Drives")).writeString(QStringLiteral("C"), c));
        qputenv("OMBRIX_DRIVE_ROOT", QFile::encodeName(driveRoot.path()));
    }
    // The variable is process-wide, so leaving it set would carry it into later tests.
    void TearDown() override { qunsetenv("OMBRIX_DRIVE_ROOT"); }

    QTemporaryDir driveC;
    QTemporaryDir driveRoot;
    QString c;
};

TEST_F(WindowsPath, StoredPathsBecomeLocal)
{
    const QString title = c + QStringLiteral("/Ombrix/Page/Title.pgw");
    const QString other = driveRoot.path();
    struct Case {
        const char* stored;
        QString expected;
    };
    // ".." above a drive or share root stays at that root, so "C:\..\..\Ombrix" still reaches the
    // title file. A directory that is not on disk keeps the stored case, as "Missing" and
    // "TITLE.pgw" show.
    const Case cases[] = {
        {"C:\\Ombrix\\Page\\Title.pgw", title},
        {"c:\\OMBRIX\\page\\title.PGW", title},
        {"C:/Ombrix\\Page/Title.pgw", title},
        {"C:\\\\Ombrix\\.\\Page\\\\Title.pgw", title},
        {"C:\\..\\..\\Ombrix\\Page\\Title.pgw", title},
        {"C:\\Ombrix\\Dup\\x.pgw", c + QStringLiteral("/Ombrix/Dup/x.pgw")}, // an exact name wins
        {"C:\\Ombrix\\dup\\x.pgw", c + QStringLiteral("/Ombrix/DUP/x.pgw")}, // else the first in name order
        {"C:\\Ombrix\\DUP\\x.pgw", c + QStringLiteral("/Ombrix/DUP/x.pgw")},
        {"C:\\ombrix\\Missing\\TITLE.pgw", c + QStringLiteral("/Ombrix/Missing/TITLE.pgw")},
        {"C:\\Ombrix\\page\\", c + QStringLiteral("/Ombrix/Page/")},
        {"C:", c},
        {"D:\\Clips\\a.avi", other + QStringLiteral("/Clips/a.avi")},
        {"d:\\..\\Clips\\a.avi", other + QStringLiteral("/Clips/a.avi")},
        {"\\\\server\\share\\Clips\\a.avi", QStringLiteral("//server/share/Clips/a.avi")},
        {"\\\\server\\share\\..\\..\\x", QStringLiteral("//server/share/x")},
        {"Page\\a.pgw", QStringLiteral("Page/a.pgw")},
        {"/home/user/Title.pgw", QStringLiteral("/home/user/Title.pgw")},
        {"relative/title.pgw", QStringLiteral("relative/title.pgw")},
        {"a:b", QStringLiteral("a:b")},
        {"", QString()},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.stored);
        EXPECT_EQ(localPathFromStored(QString::fromUtf8(test.stored)), test.expected);
    }
}

TEST_F(WindowsPath, UnmappedDriveWithoutDriveRootIsTheFileSystemRoot)
{
    // Removes the root that SetUp set, so an unmapped E: falls back to "/".
    qunsetenv("OMBRIX_DRIVE_ROOT");
    EXPECT_EQ(localPathFromStored(QStringLiteral("E:\\tmp\\a.pgw")), QStringLiteral("/tmp/a.pgw"));
    EXPECT_EQ(localPathFromStored(QStringLiteral("E:\\")), QStringLiteral("/"));
}

} // namespace
