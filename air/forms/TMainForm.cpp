/*
 * The playout main window. It builds the store tabs of 25 panels each, the four logo tabs of ten
 * panels, the bottom control strip, the menus and the shortcuts. Panel clicks and the title and
 * logo buttons go to the TTake, which reaches back into the window only through the callables set
 * in connectTake. Settings are read in ReadRegistry during FormCreate and written in WriteRegistry
 * from FormDestroy, while each store panel keeps its own values under its tab's key. A close first
 * releases the players through the take, then asks the clock, then destroys the window and quits
 * the application; the remote control reaches the window through link_.
 */
#include "air/forms/TMainForm.h"

#include "air/clock/TTimeThread.h"
#include "air/dialogs/TGPIForm.h"
#include "medialib/forms/RaiseOnMessage.h"
#include "medialib/forms/TMSG_Window.h"
#include "air/dialogs/TTransparentForm.h"
#include "air/dialogs/TXY.h"
#include "air/dialogs/TdSetup.h"
#include "air/forms/StoreLayout.h"
#include "air/forms/TStoreName.h"
#include "air/panels/PageRoutines.h"
#include "air/panels/TTitlePanel.h"
#include "air/remote/PlayoutSettings.h"
#include "air/remote/SetupXml.h"
#include "air/remote/RemoteControl.h"
#include "medialib/layers/LayerWriter.h"
#include "medialib/layers/LayerQueue.h"
#include "players/animation/AnimationHooks.h"
#include "players/crawl/CrawlSettingsRecord.h"
#include "players/crawl/TCrawlForm.h"
#include "players/video/TVideoProp.h"
#include "medialib/forms/OpenDialogs.h"
#include "medialib/forms/TMessageForm.h"
#include "medialib/layers/OutputFrameRate.h"
#include "medialib/layers/TMemoryLayer.h"
#include "medialib/media/MediaGraph.h"
#include "medialib/settings/DialogFolders.h"
#include "medialib/settings/RegistryValues.h"
#include "page/model/TFailas.h"
#include "page/model/TTitle.h"
#include "platform/system/ProgramStart.h"
#include "platform/system/Registry.h"
#include "platform/system/WindowPlaces.h"
#include "platform/system/WindowsPath.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>

