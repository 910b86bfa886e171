// The two capture elements in real pipelines: they load from this build tree, create layers with
// their own header bytes, write the frames and blocks of the stream into them, pass every buffer
// on whatever the layer does, and refuse hostile headers without touching them.
#include "filters/IVideoSettings.h"
#include "medialib/layers/AudioLayerLayout.h"
#include "medialib/layers/AudioRingHandshake.h"
#include "medialib/layers/TMemoryLayer.h"
#include "platform/ipc/SharedMemory.h"
#include "support/TestEnvironment.h"

#include "FilterTestSupport.h"

#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace L = LayerLayout;
namespace A = AudioLayerLayout;
using filtertest::Pipeline;
using filtertest::RawMapping;
using ombrix::filters::FramePlacement;
using ombrix::filters::SourcePixels;

namespace {

const auto* const elementsGstEnvironment = ::testing::AddGlobalTestEnvironment(new filtertest::GstEnvironment);

// Every buffer that reached the sink, with its bytes.
struct Capture {
    std::mutex lock;
    std::vector<std::vector<std::uint8_t>> buffers;
    GstVideoInfo info{};

    static void handoff(GstElement*, GstBuffer* buffer, GstPad* pad, gpointer data)
    {
        auto* self = static_cast<Capture*>(data);
        GstMapInfo map;
        if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
            return;
        std::lock_guard guard(self->lock);
        self->buffers.emplace_back(map.data, map.data + map.size);
        gst_buffer_unmap(buffer, &map);
        if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
            gst_video_info_from_caps(&self->info, caps); // harmless on audio caps: only video tests read it
            gst_caps_unref(caps);
        }
    }
    void attach(GstElement* sink) { g_signal_connect(sink, "handoff", G_CALLBACK(handoff), this); }
    std::vector<std::uint8_t> all()
    {
        std::lock_guard guard(lock);
        std::vector<std::uint8_t> bytes;
        for (const auto& b : buffers)
            bytes.insert(bytes.end(), b.begin(), b.end());
        return bytes;
    }
};

class ElementTest : public ::testing::Test {
protected:
    void SetUp() override { ombrix::test::freshConfigDir(); }
};

TEST_F(ElementTest, BothFactoriesLoadFromTheBuildTreeAtRankNone)
{
    for (const char* name : {"ombrixvideo", "ombrixaudio"}) {
        SCOPED_TRACE(name);
        GstElementFactory* factory = gst_element_factory_find(name);
        ASSERT_NE(factory, nullptr) << "plugin not loaded: check gst-inspect-1.0 -b";
        EXPECT_EQ(gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(factory)), guint(GST_RANK_NONE));
        GstPlugin* plugin = gst_plugin_feature_get_plugin(GST_PLUGIN_FEATURE(factory));
        ASSERT_NE(plugin, nullptr);
        EXPECT_EQ(std::string(gst_plugin_get_filename(plugin)).rfind(TEST_GST_PLUGIN_DIR, 0), 0u);
        gst_object_unref(plugin);
        gst_object_unref(factory);
    }
}

TEST_F(ElementTest, SettingsInterfaceReadsAndWritesTheProperties)
{
    GstElement* video = gst_element_factory_make("ombrixvideo", nullptr);
    GstElement* audio = gst_element_factory_make("ombrixaudio", nullptr);
    ASSERT_TRUE(video && audio);
    gst_object_ref_sink(video);
    gst_object_ref_sink(audio);

    IVideoSettings v(video);
    EXPECT_EQ(v.get_Layer(), 0);
    EXPECT_EQ(v.get_X(), 0);
    EXPECT_EQ(v.get_Y(), 0);
    EXPECT_EQ(v.get_Width(), -1);
    EXPECT_EQ(v.get_Height(), -1);
    EXPECT_TRUE(v.put_Layer(3) && v.put_X(-20) && v.put_Y(40) && v.put_Width(100) && v.put_Height(-1));
    int layer = 0, x = 0;
    g_object_get(video, "layer", &layer, "x", &x, nullptr);
    EXPECT_EQ(layer, 3);
    EXPECT_EQ(x, -20);
    EXPECT_FALSE(v.put_Layer(256));
    EXPECT_EQ(v.get_Layer(), 3);

    IVideoSettings a(audio);
    EXPECT_EQ(a.get_Layer(), 0);
    EXPECT_TRUE(a.put_Layer(2));
    g_object_get(audio, "layer", &layer, nullptr);
    EXPECT_EQ(layer, 2);
    EXPECT_EQ(a.get_X(), std::nullopt); // the audio element has only the layer
    EXPECT_FALSE(a.put_Width(10));

    gst_object_unref(video);
    gst_object_unref(audio);
}

