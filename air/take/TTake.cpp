#include "air/take/TTake.h"

#include "players/crawl/CrawlSettingsRecord.h"
#include "air/panels/PageRoutines.h"
#include "air/panels/TTitlePanel.h"
#include "medialib/layers/LayerQueue.h"
#include "medialib/layers/LayerWriter.h"
#include "medialib/layers/TMemoryLayer.h"
#include "medialib/text/TNewFontDialog.h"
#include "page/model/TFailas.h"
#include "platform/graphics/TBitmap32.h"
#include "platform/system/WindowsPath.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcTake, "ombrix.air.take")

// Stored names may be in the Windows form the set-up files carry.
bool fileExists(const QString& name)
{
    const QFileInfo info(ombrix::localPathFromStored(name));
    return !name.isEmpty() && info.exists() && info.isFile();
}

QString suffixOf(const QString& name)
{
    return QFileInfo(name).suffix().toLower();
}

int panelLayer(const TTitlePanel* panel)
{
    const int n = panel->Settings().OutputLayerNumber();
    // Store panels play on layer 0 until told otherwise; a panel without a layer does the same
    // rather than taking nothing.
    return ProgramLayers::isValid(n) ? n : 0;
}

// Defaults of a text item that has no crawl record yet.
constexpr bool TextLoopDefault = false;
constexpr int TextPositionDefault = 400;
constexpr int TextSpeedDefault = 3;
constexpr int TextSpeedFallback = 30;
constexpr int TextSpeedMax = 500;

} // namespace

// One thread reads and renders the pages of takes, in the order the takes were asked for; each
// result goes back to the window's thread, where the takes finish in that same order.
class TTake::PageReader {
public:
    struct Job {
        QString PageFile;
        TMemoryLayer* Layer = nullptr;
        const QObject* Control = nullptr;        // who asked, only to be recognised
        std::function<void(PageForTake)> Finish; // on the window's thread
        PageForTake Result;
        bool Ready = false;
    };

    explicit PageReader(TTake& take)
        : take_(take)
        , thread_([this] { run(); })
    {
    }
    ~PageReader()
    {
        {
            std::lock_guard guard(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    void Add(std::shared_ptr<Job> job)
    {
        {
            std::lock_guard guard(mutex_);
            jobs_.push_back(job);
            waiting_.push_back(std::move(job));
        }
        changed_.notify_all();
    }
    bool Pending() const
    {
        std::lock_guard guard(mutex_);
        return !jobs_.empty();
    }
    // Whether a take Control asked for is still to finish.
    bool Holds(const QObject* Control) const
    {
        std::lock_guard guard(mutex_);
        return std::any_of(jobs_.begin(), jobs_.end(), [Control](const auto& job) { return job->Control == Control; });
    }
    // The oldest take, once its page has been read; null while it is still being read (or when
    // there is none). It leaves the queue.
    std::shared_ptr<Job> TakeReady()
    {
        std::lock_guard guard(mutex_);
        if (jobs_.empty() || !jobs_.front()->Ready)
            return nullptr;
        std::shared_ptr<Job> job = std::move(jobs_.front());
        jobs_.pop_front();
        return job;
    }
    // Waits until the oldest take's page has been read, up to Ms; false when it was not.
    bool WaitFront(int Ms)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(Ms),
                                 [this] { return jobs_.empty() || jobs_.front()->Ready; });
    }

    // The thread has made the page object it reads pages into.
    bool Prepared() const
    {
        std::lock_guard guard(mutex_);
        return prepared_;
    }

private:
    void run()
    {
        // The page object is made before any take asks for it, while the program starts: the
        // first take then reads its page as quickly as the later ones, and does not make it beside
        // the panels' thumbnails. Without open output layers its planes would have no size; the
        // first take makes it then.
        if (OutputLayers[0]) {
            std::unique_ptr<TFailas> page = NewPageForTake(nullptr);
            std::lock_guard guard(mutex_);
            page_ = std::move(page);
            prepared_ = true;
        }
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return stop_ || !waiting_.empty(); });
                if (stop_)
                    return;
                job = std::move(waiting_.front());
                waiting_.pop_front();
            }
            PageForTake result = ReadPageForTake(page_, job->PageFile, job->Layer, true);
            {
                std::lock_guard guard(mutex_);
                prepared_ = page_ != nullptr;
                job->Result = std::move(result);
                job->Ready = true;
            }
            changed_.notify_all();
            QMetaObject::invokeMethod(&take_, [take = &take_] { take->finishReadTakes(); }, Qt::QueuedConnection);
        }
    }

    TTake& take_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Job>> jobs_;    // every take not finished yet, oldest first
    std::deque<std::shared_ptr<Job>> waiting_; // those whose page is still to be read
    bool stop_ = false;
    bool prepared_ = false;
    // Kept from take to take (only this thread uses it): a page's output-size planes are made
    // once, not for every take.
    std::unique_ptr<TFailas> page_;
    std::thread thread_;
};

