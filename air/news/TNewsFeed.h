// The value providers of the news line: what the loop page's group field and news field show.
// The player asks them on its render thread while the GUI thread re-parses the data file, so the
// groups are an immutable snapshot that the GUI thread swaps in whole; a provider takes the
// current snapshot and never sees a list being rebuilt. The group and item positions survive a
// swap: a position beyond a shorter list wraps at the next item.
#pragma once

#include "air/news/NewsData.h"

#include <QString>

#include <memory>
#include <mutex>

class TNewsFeed {
public:
    // Installs a new list of groups (GUI thread).
    void SetGroups(TNewsGroups Groups);
    std::shared_ptr<const TNewsGroups> Groups() const;
    // What follows every item: a picture file (shown as its inline tag) or a text with tags.
    void SetDivider(const QString& Text, bool IsPictureFile);
    // Back to the first item of the first group (at every start).
    void Reset();

    // The current group's title; Text stays as it is when there is no such group.
    void GroupTitle(QString& Text);
    // The next item followed by the divider, moving on to the next group after a group's last
    // item. Groups without items are passed over; with no item anywhere Text stays as it is.
    void NextItem(QString& Text);

    int GroupPosition() const;
    int ItemPosition() const;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const TNewsGroups> groups_ = std::make_shared<const TNewsGroups>();
    QString divider_;
    int group_ = 0;
    int item_ = 0;
};
