// The page's files on a full disk: a page (saved by hand, by the news window or by automation)
// and a clock's hand shape either land whole or the old file stays byte for byte, and the reason
// comes back for the one who saves to show or log.
#include "page/model/TFailas.h"
#include "page/model/TTitle.h"
#include "page/objects/TClock.h"

#include "support/ShortWrites.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace ombrix::test;

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(PageShortWrites, EveryWriterKeepsTheOldFileAndSaysWhy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TFailas page;
    page.ShowMessages = false;
    TClock clock;
    clock.SoundFile = QStringLiteral("/sounds/tick.wav");

    struct Writer {
        const char* what;
        QString file; // the file the writer replaces
        std::function<bool()> before; // makes the old file, in the test process
        std::function<QString()> write; // writes anew in the child, returns what was said
    };
    const Writer writers[] = {
        {"a page", dir.filePath("news.pgw"), [&] { return page.SavePage(dir.filePath("news.pgw")); },
         [&] {
             page.Title->Modified = true;
             page.Title->InsertPicture(QPoint(10, 10), "/pictures/logo.png");
             return page.SavePage(dir.filePath("news.pgw")) ? QStringLiteral("saved") : page.LastError();
         }},
        {"a clock's hand shape", dir.filePath("hands.shp"),
         [&] { return clock.SaveShapeToFile(dir.filePath("hands.shp")); },
         [&] {
             clock.SoundFile = QStringLiteral("/sounds/a much longer name for the tick of the clock.wav");
             QString error;
             return clock.SaveShapeToFile(dir.filePath("hands.shp"), &error) ? QStringLiteral("saved") : error;
         }},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.what);
        ASSERT_TRUE(w.before());
        const QByteArray before = bytesOf(w.file);
        ASSERT_GT(before.size(), ShortWriteLimit);
        const ShortWriteRun run = runWithShortWrites(w.write);
        ASSERT_TRUE(run.Finished) << run.Report.toStdString();
        EXPECT_TRUE(run.Report.contains(QStringLiteral("%1: %2").arg(w.file, ShortWriteError()))) << run.Report.toStdString();
        EXPECT_EQ(bytesOf(w.file), before) << "the old file is kept byte for byte";
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), &w - writers + 1)
            << "no temporary file is left";
    }
    // With room on the disk both land.
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.what);
        EXPECT_EQ(w.write(), QStringLiteral("saved"));
    }
}

} // namespace