TTake::TTake(QObject* parent)
    : QObject(parent)
    , reader_(std::make_unique<PageReader>(*this))
    , queue_(new LayerQueue(this))
{
}

// The reader thread stops before the take goes; takes it has not finished are not done.
TTake::~TTake() = default;

TTitlePanel* TTake::CurrentLogoPanel() const
{
    return currentLogoPanel_;
}

void TTake::SetCurrentLogoPanel(TTitlePanel* Panel)
{
    currentLogoPanel_ = Panel;
}

TTitlePanel* TTake::PanelOnLayer(int Layer) const
{
    return ProgramLayers::isValid(Layer) ? layerPanels_[std::size_t(Layer)].data() : nullptr;
}

void TTake::clearPanelMark(int Layer)
{
    TTitlePanel* previous = layerPanels_[std::size_t(Layer)];
    layerPanels_[std::size_t(Layer)] = nullptr;
    if (!previous)
        return;
    for (const auto& other : layerPanels_)
        if (other == previous)
            return;
    if (previous->Settings().OnAir())
        previous->Settings().SetOnAir(false);
}

void TTake::panelTookLayer(int Layer, TTitlePanel* Panel)
{
    if (!ProgramLayers::isValid(Layer))
        return;
    if (layerPanels_[std::size_t(Layer)] != Panel)
        clearPanelMark(Layer);
    layerPanels_[std::size_t(Layer)] = Panel;
}

void TTake::LayerWentOff(int Layer)
{
    if (ProgramLayers::isValid(Layer))
        clearPanelMark(Layer);
}

TMemoryLayer* TTake::layer(int Number) const
{
    if (!ProgramLayers::isValid(Number) || !OutputLayers[std::size_t(Number)]
        || !OutputLayers[std::size_t(Number)]->IsValid())
        return nullptr;
    return OutputLayers[std::size_t(Number)].get();
}

bool TTake::boxOpen() const
{
    // Any modal window counts, not only this take's: a box opened inside another one's event
    // loop would wait on top of it, and each repeat would nest one more.
    return boxDepth_ > 0
        || (qobject_cast<QApplication*>(QCoreApplication::instance()) && QApplication::activeModalWidget() != nullptr);
}

bool TTake::confirmed()
{
    if (!AskExecute)
        return true;
    if (boxOpen()) {
        qCWarning(lcTake) << "a take asked for confirmation while a box is open; not taken";
        if (ShowNotice)
            ShowNotice(QStringLiteral("A question is open: the take was not done."));
        return false;
    }
    ++boxDepth_;
    const auto closed = qScopeGuard([this] { --boxDepth_; });
    return AskExecute();
}

void TTake::reportError(const QString& Text)
{
    // The caller has logged the failure. Nobody may be there to answer a box for a take started
    // by automation, GPI or the sequencer, and a box while another is open would nest: those get
    // a message that closes itself and never waits.
    if (unattended_ > 0 || boxOpen() || !ShowError) {
        if (ShowNotice)
            ShowNotice(Text);
        return;
    }
    ++boxDepth_;
    const auto closed = qScopeGuard([this] { --boxDepth_; });
    ShowError(Text);
}

TTake::Unattended::Unattended(TTake& Take)
    : take_(Take)
{
    ++take_.unattended_;
}

TTake::Unattended::~Unattended()
{
    --take_.unattended_;
}

LayerQueue::Done TTake::TellWhenNotOnAir(int Layer, const QString& What)
{
    return [alive = QPointer<TTake>(this), Layer, What](LayerWriteResult result) {
        if (alive)
            alive->TellNotOnAir(Layer, What, result);
    };
}

void TTake::TellNotOnAir(int Layer, const QString& What, LayerWriteResult Result)
{
    const QString text = LayerWriter::NotOnAirText(Layer, What, Result);
    if (text.isEmpty())
        return;
    qCWarning(lcTake).noquote() << text;
    // The write ended on the layer's queue, long after the click: nobody may be at the window,
    // and the output must not wait for an answer.
    if (ShowNotice)
        ShowNotice(text);
}

