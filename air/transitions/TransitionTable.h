// Every transition the playout window, the play list and the settings can name, in one table: its
// text in the window and in play lists, what it takes besides its frames, the pattern that reveals
// the new picture, and its number. The numbers are stored (the "Transition" setting) and sent
// (RunTransition's type), the texts are stored in ".seq" files: an entry keeps both for good.
#pragma once

#include "air/transitions/TransitionPatterns.h"

#include <QString>

#include <span>
#include <string_view>
#include <vector>

namespace Transition {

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

struct Entry {
    std::string_view Name;
    Transition::Kind Kind;
    Type Number;
    Pattern Play; // null for the cut and the mix, which write no pattern

    // The window and the play list offer every transition but the mix.
    bool Offered() const { return Kind != Transition::Kind::Mix; }
    // The name as the window and the play list show it.
    QString Text() const { return QString::fromLatin1(Name.data(), qsizetype(Name.size())); }
};

// In the order the lists show them.
std::span<const Entry> Table();
// Null for a number or a text no transition has (texts compare exactly).
const Entry* FromNumber(int Number);
const Entry* FromName(std::string_view Name);
// The offered entries of one kind, in table order.
std::vector<const Entry*> Offered(Transition::Kind Kind);

} // namespace Transition
