// Field effects: what each step of each effect shows on both fields of a frame, how long the
// effects last with the parameters old pages store, and the value cycle the renderer runs one
// frame per call (blank, in effect, show time, out effect, the requests that cut it short).
#include "page/fields/FieldEffect.h"
#include "page/fields/FieldType.h"

#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"
#include "page/render/PageRender.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

constexpr Color32 Red = 0x80FF0000u;   // alpha 128, so fades show in the alpha byte

QString describe(const FieldEffectStep& s)
{
    switch (s.kind) {
    case FieldEffectStep::None: return QStringLiteral("none");
    case FieldEffectStep::Fade: return QStringLiteral("fade %1").arg(s.Factor);
    case FieldEffectStep::Move: return QStringLiteral("move %1,%2").arg(s.Offset.x()).arg(s.Offset.y());
    case FieldEffectStep::Type: return QStringLiteral("type %1").arg(s.Chars);
    case FieldEffectStep::Reveal: {
        QString text = QStringLiteral("reveal");
        for (const QRect& b : s.Bands)
            if (!b.isEmpty())
                text += QStringLiteral(" %1,%2 %3x%4").arg(b.x()).arg(b.y()).arg(b.width()).arg(b.height());
        return text;
    }
    }
    return {};
}

TEST(FieldEffectNames, ListsAndUnknownNames)
{
    const QList<QByteArray> in = FieldInEffectNames();
    ASSERT_EQ(in.size(), 15);
    EXPECT_EQ(in.front(), "Cut");
    EXPECT_EQ(in[2], "TeleType");
    EXPECT_EQ(in.back(), "Split Vertical In");
    EXPECT_FALSE(in.contains("Off"));
    const QList<QByteArray> out = FieldOutEffectNames();
    ASSERT_EQ(out.size(), 15);
    EXPECT_EQ(out[0], "Off");
    EXPECT_EQ(out[1], "Cut");
    EXPECT_EQ(out[2], "Mixing");
    EXPECT_FALSE(out.contains("TeleType"));
    for (const QByteArray& name : in)
        EXPECT_EQ(FieldEffectName(FieldInEffect(name)), name);
    for (const QByteArray& name : out)
        EXPECT_EQ(FieldEffectName(FieldOutEffect(name)), name);

    // An in effect the renderer does not know plays as "Cut", an out effect as "Off".
    EXPECT_EQ(FieldInEffect("Off"), FieldEffect::Cut);
    EXPECT_EQ(FieldInEffect("wipe left"), FieldEffect::Cut);
    EXPECT_EQ(FieldInEffect(""), FieldEffect::Cut);
    EXPECT_EQ(FieldOutEffect("TeleType"), FieldEffect::Off);
    EXPECT_EQ(FieldOutEffect("Spin"), FieldEffect::Off);
}

