// The playout program's main window: tabs of page stores (25 panels each), four tabs of logo
// panels, the transition controls and the buttons that take titles and the logo off. A click on a
// panel takes it through TTake; the window only builds the controls, keeps the stores in order
// and hands its state to the take. GPI contacts, serial codes, the automation and the keyer link
// are the remote control's (air/remote/RemoteControl.h), which reaches the window through
// IPlayoutWindow (PlayoutWindowLink); the transition controls are TransitionControls.
#pragma once

#include "air/forms/PlayoutWindowLink.h"
#include "air/forms/TransitionControls.h"
#include "air/sequencer/IPlayList.h"
#include "air/take/TTake.h"
#include "medialib/forms/FirstActivation.h"
#include "platform/system/SettingsKeys.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class QGridLayout;
class RemoteControl;
namespace ombrix {
class ClockSource;
}
class TClockTimer;
class TTimeThread;
class TTitlePanel;
struct PlayoutSettings;

namespace air {

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* Title = "Ombrix Air";
    static constexpr const char* AppMessageName = "OmbrixAir";
    static constexpr const char* InstanceMutexName = "OmbrixAirMutexDecklink";
    static constexpr const char* RegistryBase = ombrix::SettingsKeys::Playout;
    // The names the file dialogs keep their folders under (see DialogFolders.h): a panel's
    // "Open" (Load on an empty panel), and the stores' "Load..." and "Save As...".
    static constexpr const char* PanelDialog = "Panel";
    static constexpr const char* StoreDialog = "Stores";
    // Right clicks above this line (the stores) open the "New" menu.
    static constexpr int PopupNewLimit = 466;
    // Ports of the automation server and the keyer link, for installations (and tests) that
    // cannot use the usual ones; 0 for the automation port picks a free one.
    static constexpr const char* AutomationPortValue = ombrix::SettingsKeys::AutomationPort;
    static constexpr const char* KeyerPortValue = ombrix::SettingsKeys::KeyerPort;

    // RetryClock: what the retries of the keyer link and of a busy automation port are timed on
    // (the system's clock when null); tests move their own.
    explicit TMainForm(QWidget* parent = nullptr, const ombrix::ClockSource* RetryClock = nullptr);
    ~TMainForm() override;

    // The first activation's work, once; later calls do nothing.
    void FormActivate();
    bool IsActivated() const { return firstActivation_.Done(); }
    // The session ends or the process is told to stop: close without any question.
    void EndSession();

    // Stores.
    QWidget* AddStore();
    int StoreCount() const;
    // The 25 panels of store tab Tab (empty for a tab that does not exist).
    std::vector<TTitlePanel*> StorePanels(int Tab) const;
    TTitlePanel* LogoPanel(int N) const { return N >= 0 && N < int(LogoPanels.size()) ? LogoPanels[std::size_t(N)] : nullptr; }
    void New1Click();
    void Rename1Click();
    void Delete1Click();
    void StillPagesChange(int Index);
    void LogoPaneleChange(int Index);
    void Rename2Click();

    // Panels.
    void ImageClick(TTitlePanel* Panel);
    void ButtonClick(TTitlePanel* Panel);
    void OpenPicture(TTitlePanel* Panel, bool Choose);
    // The crawl settings of a text panel and the clip options of a video panel, each in its modal
    // dialog; OK writes them to the panel, Cancel leaves it as it was.
    void EditPanelCrawlSettings(TTitlePanel* Panel);
    void EditPanelClipOptions(TTitlePanel* Panel);
    // Prepares the panel menu for Panel (the panel a right click opened it on).
    void PopupMenuPopup(TTitlePanel* Panel);
    void btOmbrixEditorClick();
    void MenuEditClick();
    void FramescopeClick();

    // Title buttons.
    void AlphaClick(int Layer, bool Checked);
    void OnOffClick();
    void LogoBtnClick(bool Down);

    void FormResize();

    TTake& Take() { return *take_; }

    // Remote control: the keyer link, the automation port and the GPI and serial commands
    // (air/remote/RemoteControl.h), open from construction until the window is destroyed; the
    // automation port from the first activation, once a take can run at once.
    RemoteControl& Remote() { return *remote_; }

    // What the remote control reaches of the window (through PlayoutWindowLink) and the take asks.
    std::vector<TTitlePanel*> AllStorePanels() const;
    std::vector<TTitlePanel*> AllLogoPanels() const;
    bool ClockOnAir() const;
    void TakeClockOff() { clockOff(); }

    // The play list comes with the sequencer; until one is installed the button only logs.
    static void SetPlayListFactory(PlayListFactory Factory);
    void btPlayListClick();
    // "Setup": the panels' button and the GPI buttons.
    void btSetupClick();
    // The panel menu's "GPI..." and "Mixing Level...".
    void GPI1Click(TTitlePanel* Panel);
    void Transparent1Click(TTitlePanel* Panel);

    // Set-up XML of single stores.
    bool SaveStoresXml(const QString& FileName, int Tab);
    bool LoadStoresXml(const QString& FileName);