// ---- video --------------------------------------------------------------------------------------

TEST_F(ElementTest, VideoFramesLandPlacedAndFlaggedInTheLayer)
{
    struct Case {
        const char* what;
        const char* format;
        SourcePixels kind;
        int width, height;
        int x, y, w, h;
    };
    const Case cases[] = {
        {"BGRA keeps its alpha", "BGRA", SourcePixels::Bgra, 320, 240, 0, 0, -1, -1},
        {"BGRx is opaque, placed", "BGRx", SourcePixels::Bgrx, 320, 240, 100, 50, -1, -1},
        {"BGR cut to a size", "BGR", SourcePixels::Bgr, 322, 240, 7, 9, 100, 60},
        {"clipped at the bottom-right", "BGRA", SourcePixels::Bgra, 320, 240, 1700, 1000, -1, -1},
        {"negative position", "BGRA", SourcePixels::Bgra, 320, 240, -100, -40, -1, -1},
    };
    int layer = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The playout program made the layer; the element opens it and keeps its header.
        auto keeper = TMemoryLayer::CreateOrOpen(1920, 1080, 0, "OmbrixMap", std::uint8_t(++layer));
        ASSERT_TRUE(keeper->IsValid());
        // Slot 2 holds old pixels the element must replace entirely.
        std::memset(keeper->FrameAddress(2), 0x33, L::SlotBytes);

        char line[512];
        std::snprintf(line, sizeof line,
                      "videotestsrc num-buffers=3 pattern=snow ! video/x-raw,width=%d,height=%d ! alpha alpha=0.5"
                      " ! videoconvert ! video/x-raw,format=%s"
                      " ! ombrixvideo name=v layer=%d x=%d y=%d width=%d height=%d ! fakesink name=sink"
                      " signal-handoffs=true",
                      c.width, c.height, c.format, layer, c.x, c.y, c.w, c.h);
        Pipeline pipeline(line);
        ASSERT_TRUE(pipeline.get() && pipeline.parseError().empty()) << pipeline.parseError();
        Capture capture;
        capture.attach(pipeline.element("sink"));
        ASSERT_EQ(pipeline.playToEnd(), "");
        ASSERT_EQ(capture.buffers.size(), 3u);

        // No consumer ran: the three frames filled slots 2, 3 and 0 in turn.
        const int order[] = {2, 3, 0};
        const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&capture.info, 0);
        const FramePlacement place{c.x, c.y, c.w < 0 ? c.width : c.w, c.h < 0 ? c.height : c.h};
        for (int f = 0; f < 3; ++f) {
            SCOPED_TRACE(f);
            const std::uint8_t* slot = keeper->FrameAddress(order[f]);
            int wrong = 0;
            for (int y = 0; y < L::FrameHeight && wrong < 5; ++y) {
                for (int x = 0; x < L::FrameWidth && wrong < 5; ++x) {
                    std::uint32_t got;
                    std::memcpy(&got, slot + std::size_t(y) * L::RowStride + std::size_t(x) * 4, 4);
                    const std::uint32_t want = filtertest::expectedPixel(capture.buffers[std::size_t(f)], stride,
                                                                         c.width, c.height, c.kind, place, x, y);
                    if (got != want) {
                        ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << std::hex << got << " not " << want;
                        ++wrong;
                    }
                }
            }
            EXPECT_EQ(keeper->GetSlotReady(order[f]), 1);
        }
        EXPECT_EQ(keeper->GetOnAir(), 1);
        EXPECT_EQ(keeper->GetWriteIndex(), 1);
        EXPECT_EQ(keeper->GetReadIndex(), 1);
        EXPECT_EQ(keeper->GetWidth(), 1920);
        // A negative size became the input's at the first frame and stays.
        int width = 0;
        g_object_get(pipeline.element("v"), "width", &width, nullptr);
        EXPECT_EQ(width, c.w < 0 ? c.width : c.w);
    }
}

