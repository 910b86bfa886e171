// The checks every stored layer number and automation letter goes through: the numbers and
// letters the stores hold, and the first one past each end.
#include "medialib/layers/ProgramLayers.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(ProgramLayersTest, StoredNumbersAreCheckedAndClampedToLayersZeroToThree)
{
    const struct {
        int number;
        bool valid;
        int clamped;
    } cases[] = {
        {INT_MIN, false, 0}, {-1, false, 0}, // a clock stored with -1 draws on layer 0
        {0, true, 0}, {1, true, 1}, {2, true, 2}, {3, true, 3},
        {4, false, 3}, {7, false, 3}, {INT_MAX, false, 3}, // a news set-up with 7 plays on layer 3
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(ProgramLayers::isValid(c.number), c.valid);
        EXPECT_EQ(ProgramLayers::clamped(c.number), c.clamped);
    }
}

TEST(ProgramLayersTest, AutomationLettersAToDNameLayersZeroToThree)
{
    const struct {
        char16_t letter;
        int layer;
    } cases[] = {
        {u'@', -1}, {u'A', 0}, {u'B', 1}, {u'C', 2}, {u'D', 3}, {u'E', -1},
        {u'a', -1}, {u'd', -1}, {u'0', -1}, {u'\0', -1}, {u'\x00C4', -1}, // exact capitals only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.letter));
        EXPECT_EQ(ProgramLayers::fromLetter(c.letter), c.layer);
    }
}

} // namespace