    // The on-air clock (TMainFormClock.cpp): the clock button shows the clock's value and takes it
    // on and off air, six preset buttons load the stored clocks, the timer panel drives the
    // stopwatch. Everything here runs on the window's thread.
    static constexpr int ClockPresets = 6;
    TTimeThread* TimeThread() const { return timeThread_; }
    void TimeButtonClick();
    // Preset N (1..6).
    void TimeBtnClick(int N);
    void Settings1Click();
    // The clock's after-load step; runs inside its load, with the clock's lock held.
    void AfterClockLoad(TClockTimer& Clock);
    void SetTimerStopped(bool Value);
    void TimerResetButtonClick();
    void TimerBackButtonClick();
    void TimerForwardButtonClick();
    void TimerRunButtonClick();
    void TimerStopButtonClick();
    // The window's part of each clock pass: the clock button's caption, the alpha boxes, the
    // window's caption and the keyer link's reconnection.
    void ClockStep(const QString& Caption);
    // The registry key of preset N.
    static QString ClockKey(int N);
    QPushButton* TimeButton = nullptr;
    std::array<QPushButton*, ClockPresets> TimeBtns {};
    QWidget* TimerPanel = nullptr;
    QPushButton* TimerStopButton = nullptr;
    QAction* Settings1 = nullptr;
    bool TimerStopped = false;

    // Keyboard actions.
    QAction* AltA = nullptr;
    QAction* AltG = nullptr;
    QAction* CtrlShiftZ = nullptr;
    QAction* RunSequencer = nullptr;
    QAction* CtrLHome = nullptr;
    QAction* Action1 = nullptr;

    // Fields.
    std::uint8_t KeyerDefault = 4;
    bool GpiButtonsVisible = true;
    int PanelWidth = 0;
    int PanelHeight = 0;
    QString EditorPath;
    bool WordAvailable = false;
    std::array<TTitlePanel*, 40> LogoPanels {};

    // Controls.
    QTabWidget* StillPages = nullptr;
    QTabWidget* LogoPanele = nullptr;
    QWidget* Panel6 = nullptr;
    QWidget* Panel7 = nullptr;
    QLabel* AspectRatioLabel = nullptr;
    QPushButton* btOmbrixEditor = nullptr;
    QPushButton* btSetup = nullptr;
    QPushButton* btExit = nullptr;
    QPushButton* btPlayList = nullptr;
    std::array<QCheckBox*, ProgramLayers::Count> cbLayerAlpha {};
    std::unique_ptr<TransitionControls> Transitions;
    QCheckBox* Query = nullptr;
    QPushButton* OnOff = nullptr;
    QPushButton* LogoButton = nullptr;
    QMenu* PopupMenu = nullptr;
    QMenu* PopupStore = nullptr;
    QMenu* PopupNew = nullptr;
    QMenu* PopupMenu2 = nullptr;
    // Items of the panel menu that PopupMenuPopup prepares for the panel it opens on.
    QAction* LayerItem = nullptr;
    std::array<QAction*, ProgramLayers::Count> LayerItems {};
    QAction* ClearItem = nullptr;
    QAction* OptionsItem = nullptr;
    QAction* EditCommentItem = nullptr;
    QAction* HideLogoItem = nullptr;
    QAction* AspectItem = nullptr;
    QAction* EditItem = nullptr;
    QAction* ExploreItem = nullptr;
    QAction* MixingItem = nullptr;
    QAction* GpiItem = nullptr;
    QMenu* KeyMenu = nullptr;
    // The status bar's first panel: the control panel's keyer type.
    QLabel* KeyerStatus = nullptr;
    // Beside it: the automation port, while it cannot listen.
    QLabel* AutomationStatus = nullptr;
    std::array<QAction*, 4> KeyItems {};

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void FormCreate();
    bool FormCloseQuery();
    void FormDestroy();
    void NewPage(QWidget* Tab, int TabIndex);
    TTitlePanel* makePanel(QWidget* parent, const QString& storeKey, const QString& index, bool isLogo, int layer);
    void buildControls();
    void buildMenus();
    void connectTake();
    void layoutSides();
    void WMGraphNotify(int Message);
    void showPanelMenu(TTitlePanel* Panel, const QPoint& globalPos);
    void writeStoreValue(const QString& Name, qint32 Value);
    void warn(const QString& Text);
    void startProgramOrWarn(const QString& Program, const QStringList& Arguments);
    void buildActions();
    void ReadRegistry();
    void WriteRegistry();
    void openRemote();
    // The clock's controls in the bottom panel's grid at Row, and the thread with its presets.
    void buildClockControls(QGridLayout* Grid, int Row);
    void createClock(int Preset);
    void setTimerStoppedLocked(bool Value);
    // The close's question about a clock on air; false keeps the window open.
    bool clockCloseQuery();
    // True once no player is left to close; else starts closing them and closes the window again
    // when they have gone.
    bool releaseForClose();
    bool releasingForClose_ = false;
    bool playersReleased_ = false;
    void clockOff();

    TTake* take_ = nullptr;
    PlayoutWindowLink link_ {*this};
    QPointer<TTitlePanel> popupPanel_;
    FirstActivation firstActivation_ {*this, [this] { FormActivate(); }};
    bool destroyed_ = false;
    bool closingForSession_ = false;
    RemoteControl* remote_ = nullptr;
    const ombrix::ClockSource* retryClock_ = nullptr;
    QByteArray defMemory_;
    TTimeThread* timeThread_ = nullptr;
    int clockPreset_ = 1;

};

} // namespace air