namespace air {

namespace {

Q_LOGGING_CATEGORY(lcAir, "ombrix.air.form")

constexpr int InitialWidth = 1027;
constexpr int InitialHeight = 714;
constexpr int BottomPanelHeight = 130;
// The layers that new store and logo panels play on.
constexpr int StoreLayer = 0;
constexpr int LogoLayer = ProgramLayers::Top;

QString storeKey(int tab)
{
    // The per-tab key part: tab 2 gives "Store2". Panels are made with this key, so a tab's
    // position is its registry identity, which is why Delete1Click must move keys down.
    return QStringLiteral("Store%1").arg(tab);
}

QString storeRegistryKey(int tab)
{
    // The full key of a tab under RegistryBase, joined with a backslash.
    return QString::fromLatin1(TMainForm::RegistryBase) + "\\" + storeKey(tab);
}

// Stored names may be in the Windows form the set-up files carry.
bool panelFileExists(const QString& name)
{
    const QFileInfo info(ombrix::localPathFromStored(name));
    // An empty name is false, as is a folder of that name.
    return !name.isEmpty() && info.exists() && info.isFile();
}

QString upperSuffix(const QString& name)
{
    return QFileInfo(name).suffix().toUpper();
}

// Moves every value of one registry key to another (which is emptied first). The store keys
// hold values only.
void moveRegistryKey(const QString& from, const QString& to)
{
    // The target is emptied first, so no value from the store that used it before survives. The
    // source is removed at the end, so only the target holds the values afterwards.
    ombrix::RegistryKey::remove(to);
    ombrix::RegistryKey source(from);
    ombrix::RegistryKey target(to);
    for (const QString& name : source.valueNames()) {
        // Each value is copied by its kind. A read that fails writes an empty string, 0 or empty
        // bytes, and values of no known kind are dropped.
        switch (source.kind(name)) {
        case ombrix::RegistryKind::String:
            target.writeString(name, source.readString(name).value_or(QString()));
            break;
        case ombrix::RegistryKind::Integer:
            target.writeInteger(name, source.readInteger(name).value_or(0));
            break;
        case ombrix::RegistryKind::Binary:
            target.writeBinary(name, source.readBinary(name).value_or(QByteArray()));
            break;
        case ombrix::RegistryKind::None:
            break;
        }
    }
    ombrix::RegistryKey::remove(from);
}

QString layerName(int n)
{
    // A missing layer, or one with an empty name, is shown as "Layer n", for example "Layer 3".
    if (!ProgramLayers::isValid(n) || !OutputLayers[std::size_t(n)])
        return QStringLiteral("Layer %1").arg(n);
    const QString name = OutputLayers[std::size_t(n)]->GetLayerName();
    return name.isEmpty() ? QStringLiteral("Layer %1").arg(n) : name;
}

} // namespace

TMainForm::TMainForm(QWidget* parent, const ombrix::ClockSource* RetryClock)
    : QMainWindow(parent)
    , retryClock_(RetryClock)
{
    ombrix::WindowPlaces::SetThisProgram(QString::fromLatin1(ombrix::WindowPlaces::Playout));
    FormCreate();
}

TMainForm::~TMainForm()
{
    // FormDestroy returns at once when closeEvent has already run it, so its work happens exactly
    // once.
    FormDestroy();
}

// ---- creation -----------------------------------------------------------------------------------

void TMainForm::FormCreate()
{
    setWindowTitle(QString::fromLatin1(Title));
    // The take is created before the controls, because connectTake installs callables on it and
    // panel clicks reach it.
    take_ = new TTake(this);

    KeyerDefault = 4;
    GpiButtonsVisible = true;
    // The text of ".doc" files comes from the converter, when it is installed.
    WordAvailable = !ombrix::findProgram(QStringLiteral("catdoc")).isEmpty();

    // The order matters: buildControls creates Query, OnOff, LogoButton and Transitions, which
    // buildMenus and connectTake use.
    buildControls();
    buildMenus();
    connectTake();
    // A provisional size, replaced below once the panel size for the output format is known.
    resize(InitialWidth, InitialHeight);

    EditorPath = ombrix::findProgram(QStringLiteral("OmbrixEditor.exe"));
    btOmbrixEditor->setEnabled(!EditorPath.isEmpty());
    // A greyed button says why: the editor is looked for beside this program, then on the PATH.
    if (EditorPath.isEmpty())
        btOmbrixEditor->setToolTip(QStringLiteral("OmbrixEditor was not found in %1 or on the PATH")
                                       .arg(QCoreApplication::applicationDirPath()));

    if (OutputWidth() == 1920)
        AspectRatioLabel->setText(QStringLiteral("Video Output : HD"));
    else if (IsOutputSD16x9())
        AspectRatioLabel->setText(QStringLiteral("Video Output : SD (16:9)"));

    // The file dialogs start where the operator last chose a file in each, kept in this key.
    ombrix::setDialogFolderKey(QString::fromLatin1(RegistryBase));

    const QSize panel = StoreLayout::PanelSize(OutputWidth(), OutputHeight(), IsOutputSD16x9());
    // These members are kept because makePanel and NewPage read them for every panel they create.
    PanelWidth = panel.width();
    PanelHeight = panel.height();
    const QSize store = StoreLayout::StoreAreaSize(panel);
    StillPages->resize(store);
    // The logo area holds two columns of panels plus a 10 pixel margin, and is as tall as the
    // store area.
    LogoPanele->resize(2 * PanelWidth + 10, store.height());
    // The stores and the logo tabs side by side over the controls: on an HD output the usual
    // window is too small for both, and the resize rule would squeeze the store panels flat.
    resize(std::max(InitialWidth, store.width() + LogoPanele->width() + 14),
           std::max(InitialHeight, store.height() + BottomPanelHeight + 10));

    // The logo panels come before any store, so makePanel can give new store panels the mode of
    // LogoPanels[0]. The logos themselves start in mode 0.
    for (int n = 0; n < StoreLayout::LogoPanelCount; ++n) {
        QWidget* tab = LogoPanele->widget(StoreLayout::LogoPanelTab(n));
        TTitlePanel* logo = makePanel(tab, QStringLiteral("Logo%1").arg(n), QString(), true, LogoLayer);
        logo->move(StoreLayout::LogoPanelPos(n, panel));
        LogoPanels[std::size_t(n)] = logo;
    }

    // AddStore fills the new tab through NewPage and makes it current.
    QWidget* first = AddStore();
    StillPages->setTabText(StillPages->indexOf(first), QStringLiteral("First Store"));

    // ReadRegistry sets clockPreset_, so it must run before createClock. openRemote runs late
    // because it needs link_ and adds the status labels, and layoutSides runs once the sizes are
    // final.
    buildActions();
    ReadRegistry();
    createClock(clockPreset_);
    openRemote();
    layoutSides();
}

void TMainForm::buildControls()
{
    auto* central = new QWidget(this);
    setCentralWidget(central);

    StillPages = new QTabWidget(central);
    StillPages->setObjectName(QStringLiteral("StillPages"));
    StillPages->setContextMenuPolicy(Qt::CustomContextMenu);
    // The index is written to the registry only after the first activation; see StillPagesChange.
    connect(StillPages, &QTabWidget::currentChanged, this, &TMainForm::StillPagesChange);

    Panel7 = new QWidget(central);
    LogoPanele = new QTabWidget(Panel7);
    LogoPanele->setObjectName(QStringLiteral("LogoPanele"));
    LogoPanele->setContextMenuPolicy(Qt::CustomContextMenu);
    for (int t = 0; t < StoreLayout::LogoTabCount; ++t)
        LogoPanele->addTab(new QWidget, QStringLiteral("Logo%1").arg(t + 1));
    connect(LogoPanele, &QTabWidget::currentChanged, this, &TMainForm::LogoPaneleChange);

    Panel6 = new QWidget(central);
    auto* grid = new QGridLayout(Panel6);
    grid->setContentsMargins(4, 4, 4, 4);

    btOmbrixEditor = new QPushButton(QStringLiteral("Editor"), Panel6);
    btSetup = new QPushButton(QStringLiteral("Setup"), Panel6);
    btPlayList = new QPushButton(QStringLiteral("Play List"), Panel6);
    btExit = new QPushButton(QStringLiteral("Exit"), Panel6);
    grid->addWidget(btOmbrixEditor, 0, 0);
    grid->addWidget(btSetup, 1, 0);
    grid->addWidget(btPlayList, 2, 0);
    grid->addWidget(btExit, 3, 0);
    connect(btOmbrixEditor, &QPushButton::clicked, this, &TMainForm::btOmbrixEditorClick);
    connect(btPlayList, &QPushButton::clicked, this, &TMainForm::btPlayListClick);
    connect(btSetup, &QPushButton::clicked, this, &TMainForm::btSetupClick);
    connect(btExit, &QPushButton::clicked, this, &QWidget::close);

    // One alpha box per output layer, in rows 0 to Count-1 of column 1. Each starts from its
    // layer's current alpha output, and a missing layer leaves it clear.
    for (int n = 0; n < ProgramLayers::Count; ++n) {
        cbLayerAlpha[std::size_t(n)] = new QCheckBox(QStringLiteral("Alpha ") + layerName(n), Panel6);
        if (OutputLayers[std::size_t(n)])
            cbLayerAlpha[std::size_t(n)]->setChecked(OutputLayers[std::size_t(n)]->GetAlphaOutput() != 0);
        grid->addWidget(cbLayerAlpha[std::size_t(n)], n, 1);
        connect(cbLayerAlpha[std::size_t(n)], &QCheckBox::clicked, this, [this, n](bool on) { AlphaClick(n, on); });
    }

    // TransitionControls places its own controls in the same grid and keeps the settings that the
    // take reads through TransitionSettings.
    Transitions = std::make_unique<TransitionControls>(*Panel6, *grid);

    Query = new QCheckBox(QStringLiteral("Confirm action"), Panel6);
    grid->addWidget(Query, 2, 4);
    AspectRatioLabel = new QLabel(QStringLiteral("Video output :  SD (4:3)"), Panel6);
    grid->addWidget(AspectRatioLabel, 3, 4);

    OnOff = new QPushButton(QStringLiteral("Title Off"), Panel6);
    OnOff->setCheckable(true);
    LogoButton = new QPushButton(QStringLiteral("Logo"), Panel6);
    LogoButton->setCheckable(true);
    grid->addWidget(OnOff, 0, 5, 2, 1);
    grid->addWidget(LogoButton, 2, 5, 2, 1);
    // "Title Off" goes up only when the titles really go off (a declined confirmation keeps it
    // down), so the click's own toggle is undone before the take decides.
    connect(OnOff, &QPushButton::clicked, this, [this](bool checked) {
        // The blocker keeps the undo from firing signals again, so OnOffClick runs once, with the
        // button as it was before the click.
        QSignalBlocker block(OnOff);
        OnOff->setChecked(!checked);
        OnOffClick();
    });
    // The logo button uses toggled, so any unblocked setChecked also reaches the take. The take's
    // own SetLogoButtonDown blocks signals for that reason.
    connect(LogoButton, &QPushButton::toggled, this, &TMainForm::LogoBtnClick);
    buildClockControls(grid, 4);
}

void TMainForm::buildMenus()
{
    // A single menu serves every panel. popupPanel_, set in showPanelMenu, names the panel that
    // each item acts on.
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    auto* loadItem = PopupMenu->addAction(QStringLiteral("Load..."));
    connect(loadItem, &QAction::triggered, this, [this] { ButtonClick(popupPanel_); });
    ClearItem = PopupMenu->addAction(QStringLiteral("Clear"));
    connect(ClearItem, &QAction::triggered, this, [this] {
        // Clear needs a panel and a Yes answer.
        if (popupPanel_ && ShowMessageForm(QStringLiteral("Clear !\r\rAre you sure ?"), mbYesNo,
                                           QStringLiteral("Warning"), Qt::AlignHCenter, -1, -1, this) == mrYes)
            popupPanel_->Clear();
    });
    OptionsItem = PopupMenu->addAction(QStringLiteral("Options..."));
    connect(OptionsItem, &QAction::triggered, this, [this] { OpenPicture(popupPanel_, false); });
    MixingItem = PopupMenu->addAction(QStringLiteral("Mixing Level..."));
    connect(MixingItem, &QAction::triggered, this, [this] { Transparent1Click(popupPanel_); });
    GpiItem = PopupMenu->addAction(QStringLiteral("GPI..."));
    connect(GpiItem, &QAction::triggered, this, [this] { GPI1Click(popupPanel_); });
    ExploreItem = PopupMenu->addAction(QStringLiteral("Explore..."));
    connect(ExploreItem, &QAction::triggered, this, &TMainForm::FramescopeClick);
    EditItem = PopupMenu->addAction(QStringLiteral("Edit..."));
    connect(EditItem, &QAction::triggered, this, &TMainForm::MenuEditClick);
    EditCommentItem = PopupMenu->addAction(QStringLiteral("Edit Comment..."));
    connect(EditCommentItem, &QAction::triggered, this, [this] {
        if (!popupPanel_)
            return;
        TStoreName dialog(QStringLiteral("Comment"), popupPanel_->Settings().Notes(), true, this);
        // popupPanel_ is tested again once the modal dialog returns, before the notes are written.
        if (dialog.exec() == QDialog::Accepted && popupPanel_)
            popupPanel_->Settings().SetNotes(dialog.Text());
    });
    HideLogoItem = PopupMenu->addAction(QStringLiteral("Hide Logo"));
    HideLogoItem->setCheckable(true);
    connect(HideLogoItem, &QAction::triggered, this, [this] {
        if (popupPanel_)
            popupPanel_->Settings().SetHideLogo(!popupPanel_->Settings().HideLogo());
    });
    AspectItem = PopupMenu->addAction(QStringLiteral("Aspect Ratio 16:9"));
    AspectItem->setCheckable(true);
    connect(AspectItem, &QAction::triggered, this, [this] {
        if (!popupPanel_)
            return;
        // The image is reloaded so the panel's thumbnail follows the new aspect setting at once.
        popupPanel_->Settings().SetAspectRatio16x9(!popupPanel_->Settings().AspectRatio16x9());
        popupPanel_->LoadImage();
    });
    KeyMenu = PopupMenu->addMenu(QStringLiteral("Keyer Control (Default)"));
    // Items 0 to 3 set key types 0 to 3. PopupMenuPopup checks the one that matches the panel.
    const char* keyNames[] = {"Off", "Internal", "External", "Default"};
    for (int k = 0; k < 4; ++k) {
        KeyItems[std::size_t(k)] = KeyMenu->addAction(QString::fromLatin1(keyNames[k]));
        KeyItems[std::size_t(k)]->setCheckable(true);
        connect(KeyItems[std::size_t(k)], &QAction::triggered, this, [this, k] {
            if (popupPanel_)
                popupPanel_->Settings().SetKeyType(std::uint8_t(k));
        });
    }
    auto* layerMenu = PopupMenu->addMenu(QStringLiteral("Layer"));
    LayerItem = layerMenu->menuAction();
    for (int n = 0; n < ProgramLayers::Count; ++n) {
        LayerItems[std::size_t(n)] = layerMenu->addAction(layerName(n));
        LayerItems[std::size_t(n)]->setCheckable(true);
        connect(LayerItems[std::size_t(n)], &QAction::triggered, this, [this, n] {
            if (popupPanel_)
                popupPanel_->Settings().SetOutputLayer(n);
        });
    }
    PopupMenu->addSeparator();
    PopupMenu->addAction(QStringLiteral("Cancel"));
    // The items are refreshed from the chosen panel each time the menu opens.
    connect(PopupMenu, &QMenu::aboutToShow, this, [this] { PopupMenuPopup(popupPanel_); });

    // Store tabs. Loading and saving whole stores belongs to the set-up files.
    PopupStore = new QMenu(this);
    connect(PopupStore->addAction(QStringLiteral("New")), &QAction::triggered, this, &TMainForm::New1Click);
    connect(PopupStore->addAction(QStringLiteral("Rename")), &QAction::triggered, this, &TMainForm::Rename1Click);
    connect(PopupStore->addAction(QStringLiteral("Delete")), &QAction::triggered, this, &TMainForm::Delete1Click);
    PopupStore->addSeparator();
    // Shared by the store menu and the window's free-area menu. The folder is remembered only when
    // a file was chosen.
    const auto openStore = [this] {
        const QString file = QFileDialog::getOpenFileName(
            this, QStringLiteral("Load"), ombrix::dialogStartFolder(QString::fromLatin1(StoreDialog)), QString::fromLatin1(SetupXml::FileFilter));
        if (file.isEmpty())
            return;
        ombrix::rememberDialogFolder(QString::fromLatin1(StoreDialog), file);
        LoadStoresXml(file);
    };
    connect(PopupStore->addAction(QStringLiteral("Load...")), &QAction::triggered, this, openStore);
    connect(PopupStore->addAction(QStringLiteral("Save As...")), &QAction::triggered, this, [this] {
        QString file = QFileDialog::getSaveFileName(
            this, QStringLiteral("Save As"), ombrix::dialogStartFolder(QString::fromLatin1(StoreDialog)), QString::fromLatin1(SetupXml::FileFilter));
        if (file.isEmpty())
            return;
        ombrix::rememberDialogFolder(QString::fromLatin1(StoreDialog), file);
        // A name with no extension gets ".xml": "news" is saved as "news.xml".
        if (QFileInfo(file).suffix().isEmpty())
            file += QStringLiteral(".xml");
        // Only the current tab is saved.
        SaveStoresXml(file, StillPages->currentIndex());
    });
    PopupStore->addSeparator();
    PopupStore->addAction(QStringLiteral("Cancel"));
    connect(StillPages, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupStore->popup(StillPages->mapToGlobal(pos)); });

