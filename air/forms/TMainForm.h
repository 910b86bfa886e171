// The playout program's main window: tabs of page stores (25 panels each), four tabs of logo
// panels, the transition controls and the buttons that take titles and the logo off. A click on a
// panel takes it through TTake; the window only builds the controls, keeps the stores in order
// and hands its state to the take.
#pragma once

#include "air/take/TTake.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <cstdint>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QSpinBox;
class QTabWidget;
class TTitlePanel;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* Title = "Ombrix Air";
    static constexpr const char* AppMessageName = "OmbrixAir";
    static constexpr const char* InstanceMutexName = "OmbrixAirMutexDecklink";
    static constexpr const char* RegistryBase = "\\Software\\Ombrix\\Ombrix Air";
    // Right clicks above this line (the stores) open the "New" menu.
    static constexpr int PopupNewLimit = 466;

    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // The first activation's work, once; later calls do nothing.
    void FormActivate();
    bool IsActivated() const { return activated_; }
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
    // Prepares the panel menu for Panel (the panel a right click opened it on).
    void PopupMenuPopup(TTitlePanel* Panel);
    void btOmbrixEditorClick();
    void MenuEditClick();
    void FramescopeClick();

    // Transition controls and title buttons.
    void RadioButtonClick();
    void cbWipeChange(int Index);
    void TransitionTimeChange(int Position);
    void AlphaClick(int Layer, bool Checked);
    void OnOffClick();
    void LogoBtnClick(bool Down);

    void FormResize();

    TTake& Take() { return *take_; }

    // Fields.
    std::uint8_t KeyerDefault = 4;
    std::uint8_t TransitionType = 0;
    bool GpiButtonsVisible = true;
    int PanelWidth = 0;
    int PanelHeight = 0;
    QString LastFolder;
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
    std::array<QCheckBox*, 4> cbLayerAlpha {};
    QRadioButton* rbCut = nullptr;
    QRadioButton* rbBlinds = nullptr;
    QRadioButton* rbMosaic = nullptr;
    QRadioButton* rbWipe = nullptr;
    QComboBox* cbWipe = nullptr;
    QSpinBox* Kv1 = nullptr;
    QSpinBox* Kv2 = nullptr;
    QSpinBox* CutTime = nullptr;
    QScrollBar* TransitionTime = nullptr;
    QLabel* TransitionTimeLabel = nullptr;
    QCheckBox* Query = nullptr;
    QPushButton* OnOff = nullptr;
    QPushButton* LogoButton = nullptr;
    QMenu* PopupMenu = nullptr;
    QMenu* PopupStore = nullptr;
    QMenu* PopupNew = nullptr;
    QMenu* PopupMenu2 = nullptr;
    // Items of the panel menu that PopupMenuPopup prepares for the panel it opens on.
    QAction* LayerItem = nullptr;
    std::array<QAction*, 4> LayerItems {};
    QAction* ClearItem = nullptr;
    QAction* OptionsItem = nullptr;
    QAction* EditCommentItem = nullptr;
    QAction* HideLogoItem = nullptr;
    QAction* AspectItem = nullptr;
    QAction* EditItem = nullptr;
    QAction* ExploreItem = nullptr;
    QMenu* KeyMenu = nullptr;
    std::array<QAction*, 4> KeyItems {};

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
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
    void OnAppMessage(quint32 Id, const QString& Name, quintptr WParam, qintptr LParam);
    void WMGraphNotify(int Message);
    void showPanelMenu(TTitlePanel* Panel, const QPoint& globalPos);
    void writeStoreValue(const QString& Name, qint32 Value);
    void warn(const QString& Text);
    void startProgramOrWarn(const QString& Program, const QStringList& Arguments);
    StillTransitionSettings transitionSettings() const;

    TTake* take_ = nullptr;
    QPointer<TTitlePanel> popupPanel_;
    bool activated_ = false;
    bool destroyed_ = false;
    bool closingForSession_ = false;
    quint32 appMessageId_ = 0;

};
