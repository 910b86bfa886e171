// The animated page renderer on a test layer with a consumer that takes every ready frame: a page
// at rest ends by itself and keeps its last frame on air, a stopped page is cleared and taken off
// air, a replaced page leaves the layer alone, a socket value redraws only its field's rectangle,
// a web source whose server does not answer never holds the frames up, and a picture a field's
// source cannot give is named in the log.
#include "players/animation/FieldValueBox.h"
#include "players/animation/TAnimatedPageRenderer.h"
#include "players/animation/TSourceFetcher.h"

#include "medialib/layers/TMemoryLayer.h"
#include "medialib/media/TTGASource.h"
#include "medialib/text/TNewFontDialog.h"
#include "medialib/layers/OutputFrameRate.h"
#include "page/fields/FieldType.h"
#include "page/fields/TimeCodes.h"
#include "page/model/TFailas.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"
#include "platform/graphics/TBitmap32.h"
#include "platform/system/ClockSource.h"
#include "platform/system/Registry.h"
#include "support/LayerReader.h"
#include "support/Marker.h"
#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTimer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int W = 720;
constexpr int H = 576;

// The compositor's side: takes each ready slot, keeps the last frame and the bounding box of
// everything that changed between consecutive frames since the last Reset.
class FrameConsumer {
public:
    // trackChanges off: slots are only freed, as fast as a loaded machine allows.
    explicit FrameConsumer(TMemoryLayer& layer, bool trackChanges = true)
        : track_(trackChanges)
        , reader_(layer, options())
    {
    }
    int frames() const { return int(reader_.count()); }
    // Every frame written so far has been taken (and compared).
    ::testing::AssertionResult waitDrained() const { return reader_.waitDrained(); }
    QRect changed() const
    {
        std::lock_guard lock(mutex_);
        return changed_;
    }
    void resetChanged()
    {
        std::lock_guard lock(mutex_);
        changed_ = QRect();
    }
    bool lastIsEmpty() const
    {
        std::lock_guard lock(mutex_);
        return std::all_of(last_.begin(), last_.end(), [](std::uint32_t p) { return p == 0; });
    }

private:
    ombrix::test::LayerReader::Options options()
    {
        ombrix::test::LayerReader::Options o;
        if (track_)
            o.OnSlot = [this](const std::uint8_t* slot) { compare(slot); };
        return o;
    }
    void compare(const std::uint8_t* slot)
    {
        for (int y = 0; y < H; ++y)
            std::memcpy(&frame_[std::size_t(y) * W], slot + std::size_t(y) * LayerLayout::RowStride, W * 4);
        std::lock_guard lock(mutex_);
        if (!last_.empty()) {
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    if (frame_[std::size_t(y) * W + x] != last_[std::size_t(y) * W + x])
                        changed_ |= QRect(x, y, 1, 1);
        }
        last_ = frame_;
    }

    const bool track_;
    mutable std::mutex mutex_;
    std::vector<std::uint32_t> frame_ = std::vector<std::uint32_t>(std::size_t(W) * H); // reader's thread only
    std::vector<std::uint32_t> last_;
    QRect changed_;
    ombrix::test::LayerReader reader_; // last: it stops before the state it fills goes
};

class AnimatedPageRendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        layer_ = TMemoryLayer::CreateOrOpen(W, H, 0, QStringLiteral("Anim%1_%2_").arg(getpid()).arg(counter_++), 0);
        ASSERT_TRUE(layer_->IsValid());
        file_ = std::make_unique<TFailas>(nullptr, nullptr, layer_.get());
        file_->ShowMessages = false;
        page_ = file_->Title.get();
        page_->TopFonas.SetColor32(0xFF102030);
        page_->BottomFonas.SetColor32(0xFF102030);
    }

    FieldType* addField(const QRect& rect, const QByteArray& name, const QByteArray& source, const QString& text)
    {
        TNewFontDialog style;
        TGrafika* object = page_->InsertField(rect, &style);
        EXPECT_TRUE(object && object->Field());
        FieldType* field = object->Field();
        field->Name = name;
        field->Source = source;
        field->SetText(text);
        field->ShowName = 0;
        return field;
    }

    void addClock() { page_->InsertClock(QRect(400, 50, 200, 200), nullptr); }

    std::unique_ptr<TMemoryLayer> layer_;
    std::unique_ptr<TFailas> file_;
    TTitle* page_ = nullptr;
    TBitmap32 frame_;
    static inline int counter_ = 0;
};

} // namespace