    PopupNew = new QMenu(this);
    connect(PopupNew->addAction(QStringLiteral("New")), &QAction::triggered, this, &TMainForm::New1Click);
    connect(PopupNew->addAction(QStringLiteral("Load...")), &QAction::triggered, this, openStore);
    PopupNew->addAction(QStringLiteral("Cancel"));

    PopupMenu2 = new QMenu(this);
    connect(PopupMenu2->addAction(QStringLiteral("Rename...")), &QAction::triggered, this, &TMainForm::Rename2Click);
    connect(LogoPanele, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu2->popup(LogoPanele->mapToGlobal(pos)); });
}

void TMainForm::connectTake()
{
    // These callables are the take's only access to the window: it asks for confirmations, panels
    // and button states here and sets the buttons through them.
    take_->QueryChecked = [this] { return Query->isChecked(); };
    take_->ClockOnAir = [this] { return ClockOnAir(); };
    take_->ClockOff = [this] { clockOff(); };
    take_->AskExecute = [this] {
        // While the program stops for the session's end, every confirmation is answered No, so a
        // take never waits on a box nobody will see.
        if (closingForSession_) {
            qCWarning(lcAir) << "confirmation refused while the program stops";
            return false;
        }
        return ShowMessageForm(QStringLiteral("E X E C U T E ?"), mbYesNo, QStringLiteral("Warning"),
                               Qt::AlignHCenter, -1, -1, this) == mrYes;
    };
    // The take has logged the failure already; the operator is told in a box.
    take_->ShowError = [this](const QString& text) {
        if (!closingForSession_)
            ShowMessageForm(text, mbOk, QStringLiteral("Warning"), Qt::AlignHCenter, -1, -1, this);
    };
    // Takes started by automation, GPI or the sequencer, and failures while a box is open: the
    // operator sees the failure without anything waiting for an answer.
    take_->ShowNotice = [this](const QString& text) {
        if (!closingForSession_)
            ShowTimedNotice(text, TimedNoticeMs, this);
    };
    // Logo panels come in their fixed order 0 to 39; store panels come tab by tab, each sorted by
    // index.
    take_->Panels = [this](bool isLogo) {
        if (isLogo)
            return std::vector<TTitlePanel*>(LogoPanels.begin(), LogoPanels.end());
        return AllStorePanels();
    };
    take_->SetOnOffDown = [this](bool down) {
        QSignalBlocker block(OnOff);
        OnOff->setChecked(down);
    };
    take_->SetLogoButtonDown = [this](bool down) {
        QSignalBlocker block(LogoButton);
        LogoButton->setChecked(down);
    };
    take_->LogoButtonDown = [this] { return LogoButton->isChecked(); };
    take_->TransitionSettings = [this] { return Transitions->Settings(); };
    take_->SoundOwner = this;
    take_->DefaultCrawlData = [this] { return defMemory_; };
    // What a page cannot play shows in a warning that closes itself: a take from automation or a
    // GPI has nobody to answer a box, and the player goes on meanwhile.
    AnimationHooks().ShowTimedMessage = [this](const QString& text, int milliseconds) {
        // The hook may be called from any thread, so the window is created in a queued call on
        // this object's thread. destroyed_ is tested when the call runs, not when it was queued.
        QMetaObject::invokeMethod(this, [this, text, milliseconds] {
            if (closingForSession_ || destroyed_)
                return;
            auto* message = new TMSG_Window(text, milliseconds, this);
            message->setAttribute(Qt::WA_DeleteOnClose);
            message->show();
        }, Qt::QueuedConnection);
    };
}

TTitlePanel* TMainForm::makePanel(QWidget* parent, const QString& key, const QString& index, bool isLogo, int layer)
{
    // The constructor takes the height before the width.
    auto* panel = new TTitlePanel(parent, PanelHeight, PanelWidth, WordAvailable, layer, key, index, isLogo,
                                  IsOutputSD16x9());
    panel->resize(PanelWidth, PanelHeight);
    panel->SetGpiButtonVisible(GpiButtonsVisible);
    panel->SetClick([this](TTitlePanel* p) { ImageClick(p); }, [this](TTitlePanel* p) { ButtonClick(p); });
    panel->SetGpiClick([this](TTitlePanel* p) { GPI1Click(p); });
    // Store panels follow LogoPanels[0], whose mode btSetupClick and CtrlShiftZ set on every panel
    // alike. Logo panels, and panels made while LogoPanels[0] is still null, start in mode 0.
    panel->SetMode(isLogo || !LogoPanels[0] ? 0 : LogoPanels[0]->Mode());
    panel->SetConfirmBox(Query);
    panel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(panel, &QWidget::customContextMenuRequested, this,
            [this, panel](const QPoint& pos) { showPanelMenu(panel, panel->mapToGlobal(pos)); });
    // The panel's stored settings are read last, after the key, index and callbacks are set.
    panel->Settings().ReadRegistry();
    return panel;
}

// ---- stores -------------------------------------------------------------------------------------

QWidget* TMainForm::AddStore()
{
    auto* tab = new QWidget;
    // The tab is added first, so NewPage receives the index it will have and builds its registry
    // key from it.
    const int index = StillPages->addTab(tab, QStringLiteral("New Store"));
    NewPage(tab, index);
    StillPages->setCurrentIndex(index);
    return tab;
}

