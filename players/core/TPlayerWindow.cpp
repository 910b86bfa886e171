/*
 * Keeps the process-wide, GUI-thread state of player windows: the open list in creation order, a
 * serial counter, a creator per kind and the releases under way. A window registers itself when
 * built and leaves when destroyed; its start runs through StartPlay and a hold count, and its
 * close sets flags that releases read. A release collects the serials of the players to close, and
 * a ReleaseJob closes them one by one, moved on by tellReleases or by its timeout timer, then runs
 * Done.
 */
#include "players/core/TPlayerWindow.h"

#include "medialib/layers/LayerWriter.h"
#include "medialib/layers/TMemoryLayer.h"
#include "platform/system/ThreadRules.h"

#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace {

// Sizes the creator table from TimedTextCrawl, the enum's last value, so each kind indexes one
// slot.
constexpr int KindCount = int(TPlayerKind::TimedTextCrawl) + 1;

std::vector<TPlayerWindow*>& openList()
{
    static std::vector<TPlayerWindow*> players;
    return players;
}

std::uint64_t& lastSerial()
{
    // Raised before each use, so the first window gets 1 and 0 can mean none, as in ExceptSerial
    // and current_.
    static std::uint64_t serial = 0;
    return serial;
}

std::array<TPlayerCreator, KindCount>& creators()
{
    static std::array<TPlayerCreator, KindCount> table;
    return table;
}

} // namespace

QString PlayerKindName(TPlayerKind kind)
{
    switch (kind) {
    case TPlayerKind::Roll:
        return QStringLiteral("Roll");
    case TPlayerKind::Crawl:
        return QStringLiteral("Crawl");
    case TPlayerKind::Animation:
        return QStringLiteral("Show Title");
    case TPlayerKind::TgaSequence:
        return QStringLiteral("Clip sequence");
    case TPlayerKind::Flash:
        return QStringLiteral("Flash");
    case TPlayerKind::News:
        return QStringLiteral("News");
    case TPlayerKind::Video:
        return QStringLiteral("Video");
    case TPlayerKind::TimedTextCrawl:
        return QStringLiteral("Text crawl");
    }
    return QStringLiteral("Unknown");
}

namespace {

// The releases under way; a player that finishes or goes tells each of them.
class ReleaseJob;
std::vector<ReleaseJob*>& releaseJobs()
{
    static std::vector<ReleaseJob*> jobs;
    return jobs;
}

void tellReleases();

} // namespace

TPlayerWindow::TPlayerWindow()
    : serial_(++lastSerial())
{
    OMBRIX_ASSERT_WINDOW_THREAD();
    openList().push_back(this);
}

TPlayerWindow::~TPlayerWindow()
{
    OMBRIX_ASSERT_WINDOW_THREAD();
    auto& list = openList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // A release waiting for this window is told it went, so it can close the next one.
    tellReleases();
}

const std::vector<TPlayerWindow*>& OpenPlayers()
{
    OMBRIX_ASSERT_WINDOW_THREAD();
    return openList();
}

bool IsPlayerOpen(const TPlayerWindow* Player)
{
    const auto& open = OpenPlayers();
    return std::find(open.begin(), open.end(), Player) != open.end();
}

TPlayerWindow* FindOpenPlayer(std::uint64_t Serial)
{
    for (TPlayerWindow* player : OpenPlayers())
        if (player->Serial() == Serial)
            return player;
    return nullptr;
}

void TPlayerWindow::StartPlay(std::function<void()> Go)
{
    OMBRIX_ASSERT_WINDOW_THREAD();
    if (closing_)
        return;
    go_ = std::move(Go);
    // A copy: the callback may close windows, this one among them.
    if (const auto onStart = OnStartPlay)
        onStart(this);
    // exchange empties go_ before the call, so Go runs at most once even if it starts or closes
    // the window again.
    if (startHolds_ == 0 && go_ && !closing_)
        std::exchange(go_, nullptr)();
}

void TPlayerWindow::ResumeStart()
{
    OMBRIX_ASSERT_WINDOW_THREAD();
    // Extra resumes do not push the count below zero.
    if (startHolds_ > 0)
        --startHolds_;
    if (startHolds_ == 0 && go_ && !closing_)
        std::exchange(go_, nullptr)();
}

bool TPlayerWindow::BeginClose()
{
    if (closing_)
        return false;
    closing_ = true;
    // Dropping go_ keeps a held start from running after the close began.
    go_ = nullptr;
    return true;
}

