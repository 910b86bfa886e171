// The video play graph against real clips made on the spot and a real layer: the pictures (and
// their matte) reach the layer in real time, placement and resize, the paused first frame, loop,
// broken files, the sound route, and the thumbnail grab with its time limit.
#include "players/video/TDecklinkVideo.h"

#include "medialib/layers/TMemoryLayer.h"
#include "medialib/media/MediaGraph.h"
#include "support/TestEnvironment.h"
#include "support/ClipWriter.h"
#include "support/LayerReader.h"
#include "support/RawMapping.h"

#include <gtest/gtest.h>
#include <gst/gst.h>

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <unistd.h>

#include <utility>
#include <vector>

using ombrix::test::LayerReader;
using ombrix::test::waitFor;
using ombrix::test::writeSolidClip;

namespace {

constexpr int ClipW = 320;
constexpr int ClipH = 240;

Color32 clipColour(int frame)
{
    return Color32Of(std::uint8_t(frame), 0x40, 0x80, 255);
}

Color32 matteColour(int frame)
{
    return Color32Of(0x11, std::uint8_t(4 * frame + 3), 0x22, 255);
}

// Serves the files of a folder over HTTP/1.0 on this thread's event loop: enough for a player's
// HTTP source and an HLS demuxer, which fetch one file per connection.
//
// The adaptive demuxer of GStreamer fails a stream that reaches the end of its playlist before the
// demuxer's output thread has exposed a pad ("Can't push EOS on non-exposed pad", posted as
// "Couldn't download fragments" although every download succeeded). A short stream served at once
// on the loopback does so whenever that thread is scheduled late: beside the web engine's tests,
// about one run in fifty. hold() keeps the answer to the stream's last file back until release(),
// so the stream ends after its first frame and a test sees the player, not that race.
class FolderHttpServer : public QObject {
public:
    explicit FolderHttpServer(const QString& folder)
        : folder_(folder)
    {
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
            }
        });
    }
    QString url(const QString& name) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(server_.serverPort()).arg(name);
    }
    void hold(const QString& name) { held_ = name; }
    void release()
    {
        held_.clear();
        for (const auto& [socket, name] : std::exchange(parked_, {}))
            if (socket)
                send(socket, name);
    }

