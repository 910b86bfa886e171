// Which page the editor opens at start and whether it cuts it to air, for the ways the playout
// program, a shortcut or a user start it.
#include "editor/startup/EditorCommandLine.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// titleFile is the stored page, or nullopt when none is stored; page is the expected start page,
// empty for none, and cut the expected CutAtStart.
struct Case {
    const char* name;
    QStringList arguments;
    bool loadAtStartup;
    std::optional<QString> titleFile;
    QString page;
    bool cut;
};

TEST(EditorCommandLine, StartPageAndCutByTheFirstRuleThatApplies)
{
    // The set stands in for the disk: exists is passed to ChooseStartPage, so "/pages/gone.pgw"
    // counts as missing. "/pages/EDIT" exists so a real file named like a keyword can be tested.
    const std::set<QString> files {"/pages/My Page.pgw", "/pages/other.pgw", "/pages/EDIT"};
    const auto exists = [&](const QString& name) { return files.count(name) > 0; };
    const std::optional<QString> stored = QStringLiteral("/pages/stored.pgw");
    // '#' becomes a blank. EDIT and EDITHD are never taken as a page. "untitled" gives no page in
    // any case of letters. "/c" sets the cut in either case. A missing file falls back to the
    // stored page. Only the first two arguments are read: in the four-argument case the third,
    // "/C", leaves the cut off.
    const Case cases[] = {
        {"blanks passed as #", {"/pages/My#Page.pgw"}, true, stored, "/pages/My Page.pgw", false},
        {"file then EDIT", {"/pages/other.pgw", "EDIT"}, true, stored, "/pages/other.pgw", false},
        {"EDITHD then file", {"EDITHD", "/pages/other.pgw"}, true, stored, "/pages/other.pgw", false},
        {"EDIT alone loads the stored page", {"EDIT"}, true, stored, "/pages/stored.pgw", false},
        {"EDIT alone, load at start off", {"EDIT"}, false, stored, "", false},
        {"nothing stored", {}, true, std::nullopt, "", false},
        {"untitled beats the stored page", {"untitled"}, true, stored, "", false},
        {"untitled second", {"EDIT", "Untitled"}, true, stored, "", false},
        {"a file beats untitled", {"UNTITLED", "/pages/other.pgw"}, true, stored, "/pages/other.pgw", false},
        {"cut second, lower case", {"/pages/other.pgw", "/c"}, true, stored, "/pages/other.pgw", true},
        {"cut first", {"/C", "/pages/My#Page.pgw"}, true, stored, "/pages/My Page.pgw", true},
        {"a missing file falls through", {"/pages/gone.pgw"}, true, stored, "/pages/stored.pgw", false},
        {"only two arguments count", {"EDIT", "EDIT", "/C", "/pages/other.pgw"}, true, std::nullopt, "", false},
        // A page that happens to be called EDIT is still a page.
        {"a file named like a word", {"/pages/EDIT"}, false, std::nullopt, "/pages/EDIT", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EditorCommandLine line = ParseEditorCommandLine(c.arguments);
        EXPECT_EQ(ChooseStartPage(line, c.loadAtStartup, c.titleFile, exists), c.page);
        // The cut comes from the parsed line alone, whichever page is chosen.
        EXPECT_EQ(line.CutAtStart, c.cut);
    }
}

TEST(EditorCommandLine, FolderIsNotAPage)
{
    // The source folder exists but is not a page, so no page is chosen when the default existence
    // check is used.
    const EditorCommandLine line = ParseEditorCommandLine({QStringLiteral(OMBRIX_TEST_SOURCE_DIR)});
    EXPECT_EQ(ChooseStartPage(line, false, std::nullopt), QString());
}

} // namespace