TEST_F(AnimatedPageRendererTest, APageAtRestEndsByItselfAndKeepsItsLastFrameOnAir)
{
    addField(QRect(40, 40, 300, 60), "Title", "", QStringLiteral("Evening news"));
    FrameConsumer consumer(*layer_);
    std::atomic<int> ended {0};
    TAnimatedPageRenderer thread(*page_, *layer_, frame_);
    thread.OnEnded = [&] { ++ended; };
    EXPECT_FALSE(thread.HasMotion());
    thread.Start();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return thread.Finished(); }, 10000));
    EXPECT_EQ(ended, 1);
    EXPECT_GE(thread.FramesWritten, 1);
    ASSERT_TRUE(ombrix::test::waitFor([&] { return consumer.frames() >= 1; }));
    EXPECT_FALSE(consumer.lastIsEmpty());
    EXPECT_EQ(layer_->GetOnAir(), 1);
}

TEST_F(AnimatedPageRendererTest, StoppingClearsTheLayerUnlessReplaced)
{
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced" : "closed");
        addClock();
        FrameConsumer consumer(*layer_);
        TAnimatedPageRenderer thread(*page_, *layer_, frame_);
        thread.Start();
        ASSERT_TRUE(ombrix::test::waitFor([&] { return consumer.frames() >= 3; }, 10000));
        EXPECT_FALSE(thread.Finished()) << "a clock never comes to rest";
        EXPECT_EQ(layer_->GetOnAir(), 1);
        thread.Replaced = replaced;
        thread.Stop(true);
        ASSERT_TRUE(ombrix::test::waitFor([&] { return thread.Finished(); }, 10000));
        thread.Join();
        if (replaced) {
            ASSERT_TRUE(consumer.waitDrained());
            EXPECT_FALSE(consumer.lastIsEmpty());
        } else {
            EXPECT_TRUE(ombrix::test::waitFor([&] { return consumer.lastIsEmpty(); })) << "an empty last frame";
        }
        EXPECT_EQ(layer_->GetOnAir(), replaced ? 1 : 0);
        layer_->SetOnAir(0);
    }
}

// The player asks the page's classifier: only a feed ("tcp://@" in any letters, no "#$") gets a
// data socket, every source the readers read goes to the fetcher, at the slower pace when it goes
// over the network or into a workbook, and time codes are neither.
TEST_F(AnimatedPageRendererTest, OnlyAFeedOpensASocketAndEveryReadSourceIsFetched)
{
    const struct {
        const char* source;
        bool socket;
        bool fetched;
    } cases[] = {
        {"tcp://@127.0.0.1:1", true, false},
        {"TCP://@127.0.0.1:1", true, false},
        {"http://@127.0.0.1:1/page", false, true},  // a web page with an empty user name
        {"udp://@127.0.0.1:1", false, true},
        {"tcp://@127.0.0.1:1#$x", false, true},
        {"@TIME", false, false},
        {"^hh:mm", false, false},
        {"", false, false},
        {"news.txt", false, true},
    };
    std::vector<TGrafika*> sockets;
    int y = 10;
    for (const auto& c : cases) {
        FieldType* field = addField(QRect(10, y, 200, 30), "Score", c.source, QStringLiteral("0:0"));
        y += 40;
        if (c.socket)
            sockets.push_back(static_cast<TGrafika*>(field->Owner()));
        EXPECT_EQ(TSourceFetcher::IsFetched(c.source), c.fetched) << c.source;
    }
    TAnimatedPageRenderer thread(*page_, *layer_, frame_);
    EXPECT_EQ(thread.SocketFields(), sockets);

    const struct {
        const char* source;
        std::chrono::milliseconds interval;
    } paces[] = {
        {"http://host/page", TSourceFetcher::RemoteInterval},
        {"http://host/rss.xml#$a", TSourceFetcher::RemoteInterval},
        {"book.xlsx#$Sheet1.B3", TSourceFetcher::RemoteInterval},
        {"C:/http_feeds/data.ini", TSourceFetcher::LocalInterval},
        {"news.txt", TSourceFetcher::LocalInterval},
    };
    for (const auto& p : paces)
        EXPECT_EQ(TSourceFetcher::Interval(p.source), p.interval) << p.source;
}

