// The news window on layers of this test's own: it writes the loop page into its layer with the
// fields fed item after item, fades the level out through the compositor's steps when closed and
// gives the layer back at its old level, ends without a compositor too, and waits for "On Air"
// when opened held.
#include "air/news/TMainNewsForm.h"
#include "air/news/TNewsFeed.h"
#include "air/news/TNewsForm.h"
#include "air/news/TNewsPlayer.h"
#include "medialib/layers/ProgramLayers.h"
#include "medialib/layers/TMemoryLayer.h"
#include "players/animation/AnimationHooks.h"
#include "page/fields/FieldType.h"
#include "page/model/TFailas.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"
#include "page/text/TextTags.h"
#include "support/LayerReader.h"
#include "support/Marker.h"
#include "support/OutputLayers.h"
#include "support/ShortWrites.h"
#include "support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

namespace {

constexpr int W = 720;
constexpr int H = 576;

// Stands in for the control panel: consumes slots and steps running level fades, per frame.
// OnFrame, when given, sees each slot as it is taken.
class FakeCompositor {
public:
    explicit FakeCompositor(TMemoryLayer& layer, std::function<void(const std::uint8_t*)> onFrame = {})
        : reader_(layer, options(std::move(onFrame)))
    {
    }
    std::atomic<int> lowest {255};
    std::atomic<int> steps {0};

private:
    ombrix::test::LayerReader::Options options(std::function<void(const std::uint8_t*)> onFrame)
    {
        ombrix::test::LayerReader::Options o;
        o.PaceMs = 2;
        o.OnSlot = std::move(onFrame);
        o.OnPoll = [this](TMemoryLayer& layer) {
            if (layer.GetLevelFading()) {
                steps = layer.GetLevelStep();
                layer.StepLevel();
                lowest = std::min<int>(lowest, layer.GetLevel());
            }
        };
        return o;
    }

    ombrix::test::LayerReader reader_; // last: it stops before the counters go
};

// A digest of a rectangle of a slot: tells one picture of a field from another.
QByteArray rectDigest(const std::uint8_t* slot, const QRect& r)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (int y = r.top(); y <= r.bottom(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(slot) + std::size_t(y) * LayerLayout::RowStride
                                        + std::size_t(r.left()) * 4,
            r.width() * 4));
    return hash.result();
}

class NewsWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(ombrix::test::openOutputLayers(W, H));
        RegisterNewsPlayer();
    }
    static void TearDownTestSuite()
    {
        RegisterPlayerCreator(TPlayerKind::News, {});
        CloseOutputLayers();
    }
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        for (int n = 0; n < ProgramLayers::Count; ++n) {
            TMemoryLayer& l = layer(n);
            ASSERT_TRUE(l.IsValid());
            l.SetOnAir(0);
            l.SetLevel(255);
            l.SetLevelEnabled(0);
            l.SetLevelFading(0);
        }
        // The loop page: an opaque green page with the group and news fields on it.
        TFailas file;
        file.ShowMessages = false;
        file.Title->TopFonas.SetRGBA(0, 200, 0, 255);
        file.Title->BottomFonas.SetRGBA(0, 200, 0, 255);
        file.Title->InsertField(QRect(10, 10, 300, 40), nullptr)->Field()->Name = "group";
        file.Title->InsertField(QRect(10, 100, 600, 40), nullptr)->Field()->Name = "Text";
        ASSERT_TRUE(file.SavePage(dir_.filePath("loop.pgw"))) << file.LastError().toStdString();
        write("Lines.xml", "<R><RunningLineClass><Title>A</Title><Show>true</Show><Collection><string>a1</string>"
                           "<string>a2</string></Collection></RunningLineClass><RunningLineClass><Title>C</Title>"
                           "<Show>true</Show><Collection><string>c1</string></Collection></RunningLineClass></R>");
    }
    void TearDown() override
    {
        const auto left = OpenPlayers();
        for (TPlayerWindow* player : left)
            delete player;
    }
    static TMemoryLayer& layer(int n) { return *OutputLayers[std::size_t(n)]; }
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile file(dir_.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    QString setup(const QByteArray& titleSetup)
    {
        write("line.news", "<Setup Name=\"News Setup\" Version=\"1.0\"><XMLSetup><FileName>Lines.xml</FileName>"
                           "</XMLSetup><TitleSetup>" + titleSetup + "<NewsTitle><FileName>loop.pgw</FileName>"
                           "</NewsTitle></TitleSetup></Setup>");
        return dir_.filePath("line.news");
    }
    TNewsForm* open(const QString& file, int layerNumber, bool held)
    {
        TPlayerRequest request;
        request.Kind = TPlayerKind::News;
        request.FileName = file;
        request.Layer = layerNumber;
        request.HeldAtStart = true;  // started here, so the test knows when
        request.OnStartPlay = [this](TPlayerWindow* player) {
            ++started_;
            startedLayer_ = player->Layer();
        };
        request.OnEndPlay = [this](QWidget*) { ++ended_; };
        QString error;
        auto* window = dynamic_cast<TNewsForm*>(OpenPlayer(request, &error));
        EXPECT_TRUE(window) << error.toStdString();
        if (window && !held)
            window->btOnAir->click();
        return window;
    }

    // Plays a news line with a red first page before the green loop page and checks the layer goes
    // from one picture straight to the other.
    void playFirstThenLoop(int firstPageLimitMs)
    {
        ended_ = 0;
        {
            TFailas file;
            file.ShowMessages = false;
            file.Title->TopFonas.SetRGBA(200, 0, 0, 255);
            file.Title->BottomFonas.SetRGBA(200, 0, 0, 255);
            file.Title->InsertField(QRect(10, 10, 300, 40), nullptr)->Field()->SetText("Opening");
            ASSERT_TRUE(file.SavePage(dir_.filePath("first.pgw"))) << file.LastError().toStdString();
        }
        std::mutex mutex;
        std::vector<std::uint32_t> corners;   // the corner pixel of each frame, repeats left out
        TNewsForm* window = open(setup("<Layer>3</Layer><FirstTitle><FileName>first.pgw</FileName></FirstTitle>"), 3, true);
        ASSERT_TRUE(window);
        window->Engine().FirstPageLimitMs = firstPageLimitMs;
        bool wentOff = false;   // sampled while waiting, once the layer has been seen on air
        bool seenOnAir = false; // (a page's first frame is published a moment before the layer goes on air)
        // Frames an earlier test left ready on the layer are not this play's.
        for (int n = 0; n < 8 && layer(3).TakeNextFrame() >= 0; ++n) {
        }
        FakeCompositor compositor(layer(3), [&](const std::uint8_t* slot) {
            const std::uint32_t corner = reinterpret_cast<const std::uint32_t*>(slot + std::size_t(H - 5) * LayerLayout::RowStride)[W - 5];
            std::lock_guard lock(mutex);
            if (corners.empty() || corners.back() != corner)
                corners.push_back(corner);
        });
        window->btOnAir->click();
        ASSERT_TRUE(ombrix::test::waitFor([&] {
            {
                std::lock_guard lock(mutex);
                const bool onAir = layer(3).GetOnAir() != 0;
                if (!onAir && seenOnAir)
                    wentOff = true;
                seenOnAir = seenOnAir || onAir;
            }
            TNewsPlayer* player = window->Engine().Player();
            return player && !player->PlayingFirstPage() && player->FramesWritten() >= 3;
        }));
        window->Close();
        ASSERT_TRUE(ombrix::test::waitFor([&] { return ended_ == 1; }, 10000));
        EXPECT_EQ(layer(3).GetOnAir(), 0);

        std::lock_guard lock(mutex);
        ASSERT_GE(corners.size(), 2u);
        EXPECT_EQ(corners[0], 0xFFC80000u);   // the first page
        EXPECT_EQ(corners[1], 0xFF00C800u);   // then the loop page, with nothing between
        EXPECT_FALSE(wentOff);
    }

    QTemporaryDir dir_;
    int started_ = 0;
    int startedLayer_ = -1;
    int ended_ = 0;
};

} // namespace