private:
    void answer(QTcpSocket* socket)
    {
        QByteArray& request = requests_[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
        requests_.remove(socket);
        const QString name = words.value(0) == "GET" ? QString::fromUtf8(words.value(1)).mid(1) : QString();
        if (!held_.isEmpty() && name == held_)
            parked_.push_back({socket, name});
        else
            send(socket, name);
    }

    void send(QTcpSocket* socket, const QString& name)
    {
        QFile file(QDir(folder_).filePath(name));
        if (name.isEmpty() || !file.open(QIODevice::ReadOnly)) {
            socket->write("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        } else {
            const QByteArray body = file.readAll();
            const QByteArray type = file.fileName().endsWith(".m3u8") ? "application/vnd.apple.mpegurl"
                : file.fileName().endsWith(".ts")                      ? "video/mp2t"
                                                                       : "video/mp4";
            socket->write("HTTP/1.0 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: "
                          + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        }
        socket->disconnectFromHost();
    }

    QString folder_;
    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> requests_;
    QString held_;
    std::vector<std::pair<QPointer<QTcpSocket>, QString>> parked_;
};

// An HLS stream of Frames frames of one colour, one second a segment, in Folder: fragmented MP4
// cut at its top-level boxes into the initialisation part and one file per fragment.
bool writeHlsStream(const QString& folder, int frames, Color32 colour)
{
    const QString whole = QDir(folder).filePath(QStringLiteral("whole.mp4"));
    if (!ombrix::test::writeClipFrames(whole, QStringLiteral("x264enc key-int-max=25 ! mp4mux fragment-duration=1000 streamable=true"),
                                       frames, 25, 160, 120, [&](int, Color32* px) { std::fill(px, px + 160 * 120, colour); }))
        return false;
    QFile file(whole);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    QByteArray init;
    QList<QByteArray> fragments;
    for (qsizetype at = 0; at + 8 <= bytes.size();) {
        const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.constData() + at);
        const qsizetype size = qsizetype(b[0]) << 24 | qsizetype(b[1]) << 16 | qsizetype(b[2]) << 8 | b[3];
        const QByteArray type = bytes.mid(at + 4, 4);
        if (size < 8 || at + size > bytes.size())
            return false;
        if (type == "ftyp" || type == "moov")
            init += bytes.mid(at, size);
        else if (type == "moof")
            fragments.append(bytes.mid(at, size));
        else if (type == "mdat" && !fragments.isEmpty())
            fragments.last() += bytes.mid(at, size);
        at += size;
    }
    QByteArray playlist = "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:1\n#EXT-X-PLAYLIST-TYPE:VOD\n"
                          "#EXT-X-MAP:URI=\"init.mp4\"\n";
    const auto save = [&](const QString& name, const QByteArray& data) {
        QFile out(QDir(folder).filePath(name));
        return out.open(QIODevice::WriteOnly) && out.write(data) == data.size();
    };
    bool ok = !fragments.isEmpty() && save(QStringLiteral("init.mp4"), init);
    for (int i = 0; i < fragments.size(); ++i) {
        ok = ok && save(QStringLiteral("part%1.m4s").arg(i), fragments[i]);
        playlist += "#EXTINF:1.0,\npart" + QByteArray::number(i) + ".m4s\n";
    }
    return ok && save(QStringLiteral("live.m3u8"), playlist + "#EXT-X-ENDLIST\n");
}

// The same as an HLS stream of MPEG-TS segments, the common kind: one second a segment, each
// starting on a key frame, written by the TS muxer one segment at a time.
bool writeTsHlsStream(const QString& folder, int frames, Color32 colour)
{
    QByteArray playlist = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-PLAYLIST-TYPE:VOD\n";
    for (int i = 0; i * 25 < frames; ++i) {
        const QString name = QStringLiteral("seg%1.ts").arg(i);
        if (!ombrix::test::writeClipFrames(QDir(folder).filePath(name), QStringLiteral("x264enc key-int-max=25 ! h264parse ! mpegtsmux"),
                                           std::min(25, frames - i * 25), 25, 160, 120,
                                           [&](int, Color32* px) { std::fill(px, px + 160 * 120, colour); }))
            return false;
        playlist += "#EXTINF:1.0,\n" + name.toUtf8() + "\n";
    }
    QFile out(QDir(folder).filePath(QStringLiteral("ts.m3u8")));
    playlist += "#EXT-X-ENDLIST\n";
    return out.open(QIODevice::WriteOnly) && out.write(playlist) == playlist.size();
}

class DecklinkVideoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        g_setenv("GST_PLUGIN_PATH", OMBRIX_TEST_BINARY_DIR "/gst-plugins", FALSE);
        ASSERT_TRUE(InitMedia());
        TDecklinkVideo::SetAudioToFakeSinkForTesting(true);
    }

    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // The layer the element writes: created here so the test reads it as the panel would.
        layer_ = TMemoryLayer::CreateOrOpen(1920, 1080, 0, QStringLiteral("OmbrixMap"), LayerNumber);
        ASSERT_TRUE(layer_ && layer_->IsValid());
    }

    QString path(const QString& name) const { return dir_.filePath(name); }

    // Delivers the graph's events as the window does, until Done holds.
    template <typename Done>
    bool pump(TDecklinkVideo& video, Done done, int timeoutMs = 20000)
    {
        QObject::disconnect(&video, &TDecklinkVideo::graphEvent, nullptr, nullptr);
        QObject::connect(&video, &TDecklinkVideo::graphEvent, &video, [&video] { video.HandleGraphEvents(); });
        return waitFor(done, timeoutMs);
    }

    static constexpr int LayerNumber = 2;
    QTemporaryDir dir_;
    std::unique_ptr<TMemoryLayer> layer_;
};