TEST(FieldEffectDurations, ByEffectAndParameter)
{
    struct Case {
        const char* name;
        bool in;
        std::int32_t speed;
        std::int64_t chars;
        std::int64_t frames;
    } cases[] = {
        {"Cut", true, 5, 0, 0},
        {"Cut", false, 5, 0, 1},
        {"Off", false, 5, 0, 0},
        {"Mixing", true, 10, 0, 10},
        {"Mixing", false, 7, 0, 7},
        {"TeleType", true, 3, 12, 36},
        {"Crawl Left", true, 2, 0, 25},      // round(100 / 4)
        {"Crawl Right", false, 3, 0, 17},    // round(16.67)
        {"Crawl Left", true, 8, 0, 6},       // round(6.25)
        {"Crawl Left", true, 40, 0, 1},      // round(1.25)
        {"Roll Up", true, 2, 0, 12},         // round(50 / 4) = round(12.5), halves to even
        {"Roll Down", false, 5, 0, 5},
        {"Wipe Up", true, 25, 0, 25},
        {"Split Vertical In", false, 100, 0, 100},
        // Parameters below 1 (the stored -1 default, an empty box) run as 1.
        {"Mixing", true, 0, 0, 1},
        {"Mixing", true, -1, 0, 1},
        {"Crawl Left", true, -1, 0, 50},
        {"Wipe Right", false, INT_MIN, 0, 1},
        {"TeleType", true, -1, 4, 4},
        // 64 bits: a long text at the largest parameter does not wrap.
        {"TeleType", true, INT_MAX, 1000000, std::int64_t(INT_MAX) * 1000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 p=%3").arg(c.name).arg(c.in ? "in" : "out").arg(c.speed).toStdString());
        const std::int64_t frames = c.in ? FieldInDuration(FieldInEffect(c.name), c.speed, 100, 50, c.chars)
                                         : FieldOutDuration(FieldOutEffect(c.name), c.speed, 100, 50);
        EXPECT_EQ(frames, c.frames);
    }
}

TEST(FieldEffectDurations, CycleReckonsWhatTheEffectPlays)
{
    // Sizes and a parameter that divide evenly, so the cycle's whole division and the effect's
    // rounding agree: every named in effect reckons the frames it plays.
    constexpr int W = 100, H = 40, P = 5, Chars = 7;
    for (const QByteArray& name : FieldInEffectNames()) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(EffectDuration(name, P, W, H, Chars), FieldInDuration(FieldInEffect(name), P, W, H, Chars));
    }
    // A stored name no effect has plays as "Cut", however close it comes to a real one: it
    // reckons no frames, so a picture animation is not held for an effect that never runs.
    for (const char* name : {"Wipe Diagonal", "Split", "Crawl Up", "Roll Sideways", "wipe left", "Mixing ", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(FieldInEffect(name), FieldEffect::Cut);
        EXPECT_EQ(EffectDuration(name, P, W, H, Chars), 0);
    }
}

TEST(FieldEffectSteps, FirstAndSecondFieldOfEveryEffect)
{
    constexpr int W = 100, H = 50;
    struct Case {
        const char* name;
        bool in;
        std::int64_t step;
        std::int32_t speed;
        const char* first;
        const char* second;
    } cases[] = {
        {"Mixing", true, 0, 10, "fade 0", "fade 13"},
        {"Mixing", true, 9, 10, "fade 230", "fade 243"},
        {"Mixing", true, 4, 1000, "fade 1", "fade 1"},
        {"TeleType", true, 7, 3, "type 3", "none"},
        {"Crawl Left", true, 5, 2, "move 80,0", "move 78,0"},
        {"Crawl Left", true, 24, 2, "move 4,0", "move 2,0"},
        {"Crawl Right", true, 5, 2, "move -80,0", "move -78,0"},
        {"Roll Up", true, 3, 2, "move 0,38", "move 0,36"},
        {"Roll Down", true, 3, 2, "move 0,-38", "move 0,-36"},
        {"Roll Up", true, 12, 2, "move 0,2", "none"},   // (2k + 1) p = 50 is no longer inside
        {"Wipe Right", true, 0, 4, "reveal", "reveal 0,0 25x50"},
        {"Wipe Right", true, 3, 4, "reveal 0,0 75x50", "reveal 0,0 100x50"},
        {"Wipe Left", true, 1, 4, "reveal 75,0 25x50", "reveal 50,0 50x50"},
        {"Wipe Up", true, 1, 5, "reveal 0,40 100x10", "reveal 0,30 100x20"},
        {"Wipe Down", true, 1, 5, "reveal 0,0 100x10", "reveal 0,0 100x20"},
        {"Split Horizontal Out", true, 1, 4, "reveal 37,0 25x50", "reveal 25,0 50x50"},
        {"Split Horizontal In", true, 1, 4, "reveal 0,0 12x50 88,0 12x50", "reveal 0,0 25x50 75,0 25x50"},
        {"Split Vertical Out", true, 2, 5, "reveal 0,15 100x20", "reveal 0,10 100x30"},
        {"Split Vertical In", true, 2, 5, "reveal 0,0 100x10 0,40 100x10", "reveal 0,0 100x15 0,35 100x15"},

        {"Mixing", false, 0, 5, "fade 255", "fade 229"},
        {"Mixing", false, 1, 5, "fade 204", "fade 178"},
        {"Mixing", false, 5, 5, "fade 0", "none"},
        {"Mixing", false, 6, 5, "none", "none"},
        {"Crawl Left", false, 5, 2, "move -20,0", "move -22,0"},
        {"Crawl Left", false, 25, 2, "move -100,0", "none"},
        {"Crawl Left", false, 26, 2, "none", "none"},
        {"Crawl Right", false, 24, 2, "move 96,0", "move 98,0"},
        {"Crawl Right", false, 25, 2, "none", "none"},
        {"Roll Up", false, 4, 5, "move 0,-40", "move 0,-45"},
        {"Roll Up", false, 5, 5, "none", "none"},
        {"Roll Down", false, 5, 5, "move 0,50", "none"},
        {"Roll Down", false, 6, 5, "none", "none"},
        {"Wipe Left", false, 1, 4, "reveal 0,0 75x50", "reveal 0,0 50x50"},
        {"Wipe Right", false, 1, 4, "reveal 25,0 75x50", "reveal 50,0 50x50"},
        {"Wipe Right", false, 4, 4, "reveal", "none"},
        {"Wipe Right", false, 5, 4, "none", "none"},
        {"Wipe Up", false, 1, 5, "reveal 0,0 100x40", "reveal 0,0 100x30"},
        {"Wipe Down", false, 1, 5, "reveal 0,10 100x40", "reveal 0,20 100x30"},
        {"Split Horizontal Out", false, 1, 4, "reveal 0,0 37x50 63,0 37x50", "reveal 0,0 25x50 75,0 25x50"},
        {"Split Horizontal In", false, 1, 4, "reveal 12,0 75x50", "reveal 25,0 50x50"},
        {"Split Vertical Out", false, 1, 5, "reveal 0,0 100x20 0,30 100x20", "reveal 0,0 100x15 0,35 100x15"},
        {"Split Vertical In", false, 1, 5, "reveal 0,5 100x40", "reveal 0,10 100x30"},
        {"Cut", false, 0, 1, "none", "none"},

        // Parameters below 1 run as 1: a one-frame wipe whose second field is already whole.
        {"Wipe Right", true, 0, 0, "reveal", "reveal 0,0 100x50"},
        {"Wipe Right", true, 0, -1, "reveal", "reveal 0,0 100x50"},
        {"Mixing", false, 1, 0, "fade 0", "none"},
        // A huge step or parameter saturates instead of wrapping into a visible position.
        {"Crawl Left", false, std::int64_t(1) << 40, INT_MAX, "none", "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 step %3 p=%4").arg(c.name, c.in ? "in" : "out").arg(c.step).arg(c.speed)
                         .toStdString());
        const FieldEffectStep first = c.in ? FieldInStep(FieldInEffect(c.name), c.step, c.speed, W, H)
                                           : FieldOutStep(FieldOutEffect(c.name), c.step, c.speed, W, H);
        const FieldEffectStep second = c.in ? FieldInSecondField(FieldInEffect(c.name), c.step, c.speed, W, H)
                                            : FieldOutSecondField(FieldOutEffect(c.name), c.step, c.speed, W, H);
        EXPECT_EQ(describe(first), QString::fromLatin1(c.first));
        EXPECT_EQ(describe(second), QString::fromLatin1(c.second));
    }
}

