// The news line without a window: which groups and items a data file gives and in what order the
// providers hand them out, a data file rewritten while the feed is read, the fade step, and the
// ".news" set-up read from well-formed and from hostile files.
#include "air/news/NewsData.h"
#include "air/news/NewsFade.h"
#include "air/news/TMainNewsForm.h"
#include "air/news/TNewsFeed.h"
#include "air/news/TXMLSetup.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

const QByteArray SampleData = R"(<?xml version="1.0" encoding="utf-8"?>
<ArrayOfRunningLineClass xmlns:x="urn:x">
  <RunningLineClass><Title>A</Title><Show>true</Show>
    <Collection><string>a1</string><other>skip</other><x:string>a2</x:string></Collection></RunningLineClass>
  <RunningLineClass><Title>B</Title><Show>false</Show><Collection><string>b1</string></Collection></RunningLineClass>
  <RunningLineClass><Show>true</Show><Collection><string>no title</string></Collection></RunningLineClass>
  <RunningLineClass><Title>D</Title><Show>True</Show><Collection><string>d1</string></Collection></RunningLineClass>
  <Other><Title>C</Title><Show>true</Show><Collection><string>c1</string></Collection></Other>
</ArrayOfRunningLineClass>
)";

QStringList titles(const TNewsGroups& groups)
{
    QStringList out;
    for (const TNewsGroup& g : groups)
        out << g.Title;
    return out;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray dataOf(const QStringList& groupsAndItems)
{
    // "T:i1,i2" per group.
    QByteArray xml = "<Root>";
    for (const QString& g : groupsAndItems) {
        const QStringList parts = g.split(':');
        xml += "<RunningLineClass><Title>" + parts[0].toUtf8() + "</Title><Show>true</Show><Collection>";
        for (const QString& item : parts.value(1).split(',', Qt::SkipEmptyParts))
            xml += "<string>" + item.toUtf8() + "</string>";
        xml += "</Collection></RunningLineClass>";
    }
    return xml + "</Root>";
}

} // namespace

TEST(NewsData, ShownTitledGroupsInDocumentOrderWithTheirItems)
{
    const std::optional<TNewsGroups> groups = ParseNewsData(SampleData, TNewsPaths {});
    ASSERT_TRUE(groups);
    // B is not shown, the untitled group has no page, "True" is not "true"; siblings count
    // whatever their name.
    EXPECT_EQ(titles(*groups), QStringList({"A", "C"}));
    EXPECT_EQ((*groups)[0].Items, QStringList({"a1", "a2"}));
    EXPECT_EQ((*groups)[1].Items, QStringList({"c1"}));
}

TEST(NewsData, PathsAndTextLookup)
{
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(QByteArray("<r><a><p:b>x</p:b><b><c>deep</c></b></a><e/></r>")));
    const QDomElement root = doc.documentElement();
    EXPECT_EQ(FindNodeByPath(root, ""), root);
    EXPECT_EQ(FirstTextOf(FindNodeByPath(root, "a/b")), "x");           // first match, by local name
    EXPECT_TRUE(FindNodeByPath(root, "a/b/c").isNull());                 // the first "b" has no "c"
    EXPECT_TRUE(FindNodeByPath(root, "missing/a").isNull());
    EXPECT_EQ(FirstTextOf(FindNodeByPath(root, "e")), "");
}

TEST(NewsData, HostileFilesAreRefusedOrCapped)
{
    EXPECT_FALSE(ParseNewsData(SampleData.left(SampleData.size() / 2), TNewsPaths {}));  // cut off
    EXPECT_FALSE(ParseNewsData("", TNewsPaths {}));
    QByteArray deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<a>";
    EXPECT_FALSE(ParseNewsData(deep, TNewsPaths {}));

    QStringList many;
    for (int i = 0; i < NewsDataLimits::MaxGroups + 50; ++i)
        many << QStringLiteral("G%1:x").arg(i);
    const auto capped = ParseNewsData(dataOf(many), TNewsPaths {});
    ASSERT_TRUE(capped);
    EXPECT_EQ(int(capped->size()), NewsDataLimits::MaxGroups);

    const QString longItem(NewsDataLimits::MaxItemChars * 3, QLatin1Char('w'));
    const auto cut = ParseNewsData(dataOf({"L:" + longItem}), TNewsPaths {});
    ASSERT_TRUE(cut);
    EXPECT_EQ((*cut)[0].Items[0].size(), NewsDataLimits::MaxItemChars);

    QTemporaryDir dir;
    EXPECT_FALSE(ReadNewsDataFile(dir.path(), TNewsPaths {}));          // a folder
    EXPECT_FALSE(ReadNewsDataFile(dir.filePath("none.xml"), TNewsPaths {}));
}