void TMainForm::NewPage(QWidget* Tab, int TabIndex)
{
    const QSize size(PanelWidth, PanelHeight);
    for (int n = 0; n < StoreLayout::StorePanelCount; ++n) {
        // Each panel gets the tab's key and its number 0 to 24 as its index, and the index decides
        // its place.
        TTitlePanel* panel = makePanel(Tab, storeKey(TabIndex), QString::number(n), false, StoreLayer);
        panel->setObjectName(QStringLiteral("Panel%1").arg(n));
        panel->move(StoreLayout::StorePanelPos(n, size));
        panel->show();
    }
}

int TMainForm::StoreCount() const
{
    return StillPages->count();
}

std::vector<TTitlePanel*> TMainForm::StorePanels(int Tab) const
{
    std::vector<TTitlePanel*> panels;
    QWidget* tab = StillPages->widget(Tab);
    if (!tab)
        return panels;
    // The panels are found among the tab's children each time. Their indexes are compared as
    // numbers, so "10" comes after "9".
    for (QObject* child : tab->children())
        if (auto* panel = qobject_cast<TTitlePanel*>(child))
            panels.push_back(panel);
    std::sort(panels.begin(), panels.end(), [](TTitlePanel* a, TTitlePanel* b) {
        return a->Settings().Index().toInt() < b->Settings().Index().toInt();
    });
    return panels;
}

void TMainForm::writeStoreValue(const QString& Name, qint32 Value)
{
    ombrix::RegistryKey key(QString::fromLatin1(RegistryBase));
    // A value is written only when it differs from the stored one, including when no value is
    // stored yet.
    if (key.readInteger(Name) != Value)
        key.writeInteger(Name, Value);
}

void TMainForm::New1Click()
{
    AddStore();
    // PageCount follows the number of tabs after each addition.
    writeStoreValue(QStringLiteral("PageCount"), StoreCount());
}

