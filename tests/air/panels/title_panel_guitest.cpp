// The page panel on screen: thumbnails of each kind of file drawn off the GUI thread, clicks by
// mode, a panel command's confirmation, the on-air badge, and the still picture cut into a layer.
#include "air/panels/TTitlePanel.h"

#include "air/panels/PageFileLock.h"
#include "air/panels/TLoadThread.h"
#include "medialib/layers/TMemoryLayer.h"
#include "page/model/TFailas.h"
#include "page/model/TTitle.h"
#include "support/TestEnvironment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

namespace {

// Panel size used by every test; positions below are fractions of it.
constexpr int PanelW = 160;
constexpr int PanelH = 120;
// The colour the tests expect at the centre of a panel whose thumbnail never arrived.
constexpr Color32 LoadingGrey = 0xFFB8BAB6;

class TitlePanel : public ::testing::Test {
protected:
    void SetUp() override { ombrix::test::freshConfigDir(); }
    // Stops every load thread after each test, so unfinished work from one test cannot deliver
    // results into the next.
    void TearDown() override { TLoadThread::StopAll(); }

    std::unique_ptr<TTitlePanel> makePanel(bool logo = false)
    {
        // Height comes before width in this constructor. A logo panel gets no index and a store
        // panel gets "3".
        auto panel = std::make_unique<TTitlePanel>(nullptr, PanelH, PanelW, true, 0, QStringLiteral("Store0"),
                                                   logo ? QString() : QStringLiteral("3"), logo, false);
        panel->Settings().ReadRegistry();
        return panel;
    }

    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        // The QFile closes when it goes out of scope at return, so the bytes are on disk once the
        // name is handed back.
        QFile file(dir_.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    QString writePicture(const QString& name, QColor colour, QSize size)
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(colour);
        EXPECT_TRUE(image.save(dir_.filePath(name)));
        return dir_.filePath(name);
    }

    QString writePage(const QString& name, Color32 background)
    {
        // The page's top and bottom backgrounds both get the one colour, so the thumbnail's centre
        // shows that colour whatever area it samples.
        TTitle page;
        page.TopFonas.SetColor32(background);
        page.BottomFonas.SetColor32(background);
        QByteArray stream;
        page.SaveToStream(stream);
        return writeFile(name, PageFile::Build(stream, false));
    }

    // Loads the thumbnail and waits for the result to reach the panel.
    bool load(TTitlePanel& panel)
    {
        bool done = false;
        // Connected before LoadImage, so a quick result cannot be missed. The connection is never
        // removed, so done is set from then on.
        QObject::connect(&panel, &TTitlePanel::thumbnailLoaded, [&done] { done = true; });
        panel.LoadImage();
        // WaitIdle only covers the worker; the thumbnailLoaded signal may reach the panel later.
        // waitFor gives it up to 2 s, and done is checked once more after a timed-out wait.
        if (!TLoadThread::WaitIdle(20000))
            return false;
        return ombrix::test::waitFor([&] { return done; }, 2000) || done;
    }

    static void click(QWidget* widget, Qt::MouseButton button)
    {
        // Press and release at the panel's centre, delivered directly with sendEvent rather than
        // through the window system.
        const QPointF pos(PanelW / 2, PanelH / 2);
        QMouseEvent press(QEvent::MouseButtonPress, pos, widget->mapToGlobal(pos), button, button, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, pos, widget->mapToGlobal(pos), button, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &release);
    }

    static Color32 centre(const TTitlePanel& panel)
    {
        return panel.Picture().Pixel(PanelW / 2, PanelH / 2);
    }

    QTemporaryDir dir_;
};

} // namespace

