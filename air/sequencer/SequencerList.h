// The rows of a play list shared by the grid (which edits them on the GUI thread) and the run
// thread (which reads the row it is about to run and moves run times on a "Go To"). Every access
// copies under the lock; nobody holds a reference into the rows.
#pragma once

#include "air/sequencer/SequencerFile.h"

#include <functional>
#include <mutex>

class SequencerList {
public:
    SequencerRows Rows() const;
    int Count() const;
    void SetRows(SequencerRows Rows);
    // Row is 1-based as in the grid; a row outside the list is ignored.
    void SetRow(int Row, const SequencerRow& Value);
    // Inserts an empty row (run time "00:00:00") so that it becomes row Row (1 .. Count + 1).
    void InsertRow(int Row);
    void RemoveRow(int Row);
    // Changes the rows in one step under the lock (a "Go To" moving every run time).
    void Update(const std::function<void(SequencerRows&)>& Change);

private:
    mutable std::mutex mutex_;
    SequencerRows rows_;
};