void TMainForm::Rename1Click()
{
    const int index = StillPages->currentIndex();
    if (index < 0)
        return;
    TStoreName dialog(QStringLiteral("Store Name"), StillPages->tabText(index), false, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    StillPages->setTabText(index, dialog.Text());
    // The name is stored under the tab's own key, for example Store1\TabName.
    ombrix::RegistryKey(storeRegistryKey(index)).writeString(QStringLiteral("TabName"), dialog.Text());
}

void TMainForm::Delete1Click()
{
    const int index = StillPages->currentIndex();
    if (index < 0)
        return;
    if (ShowMessageForm(QStringLiteral("Delete - ") + StillPages->tabText(index) + ".\rAre you sure ?", mbYesNo,
                        QStringLiteral("Warning"), Qt::AlignHCenter, -1, -1, this) != mrYes)
        return;
    const int count = StoreCount();
    // Deleting tab 1 of 4 removes Store1, then moves Store2 to Store1 and Store3 to Store2.
    // Missing keys are skipped, leaving the slot below empty.
    ombrix::RegistryKey::remove(storeRegistryKey(index));
    for (int j = index + 1; j < count; ++j)
        if (ombrix::RegistryKey::exists(storeRegistryKey(j)))
            moveRegistryKey(storeRegistryKey(j), storeRegistryKey(j - 1));

    // The panels of the later tabs now belong to the key one lower: they are made anew from it,
    // which also keeps anything they would still write away from the key they left.
    QWidget* gone = StillPages->widget(index);
    // The deleted tab's panels may no longer write, so nothing recreates the key that was just
    // removed.
    for (TTitlePanel* panel : StorePanels(index))
        panel->Settings().SetRegistryReady(false);
    StillPages->removeTab(index);
    // Deleting the tab widget deletes its panels with it.
    delete gone;
    // Each later tab now sits at index t. Its panels are stopped from writing, deleted and rebuilt
    // by NewPage from the moved key, and only panels with an existing file or a stream load an
    // image.
    for (int t = index; t < StoreCount(); ++t) {
        QWidget* tab = StillPages->widget(t);
        for (TTitlePanel* panel : StorePanels(t)) {
            panel->Settings().SetRegistryReady(false);
            delete panel;
        }
        NewPage(tab, t);
        for (TTitlePanel* panel : StorePanels(t))
            if (panelFileExists(panel->Settings().FileName()) || panel->Settings().IsStream())
                panel->LoadImage();
    }
    // At least one store always remains.
    if (StoreCount() == 0) {
        QWidget* first = AddStore();
        StillPages->setTabText(StillPages->indexOf(first), QStringLiteral("First Store"));
    }
    writeStoreValue(QStringLiteral("PageCount"), StoreCount());
}

void TMainForm::StillPagesChange(int Index)
{
    // Before the first activation, tab changes made while the window is built must not overwrite
    // the stored page.
    if (Index >= 0 && firstActivation_.Done())
        writeStoreValue(QStringLiteral("ActivePage"), Index);
}

void TMainForm::LogoPaneleChange(int Index)
{
    if (Index >= 0 && firstActivation_.Done())
        writeStoreValue(QStringLiteral("LogoActivePage"), Index);
}

void TMainForm::Rename2Click()
{
    const int index = LogoPanele->currentIndex();
    if (index < 0)
        return;
    TStoreName dialog(QStringLiteral("Group Name"), LogoPanele->tabText(index), false, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    LogoPanele->setTabText(index, dialog.Text());
    // Logo tab names are stored 1-based: tab 0 is "LogoPanel1".
    ombrix::RegistryKey(QString::fromLatin1(RegistryBase))
        .writeString(QStringLiteral("LogoPanel%1").arg(index + 1), dialog.Text());
}

// ---- panels -------------------------------------------------------------------------------------

void TMainForm::ImageClick(TTitlePanel* Panel)
{
    // The take decides what a click does, including whether to ask for confirmation.
    take_->ImageClick(Panel);
}

void TMainForm::ButtonClick(TTitlePanel* Panel)
{
    OpenPicture(Panel, true);
}

// Choose is true for the panel's button and for "Load...", which pick a file first. "Options..."
// passes false and needs an existing file or a stream.
void TMainForm::OpenPicture(TTitlePanel* Panel, bool Choose)
{
    if (!Panel)
        return;
    TPanelSettings& settings = Panel->Settings();
    if (!Choose && !panelFileExists(settings.FileName()) && !settings.IsStream())
        return;
    if (Choose) {
        // The dialog opens at the current file when it exists, otherwise at the folder last used
        // for panels.
        const QString start = panelFileExists(settings.FileName())
            ? ombrix::localPathFromStored(settings.FileName())
            : ombrix::dialogStartFolder(QString::fromLatin1(PanelDialog));
        const QString chosen = QFileDialog::getOpenFileName(this, QStringLiteral("Open"), start);
        if (chosen.isEmpty() || !QPointer<TTitlePanel>(Panel))
            return;
        // Each path sets the wait cursor once and restores it before every dialog and at the end,
        // so the overrides stay balanced.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        settings.SetFileName(chosen);
        ombrix::rememberDialogFolder(QString::fromLatin1(PanelDialog), chosen);
        // The defaults the position dialog stored for new clip panels, each only when present.
        const QString base = QString::fromLatin1(RegistryBase);
        ombrix::RegistryKey key(base);
        // Only stored values are applied, so a default that was never saved leaves the panel's own
        // setting alone.
        const auto integer = [&](const char* name, auto apply) {
            if (auto value = key.readInteger(QString::fromLatin1(name)))
                apply(*value);
        };
        integer("Title_XPos", [&](qint32 v) { settings.SetX(v); });
        integer("Title_YPos", [&](qint32 v) { settings.SetY(v); });
        integer("Title_Resize", [&](qint32 v) { settings.SetResize(v != 0); });
        integer("Title_ResizeWidth", [&](qint32 v) { settings.SetResizeWidth(v); });
        integer("Title_ResizeHeight", [&](qint32 v) { settings.SetResizeHeight(v); });
        integer("Title_Loop", [&](qint32 v) { settings.SetLoop(v != 0); });
        integer("Title_LastFrameOnAir", [&](qint32 v) { settings.SetLoopToEnd(v != 0); });
        integer("Title_AviAlpha", [&](qint32 v) { settings.SetAviWithAlpha(v != 0); });
        integer("Title_Revers", [&](qint32 v) { settings.SetRevers(v != 0); });
        integer("Title_Paused", [&](qint32 v) { settings.SetPaused(v != 0); });
        integer("Title_LastFrameTime", [&](qint32 v) { settings.SetLastFrameTime(v); });
        // For these two, a stored 0 sets the flag and any other value clears it.
        integer("Title_StayOnTop", [&](qint32 v) { settings.SetLayerFlag(v == 0); });
        integer("Title_Opaque", [&](qint32 v) { settings.SetMixing(v == 0); });
    } else {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    // A page is loaded without messages, only to take the output layer it was made for. A page
    // that fails to load keeps the panel's layer.
    if (upperSuffix(settings.FileName()) == QLatin1String("PGW")) {
        // A page knows the layer it was made for.
        TFailas page(nullptr, nullptr, OutputLayers[0].get());
        page.ShowMessages = false;
        page.SetWideScreen(IsOutputSD16x9());
        if (page.LoadPage(ombrix::localPathFromStored(settings.FileName())))
            settings.SetOutputLayer(int(page.Title->LayerNumber));
    }
    const QString ext = upperSuffix(settings.FileName());
    // The uppercase suffix chooses the dialog: MOV, MPG, MXF and streams get clip options; TXT,
    // DOC and DOCX get crawl settings; PGW, SWF and NEWS get none; everything else gets the
    // position dialog.
    const bool video = ext == QLatin1String("MOV") || ext == QLatin1String("MPG") || ext == QLatin1String("MXF")
        || settings.IsStream();
    const bool text = ext == QLatin1String("TXT") || ext == QLatin1String("DOC") || ext == QLatin1String("DOCX");
    const bool nothingMore = ext == QLatin1String("PGW") || ext == QLatin1String("SWF") || ext == QLatin1String("NEWS");
    if (!nothingMore) {
        // The dialogs are modal: no hourglass over them, and the panel may go while one is open.
        QApplication::restoreOverrideCursor();
        const QPointer<TTitlePanel> guard(Panel);
        if (video)
            EditPanelClipOptions(Panel);
        else if (text)
            EditPanelCrawlSettings(Panel);
        else
            // Pictures and sequences: their position and, for sequences, how they play.
            TXY::ShowPositionDialog(Panel, IsImageSequence(settings.FileName()), this);
        // If the panel went while its dialog was open, nothing is loaded and the cursor stays
        // restored.
        if (!guard)
            return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    Panel->LoadImage();
    QApplication::restoreOverrideCursor();
}

void TMainForm::EditPanelCrawlSettings(TTitlePanel* Panel)
{
    if (!Panel)
        return;
    const QPointer<TTitlePanel> guard(Panel);
    // The dialog starts from the default crawl record and then takes the panel's own record when
    // it parses.
    TCrawlForm dialog(this, defMemory_);
    if (const auto record = CrawlSettingsRecord::Parse(Panel->Settings().CrawlData()))
        dialog.LoadRecord(*record);
    if (dialog.exec() != QDialog::Accepted || !guard)
        return;
    // The record is written only on OK and only while the panel still exists.
    Panel->Settings().SetCrawlData(dialog.Record().ToBytes());
}

void TMainForm::EditPanelClipOptions(TTitlePanel* Panel)
{
    if (!Panel)
        return;
    const QPointer<TTitlePanel> guard(Panel);
    const TPanelSettings& current = Panel->Settings();
    TClipSettings clip = current.ClipSettings();
    // The dialog offers frame 12 until the panel has chosen one.
    if (clip.ShowFrame < 0)
        clip.ShowFrame = 12;
    // The layer number is clamped before it indexes OutputLayers. The dialog is told whether that
    // layer has a nonzero aspect ratio, and a missing layer counts as false.
    const int layerNumber = ProgramLayers::clamped(current.OutputLayerNumber());
    const TMemoryLayer* layer = OutputLayers[std::size_t(layerNumber)].get();
    TVideoProp dialog(this, clip, layer && layer->GetAspectRatio() != 0);
    if (dialog.exec() != QDialog::Accepted || !guard)
        return;
    Panel->Settings().SetClipSettings(dialog.Result());
}

void TMainForm::showPanelMenu(TTitlePanel* Panel, const QPoint& globalPos)
{
    // Only the panel is recorded here; the aboutToShow handler fills the items from it.
    popupPanel_ = Panel;
    PopupMenu->popup(globalPos);
}

void TMainForm::PopupMenuPopup(TTitlePanel* Panel)
{
    TTitlePanel* panel = Panel;
    if (!panel)
        return;
    popupPanel_ = panel;
    const TPanelSettings& settings = panel->Settings();
    // The layer submenu's title names the panel's layer, and its checked item matches it.
    const int layer = settings.OutputLayerNumber();
    LayerItem->setText(QStringLiteral("Layer (") + layerName(layer) + ")");
    for (int n = 0; n < ProgramLayers::Count; ++n) {
        LayerItems[std::size_t(n)]->setText(layerName(n));
        LayerItems[std::size_t(n)]->setChecked(n == layer);
    }
    const QString file = settings.FileName();
    const QString ext = upperSuffix(file);
    // Clear and Options need a file name. A comment can be edited for a panel with either a file
    // or notes.
    ClearItem->setEnabled(!file.isEmpty());
    OptionsItem->setEnabled(!file.isEmpty());
    EditCommentItem->setEnabled(!file.isEmpty() || !settings.Notes().isEmpty());
    // Pages and SWF files have no options dialog, so the item offers a reload instead.
    OptionsItem->setText(ext == QLatin1String("PGW") || ext == QLatin1String("SWF") ? QStringLiteral("Refresh")
                                                                                     : QStringLiteral("Options..."));
    HideLogoItem->setChecked(settings.HideLogo());
    GpiItem->setVisible(GpiButtonsVisible);
    // A GPI number of 0 or below means none is set.
    GpiItem->setText(settings.GpiNumber() <= 0 ? QStringLiteral("GPI...")
                                               : QStringLiteral("GPI %1 ...").arg(settings.GpiNumber()));
    // The aspect item appears only on an SD 16:9 output, and never for pages, SWF files or text.
    // It is checked when the panel's 16:9 flag is clear.
    AspectItem->setVisible(IsOutputSD16x9() && ext != QLatin1String("PGW") && ext != QLatin1String("SWF") &&
                           ext != QLatin1String("TXT"));
    AspectItem->setChecked(!settings.AspectRatio16x9());
    // Edit is offered only for an existing text, Word or page file. For pages it is greyed unless
    // the editor was found.
    const bool editable = panelFileExists(file) && (ext == QLatin1String("DOC") || ext == QLatin1String("DOCX") ||
                                               ext == QLatin1String("TXT") || ext == QLatin1String("PGW"));
    EditItem->setVisible(editable);
    EditItem->setEnabled(ext != QLatin1String("PGW") || btOmbrixEditor->isEnabled());
    // A sequence is a TGA or PNG file that IsImageSequence accepts. Such a file shows Explore,
    // which is greyed without Framescope, instead of Edit.
    const bool sequence = (ext == QLatin1String("TGA") || ext == QLatin1String("PNG")) && IsImageSequence(file);
    // A mixing level only means something for a sequence the player blends frame by frame.
    MixingItem->setVisible(sequence);
    if (sequence) {
        ExploreItem->setVisible(true);
        ExploreItem->setEnabled(!ombrix::findProgram(QStringLiteral("Framescope.exe")).isEmpty());
        EditItem->setVisible(false);
    } else {
        ExploreItem->setVisible(false);
    }
    const char* keyNames[] = {"Off", "Internal", "External", "Default"};
    // Key types above 3 are shown and checked as "Default".
    const int keyType = std::min<int>(settings.KeyType(), 3);
    KeyMenu->setTitle(QStringLiteral("Keyer Control (%1)").arg(QString::fromLatin1(keyNames[keyType])));
    for (int k = 0; k < 4; ++k)
        KeyItems[std::size_t(k)]->setChecked(k == keyType);
}

void TMainForm::warn(const QString& Text)
{
    // Every warning is logged, even when no box can be shown.
    qCWarning(lcAir).noquote() << Text;
    // Nobody answers a box while the program stops for a signal or the session's end.
    if (!closingForSession_)
        ShowMessageForm(Text, mbOk, QStringLiteral("Warning"), Qt::AlignHCenter, -1, -1, this);
}

void TMainForm::startProgramOrWarn(const QString& Program, const QStringList& Arguments)
{
    QString error;
    // The error text comes from startProgram.
    if (!ombrix::startProgram(Program, Arguments, &error))
        warn(error);
}

void TMainForm::btOmbrixEditorClick()
{
    // An output wider than 1024 starts the editor in its HD mode.
    startProgramOrWarn(QStringLiteral("OmbrixEditor.exe"),
                       {OutputWidth() > 1024 ? QStringLiteral("EDITHD") : QStringLiteral("EDIT")});
}

void TMainForm::MenuEditClick()
{
    if (!popupPanel_)
        return;
    // The stored name is converted to a local path before it is checked and used.
    const QString file = ombrix::localPathFromStored(popupPanel_->Settings().FileName());
    if (!panelFileExists(file))
        return;
    const QString ext = upperSuffix(file);
    if (ext == QLatin1String("PGW")) {
        startProgramOrWarn(QStringLiteral("OmbrixEditor.exe"),
                           {file, OutputWidth() > 1024 ? QStringLiteral("EDITHD") : QStringLiteral("EDIT")});
    } else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file))) {
        warn(QStringLiteral("Cannot open %1").arg(file));
    }
}

void TMainForm::FramescopeClick()
{
    if (popupPanel_)
        startProgramOrWarn(QStringLiteral("Framescope.exe"),
                           {ombrix::localPathFromStored(popupPanel_->Settings().FileName())});
}

// ---- title buttons ------------------------------------------------------------------------------

void TMainForm::AlphaClick(int Layer, bool Checked)
{
    // An invalid or missing layer is ignored.
    if (ProgramLayers::isValid(Layer) && OutputLayers[std::size_t(Layer)])
        OutputLayers[std::size_t(Layer)]->SetAlphaOutput(Checked ? 1 : 0);
}

void TMainForm::OnOffClick()
{
    take_->OnOffClick();
}

void TMainForm::LogoBtnClick(bool Down)
{
    take_->LogoBtnClick(Down);
}

// ---- activation, resizing, closing ---------------------------------------------------------------

void TMainForm::FormActivate()
{
    // Claim succeeds only once, so the panels load on the first activation and later activations
    // return here.
    if (destroyed_ || !firstActivation_.Claim())
        return;
    RaiseOnMessage(*this, QString::fromLatin1(AppMessageName));
    ombrix::WindowPlaces::Note(QString::fromLatin1(ombrix::WindowPlaces::Playout),
        ombrix::WindowPlaces::OuterFrame(frameGeometry(), geometry()));

    // Store panels whose file is gone, and that are not streams, lose their file and their on-air
    // flag. Loaded panels keep the on-air flag only when their layer really is on air.
    for (int t = 0; t < StoreCount(); ++t) {
        for (TTitlePanel* panel : StorePanels(t)) {
            TPanelSettings& settings = panel->Settings();
            if (panelFileExists(settings.FileName()) || settings.IsStream()) {
                panel->LoadImage();
                const TMemoryLayer* layer = settings.Layer();
                if (settings.OnAir() && !(layer && layer->GetOnAir()))
                    settings.SetOnAir(false);
            } else {
                settings.SetOnAir(false);
                settings.SetFileName(QString());
            }
        }
    }
    // Logos take no streams. A logo still marked on air becomes the take's current logo panel, so
    // the Logo button can take it off.
    for (TTitlePanel* logo : LogoPanels) {
        TPanelSettings& settings = logo->Settings();
        if (panelFileExists(settings.FileName())) {
            logo->LoadImage();
            if (settings.OnAir())
                take_->SetCurrentLogoPanel(logo);
        } else {
            settings.SetOnAir(false);
            settings.SetFileName(QString());
        }
    }
    update();
    // The clock thread resumes only once the panels have loaded.
    if (timeThread_)
        timeThread_->Resume();
    // The thumbnails just asked for and the take's page object are made first.
    remote_->OpenAutomationWhenTakesCanRun();
}


void TMainForm::layoutSides()
{
    QWidget* central = centralWidget();
    if (!central)
        return;
    // Before the window is shown the central widget may still be 0 wide, so the window's own size
    // stands in.
    const int w = central->width() > 0 ? central->width() : width();
    const int h = central->height() > 0 ? central->height() : height();
    // The control strip spans the bottom 130 pixels. The logo area sits at the right above it,
    // with a 4 pixel margin.
    Panel6->setGeometry(0, h - BottomPanelHeight, w, BottomPanelHeight);
    const int logoWidth = LogoPanele->width();
    Panel7->setGeometry(w - logoWidth - 4, 0, logoWidth + 4, Panel6->y());
    LogoPanele->setGeometry(2, 0, logoWidth, Panel7->height());
}

void TMainForm::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    layoutSides();
    FormResize();
}

