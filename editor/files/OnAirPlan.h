// What an on-air action does with a page: which player (if any) takes it and whether the action
// asks first. Pure decisions over the page and the action's origin, so they test without a window
// or a layer.
#pragma once

#include <QString>

class TTitle;

namespace editor {

enum class OnAirPlayer {
    Still,      // composed once and faded onto the layer
    Animation,  // the animated page player (clocks, fields, clips, transitions)
    Roll,       // the roll player
    Crawl,      // the crawl player
};

// A still page (type 0) with nothing that moves or changes: no clock, rolling, crawling or time
// field, live data, clip or transition.
bool IsPlainStill(const TTitle& Page);

// The player of a cut: by page type, a still page with live content going to the animation player.
OnAirPlayer CutPlayer(const TTitle& Page);
// "Roll..." and "Crawl...": a page with a rolling (crawling) field plays as an animated page, any
// other page in the roll (crawl) player.
OnAirPlayer RollPlayer(const TTitle& Page);
OnAirPlayer CrawlPlayer(const TTitle& Page);

// A path longer than any file system takes.
constexpr int MaxSoundPathChars = 4096;
// The page's sound file as a name (the page stores it one byte a character); none when the stored
// name is longer than any path, which only a damaged page holds.
QString PageSoundFile(const TTitle& Page);

// Whether the action asks before it writes, or holds its player at the start: only from a menu
// item (not its Alt shortcut, not an on-air button) and only when the next action was not marked
// to start without asking (the "/C" start-up, a shortcut).
bool AsksFirst(bool FromMenu, bool TakeWithoutAsking);

} // namespace editor