TEST_F(ElementTest, YuvFramesLandConvertedToTheirColourAndPlacedInTheLayer)
{
    // The decoders' formats are converted by the element itself: one known colour, opaque, at the
    // placement, cut to its size and to the slot, and transparent everywhere else.
    struct Case {
        const char* what;
        const char* format;
        int width, height;
        int x, y, w, h;
    };
    const Case cases[] = {
        {"I420 at the corner", "I420", 320, 240, 0, 0, -1, -1},
        {"NV12 placed at odd places, cut to a size", "NV12", 322, 242, 101, 51, 99, 61},
        {"I420 pushed past the top-left by odd amounts", "I420", 320, 240, -33, -21, -1, -1},
        {"YUY2 clipped at the bottom-right", "YUY2", 320, 240, 1700, 1000, -1, -1},
        {"Y444 full frame", "Y444", 1920, 1080, 0, 0, -1, -1},
    };
    const std::uint8_t red = 200, green = 42, blue = 90;
    // Limited-range YUV holds these within a few levels; GStreamer's integer maths adds a few more.
    constexpr int Tolerance = 5;
    int layer = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto keeper = TMemoryLayer::CreateOrOpen(1920, 1080, 0, "OmbrixMap", std::uint8_t(++layer));
        ASSERT_TRUE(keeper->IsValid());
        std::memset(keeper->FrameAddress(2), 0x33, L::SlotBytes);

        char line[512];
        std::snprintf(line, sizeof line,
                      "videotestsrc num-buffers=1 pattern=solid-color foreground-color=0xFF%02X%02X%02X"
                      " ! video/x-raw,format=%s,width=%d,height=%d"
                      " ! ombrixvideo name=v layer=%d x=%d y=%d width=%d height=%d ! fakesink",
                      red, green, blue, c.format, c.width, c.height, layer, c.x, c.y, c.w, c.h);
        Pipeline pipeline(line);
        ASSERT_TRUE(pipeline.get() && pipeline.parseError().empty()) << pipeline.parseError();
        ASSERT_EQ(pipeline.playToEnd(), "");

        const long long left = c.x, top = c.y;
        const long long right = left + (c.w < 0 ? c.width : std::min(c.w, c.width));
        const long long bottom = top + (c.h < 0 ? c.height : std::min(c.h, c.height));
        const std::uint8_t* slot = keeper->FrameAddress(2);
        int wrong = 0;
        for (int y = 0; y < L::FrameHeight && wrong < 5; ++y) {
            for (int x = 0; x < L::FrameWidth && wrong < 5; ++x) {
                const std::uint8_t* p = slot + std::size_t(y) * L::RowStride + std::size_t(x) * 4;
                const bool inside = x >= left && x < right && y >= top && y < bottom;
                const bool ok = inside ? std::abs(p[0] - blue) <= Tolerance && std::abs(p[1] - green) <= Tolerance
                                             && std::abs(p[2] - red) <= Tolerance && p[3] == 255
                                       : p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0;
                if (!ok) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") " << (inside ? "inside" : "outside") << ": B,G,R,A "
                                  << int(p[0]) << "," << int(p[1]) << "," << int(p[2]) << "," << int(p[3]);
                    ++wrong;
                }
            }
        }
        EXPECT_EQ(keeper->GetSlotReady(2), 1);
        EXPECT_EQ(keeper->GetOnAir(), 1);
        EXPECT_EQ(keeper->GetWriteIndex(), 3);
    }
}

TEST_F(ElementTest, VideoElementCreatesAFreshLayer)
{
    Pipeline pipeline("videotestsrc num-buffers=1 ! video/x-raw,format=BGRA,width=64,height=48"
                      " ! ombrixvideo layer=7 ! fakesink");
    ASSERT_TRUE(pipeline.get() && pipeline.parseError().empty()) << pipeline.parseError();
    ASSERT_TRUE(pipeline.pause()); // the element holds the layer while it runs

    RawMapping control("OmbrixMap7Data");
    RawMapping ring("OmbrixMap7");
    ASSERT_EQ(control.size(), L::ControlBytes);
    ASSERT_EQ(ring.size(), L::RingBytes);
    // The creation bytes, plus the one prerolled frame published into slot 2.
    auto expected = filtertest::elementControlBlock(7);
    expected[L::SlotReady + 2] = 1;
    expected[L::OnAir] = 1;
    expected[L::WriteIndex] = 3;
    for (std::size_t i = 0; i < L::ControlBytes; ++i)
        ASSERT_EQ(control.data()[i], expected[i]) << "byte " << i;
    EXPECT_EQ(control.data()[L::FrameCount], 0); // other programs read it as 4
    // Slot 1, shown first by the consumer, is transparent.
    const std::uint8_t* slot1 = ring.data() + L::SlotBytes;
    EXPECT_EQ(std::count(slot1, slot1 + L::SlotBytes, 0), long(L::SlotBytes));
}