void TMainForm::FormResize()
{
    if (StoreCount() == 0)
        return;
    // Growth is measured from the first store panel's current size, so each resize scales from
    // where the panels are now.
    const auto first = StorePanels(0);
    const QSize panel = first.empty() ? QSize(PanelWidth, PanelHeight) : first.front()->size();
    // The store tabs fill the space left of the logo area and above the strip, less 10 pixels, and
    // never go below 0.
    StillPages->setGeometry(StillPages->x(), StillPages->y(), std::max(0, Panel7->x() - 10),
                            std::max(0, Panel6->y() - 10));
    const int grow = StoreLayout::ResizeGrow(StillPages->size(), panel);
    // A window squeezed to nothing keeps panels of at least a few pixels.
    PanelWidth = std::max(16, panel.width() + grow);
    PanelHeight = std::max(16, panel.height() + grow);
    const QSize size(PanelWidth, PanelHeight);
    for (int t = 0; t < StoreCount(); ++t) {
        for (TTitlePanel* p : StorePanels(t)) {
            bool ok = false;
            // A panel whose index is not a number is placed at position 1.
            int n = p->Settings().Index().toInt(&ok);
            if (!ok)
                n = 1;
            p->SetPanelWidth(PanelWidth);
            p->SetPanelHeight(PanelHeight);
            p->resize(size);
            p->move(StoreLayout::StorePanelPos(n, size));
        }
    }
}

void TMainForm::mousePressEvent(QMouseEvent* event)
{
    // Presses that a child let pass (the tab bars and pages ignore the right button) reach here
    // too; the window's own menu belongs to its free area only, or it would open under the
    // menu of the panel or tab that was clicked.
    const QWidget* hit = childAt(event->position().toPoint());
    // Only right presses in the upper band of the window's free area open the new-store menu.
    if (event->button() == Qt::RightButton && event->position().y() < PopupNewLimit
        && (!hit || hit == centralWidget()))
        PopupNew->popup(event->globalPosition().toPoint());
    QMainWindow::mousePressEvent(event);
}

bool TMainForm::event(QEvent* event)
{
    // Media graph notifications arrive as this custom event and are consumed here.
    if (event->type() == TGraphNotifyEvent::EventType()) {
        WMGraphNotify(static_cast<TGraphNotifyEvent*>(event)->Message());
        return true;
    }
    return QMainWindow::event(event);
}

void TMainForm::WMGraphNotify(int Message)
{
    // Only the two audio slot messages are handled; every other message is dropped.
    const int slot = Message == MediaMessages::AudioSlot1 ? 1 : Message == MediaMessages::AudioSlot2 ? 2 : 0;
    if (slot == 0)
        return;
    // A page sound plays on its page's layer, not always layer 0: every layer with a sound in that
    // slot handles its events, so a looping sound is rewound wherever it plays.
    for (const auto& layer : OutputLayers)
        if (layer && layer->IsAudioOpen(slot))
            layer->HandleAudioEvents(slot);
}

void TMainForm::EndSession()
{
    closingForSession_ = true;
    // Nobody answers a box now, and none opens again (the play list keeps unsaved changes in a
    // recovery copy). A close already waiting in its question goes on once the box has gone (a
    // second close would be ignored while the first runs); otherwise this one closes.
    ombrix::refuseDialogs(this);
    close();
}

bool TMainForm::FormCloseQuery()
{
    // The close goes ahead only if the clock agrees.
    return clockCloseQuery();
}

