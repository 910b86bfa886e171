// The level fade of the news layer. The compositor steps the layer's level once per output frame
// by LevelStep; the news line only chooses the step and watches the level arrive. The step is
// 128 / MixingTime rounded to nearest (halves to even), kept within what the signed byte of the
// control block holds and never 0 for a non-zero MixingTime, so a fade always ends.
#pragma once

#include "medialib/layers/OutputFrameRate.h"

#include <cstdint>

namespace NewsFade {

// The magnitude of the step for MixingTime frames; 0 when MixingTime is 0 (no fade).
std::int8_t StepSize(int MixingTime);
inline std::int8_t FadeOutStep(int MixingTime) { return std::int8_t(-StepSize(MixingTime)); }
inline std::int8_t FadeInStep(int MixingTime) { return StepSize(MixingTime); }

// How long to wait for a fade of Step before giving up: twice the time it needs at the output's
// frame Rate plus half a second. Without a compositor (control panel closed) the level never
// moves; the wait then ends at this bound and the level is set by hand.
int WaitLimitMs(int Step, const TFrameRate& Rate);

} // namespace NewsFade