void TTake::runStill(int Layer, const TBitmap32& Picture, bool Release)
{
    const QString what = Release ? QStringLiteral("Title Off") : QStringLiteral("the take");
    TMemoryLayer* target = layer(Layer);
    if (!target) {
        TellNotOnAir(Layer, what, LayerWriteResult::NoLayer);
        return;
    }
    const StillTransitionSettings settings = TransitionSettings ? TransitionSettings() : StillTransitionSettings {};
    // A take on a layer whose transition still runs waits behind it: the frames of two takes
    // never mix, and the window goes on at once.
    const auto result = SubmitStill(*queue_, *target, settings, Picture, Release, LayerQueue::BusyPolicy::Queue,
                                    TellWhenNotOnAir(Layer, what));
    if (result == LayerQueue::SubmitResult::Refused) {
        qCWarning(lcTake).noquote() << "layer" << Layer << ": take refused, too many transitions waiting";
        reportError(QStringLiteral("Layer %1 is busy: the take was refused.").arg(Layer));
        return;
    }
    emit stillTakeSubmitted(Layer);
}

namespace {

// A player may end after the take and its window are gone (the program closing, a test's window
// destroyed first): what it calls back then reaches nothing.
template <typename... Args>
std::function<void(Args...)> whileAlive(const QPointer<QObject>& owner, std::function<void(Args...)> call)
{
    if (!call)
        return {};
    return [owner, call = std::move(call)](Args... args) {
        if (owner)
            call(args...);
    };
}

} // namespace

TPlayerWindow* TTake::openPlayer(TPlayerRequest request)
{
    const QPointer<QObject> alive(this);
    request.OnStartPlay = whileAlive(alive, std::move(request.OnStartPlay));
    request.OnEndPlay = whileAlive(alive, std::move(request.OnEndPlay));
    request.OnStartSound = whileAlive(alive, std::move(request.OnStartSound));
    request.OnCrawlSettings = whileAlive(alive, std::move(request.OnCrawlSettings));
    request.OnClipChanged = whileAlive(alive, std::move(request.OnClipChanged));
    request.OnPanelOffAir = whileAlive(alive, std::move(request.OnPanelOffAir));
    QString error;
    TPlayerWindow* player = OpenPlayer(request, &error);
    if (player) {
        // Forget players that have gone; the list only ever holds the few open ones.
        std::erase_if(playerPanels_, [](const auto& entry) { return !FindOpenPlayer(entry.first); });
        playerPanels_.emplace_back(player->Serial(), qobject_cast<TTitlePanel*>(request.Panel));
    }
    if (!player) {
        qCWarning(lcTake).noquote() << "layer" << request.Layer << ":" << request.FileName << ":" << error;
        reportError(error);
    }
    return player;
}

// ---- pages --------------------------------------------------------------------------------------

bool TTake::PageReaderPrepared() const
{
    return reader_->Prepared();
}

bool TTake::PanelInUse(const QObject* Panel) const
{
    if (!Panel)
        return false;
    if (reader_->Holds(Panel))
        return true;
    for (const auto& [serial, panel] : playerPanels_)
        if (panel.data() == Panel && FindOpenPlayer(serial))
            return true;
    return false;
}

bool TTake::TakesPending() const
{
    return reader_->Pending() || finishing_ > 0;
}

void TTake::finishReadTakes()
{
    // A take that asks a question runs an event loop; the takes behind it wait for its answer.
    // Once the program closes, nothing goes on air any more.
    if (finishing_ > 0 || closing_)
        return;
    ++finishing_;
    const auto done = qScopeGuard([this] { --finishing_; });
    while (std::shared_ptr<PageReader::Job> job = reader_->TakeReady())
        job->Finish(std::move(job->Result));
}

void TTake::finishPendingTakes()
{
    // What comes now (a release, a picture, the title buttons) follows the takes asked for before
    // it. Inside a take that is finishing (its question open), the takes behind it cannot go first.
    if (finishing_ > 0)
        return;
    while (reader_->Pending()) {
        if (!reader_->WaitFront(PageReadTimeoutMs)) {
            qCWarning(lcTake) << "a page was not read within" << PageReadTimeoutMs << "ms; the take goes on later";
            return;
        }
        finishReadTakes();
    }
}

