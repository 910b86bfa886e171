#include "players/animation/TSourceFetcher.h"

#include "players/animation/FieldValueBox.h"

#include "page/fields/FieldSources.h"
#include "page/fields/FieldType.h"
#include "page/fields/SourceKindTable.h"

#include <algorithm>
#include <exception>

struct TSourceFetcher::Entry {
    std::unique_ptr<FieldType> Copy;
    std::shared_ptr<TFieldValueBox> Box;
    std::chrono::milliseconds Interval {LocalInterval};
    std::chrono::steady_clock::time_point Due {};
};

TSourceFetcher::TSourceFetcher() = default;

TSourceFetcher::~TSourceFetcher()
{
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
    if (!entries_.empty() && !thread_.joinable())
        thread_ = std::thread([this] { run(); });
}

void TSourceFetcher::Stop()
{
    {
        std::lock_guard lock(mutex_);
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
        auto next = std::chrono::steady_clock::time_point::max();
        for (auto& entry : entries_) {
            if (stop_)
                break;
            const auto now = std::chrono::steady_clock::now();
            if (entry->Due <= now) {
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
                entry->Due = std::chrono::steady_clock::now() + entry->Interval;
                lock.lock();
            }
            next = std::min(next, entry->Due);
        }
        if (!stop_)
            wake_.wait_until(lock, next, [this] { return stop_; });
    }
}