TEST_F(TitlePanel, ThumbnailsOfEachKind)
{
    // The picture is made at output size, so it covers the whole frame and the panel's centre.
    const QSize output(OutputWidth(), OutputHeight());
    struct Case {
        const char* name;
        QString file;
        std::function<void(const TTitlePanel&)> check;
    };
    // Expected centres: pure red for the picture, blue for the page (alpha masked off), and a
    // fixed green for a news-line file. Text gives letters over a background.
    const Case cases[] = {
        {"picture", writePicture("red.png", Qt::red, output),
         [](const TTitlePanel& p) { EXPECT_EQ(centre(p), 0xFFFF0000u); }},
        {"page", writePage("blue.pgw", 0xFF0000FF),
         [](const TTitlePanel& p) { EXPECT_EQ(centre(p) & 0xFFFFFF, 0x0000FFu); }},
        {"news line", writeFile("line.news", "x"),
         [](const TTitlePanel& p) { EXPECT_EQ(centre(p), 0xFF007F00u); }},
        {"text", writeFile("item.txt", QByteArray(400, 'W')),
         [](const TTitlePanel& p) {
             // The style's background with letters drawn over it.
             int differing = 0;
             // Counts the pixels on row 8 that differ from the leftmost one; more than 10 means
             // something was drawn over the plain background.
             for (int x = 0; x < PanelW; ++x)
                 differing += p.Picture().Pixel(x, 8) != p.Picture().Pixel(0, 8);
             EXPECT_GT(differing, 10);
             EXPECT_NE(centre(p), LoadingGrey);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto panel = makePanel();
        panel->Settings().SetFileName(c.file);
        ASSERT_TRUE(load(*panel));
        EXPECT_TRUE(panel->ThumbnailLoaded());
        c.check(*panel);
    }
}

TEST_F(TitlePanel, SequenceThumbnailSettlesOnAFrameOfTheSequence)
{
    // The two numbered files form a sequence. ShowFrame 40 lies past its two frames, and loading
    // replaces it with 1, so the picture shows the second file's green.
    writePicture("clip0.png", Qt::red, QSize(8, 8));
    writePicture("clip1.png", Qt::green, QSize(8, 8));
    auto panel = makePanel();
    panel->Settings().SetFileName(dir_.filePath("clip0.png"));
    panel->Settings().SetShowFrame(40);
    ASSERT_TRUE(load(*panel));
    EXPECT_EQ(panel->Settings().ShowFrame(), 1);   // half of two frames
    EXPECT_EQ(panel->Picture().Pixel(0, 0), 0xFF00FF00u);
}

TEST_F(TitlePanel, ClipThumbnailAtThePanelPosition)
{
    const QString clip = dir_.filePath("red.avi");
    // Encodes a three-frame red clip at half the output width and height with the external
    // gst-launch-1.0 tool. The test fails with the tool's output if that tool is missing or fails.
    const QString pipeline = QStringLiteral("videotestsrc num-buffers=3 pattern=red ! "
                                            "video/x-raw,width=%1,height=%2,framerate=25/1 ! pngenc ! avimux ! "
                                            "filesink location=%3")
                                 .arg(OutputWidth() / 2).arg(OutputHeight() / 2).arg(clip);
    QProcess encoder;
    encoder.setProcessChannelMode(QProcess::MergedChannels);
    encoder.start(QStringLiteral("gst-launch-1.0"), QProcess::splitCommand(pipeline));
    ASSERT_TRUE(encoder.waitForStarted(30000))
        << "gst-launch-1.0 does not start (scripts/setup installs gstreamer1.0-tools): "
        << encoder.errorString().toStdString();
    ASSERT_TRUE(encoder.waitForFinished(60000)) << "gst-launch-1.0 did not finish encoding the clip";
    ASSERT_TRUE(encoder.exitStatus() == QProcess::NormalExit && encoder.exitCode() == 0 && QFile::exists(clip))
        << "gst-launch-1.0 could not encode the test clip: " << encoder.readAll().toStdString();

    auto panel = makePanel();
    panel->Settings().SetFileName(clip);
    // X at half the output width puts the clip's left edge at the frame's centre. A half-size clip
    // there covers the top-right quarter, so (3/4, 1/4) of the panel is red and (1/4, 1/4) has no
    // colour.
    panel->Settings().SetX(OutputWidth() / 2);
    ASSERT_TRUE(load(*panel));
    // The clip covers the top-right quarter of the frame.
    EXPECT_EQ(panel->Picture().Pixel(PanelW * 3 / 4, PanelH / 4) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(panel->Picture().Pixel(PanelW / 4, PanelH / 4) & 0xFFFFFF, 0u);
}

// A store's page thumbnails asked for at once are drawn into one page object, not one a panel
// (its output-size planes cost most of a second and tens of megabytes at 1920x1080), each still
// showing its own page; the object goes when the run ends, so the next run makes one again.
TEST_F(TitlePanel, AStoresPageThumbnailsShareOnePageObject)
{
    // Six distinct colours, so each panel's centre shows whether it received its own page and not
    // a neighbour's.
    const Color32 colours[] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF00FFFF, 0xFFFF00FF, 0xFFFFFF00};
    std::vector<std::unique_ptr<TTitlePanel>> panels;
    std::size_t loaded = 0;
    for (const Color32 colour : colours) {
        panels.push_back(makePanel());
        panels.back()->Settings().SetFileName(writePage(QStringLiteral("%1.pgw").arg(colour, 0, 16), colour));
        QObject::connect(panels.back().get(), &TTitlePanel::thumbnailLoaded, [&loaded] { ++loaded; });
    }
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first run" : "second run");
        // PageObjectsMade counts the page objects created; each run must add exactly one, the
        // second as well, so no object is kept between runs.
        const int madeBefore = TLoadThread::PageObjectsMade();
        loaded = 0;
        {
            // The first page waits for its file until all are asked for, however slowly the
            // requests come on a busy machine: they are one run.
            const PageFileLock first(panels.front()->Settings().FileName());
            for (const auto& panel : panels)
                panel->LoadImage();
        }
        ASSERT_TRUE(TLoadThread::WaitIdle(20000));
        EXPECT_TRUE(TLoadThread::Idle());
        ASSERT_TRUE(ombrix::test::waitFor([&] { return loaded == panels.size(); }));
        for (std::size_t n = 0; n < panels.size(); ++n)
            EXPECT_EQ(centre(*panels[n]) & 0xFFFFFF, colours[n] & 0xFFFFFF) << "panel " << n;
        EXPECT_EQ(TLoadThread::PageObjectsMade(), madeBefore + 1);
    }
}

TEST_F(TitlePanel, ThumbnailSizesFromOutsideAreCapped)
{
    const QString picture = writePicture("small.png", Qt::blue, QSize(4, 4));
    // Covers a zero-or-negative size, 1x1, and a width of 2^30. The output size swaps width and
    // height, and X is INT_MIN. Each request must still load, with a width between 1 and 4096.
    for (const QSize size : {QSize(0, -3), QSize(1, 1), QSize(1 << 30, 2)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        ThumbnailRequest request;
        request.FileName = picture;
        request.PanelWidth = size.width();
        request.PanelHeight = size.height();
        request.OutputWidth = size.height();
        request.OutputHeight = size.width();
        request.X = INT_MIN;
        const ThumbnailResult result = RenderThumbnail(request);
        EXPECT_TRUE(result.Loaded) << result.Error.toStdString();
        EXPECT_GE(result.Picture.Width(), 1);
        EXPECT_LE(result.Picture.Width(), 4096);
    }
    // A comment of any length is laid out only as far as the panel shows it.
    auto panel = makePanel();
    // A comment of five million characters; a non-zero pixel at row 23 shows that the comment box
    // was drawn.
    panel->Settings().SetNotes(QString(5'000'000, u'x'));
    EXPECT_NE(panel->InfoLayer().Pixel(PanelW / 2, 23), 0u);
}

TEST_F(TitlePanel, UndrawableFilesKeepTheirPlaceholder)
{
    auto missing = makePanel();
    missing->Settings().SetFileName(dir_.filePath("gone.png"));
    missing->LoadImage();
    // WaitIdle and processEvents let any result arrive; a missing file must leave the panel
    // unloaded with the grey placeholder.
    EXPECT_TRUE(TLoadThread::WaitIdle(5000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(missing->ThumbnailLoaded());
    EXPECT_EQ(centre(*missing), LoadingGrey);

}

TEST_F(TitlePanel, FlashMoviesAndStreamsShowWhatTheyAreAndTheirName)
{
    TBitmap32 loading(PanelW, PanelH);
    // Reference placeholder at panel size. samePicture compares the sizes and then every pixel.
    DrawLoadingPicture(loading);
    const auto samePicture = [](const TBitmap32& a, const TBitmap32& b) {
        return a.Width() == b.Width() && a.Height() == b.Height()
            && std::equal(a.Bits(), a.Bits() + std::size_t(a.Width()) * std::size_t(a.Height()), b.Bits());
    };
    struct Case {
        const char* name;
        QString file;
        QString other;
    };
    // A three-byte file for each flash movie and two stream addresses, each case with a second
    // name of the same kind.
    const Case cases[] = {
        {"flash", writeFile("movie.swf", "FWS"), writeFile("intro.swf", "FWS")},
        {"stream", QStringLiteral("http://example.invalid/live/news.m3u8"),
         QStringLiteral("http://example.invalid/live/sport.m3u8")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto panel = makePanel();
        panel->Settings().SetFileName(c.file);
        panel->LoadImage();
        ASSERT_TRUE(TLoadThread::WaitIdle(5000));
        EXPECT_TRUE(ombrix::test::waitFor([&] { return panel->ThumbnailLoaded(); }))
            << "no \"Loading...\" forever";
        EXPECT_FALSE(samePicture(panel->Picture(), loading));

        ThumbnailRequest request;
        request.PanelWidth = PanelW;
        request.PanelHeight = PanelH;
        request.FileName = c.file;
        // The request bypasses the settings, so the stream flag is set here from the extension.
        request.IsStream = c.file.endsWith(QLatin1String(".m3u8"));
        const ThumbnailResult first = RenderThumbnail(request);
        request.FileName = c.other;
        const ThumbnailResult second = RenderThumbnail(request);
        ASSERT_TRUE(first.Loaded && second.Loaded);
        // Two files of one kind must draw different placeholders, because the name is drawn on
        // them.
        EXPECT_FALSE(samePicture(first.Picture, second.Picture)) << "the file's name is on the placeholder";
    }
}

TEST_F(TitlePanel, PanelGoneBeforeItsThumbnail)
{
    auto panel = makePanel();
    panel->Settings().SetFileName(writePage("late.pgw", 0xFF00FF00));
    panel->LoadImage();
    // The panel is destroyed while its load is pending. The test passes if the later WaitIdle and
    // event delivery finish without touching it.
    panel.reset();
    EXPECT_TRUE(TLoadThread::WaitIdle(20000));
    QCoreApplication::processEvents();   // the result finds no panel and is dropped
}

TEST_F(TitlePanel, ClicksTakeOrLoadByMode)
{
    auto panel = makePanel();
    panel->show();
    int takes = 0;
    int loads = 0;
    // The first callback counts takes and the second counts loads.
    panel->SetClick([&](TTitlePanel*) { ++takes; }, [&](TTitlePanel*) { ++loads; });
    QPushButton* button = nullptr;
    for (QPushButton* b : panel->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Load"))
            button = b;
    ASSERT_NE(button, nullptr);

    // In mode 0, a left click on the panel takes and the Load button loads.
    click(panel.get(), Qt::LeftButton);
    button->click();
    EXPECT_EQ(takes, 1);
    EXPECT_EQ(loads, 1);

    panel->SetMode(1);
    // In mode 1 the button reads Take; the click and the button together again give one take and
    // one load.
    EXPECT_EQ(button->text(), QStringLiteral("Take"));
    click(panel.get(), Qt::LeftButton);
    button->click();
    EXPECT_EQ(takes, 2);
    EXPECT_EQ(loads, 2);

    panel->SetMode(5);   // mode 2: no button, a click takes
    EXPECT_EQ(panel->Mode(), 2);
    EXPECT_FALSE(button->isVisible());
    click(panel.get(), Qt::LeftButton);
    EXPECT_EQ(takes, 3);
    // A right click adds no take.
    click(panel.get(), Qt::RightButton);
    EXPECT_EQ(takes, 3) << "the right button belongs to the context menu";
}

TEST_F(TitlePanel, PanelCommandAsksOnlyWhenTold)
{
    auto panel = makePanel();
    QCheckBox confirm;
    panel->SetConfirmBox(&confirm);
    std::vector<bool> askedDuringTake;
    // Records whether the confirm box was checked while each take ran.
    panel->SetClick([&](TTitlePanel* p) { askedDuringTake.push_back(p->ConfirmBox()->isChecked()); }, nullptr);

    panel->WMPanelClick(2);
    EXPECT_FALSE(confirm.isChecked());
    confirm.setChecked(true);
    // Trace: argument 2 ran its take with the box checked, though it was unchecked before and
    // after. 0x10000, whose low word is 0, ran its take unchecked and left the box checked. So the
    // box is set for the take and then restored.
    panel->WMPanelClick(0x10000);   // only the low word counts
    EXPECT_TRUE(confirm.isChecked());
    EXPECT_EQ(askedDuringTake, (std::vector<bool> {true, false}));
}

TEST_F(TitlePanel, OnAirBadgeAndButtonsFollowTheSettings)
{
    for (const bool logo : {false, true}) {
        SCOPED_TRACE(logo ? "logo panel" : "store panel");
        auto panel = makePanel(logo);
        const TBitmap32& info = panel->InfoLayer();
        // Before the panel is on air, the badge area is transparent. On air, (PanelW-5, 4) is red,
        // and only the wider logo badge also reaches PanelW-46.
        EXPECT_EQ(info.Pixel(PanelW - 20, 12), 0u);
        panel->Settings().SetOnAir(true);
        EXPECT_EQ(info.Pixel(PanelW - 5, 4), 0xFFFF0000u);
        // The logo badge is wider.
        EXPECT_EQ(info.Pixel(PanelW - 46, 4) == 0xFFFF0000u, logo);
        panel->Settings().SetOnAir(false);
        EXPECT_EQ(info.Pixel(PanelW - 20, 12), 0u);
        // Turning on-air off clears the badge but not the frame pixel at (1, 1).
        EXPECT_EQ(info.Pixel(1, 1), 0xFFACA899u) << "the frame stays";
    }

    auto panel = makePanel();
    QPushButton* gpi = nullptr;
    for (QPushButton* b : panel->findChildren<QPushButton*>())
        if (b->toolTip() == QStringLiteral("GPI"))
            gpi = b;
    ASSERT_NE(gpi, nullptr);
    // GPI 12 is shown on the button; 33 leaves the button's text empty.
    panel->Settings().SetGpiNumber(12);
    EXPECT_EQ(gpi->text(), QStringLiteral("12"));
    panel->Settings().SetGpiNumber(33);
    EXPECT_EQ(gpi->text(), QString());
    // Showing the button through the panel is also recorded in its settings.
    panel->SetGpiButtonVisible(true);
    EXPECT_TRUE(panel->Settings().GpiButtonVisible());

    panel->Settings().SetNotes(QStringLiteral("Second half\nreplay"));
    // A comment draws its box at row 23, and an empty one clears that pixel again.
    EXPECT_NE(panel->InfoLayer().Pixel(PanelW / 2, 23), 0u) << "the comment box is drawn";
    panel->Settings().SetNotes(QString());
    EXPECT_EQ(panel->InfoLayer().Pixel(PanelW / 2, 23), 0u);
}

TEST_F(TitlePanel, LayerChooser)
{
    auto panel = makePanel();
    panel->show();
    QPushButton* layerButton = nullptr;
    for (QPushButton* b : panel->findChildren<QPushButton*>())
        if (b->toolTip() == QStringLiteral("Change Layer"))
            layerButton = b;
    ASSERT_NE(layerButton, nullptr);
    // The layer button starts at L0, and clicking it shows a list with four entries.
    EXPECT_EQ(layerButton->text(), QStringLiteral("L0"));
    layerButton->click();
    QComboBox* list = panel->findChild<QComboBox*>();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    ASSERT_EQ(list->count(), 4);
    list->setCurrentIndex(2);
    // setCurrentIndex does not emit activated, which Qt sends only on user interaction, so the
    // signal is emitted by hand. The panel must then take layer 2, relabel the button L2 and hide
    // the list within 2 s.
    emit list->activated(2);
    EXPECT_EQ(panel->Settings().OutputLayerNumber(), 2);
    EXPECT_EQ(layerButton->text(), QStringLiteral("L2"));
    EXPECT_TRUE(ombrix::test::waitFor([&] { return !list->isVisible(); }, 2000));
}

// The panel only renders its picture, at the place and for the layer its settings name; writing
// it is the take's job, so the layer stays untouched.
TEST_F(TitlePanel, TakePictureRendersThePanelPictureAndLeavesTheLayerAlone)
{
    // Installs a 720x576 memory layer as output layer 0. Restore's destructor removes it on every
    // way out of the test, failed ASSERTs included.
    auto layer = TMemoryLayer::CreateOrOpen(720, 576, 0, QStringLiteral("OmbrixMap"), 0);
    ASSERT_TRUE(layer && layer->IsValid());
    OutputLayers[0] = std::move(layer);
    struct Restore {
        ~Restore() { OutputLayers[0].reset(); }
    } restore;

    auto panel = makePanel();
    panel->Settings().SetFileName(writePicture("cut.png", QColor(10, 20, 30), QSize(40, 30)));
    panel->Settings().SetX(100);
    panel->Settings().SetY(50);
    // The write index is kept to show that TakePicture writes nothing to the layer.
    const std::uint8_t before = OutputLayers[0]->GetWriteIndex();
    const TBitmap32 picture = panel->TakePicture();
    // The 40x30 picture drawn at (100, 50) covers pixels 100 to 139 across and 50 to 79 down. The
    // pixels just outside are transparent, and the colour (10, 20, 30) appears as 0xFF0A141E.
    EXPECT_EQ(picture.Pixel(100, 50), 0xFF0A141Eu);
    EXPECT_EQ(picture.Pixel(99, 50), 0u);
    EXPECT_EQ(picture.Pixel(139, 79), 0xFF0A141Eu);
    EXPECT_EQ(picture.Pixel(140, 80), 0u);
    EXPECT_EQ(OutputLayers[0]->GetWriteIndex(), before);
    EXPECT_EQ(OutputLayers[0]->GetOnAir(), 0);
}
