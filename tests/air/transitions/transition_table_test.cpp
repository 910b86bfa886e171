// The one table of transitions: the numbers settings store and the texts play lists store map to
// the same transitions as before, unknown ones to none, and each name plays its own pattern.
#include "air/transitions/TransitionTable.h"

#include "platform/graphics/TBitmap32.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The table is plain data the settings and the play list read: it brings in neither the layer
// routines nor the layers' queue, a QObject with a thread per layer.
class LayerQueue;
template <typename T>
constexpr bool declaredWhole = requires { sizeof(T); };
static_assert(!declaredWhole<LayerQueue>, "the transition table pulls in the layer queue");

namespace {

using Transition::Kind;

constexpr Color32 Old = 0xFF203040;
constexpr Color32 New = 0xFF00FF00;

} // namespace

TEST(TransitionTable, StoredNumbersAndNamesMapToTheSameTransitions)
{
    struct Case {
        int number; // as the "Transition" setting and RunTransition have it
        const char* name; // as the window and ".seq" files have it
        Kind kind;
        bool pattern;
        int sizeMin = 0, sizeMax = 0, sizeDefault = 0; // the size box of a sized one
    };
    const Case cases[] = {
        {0, "Cut", Kind::Cut, false},
        {1, "Blinds", Kind::Sized, true, 4, 128, 60},
        {2, "Mosaic", Kind::Sized, true, 4, 128, 20},
        {3, "Wipe In", Kind::Wipe, true},
        {4, "Wipe Out", Kind::Wipe, true},
        {5, "Wipe Down", Kind::Wipe, true},
        {6, "Wipe Up", Kind::Wipe, true},
        {7, "Mix", Kind::Mix, false},
    };
    EXPECT_EQ(Transition::Table().size(), std::size(cases)) << "a transition nobody has stored yet";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Transition::Entry* byNumber = Transition::FromNumber(c.number);
        ASSERT_NE(byNumber, nullptr);
        EXPECT_EQ(byNumber->Name, c.name);
        EXPECT_EQ(byNumber->Kind, c.kind);
        EXPECT_EQ(byNumber->Play != nullptr, c.pattern);
        EXPECT_EQ(byNumber->Offered(), c.kind != Kind::Mix);
        EXPECT_EQ(Transition::FromName(c.name), byNumber);
        EXPECT_EQ(byNumber->TakesSize(), c.kind == Kind::Sized);
        EXPECT_EQ(byNumber->Size.Min, c.sizeMin);
        EXPECT_EQ(byNumber->Size.Max, c.sizeMax);
        EXPECT_EQ(byNumber->Size.Default, c.sizeDefault);
        if (byNumber->TakesSize()) {
            // The ends are kept; the first value outside either end is not.
            EXPECT_TRUE(byNumber->Size.Holds(c.sizeMin));
            EXPECT_TRUE(byNumber->Size.Holds(c.sizeMax));
            EXPECT_FALSE(byNumber->Size.Holds(c.sizeMin - 1));
            EXPECT_FALSE(byNumber->Size.Holds(c.sizeMax + 1));
        }
    }
    // The names the code uses are the stored numbers.
    const std::pair<int, int> named[] = {{Transition::Cut, 0}, {Transition::Blinds, 1}, {Transition::Mosaic, 2},
        {Transition::WipeIn, 3}, {Transition::WipeOut, 4}, {Transition::WipeDown, 5}, {Transition::WipeUp, 6},
        {Transition::Mix, 7}};
    for (const auto& [constant, stored] : named)
        EXPECT_EQ(constant, stored);
    // The window lists the sized ones by number: "Blinds" above "Mosaic".
    std::vector<std::string_view> sized;
    for (const Transition::Entry* e : Transition::SizedByNumber())
        sized.push_back(e->Name);
    EXPECT_EQ(sized, (std::vector<std::string_view> {"Blinds", "Mosaic"}));
    // Nothing a damaged setting or file may hold names a transition.
    for (int unknown : {-1, 8, 99, 127, 128, 135, 255, 256})
        EXPECT_EQ(Transition::FromNumber(unknown), nullptr) << unknown;
    for (const char* unknown : {"", " ", "cut", "Wipe", "Wipe  In", "Cut ", "Crawl Text"})
        EXPECT_EQ(Transition::FromName(unknown), nullptr) << '"' << unknown << '"';
}

TEST(TransitionTable, EachNamePlaysItsOwnPattern)
{
    // On 40 rows over 8 frames, the first step of each pattern reveals its own part of the
    // picture; every pattern ends with the new picture whole.
    struct Case {
        const char* name;
        bool top, middle, bottom; // whether the first step shows new rows there
    };
    const Case cases[] = {
        {"Wipe Down", true, false, false},
        {"Wipe Up", false, false, true},
        {"Wipe In", true, false, true},
        {"Wipe Out", false, true, false},
        {"Blinds", true, true, false}, // bands of 10 rows open together; the last band at row 30
    };
    auto rowNew = [](const TBitmap32& frame, int y) { return frame.Pixel(0, y) == New; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Transition::Entry* entry = Transition::FromName(c.name);
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(entry->Play, nullptr);
        TBitmap32 work(1, 40);
        work.Clear(Old);
        TBitmap32 picture(1, 40);
        picture.Clear(New);
        TransitionCanvas canvas(work, picture);
        std::vector<TBitmap32> steps;
        entry->Play(canvas, 10, 8, 1u, [&](const TBitmap32& frame) { steps.push_back(frame); }, nullptr);
        ASSERT_GE(steps.size(), 2u);
        const TBitmap32& first = steps.front();
        EXPECT_EQ(rowNew(first, 0) || rowNew(first, 1), c.top);
        EXPECT_EQ(rowNew(first, 19) || rowNew(first, 20), c.middle);
        EXPECT_EQ(rowNew(first, 38) || rowNew(first, 39), c.bottom);
        for (int y = 0; y < 40; ++y)
            ASSERT_TRUE(rowNew(steps.back(), y)) << "row " << y;
    }
    // The mosaic's tiles fall where its seed puts them; it too ends whole.
    TBitmap32 work(40, 40);
    work.Clear(Old);
    TBitmap32 picture(40, 40);
    picture.Clear(New);
    TransitionCanvas canvas(work, picture);
    TBitmap32 last;
    Transition::FromName("Mosaic")->Play(canvas, 10, 8, 1u, [&](const TBitmap32& frame) { last = frame; }, nullptr);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(last.Pixel(x, y), New) << x << ", " << y;
}
