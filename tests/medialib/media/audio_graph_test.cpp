// Audio graphs on a machine without a sound device: the default device plays in real time into a
// synchronised null sink, completion reaches the owner's thread and rewinds a looping sound, and
// names no device has, missing files and a missing audio layer element leave the graph unbuilt
// without an error escaping. These run in real time: the sounds are a fraction of a second.
#include "medialib/media/TAudioGraph.h"

#include "support/AudioTestSupport.h"
#include "support/TestEnvironment.h"
#include "medialib/layers/TMemoryLayer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr int SoundFrames = 14400;          // 0.3 s at 48 kHz

class AudioGraphTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(audiotest::initMedia());
        ASSERT_TRUE(dir_.isValid());
        wav_ = dir_.filePath("sound.wav");
        ASSERT_FALSE(audiotest::writeWav(wav_, SoundFrames).isEmpty());
    }

    QTemporaryDir dir_;
    QString wav_;
};

// Counts the completions the graph announces on this thread and lets the graph handle them.
struct EventCounter {
    explicit EventCounter(TAudioGraph& graph)
    {
        QObject::connect(&graph, &TMediaGraph::graphNotify, [this, &graph](int message) {
            lastMessage = message;
            if (graph.HandleEvents() == GraphEvents::Complete)
                ++completions;
        });
    }
    int completions = 0;
    int lastMessage = 0;
};

} // namespace

TEST_F(AudioGraphTest, DefaultDeviceWithoutSoundHardwarePlaysToTheEndInRealTime)
{
    QElapsedTimer timer;
    timer.start();
    auto graph = TAudioGraph::CreateForFile(DefaultAudioDeviceName, nullptr, wav_, false, false,
                                            MediaMessages::AudioSlot2);
    ASSERT_TRUE(graph->Built());
    EXPECT_EQ(graph->FilterLayer(), 1);
    EventCounter events(*graph);
    ASSERT_TRUE(ombrix::test::waitFor([&] { return events.completions > 0; }, 5000));
    EXPECT_EQ(events.lastMessage, MediaMessages::AudioSlot2);
    // A synchronised sink: the 0.3 s sound takes about 0.3 s, not the instant of a free run.
    EXPECT_GE(timer.elapsed(), 250);
    std::int64_t duration = 0;
    ASSERT_TRUE(graph->GetDuration(duration));
    EXPECT_NEAR(double(duration), 3e6, 1e4);            // 100 ns units
    // Without loop the graph stops at its end: not rewound, nothing more to announce.
    std::int64_t position = -1;
    ASSERT_TRUE(graph->GetPosition(position));
    EXPECT_NEAR(double(position), 3e6, 2e5) << "a graph that does not loop was rewound";
    EXPECT_EQ(events.completions, 1);
    EXPECT_EQ(graph->HandleEvents(), GraphEvents::None);
}

TEST_F(AudioGraphTest, LoopingSoundRewindsOnCompletion)
{
    auto graph = TAudioGraph::CreateForFile(DefaultAudioDeviceName, nullptr, wav_, false, true,
                                            MediaMessages::AudioSlot1);
    ASSERT_TRUE(graph->Built());
    EXPECT_EQ(graph->FilterLayer(), 0);
    EventCounter events(*graph);
    ASSERT_TRUE(ombrix::test::waitFor([&] { return events.completions >= 2; }, 5000));
    std::int64_t position = -1;
    EXPECT_TRUE(graph->GetPosition(position));
    EXPECT_LT(position, 3000000);
}

TEST_F(AudioGraphTest, PausedGraphWaitsForRun)
{
    auto graph = TAudioGraph::CreateForFile(DefaultAudioDeviceName, nullptr, wav_, true, false,
                                            MediaMessages::AudioSlot1);
    ASSERT_TRUE(graph->Built());
    EventCounter events(*graph);
    // A graph like it, made after it and running, plays to its end meanwhile: had the paused one
    // run, it would have ended first.
    auto running = TAudioGraph::CreateForFile(DefaultAudioDeviceName, nullptr, wav_, false, false,
                                              MediaMessages::AudioSlot2);
    ASSERT_TRUE(running->Built());
    EventCounter runningEvents(*running);
    ASSERT_TRUE(ombrix::test::waitFor([&] { return runningEvents.completions > 0; }, 5000));
    EXPECT_EQ(events.completions, 0);
    std::int64_t position = -1;
    if (graph->GetPosition(position))
        EXPECT_EQ(position, 0) << "the paused graph moved";
    graph->Run();
    EXPECT_TRUE(ombrix::test::waitFor([&] { return events.completions == 1; }, 5000));
}

TEST_F(AudioGraphTest, CompletionIsPostedToTheNotifyWindow)
{
    struct Window : QObject {
        int message = 0;
        bool event(QEvent* e) override
        {
            if (e->type() != TGraphNotifyEvent::EventType())
                return QObject::event(e);
            message = static_cast<TGraphNotifyEvent*>(e)->Message();
            return true;
        }
    } window;
    auto graph = TAudioGraph::CreateForFile(DefaultAudioDeviceName, &window, wav_, false, false,
                                            MediaMessages::AudioSlot2);
    ASSERT_TRUE(graph->Built());
    EXPECT_TRUE(ombrix::test::waitFor([&] { return window.message != 0; }, 5000));
    EXPECT_EQ(window.message, MediaMessages::AudioSlot2);
    EXPECT_EQ(graph->HandleEvents(), GraphEvents::Complete);
}