bool TMainForm::releaseForClose()
{
    // playersReleased_ is set by the release callback, so the close it queues passes straight
    // through here.
    if (playersReleased_)
        return true;
    TLayerRelease every;
    every.Layer = TLayerRelease::AnyLayer;
    // When nothing is releasing and no player holds any layer, the close proceeds at once.
    if (!take_->Releasing() && PlayersToRelease(every) == 0)
        return true;
    // The players still write the layers the program closes after this window: they go first,
    // every layer at once, and the close comes back once they have, within QuitPlayerTimeoutMs
    // whatever they do and whether or not the control panel still reads the layers. Nothing
    // waits meanwhile.
    if (!releasingForClose_) {
        // This flag stops a second close from starting another release while the first one runs.
        releasingForClose_ = true;
        take_->ReleaseAllForClose(QuitPlayerTimeoutMs, [this] {
            releasingForClose_ = false;
            playersReleased_ = true;
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        });
    }
    return false;
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    if (!releaseForClose()) {
        event->ignore();
        return;
    }
    // A declined close releases again next time: players may have been opened meanwhile.
    playersReleased_ = false;
    // The clock may still refuse, and the event is then ignored.
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    // The destructor's later FormDestroy then returns at once.
    FormDestroy();
    // Queued, so a close that comes before the event loop runs still ends it.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void TMainForm::FormDestroy()
{
    if (destroyed_)
        return;
    // Set first, so a repeated call and any queued message shown later both stop.
    destroyed_ = true;
    // Before the keyer link goes: the clock's window step reconnects it.
    if (timeThread_)
        timeThread_->Terminate();
    // The automation thread is stopped and waited for before anything it could call goes away.
    if (remote_)
        remote_->Close();
    // Settings are written only after the clock thread and the remote control have stopped.
    WriteRegistry();
    // The crawl-data source and the message hook both capture this window, so they are cleared
    // here.
    TTitlePanel::SetDefaultCrawlDataSource({});
    AnimationHooks().ShowTimedMessage = {};
    // Nothing clears a layer at exit; running transitions end with their picture whole when the
    // take goes with the window.
}

// ---- settings -----------------------------------------------------------------------------------

void TMainForm::ReadRegistry()
{
    // The stored place is used only if it is usable. Otherwise a free place is found near the
    // screen's top left.
    const PlayoutSettings s = PlayoutSettings::ReadRegistry();
    // A stored place half under another main window of the show is taken as none.
    if (s.Placement
        && ombrix::WindowPlaces::StoredPlaceUsable(QString::fromLatin1(ombrix::WindowPlaces::Playout),
            ombrix::WindowPlaces::OuterFrame({}, *s.Placement))) {
        move(s.Placement->topLeft());
        resize(s.Placement->size());
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // A first start: the top left corner, where the control panel (top right) and the output
        // window (under it) leave the whole window visible; where another show's windows lie
        // there, the nearest place clear of them.
        const QRect available = screen->availableGeometry();
        move(ombrix::WindowPlaces::FreePlace(available, ombrix::WindowPlaces::OuterFrame({}, QRect(QPoint(), size())).size(),
            ombrix::WindowPlaces::OtherShows(), available.topLeft()));
    }
    if (s.PanelColor) {
        QPalette palette = Panel7->palette();
        // Stored as the other platform's 0x00BBGGRR.
        const auto c = quint32(*s.PanelColor);
        // The low byte is red: a stored 0x000000FF paints the area pure red.
        palette.setColor(QPalette::Window, QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)));
        Panel7->setAutoFillBackground(true);
        Panel7->setPalette(palette);
    }
    Query->setChecked(s.Query);
    // The stored clock preset is one less than clockPreset_, which createClock receives after this
    // function returns.
    clockPreset_ = s.TimeButton + 1;
    Transitions->Read(s);
    GpiButtonsVisible = s.GpiButtonsVisible;
    {
        QSignalBlocker block(LogoButton);
        // The Logo button starts down only when the setting says so and the logo layer exists and
        // really is on air.
        LogoButton->setChecked(s.Logo && OutputLayers[LogoLayer] && OutputLayers[LogoLayer]->GetOnAir());
    }
    {
        QSignalBlocker block(LogoPanele);
        // The tab is set without signals, so LogoPaneleChange does not run.
        LogoPanele->setCurrentIndex(s.LogoActivePage);
    }
    for (int n = 0; n < PlayoutSettings::LogoTabs; ++n)
        if (s.LogoPanelNames[std::size_t(n)])
            LogoPanele->setTabText(n, *s.LogoPanelNames[std::size_t(n)]);
    defMemory_ = s.DefMemory;
    // A crawl dialog made and dropped at once fills an empty default record with its own
    // defaults, so the first text item of a fresh installation crawls as the dialog shows it.
    { TCrawlForm defaults(this, defMemory_); }
    TTitlePanel::SetDefaultCrawlDataSource([this] { return defMemory_; });

    {
        // Building the stores must not write "ActivePage" back on every added tab.
        QSignalBlocker block(StillPages);
        // Tab 0 already exists from FormCreate, so only the later tabs are added. The panels read
        // their settings again once the tab's name is set, and get the current GPI button
        // visibility.
        for (int n = 0; n < int(s.StoreNames.size()); ++n) {
            if (n > 0)
                AddStore();
            if (s.StoreNames[n])
                StillPages->setTabText(n, *s.StoreNames[n]);
            for (TTitlePanel* panel : StorePanels(n)) {
                panel->Settings().ReadRegistry();
                panel->SetGpiButtonVisible(GpiButtonsVisible);
            }
        }
        // The active page is clamped to the existing tabs: a stored 7 with 3 stores gives 2, and a
        // negative value gives 0.
        StillPages->setCurrentIndex(std::clamp(s.ActivePage, 0, std::max(0, StoreCount() - 1)));
    }
    // The stored mode is applied to every logo panel and every store panel.
    for (TTitlePanel* logo : LogoPanels)
        if (logo)
            logo->SetMode(s.Tipas);
    for (int t = 0; t < StoreCount(); ++t)
        for (TTitlePanel* panel : StorePanels(t))
            panel->SetMode(s.Tipas);
}

void TMainForm::WriteRegistry()
{
    PlayoutSettings s;
    // "Left" and "Top" are the window's outer corner, as move() takes it back at the next start;
    // the client area's corner would put the window one title bar lower at every start. Without
    // a display the stored place stays as it was.
    const bool normal = (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) == 0;
    if (ombrix::WindowPlaces::Kept()) {
        s.Placement = normal ? QRect(pos(), size())
                             : QRect(normalGeometry().topLeft() - (geometry().topLeft() - pos()), normalGeometry().size());
        if (normal)
            ombrix::WindowPlaces::Note(QString::fromLatin1(ombrix::WindowPlaces::Playout),
                ombrix::WindowPlaces::OuterFrame(frameGeometry(), geometry()));
    }
    // The mode is stored from logo panel 0, which btSetupClick and CtrlShiftZ keep equal to every
    // other panel.
    s.Tipas = LogoPanels[0] ? LogoPanels[0]->Mode() : 0;
    s.Query = Query->isChecked();
    Transitions->Write(s);
    s.Logo = LogoButton->isChecked();
    s.GpiButtonsVisible = GpiButtonsVisible;
    s.DefMemory = defMemory_;
    if (!s.WriteRegistry())
        qCWarning(lcAir, "some settings could not be written");
}

// ---- remote control -----------------------------------------------------------------------------

namespace {

PlayListFactory& playListFactory()
{
    // A function-local static, so SetPlayListFactory can install the factory before any window
    // exists, and every window shares it.
    static PlayListFactory factory;
    return factory;
}

} // namespace

void TMainForm::openRemote()
{
    KeyerStatus = new QLabel(this);
    statusBar()->addWidget(KeyerStatus);
    AutomationStatus = new QLabel(this);
    statusBar()->addWidget(AutomationStatus);
    // The remote control reaches the window only through link_ and gets the retry clock given to
    // the constructor.
    remote_ = new RemoteControl(link_, this, retryClock_);
    const QString key = QString::fromLatin1(RegistryBase);
    // The keyer and automation ports are read from values under RegistryBase.
    remote_->Open(RemoteControl::PortSetting(key, KeyerPortValue), RemoteControl::PortSetting(key, AutomationPortValue),
                  IsOutputSD16x9());
}

std::vector<TTitlePanel*> TMainForm::AllStorePanels() const
{
    std::vector<TTitlePanel*> panels;
    for (int t = 0; t < StoreCount(); ++t) {
        const auto store = StorePanels(t);
        panels.insert(panels.end(), store.begin(), store.end());
    }
    return panels;
}

std::vector<TTitlePanel*> TMainForm::AllLogoPanels() const
{
    std::vector<TTitlePanel*> panels;
    for (TTitlePanel* logo : LogoPanels)
        if (logo)
            panels.push_back(logo);
    return panels;
}