TEST(FieldEffectSteps, DrawingTouchesOnlyWhatTheStepShows)
{
    TBitmap32 picture(8, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            picture.SetPixel(x, y, Color32Of(std::uint8_t(x), std::uint8_t(y), 7, 200));
    TBitmap32 target(8, 4);

    // Fading scales alpha by factor / 256 (shift right by 8) and leaves the colour bytes alone.
    FieldEffectStep fade;
    fade.kind = FieldEffectStep::Fade;
    fade.Factor = 13;
    DrawFieldEffectStep(fade, picture, target);
    EXPECT_EQ(target.Pixel(3, 2), Color32Of(3, 2, 7, 200 * 13 / 256));

    // A move copies the picture's own pixels, clipped to the target.
    target.Clear(0);
    FieldEffectStep move;
    move.kind = FieldEffectStep::Move;
    move.Offset = QPoint(-5, 2);
    DrawFieldEffectStep(move, picture, target);
    EXPECT_EQ(target.Pixel(0, 2), picture.Pixel(5, 0));
    EXPECT_EQ(target.Pixel(2, 3), picture.Pixel(7, 1));
    EXPECT_EQ(target.Pixel(3, 2), 0u);
    EXPECT_EQ(target.Pixel(0, 1), 0u);

    // Bands outside the picture are clipped, not written past its end.
    target.Clear(0);
    FieldEffectStep reveal;
    reveal.kind = FieldEffectStep::Reveal;
    reveal.Bands[0] = QRect(6, -3, 50, 50);
    DrawFieldEffectStep(reveal, picture, target);
    EXPECT_EQ(target.Pixel(6, 0), picture.Pixel(6, 0));
    EXPECT_EQ(target.Pixel(7, 3), picture.Pixel(7, 3));
    EXPECT_EQ(target.Pixel(5, 0), 0u);
}

// A field on a page with a known full picture, ready for a value cycle.
class EffectCycle : public ::testing::Test {
protected:
    static constexpr int W = 100, H = 10;

    void SetUp() override { place(0); }

    void place(int top)
    {
        object_ = page_.InsertField(QRect(QPoint(0, top), QPoint(W - 1, top + H - 1)), nullptr);
        ASSERT_NE(object_, nullptr);
        field_ = object_->Field();
        field_->SetSize(W, H);
        field_->Clear(Red);
    }

    void start(const char* in, std::int32_t inSpeed, const char* out, std::int32_t outSpeed, std::int32_t startTime,
        std::int32_t showTime)
    {
        field_->InEffect = in;
        field_->InSpeed = inSpeed;
        field_->OutEffect = out;
        field_->OutSpeed = outSpeed;
        field_->StartTime = startTime;
        field_->ShowTime = showTime;
        field_->FrameCount = 0;
        field_->EffectStartTime = startTime;
        field_->EffectShowTime = showTime;
        field_->TypedChars = -1;
        field_->ValuePending = 0;
        field_->RestartPending = 0;
        field_->SetEffectActive(true);
    }

    // Pixels with any alpha in row y of the object.
    int shown(int y) const
    {
        const TBitmap32& b = object_->Bitmap();
        int n = 0;
        for (int x = 0; x < b.Width(); ++x)
            n += AlphaOf(b.Pixel(x, y)) != 0;
        return n;
    }
    std::uint8_t alphaAt(int x, int y) const { return AlphaOf(object_->Bitmap().Pixel(x, y)); }
    bool full() const { return shown(0) == W && shown(1) == W && alphaAt(0, 0) == 128; }
    bool empty() const { return shown(0) == 0 && shown(1) == 0; }

    TTitle page_;
    TGrafika* object_ = nullptr;
    FieldType* field_ = nullptr;
};

TEST_F(EffectCycle, CutInWaitShowsFromTheStartTimeOnAndStays)
{
    start("Cut", -1, "Off", -1, 3, FieldType::Wait);
    for (int frame = 0; frame < 40; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_TRUE(field_->RenderEffectFrame(false));
        EXPECT_EQ(field_->FrameCount, frame + 1);
        EXPECT_EQ(frame < 3 ? empty() : full(), true);
    }
    EXPECT_TRUE(field_->EffectActive);
}

TEST_F(EffectCycle, MixingOutFadesThenEnds)
{
    start("Cut", -1, "Mixing", 5, 0, 10);
    for (int frame = 0; frame < 10; ++frame) {
        ASSERT_TRUE(field_->RenderEffectFrame(false));
        ASSERT_TRUE(full()) << frame;
    }
    // Frames 10 to 15 fade (alpha 128 x factor shr 8, second field half a step on).
    const int firstField[] = {127, 102, 76, 50, 25, 0};
    const int secondField[] = {114, 89, 63, 38, 12, -1};
    for (int j = 0; j < 6; ++j) {
        SCOPED_TRACE(j);
        EXPECT_TRUE(field_->RenderEffectFrame(false));
        EXPECT_EQ(alphaAt(5, 0), firstField[j]);
        // Without a second field step the odd rows keep the first field.
        EXPECT_EQ(alphaAt(5, 1), secondField[j] < 0 ? firstField[j] : secondField[j]);
        EXPECT_TRUE(field_->EffectActive);
    }
    // Frame 16: the effect has run out; the emptied picture goes out once.
    EXPECT_TRUE(field_->RenderEffectFrame(false));
    EXPECT_FALSE(field_->EffectActive);
    EXPECT_TRUE(empty());
    const std::int32_t frames = field_->FrameCount;
    EXPECT_FALSE(field_->RenderEffectFrame(false));
    EXPECT_EQ(field_->FrameCount, frames);
}

TEST_F(EffectCycle, CutAndOffEndTheCycleOnTheFirstOutFrame)
{
    start("Cut", -1, "Cut", -1, 0, 2);
    EXPECT_TRUE(field_->RenderEffectFrame(false));
    EXPECT_TRUE(field_->RenderEffectFrame(false));
    EXPECT_TRUE(field_->EffectActive);
    EXPECT_TRUE(field_->RenderEffectFrame(false));
    EXPECT_TRUE(full());   // "Cut" keeps the picture on its one out frame
    EXPECT_FALSE(field_->EffectActive);

    start("Cut", -1, "Off", -1, 0, 2);
    field_->RenderEffectFrame(false);
    field_->RenderEffectFrame(false);
    EXPECT_TRUE(field_->RenderEffectFrame(false));
    EXPECT_TRUE(empty());
    EXPECT_FALSE(field_->EffectActive);
}

TEST_F(EffectCycle, WipeInRevealsOnBothFields)
{
    start("Wipe Right", 4, "Off", -1, 0, FieldType::Wait);
    const int even[] = {0, 25, 50, 75};
    const int odd[] = {25, 50, 75, 100};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(field_->RenderEffectFrame(false));
        // The object's top is on line 0: even rows carry the first field, odd rows the second.
        EXPECT_EQ(shown(0), even[k]);
        EXPECT_EQ(shown(1), odd[k]);
        EXPECT_EQ(shown(8), even[k]);
        EXPECT_EQ(shown(9), odd[k]);
    }
    EXPECT_TRUE(field_->RenderEffectFrame(false));
    EXPECT_TRUE(full());
}

