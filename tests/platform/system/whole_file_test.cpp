// The one way the programs write a file: whole, or not at all and saying why.
#include "platform/system/WholeFile.h"
#include "support/ShortWrites.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ombrix;
using namespace ombrix::test;

namespace {

TEST(WholeFile, AFileLandsWholeOrTheOldOneStaysAndTheReasonIsGiven)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString old = dir.filePath("list.seq");
    const QByteArray before("00:00:03\tfirst.pgw\tCut\t \r\n");
    ASSERT_TRUE(writeFileWhole(old, before).isEmpty());
    EXPECT_EQ(fileBytes(old), before);

    struct Case {
        const char* what;
        QString file;
        QByteArray content;
    };
    const Case cases[] = {
        {"a longer file over the old one", old, QByteArray(4096, 'x')},
        {"a file just past the limit", old, QByteArray(ShortWriteLimit + 1, 'y')},
        {"a new file", dir.filePath("new.seq"), QByteArray(1000, 'z')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ShortWriteRun run = runWithShortWrites([&] { return writeFileWhole(c.file, c.content); });
        ASSERT_TRUE(run.Finished);
        EXPECT_EQ(run.Report, ShortWriteError());
        EXPECT_EQ(fileBytes(old), before) << "the old file is kept byte for byte";
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"list.seq"})
            << "no temporary file, no empty new one";
    }

    // Without the limit the same writes land whole.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(writeFileWhole(c.file, c.content), QString());
        EXPECT_EQ(fileBytes(c.file), c.content);
    }
    // A folder that is not there is said too.
    EXPECT_FALSE(writeFileWhole(dir.filePath("missing/list.seq"), before).isEmpty());
}

} // namespace
