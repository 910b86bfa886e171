// The control panel's main window: it owns the output device and the five video layers, shows a
// live view of the output and a row of layer panels, and runs the refresh thread, the GPI thread
// and the keyer-type server. The window is thin: compositing lives in TOutputCompositor, the
// output in TDecklinkDevice, the layers in TMemoryLayer.
#pragma once

#include "controlpanel/output/TOutputCompositor.h"
#include "medialib/forms/FirstActivation.h"

#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QWidget>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

class QAction;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class TDecklinkDevice;
class TGPIThread;
class TKeyerServer;
class TMemoryLayer;
class LayerQueue;
namespace controlpanel {

class TMainForm;
class TOutputWindow;

// One layer's panel in the info row; its tag is the layer number.
class TLayerPanel : public QLabel {
    Q_OBJECT
public:
    TLayerPanel(int Tag, QWidget* parent);
    int Tag() const { return tag_; }
    // Changes the colours only when they differ, so a refresh does not repaint for nothing.
    void SetColours(std::uint32_t Panel, std::uint32_t Font);

signals:
    void clicked(int Tag);
    void doubleClicked(int Tag);
    void renameRequested(int Tag);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    int tag_;
    std::uint32_t panel_ = 0xFFFFFFFF;
    std::uint32_t font_ = 0xFFFFFFFF;
};

// The output view: a checkerboard background, the compositor's latest picture scaled into the
// widget, and the "Output Disabled" overlay. Dragging it moves the window.
class TOutputView : public QWidget {
    Q_OBJECT
public:
    TOutputView(TMainForm* Form, QWidget* parent);
    void SetBitmapSize(int Width, int Height);
    int BitmapWidth() const { return bitmapWidth_; }
    int BitmapHeight() const { return bitmapHeight_; }
    void SetScale(double X, double Y);
    double ScaleX() const { return scaleX_; }
    double ScaleY() const { return scaleY_; }
    void SetSmooth(bool Smooth) { smooth_ = Smooth; }
    bool Smooth() const { return smooth_; }
    void SetOutputDisabledVisible(bool Visible);
    bool OutputDisabledVisible() const { return outputDisabledVisible_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TMainForm* form_;
    QImage outputDisabled_;
    int bitmapWidth_ = 720;
    int bitmapHeight_ = 576;
    double scaleX_ = 1.0;
    double scaleY_ = 1.0;
    bool smooth_ = false;
    bool outputDisabledVisible_ = false;
    bool dragging_ = false;
    QPoint dragOffset_;
};

// "Layer Name": the two names of one layer.
class TLayerName : public QDialog {
    Q_OBJECT
public:
    explicit TLayerName(QWidget* parent = nullptr);
    QLineEdit* LayerName = nullptr;
    QLineEdit* ShortName = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
};

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int LayerCount = ProgramLayers::OutputCount;
    static constexpr int InfoPanelHeight = 100;
    static constexpr int DebugPanelHeight = 120;
    static constexpr const char* AppMessageName = "OmbrixLayer";
    static constexpr const char* LayerPrefix = "OmbrixMap";
    static constexpr const char* Title = "Ombrix Control Panel";

    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // The first activation's work, once; later calls do nothing.
    void FormActivate();
    bool IsActivated() const { return firstActivation_.Done(); }

    // The device's frame handler (card thread).
    void RenderOutputFrame(TDecklinkDevice* Device, std::uint8_t* Buffer);
    void AfterChangeDevice(TDecklinkDevice* Device);
    void ChangeKeyType(TDecklinkDevice* Device);
    void RefreshView();
    // A lasting problem the operator must see: logged and shown in the window's status line.
    void ShowStatus(const QString& Text);
    QString StatusText() const;
    // The output card's own word on the output (a sink that failed, or one that shows nothing),
    // kept at the right of the status line while it lasts.
    void ShowOutputNote();

    void ShowOutputSize(int Width, int Height, bool Aspect);
    void ShowFormatLabel(int Width, bool Aspect);
    void SetTrayRed(bool Red);
    void LoadSetup(const QString& FileName, bool Quiet);
    // ByHand: the operator asked for it and hears of a failure in a box; else the log says it.
    void SaveSetup(const QString& FileName, bool ByHand);
    void FormResize();

