// The animated page renderer on a test layer with a consumer that takes every ready frame: a page
// at rest ends by itself and keeps its last frame on air, a stopped page is cleared and taken off
// air, a replaced page leaves the layer alone, a socket value redraws only its field's rectangle,
// and a web source whose server does not answer never holds the frames up.
#include "players/animation/FieldValueBox.h"
#include "players/animation/TVideoThread.h"

#include "medialib/layers/TMemoryLayer.h"
#include "medialib/text/TNewFontDialog.h"
#include "page/fields/FieldType.h"
#include "page/model/TFailas.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"
#include "platform/graphics/TBitmap32.h"
#include "support/LayerReader.h"
#include "support/TestEnvironment.h"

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
    // Counts the slots the reader has taken off the layer, whether tracking is on or not.
    int frames() const { return int(reader_.count()); }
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
    // True when every pixel of the last compared frame is 0, and also true before any frame was
    // compared, because last_ is then empty.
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
    // Runs on the reader's thread for each slot. Each row is copied W * 4 bytes at a time from
    // rows RowStride apart, so any bytes past the visible row are left out. Every pixel that
    // differs from the previous frame then grows changed_; the first frame only becomes last_ and
    // marks nothing.
    void compare(const std::uint8_t* slot)
    {
        for (int y = 0; y < H; ++y)
            std::memcpy(&frame_[std::size_t(y) * W], slot + std::size_t(y) * LayerLayout::RowStride, W * 4);
        // last_ and changed_ are also read by the test thread, so they change only under the lock.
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
    // mutable so the const readers can lock it.
    mutable std::mutex mutex_;
    std::vector<std::uint32_t> frame_ = std::vector<std::uint32_t>(std::size_t(W) * H); // reader's thread only
    std::vector<std::uint32_t> last_;
    QRect changed_;
    ombrix::test::LayerReader reader_; // last: it stops before the state it fills goes
};

class VideoThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ombrix::test::enterTestWorld();
        // The counter gives every SetUp call in the process its own layer name, including the
        // repeated SetUp of the moving-field test.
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

    // A clock on the page keeps the renderer producing frames until it is stopped, as the stopping
    // test checks.
    void addClock() { page_->InsertClock(QRect(400, 50, 200, 200), nullptr); }

    std::unique_ptr<TMemoryLayer> layer_;
    std::unique_ptr<TFailas> file_;
    TTitle* page_ = nullptr;
    TBitmap32 frame_;
    static inline int counter_ = 0;
};

} // namespace

// A single static field gives no motion. The thread finishes on its own, calls OnEnded exactly
// once and leaves the layer on air with a frame that is not all zero.
TEST_F(VideoThreadTest, APageAtRestEndsByItselfAndKeepsItsLastFrameOnAir)
{
    addField(QRect(40, 40, 300, 60), "Title", "", QStringLiteral("Evening news"));
    FrameConsumer consumer(*layer_);
    std::atomic<int> ended {0};
    TVideoThread thread(*page_, *layer_, frame_);
    thread.OnEnded = [&] { ++ended; };
    EXPECT_FALSE(thread.HasMotion());
    thread.Start();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return thread.Finished(); }, 10000));
    EXPECT_EQ(ended, 1);
    EXPECT_GE(thread.FramesWritten, 1);
    // Finished can turn true before the consumer has taken the last frame, hence a second wait.
    ASSERT_TRUE(ombrix::test::waitFor([&] { return consumer.frames() >= 1; }));
    EXPECT_FALSE(consumer.lastIsEmpty());
    EXPECT_EQ(layer_->GetOnAir(), 1);
}

TEST_F(VideoThreadTest, StoppingClearsTheLayerUnlessReplaced)
{
    // Both passes share the page, so the replaced pass runs with two clocks; each pass builds its
    // own consumer and thread.
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced" : "closed");
        addClock();
        FrameConsumer consumer(*layer_);
        TVideoThread thread(*page_, *layer_, frame_);
        thread.Start();
        ASSERT_TRUE(ombrix::test::waitFor([&] { return consumer.frames() >= 3; }, 10000));
        EXPECT_FALSE(thread.Finished()) << "a clock never comes to rest";
        EXPECT_EQ(layer_->GetOnAir(), 1);
        thread.Replaced = replaced;
        thread.Stop(true);
        ASSERT_TRUE(ombrix::test::waitFor([&] { return thread.Finished(); }, 10000));
        thread.Join();
        if (replaced) {
            // A condition that is never true makes waitFor a plain 100 ms pause, giving a clearing
            // frame time to reach the consumer if one were written. The same pattern makes the
            // other fixed pauses below.
            ombrix::test::waitFor([] { return false; }, 100);
            EXPECT_FALSE(consumer.lastIsEmpty());
        } else {
            EXPECT_TRUE(ombrix::test::waitFor([&] { return consumer.lastIsEmpty(); })) << "an empty last frame";
        }
        EXPECT_EQ(layer_->GetOnAir(), replaced ? 1 : 0);
        // Puts the layer off air again, so the next pass's on-air checks measure that pass alone.
        layer_->SetOnAir(0);
    }
}

