/*
 * Drives the news line from set-up to fade-out. LoadSetup reads the set-up, writes its field rows
 * into the page files, parses the data file into the feed and points the watcher at that file;
 * watcher events reach XMLFileChange through the single-shot reparse_ timer. Start opens the layer
 * and hands it, with the feed, to a TNewsPlayer. Stop fades the level under fadeTimer_, finishStop
 * then stops the player, and the player's end comes back queued to playerEnded, which restores the
 * layer's level through newsPageEnd and runs the collected Done callbacks.
 */
#include "air/news/TMainNewsForm.h"

#include "air/news/NewsFade.h"
#include "air/news/NewsPageFields.h"
#include "air/news/TNewsPlayer.h"
#include "medialib/layers/TMemoryLayer.h"
#include "medialib/settings/TNotifyFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcNewsEngine, "ombrix.air.news")

constexpr int ReparseDelayMs = 150;
constexpr int FadePollMs = 10;

} // namespace

TMainNewsForm::TMainNewsForm(QObject* Parent)
    : QObject(Parent)
    , setup_(std::make_unique<TXMLSetup>())
    , watcher_(std::make_unique<TNotifyFolder>())
{
    // Each watcher event restarts this single-shot timer, so a burst of events within 150 ms gives
    // one parse, 150 ms after the last event.
    reparse_.setSingleShot(true);
    reparse_.setInterval(ReparseDelayMs);
    connect(&reparse_, &QTimer::timeout, this, &TMainNewsForm::XMLFileChange);
    // The watcher calls on the GUI thread once the file's last-write time moved, a save by rename
    // included (it watches the file's folder).
    watcher_->SetOnChange([this](TNotifyFolder*) { reparse_.start(); });
    fadeTimer_.setInterval(FadePollMs);
    connect(&fadeTimer_, &QTimer::timeout, this, [this] {
        // A null layer counts as level 0 and ends the watch on the first tick. TrackPosition
        // mirrors the level: level 200 shows position 55.
        const std::uint8_t level = layer_ ? layer_->GetLevel() : 0;
        TrackPosition = 255 - level;
        if (level == 0 || fadeClock_.elapsed() >= fadeLimitMs_) {
            if (level != 0 && layer_) {
                qCInfo(lcNewsEngine) << "the level did not reach 0 in" << fadeLimitMs_
                                     << "ms (no compositor?): taken off by hand";
                layer_->SetLevel(0);
                TrackPosition = 255;
            }
            fadeTimer_.stop();
            finishStop();
        }
    });
}

TMainNewsForm::~TMainNewsForm()
{
    fadeTimer_.stop();
    if (player_) {
        // Replaced is passed to the player before it is destroyed, so its destructor leaves the
        // pages on air or clears them as the caller set; the layer's level is then restored and
        // the layer released.
        player_->LeaveOnAir = Replaced;
        player_.reset();
        newsPageEnd();
    }
}

void TMainNewsForm::LoadSetup(const QString& FileName)
{
    // The same name returns early, so a repeated On Air neither reloads the set-up nor rewrites
    // the page files.
    if (FileName == SetupFileName)
        return;
    SetupFileName = FileName;
    setup_ = std::make_unique<TXMLSetup>();
    const TNewsSetupEdits edits = setup_->Load(FileName);
    for (const QString& problem : edits.Problems)
        qCWarning(lcNewsEngine).noquote() << FileName << ":" << problem;
    // Each edit replaces its control only when the set-up names it; otherwise the earlier value
    // stays.
    if (edits.DataFile)
        EditXMLFile = *edits.DataFile;
    if (edits.FirstFile)
        EditFirstFile = *edits.FirstFile;
    if (edits.NewsFile)
        EditNewsFile = *edits.NewsFile;
    if (edits.Divider)
        EditTGAFile = *edits.Divider;
    if (edits.Layer)
        LayerIndex = *edits.Layer;
    // The rows are applied after the edits above, so they go into the page files this set-up
    // names.
    const std::pair<const QString*, const std::vector<TNewsFieldRow>*> pages[] = {
        {&EditFirstFile, &edits.FirstRows}, {&EditNewsFile, &edits.NewsRows}};
    for (const auto& [page, rows] : pages) {
        QString error;
        // A failed write is logged and reported through Problem but does not stop the load; the
        // line plays the page as it was.
        if (!rows->empty() && !ApplyFieldRowsToPageFile(*page, *rows, &error)) {
            const QString text = QStringLiteral("%1: the set-up's field changes were not written (%2); the page is as it was.")
                                     .arg(*page, error);
            qCWarning(lcNewsEngine).noquote() << text;
            emit Problem(text);
        }
    }
    // The data file is parsed even if it did not change, so the new set-up's node paths are the
    // ones used.
    XMLFileChange();
    watchDataFile();
}

void TMainNewsForm::watchDataFile()
{
    // The watcher is disabled before the name changes and enabled again only for a non-empty name,
    // so an empty data file name leaves it off.
    watcher_->SetEnabled(false);
    if (EditXMLFile.isEmpty()) {
        watcher_->SetFileName(QString());
        return;
    }
    // A folder that is not there yet (a share mounted later) is watched once it appears.
    watcher_->SetFileName(QFileInfo(EditXMLFile).absoluteFilePath());
    watcher_->SetEnabled(true);
}