bool TMainForm::ClockOnAir() const
{
    // Without a clock thread the clock is never on air.
    return timeThread_ && timeThread_->ClockOnAir();
}

void TMainForm::btSetupClick()
{
    TdSetup dialog(this, OutputWidth() == 1920);
    // Logo panel 0 stands for every panel's mode, or 0 without it.
    const int mode = LogoPanels[0] ? LogoPanels[0]->Mode() : 0;
    dialog.SetPanelMode(mode);
    dialog.btShow->setChecked(GpiButtonsVisible);
    if (dialog.exec() != QDialog::Accepted)
        return;
    GpiButtonsVisible = dialog.btShow->isChecked();
    ombrix::RegistryKey key(QString::fromLatin1(RegistryBase));
    if (GpiButtonsVisible)
        key.writeInteger(QStringLiteral("GPIBtnShow"), 1); // a Boolean: present means shown
    else
        key.deleteValue(QStringLiteral("GPIBtnShow"));
    const int newMode = dialog.PanelMode();
    // Every store and logo panel gets the new GPI visibility and mode; null logo slots are
    // skipped.
    auto apply = [this, newMode](TTitlePanel* panel) {
        if (!panel)
            return;
        panel->SetGpiButtonVisible(GpiButtonsVisible);
        panel->SetMode(newMode);
    };
    for (int t = 0; t < StoreCount(); ++t)
        for (TTitlePanel* panel : StorePanels(t))
            apply(panel);
    for (TTitlePanel* logo : LogoPanels)
        apply(logo);
}

void TMainForm::GPI1Click(TTitlePanel* Panel)
{
    if (!Panel)
        return;
    std::vector<TTitlePanel*> all = AllStorePanels();
    const std::vector<TTitlePanel*> logos = AllLogoPanels();
    all.insert(all.end(), logos.begin(), logos.end());
    // The GPI form receives the chosen panel together with every store and logo panel.
    TGPIForm::ChooseFor(Panel, all, this);
    StillPages->setFocus();
}

void TMainForm::Transparent1Click(TTitlePanel* Panel)
{
    if (!Panel)
        return;
    const QPointer<TTitlePanel> guard(Panel);
    TTransparentForm form(this);
    form.SetLevel(Panel->Settings().MasterAlpha());
    form.adjustSize();
    // The level dialog is centred on the mouse pointer.
    form.move(QCursor::pos() - QPoint(form.width() / 2, form.height() / 2));
    // The level is written only on OK and only while the panel still exists.
    if (form.exec() == QDialog::Accepted && guard)
        Panel->Settings().SetMasterAlpha(form.Level());
}

void TMainForm::SetPlayListFactory(PlayListFactory Factory)
{
    playListFactory() = std::move(Factory);
}

void TMainForm::btPlayListClick()
{
    if (!playListFactory()) {
        qCInfo(lcAir, "no play list is installed; the play-list command does nothing");
        return;
    }
    ombrix::RegistryKey key(QString::fromLatin1(RegistryBase));
    const QString file = key.readString(QStringLiteral("Sequencer")).value_or(QString());
    // A missing SequencerType, or "0", means the list does not run at its times.
    const bool runAtTime = key.readString(QStringLiteral("SequencerType")).value_or(QStringLiteral("0")) != "0";
    // The button shows pressed from before Exec until Exec returns.
    btPlayList->setDown(true);
    std::unique_ptr<IPlayList> list = playListFactory()(this);
    if (list) {
        // The current logo panel is passed only while Logo is down. The callback holds a QPointer,
        // so a take the sequencer asks for after the window has gone is dropped.
        list->Exec(file, LogoButton->isChecked() ? take_->CurrentLogoPanel() : nullptr, runAtTime,
            [form = QPointer<TMainForm>(this)](QObject* sender) {
                if (form)
                    form->Remote().SequencerTake(sender);
            });
        // The list's file and run mode are stored after it runs, as the start values for the next
        // time.
        key.writeString(QStringLiteral("Sequencer"), list->FileName());
        key.writeString(QStringLiteral("SequencerType"), list->RunAtTime() ? QStringLiteral("1") : QStringLiteral("0"));
    }
    btPlayList->setDown(false);
}

// ---- keyboard -----------------------------------------------------------------------------------

void TMainForm::buildActions()
{
    // Each action is a window-wide shortcut on this form, named and labelled as given.
    const auto action = [this](const char* name, const QKeySequence& keys, auto handler) {
        auto* a = new QAction(QString::fromLatin1(name), this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, handler);
        addAction(a);
        return a;
    };
    AltA = action("AltA", QKeySequence(Qt::ALT | Qt::Key_A), [this] {
        QWidget* focus = QApplication::focusWidget();
        // The buttons on a panel are its children; Alt+A on one takes the panel.
        if (auto* panel = focus ? qobject_cast<TTitlePanel*>(focus->parentWidget()) : nullptr;
            panel && qobject_cast<QPushButton*>(focus))
            ImageClick(panel);
    });
    AltG = action("AltG", QKeySequence(Qt::ALT | Qt::Key_G), [this] { link_.TitlesOff(true); });
    CtrlShiftZ = action("CtrlShiftZ", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [this] {
        // The mode cycles 0 → 1 → 2 → 0, starting from logo panel 0.
        const int mode = ((LogoPanels[0] ? LogoPanels[0]->Mode() : 0) + 1) % 3;
        for (TTitlePanel* logo : LogoPanels)
            if (logo)
                logo->SetMode(mode);
        for (int t = 0; t < StoreCount(); ++t)
            for (TTitlePanel* panel : StorePanels(t))
                panel->SetMode(mode);
    });
    RunSequencer = action("RunSequencer", QKeySequence(Qt::ALT | Qt::Key_S), [this] { btPlayListClick(); });
    const auto focusStores = [this] {
        if (QWidget* tab = StillPages->currentWidget())
            tab->setFocus();
    };
    CtrLHome = action("CtrLHome", QKeySequence(Qt::CTRL | Qt::Key_Home), focusStores);
    Action1 = action("CtrlEnd", QKeySequence(Qt::CTRL | Qt::Key_End), focusStores);
}

// ---- set-up XML ---------------------------------------------------------------------------------

bool TMainForm::SaveStoresXml(const QString& FileName, int Tab)
{
    // An out-of-range tab fails without a message.
    if (Tab < 0 || Tab >= StoreCount())
        return false;
    std::vector<const TPanelSettings*> panels;
    for (TTitlePanel* panel : StorePanels(Tab))
        panels.push_back(&panel->Settings());
    QString error;
    if (!SetupXml::Save(FileName, StillPages->tabText(Tab), panels, &error)) {
        warn(error);
        return false;
    }
    return true;
}

bool TMainForm::LoadStoresXml(const QString& FileName)
{
    const SetupXml::LoadResult result = SetupXml::Load(FileName);
    // A failure with no error text returns false without a box.
    if (!result.ok()) {
        if (!result.Error.isEmpty())
            warn(result.Error);
        return false;
    }
    const QSize size(PanelWidth, PanelHeight);
    // Each sheet becomes a new tab after the existing ones. PageCount is written as each tab is
    // added.
    for (const SetupXml::Sheet& sheet : result.Sheets) {
        auto* tab = new QWidget;
        const int index = StillPages->addTab(tab, QStringLiteral("New Store"));
        StillPages->setCurrentIndex(index);
        writeStoreValue(QStringLiteral("PageCount"), StoreCount());
        if (sheet.Name) {
            StillPages->setTabText(index, *sheet.Name);
            ombrix::RegistryKey(storeRegistryKey(index)).writeString(QStringLiteral("TabName"), *sheet.Name);
        }
        for (const QDomElement& title : sheet.Titles) {
            // The element's index sets the panel's key, name and position.
            const int n = SetupXml::IndexOf(title);
            TTitlePanel* panel = makePanel(tab, storeKey(index), QString::number(n), false, StoreLayer);
            // The GPI button is hidden while the XML is read and then follows the panel's own
            // stored flag, not GpiButtonsVisible.
            panel->SetGpiButtonVisible(false);
            panel->Settings().ReadXml(title);
            panel->SetGpiButtonVisible(panel->Settings().GpiButtonVisible());
            panel->setObjectName(QStringLiteral("Panel%1").arg(n));
            panel->move(StoreLayout::StorePanelPos(n, size));
            panel->show();
        }
        // Images load only once every panel of the sheet exists.
        for (TTitlePanel* panel : StorePanels(index))
            panel->LoadImage();
    }
    return true;
}

} // namespace air