TEST_F(DecklinkVideoTest, ClipWithMattePlaysEveryFrameIntoTheLayerInRealTime)
{
    const QString clip = path("shot.avi");
    ASSERT_TRUE(writeSolidClip(clip, 50, ClipW, ClipH, clipColour));
    ASSERT_TRUE(writeSolidClip(TDecklinkVideo::MatteFileName(clip), 50, ClipW, ClipH, matteColour));
    EXPECT_EQ(TDecklinkVideo::MatteFileName(clip), path("shot.matte.avi"));

    std::vector<LayerReader::Frame> frames;
    auto start = std::chrono::steady_clock::now();
    // A reader that the machine starved past the player's wait for a free slot loses frames by
    // design: such a run proves nothing about "every frame" and is made again.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        LayerReader tap(*layer_, {QPoint(5, 5), QPoint(ClipW - 1, ClipH - 1), QPoint(ClipW, 5)});
        TDecklinkVideo video;
        // With a matte the placement is not used: the picture stays at the corner, at its size.
        ASSERT_TRUE(video.CreatePlay({300, 200, 100, 100}, 0, false, false, false, LayerNumber, "Default", clip));
        EXPECT_TRUE(video.UsesMatte());
        start = std::chrono::steady_clock::now();
        video.Run();
        ASSERT_TRUE(pump(video, [&] { return video.Finished() || video.Failed(); })) << "the clip never ended";
        ASSERT_FALSE(video.Failed()) << video.ErrorText().toStdString();
        ASSERT_TRUE(tap.waitDrained());
        frames = tap.shown();
        if (tap.keptPace())
            break;
    }
    ASSERT_EQ(frames.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        SCOPED_TRACE(i);
        const Color32 expected = (clipColour(i) & 0x00FFFFFFu) | Color32(GreenOf(matteColour(i))) << 24;
        EXPECT_EQ(frames[std::size_t(i)].probes[0], expected);
        EXPECT_EQ(frames[std::size_t(i)].probes[1], expected);
        EXPECT_EQ(frames[std::size_t(i)].probes[2], 0u) << "outside the picture the layer is transparent";
    }
    // 50 frames at 25 per second: the first is shown at once, the last two seconds later. The
    // graph runs on the clock, so it cannot be faster; slower only on a starved machine.
    const double span = std::chrono::duration<double>(frames.back().time - frames.front().time).count();
    EXPECT_GE(span, 49 / 25.0 - 0.15);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 15.0);
    EXPECT_EQ(layer_->GetOnAir(), 1);
}

TEST_F(DecklinkVideoTest, PlacementPositionsAndResizesThePicture)
{
    const QString clip = path("place.avi");
    ASSERT_TRUE(writeSolidClip(clip, 3, ClipW, ClipH, clipColour));
    struct Case {
        TDecklinkVideo::TPlacement Placement;
        QSize Shown;
    } cases[] = {
        {{100, 50, -1, -1}, {ClipW, ClipH}},
        {{100, 50, 160, -1}, {160, ClipH}},     // only the width changes
        {{0, 0, -1, 120}, {ClipW, 120}},
        {{10, 20, 640, 480}, {640, 480}},
    };
    for (const Case& c : cases) {
        const auto& p = c.Placement;
        SCOPED_TRACE(QStringLiteral("%1,%2 %3x%4").arg(p.X).arg(p.Y).arg(p.Width).arg(p.Height).toStdString());
        const QPoint last(p.X + c.Shown.width() - 1, p.Y + c.Shown.height() - 1);
        LayerReader tap(*layer_, {QPoint(p.X, p.Y), last, last + QPoint(1, 0), last + QPoint(0, 1),
                               QPoint(std::max(p.X - 1, 0), p.Y)});
        TDecklinkVideo video;
        ASSERT_TRUE(video.CreatePlay(p, 0, false, false, false, LayerNumber, "Default", clip));
        video.Run();
        ASSERT_TRUE(pump(video, [&] { return video.Finished() || video.Failed(); }));
        ASSERT_TRUE(waitFor([&] { return tap.count() >= 3; }, ombrix::test::DefaultWaitMs));
        const auto frame = tap.shown().back();
        EXPECT_EQ(frame.probes[0], clipColour(2));
        EXPECT_EQ(frame.probes[1], clipColour(2));
        EXPECT_EQ(frame.probes[2], 0u);
        EXPECT_EQ(frame.probes[3], 0u);
        if (p.X > 0) {
            EXPECT_EQ(frame.probes[4], 0u);
        }
    }
}