void TMainNewsForm::XMLFileChange()
{
    // Anything that is not a file keeps the current groups, as a failed parse does.
    if (!QFileInfo(EditXMLFile).isFile())
        return;
    // The stored name is relative to the set-up file's folder, or to the working folder without a
    // set-up: a set-up in /show/line.xml with data at /show/data/news.xml stores "data/news.xml".
    const QDir folder = SetupFileName.isEmpty() ? QDir::current() : QFileInfo(SetupFileName).absoluteDir();
    setup_->SetValue(QStringLiteral("XMLSetup/FileName"), folder.relativeFilePath(EditXMLFile));
    TNewsPaths paths;
    paths.GroupNode = setup_->GroupNode();
    paths.TitleNode = setup_->TitleNode();
    paths.ShowNode = setup_->ShowNode();
    paths.MessageNode = setup_->MessageNode();
    std::optional<TNewsGroups> groups = ReadNewsDataFile(EditXMLFile, paths);
    if (!groups) {
        // Most likely caught while an editor writes it: the next change event brings it whole.
        qCInfo(lcNewsEngine).noquote() << EditXMLFile << ": not readable as news data; the news stays as it was";
        return;
    }
    feed_.SetGroups(std::move(*groups));
    emit GroupsChanged();
}

bool TMainNewsForm::Start()
{
    // A second Start while playing returns true and changes nothing; a Start during the fade-out
    // returns false.
    if (player_ || stopping_)
        return player_ != nullptr;
    if (!QFileInfo(EditNewsFile).isFile())
        return false;
    // Each start begins at the first item of the first group; the divider becomes a picture tag
    // only when that file exists, and is otherwise shown as text.
    feed_.Reset();
    feed_.SetDivider(EditTGAFile, QFileInfo(EditTGAFile).isFile());
    layer_ = TMemoryLayer::CreateOrOpen(1920, 1080, 0, QStringLiteral("OmbrixMap"),
                                        std::uint8_t(ProgramLayers::clamped(LayerIndex)));
    if (!layer_ || !layer_->IsValid()) {
        qCWarning(lcNewsEngine) << "layer" << LayerIndex << "is not available";
        layer_.reset();
        return false;
    }
    layer_->SetLevelFading(0);
    // The level is taken from TrackPosition here and put back at the end: position 0 gives level
    // 255, position 55 gives level 200, and the level is enabled only below 255.
    levelAtStart_ = std::uint8_t(255 - std::clamp(TrackPosition, 0, 255));
    layer_->SetLevel(levelAtStart_);
    layer_->SetLevelEnabled(levelAtStart_ != 255 ? 1 : 0);

    TNewsPlayerSettings settings;
    settings.FirstFile = EditFirstFile;
    settings.NewsFile = EditNewsFile;
    settings.GroupField = setup_->GroupField();
    settings.NewsField = setup_->NewsField();
    settings.LayerNumber = ProgramLayers::clamped(LayerIndex);
    settings.FirstPageLimitMs = FirstPageLimitMs;
    player_ = std::make_unique<TNewsPlayer>(*layer_, feed_, settings);
    // The player's end (stopped, a loop page that cannot be read or that comes to rest) comes back
    // through the queue: it may be reported from inside Start or Stop.
    player_->OnEnded = [this] { QMetaObject::invokeMethod(this, &TMainNewsForm::playerEnded, Qt::QueuedConnection); };
    player_->Start();
    return true;
}

void TMainNewsForm::Stop(std::function<void()> Done)
{
    // Done is kept even while a stop is under way, so a second caller's callback runs together
    // with the first caller's.
    if (Done)
        done_.push_back(std::move(Done));
    if (stopping_)
        return;
    // With nothing playing, the callbacks run at once; they are moved out first, so a callback
    // that calls Stop again starts a new list.
    if (!player_) {
        auto done = std::move(done_);
        done_.clear();
        for (auto& callback : done)
            callback();
        return;
    }
    stopping_ = true;
    const std::int8_t step = NewsFade::FadeOutStep(setup_->MixingTime());
    layer_->SetLevelStep(step);
    // The fade is watched only when the step is negative, the layer holds that step and the level
    // is above 0; a MixingTime of 0 gives step 0 and the player stops without a fade.
    if (step < 0 && layer_->GetLevelStep() < 0 && layer_->GetLevel() != 0) {
        layer_->SetLevelFading(1);
        layer_->SetLevelEnabled(1);
        fadeLimitMs_ = NewsFade::WaitLimitMs(step, OutputFrameRate());
        fadeClock_.start();
        fadeTimer_.start();
        return;
    }
    finishStop();
}

void TMainNewsForm::finishStop()
{
    // Replaced is read at this point, after the fade, so a value set during the fade is the one
    // the player gets.
    if (!player_)
        return;
    // The page player clears the layer on its own thread and then ends (playerEnded).
    player_->LeaveOnAir = Replaced;
    player_->Stop();
}

void TMainNewsForm::playerEnded()
{
    // A queued end that arrives after the player is gone does nothing.
    if (!player_)
        return;
    fadeTimer_.stop();
    player_.reset();
    newsPageEnd();
    stopping_ = false;
    // stopping_ is cleared and the callbacks are moved out before Ended and the callbacks run, so
    // any of them may call Start or Stop again.
    auto done = std::move(done_);
    done_.clear();
    emit Ended();
    for (auto& callback : done)
        callback();
}

void TMainNewsForm::newsPageEnd()
{
    if (layer_) {
        layer_->SetLevelFading(0);
        layer_->SetLevelEnabled(0);
        // The level saved at Start is put back, with fading and level control off, before the
        // layer is released.
        layer_->SetLevel(levelAtStart_);
    }
    layer_.reset();
    TrackPosition = 255 - levelAtStart_;
}