TEST_F(EffectCycle, ObjectOnAnOddLineSwapsTheFields)
{
    place(1);
    start("Wipe Right", 4, "Off", -1, 0, FieldType::Wait);
    field_->RenderEffectFrame(false);
    EXPECT_EQ(shown(0), 25);
    EXPECT_EQ(shown(1), 0);
}

TEST_F(EffectCycle, CrawlInPositionsAndDuration)
{
    start("Crawl Left", 2, "Off", -1, 0, FieldType::Wait);
    for (int frame = 0; frame <= 5; ++frame)
        field_->RenderEffectFrame(false);
    // Frame 5: the picture's left edge at x = 80 (first field) and 78 (second field).
    EXPECT_EQ(shown(0), 20);
    EXPECT_EQ(alphaAt(80, 0), 128);
    EXPECT_EQ(alphaAt(79, 0), 0);
    EXPECT_EQ(shown(1), 22);
    for (int frame = 6; frame < 25; ++frame)
        field_->RenderEffectFrame(false);
    EXPECT_FALSE(full());
    field_->RenderEffectFrame(false);   // frame 25: the 25-frame crawl is over
    EXPECT_TRUE(full());
}

TEST_F(EffectCycle, StoredParametersBelowOneRunAsOne)
{
    for (std::int32_t speed : {0, -1}) {
        SCOPED_TRACE(speed);
        start("Wipe Right", speed, "Mixing", speed, 0, 1);
        EXPECT_TRUE(field_->RenderEffectFrame(false));   // in effect, one frame
        EXPECT_EQ(shown(0), 0);
        EXPECT_EQ(shown(1), W);
        EXPECT_TRUE(field_->RenderEffectFrame(false));   // show time, one frame
        EXPECT_TRUE(full());
        EXPECT_TRUE(field_->RenderEffectFrame(false));   // out: factor 255
        EXPECT_EQ(alphaAt(0, 0), 127);
        EXPECT_TRUE(field_->RenderEffectFrame(false));   // out: factor 0
        EXPECT_EQ(alphaAt(0, 0), 0);
        EXPECT_TRUE(field_->RenderEffectFrame(false));   // run out, emptied picture once
        EXPECT_FALSE(field_->EffectActive);
    }
}