TEST_F(DecklinkVideoTest, H264ClipLandsInItsColoursAtThePlacement)
{
    // The decoder's YUV goes to the layer element unconverted; it must still arrive as the clip's
    // colour, opaque, at the placement and (resized on the way) at the placement's size.
    const QString clip = path("solid.mp4");
    const Color32 colour = Color32Of(200, 42, 90);
    ASSERT_TRUE(ombrix::test::writeClipFrames(clip, QStringLiteral("video/x-raw,format=I420 ! x264enc ! mp4mux"), 3, 25,
                                              ClipW, ClipH, [&](int, Color32* px) {
                                                  std::fill(px, px + std::size_t(ClipW) * ClipH, colour);
                                              }));
    const auto near = [](Color32 got, Color32 want) {
        const auto close = [](int a, int b) { return std::abs(a - b) <= 6; };
        return AlphaOf(got) == 255 && close(RedOf(got), RedOf(want)) && close(GreenOf(got), GreenOf(want))
               && close(BlueOf(got), BlueOf(want));
    };
    struct Case {
        TDecklinkVideo::TPlacement Placement;
        QSize Shown;
    } cases[] = {
        {{101, 51, -1, -1}, {ClipW, ClipH}},
        {{10, 20, 161, 120}, {161, 120}},
    };
    for (const Case& c : cases) {
        const auto& p = c.Placement;
        SCOPED_TRACE(QStringLiteral("%1,%2 %3x%4").arg(p.X).arg(p.Y).arg(p.Width).arg(p.Height).toStdString());
        const QPoint last(p.X + c.Shown.width() - 1, p.Y + c.Shown.height() - 1);
        LayerReader tap(*layer_, {QPoint(p.X, p.Y), last, last + QPoint(1, 0), last + QPoint(0, 1), QPoint(p.X - 1, p.Y),
                               QPoint(p.X, p.Y - 1)});
        TDecklinkVideo video;
        ASSERT_TRUE(video.CreatePlay(p, 0, false, false, false, LayerNumber, "Default", clip));
        video.Run();
        ASSERT_TRUE(pump(video, [&] { return video.Finished() || video.Failed(); }));
        ASSERT_FALSE(video.Failed()) << video.ErrorText().toStdString();
        ASSERT_TRUE(waitFor([&] { return tap.count() >= 3; }, ombrix::test::DefaultWaitMs));
        const auto frame = tap.shown().back();
        EXPECT_PRED2(near, frame.probes[0], colour);
        EXPECT_PRED2(near, frame.probes[1], colour);
        for (std::size_t outside = 2; outside < frame.probes.size(); ++outside)
            EXPECT_EQ(frame.probes[outside], 0u) << "probe " << outside;
    }
}