TEST(NewsFeed, ItemsCycleThroughTheGroupsAndTheTitleFollowsTheFetchedItem)
{
    TNewsFeed feed;
    QString text = "kept";
    feed.NextItem(text);
    feed.GroupTitle(text);
    EXPECT_EQ(text, "kept");  // no groups: nothing to show, nothing replaced

    feed.SetGroups(*ParseNewsData(SampleData, TNewsPaths {}));
    feed.SetDivider("   ^R#^W  ", false);
    QStringList items, shownTitles;
    for (int i = 0; i < 4; ++i) {
        feed.NextItem(text);
        items << text;
        QString title;
        feed.GroupTitle(title);
        shownTitles << title;
    }
    EXPECT_EQ(items, QStringList({"a1   ^R#^W  ", "a2   ^R#^W  ", "c1   ^R#^W  ", "a1   ^R#^W  "}));
    EXPECT_EQ(shownTitles, QStringList({"A", "A", "C", "A"}));

    feed.SetDivider("/pics/dot.tga", true);
    feed.NextItem(text);
    EXPECT_EQ(text, "a2</pics/dot.tga>");
}

TEST(NewsFeed, NewListsKeepThePositionOrWrapAndEmptyGroupsArePassedOver)
{
    TNewsFeed feed;
    feed.SetGroups(*ParseNewsData(dataOf({"A:a1,a2", "B:b1,b2,b3"}), TNewsPaths {}));
    QString text;
    for (int i = 0; i < 4; ++i)
        feed.NextItem(text);
    EXPECT_EQ(text, "b2");

    // Same shape: the line goes on where it was.
    feed.SetGroups(*ParseNewsData(dataOf({"A:x1,x2", "B:y1,y2,y3"}), TNewsPaths {}));
    feed.NextItem(text);
    EXPECT_EQ(text, "y3");
    // Fewer groups: the next item starts again at the first group.
    feed.NextItem(text);
    feed.SetGroups(*ParseNewsData(dataOf({"A:n1"}), TNewsPaths {}));
    feed.NextItem(text);
    EXPECT_EQ(text, "n1");

    feed.SetGroups(*ParseNewsData(dataOf({"E:", "F:f1", "G:"}), TNewsPaths {}));
    feed.Reset();
    QStringList seen;
    for (int i = 0; i < 3; ++i) {
        feed.NextItem(text);
        seen << text;
    }
    EXPECT_EQ(seen, QStringList({"f1", "f1", "f1"}));
    feed.SetGroups(*ParseNewsData(dataOf({"E:", "G:"}), TNewsPaths {}));
    text = "kept";
    feed.NextItem(text);
    EXPECT_EQ(text, "kept");
}

TEST(NewsFeed, ReadersNeverSeeAListBeingReplaced)
{
    // The providers run on the player's thread while the GUI thread installs new lists.
    TNewsFeed feed;
    feed.SetGroups(*ParseNewsData(dataOf({"A:a1,a2,a3"}), TNewsPaths {}));
    std::atomic<bool> stop {false};
    std::atomic<int> bad {0};
    std::thread reader([&] {
        while (!stop) {
            // Between the two calls the list may shrink under the position: the title then stays.
            QString text, title = "kept";
            feed.NextItem(text);
            feed.GroupTitle(title);
            if (!QStringList({"a1", "a2", "a3", "b1", "c1"}).contains(text)
                || !QStringList({"A", "B", "C", "kept"}).contains(title))
                ++bad;
        }
    });
    for (int i = 0; i < 2000; ++i)
        feed.SetGroups(*ParseNewsData(dataOf(i % 2 ? QStringList {"A:a1,a2,a3", "B:b1"} : QStringList {"C:c1"}),
                                      TNewsPaths {}));
    stop = true;
    reader.join();
    EXPECT_EQ(bad, 0);
}