TEST_F(NewsWindowTest, PlaysTheFedPageThenFadesOutAndRestoresTheLevel)
{
    TNewsForm* window = open(setup("<MixingTime>25</MixingTime><Layer>1</Layer>"), 1, false);
    ASSERT_TRUE(window);
    TMemoryLayer& target = layer(1);
    FakeCompositor compositor(target);
    EXPECT_EQ(started_, 1);
    EXPECT_FALSE(window->btOnAir->isEnabled());
    ASSERT_TRUE(ombrix::test::waitFor([&] {
        TNewsPlayer* player = window->Engine().Player();
        return player && player->FramesWritten() >= 4;
    }));
    EXPECT_EQ(target.GetOnAir(), 1);
    EXPECT_EQ(ombrix::test::lastWrittenPixel(target, W - 5, H - 5), 0xFF00C800u);
    // The news field took items: after a1 and a2 the line is in group C or beyond.
    TNewsFeed& feed = window->Engine().Feed();
    EXPECT_TRUE(feed.GroupPosition() > 0 || feed.ItemPosition() > 0);

    window->Close();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return ended_ == 1; }, 10000));
    EXPECT_EQ(compositor.steps, -5);
    EXPECT_EQ(compositor.lowest, 0);
    EXPECT_EQ(target.GetLevel(), 255);
    EXPECT_EQ(target.GetLevelEnabled(), 0);
    EXPECT_EQ(target.GetLevelFading(), 0);
    EXPECT_EQ(target.GetOnAir(), 0);
    EXPECT_TRUE(ombrix::test::waitFor([] { return OpenPlayers().empty(); }));
}

TEST_F(NewsWindowTest, EndsWithoutACompositorAndTheSetUpLayerWins)
{
    struct Case {
        const char* titleSetup;
        int requestLayer;
        int playLayer;
    };
    // With a fade and nobody stepping it the wait ends at its bound; MixingTime 0 does not fade.
    const Case cases[] = {
        {"<MixingTime>0</MixingTime><Layer>7</Layer>", 1, 3},
        {"<MixingTime>25</MixingTime>", 2, 2},
    };
    for (const Case& c : cases) {
        ended_ = 0;
        TNewsForm* window = open(setup(c.titleSetup), c.requestLayer, false);
        ASSERT_TRUE(window);
        EXPECT_EQ(window->Layer(), c.playLayer);
        EXPECT_EQ(startedLayer_, c.playLayer);  // the layer released is the one played on
        ASSERT_TRUE(ombrix::test::waitFor([&] { return layer(c.playLayer).GetOnAir() == 1; }));
        // The fade's wait runs on timers: closing returns at once and the window keeps answering.
        // Nobody steps the level, so a close that waited would come back after the wait's bound
        // (over two and a half seconds), with the layer already off air.
        const bool fades = QByteArray(c.titleSetup).contains("<MixingTime>25<");
        QElapsedTimer clock;
        clock.start();
        window->Close();
        if (fades) {
            EXPECT_EQ(layer(c.playLayer).GetOnAir(), 1) << "the close waited for the fade";
        }
        EXPECT_LT(clock.elapsed(), 2000);
        ASSERT_TRUE(ombrix::test::waitFor([&] { return ended_ == 1; }, 10000)) << c.titleSetup;
        EXPECT_EQ(layer(c.playLayer).GetOnAir(), 0);
        EXPECT_EQ(layer(c.playLayer).GetLevel(), 255);
        ASSERT_TRUE(ombrix::test::waitFor([] { return OpenPlayers().empty(); }));
    }
}

TEST_F(NewsWindowTest, HeldWindowWaitsForOnAirAndAMissingLoopPageStartsNothing)
{
    TNewsForm* window = open(setup("<Layer>0</Layer>"), 0, true);
    ASSERT_TRUE(window);
    window->StartHeld();  // a GPI start does not start a held news line
    // A start it posted would run before a call posted behind it.
    ASSERT_TRUE(ombrix::test::passQueuedMarker("a call posted behind the held start", window));
    EXPECT_FALSE(window->Engine().IsPlaying());
    EXPECT_EQ(started_, 0);
    window->Close();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return ended_ == 1; }));

    QFile::remove(dir_.filePath("loop.pgw"));
    window = open(setup("<Layer>0</Layer>"), 0, false);
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->Engine().IsPlaying());
    EXPECT_FALSE(window->btOnAir->isEnabled());
    EXPECT_EQ(layer(0).GetOnAir(), 0);
    window->Close();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return ended_ == 2; }));
}

