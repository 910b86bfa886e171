// The audio pump: a sound decoded ahead of time and written block by block into an audio layer,
// read back by a reader that plays the outside streaming program's part. The blocks must come in
// order, byte-equal to the sound, with its last partial block zero-padded, whatever block size the
// layer was made with.
#include "medialib/media/TAudioThread.h"

#include "support/AudioTestSupport.h"
#include "support/TestEnvironment.h"
#include "medialib/layers/TAudioLayer.h"
#include "medialib/media/TAudioSource.h"
#include "medialib/layers/TMemoryLayer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace A = AudioLayerLayout;

namespace {

class AudioPumpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(audiotest::initMedia());
        ASSERT_TRUE(dir_.isValid());
    }

    QString writeSound(int frames, int rate = 48000)
    {
        const QString path = dir_.filePath(QStringLiteral("sound%1.wav").arg(++files_));
        pcm_ = audiotest::writeWav(path, frames, rate);
        return path;
    }

    // The sound cut into blocks of blockSize, the last one zero-padded.
    std::vector<QByteArray> expectedBlocks(int blockSize) const
    {
        std::vector<QByteArray> blocks;
        for (qsizetype offset = 0; offset < pcm_.size(); offset += blockSize) {
            QByteArray block = pcm_.mid(offset, blockSize);
            block.append(QByteArray(blockSize - block.size(), '\0'));
            blocks.push_back(block);
        }
        return blocks;
    }

    static void expectSameBlocks(const std::vector<QByteArray>& got, const std::vector<QByteArray>& expected)
    {
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            if (got[i] != expected[i]) {
                qsizetype at = 0;
                while (at < got[i].size() && at < expected[i].size() && got[i][at] == expected[i][at])
                    ++at;
                ADD_FAILURE() << "block " << i << " differs from byte " << at << " (" << got[i].size() << " bytes, "
                              << expected[i].size() << " expected)";
                return;
            }
        }
    }

    QTemporaryDir dir_;
    int files_ = 0;
    QByteArray pcm_;
};

} // namespace

TEST_F(AudioPumpTest, BlocksArriveInOrderWithTheLastOnePadded)
{
    struct Case {
        const char* name;
        int mode;
        int frames;
        int existingBlockSize;      // 0: the pump makes the layer
        int existingBlockCount;
        int expectedBlockSize;
    };
    const Case cases[] = {
        {"40 ms blocks, last one half full", 0, 14400, 0, 0, 7680},
        {"160 ms blocks", 1, 14400, 0, 0, 30720},
        {"sound shorter than one block", 1, 2400, 0, 0, 30720},
        {"layer made by the audio element keeps its 40 ms blocks", 1, 14400, 7680, 8, 7680},
    };
    int number = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString sound = writeSound(c.frames);
        std::unique_ptr<TAudioLayer> existing;
        if (c.existingBlockSize)
            existing = TAudioLayer::Create(A::NamePrefix, number, c.existingBlockSize, c.existingBlockCount);

        auto pump = std::make_unique<TAudioThread>(sound, number, nullptr, false, false, c.mode);
        ASSERT_NE(pump->Source(), nullptr);
        EXPECT_TRUE(pump->Source()->Built());
        EXPECT_EQ(pump->Source()->BlockSize(), c.expectedBlockSize);
        audiotest::RawAudioLayer raw(pump->AudioLayer()->Name());
        ASSERT_TRUE(raw.isOpen());
        audiotest::TestReader reader(raw);

        const std::vector<QByteArray> expected = expectedBlocks(c.expectedBlockSize);
        ASSERT_TRUE(ombrix::test::waitFor([&] { return reader.count() >= expected.size(); }, 5000))
            << reader.count() << " of " << expected.size() << " blocks";
        EXPECT_EQ(raw.byte(A::Running), 1);
        // The source has delivered its last sample; the pump, ended, hands the reader every
        // block it wrote before it goes, so the blocks below are all there will be.
        ASSERT_TRUE(ombrix::test::waitFor([&] { return pump->Source()->GrabberCB().Ended.load(); }, 5000))
            << "the sound's end";
        pump.reset();
        EXPECT_EQ(raw.byte(A::Running), 0);
        reader.stop();
        expectSameBlocks(reader.blocks(), expected);
        ++number;
    }
}