TEST_F(ElementTest, WithoutAConsumerFramesPassButLeaveTheLayerAlone)
{
    auto keeper = TMemoryLayer::CreateOrOpen(1920, 1080, 0, "OmbrixMap", 8);
    ASSERT_TRUE(keeper->IsValid());
    std::memset(keeper->FrameAddress(1), 0x42, L::SlotBytes); // the frame the consumer shows

    Pipeline pipeline("videotestsrc num-buffers=5 ! video/x-raw,format=BGRA,width=64,height=48"
                      " ! ombrixvideo layer=8 ! fakesink name=sink signal-handoffs=true");
    ASSERT_TRUE(pipeline.get() && pipeline.parseError().empty()) << pipeline.parseError();
    Capture capture;
    capture.attach(pipeline.element("sink"));
    ASSERT_EQ(pipeline.playToEnd(), "");
    EXPECT_EQ(capture.buffers.size(), 5u);
    // Slots 2, 3 and 0 took the first three; the shown slot was never overwritten.
    const std::uint8_t* slot1 = keeper->FrameAddress(1);
    EXPECT_EQ(std::count(slot1, slot1 + L::SlotBytes, 0x42), long(L::SlotBytes));
    EXPECT_EQ(keeper->GetWriteIndex(), 1);
}

TEST_F(ElementTest, AFlushWakesTheVideoElementWaitingForAFreeSlot)
{
    // Nobody consumes: the first three frames fill slots 2, 3 and 0, the fourth waits for slot 1.
    auto keeper = TMemoryLayer::CreateOrOpen(1920, 1080, 0, "OmbrixMap", 10);
    ASSERT_TRUE(keeper->IsValid());
    Pipeline pipeline("videotestsrc ! video/x-raw,format=BGRA,width=64,height=48"
                      " ! ombrixvideo name=layer layer=10 ! fakesink sync=false");
    ASSERT_TRUE(pipeline.get() && pipeline.parseError().empty()) << pipeline.parseError();
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    ASSERT_TRUE(ombrix::test::waitUntil("three frames in the layer", [&] { return keeper->GetWriteIndex() == 1; }));

    GstPad* sink = gst_element_get_static_pad(pipeline.element("layer"), "sink");
    ASSERT_TRUE(gst_pad_send_event(sink, gst_event_new_flush_start()));
    // The slot comes free during the flush: a wait the flush did not wake would write into it.
    ASSERT_GE(keeper->TakeNextFrame(), 0);
    // The streaming thread holds the pad's stream lock while it is in the element; nothing new
    // comes in while the pad flushes.
    GST_PAD_STREAM_LOCK(sink);
    GST_PAD_STREAM_UNLOCK(sink);
    EXPECT_EQ(keeper->GetWriteIndex(), 1) << "a frame was written during the flush";

    // After the flush the element waits and writes again: the source, stopped by the flush,
    // starts anew at a seek and its next frame lands in the freed slot.
    ASSERT_TRUE(gst_pad_send_event(sink, gst_event_new_flush_stop(TRUE)));
    gst_object_unref(sink);
    ASSERT_TRUE(gst_element_seek_simple(pipeline.get(), GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, 0));
    EXPECT_TRUE(ombrix::test::waitUntil("a frame after the flush", [&] { return keeper->GetWriteIndex() == 2; }));
}