TEST(NewsFields, BindingFeedsTheNamedFieldsAndTheNewsNameWins)
{
    TTitle page;
    FieldType* group = page.InsertField(QRect(0, 0, 100, 30), nullptr)->Field();
    FieldType* news = page.InsertField(QRect(0, 40, 100, 30), nullptr)->Field();
    FieldType* other = page.InsertField(QRect(0, 80, 100, 30), nullptr)->Field();
    group->Name = "GROUP";
    news->Name = "text";
    other->Name = "Other";
    TNewsFeed feed;
    feed.SetGroups({{"A", {"a1"}}});
    EXPECT_EQ(TNewsPlayer::BindNewsFields(page, feed, "Group", "Text"), 2);
    QString text;
    news->OnGetValue(news, text);
    EXPECT_EQ(text, "a1");
    group->OnGetValue(group, text);
    EXPECT_EQ(text, "A");
    EXPECT_FALSE(other->OnGetValue);

    // Both names the same: the field gets the items.
    TNewsFeed same;
    same.SetGroups({{"T", {"i1"}}});
    EXPECT_EQ(TNewsPlayer::BindNewsFields(page, same, "Group", "Group"), 1);
    group->OnGetValue(group, text);
    EXPECT_EQ(text, "i1");
}

namespace {

// A loop page with one field "Headline" reading "old", and a news set-up beside it in the folder,
// whose loop title's rows are Rows.
void writeLoopPageAndSetup(const QTemporaryDir& dir, const char* rows)
{
    TFailas file;
    file.ShowMessages = false;
    FieldType* field = file.Title->InsertField(QRect(0, 0, 200, 40), nullptr)->Field();
    field->Name = "Headline";
    field->SetText("old");
    ASSERT_TRUE(file.SavePage(dir.filePath("loop.pgw")));
    ombrix::test::writeTestFile(dir.path(), QStringLiteral("line.news"),
        QByteArray("<Setup><TitleSetup><NewsTitle><FileName>loop.pgw</FileName>") + rows + "</NewsTitle></TitleSetup></Setup>");
}

} // namespace

TEST(NewsFields, SetUpRowsAreWrittenIntoThePageFileOnlyWhenTheyChangeIt)
{
    QTemporaryDir dir;
    ASSERT_NO_FATAL_FAILURE(writeLoopPageAndSetup(dir,
        "<Field Name=\"headline\"><textvalue>new text</textvalue><source>feed.ini</source></Field>"
        "<Field Name=\"Nobody\"><textvalue>x</textvalue></Field>"));
    const QString loop = dir.filePath("loop.pgw");
    const QString news = dir.filePath("line.news");

    const auto read = [&] {
        TFailas file;
        file.ShowMessages = false;
        EXPECT_TRUE(file.LoadPage(loop));
        FieldType* field = file.Title->Objects().value(0)->Field();
        return std::make_pair(field->GetText(), QString::fromLatin1(field->Source));
    };
    {
        TMainNewsForm engine;
        engine.LoadSetup(news);
    }
    EXPECT_EQ(read(), std::make_pair(QString("new text"), QString("feed.ini")));

    // Already holding the values: the file is left alone.
    const QByteArray before = ombrix::test::fileBytes(loop);
    const QDateTime stamp = QFileInfo(loop).lastModified();
    {
        TMainNewsForm engine;
        engine.LoadSetup(news);
    }
    EXPECT_EQ(QFileInfo(loop).lastModified(), stamp);
    QFile again(loop);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), before);
}