void TTake::TakePageFile(QWidget* Control, const QString& PageFile, bool IsLogo, bool Confirm, int GpiNumber,
                         int Layer, std::function<void(bool Taken)> Done)
{
    Layer = ProgramLayers::clamped(Layer);
    // The page is read and rendered away from the window; one read serves the sound, the play
    // type and the still picture. The take finishes on this thread once it is read, after every
    // take asked for before it.
    auto job = std::make_shared<PageReader::Job>();
    job->PageFile = PageFile;
    job->Layer = layer(Layer);
    job->Control = Control;
    job->Finish = [this, control = QPointer<QWidget>(Control), owned = Control != nullptr, PageFile, IsLogo, Confirm,
                   GpiNumber, Layer, unattended = unattended_ > 0, Done = std::move(Done)](PageForTake page) {
        std::optional<Unattended> scope;
        if (unattended)
            scope.emplace(*this);
        // A panel closed while its page was read takes nothing.
        const bool gone = owned && !control;
        const bool taken = !gone && finishPageTake(control, PageFile, IsLogo, Confirm, GpiNumber, Layer, page);
        if (Done)
            Done(taken);
    };
    reader_->Add(std::move(job));
}

bool TTake::finishPageTake(QWidget* Control, const QString& PageFile, bool IsLogo, bool Confirm, int GpiNumber,
                           int Layer, PageForTake& page)
{
    TMemoryLayer* target = layer(Layer);
    PageSoundOn = page.SoundOn;
    PageSoundFile = page.SoundFile;
    PageSoundLoop = page.SoundLoop;
    PageSoundLayer = target ? target->Number() : 0;

    const std::uint8_t type = page.Loaded ? page.PlayType : PagePlayType::Still;
    TPlayerRequest request;
    request.Owner = Control;
    request.Panel = qobject_cast<TTitlePanel*>(Control);
    request.FileName = PageFile;
    request.Layer = Layer;
    request.GpiNumber = GpiNumber;
    request.OnStartPlay = [this](TPlayerWindow* player) { ReleaseLayerFor(player); };
    request.OnEndPlay = [this](QWidget* panel) { PlayEnd(qobject_cast<TTitlePanel*>(panel)); };
    if (type == PagePlayType::Roll || type == PagePlayType::Crawl) {
        request.Kind = type == PagePlayType::Roll ? TPlayerKind::Roll : TPlayerKind::Crawl;
        request.HeldAtStart = Confirm;
        return openPlayer(request) != nullptr;
    }
    if (type >= PagePlayType::Clock && type <= PagePlayType::WebField) {
        request.Kind = TPlayerKind::Animation;
        request.HeldAtStart = Confirm || (target && target->GetGpiOutputDisabled() != 0);
        if (PageSoundOn)
            request.OnStartSound = [this] { PlayPageSound(); };
        return openPlayer(request) != nullptr;
    }

    if (!page.Loaded || page.Picture.Empty()) {
        // Nothing to show: the layer keeps what it has rather than going blank.
        qCWarning(lcTake).noquote() << "layer" << Layer << ":" << PageFile << ":" << page.Error;
        reportError(QStringLiteral("Cannot load %1: %2").arg(PageFile, page.Error));
        return false;
    }
    if (Confirm && !confirmed())
        return false;
    takeStill(Layer, std::move(page.Picture), IsLogo, qobject_cast<TTitlePanel*>(Control), PageSoundOn);
    return true;
}

void TTake::takeStill(int Layer, TBitmap32 Picture, bool IsLogo, TTitlePanel* Panel, bool Sound)
{
    // The still goes on air once the players of its layer have gone; the sound it brings is the
    // one read with it, whatever a later take reads meanwhile.
    const QPointer<TTitlePanel> panel(Panel);
    auto then = [this, Layer, picture = std::move(Picture), IsLogo, panel, owned = Panel != nullptr, Sound,
                 file = PageSoundFile, loop = PageSoundLoop, soundLayer = PageSoundLayer] {
        if (owned && !panel)
            return;     // the panel closed meanwhile: it takes nothing
        TitleOnAirOff(IsLogo);
        if (Sound) {
            PageSoundFile = file;
            PageSoundLoop = loop;
            PageSoundLayer = soundLayer;
            PlayPageSound();
        }
        if (panel)
            panel->Settings().SetOnAir(true);
        runStill(Layer, picture, false);
        panelTookLayer(Layer, panel);
        if (IsLogo) {
            if (SetLogoButtonDown)
                SetLogoButtonDown(true);
        } else if (SetOnOffDown) {
            SetOnOffDown(true);
        }
    };
    releaseLayer(Layer, false, nullptr, std::move(then));
}