    // Commands.
    void EnableOutputClick();
    void ScreenOffClick();
    void ButtonClearClick(int Layer);
    void PanelClick(int Layer);
    void RenameLayerClick(int Layer);
    void Show1Click();
    void Zoom11Click();
    void Zoom12Click();
    void ActionDeviceExecute();
    void GPIDevice1Click();
    void ActionDebugExecute();
    void Label2Click();
    void btCloseClick();
    // The session ends (or the process is told to stop): close without the question, and without
    // any box on the way out.
    void EndSession();

    // Fields.
    std::array<std::unique_ptr<TMemoryLayer>, LayerCount> Layers;
    std::unique_ptr<TDecklinkDevice> Device;
    int FrameWidth = 720;
    int FrameHeight = 576;
    bool FrameAspect = false;
    QString KeyerText;
    bool TrayRed = false;
    QPointer<QWidget> SetupForm;
    std::unique_ptr<TGPIThread> GpiThread;
    QPointer<TKeyerServer> ServerSocket;
    TOutputCompositor Compositor;
    // The desktop window the output pipeline's video sink draws into (X11 only; null elsewhere).
    std::unique_ptr<TOutputWindow> OutputWindow;

    // Controls.
    TOutputView* Image32 = nullptr;
    QWidget* InfoPanel = nullptr;
    std::array<TLayerPanel*, LayerCount> LayerPanel {};
    QLabel* AspectRatioLabel = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* KeyTypeLabel = nullptr;
    QLabel* OutputNote = nullptr; // made with the first note
    QCheckBox* ScreenOff = nullptr;
    std::array<QPushButton*, ProgramLayers::Count> ButtonClear {};
    QMenu* PopupMenu1 = nullptr;
    QSystemTrayIcon* TrayIcon1 = nullptr;
    QAction* ActionDevice = nullptr;
    QAction* ActionEnableOutput = nullptr;
    QAction* ActionGpiSettings = nullptr;
    QAction* ActionShowHide = nullptr;
    QAction* ActionZoom11 = nullptr;
    QAction* ActionZoom12 = nullptr;
    QAction* ActionDebug = nullptr;
    QAction* ActionClose = nullptr;

    void FormMouseWheel(int Delta);

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildActions();
    bool FormCloseQuery();
    void FormDestroy();
    void PopupMenu1Popup();
    void startRefreshThread();
    void stopRefreshThread();
    int panelsHeight() const;
    // Sets the client size with the resize handler off, then runs it once.
    void sizeClient(int Width, int Height);
    void applyEnableOutput(bool Disabled);
    // A first start (no set-up file): a view small enough to sit beside the playout window, at
    // the top right of the screen.
    void placeFirstStart();
    // The first start's place, for a start whose stored place lies under another main window.
    void moveToFirstPlace();
    // The outer frame, with a usual border assumed while the window manager has not reported it.
    QRect outerFrame() const;
    // Puts the window's outer corner at Place.
    void moveFrame(const QPoint& Place);
    static constexpr int FrameAllowance = 8;
    void showOutputWindow();

    bool firstStart_ = false; // no place stored
    bool storedPlaceUnused_ = false; // the set-up file's place lay under another main window
    std::optional<QPoint> placedAt_; // the outer corner asked for last
    std::uint64_t shownView_ = 0;
    bool outputWindowShown_ = false;
    QString outputNote_;

    FirstActivation firstActivation_ {*this, [this] { FormActivate(); }};
    bool destroyed_ = false;
    bool resizeHooked_ = false;
    bool askOnClose_ = true;
    bool closeByCommand_ = false;
    bool closingForSession_ = false; // no one to answer a box: failures are logged only

    // The clears of the "Clear n" buttons, written off the window's thread.
    std::unique_ptr<LayerQueue> clearQueue_;
    std::thread refreshThread_;
    std::atomic<bool> refreshTerminated_ {false};
    std::atomic<bool> refreshQueued_ {false};
};

} // namespace controlpanel
