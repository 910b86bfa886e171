// The writer of a player that paints on the window's thread (the Flash window): pictures land in
// the order they came, a newer one replaces one still waiting, and a movie that comes to rest
// leaves its last picture on the layer, whether the output reads slowly or has stopped reading.
#include "players/core/LatestFrameWriter.h"

#include "medialib/layers/LayerWriter.h"
#include "medialib/layers/TMemoryLayer.h"
#include "platform/graphics/TBitmap32.h"
#include "support/LayerReader.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

namespace {

constexpr int Pictures = 30;

std::uint32_t numbered(int k)
{
    return 0xFF000000u | std::uint32_t(k);
}

TBitmap32 picture(int k)
{
    TBitmap32 b(720, 576);
    b.Clear(numbered(k));
    return b;
}

class LatestFrameWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        layer_ = TMemoryLayer::CreateOrOpen(720, 576, 0, QString("Lfw%1_").arg(counter_++), 0);
        ASSERT_TRUE(layer_->IsValid());
    }

    // The first pixel of the slot on show.
    std::uint32_t shownPixel() const
    {
        std::uint32_t pixel;
        std::memcpy(&pixel, layer_->FrameAddress(layer_->GetReadIndex()), 4);
        return pixel;
    }

    // Posts the movie's pictures 1..Pictures a couple of milliseconds apart, faster than an
    // output frame, as a movie that plays and then stops on its last picture.
    void playMovie(LatestFrameWriter& writer)
    {
        for (int k = 1; k <= Pictures; ++k) {
            writer.Post(picture(k));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    std::unique_ptr<TMemoryLayer> layer_;
    static inline int counter_ = 0;
};

// An output that reads far slower than the movie paints (here, one frame per ten pictures while
// the movie plays): most pictures are replaced, but those shown keep the movie's order and the
// last one shown is the movie's last.
TEST_F(LatestFrameWriterTest, ASlowOutputShowsPicturesInOrderAndEndsOnTheLastOne)
{
    ombrix::test::LayerReader::Options options;
    options.Manual = true;
    ombrix::test::LayerReader output(*layer_, options);
    std::atomic<int> ended {0};
    {
        LatestFrameWriter writer(*layer_, [&] { ++ended; });
        for (int k = 1; k <= Pictures; ++k) {
            writer.Post(picture(k));
            if (k % 10 == 0)
                output.step();
        }
        // The movie has stopped; the output goes on reading.
        ASSERT_TRUE(ombrix::test::waitFor([&] {
            output.step();
            return writer.FramesWritten() + writer.FramesReplaced() == Pictures;
        }, 10000)) << writer.FramesWritten() << " written, " << writer.FramesReplaced() << " replaced";
        EXPECT_GT(writer.FramesReplaced(), 0);
        ASSERT_TRUE(ombrix::test::waitFor([&] {
            output.step();
            return (layer_->GetReadIndex() + 1) % layer_->CachedFrameCount() == layer_->GetWriteIndex();
        }, 10000));
        EXPECT_EQ(shownPixel(), numbered(Pictures));
        writer.Finish(TPlayEnd::Keep);
    }
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(layer_->GetOnAir(), 1) << "a kept end leaves the layer on air";
    const auto shown = output.firstProbes();
    ASSERT_FALSE(shown.empty());
    for (std::size_t i = 1; i < shown.size(); ++i)
        EXPECT_LT(shown[i - 1], shown[i]) << "frame " << i << " went back in the movie";
    EXPECT_EQ(shown.back(), numbered(Pictures));
}

// No output reads the layer while the movie plays (the control panel restarting): the ring fills
// with early pictures, and the last one must still be what the output shows when it comes back.
// The end of play then clears the layer and takes it off air.
TEST_F(LatestFrameWriterTest, AnOutputComingBackAfterTheMovieStoppedShowsItsLastPicture)
{
    std::atomic<int> ended {0};
    LatestFrameWriter writer(*layer_, [&] { ++ended; });
    playMovie(writer);
    // Longer than the writer waits for a consumer that has gone before it replaces a frame.
    ASSERT_TRUE(ombrix::test::waitFor(
        [&] { return writer.FramesWritten() + writer.FramesReplaced() == Pictures; },
        LayerWriter::ConsumerGoneMs * 10))
        << writer.FramesWritten() << " written, " << writer.FramesReplaced() << " replaced";

    ombrix::test::LayerReader output(*layer_);
    ASSERT_TRUE(output.waitDrained());
    EXPECT_EQ(shownPixel(), numbered(Pictures));
    const auto shown = output.firstProbes();
    for (std::size_t i = 1; i < shown.size(); ++i)
        EXPECT_LT(shown[i - 1], shown[i]) << "frame " << i << " went back in the movie";

    writer.Finish(TPlayEnd::Clear);
    ASSERT_TRUE(ombrix::test::waitFor([&] { return ended == 1; }, 10000));
    EXPECT_EQ(layer_->GetOnAir(), 0);
    ASSERT_TRUE(output.waitDrained());
    EXPECT_EQ(shownPixel(), 0u) << "the cleared end left a picture";
    // Pictures after the finish are not written.
    const int written = writer.FramesWritten();
    writer.Post(picture(99));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(writer.FramesWritten(), written);
}

// A layer that is not open (or has no mutex) refuses every write at once. The writer must neither
// try again without a pause (a whole core spent on nothing) nor lose the picture: it tries once a
// frame until the finish, which then ends the play at once.
TEST_F(LatestFrameWriterTest, ALayerThatIsNotOpenIsTriedOnceAFrameAndTheFinishStillEnds)
{
    const auto missing = TMemoryLayer::OpenExisting(QString("LfwMissing%1_").arg(counter_++), 0);
    ASSERT_FALSE(missing->IsValid());
    std::atomic<int> ended {0};
    LatestFrameWriter writer(*missing, [&] { ++ended; });
    writer.Post(picture(1));
    constexpr int WatchMs = 400;
    std::this_thread::sleep_for(std::chrono::milliseconds(WatchMs));
    const int refused = writer.WritesRefused();
    EXPECT_GE(refused, 2) << "the picture was given up";
    EXPECT_LE(refused, WatchMs / LayerWriter::ProtocolFrameMs + 2) << "tried again without a pause";
    const auto finish = std::chrono::steady_clock::now();
    writer.Finish(TPlayEnd::Clear);
    ASSERT_TRUE(ombrix::test::waitFor([&] { return ended == 1; }, 5000));
    EXPECT_LT(std::chrono::steady_clock::now() - finish, std::chrono::milliseconds(1000));
    EXPECT_EQ(writer.FramesWritten(), 0);
}

} // namespace
