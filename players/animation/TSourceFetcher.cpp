/*
 * Keeps one entry per added field and reads them on its own thread: each entry the clock finds due
 * is read from its copied settings with the mutex released, its value posted or marked into its
 * box, and its next due time set from its interval; the thread then sleeps until the earliest due
 * time or Stop.
 */
#include "players/animation/TSourceFetcher.h"

#include "players/animation/FieldValueBox.h"

#include "page/fields/FieldSources.h"
#include "page/fields/FieldType.h"
#include "page/fields/SourceKindTable.h"

#include <algorithm>
#include <exception>
#include <limits>

struct TSourceFetcher::Entry {
    std::unique_ptr<FieldType> Copy;
    std::shared_ptr<TFieldValueBox> Box;
    std::chrono::milliseconds Interval {LocalInterval};
    // On the clock's steady count (ms); the first reading is due at once.
    std::int64_t DueMs = std::numeric_limits<std::int64_t>::min();
};

TSourceFetcher::TSourceFetcher(const ombrix::ClockSource* Clock)
    : clock_(Clock ? *Clock : ombrix::SystemClock())
{
}

TSourceFetcher::~TSourceFetcher()
{
    // Stop comes before Join because the thread leaves its loop only once stop_ is set.
    Stop();
    Join();
}

bool TSourceFetcher::IsFetched(const QByteArray& Source)
{
    return SourceKind::Classify(Source).Reader == SourceKind::Reader::Source;
}

std::chrono::milliseconds TSourceFetcher::Interval(const QByteArray& Source)
{
    return SourceKind::Classify(Source).Slow || SourceKind::OverNetwork(Source) ? RemoteInterval : LocalInterval;
}

void TSourceFetcher::Add(const FieldType& Field, std::shared_ptr<TFieldValueBox> Box)
{
    auto entry = std::make_unique<Entry>();
    entry->Copy = std::make_unique<FieldType>(nullptr);
    // The copy is made through the field's own byte form; a copy that does not read back gets no
    // entry, and its box is only marked fetched.
    if (!entry->Copy->ReadFromStream(Field.WriteToBytes())) {
        Box->MarkFetched();
        return;
    }
    entry->Interval = Interval(Field.Source);
    entry->Box = std::move(Box);
    entries_.push_back(std::move(entry));
}

void TSourceFetcher::Start()
{
    // Runs only with entries and when no thread is running yet, so a second Start does nothing.
    if (!entries_.empty() && !thread_.joinable())
        thread_ = std::thread([this] { run(); });
}

void TSourceFetcher::Stop()
{
    {
        std::lock_guard lock(mutex_);
        // stop_ is set under the mutex so the thread cannot miss it between its check and its
        // wait.
        stop_ = true;
    }
    wake_.notify_all();
}

void TSourceFetcher::Join()
{
    if (thread_.joinable())
        thread_.join();
}

void TSourceFetcher::run()
{
    std::unique_lock lock(mutex_);
    while (!stop_) {
        std::int64_t next = std::numeric_limits<std::int64_t>::max();
        for (auto& entry : entries_) {
            if (stop_)
                break;
            if (entry->DueMs <= clock_.ElapsedMs()) {
                // The mutex is released for the reading, so Stop can set stop_ and notify without
                // waiting on a slow source.
                lock.unlock();
                QString text = entry->Copy->GetText();
                QByteArray picture = entry->Copy->PictureValue;
                // A source reader that throws must not take the player with it.
                bool read = false;
                try {
                    read = FieldSources::ReadSourceValue(*entry->Copy, text, picture, true);
                } catch (const std::exception&) {
                    read = false;
                }
                if (read)
                    entry->Box->PostFetched(text, picture);
                else
                    entry->Box->MarkFetched();
                // The next due time counts from the end of the reading: a local source read at
                // 1000 ms that takes 50 ms is next due at 1250.
                entry->DueMs = clock_.ElapsedMs() + entry->Interval.count();
                lock.lock();
            }
            next = std::min(next, entry->DueMs);
        }
        // Sleeps until the next reading is due by the clock; a clock that runs apart from real
        // time (a test's) is looked at again when that much real time has passed.
        const std::int64_t leftMs = next - clock_.ElapsedMs();
        if (!stop_ && leftMs > 0)
            wake_.wait_for(lock, std::chrono::milliseconds(leftMs), [this] { return stop_; });
    }
}