TEST_F(VideoThreadTest, ASocketValueRedrawsOnlyItsField)
{
    const QRect rect(60, 300, 320, 60);
    addField(QRect(60, 100, 320, 60), "Other", "", QStringLiteral("Static"));
    // This tcp address names port 1, where the test serves nothing; the field's value arrives only
    // through the value box.
    FieldType* live = addField(rect, "Score", "tcp://@127.0.0.1:1", QStringLiteral("0:0"));
    FrameConsumer consumer(*layer_);
    TVideoThread thread(*page_, *layer_, frame_);
    std::shared_ptr<TFieldValueBox> box = thread.ValueBox(live->Owner());
    ASSERT_TRUE(box);
    // SocketFields lists one entry, since only the "Score" field has a tcp source.
    ASSERT_EQ(thread.SocketFields().size(), 1u);
    thread.Start();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return consumer.frames() >= 1; }, 10000));
    // Whatever the start drew has settled.
    ombrix::test::waitFor([] { return false; }, 300);
    // Resetting after the pause leaves only the changes the posted value causes.
    consumer.resetChanged();
    const int before = consumer.frames();
    box->PostSocketValue(QStringLiteral("2:1"));
    // Waits for a newer frame with a change, then pauses so that any later change is also
    // collected before containment is checked.
    ASSERT_TRUE(ombrix::test::waitFor([&] { return consumer.frames() > before && !consumer.changed().isEmpty(); }));
    ombrix::test::waitFor([] { return false; }, 300);
    const QRect changed = consumer.changed();
    EXPECT_TRUE(rect.contains(changed)) << "changed " << changed.x() << "," << changed.y() << " "
                                        << changed.width() << "x" << changed.height();
    EXPECT_FALSE(thread.Finished()) << "a socket field keeps the page playing";
    thread.Stop(true);
}

TEST_F(VideoThreadTest, AWebSourceThatDoesNotAnswerNeverHoldsTheFramesUp)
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
    TVideoThread thread(*page_, *layer_, frame_);
    thread.Start();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return !held.empty(); }, 5000)) << "the fetch has started";
    // A renderer that waited for the server would stand still for the whole reading (5 s).
    const int before = thread.FramesRendered;
    ombrix::test::waitFor([] { return false; }, 3000);
    EXPECT_GE(thread.FramesRendered - before, 2) << "frames go on while the server keeps silent";
    thread.Stop(true);
}

TEST_F(VideoThreadTest, ATimerCountsDownFromItsResetValueInItsFormat)
{
    // The source yields a reset value of ten minutes in mm:ss, so the first text is "10:00";
    // OnTimerText is set before Start so that text is caught.
    addField(QRect(40, 40, 300, 60), "Clock", "@TIMER{00:10:00}(mm:ss)", QString());
    std::mutex mutex;
    QStringList texts;
    TVideoThread thread(*page_, *layer_, frame_);
    ASSERT_TRUE(thread.HasTimer());
    thread.OnTimerText = [&](const QString& text) {
        // The thread calls OnTimerText while the test reads texts, so both sides take the mutex.
        std::lock_guard lock(mutex);
        texts.append(text);
    };
    FrameConsumer consumer(*layer_);
    thread.Start();
    ASSERT_TRUE(ombrix::test::waitFor([&] { std::lock_guard lock(mutex); return !texts.isEmpty(); }));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(texts.first(), "10:00") << "halted at its reset value until run";
    }
    thread.CommandTimers(TVideoThread::TimerRun);
    // texts.last() needs a non-empty list, which the earlier wait ensured; entries are only ever
    // appended.
    ASSERT_TRUE(ombrix::test::waitFor([&] { std::lock_guard lock(mutex); return texts.last() == "09:59"; }, 5000));
    // Halted first: a running timer leaves its reset value within the frame.
    thread.CommandTimers(TVideoThread::TimerHalt);
    ombrix::test::waitFor([] { return false; }, 200);
    thread.CommandTimers(TVideoThread::TimerReset);
    ASSERT_TRUE(ombrix::test::waitFor([&] { std::lock_guard lock(mutex); return texts.last() == "10:00"; }, 5000));
    thread.Stop(true);
}