bool TPlayerWindow::NotifyEnded(QWidget* Owner, bool Tell)
{
    OMBRIX_ASSERT_WINDOW_THREAD();
    // A second end returns false without calling OnEndPlay again.
    if (ended_)
        return false;
    ended_ = true;
    // A copy: the callback may release layers and close other windows, this one among them.
    if (Tell)
        if (const auto onEnd = OnEndPlay)
            onEnd(Owner);
    return true;
}

void TPlayerWindow::FinishClose()
{
    OMBRIX_ASSERT_WINDOW_THREAD();
    // All three flags are set, so a close that skipped BeginClose still reads as finished.
    ended_ = true;
    closing_ = true;
    finished_ = true;
    go_ = nullptr;
    tellReleases();
}

namespace {

bool releases(const TLayerRelease& release, const TPlayerWindow& player)
{
    // A player is released unless it has the excepted serial, is on another layer, is already
    // finished or is kept; an ExceptSerial of 0 matches no player, since serials start at 1.
    return player.Serial() != release.ExceptSerial && (release.Layer == TLayerRelease::AnyLayer || player.Layer() == release.Layer)
        && !player.IsFinished() && !(release.Keep && release.Keep(player));
}

// The players of a release in the order they close: news windows first, each kind newest first.
// They are kept by serial: one that goes meanwhile may leave its address to a new player, which
// this release must not close.
std::vector<std::uint64_t> releaseOrder(const TLayerRelease& release)
{
    std::vector<std::uint64_t> order;
    // News players come first, each pass newest first: with Roll 1, News 2 and Crawl 3 open on the
    // layer, the order is 2, 3, 1.
    for (bool news : {true, false}) {
        const auto& open = OpenPlayers();
        for (auto it = open.rbegin(); it != open.rend(); ++it)
            if (((*it)->Kind() == TPlayerKind::News) == news && releases(release, **it))
                order.push_back((*it)->Serial());
    }
    return order;
}

// One release: closes its players one after the other, moving on when a player reports that it
// has finished or gone, or when its time is up.
class ReleaseJob : public QObject {
public:
    ReleaseJob(const TLayerRelease& release, std::vector<std::uint64_t> order, std::function<void()> done)
        : release_(release)
        , order_(std::move(order))
        , done_(std::move(done))
    {
        releaseJobs().push_back(this);
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            // On timeout the player is left as it is and the release goes on with the next one.
            qWarning("layer %d: a player did not end within %d ms; left open", release_.Layer, release_.TimeoutMs);
            next();
        });
    }
    ~ReleaseJob() override
    {
        auto& jobs = releaseJobs();
        jobs.erase(std::remove(jobs.begin(), jobs.end(), this), jobs.end());
    }

    // Closes the next player still open, or ends the release.
    void next()
    {
        timer_.stop();
        while (next_ < order_.size()) {
            // next_ moves past each serial, so a player that went or finished meanwhile is
            // skipped.
            TPlayerWindow* player = FindOpenPlayer(order_[next_++]);
            if (!player || player->IsFinished())
                continue;
            current_ = player->Serial();
            if (player->Kind() != TPlayerKind::News && release_.LeaveOnAir && release_.LeaveOnAir(*player))
                player->Replaced = true;
            // Armed before Close, so the wait covers the whole close that Close only starts.
            timer_.start(release_.TimeoutMs);
            player->Close();
            return;
        }
        current_ = 0;
        finish();
    }

    // A player finished or went: the release goes on once its current player has.
    void check()
    {
        // No player is closing: the job has not begun or has ended.
        if (!current_)
            return;
        const TPlayerWindow* current = FindOpenPlayer(current_);
        if (!current || current->IsFinished())
            next();
    }

private:
    void finish()
    {
        if (finished_)
            return;
        finished_ = true;
        // Removed here, not only in the destructor, so no further checks are queued for it while
        // its deletion waits.
        releaseJobs().erase(std::remove(releaseJobs().begin(), releaseJobs().end(), this), releaseJobs().end());
        deleteLater();
        if (done_)
            std::exchange(done_, nullptr)();
    }

    TLayerRelease release_;
    std::vector<std::uint64_t> order_;
    std::size_t next_ = 0;
    std::uint64_t current_ = 0; // the serial of the player closing now; 0: none
    std::function<void()> done_;
    QTimer timer_;
    bool finished_ = false;
};