// ---- panels -------------------------------------------------------------------------------------

void TTake::ImageClick(QObject* Sender)
{
    auto* panel = qobject_cast<TTitlePanel*>(Sender);
    if (!panel && Sender)
        panel = qobject_cast<TTitlePanel*>(Sender->parent());
    if (!panel)
        return;
    if (panel->Settings().IsLogo() && fileExists(panel->Settings().FileName()))
        currentLogoPanel_ = panel;
    TakePanel(panel);
}

void TTake::TakePanel(TTitlePanel* Panel)
{
    if (!Panel)
        return;
    TPanelSettings& settings = Panel->Settings();
    const QString file = settings.FileName();
    if (!fileExists(file) && !settings.IsStream())
        return;
    if (suffixOf(file) != QLatin1String("pgw"))
        finishPendingTakes(); // a page taken just before goes on air first
    if (SendKeyType)
        SendKeyType(settings.KeyType());

    const bool query = QueryChecked && QueryChecked();
    const int layerNumber = panelLayer(Panel);
    const QString ext = suffixOf(file);

    TPlayerRequest request;
    request.Owner = Panel;
    request.Panel = Panel;
    // The players open the local file the stored name stands for; a stream's address stays as it is.
    request.FileName = file.contains(QLatin1String("://")) ? file : ombrix::localPathFromStored(file);
    request.Layer = layerNumber;
    request.GpiNumber = settings.GpiNumber();
    request.OnStartPlay = [this](TPlayerWindow* player) { ReleaseLayerFor(player); };
    // Clip and sequence windows play with the panel's settings, write their boxes back through
    // the panel's setters and clear its on-air mark when they close.
    request.Clip = settings.ClipSettings();
    const QPointer<TTitlePanel> playedPanel(Panel);
    request.OnClipChanged = [playedPanel](const TClipSettings& clip) {
        if (!playedPanel)
            return;
        playedPanel->Settings().SetClipSettings(clip);
    };
    // The level and the position set at the panel while the clip plays act at once.
    request.ReadClip = [playedPanel](TClipSettings& clip) {
        if (!playedPanel)
            return false;
        clip = playedPanel->Settings().ClipSettings();
        return true;
    };
    request.OnPanelOffAir = [playedPanel] {
        if (playedPanel)
            playedPanel->Settings().SetOnAir(false);
    };
    const auto openAndMark = [&](TPlayerKind kind, bool held, bool endCallback) {
        request.Kind = kind;
        request.HeldAtStart = held;
        if (endCallback)
            request.OnEndPlay = [this](QWidget* panel) { PlayEnd(qobject_cast<TTitlePanel*>(panel)); };
        if (openPlayer(request))
            settings.SetOnAir(true);
    };

    if (IsImageSequence(file)) {
        openAndMark(TPlayerKind::TgaSequence, query && !settings.Paused(), false);
    } else if (ext == QLatin1String("swf")) {
        // The movie's start releases its layer like every other player's: a roll or a clip left
        // playing there would write between the movie's frames.
        openAndMark(TPlayerKind::Flash, query, true);
    } else if (ext == QLatin1String("news")) {
        openAndMark(TPlayerKind::News, query, true);
    } else if (ext == QLatin1String("mov") || ext == QLatin1String("mpg") || ext == QLatin1String("mxf") ||
               settings.IsStream()) {
        openAndMark(TPlayerKind::Video, query && !settings.Paused(), false);
    } else if (ext == QLatin1String("txt") || ext == QLatin1String("doc") || ext == QLatin1String("docx")) {
        settings.SetOnAir(true);
        if (!settings.HasCrawlData() && DefaultCrawlData)
            settings.SetCrawlData(DefaultCrawlData());
        TakeTextItem(Panel);
    } else if (ext == QLatin1String("pgw")) {
        TakePageFile(Panel, file, settings.IsLogo(), query, settings.GpiNumber(), layerNumber,
                     [panel = QPointer<TTitlePanel>(Panel)](bool taken) {
                         if (taken && panel)
                             panel->Settings().SetOnAir(true);
                     });
    } else {
        QString error;
        TBitmap32 picture = Panel->TakePicture(&error);
        if (!error.isEmpty()) {
            // Nothing to show (the reason is logged): as for a page, the layer keeps what it has,
            // its players play on and the panel stays unmarked.
            reportError(QStringLiteral("Cannot load %1: %2").arg(file, error));
            return;
        }
        if (!query || confirmed())
            takeStill(layerNumber, std::move(picture), settings.IsLogo(), Panel, false);
    }
}