TEST_F(AnimatedPageRendererTest, ASocketValueRedrawsOnlyItsField)
{
    const QRect rect(60, 300, 320, 60);
    addField(QRect(60, 100, 320, 60), "Other", "", QStringLiteral("Static"));
    FieldType* live = addField(rect, "Score", "tcp://@127.0.0.1:1", QStringLiteral("0:0"));
    FrameConsumer consumer(*layer_);
    TAnimatedPageRenderer thread(*page_, *layer_, frame_);
    std::shared_ptr<TFieldValueBox> box = thread.ValueBox(static_cast<TGrafika*>(live->Owner()));
    ASSERT_TRUE(box);
    ASSERT_EQ(thread.SocketFields().size(), 1u);
    thread.Start();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return consumer.frames() >= 1; }, 10000));
    // Whatever the start drew has settled.
    ombrix::test::waitFor([] { return false; }, 300);
    consumer.resetChanged();
    const int before = consumer.frames();
    box->PostSocketValue(QStringLiteral("2:1"));
    ASSERT_TRUE(ombrix::test::waitFor([&] { return consumer.frames() > before && !consumer.changed().isEmpty(); }));
    ombrix::test::waitFor([] { return false; }, 300);
    const QRect changed = consumer.changed();
    EXPECT_TRUE(rect.contains(changed)) << "changed " << changed.x() << "," << changed.y() << " "
                                        << changed.width() << "x" << changed.height();
    EXPECT_FALSE(thread.Finished()) << "a socket field keeps the page playing";
    thread.Stop(true);
}

TEST_F(AnimatedPageRendererTest, AWebSourceThatDoesNotAnswerNeverHoldsTheFramesUp)
{
    // The server takes the connection and says nothing for the whole test.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    std::vector<QTcpSocket*> held;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = server.nextPendingConnection())
            held.push_back(s);
    });
    addClock();
    addField(QRect(40, 400, 300, 60), "Web", "http://127.0.0.1:" + QByteArray::number(server.serverPort()) + "/v",
        QStringLiteral("waiting"));
    FrameConsumer consumer(*layer_, false);
    TAnimatedPageRenderer thread(*page_, *layer_, frame_);
    thread.Start();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return !held.empty(); }, 5000)) << "the fetch has started";
    // A renderer that waited for the server would stand still for the whole reading (5 s).
    const int before = thread.FramesRendered;
    EXPECT_TRUE(ombrix::test::waitFor([&] { return thread.FramesRendered - before >= 2; }, 3000))
        << "frames go on while the server keeps silent";
    thread.Stop(true);
}