TEST_F(DecklinkVideoTest, HostilePlacementPlaysCutToTheLayer)
{
    const QString clip = path("wild.avi");
    ASSERT_TRUE(writeSolidClip(clip, 2, ClipW, ClipH, clipColour));
    LayerReader tap(*layer_, {QPoint(1919, 100), QPoint(0, 239), QPoint(0, 240)});
    TDecklinkVideo video;
    // A width of a billion is held to a size the scaler can make; a negative height is the clip's.
    ASSERT_TRUE(video.CreatePlay({0, 0, 1000000000, -50}, -300, false, false, false, LayerNumber, "Default", clip));
    video.Run();
    ASSERT_TRUE(pump(video, [&] { return video.Finished() || video.Failed(); }));
    ASSERT_FALSE(video.Failed()) << video.ErrorText().toStdString();
    ASSERT_TRUE(waitFor([&] { return tap.count() >= 2; }, ombrix::test::DefaultWaitMs));
    const auto frame = tap.shown().back();
    EXPECT_EQ(frame.probes[0], clipColour(1));
    EXPECT_EQ(frame.probes[1], clipColour(1));
    EXPECT_EQ(frame.probes[2], 0u);
}

TEST_F(DecklinkVideoTest, ShowFirstFrameWaitsOnTheFirstFrameUntilRun)
{
    const QString clip = path("first.avi");
    ASSERT_TRUE(writeSolidClip(clip, 10, ClipW, ClipH, clipColour));
    LayerReader tap(*layer_, {QPoint(5, 5)});
    TDecklinkVideo video;
    ASSERT_TRUE(video.CreatePlay({}, 0, false, false, true, LayerNumber, "Default", clip));
    ASSERT_TRUE(pump(video, [&] { return video.Started(); }, 10000));
    ASSERT_TRUE(waitFor([&] { return tap.count() >= 1; }, ombrix::test::DefaultWaitMs));
    // Paused: nothing more comes while it waits. A graph at rest in its paused state holds its
    // streaming thread in the sink behind the first frame.
    ASSERT_TRUE(ombrix::test::waitUntil("the graph at rest",
        [&] { return video.SettledState() != TDecklinkVideo::GraphState::Moving; }));
    EXPECT_EQ(video.SettledState(), TDecklinkVideo::GraphState::Paused);
    ASSERT_TRUE(tap.waitDrained());
    ASSERT_EQ(tap.count(), 1u);
    EXPECT_EQ(tap.shown()[0].probes[0], clipColour(0));
    EXPECT_EQ(video.GetDuration(), 0.4);

    video.Run();
    ASSERT_TRUE(pump(video, [&] { return video.Finished(); }));
    ASSERT_TRUE(waitFor([&] { return tap.count() >= 10; }, ombrix::test::DefaultWaitMs));
    EXPECT_EQ(tap.shown().back().probes[0], clipColour(9));
}

TEST_F(DecklinkVideoTest, HeldClipLeavesTheLayerAloneUntilRun)
{
    const QString clip = path("held.avi");
    ASSERT_TRUE(writeSolidClip(clip, 5, ClipW, ClipH, clipColour));
    LayerReader tap(*layer_, {QPoint(5, 5)});
    TDecklinkVideo video;
    ASSERT_TRUE(video.CreatePlay({}, 0, false, false, false, LayerNumber, "Default", clip));
    // At rest in its ready state nothing flows through the graph.
    ASSERT_TRUE(ombrix::test::waitUntil("the graph at rest",
        [&] { return video.SettledState() != TDecklinkVideo::GraphState::Moving; }));
    EXPECT_EQ(video.SettledState(), TDecklinkVideo::GraphState::Ready);
    EXPECT_EQ(tap.count(), 0u);
    EXPECT_FALSE(video.Started());
}

TEST_F(DecklinkVideoTest, LoopingClipStartsAgainAndNeverFinishes)
{
    const QString clip = path("loop.avi");
    ASSERT_TRUE(writeSolidClip(clip, 5, ClipW, ClipH, clipColour));
    LayerReader tap(*layer_, {QPoint(5, 5)});
    TDecklinkVideo video;
    ASSERT_TRUE(video.CreatePlay({}, 0, true, false, false, LayerNumber, "Default", clip));
    EXPECT_FALSE(video.Loop()) << "the window sets the loop from its box";
    video.SetLoop(true);
    video.Run();
    ASSERT_TRUE(pump(video, [&] { return tap.count() >= 12; }));
    EXPECT_FALSE(video.Finished());
    const auto frames = tap.shown();
    for (std::size_t i = 0; i < 12; ++i)
        EXPECT_EQ(frames[i].probes[0], clipColour(int(i % 5))) << i;
}