void TTake::TakeTextItem(TTitlePanel* Panel)
{
    if (!Panel)
        return;
    TPanelSettings& settings = Panel->Settings();
    bool loop = TextLoopDefault;
    int speed = TextSpeedDefault;
    std::optional<CrawlSettingsRecord> record;
    if (settings.HasCrawlData())
        record = CrawlSettingsRecord::Parse(settings.CrawlData());
    if (record) {
        loop = record->Loops();
        speed = record->Speed;
        if (speed == 0 || speed > TextSpeedMax)
            speed = TextSpeedFallback;
    } else {
        CrawlSettingsRecord fresh;
        TNewFontDialog style;
        fresh.Style = style.SaveToBytes();
        fresh.Loop = loop ? CrawlSettingsRecord::LoopMark : 0;
        fresh.Position = TextPositionDefault;
        fresh.Speed = std::uint16_t(speed);
        fresh.HasShowTime = true;
        fresh.HasHeight = true;
        settings.SetCrawlData(fresh.ToBytes());
    }
    settings.SetLoop(loop);
    settings.SetX(speed);

    const int layerNumber = panelLayer(Panel);
    TMemoryLayer* target = layer(layerNumber);
    const bool held = (QueryChecked && QueryChecked()) || (target && target->GetGpiOutputDisabled() != 0);
    TPlayerRequest request;
    request.Owner = Panel;
    request.Panel = Panel;
    request.FileName = settings.FileName();
    request.Layer = layerNumber;
    request.GpiNumber = settings.GpiNumber();
    request.HeldAtStart = held;
    request.OnStartPlay = [this](TPlayerWindow* player) { ReleaseLayerFor(player); };
    if (speed % 10 != 0) {
        // Speeds that are not whole pixels per field mean a crawl timed by its show time.
        request.Kind = TPlayerKind::TimedTextCrawl;
        request.Speed = speed;
        request.CrawlData = settings.CrawlData();
        request.AllowDocuments = Panel->WordAvailable();
        request.Loop = loop;
        request.OnCrawlSettings = [panel = QPointer<TTitlePanel>(Panel)](bool loop, int speed) {
            if (panel) {
                panel->Settings().SetLoop(loop);
                panel->Settings().SetX(speed);
            }
        };
        request.OnEndPlay = [this](QWidget* panel) { PlayTxtEnd(qobject_cast<TTitlePanel*>(panel)); };
        if (!openPlayer(request))
            settings.SetOnAir(false);
        return;
    }
    // A whole-pixel speed crawls the text as a page with one text field, played by the
    // animated-page player.
    request.Kind = TPlayerKind::Animation;
    request.Speed = speed / 10;
    request.CrawlData = settings.CrawlData();
    request.OnEndPlay = [this](QWidget* panel) { PlayEndAndOff(qobject_cast<TTitlePanel*>(panel)); };
    if (!openPlayer(request))
        settings.SetOnAir(false);
}

// ---- release ------------------------------------------------------------------------------------

bool TTake::ReleaseLayer(int Layer, bool TakeOff, TPlayerWindow* Except, std::function<void()> Then)
{
    finishPendingTakes();
    return releaseLayer(Layer, TakeOff, Except, std::move(Then));
}

bool TTake::releaseLayer(int Layer, bool TakeOff, TPlayerWindow* Except, std::function<void()> Then)
{
    TLayerRelease release;
    release.Layer = Layer;
    release.ExceptSerial = Except ? Except->Serial() : 0;
    // A page replaced by a take leaves its picture on air for the successor.
    if (!TakeOff)
        release.LeaveOnAir = [](const TPlayerWindow& player) { return player.Kind() == TPlayerKind::Animation; };
    release.TimeoutMs = PlayerCloseTimeoutMs;
    const bool closes = PlayersToRelease(release) > 0;
    releases_.push_back({std::move(release), std::move(Then)});
    nextRelease();
    return closes;
}

