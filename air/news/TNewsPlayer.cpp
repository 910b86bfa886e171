#include "air/news/TNewsPlayer.h"

#include "air/news/TNewsFeed.h"
#include "air/panels/PageFileLock.h"
#include "medialib/layers/TMemoryLayer.h"
#include "page/fields/FieldType.h"
#include "page/model/TFailas.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"
#include "platform/graphics/TBitmap32.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/system/AnsiText.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include <memory>

namespace {

Q_LOGGING_CATEGORY(lcNews, "ombrix.air.news")

// A lock attempt gives up after this so a stop is seen even while another program holds the
// layer.
constexpr int LockTimeoutMs = 200;

std::unique_ptr<TFailas> loadPage(const QString& fileName, TMemoryLayer& layer)
{
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return nullptr;
    auto page = std::make_unique<TFailas>(nullptr, nullptr, &layer);
    page->ShowMessages = false;
    page->SetWideScreen(IsOutputSD16x9());
    const PageFileLock lock(fileName);
    if (!page->LoadPage(fileName) || !page->Title) {
        qCWarning(lcNews).noquote() << fileName << ":" << page->LastError();
        return nullptr;
    }
    return page;
}

} // namespace

TNewsPlayer::TNewsPlayer(TMemoryLayer& Layer, TNewsFeed& Feed, TNewsPlayerSettings Settings)
    : layer_(Layer), feed_(Feed), settings_(std::move(Settings))
{
}

TNewsPlayer::~TNewsPlayer()
{
    Stop();
    Join();
}

void TNewsPlayer::Start()
{
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
}

void TNewsPlayer::Stop()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
}

void TNewsPlayer::Join()
{
    if (thread_.joinable())
        thread_.join();
}

bool TNewsPlayer::waitMs(int ms)
{
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_; });
}

int TNewsPlayer::BindNewsFields(TTitle& Page, TNewsFeed& Feed, const QString& GroupField, const QString& NewsField)
{
    int bound = 0;
    for (TGrafika* object : Page.Objects()) {
        FieldType* field = object ? object->Field() : nullptr;
        if (!field)
            continue;
        const QString name = ombrix::ansiToUnicode(field->Name);
        // The news field is tested second and wins when both names are the same.
        if (name.compare(NewsField, Qt::CaseInsensitive) == 0) {
            field->OnGetValue = [&Feed](FieldType*, QString& text) { Feed.NextItem(text); };
            ++bound;
        } else if (name.compare(GroupField, Qt::CaseInsensitive) == 0) {
            field->OnGetValue = [&Feed](FieldType*, QString& text) { Feed.GroupTitle(text); };
            ++bound;
        }
    }
    return bound;
}

bool TNewsPlayer::writePage(TTitle& Page)
{
    // One render asks every field once: the news field moves to its next item here.
    Page.Render(false, false, true, false, false);
    TBitmap32 frame;
    Page.ComposeToBitmap(frame);
    // The ring is bounded: a stalled or absent compositor slows the writer, never blocks it.
    layer_.WaitFreeSlot();
    ombrix::NamedMutexLocker lock(layer_.Mutex(), LockTimeoutMs);
    if (!lock.isLocked())
        return false;
    {
        std::lock_guard guard(mutex_);
        if (stop_)
            return false;
    }
    layer_.WriteFrame(&frame);
    layer_.SetOnAir(1);
    ++frames_;
    return true;
}

void TNewsPlayer::run()
{
    if (const std::unique_ptr<TFailas> first = loadPage(settings_.FirstFile, layer_)) {
        // A still first page is at rest as soon as it is written: the loop page follows.
        writePage(*first->Title);
    }
    if (OnFirstPageEnd)
        OnFirstPageEnd();
    const std::unique_ptr<TFailas> loop = loadPage(settings_.NewsFile, layer_);
    if (!loop) {
        failed_ = true;
    } else {
        BindNewsFields(*loop->Title, feed_, settings_.GroupField, settings_.NewsField);
        do {
            writePage(*loop->Title);
        } while (waitMs(std::max(10, settings_.ItemMs)));
    }
    if (!LeaveOnAir && frames_ > 0)
        endOfPlay();
    if (OnEnded)
        OnEnded();
}

void TNewsPlayer::endOfPlay()
{
    layer_.WaitFreeSlot();
    {
        ombrix::NamedMutexLocker lock(layer_.Mutex(), LockTimeoutMs);
        // Written even without the lock: the layer must not keep the news once the line is gone.
        layer_.FillFrame(0);
    }
    layer_.WaitDrained();
    layer_.SetOnAir(0);
}
