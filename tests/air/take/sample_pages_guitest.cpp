// Every sample page taken as the operator takes it: the take chooses the player, the player
// writes the layer, and the first frame shown must carry what the page's still render (the
// thumbnail) shows. Moving parts may differ only where they move: a clock's hands inside the
// circle they sweep; a roll or a crawl moves its page along one axis, so across that axis its
// content stays where the page has it. And every page, played a while, still shows on the layer.
#include "SampleWriter.h"
#include "air/forms/TMainForm.h"
#include "air/panels/PageRoutines.h"
#include "air/take/TTake.h"
#include "medialib/layers/ProgramLayers.h"
#include "medialib/layers/TMemoryLayer.h"
#include "page/fields/FieldType.h"
#include "page/model/TFailas.h"
#include "page/model/TGrafika.h"
#include "page/model/TRaide.h"
#include "page/model/TTitle.h"
#include "page/objects/TClock.h"
#include "players/animation/TPlayAnimation.h"
#include "players/core/TPlayerWindow.h"
#include "players/scroll/TRunScroll.h"
#include "support/OutputLayers.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

using air::TMainForm;

namespace {

constexpr int W = 720;
constexpr int H = 576;
constexpr int LayerNumber = 1;

// The output's side of one layer: shows each ready slot in turn and keeps a copy of the frames it
// showed, up to a limit.
class FrameRecorder {
public:
    FrameRecorder(TMemoryLayer& layer, std::size_t keep)
        : layer_(layer)
        , keep_(keep)
        , thread_([this] { run(); })
    {
    }
    ~FrameRecorder()
    {
        stop_ = true;
        thread_.join();
    }
    std::size_t count() const
    {
        std::lock_guard lock(mutex_);
        return frames_.size();
    }
    TBitmap32 frame(std::size_t n) const
    {
        std::lock_guard lock(mutex_);
        return frames_.at(n);
    }
    // The frame shown last, and how many were shown in all.
    TBitmap32 latest() const
    {
        std::lock_guard lock(mutex_);
        return latest_;
    }
    std::size_t shownInAll() const
    {
        std::lock_guard lock(mutex_);
        return shownInAll_;
    }
    // Some frame shown held a covered pixel.
    bool sawPixels() const
    {
        std::lock_guard lock(mutex_);
        return sawPixels_;
    }

private:
    void run()
    {
        while (!stop_) {
            const int next = layer_.TakeNextFrame();
            if (next >= 0) {
                TBitmap32 copy(W, H);
                const std::uint8_t* slot = layer_.FrameAddress(next);
                for (int y = 0; y < H; ++y)
                    std::memcpy(copy.ScanLine(y), slot + std::size_t(y) * LayerLayout::RowStride, W * 4);
                {
                    std::lock_guard lock(mutex_);
                    ++shownInAll_;
                    for (int y = 0; y < H && !sawPixels_; ++y)
                        for (int x = 0; x < W && !sawPixels_; ++x)
                            sawPixels_ = AlphaOf(copy.Pixel(x, y)) != 0;
                    if (frames_.size() < keep_)
                        frames_.push_back(copy);
                    latest_ = std::move(copy);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    TMemoryLayer& layer_;
    const std::size_t keep_;
    mutable std::mutex mutex_;
    std::vector<TBitmap32> frames_;
    TBitmap32 latest_;
    std::size_t shownInAll_ = 0;
    bool sawPixels_ = false;
    std::atomic<bool> stop_ {false};
    std::thread thread_;
};

bool covered(Color32 c) { return AlphaOf(c) != 0; }

int coveredPixels(const TBitmap32& b)
{
    int n = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            n += covered(b.Pixel(x, y));
    return n;
}

// The discs the hands of the page's clocks sweep (in output pixels).
struct Sweep {
    QPointF centre;
    double rx = 0;
    double ry = 0;
    bool contains(int x, int y) const
    {
        const double dx = (x + 0.5 - centre.x()) / rx;
        const double dy = (y + 0.5 - centre.y()) / ry;
        return dx * dx + dy * dy <= 1.0;
    }
};

// Calls Visit with every object of the page file (none when it does not load).
template <class Visit>
void forEachObject(const QString& pageFile, Visit visit)
{
    TFailas file;
    file.ShowMessages = false;
    if (!file.LoadPage(pageFile))
        return;
    for (const TGrafika* object : file.Title->Objects())
        if (object)
            visit(*object);
}

std::vector<Sweep> clockSweeps(const QString& pageFile)
{
    std::vector<Sweep> sweeps;
    forEachObject(pageFile, [&](const TGrafika& object) {
        const TClock* clock = object.Kind() == gkClock ? object.Clock() : nullptr;
        if (!clock)
            return;
        // The longest hand or tail (a hand narrows to a point at its tip), plus the smoothing.
        int reach = 0;
        for (const THandShape* hand : {&clock->SecondHand, &clock->MinuteHand, &clock->HourHand})
            reach = std::max({reach, int(hand->Length), int(hand->Tail), int(hand->Hub)});
        reach += 2;
        const QRect& r = object.Bounds();
        sweeps.push_back({QPointF(r.left() + clock->CentreX, r.top() + clock->CentreY),
            reach * clock->CentreX / 256.0 + 1.5, reach * clock->CentreY / 256.0 + 1.5});
    });
    return sweeps;
}

// A clip plays from its first decoded picture on, which may come a few frames after the page,
// and a field fed by a source shows its value once the source has been read, away from the
// frames: their boxes are moving parts like a clock's hands.
std::vector<QRect> clipBoxes(const QString& pageFile)
{
    std::vector<QRect> boxes;
    forEachObject(pageFile, [&](const TGrafika& object) {
        const FieldType* field = object.Kind() == gkField ? object.Field() : nullptr;
        if (object.Kind() == gkVideo || (field && !field->Source.trimmed().isEmpty()))
            boxes.push_back(object.Bounds());
    });
    return boxes;
}

// Borders and shadows reach a few pixels beyond a letter's cell.
constexpr int Margin = 8;

// The first and last column (Columns) or row holding letters or objects on the page.
std::pair<int, int> contentSpan(const QString& pageFile, bool Columns)
{
    int low = std::numeric_limits<int>::max();
    int high = std::numeric_limits<int>::min();
    TFailas file;
    file.ShowMessages = false;
    if (!file.LoadPage(pageFile))
        return {low, high};
    auto add = [&](const QRect& r) {
        low = std::min(low, Columns ? r.left() : r.top());
        high = std::max(high, Columns ? r.right() : r.bottom());
    };
    for (const TRaide* letter = file.Title->FirstChar; letter; letter = letter->Next)
        if (letter->Char > 32)
            add(letter->Rect);
    for (const TGrafika* object : file.Title->Objects())
        if (object)
            add(object->Bounds());
    return {low, high};
}

class SamplePagesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(ombrix::test::openOutputLayers(W, H));
        RegisterScrollPlayers();
        RegisterAnimationPlayer();
    }
    static void TearDownTestSuite()
    {
        RegisterPlayerCreator(TPlayerKind::Roll, {});
        RegisterPlayerCreator(TPlayerKind::Crawl, {});
        RegisterPlayerCreator(TPlayerKind::Animation, {});
        CloseOutputLayers();
    }

    void SetUp() override
    {
        ombrix::test::freshConfigDir();
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(ombrix::test::writeSamples(dir_.path()));
        layer_ = OutputLayers[LayerNumber].get();
        ASSERT_TRUE(layer_ && layer_->IsValid());
    }

    // Takes the page on the test layer and returns the first Frames frames the output showed.
    std::vector<TBitmap32> take(const QString& pageFile, std::size_t frames)
    {
        layer_->SetOnAir(0);
        // The frames seen must be this page's: the last take's were all shown before it closed
        // (the slot shown keeps its mark until the output moves on; the next one must be free).
        const int count = std::max<int>(1, layer_->GetFrameCount());
        EXPECT_EQ(layer_->GetSlotReady((layer_->GetReadIndex() + 1) % count), 0)
            << "the last take left a frame the output has not shown";
        auto form = std::make_unique<TMainForm>();
        FrameRecorder recorder(*layer_, frames);
        std::optional<bool> taken;
        form->Take().TakePageFile(nullptr, pageFile, false, false, 0, LayerNumber, [&](bool ok) { taken = ok; });
        EXPECT_TRUE(ombrix::test::waitFor([&] { return taken.has_value(); }, 20000));
        EXPECT_TRUE(taken.value_or(false)) << pageFile.toStdString() << " was not taken";
        const bool shown = ombrix::test::waitFor([&] { return recorder.count() >= frames; }, 20000);
        EXPECT_TRUE(shown) << "waited for " << frames << " frames of " << pageFile.toStdString() << " on the layer, saw "
                           << recorder.count();
        std::vector<TBitmap32> result;
        for (std::size_t n = 0; n < recorder.count(); ++n)
            result.push_back(recorder.frame(n));
        form->Take().ReleaseLayer(LayerNumber, true, nullptr);
        EXPECT_TRUE(ombrix::test::waitFor([] { return OpenPlayers().empty(); }, 10000))
            << "waited for the players of " << pageFile.toStdString() << " to close";
        form.reset();
        return result;
    }

    struct Played {
        TBitmap32 Last;       // the frame the output shows at the end
        bool OnAir = false;   // the layer is still on air then
        bool SawPixels = false;
    };
    // Takes the page on the test layer and lets it play for PlayMs.
    Played playFor(const QString& pageFile, int PlayMs)
    {
        layer_->SetOnAir(0);
        auto form = std::make_unique<TMainForm>();
        FrameRecorder recorder(*layer_, 0);
        std::optional<bool> taken;
        form->Take().TakePageFile(nullptr, pageFile, false, false, 0, LayerNumber, [&](bool ok) { taken = ok; });
        EXPECT_TRUE(ombrix::test::waitFor([&] { return taken.has_value(); }, 20000));
        EXPECT_TRUE(taken.value_or(false)) << pageFile.toStdString() << " was not taken";
        EXPECT_TRUE(ombrix::test::waitFor([&] { return recorder.shownInAll() > 0; }, 20000)) << "no frame came";
        // The page plays on: a page that comes to rest keeps its last frame.
        QElapsedTimer played;
        played.start();
        ombrix::test::waitFor([&] { return played.elapsed() >= PlayMs; }, PlayMs + 1000);
        const Played result {recorder.latest(), layer_->GetOnAir() != 0, recorder.sawPixels()};
        form->Take().ReleaseLayer(LayerNumber, true, nullptr);
        EXPECT_TRUE(ombrix::test::waitFor([] { return OpenPlayers().empty(); }, 10000))
            << "waited for the players of " << pageFile.toStdString() << " to close";
        form.reset();
        return result;
    }

    QTemporaryDir dir_;
    TMemoryLayer* layer_ = nullptr;
};

} // namespace

TEST_F(SamplePagesTest, EveryPageGoesToAirAsItsStillRenderShowsIt)
{
    const QStringList pages = QDir(dir_.path()).entryList({QStringLiteral("*.pgw")}, QDir::Files, QDir::Name);
    ASSERT_GE(pages.size(), 5) << "the sample writer wrote too few pages";
    for (const QString& name : pages) {
        SCOPED_TRACE(name.toStdString());
        const QString file = dir_.filePath(name);
        const std::uint8_t type = ClassifyPageFile(file, layer_, true);
        QString error;
        const TBitmap32 still = RenderPageToBitmap(file, true, true, layer_, &error);
        ASSERT_FALSE(still.Empty()) << error.toStdString();
        const bool scrolls = type == PagePlayType::Roll || type == PagePlayType::Crawl;
        const std::vector<TBitmap32> frames = take(file, scrolls ? 40 : 1);
        ASSERT_FALSE(frames.empty());
        const TBitmap32& first = frames.front();

        if (scrolls) {
            // A scroll moves the page along one axis: across it, the content stays where the page
            // has it, and the move brings it into view.
            const bool roll = type == PagePlayType::Roll;
            const auto [low, high] = contentSpan(file, roll);
            ASSERT_LE(low, high) << "the sample page holds nothing";
            int shown = 0;
            int outside = 0;
            for (const TBitmap32& frame : frames)
                for (int y = 0; y < H; ++y)
                    for (int x = 0; x < W; ++x) {
                        if (!covered(frame.Pixel(x, y)))
                            continue;
                        ++shown;
                        const int across = roll ? x : y;
                        outside += across < low - Margin || across > high + Margin;
                    }
            EXPECT_GT(shown, 0) << "every frame of the scroll is empty";
            EXPECT_EQ(outside, 0) << "pixels lie outside the page's content across the scroll";
            continue;
        }

        const std::vector<Sweep> sweeps = clockSweeps(file);
        const std::vector<QRect> clips = clipBoxes(file);
        const int stillCovered = coveredPixels(still);
        int coverageDiff = 0;
        int movedOutside = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                if (std::any_of(clips.begin(), clips.end(), [&](const QRect& r) { return r.contains(x, y); }))
                    continue;
                const Color32 a = still.Pixel(x, y);
                const Color32 b = first.Pixel(x, y);
                coverageDiff += covered(a) != covered(b);
                if (a != b && std::none_of(sweeps.begin(), sweeps.end(), [&](const Sweep& s) { return s.contains(x, y); }))
                    ++movedOutside;
            }
        EXPECT_EQ(coverageDiff, 0) << "of " << stillCovered << " covered pixels in the still render";
        EXPECT_EQ(movedOutside, 0) << "pixels differ outside every moving part";
    }
}

TEST_F(SamplePagesTest, EveryPageShowsOnTheLayerAndAllButScrollsStayUp)
{
    const QStringList pages = QDir(dir_.path()).entryList({QStringLiteral("*.pgw")}, QDir::Files, QDir::Name);
    ASSERT_GE(pages.size(), 5) << "the sample writer wrote too few pages";
    for (const QString& name : pages) {
        SCOPED_TRACE(name.toStdString());
        const QString file = dir_.filePath(name);
        const std::uint8_t type = ClassifyPageFile(file, layer_, true);
        const Played played = playFor(file, 3000);
        EXPECT_TRUE(played.SawPixels) << "the layer never showed anything";
        // A roll or a crawl ends when its text has passed; every other page stays up.
        if (type == PagePlayType::Roll || type == PagePlayType::Crawl)
            continue;
        EXPECT_TRUE(played.OnAir) << "the page went off air by itself";
        EXPECT_GT(coveredPixels(played.Last), 0) << "the layer shows nothing";
    }
}