// The timer counts on the test's clock; a frame the renderer begins after a command has applied it
// (the commands are read at the start of each frame), which is the marker of the halt.
TEST_F(AnimatedPageRendererTest, ATimerCountsDownFromItsResetValueInItsFormat)
{
    addField(QRect(40, 40, 300, 60), "Clock", "@TIMER{00:10:00}(mm:ss)", QString());
    std::mutex mutex;
    QStringList texts;
    const auto lastText = [&] {
        std::lock_guard lock(mutex);
        return texts.isEmpty() ? QString() : texts.last();
    };
    ombrix::ManualClock clock;
    TAnimatedPageRenderer thread(*page_, *layer_, frame_, nullptr, &clock);
    ASSERT_TRUE(thread.HasTimer());
    thread.OnTimerText = [&](const QString& text) {
        std::lock_guard lock(mutex);
        texts.append(text);
    };
    // Two frames rendered from now: the second began after this call.
    const auto frameBegunAfter = [&](const char* what) {
        const int from = thread.FramesRendered;
        return ombrix::test::waitUntil(what, [&] { return thread.FramesRendered >= from + 2; });
    };
    FrameConsumer consumer(*layer_);
    thread.Start();
    ASSERT_TRUE(ombrix::test::waitUntil("the first text", [&] { return !lastText().isEmpty(); }));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(texts.first(), "10:00") << "halted at its reset value until run";
    }
    clock.AdvanceMs(5000);
    ASSERT_TRUE(frameBegunAfter("a frame after five seconds"));
    EXPECT_EQ(lastText().toStdString(), "10:00") << "a halted timer moved";

    thread.CommandTimers(TAnimatedPageRenderer::TimerRun);
    ASSERT_TRUE(frameBegunAfter("a frame after the run"));
    clock.AdvanceMs(1000);
    ASSERT_TRUE(ombrix::test::waitUntil("a second counted down", [&] { return lastText() == "09:59"; }));

    thread.CommandTimers(TAnimatedPageRenderer::TimerHalt);
    ASSERT_TRUE(frameBegunAfter("a frame after the halt"));
    clock.AdvanceMs(5000);
    ASSERT_TRUE(frameBegunAfter("a frame five seconds after the halt"));
    EXPECT_EQ(lastText().toStdString(), "09:59") << "the halt did not stop the timer";

    thread.CommandTimers(TAnimatedPageRenderer::TimerReset);
    ASSERT_TRUE(ombrix::test::waitUntil("the reset value", [&] { return lastText() == "10:00"; }));
    thread.Stop(true);
}

