// The Flash window against a real layer and the real emulator: a generated movie whose colour
// changes every frame must reach the layer's slots in order, a held window must write nothing
// until "Move", and closing must drain the ring and take the layer off air.
#include "players/flash/TFlashForm.h"

#include "medialib/layers/TMemoryLayer.h"
#include "players/flash/TFlashPlayer.h"
#include "platform/system/WindowPlaces.h"
#include "support/LayerReader.h"
#include "support/PlacesKept.h"
#include "support/Marker.h"
#include "support/TestEnvironment.h"
#include "support/SwfWriter.h"
#include "support/X11Desktop.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace L = LayerLayout;
using ombrix::test::waitFor;

namespace {

// A long cycle of colours, so that a loaded machine that skips many frames between two pictures
// is still told apart from a picture that came out of order: a step forward of less than half
// the cycle is order, anything else is not.
std::vector<std::uint32_t> makePalette()
{
    std::vector<std::uint32_t> colours;
    const std::uint32_t levels[] = {0x00, 0x55, 0xAA, 0xFF};
    for (std::uint32_t r : levels)
        for (std::uint32_t g : levels)
            for (std::uint32_t b : levels)
                if ((r | g | b) != 0 && colours.size() < 36)
                    colours.push_back(r << 16 | g << 8 | b);
    return colours;
}
const std::vector<std::uint32_t> Palette = makePalette();
constexpr int StartMs = 40000;   // the web engine's first start on a loaded 2-core machine, with other tests

int paletteIndex(std::uint32_t argb)
{
    for (std::size_t i = 0; i < Palette.size(); ++i)
        if (argb == (0xFF000000u | Palette[i]))
            return int(i);
    return -1;
}

// A pixel of the window's preview picture; 0 (transparent) while it has none.
std::uint32_t previewPixel(const TFlashForm& form, int x, int y)
{
    const QImage& picture = form.ImgView321->Picture();
    return picture.valid(x, y) ? picture.pixel(x, y) : 0u;
}

std::uint32_t slotPixel(const TMemoryLayer& layer, int slot, int x, int y)
{
    std::uint32_t c;
    std::memcpy(&c, layer.FrameAddress(slot) + std::size_t(y) * L::RowStride + std::size_t(x) * 4, 4);
    return c;
}

// The compositor's rule: take the next slot only when it is ready, releasing the one left.
bool advance(TMemoryLayer& layer)
{
    return layer.TakeNextFrame() >= 0;
}

class FlashFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        if (!QFile::exists(TFlashPlayer::EmulatorDir() + QStringLiteral("/ruffle.js")))
            GTEST_FAIL() << "the Flash emulator is not installed in " << TFlashPlayer::EmulatorDir().toStdString();
        if (!OutputLayers[0])
            OutputLayers[0] = TMemoryLayer::CreateOrOpen(720, 576, 0, QStringLiteral("OmbrixMap"), 0);
        OutputLayers[0]->SetAspectRatio(0);
        layer_ = TMemoryLayer::CreateOrOpen(720, 576, 0, QStringLiteral("OmbrixMap"), 1);
        ASSERT_TRUE(layer_->IsValid()) << layer_->LastError().toStdString();
        for (int i = 0; i < 4; ++i)
            layer_->SetSlotReady(i, 0);
        layer_->SetReadIndex(1);
        layer_->SetWriteIndex(2);
        layer_->SetOnAir(0);
    }

    QString writeMovie(int width, int height)
    {
        const QString path = dir_.filePath(QStringLiteral("cycle.swf"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(swf::colourCycleMovie(width, height, 25, 500, Palette));
        return path;
    }

    // An orange logo at Box on a movie whose stage colour is not drawn.
    QString writeLogoMovie(const QRect& box)
    {
        const QString path = dir_.filePath(QStringLiteral("logo.swf"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(swf::boxMovie(720, 576, 25, 500, box, 0xFF8000, 0x3060C0));
        return path;
    }

    // Consumes slots like the compositor until count pictures were taken or the time runs out;
    // gives the palette index of each picture's (x, y) pixel (-1 for anything else).
    // keptPace_ tells afterwards whether every poll came within the writer's wait for a free slot;
    // a reader starved longer loses pictures by design, and their order then proves nothing.
    std::vector<int> consume(int count, int x, int y, int timeoutMs = StartMs)
    {
        std::vector<int> seen;
        keptPace_ = true;
        auto last = std::chrono::steady_clock::now();
        waitFor(
            [&] {
                const auto now = std::chrono::steady_clock::now();
                keptPace_ = keptPace_ && now - last < std::chrono::milliseconds(120);
                last = now;
                if (advance(*layer_)) {
                    const std::uint32_t c = slotPixel(*layer_, layer_->GetReadIndex(), x, y);
                    if (paletteIndex(c) < 0)
                        ADD_FAILURE() << "slot pixel " << std::hex << c;
                    seen.push_back(paletteIndex(c));
                }
                return int(seen.size()) >= count;
            },
            timeoutMs);
        return seen;
    }

    QTemporaryDir dir_;
    std::unique_ptr<TMemoryLayer> layer_;
    QWidget panel_;
    bool keptPace_ = true;
};

// Deleting a window that closed itself needs a running event loop.
void runEventLoop()
{
    QEventLoop loop;
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
}

// Closes the window as its close box does and runs the event loop until it has gone (its end
// is written on the writer's thread); false when it is still there after Ms.
bool closeAndWaitGone(TFlashForm* form, int Ms = 10000)
{
    QPointer<TFlashForm> alive(form);
    form->close();
    QElapsedTimer timer;
    timer.start();
    while (alive && timer.elapsed() < Ms)
        runEventLoop();
    return alive.isNull();
}

// Every picture is one of the movie's frames (never a blank page), and once the play has
// settled they come in the movie's order: a picture may be skipped, never shown out of order.
// The web engine's first half second of pictures after a start can come out of order; that
// stretch is left out of the order check.
void expectMovieOrder(std::vector<int> seen, bool keptPace, std::size_t settled = 8)
{
    std::string text;
    for (int v : seen)
        text += std::to_string(v) + ' ';
    SCOPED_TRACE("pictures " + text);
    ASSERT_GE(seen.size(), settled + 8);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        ASSERT_GE(seen[i], 0) << "picture " << i << " is not a frame of the movie";
        if (keptPace && i > settled) {
            const int step = (seen[i] - seen[i - 1] + int(Palette.size())) % int(Palette.size());
            EXPECT_TRUE(step >= 1 && step < int(Palette.size()) / 2)
                << "picture " << i << ": " << seen[i - 1] << " -> " << seen[i];
        }
    }
}

TEST_F(FlashFormTest, PlayedFramesReachTheLayerInOrderAndClosingDrainsAndGoesOffAir)
{
    const QString movie = writeMovie(720, 576);
    auto* form = new TFlashForm(&panel_, layer_.get(), false, movie);
    QObject* endedWith = nullptr;
    form->OnEndPlay = [&](QObject* sender) { endedWith = sender; };
    form->show();
    EXPECT_FALSE(form->btStop->isVisible());

    const std::vector<int> seen = consume(16, 360, 288);
    expectMovieOrder(seen, keptPace_);
    EXPECT_EQ(layer_->GetOnAir(), 1);
    EXPECT_EQ(form->FramePicture().width(), 720);

    // A GPI start on a window that was not held changes nothing.
    form->GpiStart();
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->btStop->isVisible());

    // The compositor keeps reading in its own process while the window drains.
    std::atomic<bool> stop{false};
    std::thread compositor([&] {
        while (!stop) {
            advance(*layer_);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const bool gone = closeAndWaitGone(form);
    stop = true;
    compositor.join();
    EXPECT_TRUE(gone);
    EXPECT_EQ(endedWith, &panel_);
    EXPECT_EQ(layer_->GetOnAir(), 0);
    EXPECT_EQ((layer_->GetReadIndex() + 1) % 4, layer_->GetWriteIndex()) << "the ring was not drained";
}

// A movie that changes only a box in the middle of its stage: every picture on the layer has the
// box whole in one colour of the movie, in the movie's order, and the rows and columns around it
// stay as the first picture left them (transparent).
TEST_F(FlashFormTest, AMovieThatChangesABandOfRowsKeepsTheRestOfThePicture)
{
    const QRect box(100, 200, 300, 120);
    const QString path = dir_.filePath(QStringLiteral("band.swf"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(swf::boxCycleMovie(720, 576, 25, 500, box, Palette));
    }
    auto* form = new TFlashForm(&panel_, layer_.get(), false, path);
    form->show();
    const int x = box.center().x();
    const QPoint around[] = {{x, box.top() - 4}, {x, box.bottom() + 4}, {box.left() - 4, box.center().y()},
                             {box.right() + 4, box.center().y()}};
    std::vector<int> seen;
    // As consume() does: a reader starved longer than the writer's wait loses pictures by design.
    bool keptPace = true;
    auto last = std::chrono::steady_clock::now();
    waitFor([&] {
        const auto now = std::chrono::steady_clock::now();
        keptPace = keptPace && now - last < std::chrono::milliseconds(120);
        last = now;
        if (!advance(*layer_))
            return false;
        const int slot = layer_->GetReadIndex();
        const int top = paletteIndex(slotPixel(*layer_, slot, x, box.top() + 2));
        const int bottom = paletteIndex(slotPixel(*layer_, slot, x, box.bottom() - 2));
        EXPECT_EQ(top, bottom) << "picture " << seen.size() << ": the box's top and bottom rows differ";
        for (const QPoint& p : around)
            EXPECT_EQ(slotPixel(*layer_, slot, p.x(), p.y()) >> 24, 0u)
                << "picture " << seen.size() << " at (" << p.x() << ", " << p.y() << ")";
        seen.push_back(top);
        return seen.size() >= 24;
    }, StartMs);
    expectMovieOrder(seen, keptPace);
    EXPECT_TRUE(closeAndWaitGone(form));
}

// A 200 x 100 logo on a movie whose stage colour is not drawn: the logo lands opaque, and every
// other pixel of the layer stays transparent, so the layers below show around it.
TEST_F(FlashFormTest, TransparentPartsOfTheMovieStayTransparentOnTheLayer)
{
    const QRect logo(100, 80, 200, 100);
    auto* form = new TFlashForm(&panel_, layer_.get(), false, writeLogoMovie(logo));
    form->show();
    int slot = -1;
    ASSERT_TRUE(waitFor([&] {
        if (advance(*layer_) && slotPixel(*layer_, layer_->GetReadIndex(), 200, 130) == 0xFFFF8000u)
            slot = layer_->GetReadIndex();
        return slot >= 0;
    }, StartMs)) << "the logo never reached the layer";
    // The logo's edges may be smoothed; everything a few pixels away from it is nothing.
    const QRect edges = logo.adjusted(-3, -3, 3, 3);
    int opaqueOutside = 0;
    QPoint first;
    for (int y = 0; y < 576; ++y)
        for (int x = 0; x < 720; ++x)
            if (!edges.contains(x, y) && (slotPixel(*layer_, slot, x, y) >> 24) != 0 && opaqueOutside++ == 0)
                first = QPoint(x, y);
    EXPECT_EQ(opaqueOutside, 0) << "first at (" << first.x() << ", " << first.y() << "): " << std::hex
                                << slotPixel(*layer_, slot, first.x(), first.y());
    EXPECT_EQ(slotPixel(*layer_, slot, logo.right() - 2, logo.bottom() - 2), 0xFFFF8000u);
    form->close();
    runEventLoop();
}

// A movie that stands still (its stage drawn again at every frame of its own, 25 a second,
// with the same picture) costs nothing once its picture is on the layer: the page's picture is
// not read again, and the layer gets no frame after it.
TEST_F(FlashFormTest, AStillMovieIsNeitherReadNorWrittenAgain)
{
    auto* form = new TFlashForm(&panel_, layer_.get(), false, writeLogoMovie(QRect(100, 80, 200, 100)));
    form->show();
    ASSERT_TRUE(waitFor([&] {
        advance(*layer_);
        return form->FramesWritten() > 0;
    }, StartMs)) << "the movie never reached the layer";
    // The engine may show the first picture again while it settles.
    waitFor([&] { advance(*layer_); return false; }, 1000);
    const int reads = form->feFlashPlayerComp1->PicturesRead();
    const int written = form->FramesWritten();
    waitFor([&] { advance(*layer_); return false; }, 2000);
    EXPECT_LE(form->feFlashPlayerComp1->PicturesRead() - reads, 1) << "the same picture was read again and again";
    EXPECT_EQ(form->FramesWritten(), written);
    EXPECT_EQ(slotPixel(*layer_, layer_->GetReadIndex(), 200, 130), 0xFFFF8000u);
    EXPECT_TRUE(closeAndWaitGone(form));
}

// The web engine takes seconds to start; once one movie has played, the next starts on the same
// engine page, which shows the new movie only, never a picture left from the one before.
TEST_F(FlashFormTest, TheNextMovieStartsOnTheEnginePageTheLastOneLeft)
{
    const QRect box(100, 80, 200, 100);
    auto* form = new TFlashForm(&panel_, layer_.get(), false, writeLogoMovie(box));
    form->show();
    ASSERT_TRUE(waitFor([&] {
        return advance(*layer_) && slotPixel(*layer_, layer_->GetReadIndex(), 200, 130) == 0xFFFF8000u;
    }, StartMs)) << "the logo never reached the layer";
    const qint64 engine = form->feFlashPlayerComp1->RendererPid();
    ASSERT_NE(engine, 0);
    EXPECT_TRUE(closeAndWaitGone(form));
    while (advance(*layer_)) {
    }   // the cleared picture the close left

    // The colour cycle covers the whole stage, the logo's place too: a picture left from the logo
    // is no colour of the cycle.
    form = new TFlashForm(&panel_, layer_.get(), false, writeMovie(720, 576));
    form->show();
    expectMovieOrder(consume(16, box.center().x(), box.center().y()), keptPace_);
    EXPECT_EQ(form->feFlashPlayerComp1->RendererPid(), engine) << "the engine was started again";
    EXPECT_TRUE(closeAndWaitGone(form));
}

TEST_F(FlashFormTest, HeldWindowWritesNothingUntilMoveAndIgnoresLaterStarts)
{
    const QString movie = writeMovie(720, 576);
    auto* form = new TFlashForm(&panel_, layer_.get(), true, movie);
    bool ended = false;
    form->OnEndPlay = [&](QObject*) { ended = true; };
    form->show();
    ASSERT_TRUE(form->btStop->isVisible());

    // The preview gets a picture from the movie's start; the layer gets nothing.
    const bool firstPicture = waitFor([&] { return paletteIndex(previewPixel(*form, 360, 288)) >= 0; }, StartMs);
    ASSERT_TRUE(firstPicture) << std::hex << previewPixel(*form, 360, 288);
    // The picture came from the preview's own player; the window's player has no movie, so it
    // paints nothing and nothing goes to the writer.
    ASSERT_TRUE(ombrix::test::passQueuedMarker("a call posted behind the first picture", form));
    EXPECT_TRUE(form->feFlashPlayerComp1->Movie().isEmpty()) << "the held movie runs";
    EXPECT_EQ(layer_->GetWriteIndex(), 2);
    EXPECT_EQ(layer_->GetOnAir(), 0);
    EXPECT_EQ(form->FramesWritten(), 0);

    form->GpiStart();                       // presses "Move"
    const std::vector<int> seen = consume(16, 360, 288);
    expectMovieOrder(seen, keptPace_);
    EXPECT_FALSE(form->btStop->isEnabled());
    EXPECT_TRUE(form->btStop->isVisible());
    EXPECT_EQ(layer_->GetOnAir(), 1);

    // A second start neither restarts the movie nor re-enables anything.
    const int written = form->FramesWritten();
    form->GpiStart();
    const std::vector<int> more = consume(8, 360, 288);
    expectMovieOrder(more, keptPace_, 0);
    EXPECT_GT(form->FramesWritten(), written);

    EXPECT_TRUE(closeAndWaitGone(form));
    EXPECT_TRUE(ended);
    EXPECT_EQ(layer_->GetOnAir(), 0);
}

TEST_F(FlashFormTest, ClosingAHeldWindowBeforeAnyFrameStillEndsThePlay)
{
    auto* form = new TFlashForm(&panel_, layer_.get(), true, writeMovie(720, 576));
    QObject* endedWith = nullptr;
    form->OnEndPlay = [&](QObject* sender) { endedWith = sender; };
    form->show();
    EXPECT_TRUE(closeAndWaitGone(form));
    EXPECT_EQ(endedWith, &panel_);
    EXPECT_EQ(layer_->GetOnAir(), 0);
    EXPECT_EQ(layer_->GetWriteIndex(), 2);
}

TEST_F(FlashFormTest, AFileThatIsNoMovieIsReportedAndWritesNothing)
{
    const QString path = dir_.filePath(QStringLiteral("broken.swf"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<html>a page saved under the movie's name</html>");
    f.close();
    auto* form = new TFlashForm(&panel_, layer_.get(), false, path);
    form->show();
    ASSERT_TRUE(waitFor([&] { return !form->lbError->isHidden(); }, StartMs));
    EXPECT_FALSE(form->feFlashPlayerComp1->LastError().isEmpty());
    // A failed player paints no more. A picture painted before went to the writer at once, and
    // the close lands whatever the writer still holds before the window goes.
    ASSERT_TRUE(ombrix::test::passQueuedMarker("a call posted behind the failure", form));
    EXPECT_EQ(form->FramesWritten(), 0);
    EXPECT_TRUE(closeAndWaitGone(form));
    EXPECT_EQ(layer_->GetWriteIndex(), 2);
    EXPECT_EQ(layer_->GetOnAir(), 0);
}

TEST_F(FlashFormTest, Sd16x9OutputSqueezesTheWidePictureAndLeavesTheLastColumnEmpty)
{
    OutputLayers[0]->SetAspectRatio(1);
    ASSERT_TRUE(IsOutputSD16x9());
    auto* form = new TFlashForm(&panel_, layer_.get(), false, writeMovie(1024, 576));
    form->show();
    EXPECT_EQ(form->FramePicture().width(), 1024);
    EXPECT_EQ(form->feFlashPlayerComp1->Width(), 1024);
    // The 720 columns fill a 16:9 view (as wide as the screen has room for).
    EXPECT_NEAR(form->ImgView321->Scale() * 720.0, form->ImgView321->width(), 1.0);
    EXPECT_NEAR(double(form->ImgView321->width()) / form->ImgView321->height(), 1024.0 / 576.0, 0.01);

    const std::vector<int> seen = consume(16, 718, 288);
    expectMovieOrder(seen, keptPace_);
    EXPECT_EQ(slotPixel(*layer_, layer_->GetReadIndex(), 719, 100), 0u);
    EXPECT_EQ(slotPixel(*layer_, layer_->GetReadIndex(), 100, 575), 0u);
    EXPECT_TRUE(closeAndWaitGone(form));
    OutputLayers[0]->SetAspectRatio(0);
}

// The movie is drawn off the screen: while it plays (started at once, or held with its first
// picture in the preview), the program maps no window of its own but the playout window and the
// Flash window, and a click on the playout window reaches its button. Only on an X11 desktop,
// where the server routes the click to whatever lies on top.
TEST_F(FlashFormTest, WhileAMoviePlaysThePlayoutWindowTakesClicks)
{
    if (!ombrix::test::onX11())
        GTEST_SKIP() << "needs the xcb platform (run under Xvfb)";
    QPushButton take(QStringLiteral("Take"), &panel_);
    int clicks = 0;
    QObject::connect(&take, &QPushButton::clicked, [&] { ++clicks; });
    panel_.setGeometry(0, 0, 560, 700);
    take.setGeometry(panel_.rect());
    panel_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel_));

    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held" : "started at once");
        auto* form = new TFlashForm(&panel_, layer_.get(), held, writeMovie(720, 576));
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
        ASSERT_FALSE(form->geometry().intersects(panel_.geometry())) << "the test needs them side by side";
        // Every look at the screen while the movie starts and plays: only the two windows are up.
        QString stranger;
        const auto look = [&] {
            for (const auto& mapped : ombrix::test::mappedWindowsOfThisProcess())
                if (mapped.id != panel_.winId() && mapped.id != form->winId() && stranger.isEmpty()) {
                    stranger = QStringLiteral("%1 x %2 at (%3, %4)")
                                   .arg(mapped.geometry.width())
                                   .arg(mapped.geometry.height())
                                   .arg(mapped.geometry.x())
                                   .arg(mapped.geometry.y());
                    for (QWindow* window : QGuiApplication::allWindows())
                        if (window->winId() == mapped.id)
                            stranger += QStringLiteral(", %1 \"%2\"")
                                            .arg(QString::fromLatin1(window->metaObject()->className()), window->objectName());
                }
        };
        const bool playing = waitFor([&] {
            look();
            if (held)
                return paletteIndex(previewPixel(*form, 360, 288)) >= 0;
            advance(*layer_);
            return form->FramesWritten() > 5;
        }, StartMs);
        ASSERT_TRUE(playing);
        look();
        EXPECT_TRUE(stranger.isEmpty()) << "a window of the program lies on the screen: " << stranger.toStdString();

        const int before = clicks;
        ASSERT_TRUE(ombrix::test::x11Click(panel_.geometry().center()));
        EXPECT_TRUE(waitFor([&] { return clicks == before + 1; }, 5000)) << "the click did not reach the playout window";

        std::atomic<bool> stop {false};
        std::thread compositor([&] {
            while (!stop) {
                advance(*layer_);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        EXPECT_TRUE(closeAndWaitGone(form));
        stop = true;
        compositor.join();
    }
}

// The window opens as the other players do: clear of the playout window and of the control panel
// (where that was last seen), whole on the screen, and where the operator last left it. With the
// playout at its first place on 1920 x 1080 (1287 x 714 at the top left) there is room beside it for
// neither the HD nor the SD preview: the window shows a smaller one there. Only on an X11 desktop
// (the offscreen screen is smaller than the window).
TEST_F(FlashFormTest, TheWindowOpensBesideThePlayoutWindowThenWhereTheOperatorLeftIt)
{
    if (!ombrix::test::onX11())
        GTEST_SKIP() << "needs the xcb platform (run under Xvfb)";
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_GE(screen.width(), 1920);
    ASSERT_GE(screen.height(), 1080);
    const QRect panel(screen.right() + 1 - 488, screen.top(), 488, 440);
    const struct Case {
        const char* What;
        QSize Output;
        QRect Playout;
        QSize Preview;
    } cases[] = {
        {"SD beside a narrower playout window", QSize(720, 576), QRect(screen.topLeft(), QSize(700, 1000)),
         QSize(720, 576)},
        {"SD beside the playout's first place", QSize(720, 576), QRect(screen.topLeft(), QSize(1287, 714)),
         QSize(480, 384)},
        {"HD beside the playout's first place", QSize(1920, 1080), QRect(screen.topLeft(), QSize(1287, 714)),
         QSize(480, 270)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ombrix::test::freshConfigDir();
        ombrix::test::PlacesKept kept;
        ombrix::WindowPlaces::Note(QString::fromLatin1(ombrix::WindowPlaces::ControlPanel), panel);
        RegisterFlashPlayer();
        // The output's size is the first layer's.
        std::unique_ptr<TMemoryLayer> output = c.Output.width() == 720
            ? nullptr
            : TMemoryLayer::CreateOrOpen(c.Output.width(), c.Output.height(), 0, QStringLiteral("FlashPlaceMap"), 0);
        if (output)
            std::swap(output, OutputLayers[0]);
        struct Restore {
            std::unique_ptr<TMemoryLayer>& Kept;
            ~Restore()
            {
                if (Kept)
                    std::swap(Kept, OutputLayers[0]);
            }
        } restore {output};
        ASSERT_EQ(OutputWidth(), c.Output.width());

        QMainWindow playout;
        playout.setGeometry(c.Playout);
        playout.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&playout));
        ASSERT_TRUE(waitFor([&] { return playout.frameGeometry().contains(c.Playout); }));

        TPlayerRequest request;
        request.Kind = TPlayerKind::Flash;
        request.Owner = &panel_;
        request.FileName = writeMovie(c.Output.width(), c.Output.height());
        request.HeldAtStart = true; // nothing reaches the layer
        const auto open = [&]() -> TFlashForm* {
            QString error;
            auto* form = dynamic_cast<TFlashForm*>(OpenPlayer(request, &error));
            EXPECT_TRUE(form) << error.toStdString();
            if (form) {
                EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
            }
            return form;
        };
        const auto text = [](const QRect& r) {
            return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
        };

        TFlashForm* form = open();
        ASSERT_TRUE(form);
        const QRect first = form->frameGeometry();
        EXPECT_TRUE(screen.contains(first)) << text(first);
        EXPECT_FALSE(first.intersects(playout.frameGeometry())) << text(first) << " over " << text(playout.frameGeometry());
        EXPECT_FALSE(first.intersects(panel)) << text(first) << " over the control panel " << text(panel);
        EXPECT_EQ(form->ImgView321->size(), c.Preview);
        // The whole picture in the preview: the bitmap's last column and row are its edges.
        EXPECT_NEAR(form->ImgView321->Scale() * c.Output.width(), c.Preview.width(), 1.0);

        // The operator moves it; the next movie opens there.
        const QPoint moved(screen.right() + 1 - first.width() - 15, screen.bottom() + 1 - first.height() - 25);
        form->move(moved);
        ASSERT_TRUE(waitFor([&] { return form->pos() == moved; }));
        ASSERT_TRUE(closeAndWaitGone(form));
        form = open();
        ASSERT_TRUE(form);
        EXPECT_EQ(form->pos(), moved);
        EXPECT_TRUE(closeAndWaitGone(form));
    }
}

} // namespace