TEST_F(ElementTest, AStopWakesTheAudioElementWaitingBlockAfterBlock)
{
    // A second of sound is 25 blocks; nobody reads, so after the free blocks each one waits its
    // full limit. Stopping must not sit those waits out one after the other.
    Pipeline pipeline("audiotestsrc num-buffers=2 samplesperbuffer=48000 ! audio/x-raw,format=S16LE,channels=2,rate=48000"
                      " ! ombrixaudio layer=7 ! fakesink sync=false");
    ASSERT_TRUE(pipeline.get() && pipeline.parseError().empty()) << pipeline.parseError();
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    std::unique_ptr<RawMapping> header;
    ASSERT_TRUE(ombrix::test::waitUntil("the free blocks written", [&] {
        if (!header || !header->isOpen())   // the element makes the layer when it starts
            header = std::make_unique<RawMapping>(QString::fromStdString(A::LayerName(7)));
        return header->isOpen() && header->data()[A::WriteIndex] == 1;
    }));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(gst_element_set_state(pipeline.get(), GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // The blocks left in the buffer would take 18 x 160 ms; a woken wait takes a moment.
    EXPECT_LT(took.count(), 1000);
}

TEST_F(ElementTest, HostileOrMissingLayersLeaveThePassThrough)
{
    // A control block whose frame count the ring cannot hold.
    bool existed = false;
    int error = 0;
    auto ring = ombrix::SharedMemory::create("OmbrixMap9", L::RingBytes, existed, error);
    auto control = ombrix::SharedMemory::create("OmbrixMap9Data", L::ControlBytes, existed, error);
    ASSERT_TRUE(ring && control);
    auto* block = static_cast<std::uint8_t*>(control->map(0));
    block[L::FrameCount] = 200;
    block[L::WriteIndex] = 199;
    // An audio header whose blocks run past the mapping.
    auto audio = ombrix::SharedMemory::create("OmbrixAudioLayer9", A::MappingBytes, existed, error);
    ASSERT_TRUE(audio);
    auto* header = static_cast<std::uint8_t*>(audio->map(0));
    header[A::BlockCount] = 8;
    header[A::BlockSize] = 0xFF;
    header[A::BlockSize + 1] = 0xFF;

    struct Case {
        const char* what;
        const char* line;
        int buffers;
        const char* warning;
    };
    const Case cases[] = {
        {"video", "videotestsrc num-buffers=4 ! video/x-raw,format=BGRA,width=64,height=48"
                  " ! ombrixvideo layer=9 ! fakesink name=sink signal-handoffs=true", 4,
         "Video layer 9 cannot be used; frames pass through without reaching it."},
        {"audio", "audiotestsrc num-buffers=20 samplesperbuffer=960 ! audio/x-raw,format=S16LE,channels=2,rate=48000"
                  " ! ombrixaudio layer=9 ! fakesink name=sink signal-handoffs=true", 20,
         "Audio layer 9 cannot be used; samples pass through without reaching it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pipeline pipeline(c.line);
        ASSERT_TRUE(pipeline.get() && pipeline.parseError().empty()) << pipeline.parseError();
        Capture capture;
        capture.attach(pipeline.element("sink"));
        // The player hears of it when the element starts: an element warning on the bus.
        ASSERT_TRUE(pipeline.pause());
        EXPECT_EQ(pipeline.pendingWarning(), std::string(c.warning));
        ASSERT_EQ(pipeline.playToEnd(), "");
        EXPECT_EQ(int(capture.buffers.size()), c.buffers);
    }
    auto* frames = static_cast<std::uint8_t*>(ring->map(0));
    EXPECT_EQ(std::count(frames, frames + L::RingBytes, 0), long(L::RingBytes));
    EXPECT_EQ(block[L::OnAir], 0);
    EXPECT_EQ(block[L::WriteIndex], 199);
    EXPECT_EQ(std::count(header + A::HeaderBytes, header + A::MappingBytes, 0), long(A::MappingBytes - A::HeaderBytes));
    EXPECT_EQ(header[A::WriteIndex], 0);
}

// ---- audio --------------------------------------------------------------------------------------

// Plays the outside streaming program: when the block after the one it holds is ready, it
// releases the held block, moves on and keeps the new block's bytes, in order.
class LayerReader {
public:
    explicit LayerReader(int layer) : name_(QString::fromStdString(A::LayerName(layer))) {}
    ~LayerReader() { stop(); }

    // Opens the layer (it must exist) and starts reading.
    bool start()
    {
        int error = 0;
        mapping_ = ombrix::SharedMemory::open(name_, error);
        if (!mapping_ || !mapping_->map(0))
            return false;
        thread_ = std::thread([this] { run(); });
        return true;
    }
    void stop()
    {
        done_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    std::vector<std::uint8_t> bytes()
    {
        std::lock_guard guard(lock_);
        return bytes_;
    }
    std::vector<int> blockSizes()
    {
        std::lock_guard guard(lock_);
        return sizes_;
    }

private:
    void run()
    {
        auto* d = static_cast<std::uint8_t*>(mapping_->data());
        while (!done_) {
            int count = 0;
            int size = 0;
            const int next = AudioRingHandshake::geometry(d, count, size) ? AudioRingHandshake::takeNext(d, count) : -1;
            if (next < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            const std::uint8_t* block = d + A::BlockOffset(next);
            std::lock_guard guard(lock_);
            bytes_.insert(bytes_.end(), block, block + size);
            sizes_.push_back(size);
        }
    }

    QString name_;
    std::unique_ptr<ombrix::SharedMemory> mapping_;
    std::thread thread_;
    std::atomic<bool> done_{false};
    std::mutex lock_;
    std::vector<std::uint8_t> bytes_;
    std::vector<int> sizes_;
};

TEST_F(ElementTest, AudioElementCreatesAFreshLayer)
{
    Pipeline pipeline("audiotestsrc num-buffers=1 samplesperbuffer=480 ! audio/x-raw,format=S16LE,channels=2,rate=48000"
                      " ! ombrixaudio layer=6 ! fakesink");
    ASSERT_TRUE(pipeline.get() && pipeline.parseError().empty()) << pipeline.parseError();
    ASSERT_TRUE(pipeline.pause());
    RawMapping raw(QString::fromStdString(A::LayerName(6)));
    ASSERT_EQ(raw.size(), A::MappingBytes);
    std::vector<std::uint8_t> expected(A::MappingBytes, 0);
    expected[A::BlockReady + 1] = 1;
    expected[A::ReadIndex] = 1;
    expected[A::WriteIndex] = 2;
    expected[A::BlockCount] = 8;
    expected[A::BlockSize] = 7680 & 0xFF;
    expected[A::BlockSize + 1] = 7680 >> 8;
    // 480 sample frames are collected, not yet a block: nothing else is written.
    for (std::size_t i = 0; i < A::MappingBytes; ++i)
        ASSERT_EQ(raw.data()[i], expected[i]) << "byte " << i;
}

TEST_F(ElementTest, AudioBlocksCarryThePcmByteForByte)
{
    struct Case {
        const char* what;
        int premadeCount, premadeSize; // 0: the element creates the layer
        int blockSize;
    };
    const Case cases[] = {
        {"layer made by the element", 0, 0, 7680},
        {"layer made by the playout pump", 4, 30720, 30720},
    };
    int layer = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++layer;
        std::unique_ptr<ombrix::SharedMemory> premade;
        if (c.premadeCount) {
            bool existed = false;
            int error = 0;
            premade = ombrix::SharedMemory::create(QString::fromStdString(A::LayerName(layer)), A::MappingBytes,
                                                   existed, error);
            ASSERT_TRUE(premade);
            auto* d = static_cast<std::uint8_t*>(premade->map(0));
            d[A::BlockReady + 1] = 1;
            d[A::ReadIndex] = 1;
            d[A::WriteIndex] = 2;
            d[A::BlockCount] = std::uint8_t(c.premadeCount);
            const std::uint16_t size = std::uint16_t(c.premadeSize);
            std::memcpy(d + A::BlockSize, &size, 2);
        }
        char line[512];
        std::snprintf(line, sizeof line,
                      "audiotestsrc wave=white-noise num-buffers=60 samplesperbuffer=1000 ! audioconvert"
                      " ! audio/x-raw,format=S16LE,channels=2,rate=48000 ! ombrixaudio layer=%d"
                      " ! fakesink name=sink signal-handoffs=true",
                      layer);
        Pipeline pipeline(line);
        ASSERT_TRUE(pipeline.get() && pipeline.parseError().empty()) << pipeline.parseError();
        Capture capture;
        capture.attach(pipeline.element("sink"));
        ASSERT_TRUE(pipeline.pause()); // the layer exists from here on
        LayerReader reader(layer);
        ASSERT_TRUE(reader.start());
        ASSERT_EQ(pipeline.playToEnd(), "");
        // Let the reader take the last blocks.
        const std::size_t pcm = capture.all().size();
        const std::size_t whole = pcm / std::size_t(c.blockSize) * std::size_t(c.blockSize);
        for (int i = 0; i < 2000 && reader.bytes().size() < whole; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        reader.stop();

        const auto passed = capture.all();
        const auto read = reader.bytes();
        EXPECT_EQ(passed.size(), 60u * 1000u * 4u); // every sample passed through
        ASSERT_EQ(read.size(), whole);
        EXPECT_TRUE(std::equal(read.begin(), read.end(), passed.begin())) << "blocks differ from the stream";
        for (int s : reader.blockSizes())
            EXPECT_EQ(s, c.blockSize);
    }
}

} // namespace