// The layer takes only 48 kHz: a 44.1 kHz sound is decoded but never reaches it.
TEST_F(AudioPumpTest, SoundNotAt48kHzProducesNoBlocks)
{
    const QString sound = writeSound(13230, 44100);
    TAudioThread pump(sound, 30, nullptr, false, false, 1);
    ASSERT_NE(pump.Source(), nullptr);
    EXPECT_FALSE(pump.Source()->GrabberCB().ConnectionOK.load());
    audiotest::RawAudioLayer raw(pump.AudioLayer()->Name());
    ASSERT_TRUE(raw.isOpen());
    audiotest::TestReader reader(raw);
    // The whole sound goes through the source, refused sample by sample, to its end.
    ASSERT_TRUE(ombrix::test::waitFor([&] { return pump.Source()->GrabberCB().Ended.load(); }, 5000))
        << "the sound's end";
    EXPECT_EQ(reader.count(), 0u);
    EXPECT_EQ(raw.byte(A::Running), 0);
}

TEST_F(AudioPumpTest, UnusableLayerLeavesThePumpIdle)
{
    const QString sound = writeSound(4800);
    auto hostile = TAudioLayer::Create(A::NamePrefix, 31, 7680, 4);
    ASSERT_TRUE(hostile->IsValid());
    hostile->SetBlockCount(9);                     // more blocks than the header has flags
    TAudioThread pump(sound, 31, nullptr, false, false, 0);
    EXPECT_FALSE(pump.AudioLayer()->IsValid());
    EXPECT_EQ(pump.Source(), nullptr);
}

// A streaming device sends every sound of the layer to audio layer 0 through slot 1, in 160 ms
// blocks, whichever slot it was opened on.
TEST_F(AudioPumpTest, StreamingDeviceStreamsIntoAudioLayerZero)
{
    auto layer = TMemoryLayer::CreateOrOpen(1920, 1080, 0, "OmbrixMap", 2);
    ASSERT_TRUE(layer->IsValid());
    layer->SetAudioDevice(QStringLiteral("StreamLabs Virtual Audio"));
    ASSERT_TRUE(layer->IsStreamingAudioDevice());

    const QString sound = writeSound(14400);
    layer->OpenAudio(nullptr, sound, 2, false, true);
    ASSERT_NE(layer->AudioThread(), nullptr);
    EXPECT_EQ(layer->AudioGraph(2), nullptr);
    EXPECT_TRUE(layer->IsAudioOpen(2));
    EXPECT_TRUE(layer->IsAudioOpen(1));
    EXPECT_EQ(layer->AudioThread()->AudioLayer()->Name(), "OmbrixAudioLayer0");
    EXPECT_EQ(layer->AudioThread()->AudioLayer()->GetBlockSize(), 30720);

    audiotest::RawAudioLayer raw("OmbrixAudioLayer0");
    ASSERT_TRUE(raw.isOpen());
    audiotest::TestReader reader(raw);
    // Opened paused: the source has prerolled (its first sample waits at the end of the chain)
    // and takes no more until it runs, so nothing can reach the layer yet.
    TSampleAudioGrabberCB& grabber = layer->AudioThread()->Source()->GrabberCB();
    QByteArray block;
    EXPECT_FALSE(grabber.ReadBlock(block, true)) << "a paused source delivered samples";
    EXPECT_FALSE(grabber.Ended.load());
    EXPECT_EQ(reader.count(), 0u);
    layer->RunAudio(1);
    const std::vector<QByteArray> expected = expectedBlocks(30720);
    ASSERT_TRUE(ombrix::test::waitFor([&] { return reader.count() >= expected.size(); }, 5000));
    layer->CloseAudio(2);
    EXPECT_EQ(layer->AudioThread(), nullptr);
    EXPECT_FALSE(layer->IsAudioOpen(1));
    reader.stop();
    expectSameBlocks(reader.blocks(), expected);
}