TEST_F(EffectCycle, RestartStartsAWaitingInEffect)
{
    start("Wipe Right", 4, "Off", -1, FieldType::Wait, FieldType::Wait);
    for (int frame = 0; frame < 7; ++frame) {
        EXPECT_TRUE(field_->RenderEffectFrame(false));
        EXPECT_TRUE(empty());
    }
    field_->RestartPending = 1;
    EXPECT_TRUE(field_->RenderEffectFrame(false));   // frame 7 is step 0 of the wipe
    EXPECT_EQ(field_->EffectStartTime, 7);
    EXPECT_FALSE(field_->RestartPending);
    EXPECT_EQ(shown(0), 0);
    EXPECT_EQ(shown(1), 25);
    field_->RenderEffectFrame(false);
    EXPECT_EQ(shown(0), 25);
}

TEST_F(EffectCycle, PendingValueEndsTheShowTime)
{
    start("Cut", -1, "Mixing", 2, 0, FieldType::Wait);
    for (int frame = 0; frame < 5; ++frame)
        field_->RenderEffectFrame(false);
    field_->ValuePending = 1;
    EXPECT_TRUE(field_->RenderEffectFrame(false));   // frame 5: first out step
    EXPECT_FALSE(field_->ValuePending);
    EXPECT_EQ(field_->EffectShowTime, 5);
    EXPECT_EQ(alphaAt(0, 0), 127);
    field_->RenderEffectFrame(false);
    field_->RenderEffectFrame(false);
    EXPECT_EQ(alphaAt(0, 0), 0);
    field_->RenderEffectFrame(false);
    EXPECT_FALSE(field_->EffectActive);
}

