// The File menu's recent list: an edited name swaps with the first entry or pushes the others
// down, and the captions cut long folder parts around the name.
#include "editor/files/RecentFiles.h"

#include <gtest/gtest.h>

namespace {

using editor::RecentFiles;

TEST(RecentFiles, AddSwapsAKnownNameWithTheFirstAndPushesANewOneIn)
{
    const RecentFiles::Entries start {"/p/a.pgw", "/p/b.pgw", "/p/c.pgw", "/p/d.pgw"};
    const struct {
        const char* added;
        RecentFiles::Entries expected;
    } cases[] = {
        // Entry 3 becomes entry 1 and entry 1 takes its place; 2 and 4 stay.
        {"/p/c.pgw", {"/p/c.pgw", "/p/b.pgw", "/p/a.pgw", "/p/d.pgw"}},
        {"/p/a.pgw", start},
        {"/p/d.pgw", {"/p/d.pgw", "/p/b.pgw", "/p/c.pgw", "/p/a.pgw"}},
        // A new name: the oldest drops out.
        {"/p/e.pgw", {"/p/e.pgw", "/p/a.pgw", "/p/b.pgw", "/p/c.pgw"}},
        // Names are compared exactly, as the file systems here do.
        {"/p/A.pgw", {"/p/A.pgw", "/p/a.pgw", "/p/b.pgw", "/p/c.pgw"}},
        // A page never saved has no name and pushes nothing out.
        {"", start},
    };
    for (const auto& c : cases) {
        RecentFiles::Entries list = start;
        RecentFiles::Add(list, QString::fromUtf8(c.added));
        EXPECT_EQ(list, c.expected) << c.added;
    }

    RecentFiles::Entries empty;
    RecentFiles::Add(empty, "/p/a.pgw");
    RecentFiles::Add(empty, "/p/b.pgw");
    EXPECT_EQ(empty, (RecentFiles::Entries {"/p/b.pgw", "/p/a.pgw", "", ""}));
}

TEST(RecentFiles, ShortCaptionCutsLongFolderParts)
{
    const QString folder41 = QString(40, QLatin1Char('f')) + QLatin1Char('/');
    const QString longName = QString(45, QLatin1Char('n')) + QStringLiteral(".pgw");
    const struct {
        QString path;
        QString expected;
    } cases[] = {
        {"page.pgw", "page.pgw"},
        {"sub/page.pgw", "sub/page.pgw"},
        // 40 characters of folder are still shown whole.
        {QString(39, QLatin1Char('f')) + "/x.pgw", QString(39, QLatin1Char('f')) + "/x.pgw"},
        // Longer: the first 40 - length of the name characters, then ".../".
        {folder41 + "page.pgw", QString(32, QLatin1Char('f')) + ".../page.pgw"},
        // A name longer than 40 leaves none of the folder (not the whole folder).
        {folder41 + longName, ".../" + longName},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecentFiles::ShortCaption(c.path), c.expected) << c.path.toStdString();
}

TEST(RecentFiles, CaptionsAreRelativeToTheFirstFolderAndSkipMissingFiles)
{
    const RecentFiles::Entries list {"/shows/news/open.pgw", "/shows/news/close.pgw", "/gone/old.pgw",
                                     "/shows/sport/goal.pgw"};
    const auto captions = RecentFiles::Captions(list, [](const QString& name) { return !name.startsWith("/gone"); });
    EXPECT_EQ(captions[0], "&1 open.pgw");
    EXPECT_EQ(captions[1], "&2 close.pgw");
    EXPECT_EQ(captions[2], "") << "a missing file is hidden";
    EXPECT_EQ(captions[3], "&3 ../sport/goal.pgw") << "numbers count the shown items";

    // A damaged settings value longer than any path is not shown, whatever the disk says.
    const RecentFiles::Entries damaged {"/a/x.pgw", "/a/" + QString(RecentFiles::MaxPathChars, 'p'), "", ""};
    const auto hidden = RecentFiles::Captions(damaged, [](const QString&) { return true; });
    EXPECT_EQ(hidden[1], "");

    const RecentFiles::Entries sparse {"/a/x.pgw", "", "", ""};
    const auto one = RecentFiles::Captions(sparse, [](const QString&) { return true; });
    EXPECT_EQ(one, (std::array<QString, 4> {"&1 x.pgw", "", "", ""}));
}

} // namespace
