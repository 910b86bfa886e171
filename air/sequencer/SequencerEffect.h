// What a play-list row does when its time comes, read from its Effect and Parameter cells. The
// parameter is "n" or "n;m"; what n and m mean depends on the effect (tile size and steps of a
// mosaic, steps of a wipe, crawl speed, GPI number). Every number is held to its range here, so a
// list from anywhere can only ask for what a transition accepts.
#pragma once

#include <QString>
#include <QStringList>

namespace SequencerEffect {

enum class Kind {
    Take,       // no effect: the row's file is taken as a click on a panel takes it
    Transition, // a transition the window offers too, by its name in the transition table
    CrawlText,
    GoTo,
    Gpi,
    Unknown,    // any other text: the row does nothing
};

// The drop-down list's entries, in order; the first (" ") is no effect.
QStringList Names();
// By the trimmed text, compared exactly.
Kind FromText(const QString& Effect);

// n and m of "n;m": n is the integer before the first ';' (40 when not an integer), held to
// 1..128; m the integer after it (1 when not an integer), held to 1..500; 25 without a ';'.
struct Parameter {
    int N = 40;
    int M = 25;
};
Parameter ParseParameter(const QString& Text);

// The transition a row runs: type as the transition table numbers them (TransitionTable.h; the
// cut's when the effect names no transition), size (tile or band) and steps.
struct TransitionCall {
    int Type = 0;
    int Size = 0;
    int Steps = 1;
};
// Mosaic and Blinds: size n raised to at least 4, m steps; wipes: n steps; the cut: one frame.
TransitionCall Transition(const QString& Effect, const Parameter& P);

// The row a "Go To" jumps to: the whole parameter as an integer, 1 when it is not one.
int GoToTarget(const QString& ParameterText);

} // namespace SequencerEffect
