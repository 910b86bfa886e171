/*
 * Holds the parsed groups as a shared immutable snapshot, plus a group and item cursor, all under
 * one mutex, so the GUI thread's SetGroups never interleaves with the render thread's GroupTitle
 * and NextItem.
 */
#include "air/news/TNewsFeed.h"

void TNewsFeed::SetGroups(TNewsGroups Groups)
{
    auto snapshot = std::make_shared<const TNewsGroups>(std::move(Groups));
    std::lock_guard lock(mutex_);
    groups_ = std::move(snapshot);
}

std::shared_ptr<const TNewsGroups> TNewsFeed::Groups() const
{
    std::lock_guard lock(mutex_);
    return groups_;
}

void TNewsFeed::SetDivider(const QString& Text, bool IsPictureFile)
{
    // The inline picture tag of the text renderer.
    QString divider = IsPictureFile ? QStringLiteral("<") + Text + QStringLiteral(">") : Text;
    std::lock_guard lock(mutex_);
    divider_ = std::move(divider);
}

void TNewsFeed::Reset()
{
    std::lock_guard lock(mutex_);
    group_ = 0;
    item_ = 0;
}

void TNewsFeed::GroupTitle(QString& Text)
{
    std::lock_guard lock(mutex_);
    // After a swap to a shorter list, group_ can be past the end; the title then stays unchanged
    // until NextItem wraps the cursor.
    if (group_ < int(groups_->size()))
        Text = (*groups_)[std::size_t(group_)].Title;
}

void TNewsFeed::NextItem(QString& Text)
{
    std::lock_guard lock(mutex_);
    const TNewsGroups& groups = *groups_;
    const int count = int(groups.size());
    if (count == 0)
        return;
    // A cursor past the end wraps to the start. The loop below tries at most count + 1 groups:
    // with group 0 empty, group 1 holding two items and the cursor at group 1, item 2, it moves to
    // group 0, back to group 1, and returns that group's item 0.
    if (group_ >= count) {
        group_ = 0;
        item_ = 0;
    }
    // At most one pass over the groups looking for one with an item.
    for (int tried = 0; tried <= count; ++tried) {
        const QStringList& items = groups[std::size_t(group_)].Items;
        if (item_ < items.size()) {
            Text = items[item_] + divider_;
            ++item_;
            return;
        }
        item_ = 0;
        group_ = (group_ + 1) % count;
    }
}

int TNewsFeed::GroupPosition() const
{
    std::lock_guard lock(mutex_);
    return group_;
}

int TNewsFeed::ItemPosition() const
{
    std::lock_guard lock(mutex_);
    return item_;
}
