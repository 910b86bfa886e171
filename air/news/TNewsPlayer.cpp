#include "air/news/TNewsPlayer.h"

#include "air/news/TNewsFeed.h"
#include "air/panels/PageFileLock.h"
#include "medialib/layers/TMemoryLayer.h"
#include "players/animation/TPlayAnimation.h"
#include "players/animation/TAnimatedPageRenderer.h"
#include "page/fields/FieldType.h"
#include "page/model/TFailas.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"
#include "platform/system/AnsiText.h"

#include <QFileInfo>
#include <QLabel>
#include <QLoggingCategory>

#include <memory>

namespace {

Q_LOGGING_CATEGORY(lcNews, "ombrix.air.news")

std::unique_ptr<TFailas> loadNewsPage(const QString& fileName, TMemoryLayer& layer)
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
    firstLimit_.setSingleShot(true);
    QObject::connect(&firstLimit_, &QTimer::timeout, [this] {
        if (stage_ != Stage::First || !current_)
            return;
        qCInfo(lcNews).noquote() << settings_.FirstFile << ": the first page did not come to rest within"
                                 << settings_.FirstPageLimitMs << "ms; the news starts over it";
        current_->Replaced = true;
        current_->Close();
    });
}

TNewsPlayer::~TNewsPlayer()
{
    firstLimit_.stop();
    current_.clear();
    for (const QPointer<TPlayAnimation>& entry : players_) {
        TPlayAnimation* player = entry.data();
        if (!player)
            continue;
        player->OnEndPlay = {};
        if (!player->HasEnded()) {
            player->Replaced = LeaveOnAir;
            if (TAnimatedPageRenderer* thread = player->Thread())
                thread->Replaced = bool(player->Replaced);
        }
        // Deleted here rather than later from the event loop: the windows hold the layer, which
        // the engine frees right after this player.
        delete player;
    }
}

TPlayAnimation* TNewsPlayer::openPlayer(const QString& fileName, bool bindFields)
{
    std::unique_ptr<TFailas> page = loadNewsPage(fileName, layer_);
    if (!page)
        return nullptr;
    if (bindFields)
        BindNewsFields(*page->Title, feed_, settings_.GroupField, settings_.NewsField);
    TPlayerRequest request;
    request.Kind = TPlayerKind::Animation;
    request.FileName = fileName;
    request.Layer = settings_.LayerNumber;
    // Started below, at once: the window's own activation would start it a turn later, after a
    // stop might already have come.
    request.HeldAtStart = true;
    auto* player = new TPlayAnimation(request, layer_, std::move(page));
    // The players are never shown; they exist only to play.
    player->Indikator->hide();
    players_.emplace_back(player);
    return player;
}

void TNewsPlayer::Start()
{
    if (stage_ != Stage::Idle)
        return;
    stage_ = Stage::First;
    TPlayAnimation* first = openPlayer(settings_.FirstFile, false);
    if (!first) {
        firstPageEnded();
        return;
    }
    current_ = first;
    // The first page leaves the layer as it is when it comes to rest: the loop page goes on from it.
    first->Replaced = true;
    first->OnEndPlay = [this](QWidget*) { firstPageEnded(); };
    first->PlayButtonClick();
    firstLimit_.start(std::max(0, settings_.FirstPageLimitMs));
}

void TNewsPlayer::firstPageEnded()
{
    firstLimit_.stop();
    current_.clear();
    if (OnFirstPageEnd)
        OnFirstPageEnd();
    if (stopping_) {
        ended();
        return;
    }
    startLoop();
}

void TNewsPlayer::startLoop()
{
    stage_ = Stage::Loop;
    TPlayAnimation* loop = openPlayer(settings_.NewsFile, true);
    if (!loop) {
        failed_ = true;
        ended();
        return;
    }
    current_ = loop;
    loop->OnEndPlay = [this, loop](QWidget*) {
        if (TAnimatedPageRenderer* thread = loop->Thread())
            loopFrames_ = thread->FramesWritten;
        current_.clear();
        ended();
    };
    loop->PlayButtonClick();
}

void TNewsPlayer::Stop()
{
    if (stopping_ || stage_ == Stage::Ended)
        return;
    stopping_ = true;
    firstLimit_.stop();
    if (stage_ == Stage::Idle) {
        ended();
        return;
    }
    if (!current_)
        return;   // between pages: the first page's end sees the stop
    // A stopped page is cleared and taken off air, unless a successor takes the layer.
    current_->Replaced = LeaveOnAir;
    current_->Close();
}

void TNewsPlayer::ended()
{
    stage_ = Stage::Ended;
    if (OnEnded)
        OnEnded();
}

TPlayAnimation* TNewsPlayer::Current() const
{
    return current_.data();
}

int TNewsPlayer::FramesWritten() const
{
    if (stage_ == Stage::Loop && current_)
        if (const TAnimatedPageRenderer* thread = current_->Thread())
            return thread->FramesWritten;
    return loopFrames_;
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
