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

TEST(PageShortWrites, EveryWriterKeepsTheOldFileAndSaysWhy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TFailas page;
    page.ShowMessages = false;
    TClock clock;
    clock.SoundFile = QStringLiteral("/sounds/tick.wav");

    const std::vector<ShortWriteCase> writers{
        {"a page", dir.filePath("news.pgw"), [&] { return page.SavePage(dir.filePath("news.pgw")); },
         [&] {
             page.Title->Modified = true;
             page.Title->InsertPicture(QPoint(10, 10), "/pictures/logo.png");
             return page.SavePage(dir.filePath("news.pgw")) ? QStringLiteral("saved") : page.LastError();
         },
         QStringLiteral("%1: %2").arg(dir.filePath("news.pgw"), ShortWriteError())},
        {"a clock's hand shape", dir.filePath("hands.shp"),
         [&] { return clock.SaveShapeToFile(dir.filePath("hands.shp")); },
         [&] {
             clock.SoundFile = QStringLiteral("/sounds/a much longer name for the tick of the clock.wav");
             QString error;
             return clock.SaveShapeToFile(dir.filePath("hands.shp"), &error) ? QStringLiteral("saved") : error;
         },
         QStringLiteral("%1: %2").arg(dir.filePath("hands.shp"), ShortWriteError())},
    };
    expectEachWriterKeepsItsOldFile(writers);
    expectEachWriterLands(writers);
}

} // namespace
