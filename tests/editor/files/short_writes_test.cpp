// The editor's own files on a full disk: a style file and a layer project either land whole or
// the old file stays byte for byte, and the reason comes back for the window's box. (Pages and
// their recovery copies are written by the page's own writer, tested with the page.)
#include "editor/files/LayerProject.h"
#include "editor/styles/StyleFile.h"
#include "medialib/text/TNewFontDialog.h"

#include "support/ShortWrites.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace ombrix::test;

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(EditorShortWrites, EveryWriterKeepsTheOldFileAndSaysWhy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TNewFontDialog style;
    const std::vector<editor::LayerProject::Entry> oldLayers{{0, "/pages/news.pgw"}};
    const std::vector<editor::LayerProject::Entry> newLayers{{0, "/pages/news.pgw"}, {2, "/pages/weather.pgw"}};

    struct Writer {
        const char* what;
        QString file; // the file the writer replaces
        std::function<bool()> before; // makes the old file, in the test process
        std::function<QString()> write; // writes anew in the child, returns what was said
    };
    const Writer writers[] = {
        {"a style file", dir.filePath("title.sti"), [&] { return styles::SaveStyleFile(style, dir.filePath("title.sti")); },
         [&] {
             QString error;
             return styles::SaveStyleFile(style, dir.filePath("title.sti"), &error) ? QStringLiteral("saved") : error;
         }},
        {"a layer project", dir.filePath("show.lpr"),
         [&] { return editor::LayerProject::Save(dir.filePath("show.lpr"), oldLayers, nullptr); },
         [&] {
             QString error;
             return editor::LayerProject::Save(dir.filePath("show.lpr"), newLayers, &error) ? QStringLiteral("saved")
                                                                                            : error;
         }},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.what);
        ASSERT_TRUE(w.before());
        const QByteArray before = bytesOf(w.file);
        ASSERT_GT(before.size(), ShortWriteLimit);
        const ShortWriteRun run = runWithShortWrites(w.write);
        ASSERT_TRUE(run.Finished) << run.Report.toStdString();
        EXPECT_TRUE(run.Report.contains(ShortWriteError())) << run.Report.toStdString();
        EXPECT_EQ(bytesOf(w.file), before) << "the old file is kept byte for byte";
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), &w - writers + 1)
            << "no temporary file is left";
    }
    // With room on the disk both land.
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.what);
        EXPECT_EQ(w.write(), QStringLiteral("saved"));
    }
    std::vector<editor::LayerProject::Entry> read;
    ASSERT_TRUE(editor::LayerProject::Load(dir.filePath("show.lpr"), read));
    EXPECT_EQ(read, newLayers);
}

} // namespace