TEST_F(AudioGraphTest, WhatCannotBeBuiltStaysClosedAndSilent)
{
    const QString notAudio = dir_.filePath("notes.wav");
    {
        QFile file(notAudio);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("this is not a sound file at all");
    }
    struct Case {
        const char* name;
        QString device;
        QString file;
    };
    const Case cases[] = {
        {"device nobody has", "Speakers (No Such Card)", wav_},
        {"empty device name", "", wav_},
        {"missing file", DefaultAudioDeviceName, dir_.filePath("missing.wav")},
        {"file that is not a sound", DefaultAudioDeviceName, notAudio},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto graph = TAudioGraph::CreateForFile(c.device, nullptr, c.file, false, false, MediaMessages::AudioSlot1);
        EXPECT_FALSE(graph->Built());
        std::int64_t position = 0;
        EXPECT_FALSE(graph->GetPosition(position));
        EXPECT_EQ(graph->HandleEvents(), GraphEvents::None);
        graph->Run();                                   // harmless on an unbuilt graph
        graph->SetPosition(1.0);
    }
    auto input = TAudioGraph::CreateForInput(DefaultAudioDeviceName, "Microphone (No Such Card)");
    EXPECT_FALSE(input->Built());
}

TEST_F(AudioGraphTest, AviSoundTrackPlaysThroughTheSplitter)
{
    const QString avi = dir_.filePath("clip.AVI");
    const QString pipeline = QStringLiteral("audiotestsrc num-buffers=10 samplesperbuffer=1440 ! "
                                            "audio/x-raw,format=S16LE,rate=48000,channels=2 ! avimux ! "
                                            "filesink location=\"%1\"")
                                 .arg(avi);
    GError* error = nullptr;
    GstElement* maker = gst_parse_launch(pipeline.toUtf8().constData(), &error);
    ASSERT_TRUE(maker) << (error ? error->message : "");
    gst_element_set_state(maker, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(maker);
    GstMessage* done = gst_bus_timed_pop_filtered(bus, 5 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    ASSERT_TRUE(done && GST_MESSAGE_TYPE(done) == GST_MESSAGE_EOS);
    gst_message_unref(done);
    gst_object_unref(bus);
    gst_element_set_state(maker, GST_STATE_NULL);
    gst_object_unref(maker);

    auto graph = TAudioGraph::CreateForFile(DefaultAudioDeviceName, nullptr, avi, false, false,
                                            MediaMessages::AudioSlot1);
    ASSERT_TRUE(graph->Built());
    EventCounter events(*graph);
    EXPECT_TRUE(ombrix::test::waitFor([&] { return events.completions == 1; }, 5000));
}

// The layer's audio slots on an ordinary device: each slot has its own graph.
TEST_F(AudioGraphTest, LayerSlotsPlayOnTheLayersDevice)
{
    auto layer = TMemoryLayer::CreateOrOpen(1920, 1080, 0, "OmbrixMap", 7);
    ASSERT_TRUE(layer->IsValid());
    ASSERT_EQ(layer->GetAudioDevice(), DefaultAudioDeviceName);
    EXPECT_FALSE(layer->IsStreamingAudioDevice());

    layer->OpenAudio(nullptr, dir_.filePath("missing.wav"), 1, false, false);
    EXPECT_FALSE(layer->IsAudioOpen(1));

    layer->OpenAudio(nullptr, wav_, 2, false, true);
    EXPECT_TRUE(layer->IsAudioOpen(2));
    EXPECT_FALSE(layer->IsAudioOpen(1));
    ASSERT_NE(layer->AudioGraph(2), nullptr);
    EXPECT_EQ(layer->AudioGraph(2)->NotifyMessage(), MediaMessages::AudioSlot2);
    EXPECT_TRUE(layer->GetAudioProgress(2));
    layer->SetAudioPosition(2, 200);
    EXPECT_NEAR(double(layer->GetAudioPosition(2)), 200.0, 1.0);
    layer->RunAudio(2);
    ASSERT_TRUE(ombrix::test::waitFor([&] { return !layer->GetAudioProgress(2); }, 5000));
    EXPECT_TRUE(ombrix::test::waitFor([&] { return layer->HandleAudioEvents(2) == GraphEvents::Complete; }, 2000));
    layer->CloseAudio(2);
    EXPECT_FALSE(layer->IsAudioOpen(2));
    EXPECT_EQ(layer->GetAudioPosition(2), 0);

    // Slots that do not exist are ignored.
    layer->OpenAudio(nullptr, wav_, 3, false, false);
    EXPECT_FALSE(layer->IsAudioOpen(3));

    layer->SetAudioDevice(QStringLiteral("Speakers (No Such Card)"));
    layer->OpenAudio(nullptr, wav_, 1, false, false);
    EXPECT_FALSE(layer->IsAudioOpen(1));
}
