// Audio graphs for a network-video device ("NDI" in its name): the sound goes through the audio
// layer element into audio layer 0 (slot 1) or 1 (slot 2), byte for byte, and a graph that cannot
// have the element, or a sound the layer does not take, stays unbuilt.
#include "medialib/media/TAudioGraph.h"

#include "support/AudioTestSupport.h"
#include "support/TestEnvironment.h"
#include "medialib/layers/TAudioLayer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace A = AudioLayerLayout;

namespace {

constexpr const char* NdiDevice = "NDI Output (Studio 2)";

class AudioElementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(audiotest::initMedia());
        ASSERT_TRUE(dir_.isValid());
        // The element under test is this tree's: a plugin path that misses it, or finds another
        // build's, must fail here rather than let the tests pass on something else.
        GstElementFactory* factory = gst_element_factory_find(AudioLayerElementName);
        ASSERT_NE(factory, nullptr) << "no " << AudioLayerElementName << " in " OMBRIX_TEST_BINARY_DIR
                                       "/gst-plugins: check GST_PLUGIN_PATH and gst-inspect-1.0 -b";
        GstPlugin* plugin = gst_plugin_feature_get_plugin(GST_PLUGIN_FEATURE(factory));
        const std::string file = plugin && gst_plugin_get_filename(plugin) ? gst_plugin_get_filename(plugin) : "";
        if (plugin)
            gst_object_unref(plugin);
        gst_object_unref(factory);
        ASSERT_EQ(file.rfind(OMBRIX_TEST_BINARY_DIR "/gst-plugins/", 0), 0u) << "loaded from " << file;
    }

    QTemporaryDir dir_;
};

} // namespace

TEST_F(AudioElementTest, NdiDeviceWritesTheSoundIntoTheSlotsAudioLayer)
{
    const QString wav = dir_.filePath("sound.wav");
    const QByteArray pcm = audiotest::writeWav(wav, 14400);
    // Held for the reader's raw view; made as the element would make it.
    auto layer = TAudioLayer::Create(A::NamePrefix, 1, A::ElementBlockSize, A::ElementBlockCount);
    ASSERT_TRUE(layer->IsValid());
    audiotest::RawAudioLayer raw(layer->Name());
    ASSERT_TRUE(raw.isOpen());
    audiotest::TestReader reader(raw);

    auto graph = TAudioGraph::CreateForFile(NdiDevice, nullptr, wav, false, false, MediaMessages::AudioSlot2);
    ASSERT_TRUE(graph->Built());
    EXPECT_EQ(graph->FilterLayer(), 1);
    bool complete = false;
    QObject::connect(graph.get(), &TMediaGraph::graphNotify,
                     [&] { complete = graph->HandleEvents() == GraphEvents::Complete; });
    ASSERT_TRUE(ombrix::test::waitFor([&] { return complete; }, 5000));
    // The element keeps a partial block for the next sound: only whole blocks arrive.
    const std::size_t whole = std::size_t(pcm.size() / A::ElementBlockSize);
    ASSERT_TRUE(ombrix::test::waitFor([&] { return reader.count() >= whole; }, 2000));
    graph.reset();
    reader.stop();
    const std::vector<QByteArray> blocks = reader.blocks();
    ASSERT_EQ(blocks.size(), whole);
    for (std::size_t i = 0; i < whole; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(blocks[i] == pcm.mid(qsizetype(i) * A::ElementBlockSize, A::ElementBlockSize));
    }
}

TEST_F(AudioElementTest, SoundNotAt48kHzIsRefusedAtConnection)
{
    const QString wav = dir_.filePath("cd.wav");
    ASSERT_FALSE(audiotest::writeWav(wav, 4410, 44100).isEmpty());
    auto graph = TAudioGraph::CreateForFile(NdiDevice, nullptr, wav, false, false, MediaMessages::AudioSlot1);
    EXPECT_FALSE(graph->Built());
}

TEST_F(AudioElementTest, MissingElementLeavesTheGraphUnbuilt)
{
    const QString wav = dir_.filePath("sound.wav");
    ASSERT_FALSE(audiotest::writeWav(wav, 4800).isEmpty());
    GstRegistry* registry = gst_registry_get();
    GstPluginFeature* feature = gst_registry_lookup_feature(registry, AudioLayerElementName);
    ASSERT_TRUE(feature);
    gst_registry_remove_feature(registry, feature);
    auto graph = TAudioGraph::CreateForFile(NdiDevice, nullptr, wav, false, false, MediaMessages::AudioSlot1);
    EXPECT_FALSE(graph->Built());
    // The same sound on an ordinary device still plays.
    auto plain = TAudioGraph::CreateForFile(DefaultAudioDeviceName, nullptr, wav, true, false,
                                            MediaMessages::AudioSlot1);
    EXPECT_TRUE(plain->Built());
    gst_registry_add_feature(registry, feature);
}
