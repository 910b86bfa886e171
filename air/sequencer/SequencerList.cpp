// The play list's rows between the grid and the run thread.
#include "air/sequencer/SequencerList.h"

SequencerRows SequencerList::Rows() const
{
    // Returns a copy, so the caller's rows stay valid whatever the run thread or the grid changes
    // afterwards.
    std::lock_guard lock(mutex_);
    return rows_;
}

int SequencerList::Count() const
{
    std::lock_guard lock(mutex_);
    return int(rows_.size());
}

void SequencerList::SetRows(SequencerRows Rows)
{
    std::lock_guard lock(mutex_);
    rows_ = std::move(Rows);
}

void SequencerList::SetRow(int Row, const SequencerRow& Value)
{
    std::lock_guard lock(mutex_);
    if (Row >= 1 && Row <= int(rows_.size()))
        rows_[std::size_t(Row - 1)] = Value;
}

void SequencerList::InsertRow(int Row)
{
    std::lock_guard lock(mutex_);
    // Row may be Count + 1, which appends; once the list holds MaxRows rows, nothing more is
    // inserted.
    if (Row < 1 || Row > int(rows_.size()) + 1 || int(rows_.size()) >= SequencerFile::MaxRows)
        return;
    SequencerRow row;
    row.RunTime = QStringLiteral("00:00:00");
    rows_.insert(rows_.begin() + (Row - 1), row);
}

void SequencerList::RemoveRow(int Row)
{
    std::lock_guard lock(mutex_);
    if (Row >= 1 && Row <= int(rows_.size()))
        rows_.erase(rows_.begin() + (Row - 1));
}

void SequencerList::Update(const std::function<void(SequencerRows&)>& Change)
{
    // Change runs with the lock held, so it must not call any other method of this list:
    // std::mutex is not recursive and would block on itself.
    std::lock_guard lock(mutex_);
    Change(rows_);
}
