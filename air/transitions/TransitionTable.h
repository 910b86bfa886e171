// Every transition the playout window, the play list and the settings can name, in one table: its
// number, its text in the window and in play lists, what it takes besides its frames (and, for a
// sized one, the range and default of its size box), and the pattern that reveals the new picture.
// The numbers are stored (the "Transition" setting) and sent (RunTransition's type), the texts are
// stored in ".seq" files and name a sized transition's size setting: an entry keeps them for good.
//
// A new transition is its pattern (TransitionPatterns.h) and one row here; the window, the
// settings, the play list and RunTransition take it from the table.
#pragma once

#include "air/transitions/TransitionPatterns.h"

#include <QString>

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace Transition {

// A transition's number, as settings store it and RunTransition takes it.
using Type = std::uint8_t;

// What a transition takes besides its frames, and so where the operator chooses it.
enum class Kind : std::uint8_t {
    Cut, // one frame, or the layer's cross-fade over the window's cut time
    Sized, // frame by frame with a size: the band height of the blinds, the tile of the mosaic
    Wipe, // frame by frame over the frames alone; the window lists them under "Wipe"
    Mix, // the layer's cross-fade, run only by callers that ask for it by number
};

// A frame-by-frame pattern; the wipes take no size and only the mosaic uses the seed.
using Pattern = void (*)(TransitionCanvas& Canvas, int Size, int Frames, unsigned Seed,
    const TransitionStepWriter& Write, TransitionStop Stop);

// The size box of a sized transition: what the window offers and the settings keep (a stored
// value outside is ignored). RunTransition holds any size to MinSize..MaxSize on its own.
struct SizeRange {
    int Min = 0;
    int Max = 0;
    int Default = 0;

    constexpr bool Holds(int Value) const { return Value >= Min && Value <= Max; }
};

namespace Patterns {
// The patterns brought to one signature.
template <void (*Play)(TransitionCanvas&, int, int, const TransitionStepWriter&, TransitionStop)>
void Sized(TransitionCanvas& Canvas, int Size, int Frames, unsigned, const TransitionStepWriter& Write,
    TransitionStop Stop)
{
    Play(Canvas, Size, Frames, Write, Stop);
}
template <void (*Play)(TransitionCanvas&, int, const TransitionStepWriter&, TransitionStop)>
void FramesOnly(TransitionCanvas& Canvas, int, int Frames, unsigned, const TransitionStepWriter& Write,
    TransitionStop Stop)
{
    Play(Canvas, Frames, Write, Stop);
}
inline void Mosaic(TransitionCanvas& Canvas, int Size, int Frames, unsigned Seed, const TransitionStepWriter& Write,
    TransitionStop Stop)
{
    PlayMosaic(Canvas, Size, Frames, Seed, Write, Stop);
}
} // namespace Patterns

struct Entry {
    Type Number;
    std::string_view Name;
    Transition::Kind Kind;
    Pattern Play; // null for the cut and the mix, which write no pattern
    SizeRange Size {}; // sized transitions only

    // The window and the play list offer every transition but the mix.
    constexpr bool Offered() const { return Kind != Transition::Kind::Mix; }
    constexpr bool TakesSize() const { return Kind == Transition::Kind::Sized; }
    // The name as the window and the play list show it.
    QString Text() const { return QString::fromLatin1(Name.data(), qsizetype(Name.size())); }
};

// In the order the play list shows them; the window shows the sized ones by number, the wipes in
// this order.
inline constexpr Entry Entries[] = {
    {0, "Cut", Kind::Cut, nullptr},
    {2, "Mosaic", Kind::Sized, Patterns::Mosaic, {4, 128, 20}},
    {1, "Blinds", Kind::Sized, Patterns::Sized<PlayBlinds>, {4, 128, 60}},
    {3, "Wipe In", Kind::Wipe, Patterns::FramesOnly<PlayWipeIn>},
    {4, "Wipe Out", Kind::Wipe, Patterns::FramesOnly<PlayWipeOut>},
    {6, "Wipe Up", Kind::Wipe, Patterns::FramesOnly<PlayWipeUp>},
    {5, "Wipe Down", Kind::Wipe, Patterns::FramesOnly<PlayWipeDown>},
    {7, "Mix", Kind::Mix, nullptr},
};

// The number of the transition of that name; a name the table lacks does not compile where a
// constant needs it.
consteval Type NumberOf(std::string_view Name)
{
    for (const Entry& e : Entries)
        if (e.Name == Name)
            return e.Number;
    throw "no transition of that name";
}

// The transitions code names, by their table rows.
inline constexpr Type Cut = NumberOf("Cut");
inline constexpr Type Blinds = NumberOf("Blinds");
inline constexpr Type Mosaic = NumberOf("Mosaic");
inline constexpr Type WipeIn = NumberOf("Wipe In");
inline constexpr Type WipeOut = NumberOf("Wipe Out");
inline constexpr Type WipeDown = NumberOf("Wipe Down");
inline constexpr Type WipeUp = NumberOf("Wipe Up");
inline constexpr Type Mix = NumberOf("Mix");

std::span<const Entry> Table();
// Null for a number or a text no transition has (texts compare exactly).
const Entry* FromNumber(int Number);
const Entry* FromName(std::string_view Name);
// The offered entries of one kind, in table order.
std::vector<const Entry*> Offered(Transition::Kind Kind);
// The sized transitions, by number (as the window shows them).
std::vector<const Entry*> SizedByNumber();

} // namespace Transition
