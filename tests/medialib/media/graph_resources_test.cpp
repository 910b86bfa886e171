// Every play builds graphs and ends them: the clip's decoding graph and, for its sound, an audio
// graph on the default device. Built and ended fifty times, they must give back every descriptor
// and every decoded frame: after the first few (the libraries' one-time set-up) the process's
// open descriptors and resident memory stay where they were.
#include "support/ProcessResources.h"
#include "medialib/media/MediaGraph.h"
#include "medialib/media/TAudioGraph.h"
#include "medialib/media/TAviSource.h"
#include "support/AudioTestSupport.h"
#include "support/ClipWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <thread>

namespace {

constexpr int Rounds = 50;
constexpr int WarmUpRounds = 5;
// What the other rounds may add in all: one descriptor left every few rounds, or one decoded
// frame a round, goes past these.
constexpr int DescriptorSlack = 6;
constexpr double MemorySlackMb = 24.0;

using ombrix::test::openDescriptors;
using ombrix::test::residentMb;

void givesEverythingBack(const std::function<void()>& round)
{
    int descriptors = 0;
    double memory = 0.0;
    for (int n = 1; n <= Rounds; ++n) {
        round();
        if (n == WarmUpRounds) {
            descriptors = openDescriptors();
            memory = residentMb();
        }
    }
    EXPECT_LE(openDescriptors() - descriptors, DescriptorSlack)
        << descriptors << " descriptors open after " << WarmUpRounds << " rounds, " << openDescriptors() << " after "
        << Rounds;
    EXPECT_LE(residentMb() - memory, MemorySlackMb)
        << memory << " MB resident after " << WarmUpRounds << " rounds, " << residentMb() << " MB after " << Rounds;
}

class GraphResourcesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(audiotest::initMedia());
        ASSERT_TRUE(dir_.isValid());
    }
    QTemporaryDir dir_;
};

TEST_F(GraphResourcesTest, AClipPlayedAndEndedFiftyTimesGivesBackItsDescriptorsAndFrames)
{
    // Motion JPEG, as the sample clip: the decoder keeps a pool of frames.
    const QString clip = dir_.filePath(QStringLiteral("clip.avi"));
    ASSERT_TRUE(ombrix::test::writeClipFrames(clip, QStringLiteral("jpegenc ! avimux"), 25, 25, 360, 288,
                                              [](int i, Color32* px) {
                                                  std::fill(px, px + 360 * 288, Color32Of(std::uint8_t(i), 0x40, 0x80, 255));
                                              }));
    givesEverythingBack([&] {
        // The players make their source on a thread of their own.
        std::thread player([&] {
            auto source = TAviSource::Create(clip, false, -1, -1, true, false, false, 0, TFrameSource::PlayerBufferCount);
            ASSERT_TRUE(source && source->FrameCount() > 0);
            source->WaitBuffered();
            TBitmap32 frame;
            for (int k = 0; k < 10; ++k)
                source->GetNextFrame(&frame);
        });
        player.join();
        // The thumbnail's one frame.
        const auto still = TAviSource::CreateForFrame(3, false, clip);
        EXPECT_TRUE(still->OneFrameReady());
    });
}

TEST_F(GraphResourcesTest, ASoundPlayedOnTheDefaultDeviceFiftyTimesGivesBackItsDescriptors)
{
    const QString wav = dir_.filePath(QStringLiteral("sound.wav"));
    audiotest::writeWav(wav, 4800);
    givesEverythingBack([&] {
        const auto graph = TAudioGraph::CreateForFile(DefaultAudioDeviceName, nullptr, wav, false, false,
                                                      MediaMessages::AudioSlot1);
        EXPECT_TRUE(graph->Built());
        // As the audio settings do each time they open.
        EXPECT_EQ(ListAudioDevices(AudioDeviceKind::Output), ListAudioDevices(AudioDeviceKind::Output));
    });
}

} // namespace
