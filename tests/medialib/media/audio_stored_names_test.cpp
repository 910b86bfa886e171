// Sound names as pages and settings store them: Windows paths ("C:\Sounds\Jingle.WAV") whose
// drive maps to a local folder and whose letters may differ in case from the files on disk. Every
// way a layer plays a sound must open them, as pictures and clips do: an ordinary device, a
// network-video device (through the audio layer element) and a streaming device (the pump), and
// the pump's ".wav" beside a clip whose own sound cannot be decoded.
#include "medialib/layers/TMemoryLayer.h"
#include "medialib/media/TAudioGraph.h"
#include "medialib/media/TAudioSource.h"
#include "medialib/media/TAudioThread.h"

#include "support/AudioTestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString StoredSound = QStringLiteral("C:\\Sounds\\Jingle.WAV");

class AudioStoredNamesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(audiotest::initMedia());
        ASSERT_TRUE(drive_.isValid());
        // A drive letter without a mapping of its own lands in this folder.
        qputenv("OMBRIX_DRIVE_ROOT", QFile::encodeName(drive_.path()));
        ASSERT_TRUE(QDir(drive_.path()).mkpath("sounds"));
        ASSERT_FALSE(audiotest::writeWav(file("sounds/jingle.wav"), 4800).isEmpty());
    }
    void TearDown() override { qunsetenv("OMBRIX_DRIVE_ROOT"); }

    QString file(const char* relative) const { return QDir(drive_.path()).filePath(QString::fromUtf8(relative)); }

    QTemporaryDir drive_;
};

} // namespace

TEST_F(AudioStoredNamesTest, EveryDevicePathOpensAStoredName)
{
    GstElementFactory* element = gst_element_factory_find(AudioLayerElementName);
    ASSERT_NE(element, nullptr) << "the audio layer element did not load from the build tree";
    gst_object_unref(element);

    auto layer = TMemoryLayer::CreateOrOpen(1920, 1080, 0, "OmbrixMap", 5);
    ASSERT_TRUE(layer->IsValid());
    const QString devices[] = {DefaultAudioDeviceName, QStringLiteral("NDI Output (Studio 2)"),
                               QStringLiteral("StreamLabs Virtual Audio")};
    for (const QString& device : devices) {
        SCOPED_TRACE(device.toStdString());
        layer->SetAudioDevice(device);
        layer->OpenAudio(nullptr, StoredSound, 2, false, true);
        EXPECT_TRUE(layer->IsAudioOpen(2));
        if (layer->IsStreamingAudioDevice()) {
            ASSERT_NE(layer->AudioThread(), nullptr);
            ASSERT_NE(layer->AudioThread()->Source(), nullptr);
            // Built says only that the graph exists; the sound itself must have connected.
            EXPECT_TRUE(layer->AudioThread()->Source()->GrabberCB().ConnectionOK);
            EXPECT_EQ(layer->AudioThread()->Source()->FileName(), StoredSound);   // kept as stored
        } else {
            ASSERT_NE(layer->AudioGraph(2), nullptr);
            EXPECT_TRUE(layer->AudioGraph(2)->Built());
        }
        layer->CloseAudio(2);
    }
}

TEST_F(AudioStoredNamesTest, PumpTakesTheWavBesideAStoredClip)
{
    // The clip's own sound cannot be decoded; "clip.wav" beside it, in other letters, can.
    {
        QFile clip(file("sounds/Clip.avi"));
        ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
        clip.write(QByteArray(4000, 'x'));
    }
    ASSERT_FALSE(audiotest::writeWav(file("sounds/clip.wav"), 4800).isEmpty());
    TAudioSource source(QStringLiteral("C:\\SOUNDS\\CLIP.AVI"), nullptr, false, true, 7680);
    EXPECT_TRUE(source.Built());
    EXPECT_TRUE(source.GrabberCB().ConnectionOK);

    TAudioSource missing(QStringLiteral("C:\\Sounds\\None.avi"), nullptr, false, true, 7680);
    EXPECT_FALSE(missing.GrabberCB().ConnectionOK);
}