// On a full disk the set-up's field changes leave the page byte for byte as it was, and the news
// window is told, for its self-closing notice, not only the log.
TEST(NewsFields, SetUpRowsThatCannotBeSavedKeepThePageAndAreSaid)
{
    QTemporaryDir dir;
    ASSERT_NO_FATAL_FAILURE(
        writeLoopPageAndSetup(dir, "<Field Name=\"headline\"><textvalue>new text</textvalue></Field>"));
    const QString loop = dir.filePath("loop.pgw");
    const QString news = dir.filePath("line.news");
    const QByteArray before = ombrix::test::fileBytes(loop);
    ASSERT_GT(before.size(), ombrix::test::ShortWriteLimit);

    const ombrix::test::ShortWriteRun run = ombrix::test::runWithShortWrites([&] {
        TMainNewsForm engine;
        QStringList said;
        QObject::connect(&engine, &TMainNewsForm::Problem, [&](const QString& text) { said.append(text); });
        engine.LoadSetup(news);
        return said.join(u'\n');
    });
    ASSERT_TRUE(run.Finished) << run.Report.toStdString();
    EXPECT_TRUE(run.Report.contains(ombrix::test::ShortWriteError())) << run.Report.toStdString();
    EXPECT_TRUE(run.Report.contains(QStringLiteral("loop.pgw"))) << run.Report.toStdString();
    EXPECT_EQ(ombrix::test::fileBytes(loop), before) << "the old page is kept byte for byte";
}

// The usual news field: a looping crawl that asks for the next item whenever its text runs out.
// Each item carries its own colour tag, and the band is narrower than one item, so the colours
// entering the band on the layer tell which item is crawling in; the group field follows them.
TEST_F(NewsWindowTest, ACrawlingNewsFieldCarriesTheItemsIntoTheLayerInTurn)
{
    TextTags::SetCurrentTable({{"^1", "^2", "^3"}, {"RGBA(255,0,0,255)", "RGBA(0,0,255,255)", "RGBA(255,255,0,255)"}});
    const auto restoreTags = qScopeGuard([] { TextTags::ReloadTable(); });
    const QRect band(10, 100, 150, 40);
    const QRect title(10, 10, 300, 40);
    {
        TFailas file;
        ASSERT_TRUE(file.LoadPage(dir_.filePath("loop.pgw")));
        for (TGrafika* object : file.Title->Objects()) {
            FieldType* field = object->Field();
            if (field && field->Name == "Text") {
                object->SetBounds(band);
                field->Mode = 144;  // crawl, looping
                field->Speed = 9;
                field->SetText(QString());
            }
        }
        ASSERT_TRUE(file.SavePage(dir_.filePath("loop.pgw")));
    }
    const QByteArray long16 = "XXXXXXXXXXXXXXXX";
    write("Lines.xml", "<R><RunningLineClass><Title>A</Title><Show>true</Show><Collection><string>^1" + long16
                           + "</string><string>^2" + long16 + "</string></Collection></RunningLineClass>"
                           "<RunningLineClass><Title>C</Title><Show>true</Show><Collection><string>^3" + long16
                           + "</string></Collection></RunningLineClass></R>");

    // Which item colours a frame shows in the band (bit k for item k + 1).
    const std::uint32_t colours[] = {0xFFFF0000u, 0xFF0000FFu, 0xFFFFFF00u};
    const auto near = [](std::uint32_t a, std::uint32_t b) {
        for (int shift = 0; shift < 32; shift += 8)
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 40)
                return false;
        return true;
    };
    std::mutex mutex;
    std::vector<int> entering;   // items in the order their colour entered the band
    std::set<QByteArray> titlesA;
    std::set<QByteArray> titlesC;
    int previous = 0;
    TNewsForm* window = open(setup("<Layer>2</Layer><NewsDivider> </NewsDivider>"), 2, true);
    ASSERT_TRUE(window);
    FakeCompositor compositor(layer(2), [&](const std::uint8_t* slot) {
        int seen = 0;
        for (int y = band.top(); y <= band.bottom(); ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(slot + std::size_t(y) * LayerLayout::RowStride);
            for (int x = band.left(); x <= band.right(); ++x)
                for (int k = 0; k < 3; ++k)
                    if (near(row[x], colours[k]))
                        seen |= 1 << k;
        }
        std::lock_guard lock(mutex);
        if (entering.size() >= 5)
            return;   // enough seen; the clearing at the end is not part of it
        for (int k = 0; k < 3; ++k)
            if ((seen & ~previous) & (1 << k))
                entering.push_back(k + 1);
        previous = seen;
        // While only the first or only the third item crawls, its group's title stands.
        if (seen == 1)
            titlesA.insert(rectDigest(slot, title));
        else if (seen == 4)
            titlesC.insert(rectDigest(slot, title));
    });
    window->btOnAir->click();
    ASSERT_TRUE(ombrix::test::waitFor([&] {
        std::lock_guard lock(mutex);
        return entering.size() >= 5;
    }, 20000));
    window->Close();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return ended_ == 1; }, 10000));

    std::lock_guard lock(mutex);
    const std::vector<int> first(entering.begin(), entering.begin() + 5);
    EXPECT_EQ(first, std::vector<int>({1, 2, 3, 1, 2}));
    // The group field shows A with A's items and C with C's item, whenever they come round.
    ASSERT_EQ(titlesA.size(), 1u);
    ASSERT_EQ(titlesC.size(), 1u);
    EXPECT_NE(*titlesA.begin(), *titlesC.begin());
}

