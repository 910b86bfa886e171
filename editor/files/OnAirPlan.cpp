/*
 * Decides which player takes a page on air, from its type and its live content, and whether an
 * action asks first.
 */
#include "editor/files/OnAirPlan.h"

#include "page/model/TTitle.h"
#include "platform/system/StoredText.h"

#include <algorithm>

namespace editor {

bool IsPlainStill(const TTitle& Page)
{
    return Page.PageType == TTitle::StillPage && !Page.ISClock() && !Page.ISFieldRoll() && !Page.ISFieldCrawl() &&
           !Page.ISFieldTime() && !Page.ISNetworkData() && !Page.ISVideo() && !Page.ISTransition();
}

OnAirPlayer CutPlayer(const TTitle& Page)
{
    // The canvas shows an out-of-range type as a crawl (it clamps); air plays what it shows.
    switch (std::min<int>(Page.PageType, 2)) {
    case 1: return OnAirPlayer::Roll;
    case 2: return OnAirPlayer::Crawl;
    // Type 0 and lower types land here. Only a page that IsPlainStill accepts goes to the still
    // player.
    default: return IsPlainStill(Page) ? OnAirPlayer::Still : OnAirPlayer::Animation;
    }
}

OnAirPlayer RollPlayer(const TTitle& Page)
{
    return Page.ISFieldRoll() ? OnAirPlayer::Animation : OnAirPlayer::Roll;
}

OnAirPlayer CrawlPlayer(const TTitle& Page)
{
    return Page.ISFieldCrawl() ? OnAirPlayer::Animation : OnAirPlayer::Crawl;
}

QString PageSoundFile(const TTitle& Page)
{
    // The stored length is checked before conversion, so an oversized name yields an empty name.
    if (Page.SoundFile.size() > MaxSoundPathChars)
        return QString();
    return ombrix::storedToUnicode(Page.SoundFile);
}

bool AsksFirst(bool FromMenu, bool TakeWithoutAsking)
{
    return FromMenu && !TakeWithoutAsking;
}

} // namespace editor