TEST_F(DecklinkVideoTest, BrokenOrMissingClipIsReportedAndNeverFinishes)
{
    const QString broken = path("broken.mov");
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, '\x5a'));
    }
    LayerReader tap(*layer_, {QPoint(5, 5)});
    TDecklinkVideo video;
    ASSERT_TRUE(video.CreatePlay({}, 0, false, false, false, LayerNumber, "Default", broken));
    video.Run();
    ASSERT_TRUE(pump(video, [&] { return video.Failed(); }, 10000));
    EXPECT_FALSE(video.Finished());
    EXPECT_FALSE(video.ErrorText().isEmpty());
    EXPECT_EQ(tap.count(), 0u);

    TDecklinkVideo missing;
    EXPECT_FALSE(missing.CreatePlay({}, 0, false, false, false, LayerNumber, "Default", path("none.mov")));
    EXPECT_TRUE(missing.Failed());
    EXPECT_FALSE(missing.Finished());
    missing.Run();      // harmless on a graph that was never built
    EXPECT_EQ(missing.GetDuration(), 0.0);
}

TEST_F(DecklinkVideoTest, AnUnusableLayerIsAWarningAndTheClipPlaysOn)
{
    // Layer numbers are one digit: the last one, left by another program with a frame count its ring
    // cannot hold.
    constexpr int UnusableNumber = 9;
    const QString clip = path("shot.avi");
    ASSERT_TRUE(writeSolidClip(clip, 5, ClipW, ClipH, clipColour));
    const ombrix::test::UnusableLayer unusable(UnusableNumber);
    ASSERT_TRUE(unusable.made());

    TDecklinkVideo video;
    ASSERT_TRUE(video.CreatePlay({}, 0, false, false, false, UnusableNumber, "Default", clip));
    video.Run();
    ASSERT_TRUE(pump(video, [&] { return video.Finished() || video.Failed(); })) << "the clip never ended";
    EXPECT_FALSE(video.Failed()) << video.ErrorText().toStdString();
    EXPECT_EQ(video.TakeWarnings(), "Video layer 9 cannot be used; frames pass through without reaching it.");
    EXPECT_EQ(video.TakeWarnings(), "") << "a warning is taken once";
}

