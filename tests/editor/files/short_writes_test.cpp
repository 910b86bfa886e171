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

TEST(EditorShortWrites, EveryWriterKeepsTheOldFileAndSaysWhy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TNewFontDialog style;
    const std::vector<editor::LayerProject::Entry> oldLayers{{0, "/pages/news.pgw"}};
    const std::vector<editor::LayerProject::Entry> newLayers{{0, "/pages/news.pgw"}, {2, "/pages/weather.pgw"}};

    const std::vector<ShortWriteCase> writers{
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
    expectEachWriterKeepsItsOldFile(writers);
    expectEachWriterLands(writers);
    std::vector<editor::LayerProject::Entry> read;
    ASSERT_TRUE(editor::LayerProject::Load(dir.filePath("show.lpr"), read));
    EXPECT_EQ(read, newLayers);
}

} // namespace