TEST_F(AnimatedPageRendererTest, MovingFieldsThatDoNotLoopRunOutAndEndThePage)
{
    struct Case {
        const char* name;
        std::uint8_t mode;
        QRect rect;
    };
    const Case cases[] = {
        {"crawl", 128, QRect(0, 450, 400, 60)},
        {"roll", 64, QRect(100, 100, 400, 120)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        FieldType* field = addField(c.rect, "Moving", "", QStringLiteral("AB\r\nCD"));
        field->Mode = c.mode;
        field->Speed = 9;
        FrameConsumer consumer(*layer_);
        TAnimatedPageRenderer thread(*page_, *layer_, frame_);
        EXPECT_TRUE(thread.HasMotion());
        thread.Start();
        ASSERT_TRUE(ombrix::test::waitFor([&] { return thread.Finished(); }, 20000)) << "the text runs out";
        ASSERT_TRUE(consumer.waitDrained());
        EXPECT_GE(thread.FramesWritten, 10);
        const QRect changed = consumer.changed();
        EXPECT_FALSE(changed.isEmpty()) << "the text moved through its rectangle";
        EXPECT_TRUE(c.rect.contains(changed)) << "only the field's rectangle moves";
        EXPECT_EQ(layer_->GetOnAir(), 1);
    }
}

TEST(AnimatedPageRendererTiming, TitleAlphaFadesAroundTheClip)
{
    struct Case {
        const char* name;
        int delivered, titleFrom, mixing, frames, lastFrameTime;
        bool revers, loop, lastOnAir;
        double alpha;
    };
    const Case cases[] = {
        {"no title delay, no mixing", 0, 0, 0, 100, 0, false, false, false, 1.0},
        {"before the title", 10, 50, 10, 100, 0, false, false, false, 0.0},
        {"half way in", 55, 50, 10, 100, 0, false, false, false, 0.5},
        {"in full", 60, 50, 10, 200, 0, false, false, false, 1.0},
        {"a loop stays", 95, 50, 10, 100, 0, false, true, false, 1.0},
        {"last frame on air stays", 95, 50, 10, 100, 0, false, false, true, 1.0},
        {"fading out", 45, 0, 10, 50, 0, false, false, false, 0.5},
        {"gone after the end", 51, 0, 10, 50, 0, false, false, false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(TAnimatedPageRenderer::TitleAlpha(c.delivered, c.titleFrom, c.mixing, c.frames,
                                                           c.lastFrameTime, c.revers, c.loop, c.lastOnAir),
                         c.alpha);
    }
}

TEST(AnimatedPageRendererTiming, TheFrameCounterCarriesThroughTheDay)
{
    TTimeCode code = TAnimatedPageRenderer::TimeCodeAt(86399960);   // 23:59:59, frame 24
    EXPECT_EQ(code, (TTimeCode {23, 59, 59, 24}));
    TAnimatedPageRenderer::AdvanceTimeCode(code);
    EXPECT_EQ(code, (TTimeCode {0, 0, 0, 0}));
    code = TAnimatedPageRenderer::TimeCodeAt(3599999);
    EXPECT_EQ(code, (TTimeCode {0, 59, 59, 24}));
    TAnimatedPageRenderer::AdvanceTimeCode(code);
    EXPECT_EQ(code, (TTimeCode {1, 0, 0, 0}));
}

// The output's display mode, as the control panel stores it, sets how many frames a time code
// numbers in a second: the counter, the frames a time field shows and a clock's time all agree.
TEST_F(AnimatedPageRendererTest, ATimeCodeCountsTheFramesOfTheOutputsMode)
{
    struct Case {
        const char* mode;   // as the control panel's mode list names it
        int perSecond;
    } const cases[] = {
        {"PAL 720x576 25 FPS", 25},
        {"1080i59.94 1920x1080 29.97 FPS", 30},
        {"720p59.94 1280x720 59.94 FPS", 60},
        {"1080p50 1920x1080 50 FPS", 50},
    };
    FieldType* field = addField(QRect(40, 40, 300, 60), "Code", "^ss:ff", QString());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ombrix::test::freshConfigDir();
        ASSERT_TRUE(ombrix::RegistryKey(QStringLiteral("\\Software\\Ombrix\\DecklinkCard"))
                        .writeString(QStringLiteral("VideoFormatName"), QString::fromLatin1(c.mode)));
        TAnimatedPageRenderer thread(*page_, *layer_, frame_);
        ASSERT_EQ(thread.FrameRate().PerSecond(), c.perSecond);
        EXPECT_EQ(field->FramesPerSecond, c.perSecond) << "the page's time fields number frames as the output";

        // One second of frames from 10:00:00: every frame number once, in order, then the next second.
        TTimeCode code = TAnimatedPageRenderer::TimeCodeAt(36000000, c.perSecond);
        std::vector<int> shown;
        while (code.Second == 0 && shown.size() < 1000) {
            shown.push_back(code.Frame);
            const int ms = thread.FrameRate().MillisecondOf(code.Frame);
            EXPECT_EQ(FormatTimeMask(QStringLiteral("^ss:ff"), false, TimeToDays(10, 0, 0, ms), c.perSecond),
                QString::asprintf("00:%02d", code.Frame));
            TTimeCode clock;
            TClock::ShiftTimeCode(code, clock, 0, c.perSecond);
            EXPECT_EQ(clock, code) << "a clock at frame " << code.Frame << " stays in its second";
            TAnimatedPageRenderer::AdvanceTimeCode(code, c.perSecond);
        }
        ASSERT_EQ(int(shown.size()), c.perSecond);
        for (int n = 0; n < c.perSecond; ++n)
            EXPECT_EQ(shown[std::size_t(n)], n);
        EXPECT_EQ(code, (TTimeCode {10, 0, 1, 0}));
        // The frame a wall-clock time falls in: the last millisecond of a second is its last frame.
        EXPECT_EQ(TAnimatedPageRenderer::TimeCodeAt(36000999, c.perSecond).Frame, c.perSecond - 1);
    }
    ombrix::test::freshConfigDir();
    EXPECT_EQ(OutputFrameRate(), (TFrameRate {25, 1})) << "no mode stored: 25 frames a second";
}

TEST_F(AnimatedPageRendererTest, AFieldEndsThePageOnlyOnceItsSourceWasRead)
{
    // A local file, and an XML feed whose server answers 300 ms late: the page at rest waits for
    // the first reading of each before it ends, and ends with the values read.
    const QString path = QDir(ombrix::test::freshConfigDir()).filePath(QStringLiteral("score.txt"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Home 3 : 1 Away");
    }
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = server.nextPendingConnection()) {
            QTimer::singleShot(300, s, [s] {
                const QByteArray body = "<feed><city>Vilnius</city></feed>";
                s->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: "
                    + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                s->disconnectFromHost();
            });
        }
    });
    FieldType* file = addField(QRect(40, 40, 400, 60), "Score", path.toLocal8Bit(), QStringLiteral("stored"));
    const QByteArray feed = "http://127.0.0.1:" + QByteArray::number(server.serverPort()) + "/feed.xml#$city";
    FieldType* web = addField(QRect(40, 200, 400, 60), "City", feed, QStringLiteral("stored"));
    FrameConsumer consumer(*layer_);
    TAnimatedPageRenderer thread(*page_, *layer_, frame_);
    thread.Start();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return thread.Finished(); }, 10000));
    thread.Join();
    EXPECT_EQ(file->GetText().trimmed(), QStringLiteral("Home 3 : 1 Away"));
    EXPECT_EQ(web->GetText(), QStringLiteral("Vilnius")) << "the page stayed until the feed answered";
    EXPECT_EQ(web->Source, feed) << "the source is the field's own again";
    EXPECT_EQ(layer_->GetOnAir(), 1);
}

