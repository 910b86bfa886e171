// Lookups in the table of transitions.
#include "air/transitions/TransitionTable.h"

#include <algorithm>

namespace Transition {

namespace {

// Two rows of one number or one name would make stored values ambiguous.
consteval bool unique()
{
    // Each row is compared with every later row, so eight rows take 28 comparisons, all made while
    // compiling.
    for (std::size_t i = 0; i < std::size(Entries); ++i)
        for (std::size_t j = i + 1; j < std::size(Entries); ++j)
            if (Entries[i].Number == Entries[j].Number || Entries[i].Name == Entries[j].Name)
                return false;
    return true;
}
static_assert(unique(), "every transition needs a number and a name of its own");

consteval bool sizesValid()
{
    // A sized row needs Min of at least 1 and a Default inside Min..Max (Mosaic: 4..128 holds 20).
    // Any other kind must leave Max at 0, as the default SizeRange does.
    for (const Entry& e : Entries)
        if (e.TakesSize() ? !(e.Size.Min >= 1 && e.Size.Holds(e.Size.Default)) : e.Size.Max != 0)
            return false;
    return true;
}
static_assert(sizesValid(), "a sized transition needs a size range holding its default, and only it has one");

// RunTransition plays the pattern of every kind but the cut and the mix.
consteval bool patternsGiven()
{
    // A row has a pattern exactly when its kind is Sized or Wipe, so a cut with a pattern or a
    // wipe without one fails the build.
    for (const Entry& e : Entries)
        if ((e.Play != nullptr) != (e.Kind == Kind::Sized || e.Kind == Kind::Wipe))
            return false;
    return true;
}
static_assert(patternsGiven(), "a frame-by-frame transition needs its pattern, and only it has one");

} // namespace

std::span<const Entry> Table()
{
    return Entries;
}

const Entry* FromNumber(int Number)
{
    // The search runs in table order, and unique numbers leave at most one match. A number of 256
    // or more matches no uint8 Number.
    const auto* found
        = std::find_if(std::begin(Entries), std::end(Entries), [&](const Entry& e) { return e.Number == Number; });
    return found == std::end(Entries) ? nullptr : found;
}

const Entry* FromName(std::string_view Name)
{
    const auto* found
        = std::find_if(std::begin(Entries), std::end(Entries), [&](const Entry& e) { return e.Name == Name; });
    return found == std::end(Entries) ? nullptr : found;
}

std::vector<const Entry*> Offered(Transition::Kind Kind)
{
    std::vector<const Entry*> entries;
    for (const Entry& e : Entries)
        if (e.Kind == Kind && e.Offered())
            entries.push_back(&e);
    return entries;
}

std::vector<const Entry*> SizedByNumber()
{
    // Offered keeps table order (Mosaic 2, then Blinds 1), and the sort turns that into Blinds,
    // Mosaic.
    std::vector<const Entry*> entries = Offered(Transition::Kind::Sized);
    std::sort(entries.begin(), entries.end(), [](const Entry* a, const Entry* b) { return a->Number < b->Number; });
    return entries;
}

} // namespace Transition