// Crawl (128) and roll (64) without loop must run their two-line text out within 20 s. The thread
// finishes by itself after at least 10 written frames, every change lies inside the field's
// rectangle, and the layer stays on air.
TEST_F(VideoThreadTest, MovingFieldsThatDoNotLoopRunOutAndEndThePage)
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
        // Calling SetUp again gives this case a new layer and a new page file, so the previous
        // case's field is gone.
        SetUp();
        FieldType* field = addField(c.rect, "Moving", "", QStringLiteral("AB\r\nCD"));
        field->Mode = c.mode;
        field->Speed = 9;
        FrameConsumer consumer(*layer_);
        TVideoThread thread(*page_, *layer_, frame_);
        EXPECT_TRUE(thread.HasMotion());
        thread.Start();
        ASSERT_TRUE(ombrix::test::waitFor([&] { return thread.Finished(); }, 20000)) << "the text runs out";
        ombrix::test::waitFor([] { return false; }, 100);
        EXPECT_GE(thread.FramesWritten, 10);
        const QRect changed = consumer.changed();
        EXPECT_FALSE(changed.isEmpty()) << "the text moved through its rectangle";
        EXPECT_TRUE(c.rect.contains(changed)) << "only the field's rectangle moves";
        EXPECT_EQ(layer_->GetOnAir(), 1);
    }
}

TEST(VideoThreadTiming, TitleAlphaFadesAroundTheClip)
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
        EXPECT_DOUBLE_EQ(TVideoThread::TitleAlpha(c.delivered, c.titleFrom, c.mixing, c.frames, c.lastFrameTime,
                             c.revers, c.loop, c.lastOnAir),
            c.alpha);
    }
}

// 86399960 ms is 960 ms into the day's last second and 3599999 ms is 999 ms into the hour's last
// second. Both give frame 24, the last of its second, so advancing carries into seconds, minutes
// and hours, and past 23:59:59 wraps to 00:00:00.
TEST(VideoThreadTiming, TheFrameCounterCarriesThroughTheDay)
{
    TTimeCode code = TVideoThread::TimeCodeAt(86399960);   // 23:59:59, frame 24
    EXPECT_EQ(code, (TTimeCode {23, 59, 59, 24}));
    TVideoThread::AdvanceTimeCode(code);
    EXPECT_EQ(code, (TTimeCode {0, 0, 0, 0}));
    code = TVideoThread::TimeCodeAt(3599999);
    EXPECT_EQ(code, (TTimeCode {0, 59, 59, 24}));
    TVideoThread::AdvanceTimeCode(code);
    EXPECT_EQ(code, (TTimeCode {1, 0, 0, 0}));
}

TEST_F(VideoThreadTest, AFieldEndsThePageOnlyOnceItsSourceWasRead)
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
            // Each reply goes out on a 300 ms single shot with the socket as context, so it is
            // dropped if the socket is destroyed first. Content-Length and Connection: close let
            // the client read one whole response.
            QTimer::singleShot(300, s, [s] {
                const QByteArray body = "<feed><city>Vilnius</city></feed>";
                s->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: "
                    + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                s->disconnectFromHost();
            });
        }
    });
    FieldType* file = addField(QRect(40, 40, 400, 60), "Score", path.toLocal8Bit(), QStringLiteral("stored"));
    // The part after '#' picks what the field shows from the XML; the expected value is the city
    // element's text.
    const QByteArray feed = "http://127.0.0.1:" + QByteArray::number(server.serverPort()) + "/feed.xml#$city";
    FieldType* web = addField(QRect(40, 200, 400, 60), "City", feed, QStringLiteral("stored"));
    FrameConsumer consumer(*layer_);
    TVideoThread thread(*page_, *layer_, frame_);
    thread.Start();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return thread.Finished(); }, 10000));
    thread.Join();
    EXPECT_EQ(file->GetText().trimmed(), QStringLiteral("Home 3 : 1 Away"));
    EXPECT_EQ(web->GetText(), QStringLiteral("Vilnius")) << "the page stayed until the feed answered";
    EXPECT_EQ(web->Source, feed) << "the source is the field's own again";
    EXPECT_EQ(layer_->GetOnAir(), 1);
}