TEST_F(AnimatedPageRendererTest, AMovingFieldTooLargeToMoveStaysStill)
{
    // A damaged page: a crawl strip of ten lines of a 30000-pixel font would take gigabytes.
    FieldType* field = addField(QRect(0, 100, 700, 400), "Huge", "", QStringLiteral("AB"));
    field->GetFontDialog().Font().SetSize(30000);
    field->Mode = 128;
    TAnimatedPageRenderer thread(*page_, *layer_, frame_);
    FrameConsumer consumer(*layer_);
    thread.Start();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return thread.Finished(); }, 10000)) << "nothing moves, the page ends";
}

TEST_F(AnimatedPageRendererTest, FieldsWaitForTheClipsTitleFrameOneUnitPerFieldAndFrame)
{
    TGrafika* clip = page_->InsertVideo(QPoint(0, 0), "missing-clip.avi");
    ASSERT_NE(clip, nullptr);
    clip->SetTitleFrom(50);
    addField(QRect(40, 40, 300, 60), "One", "", QStringLiteral("first"));
    addField(QRect(40, 140, 300, 60), "Two", "", QStringLiteral("second"));
    FrameConsumer consumer(*layer_);
    TAnimatedPageRenderer thread(*page_, *layer_, frame_);
    thread.Start();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return thread.Finished(); }, 10000));
    // Two fields use up two units a frame: 25 waiting frames, then the frame that draws them.
    EXPECT_EQ(thread.FramesRendered, 26);
    EXPECT_EQ(thread.FramesWritten, 1);
}