bool TTake::ReleaseAllForClose(int TimeoutMs, std::function<void()> Then)
{
    closing_ = true;
    releases_.clear();
    // A layer's players end on their own threads, each landing its last frame within its grace:
    // the layers close side by side, so the quit takes as long as the slowest, not their sum.
    return ReleaseEveryLayerAtOnce(TimeoutMs, [this, alive = QPointer<TTake>(this), then = std::move(Then)] {
        if (!alive)
            return;
        // A close the window declines afterwards (its clock question) leaves the take working.
        closing_ = false;
        if (then)
            then();
    }) > 0;
}

void TTake::nextRelease()
{
    // One release at a time, in the order asked for: what a take writes after its release never
    // meets the players a later release closes, and no release runs inside another.
    if (releasing_ || releases_.empty())
        return;
    PendingRelease next = std::move(releases_.front());
    releases_.pop_front();
    releasing_ = true;
    const QPointer<TTake> alive(this);
    const int layerNumber = next.Release.Layer;
    ReleaseLayerPlayers(next.Release, [this, alive, layerNumber, closed = PlayersToRelease(next.Release) > 0,
                                       then = std::move(next.Then)] {
        if (!alive)
            return;
        const LayerQueue::Done goOn = [this, alive, then](LayerWriteResult) {
            if (!alive)
                return;
            releasing_ = false;
            if (then)
                then();
            nextRelease();
        };
        // A transition still being written owns the layer; what follows queues behind it anyway,
        // so only an idle layer that lost a player needs the wait for the output to take its
        // last frames. The wait runs in the layer's queue, never on the window; the release goes
        // on once it is over, drained or not.
        if (TMemoryLayer* target = layer(layerNumber); closed && target && !queue_->IsBusy(*target)) {
            if (queue_->Submit(*target, LayerWriter::DrainAfterRelease, LayerQueue::BusyPolicy::Queue, goOn)
                != LayerQueue::SubmitResult::Refused)
                return;
        }
        goOn(LayerWriteResult::Written);
    });
}

void TTake::ReleaseLayerFor(TPlayerWindow* Player)
{
    if (!Player)
        return;
    // The player writes once everybody else on its layer has gone: its start waits for that.
    Player->HoldStart();
    // Found again by its serial: by the time the layer is free it may have gone and its address
    // gone to another player.
    releaseLayer(Player->Layer(), false, Player, [this, serial = Player->Serial()] {
        TPlayerWindow* player = FindOpenPlayer(serial);
        if (!player)
            return;
        // The player's content is on the layer from now on: what showed there before, and the
        // panel marked for it, has gone.
        TTitlePanel* panel = nullptr;
        for (const auto& [played, owner] : playerPanels_)
            if (played == serial)
                panel = owner;
        panelTookLayer(player->Layer(), panel);
        player->ResumeStart();
    });
}

// ---- end callbacks ------------------------------------------------------------------------------

void TTake::PlayEnd(TTitlePanel* Panel)
{
    if (Panel)
        Panel->Settings().SetOnAir(false);
}

void TTake::PlayEndAndOff(TTitlePanel* Panel)
{
    if (!Panel)
        return;
    // Only a crawl that reached its layer takes it off air: one cancelled while it waited for its
    // start leaves the title before it where it is.
    const int number = panelLayer(Panel);
    if (layerPanels_[std::size_t(number)] == Panel) {
        layerPanels_[std::size_t(number)] = nullptr;
        if (TMemoryLayer* target = layer(number))
            target->SetOnAir(0);
    }
    Panel->Settings().SetOnAir(false);
}

void TTake::PlayTxtEnd(TTitlePanel* Panel)
{
    if (!Panel)
        return;
    TPanelSettings& settings = Panel->Settings();
    if (auto record = CrawlSettingsRecord::Parse(settings.CrawlData())) {
        const std::uint8_t loop = settings.Loop() ? CrawlSettingsRecord::LoopMark : 0;
        const int speed = std::clamp(settings.X(), 0, 0xFFFF);
        // The operator may have changed loop and speed in the player: keep them for next time.
        if (record->Loops() != settings.Loop() || record->Speed != speed) {
            record->Loop = loop;
            record->Speed = std::uint16_t(speed);
            settings.SetCrawlData(record->ToBytes());
        }
    }
    settings.SetOnAir(false);
}

void TTake::TitleOnAirOff(bool IsLogo)
{
    if (!Panels)
        return;
    for (TTitlePanel* panel : Panels(IsLogo))
        if (panel && panel->Settings().OnAir())
            panel->Settings().SetOnAir(false);
}