TEST(NewsFade, StepFromMixingTime)
{
    struct Case {
        int mixing;
        int step;
    };
    const Case cases[] = {
        {25, -5},   // 5.12
        {0, 0},     // no fade
        {-3, 0},
        {1, -127},  // 128 does not fit the signed step: the largest that does
        {3, -43},   // 42.67
        {256, -1},  // 0.5 rounds to even 0: a fade that never moved would never end
        {100, -1},
        {51, -3},   // 2.51
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NewsFade::FadeOutStep(c.mixing), c.step) << c.mixing;
        EXPECT_EQ(NewsFade::FadeInStep(c.mixing), -c.step) << c.mixing;
    }
    // 26 frames of two steps each take about a second at 25 frames a second, and less than half
    // a second at 59.94: the wait gives the fade its own time at the output's rate, and not much more.
    const int at25 = NewsFade::WaitLimitMs(-5, TFrameRate {25, 1});
    EXPECT_GT(at25, 26 * 40);
    EXPECT_LT(at25, 5000);
    const int at5994 = NewsFade::WaitLimitMs(-5, TFrameRate {60000, 1001});
    EXPECT_GT(at5994, 26 * 1001 / 60);
    EXPECT_LT(at5994, at25 - 26 * (40 - 17));
}

class NewsSetupTest : public ::testing::Test {
protected:
    QString write(const QByteArray& body)
    {
        const QString path = dir_.filePath("line.news");
        writeFile(path, body);
        return path;
    }
    QTemporaryDir dir_;
};

TEST_F(NewsSetupTest, DefaultsWithoutAFile)
{
    TXMLSetup setup;
    const TNewsSetupEdits edits = setup.Load(dir_.filePath("missing.news"));
    EXPECT_FALSE(edits.DataFile || edits.NewsFile || edits.FirstFile || edits.Divider || edits.Layer);
    EXPECT_EQ(setup.DataFileName(), "Lines.xml");
    EXPECT_EQ(setup.GroupNode(), "RunningLineClass");
    EXPECT_EQ(setup.MessageNode(), "Collection/string");
    EXPECT_EQ(setup.NewsDivider(), "   ^R#^W  ");
    EXPECT_EQ(setup.MixingTime(), 25);
    EXPECT_EQ(setup.Value("TitleSetup/NewsTitle/FileName"), "NewsTitle.pgw");
    EXPECT_EQ(setup.Document().documentElement().attribute("Name"), "News Setup");
}