TEST_F(AnimatedPageRendererTest, APictureSequencePlaysInItsRectangleAndEndsThePage)
{
    const QDir dir(ombrix::test::freshConfigDir());
    const QRgb colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    for (int i = 0; i < 3; ++i) {
        QImage picture(64, 48, QImage::Format_ARGB32);
        picture.fill(colours[i]);
        ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("clip%1.png").arg(i + 1, 4, 10, QLatin1Char('0')))));
    }
    TGrafika* clip = page_->InsertVideo(QPoint(200, 100), dir.filePath(QStringLiteral("clip0001.png")).toLocal8Bit());
    ASSERT_NE(clip, nullptr);
    FrameConsumer consumer(*layer_);
    TAnimatedPageRenderer thread(*page_, *layer_, frame_);
    thread.Start();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return thread.Finished(); }, 10000)) << "a sequence without loop ends";
    ASSERT_TRUE(consumer.waitDrained());
    EXPECT_GE(thread.FramesWritten, 3);
    const QRect changed = consumer.changed();
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_TRUE(clip->Bounds().contains(changed)) << "changed " << changed.x() << "," << changed.y() << " "
                                                  << changed.width() << "x" << changed.height();
}

TEST_F(AnimatedPageRendererTest, APictureTimeFieldPlaysALongFamilyOfPicturesAsASequence)
{
    struct Name {
        const char* source;
        const char* first;
    };
    const Name names[] = {
        {"/p/dial0017.png", "/p/dial0000.png"},
        {"/p/dial7.tga", "/p/dial0.tga"},
        {"/p/dial.png", "/p/dial.png"},
        {"/p/x123456789.png", "/p/x100000000.png"},   // at most 8 digits count
        {"/p/noext42", "/p/noext00"},
    };
    for (const Name& n : names)
        EXPECT_EQ(FirstSequenceFrameName(QString::fromLatin1(n.source)), QString::fromLatin1(n.first)) << n.source;

    const QDir dir(ombrix::test::freshConfigDir());
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(0xFF00FF00);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&buffer, "PNG"));
    }
    const auto family = [&](const QString& stem, int count) {
        for (int i = 0; i < count; ++i) {
            QFile file(dir.filePath(QStringLiteral("%1%2.png").arg(stem).arg(i, 4, 10, QLatin1Char('0'))));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(png);
        }
    };
    family(QStringLiteral("long"), MinPictureSequenceFrames);
    family(QStringLiteral("short"), 3);
    struct Case {
        const char* name;
        QString source;
        bool sequence;
    };
    const Case cases[] = {
        {"long family", dir.filePath(QStringLiteral("long0017.png")), true},
        {"short family", dir.filePath(QStringLiteral("short0002.png")), false},
        {"no family", dir.filePath(QStringLiteral("none0002.png")), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TNewFontDialog style;
        TGrafika* object = page_->InsertField(QRect(10, 10, 100, 50), &style);
        FieldType& field = *object->Field();
        field.Source = "^FF";
        field.PictureVisible = 1;
        field.TextVisible = 0;
        field.PictureSource = c.source.toLocal8Bit();
        TAnimatedPageRenderer thread(*page_, *layer_, frame_);
        EXPECT_EQ(field.PictureSequence != nullptr, c.sequence);
        if (field.PictureSequence) {
            EXPECT_EQ(field.PictureSequence->FrameCount(), MinPictureSequenceFrames);
        }
        page_->DeleteObject(object);
    }
}