// A first page plays until it comes to rest and leaves its picture for the loop page to follow:
// the layer goes from the first page's picture straight to the loop page's, never through an
// empty frame or off air.
// A first page that never comes to rest by itself (its title is shown for as long as it plays)
// hands over at the engine's bound instead.
TEST_F(NewsWindowTest, TheFirstPagePlaysOnceAndHandsTheLayerOnToTheLoopPage)
{
    for (const bool comesToRest : {true, false}) {
        SCOPED_TRACE(comesToRest ? "at rest" : "at the bound");
        // Plain cuts: the first page's title stands at once and the page comes to rest.
        const TAnimationHooks hooks = AnimationHooks();
        if (comesToRest)
            AnimationHooks().RenderEffectFrame = CutEffectFrame;
        const auto restoreHooks = qScopeGuard([hooks] { AnimationHooks() = hooks; });
        playFirstThenLoop(comesToRest ? 30000 : 300);
        ASSERT_TRUE(ombrix::test::waitFor([] { return OpenPlayers().empty(); }));
    }
}

// A field of the loop page that hides its text and shows the picture its source names airs that
// picture among the fed fields.
TEST_F(NewsWindowTest, AFieldWithItsTextHiddenShowsThePictureItsSourceNames)
{
    QImage logo(80, 60, QImage::Format_ARGB32);
    logo.fill(QColor(255, 0, 0));
    ASSERT_TRUE(logo.save(dir_.filePath("logo.png")));
    write("logo.ini", "[LOGO]\r\nValue=" + dir_.filePath("logo.png").toUtf8() + "\r\n");
    const QRect box(400, 300, 80, 60);
    {
        TFailas file;
        ASSERT_TRUE(file.LoadPage(dir_.filePath("loop.pgw")));
        FieldType* field = file.Title->InsertField(box, nullptr)->Field();
        field->Name = "LOGO";
        field->Source = dir_.filePath("logo.ini").toUtf8();
        field->ShowName = 0;
        field->TextVisible = 0;
        field->PictureVisible = 1;
        ASSERT_TRUE(file.SavePage(dir_.filePath("loop.pgw")));
    }
    std::atomic<std::uint32_t> shown {0};
    TNewsForm* window = open(setup("<Layer>1</Layer>"), 1, false);
    ASSERT_TRUE(window);
    FakeCompositor compositor(layer(1), [&](const std::uint8_t* slot) {
        shown = reinterpret_cast<const std::uint32_t*>(slot + std::size_t(box.center().y()) * LayerLayout::RowStride)[box.center().x()];
    });
    EXPECT_TRUE(ombrix::test::waitFor([&] { return shown == 0xFFFF0000u; }, 10000))
        << "the layer shows " << std::hex << shown.load() << " where the picture lies";
    window->Close();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return ended_ == 1; }, 10000));
}