void TTake::PlayPageSound()
{
    if (TMemoryLayer* target = layer(PageSoundLayer)) {
        target->OpenAudio(SoundOwner, PageSoundFile, 2, PageSoundLoop, false);
        target->RunAudio(2);
    }
}

// ---- the two title buttons ----------------------------------------------------------------------

void TTake::OnOffClick()
{
    finishPendingTakes();
    constexpr int last = ProgramLayers::TitleCount - 1;
    for (int n = 0; n <= last; ++n)
        releaseLayer(n, true, nullptr, n < last ? std::function<void()> {} : [this] { titlesOff(); });
}

void TTake::titlesOff()
{
    for (int n = 0; n < ProgramLayers::TitleCount; ++n)
        if (TMemoryLayer* target = layer(n))
            target->CloseAudio(2);
    const bool query = QueryChecked && QueryChecked();
    if (query && !confirmed())
        return;
    if (SetOnOffDown)
        SetOnOffDown(false);
    TitleOnAirOff(false);
    if (ClockOnAir && ClockOnAir() && ClockOff)
        ClockOff();
    TBitmap32 cleared(OutputWidth(), OutputHeight());
    cleared.Clear(0);
    for (int n = 0; n < ProgramLayers::TitleCount; ++n) {
        TMemoryLayer* target = layer(n);
        if (!target)
            continue;
        if (target->GetOnAir() != 0)
            runStill(n, cleared, true);
        // Off air only once the fade or the cleared frame has reached the output.
        queue_->Submit(*target, [](TMemoryLayer& l, TransitionStop stop) {
            LayerWriter::WaitDrained(l, LayerWriter::DrainWaitMs, stop);
            l.SetOnAir(0);
            return LayerWriteResult::Written;
        }, LayerQueue::BusyPolicy::Queue);
    }
    TitleOnAirOff(false);
}

void TTake::LogoBtnClick(bool Down)
{
    finishPendingTakes();
    const bool query = QueryChecked && QueryChecked();
    if (query && !confirmed()) {
        // Declined: the button shows again what the layer shows.
        if (SetLogoButtonDown)
            SetLogoButtonDown(!Down);
        return;
    }
    TTitlePanel* panel = currentLogoPanel_;
    if (!panel)
        return;
    const int layerNumber = panelLayer(panel);
    TBitmap32 picture;
    if (Down) {
        // The logo is read before anything leaves its layer: one that cannot be read (logged)
        // leaves the layer as it is and the button up.
        const TPanelSettings& settings = panel->Settings();
        if (fileExists(settings.FileName())) {
            QString error;
            picture = RenderPanelPicture(settings.X(), settings.Y(), settings.FileName(), settings.AspectRatio16x9(),
                                         layer(layerNumber), &error);
            if (!error.isEmpty()) {
                if (SetLogoButtonDown)
                    SetLogoButtonDown(false);
                reportError(QStringLiteral("Cannot load %1: %2").arg(settings.FileName(), error));
                return;
            }
        } else {
            picture.SetSize(OutputWidth(), OutputHeight());
            picture.Clear(0);
        }
    }
    releaseLayer(layerNumber, true, nullptr,
                 [this, Down, layerNumber, panel = QPointer<TTitlePanel>(panel), picture = std::move(picture)]() mutable {
                     if (panel)
                         showLogo(layerNumber, Down, std::move(picture));
                 });
}

void TTake::showLogo(int LayerNumber, bool Down, TBitmap32 Picture)
{
    TMemoryLayer* target = layer(LayerNumber);
    if (!target) {
        if (Down)
            TellNotOnAir(LayerNumber, QStringLiteral("the logo"), LayerWriteResult::NoLayer);
        return;
    }
    if (!Down) {
        queue_->Submit(*target, [](TMemoryLayer& l, TransitionStop) { l.SetOnAir(0); return LayerWriteResult::Written; },
                        LayerQueue::BusyPolicy::Queue);
        return;
    }
    // The logo is always cut, never transitioned.
    queue_->Submit(*target, [picture = std::move(Picture)](TMemoryLayer& l, TransitionStop stop) {
        return CutToLayer(picture, l, true, stop);
    }, LayerQueue::BusyPolicy::Queue, TellWhenNotOnAir(LayerNumber, QStringLiteral("the logo")));
}