// A value provider moves on at every ask (a news line hands out its next item): the player asks a
// field once when it sets the page up and a static field once per frame after that, never again
// for the same picture (the first paint and the field's redraw do not ask).
TEST_F(AnimatedPageRendererTest, AValueProviderIsAskedOncePerValueTaken)
{
    FieldType* still = addField(QRect(40, 40, 300, 60), "Still", "", QString());
    FieldType* crawl = addField(QRect(40, 200, 300, 60), "Crawl", "", QString());
    crawl->Mode = 144;   // crawl, looping
    std::atomic<int> stillAsks {0};
    std::atomic<int> crawlAsks {0};
    // The static field's value changes at every ask, so each one is drawn.
    still->OnGetValue = [&](FieldType*, QString& text) { text = QString::number(++stillAsks); };
    crawl->OnGetValue = [&](FieldType*, QString& text) { text = QStringLiteral("item %1 ").arg(++crawlAsks); };

    TAnimatedPageRenderer thread(*page_, *layer_, frame_);
    EXPECT_EQ(stillAsks, 1);
    EXPECT_EQ(crawlAsks, 1);
    EXPECT_EQ(still->GetText(), "1");

    FrameConsumer consumer(*layer_, false);
    thread.Start();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return thread.FramesRendered >= 20; }));
    thread.Stop(true);
    thread.Join();
    // One ask at the set-up and at most one per rendered frame.
    EXPECT_LE(stillAsks, thread.FramesRendered + 1);
}

// A field shows the picture its source names; when the source names a picture that is not there,
// or cannot be read at all, the field airs without it and the log says which field and why, once
// for each value the source gives.
TEST_F(AnimatedPageRendererTest, APictureTheSourceCannotGiveIsLoggedOncePerValue)
{
    const QDir dir(ombrix::test::freshConfigDir());
    QImage shown(20, 20, QImage::Format_ARGB32);
    shown.fill(Qt::red);
    ASSERT_TRUE(shown.save(dir.filePath(QStringLiteral("shown.png"))));
    const QString ini = dir.filePath(QStringLiteral("pictures.ini"));
    const auto writeIni = [&](const QString& missing) {
        ombrix::test::writeTestFile(dir.path(), QStringLiteral("pictures.ini"),
            ("[GOOD]\r\nValue=" + dir.filePath(QStringLiteral("shown.png")) + "\r\n[MISSING]\r\nValue="
             + dir.filePath(missing) + "\r\n").toUtf8());
    };
    writeIni(QStringLiteral("gone.png"));
    const struct {
        const char* name;
        QString source;
    } fields[] = {
        {"GOOD", ini},
        {"MISSING", ini},
        {"ABSENT", dir.filePath(QStringLiteral("absent.ini"))},
    };
    int y = 40;
    for (const auto& f : fields) {
        FieldType* field = addField(QRect(40, y, 100, 40), f.name, f.source.toUtf8(), QString());
        field->TextVisible = 0;
        field->PictureVisible = 1;
        y += 60;
    }
    // A clock keeps the page rendering.
    addClock();
    ombrix::test::LogWatch log(QStringLiteral("airs no picture"));
    FrameConsumer consumer(*layer_, false);
    TAnimatedPageRenderer thread(*page_, *layer_, frame_);
    thread.Start();
    ASSERT_TRUE(ombrix::test::waitUntil("both fields logged", [&] { return log.Count() >= 2; }));
    // A second of frames later (the file read again several times), nothing more.
    const int rendered = thread.FramesRendered;
    ASSERT_TRUE(ombrix::test::waitUntil("a second of frames", [&] { return thread.FramesRendered >= rendered + 25; }));
    QStringList lines = log.Lines();
    ASSERT_EQ(lines.size(), 2) << lines.join(u'\n').toStdString();
    lines.sort();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("ABSENT")) && lines[0].contains(QStringLiteral("gave none")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("MISSING")) && lines[1].contains(dir.filePath(QStringLiteral("gone.png"))))
        << lines[1].toStdString();

    // Another value that names no picture is named in its turn.
    writeIni(QStringLiteral("lost.png"));
    ASSERT_TRUE(ombrix::test::waitUntil("the new value logged", [&] { return log.Count() >= 3; }));
    EXPECT_TRUE(log.Lines().back().contains(dir.filePath(QStringLiteral("lost.png")))) << log.Lines().back().toStdString();
    thread.Stop(true);
    thread.Join();
}