TEST_F(VideoThreadTest, AMovingFieldTooLargeToMoveStaysStill)
{
    // A damaged page: a crawl strip of ten lines of a 30000-pixel font would take gigabytes.
    FieldType* field = addField(QRect(0, 100, 700, 400), "Huge", "", QStringLiteral("AB"));
    field->GetFontDialog().Font().SetSize(30000);
    field->Mode = 128;
    TVideoThread thread(*page_, *layer_, frame_);
    FrameConsumer consumer(*layer_);
    thread.Start();
    // Finishing shows the oversized field is treated as still, so nothing keeps the page from
    // coming to rest.
    ASSERT_TRUE(ombrix::test::waitFor([&] { return thread.Finished(); }, 10000)) << "nothing moves, the page ends";
}

TEST_F(VideoThreadTest, FieldsWaitForTheClipsTitleFrameOneUnitPerFieldAndFrame)
{
    // The clip's file is never created; its title-from value of 50 is what delays the two fields.
    TGrafika* clip = page_->InsertVideo(QPoint(0, 0), "missing-clip.avi");
    ASSERT_NE(clip, nullptr);
    clip->SetTitleFrom(50);
    addField(QRect(40, 40, 300, 60), "One", "", QStringLiteral("first"));
    addField(QRect(40, 140, 300, 60), "Two", "", QStringLiteral("second"));
    FrameConsumer consumer(*layer_);
    TVideoThread thread(*page_, *layer_, frame_);
    thread.Start();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return thread.Finished(); }, 10000));
    // Two fields use up two units a frame: 25 waiting frames, then the frame that draws them.
    EXPECT_EQ(thread.FramesRendered, 26);
    // Only the final frame reaches the layer; the 25 waiting frames are rendered but not written.
    EXPECT_EQ(thread.FramesWritten, 1);
}

// Three solid 64×48 pictures (red, green, blue) form a numbered sequence placed at (200, 100). The
// sequence must end the page, write at least three frames and change pixels only within the clip's
// bounds.
TEST_F(VideoThreadTest, APictureSequencePlaysInItsRectangleAndEndsThePage)
{
    const QDir dir(ombrix::test::freshConfigDir());
    const QRgb colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    for (int i = 0; i < 3; ++i) {
        QImage picture(64, 48, QImage::Format_ARGB32);
        picture.fill(colours[i]);
        // Pads to four digits with zeros: i = 0 gives "clip0001.png".
        ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("clip%1.png").arg(i + 1, 4, 10, QLatin1Char('0')))));
    }
    TGrafika* clip = page_->InsertVideo(QPoint(200, 100), dir.filePath(QStringLiteral("clip0001.png")).toLocal8Bit());
    ASSERT_NE(clip, nullptr);
    FrameConsumer consumer(*layer_);
    TVideoThread thread(*page_, *layer_, frame_);
    thread.Start();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return thread.Finished(); }, 10000)) << "a sequence without loop ends";
    ombrix::test::waitFor([] { return false; }, 200);
    EXPECT_GE(thread.FramesWritten, 3);
    const QRect changed = consumer.changed();
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_TRUE(clip->Bounds().contains(changed)) << "changed " << changed.x() << "," << changed.y() << " "
                                                  << changed.width() << "x" << changed.height();
}

// A value provider moves on at every ask (a news line hands out its next item): the player asks a
// field once when it sets the page up and a static field once per frame after that, never again
// for the same picture (the first paint and the field's redraw do not ask).
TEST_F(VideoThreadTest, AValueProviderIsAskedOncePerValueTaken)
{
    FieldType* still = addField(QRect(40, 40, 300, 60), "Still", "", QString());
    FieldType* crawl = addField(QRect(40, 200, 300, 60), "Crawl", "", QString());
    crawl->Mode = 144;   // crawl, looping
    std::atomic<int> stillAsks {0};
    std::atomic<int> crawlAsks {0};
    // The static field's value changes at every ask, so each one is drawn.
    still->OnGetValue = [&](FieldType*, QString& text) { text = QString::number(++stillAsks); };
    crawl->OnGetValue = [&](FieldType*, QString& text) { text = QStringLiteral("item %1 ").arg(++crawlAsks); };

    // Constructing the thread already asks each provider once, before Start, and the still field
    // shows that first answer.
    TVideoThread thread(*page_, *layer_, frame_);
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