TEST_F(EffectCycle, PendingValueBeforeTheInEffectWithdrawsIt)
{
    start("Mixing", 5, "Off", -1, 10, FieldType::Wait);
    for (int frame = 0; frame < 3; ++frame)
        field_->RenderEffectFrame(false);
    field_->ValuePending = 1;
    for (int call = 0; call < 3; ++call) {
        EXPECT_FALSE(field_->RenderEffectFrame(false));
        EXPECT_EQ(field_->FrameCount, 3);
        EXPECT_EQ(field_->EffectStartTime, FieldType::Wait);
        EXPECT_TRUE(empty());
    }
}

TEST_F(EffectCycle, HoldMovingFieldsAndIdleFields)
{
    start("Cut", -1, "Off", -1, 0, FieldType::Wait);
    EXPECT_TRUE(field_->RenderEffectFrame(true));
    EXPECT_EQ(field_->FrameCount, 0);

    // Outside a cycle and for rolling or crawling fields the renderer leaves everything alone.
    object_->Bitmap().Clear(0x12345678u);
    field_->SetEffectActive(false);
    EXPECT_FALSE(field_->RenderEffectFrame(false));
    field_->SetEffectActive(true);
    field_->Mode = 1 << FieldType::ModeMotionShift;
    EXPECT_FALSE(field_->RenderEffectFrame(false));
    EXPECT_EQ(object_->Bitmap().Pixel(0, 0), 0x12345678u);
    EXPECT_EQ(field_->FrameCount, 0);
}

TEST_F(EffectCycle, FrameCountStopsAtItsLargestValue)
{
    start("Cut", -1, "Off", -1, 0, FieldType::Wait);
    field_->FrameCount = FieldType::Wait;
    EXPECT_TRUE(field_->RenderEffectFrame(false));
    EXPECT_EQ(field_->FrameCount, FieldType::Wait);
    EXPECT_TRUE(full());
}

TEST_F(EffectCycle, PainterAdvancesTheCycleEachPaint)
{
    // No text and no picture: the refresh leaves a transparent picture, so a cycle shows nothing,
    // but each paint is one frame of it.
    field_->TextVisible = 0;
    start("Cut", -1, "Off", -1, 0, 2);
    PaintFieldObject(*object_);
    PaintFieldObject(*object_);
    EXPECT_EQ(field_->FrameCount, 2);
    EXPECT_TRUE(field_->EffectActive);
    PaintFieldObject(*object_);
    EXPECT_FALSE(field_->EffectActive);
    PaintFieldObject(*object_);
    EXPECT_EQ(field_->FrameCount, 3);
}

} // namespace