TEST_F(NewsSetupTest, FileOverlaysTheDefaultsWithPathsFromItsFolder)
{
    writeFile(dir_.filePath("dot.tga"), "x");
    const QString before = QDir::currentPath();
    TXMLSetup setup;
    const TNewsSetupEdits edits = setup.Load(write(R"(<?xml version="1.0" encoding="utf-8"?>
<Setup Name="News Setup" Version="1.0">
  <XMLSetup><FileName>feed/news.xml</FileName><GroupNode>G</GroupNode><TitleNode>T</TitleNode>
    <ShowNode>S</ShowNode><MessageNode>M/i</MessageNode><Unknown>u</Unknown></XMLSetup>
  <TitleSetup><MixingTime>10</MixingTime><Layer>2</Layer><GroupField>Head</GroupField>
    <NewsField>Crawl</NewsField><NewsDivider>dot.tga</NewsDivider>
    <FirstTitle><FileName>first.pgw</FileName></FirstTitle>
    <NewsTitle><FileName>loop.pgw</FileName>
      <Field Name="Text"><textvalue>hello</textvalue><picture/><bad><x/></bad></Field>
      <Field><textvalue>no name</textvalue></Field></NewsTitle></TitleSetup>
</Setup>)"));
    EXPECT_EQ(QDir::currentPath(), before);  // relative names never move the process
    EXPECT_TRUE(edits.Problems.isEmpty()) << edits.Problems.join('\n').toStdString();
    const QDir folder(dir_.path());
    EXPECT_EQ(edits.DataFile, QDir::cleanPath(folder.filePath("feed/news.xml")));
    EXPECT_EQ(edits.FirstFile, folder.filePath("first.pgw"));
    EXPECT_EQ(edits.NewsFile, folder.filePath("loop.pgw"));
    EXPECT_EQ(edits.Divider, folder.filePath("dot.tga"));  // an existing picture: its full path
    EXPECT_EQ(edits.Layer, 2);
    EXPECT_EQ(setup.GroupNode(), "G");
    EXPECT_EQ(setup.TitleNode(), "T");
    EXPECT_EQ(setup.ShowNode(), "S");
    EXPECT_EQ(setup.MessageNode(), "M/i");
    EXPECT_EQ(setup.MixingTime(), 10);
    EXPECT_EQ(setup.GroupField(), "Head");
    EXPECT_EQ(setup.NewsField(), "Crawl");
    ASSERT_EQ(edits.NewsRows.size(), 2u);
    EXPECT_EQ(edits.NewsRows[0].Field, "Text");
    EXPECT_EQ(edits.NewsRows[0].Property, "textvalue");
    EXPECT_EQ(edits.NewsRows[0].Value, "hello");
    EXPECT_EQ(edits.NewsRows[1].Property, "picture");
    EXPECT_EQ(edits.NewsRows[1].Value, "");

    // The document in memory is itself a set-up: read back, it gives the same configuration.
    const QString copy = dir_.filePath("copy.news");
    writeFile(copy, setup.Document().toByteArray());
    TXMLSetup again;
    const TNewsSetupEdits copied = again.Load(copy);
    EXPECT_TRUE(copied.Problems.isEmpty());
    for (const char* path : {"XMLSetup/FileName", "XMLSetup/GroupNode", "XMLSetup/TitleNode", "XMLSetup/ShowNode",
                             "XMLSetup/MessageNode", "TitleSetup/MixingTime", "TitleSetup/Layer",
                             "TitleSetup/GroupField", "TitleSetup/NewsField", "TitleSetup/NewsDivider",
                             "TitleSetup/FirstTitle/FileName", "TitleSetup/NewsTitle/FileName"})
        EXPECT_EQ(again.Value(path), setup.Value(path)) << path;
    EXPECT_EQ(copied.DataFile, edits.DataFile);
    EXPECT_EQ(copied.NewsFile, edits.NewsFile);
    EXPECT_EQ(copied.Layer, edits.Layer);
}

TEST_F(NewsSetupTest, HostileValuesAreRangeCheckedAndTheRestStillApplies)
{
    struct Case {
        const char* mixing;
        int expectMixing;
        const char* layer;
        std::optional<int> expectLayer;
        bool readOn;  // the elements after Layer are still taken
    };
    const Case cases[] = {
        {"abc", 25, "7", 3, true},
        {"-5", 25, "-2", 0, true},
        {"99999999999", 25, "99999999999", std::nullopt, false},
        {"1e3", 25, "1.5", std::nullopt, false},
        {"251", 25, "x", std::nullopt, false},
        {" 40 ", 40, "3", 3, true},
    };
    for (const Case& c : cases) {
        TXMLSetup setup;
        const TNewsSetupEdits edits = setup.Load(write(QByteArray("<Setup><TitleSetup><MixingTime>") + c.mixing
            + "</MixingTime><Layer>" + c.layer + "</Layer><NewsField>After</NewsField></TitleSetup></Setup>"));
        EXPECT_EQ(setup.MixingTime(), c.expectMixing) << c.mixing;
        EXPECT_EQ(edits.Layer, c.expectLayer) << c.layer;
        EXPECT_EQ(setup.NewsField(), c.readOn ? "After" : "Text") << c.layer;
        EXPECT_GE(setup.Layer(), 0);
        EXPECT_LE(setup.Layer(), 3);
    }
}

TEST_F(NewsSetupTest, BrokenOrHugeFilesLeaveTheDefaults)
{
    QByteArray rows = "<Setup><TitleSetup><NewsTitle><Field Name=\"f\">";
    for (int i = 0; i < NewsSetupLimits::MaxFieldRows * 4; ++i)
        rows += "<textvalue>v</textvalue>";
    rows += "</Field></NewsTitle></TitleSetup></Setup>";
    TXMLSetup capped;
    const TNewsSetupEdits many = capped.Load(write(rows));
    EXPECT_EQ(int(many.NewsRows.size()), NewsSetupLimits::MaxFieldRows);
    EXPECT_FALSE(many.Problems.isEmpty());

    const QByteArray broken[] = {
        "<Setup><TitleSetup><MixingTime>5</MixingTime><NewsField>X",  // truncated
        QByteArray(NewsSetupLimits::MaxFileBytes + 10, ' ') + "<Setup/>",
        "not xml at all",
    };
    for (const QByteArray& body : broken) {
        TXMLSetup setup;
        const TNewsSetupEdits edits = setup.Load(write(body));
        EXPECT_FALSE(edits.Problems.isEmpty());
        EXPECT_EQ(setup.MixingTime(), 25);
        EXPECT_EQ(setup.NewsField(), "Text");
    }
}

TEST(NewsEngine, DataFileRewrittenWhileRunningReplacesTheGroups)
{
    QTemporaryDir dir;
    const QString data = dir.filePath("Lines.xml");
    writeFile(data, dataOf({"A:a1", "B:b1"}));
    writeFile(dir.filePath("show.news"), "<Setup/>");  // every default: "Lines.xml" beside it

    TMainNewsForm engine;
    engine.LoadSetup(dir.filePath("show.news"));
    // Without the FileName element the data file is not put into the edit; the engine reads what
    // the edit names.
    engine.EditXMLFile = data;
    engine.XMLFileChange();
    ASSERT_EQ(titles(*engine.Feed().Groups()), QStringList({"A", "B"}));

    writeFile(dir.filePath("show2.news"), "<Setup><XMLSetup><FileName>Lines.xml</FileName></XMLSetup></Setup>");
    engine.LoadSetup(dir.filePath("show2.news"));
    EXPECT_EQ(engine.EditXMLFile, data);
    int changes = 0;
    QObject::connect(&engine, &TMainNewsForm::GroupsChanged, [&] { ++changes; });

    // Written in place.
    writeFile(data, dataOf({"C:c1"}));
    EXPECT_TRUE(ombrix::test::waitFor([&] { return titles(*engine.Feed().Groups()) == QStringList({"C"}); }));

    // Half written: what is on air stays.
    writeFile(data, dataOf({"D:d1"}).left(20));
    ombrix::test::waitFor([] { return false; }, 500);
    EXPECT_EQ(titles(*engine.Feed().Groups()), QStringList({"C"}));

    // Replaced by rename, as editors save, twice: the watcher follows the new file each time.
    for (const char* title : {"E", "F"}) {
        QSaveFile save(data);
        ASSERT_TRUE(save.open(QIODevice::WriteOnly));
        save.write(dataOf({QString::fromLatin1(title) + ":x"}));
        ASSERT_TRUE(save.commit());
        EXPECT_TRUE(ombrix::test::waitFor(
            [&] { return titles(*engine.Feed().Groups()) == QStringList({QString::fromLatin1(title)}); }))
            << title;
    }
    EXPECT_GE(changes, 3);
}

// The set-up names a data file in a folder that is not there yet (a share mounted later, a feed
// that has not written yet): once the folder and the file appear, the news line reads them, and
// later edits reach the items the line hands out.
TEST(NewsEngine, DataFileInAFolderThatAppearsLaterIsReadOnceItIsWritten)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("show.news"), "<Setup><XMLSetup><FileName>feed/Lines.xml</FileName></XMLSetup></Setup>");
    TMainNewsForm engine;
    engine.LoadSetup(dir.filePath("show.news"));
    const QString data = dir.filePath("feed/Lines.xml");
    ASSERT_EQ(engine.EditXMLFile, data);
    EXPECT_TRUE(engine.Feed().Groups()->empty());

    ASSERT_TRUE(QDir(dir.path()).mkdir("feed"));
    writeFile(data, dataOf({"A:a1,a2"}));
    EXPECT_TRUE(ombrix::test::waitFor([&] { return titles(*engine.Feed().Groups()) == QStringList({"A"}); }, 10000));

    const auto nextItems = [&](int count) {
        QStringList items;
        for (int i = 0; i < count; ++i) {
            QString text;
            engine.Feed().NextItem(text);
            items << text.left(text.indexOf(u' '));
        }
        return items;
    };
    engine.Feed().Reset();
    EXPECT_EQ(nextItems(2), QStringList({"a1", "a2"}));

    // Edited in place, then saved by rename: each edit reaches the line.
    writeFile(data, dataOf({"B:b1"}));
    ASSERT_TRUE(ombrix::test::waitFor([&] { return titles(*engine.Feed().Groups()) == QStringList({"B"}); }));
    EXPECT_EQ(nextItems(2), QStringList({"b1", "b1"}));
    QSaveFile save(data);
    ASSERT_TRUE(save.open(QIODevice::WriteOnly));
    save.write(dataOf({"C:c1,c2"}));
    ASSERT_TRUE(save.commit());
    ASSERT_TRUE(ombrix::test::waitFor([&] { return titles(*engine.Feed().Groups()) == QStringList({"C"}); }));
    // The line goes on from where it was: the second item of the first group, then round.
    EXPECT_EQ(nextItems(2), QStringList({"c2", "c1"}));
}

TEST(NewsEngine, StartWithoutALoopPageStartsNothing)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("show.news"), "<Setup><TitleSetup><NewsTitle><FileName>none.pgw</FileName></NewsTitle></TitleSetup></Setup>");
    TMainNewsForm engine;
    engine.LoadSetup(dir.filePath("show.news"));
    EXPECT_FALSE(engine.Start());
    EXPECT_FALSE(engine.IsPlaying());
    bool done = false;
    engine.Stop([&] { done = true; });
    EXPECT_TRUE(done);
}