// Each check is posted to its job, so it runs after the reporting player's own close has returned.
void tellReleases()
{
    // Queued: a player reports from inside its own close, which must finish first.
    for (ReleaseJob* job : releaseJobs())
        QMetaObject::invokeMethod(job, [job] { job->check(); }, Qt::QueuedConnection);
}

} // namespace

int PlayersToRelease(const TLayerRelease& Release)
{
    OMBRIX_ASSERT_WINDOW_THREAD();
    return int(releaseOrder(Release).size());
}

int ReleaseLayerPlayers(const TLayerRelease& Release, std::function<void()> Done)
{
    OMBRIX_ASSERT_WINDOW_THREAD();
    std::vector<std::uint64_t> order = releaseOrder(Release);
    const int count = int(order.size());
    // Nothing to close: Done runs before this returns and no job is made.
    if (order.empty()) {
        if (Done)
            Done();
        return 0;
    }
    auto* job = new ReleaseJob(Release, std::move(order), std::move(Done));
    job->next();
    return count;
}

int ReleaseEveryLayerAtOnce(int TimeoutMs, std::function<void()> Done)
{
    OMBRIX_ASSERT_WINDOW_THREAD();
    TLayerRelease every;
    every.Layer = TLayerRelease::AnyLayer;
    std::vector<int> layers;
    // Collects each layer once, from the players that a release of any layer would close.
    for (const TPlayerWindow* player : OpenPlayers())
        if (releases(every, *player) && std::find(layers.begin(), layers.end(), player->Layer()) == layers.end())
            layers.push_back(player->Layer());
    if (layers.empty()) {
        if (Done)
            Done();
        return 0;
    }
    // Shared by the per-layer callbacks: with three layers each Done lowers the count, and the
    // third brings it to zero and runs Done once.
    auto left = std::make_shared<std::size_t>(layers.size());
    auto done = std::make_shared<std::function<void()>>(std::move(Done));
    int closing = 0;
    for (const int layer : layers) {
        TLayerRelease release;
        release.Layer = layer;
        release.TimeoutMs = TimeoutMs;
        closing += ReleaseLayerPlayers(release, [left, done] {
            if (--*left == 0 && *done)
                std::exchange(*done, nullptr)();
        });
    }
    return closing;
}

void RegisterPlayerCreator(TPlayerKind kind, TPlayerCreator creator)
{
    // kind indexes the table; an empty creator removes the kind.
    creators()[std::size_t(kind)] = std::move(creator);
}

TPlayerWindow* OpenPlayer(const TPlayerRequest& request, QString* error)
{
    OMBRIX_ASSERT_WINDOW_THREAD();
    const TPlayerCreator& creator = creators()[std::size_t(request.Kind)];
    QString reason;
    TPlayerWindow* player = nullptr;
    if (!creator) {
        reason = QStringLiteral("%1 player is not available.").arg(PlayerKindName(request.Kind));
    } else {
        // A player that fails to build must not take the take (and the window) down with it.
        try {
            player = creator(request);
        } catch (const std::exception& e) {
            reason = QString::fromLocal8Bit(e.what());
        } catch (...) {
            reason = QStringLiteral("unknown error");
        }
        // A creator that returned null without throwing still gets a reason.
        if (!player && reason.isEmpty())
            reason = QStringLiteral("%1 player could not be opened.").arg(PlayerKindName(request.Kind));
    }
    if (!player && error)
        *error = reason;
    return player;
}

TMemoryLayer* RequestedOutputLayer(const TPlayerRequest& Request)
{
    return OutputLayers[std::size_t(ProgramLayers::clamped(Request.Layer))].get();
}

void StoreClipChange(TClipSettings& Own, const std::function<void(TClipSettings&)>& Set,
    const std::function<bool(TClipSettings&)>& Read, const std::function<void(const TClipSettings&)>& Changed)
{
    Set(Own);
    TClipSettings stored = Own;
    // When the panel is there, the same change goes onto its current settings: if the window holds
    // X 10, the panel has moved to X 20 and Set lowers MasterAlpha to 128, the panel gets X 20
    // with MasterAlpha 128.
    if (TClipSettings now; Read && Read(now)) {
        Set(now);
        stored = now;
    }
    // Changed gets the window's own copy when Read is absent or fails.
    if (Changed)
        Changed(stored);
}