TEST(StreamUri, StreamsPlayFromTheirUriAndFilesFromTheirPath)
{
    QTemporaryDir dir;
    QFile playlist(dir.filePath("local.m3u8"));
    ASSERT_TRUE(playlist.open(QIODevice::WriteOnly));
    playlist.close();
    const struct {
        QString name;
        QString uri;
    } cases[] = {
        {"http://news.example/live/index.m3u8", "http://news.example/live/index.m3u8"},
        {"HTTPS://news.example/a.m3u8", "HTTPS://news.example/a.m3u8"},
        {"rtsp://camera.local:554/stream1", "rtsp://camera.local:554/stream1"},
        {"udp://@239.0.0.1:5000", "udp://@239.0.0.1:5000"},
        {"file:///clips/a.mov", "file:///clips/a.mov"},
        {"ftp://server/clip.mov", ""},
        {"C:\\clips\\clip.mov", ""},
        {dir.filePath("clip.mov"), ""},
        {dir.filePath("local.m3u8"), "file://" + dir.filePath("local.m3u8")},
        {dir.filePath("missing.m3u8"), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TDecklinkVideo::StreamUri(c.name), c.uri) << c.name.toStdString();
}

TEST_F(DecklinkVideoTest, HlsStreamPlaysThroughTheLayerElementAndARefusedOneSaysWhy)
{
    const Color32 colour = Color32Of(40, 160, 200);
    ASSERT_TRUE(writeHlsStream(dir_.path(), 50, colour));
    FolderHttpServer server(dir_.path());
    server.hold(QStringLiteral("part1.m4s"));
    LayerReader tap(*layer_, {QPoint(20, 10), QPoint(180, 10)});
    TDecklinkVideo video;
    ASSERT_TRUE(video.CreatePlay({20, 10, -1, -1}, 0, false, false, false, LayerNumber, "Default", server.url("live.m3u8")));
    EXPECT_TRUE(video.IsStream());
    video.Run();
    ASSERT_TRUE(pump(video, [&] {
        if (tap.count() > 0)
            server.release();
        return video.Finished() || video.Failed();
    }, ombrix::test::DefaultWaitMs));
    ASSERT_FALSE(video.Failed()) << video.ErrorText().toStdString();
    ASSERT_TRUE(waitFor([&] { return tap.count() >= 40; }, ombrix::test::DefaultWaitMs)) << tap.count();
    const auto frame = tap.shown().back();
    const auto close = [](int a, int b) { return std::abs(a - b) <= 6; };
    EXPECT_TRUE(AlphaOf(frame.probes[0]) == 255 && close(RedOf(frame.probes[0]), 40)
                && close(GreenOf(frame.probes[0]), 160) && close(BlueOf(frame.probes[0]), 200))
        << std::hex << frame.probes[0];
    EXPECT_EQ(frame.probes[1], 0u) << "the stream keeps its own size at the placement";

    // Nobody listens on a port just closed: the source is refused and the graph says so.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    TDecklinkVideo refused;
    ASSERT_TRUE(refused.CreatePlay({}, 0, false, false, false, LayerNumber, "Default",
                                   QStringLiteral("http://127.0.0.1:%1/live.m3u8").arg(port)));
    refused.Run();
    ASSERT_TRUE(pump(refused, [&] { return refused.Failed(); }, ombrix::test::DefaultWaitMs));
    EXPECT_FALSE(refused.Finished());
    EXPECT_TRUE(refused.ErrorText().contains(QLatin1String("connect"), Qt::CaseInsensitive)) << refused.ErrorText().toStdString();
}

TEST_F(DecklinkVideoTest, HlsStreamOfTsSegmentsPlaysAndWithoutItsDemuxerSaysWhichIsMissing)
{
    const Color32 colour = Color32Of(200, 60, 40);
    ASSERT_TRUE(writeTsHlsStream(dir_.path(), 50, colour));
    FolderHttpServer server(dir_.path());
    {
        server.hold(QStringLiteral("seg1.ts"));
        LayerReader tap(*layer_, {QPoint(20, 10), QPoint(180, 10)});
        TDecklinkVideo video;
        ASSERT_TRUE(video.CreatePlay({20, 10, -1, -1}, 0, false, false, false, LayerNumber, "Default", server.url("ts.m3u8")));
        video.Run();
        ASSERT_TRUE(pump(video, [&] {
            if (tap.count() > 0)
                server.release();
            return video.Finished() || video.Failed();
        }, ombrix::test::DefaultWaitMs));
        ASSERT_FALSE(video.Failed()) << video.ErrorText().toStdString();
        ASSERT_TRUE(waitFor([&] { return tap.count() >= 40; }, ombrix::test::DefaultWaitMs)) << tap.count();
        const auto frame = tap.shown().back();
        const auto close = [](int a, int b) { return std::abs(a - b) <= 6; };
        EXPECT_TRUE(AlphaOf(frame.probes[0]) == 255 && close(RedOf(frame.probes[0]), 200)
                    && close(GreenOf(frame.probes[0]), 60) && close(BlueOf(frame.probes[0]), 40))
            << std::hex << frame.probes[0];
        EXPECT_EQ(frame.probes[1], 0u);
    }

    // A machine without the TS demuxer: the operator reads what is missing, not a stream error.
    GstPluginFeature* demuxer = gst_registry_lookup_feature(gst_registry_get(), "tsdemux");
    ASSERT_NE(demuxer, nullptr);
    const guint rank = gst_plugin_feature_get_rank(demuxer);
    gst_plugin_feature_set_rank(demuxer, GST_RANK_NONE);
    struct Restore {
        GstPluginFeature* feature;
        guint rank;
        ~Restore()
        {
            gst_plugin_feature_set_rank(feature, rank);
            gst_object_unref(feature);
        }
    } restore {demuxer, rank};
    TDecklinkVideo missing;
    ASSERT_TRUE(missing.CreatePlay({}, 0, false, false, false, LayerNumber, "Default", server.url("ts.m3u8")));
    missing.Run();
    ASSERT_TRUE(pump(missing, [&] { return missing.Failed(); }, ombrix::test::DefaultWaitMs));
    EXPECT_EQ(missing.ErrorText(), QStringLiteral("no demuxer for MPEG-TS"));
}

TEST_F(DecklinkVideoTest, NdiDeviceTakesTheWavBesideASilentClipIntoTheAudioLayer)
{
    const QString clip = path("sound.avi");
    ASSERT_TRUE(writeSolidClip(clip, 10, ClipW, ClipH, clipColour));
    ASSERT_TRUE(ombrix::test::runToEnd(
        QStringLiteral("audiotestsrc num-buffers=20 ! audio/x-raw,rate=48000,channels=2 ! wavenc ! filesink location=\"%1\"")
            .arg(path("sound.wav"))));
    LayerReader tap(*layer_, {QPoint(5, 5)});
    TDecklinkVideo video;
    ASSERT_TRUE(video.CreatePlay({}, 0, false, false, false, LayerNumber, "NDI Output 1", clip));
    video.Run();
    ASSERT_TRUE(pump(video, [&] { return video.Finished() || video.Failed(); }));
    EXPECT_FALSE(video.Failed()) << video.ErrorText().toStdString();
    EXPECT_EQ(video.AudioRoute(), QStringLiteral("audio layer %1").arg(LayerNumber));
}

class GrabVideoFrameTest : public DecklinkVideoTest {};

TEST_F(GrabVideoFrameTest, GrabsTheFrameAtItsTime)
{
    const QString clip = path("grab.avi");
    ASSERT_TRUE(writeSolidClip(clip, 60, ClipW, ClipH, clipColour));
    for (int frame : {0, 1, 50, 59}) {
        TBitmap32 bitmap;
        ASSERT_EQ(GrabVideoFrame(clip, frame, bitmap), 0) << frame;
        ASSERT_EQ(bitmap.Width(), ClipW);
        ASSERT_EQ(bitmap.Height(), ClipH);
        EXPECT_EQ(bitmap.Pixel(0, 0), clipColour(frame)) << frame;
        EXPECT_EQ(bitmap.Pixel(ClipW - 1, ClipH - 1), clipColour(frame)) << frame;
    }
}

TEST_F(GrabVideoFrameTest, FailureLeavesTheBitmapAsItWas)
{
    const QString clip = path("grab.avi");
    ASSERT_TRUE(writeSolidClip(clip, 10, ClipW, ClipH, clipColour));
    const QString broken = path("broken.avi");
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("RIFF....AVI LIST");
        f.write(QByteArray(2000, '\x01'));
    }
    struct Case {
        const char* What;
        QString File;
        int Frame;
        int TimeoutMs;
    } cases[] = {
        {"time limit passed", clip, 5, 0},
        // Depending on when the demuxer gives up, its error may be swallowed while the decoder
        // is still being set up; the time limit then ends the grab.
        {"broken file", broken, 0, 3000},
        {"missing file", path("none.avi"), 0, 20000},
        {"past the end", clip, 500, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TBitmap32 bitmap;
        bitmap.SetSize(2, 2);
        bitmap.Clear(0xFF123456u);
        EXPECT_NE(GrabVideoFrame(c.File, c.Frame, bitmap, c.TimeoutMs), 0);
        EXPECT_EQ(bitmap.Width(), 2);
        EXPECT_EQ(bitmap.Pixel(1, 1), 0xFF123456u);
    }
}

} // namespace
