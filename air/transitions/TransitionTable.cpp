// The table of transitions and the adapters that give every pattern one signature.
#include "air/transitions/TransitionTable.h"

#include <algorithm>

namespace Transition {

namespace {

using SizedPattern = void (*)(TransitionCanvas&, int, int, const TransitionStepWriter&, TransitionStop);
using FramesPattern = void (*)(TransitionCanvas&, int, const TransitionStepWriter&, TransitionStop);

template <SizedPattern Play>
void sized(TransitionCanvas& canvas, int size, int frames, unsigned, const TransitionStepWriter& write,
    TransitionStop stop)
{
    Play(canvas, size, frames, write, stop);
}

template <FramesPattern Play>
void framesOnly(TransitionCanvas& canvas, int, int frames, unsigned, const TransitionStepWriter& write,
    TransitionStop stop)
{
    Play(canvas, frames, write, stop);
}

void mosaic(TransitionCanvas& canvas, int size, int frames, unsigned seed, const TransitionStepWriter& write,
    TransitionStop stop)
{
    PlayMosaic(canvas, size, frames, seed, write, stop);
}

// The play list shows them in this order; the window places its radio buttons by hand and lists
// the wipes in this order.
constexpr Entry Entries[] = {
    {"Cut", Kind::Cut, Cut, nullptr},
    {"Mosaic", Kind::Sized, Mosaic, mosaic},
    {"Blinds", Kind::Sized, Blinds, sized<PlayBlinds>},
    {"Wipe In", Kind::Wipe, WipeIn, framesOnly<PlayWipeIn>},
    {"Wipe Out", Kind::Wipe, WipeOut, framesOnly<PlayWipeOut>},
    {"Wipe Up", Kind::Wipe, WipeUp, framesOnly<PlayWipeUp>},
    {"Wipe Down", Kind::Wipe, WipeDown, framesOnly<PlayWipeDown>},
    {"Mix", Kind::Mix, Mix, nullptr},
};

} // namespace

std::span<const Entry> Table()
{
    return Entries;
}

const Entry* FromNumber(int Number)
{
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

} // namespace Transition
