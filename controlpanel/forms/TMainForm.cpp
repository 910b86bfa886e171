#include "controlpanel/forms/TMainForm.h"

#include "controlpanel/forms/ControlPanelSetup.h"
#include "controlpanel/output/TDecklinkDevice.h"
#include "controlpanel/forms/TDeviceSetup.h"
#include "controlpanel/forms/TGPISetupForm.h"
#include "controlpanel/forms/TOutputWindow.h"
#include "controlpanel/links/TGPIThread.h"
#include "controlpanel/links/TKeyerServer.h"
#include "medialib/layers/LayerQueue.h"
#include "medialib/layers/LayerWriter.h"
#include "medialib/layers/TMemoryLayer.h"
#include "medialib/forms/OpenDialogs.h"
#include "medialib/forms/RaiseOnMessage.h"
#include "medialib/forms/TMessageForm.h"
#include "medialib/settings/VersionText.h"
#include "platform/graphics/TBitmap32.h"
#include "platform/output/SoftwareOutputCard.h"
#include "platform/system/WholeFile.h"
#include "platform/system/WindowPlaces.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace controlpanel {

Q_LOGGING_CATEGORY(lcPanel, "ombrix.controlpanel")

namespace {

// Layer panel colours by on-air state (off, on), in the 0x00BBGGRR form the settings use.
constexpr std::uint32_t PanelColour[2] = {0xC0DCC0, 0x0000FF};
constexpr std::uint32_t BlinkColour[2] = {0x808080, 0xC0DCC0};
constexpr std::uint32_t FontColour[2] = {0x000000, 0xFFFFFF};

QColor colourOf(std::uint32_t bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

QIcon trayIcon(bool red)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(red ? QColor(220, 0, 0) : QColor(0, 0, 0));
    painter.drawEllipse(3, 3, 26, 26);
    return QIcon(pixmap);
}

std::int64_t tickCount()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

// ---- TLayerPanel --------------------------------------------------------------------------------

TLayerPanel::TLayerPanel(int Tag, QWidget* parent) : QLabel(parent), tag_(Tag)
{
    setObjectName(QStringLiteral("LayerPanel%1").arg(Tag));
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    SetColours(PanelColour[0], FontColour[0]);
}

void TLayerPanel::SetColours(std::uint32_t Panel, std::uint32_t Font)
{
    if (Panel == panel_ && Font == font_)
        return;
    panel_ = Panel;
    font_ = Font;
    QPalette p = palette();
    p.setColor(QPalette::Window, colourOf(Panel));
    p.setColor(QPalette::WindowText, colourOf(Font));
    setPalette(p);
}

void TLayerPanel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked(tag_);
    QLabel::mouseReleaseEvent(event);
}

void TLayerPanel::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClicked(tag_);
}

void TLayerPanel::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* rename = menu.addAction(QStringLiteral("Rename"));
    if (menu.exec(event->globalPos()) == rename)
        emit renameRequested(tag_);
}

// ---- TOutputView --------------------------------------------------------------------------------

TOutputView::TOutputView(TMainForm* Form, QWidget* parent) : QWidget(parent), form_(Form)
{
    setObjectName(QStringLiteral("Image32"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The overlay: half-transparent red with the white caption, drawn once.
    outputDisabled_ = QImage(140, 20, QImage::Format_ARGB32);
    outputDisabled_.fill(QColor::fromRgba(0x7FFF0000));
    QPainter painter(&outputDisabled_);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(13);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(15, 2, 125, 18), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Output Disabled"));
}

void TOutputView::SetBitmapSize(int Width, int Height)
{
    bitmapWidth_ = Width;
    bitmapHeight_ = Height;
    update();
}

void TOutputView::SetScale(double X, double Y)
{
    scaleX_ = X;
    scaleY_ = Y;
    update();
}

void TOutputView::SetOutputDisabledVisible(bool Visible)
{
    if (Visible == outputDisabledVisible_)
        return;
    outputDisabledVisible_ = Visible;
    update();
}

void TOutputView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Checkerboard: grey with darker 8 x 8 squares on every second cell, shifted each row.
    painter.fillRect(rect(), QColor::fromRgba(0xFF6F6F6F));
    const QColor dark = QColor::fromRgba(0xFF404040);
    for (int y = 0, row = 0; y < height(); y += 8, ++row) {
        for (int x = (row & 1) * 8; x < width(); x += 16)
            painter.fillRect(x, y, 8, 8, dark);
    }
    {
        TOutputCompositor::ViewLock lock = form_->Compositor.LockView();
        const TBitmap32& view = lock.View();
        if (view.Width() > 0 && view.Height() > 0) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth_);
            const QRectF target(0, 0, view.Width() * scaleX_, view.Height() * scaleY_);
            painter.drawImage(target, view.AsQImage());
        }
    }
    if (outputDisabledVisible_)
        painter.drawImage(5, 5, outputDisabled_);
}

void TOutputView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    dragging_ = true;
    dragOffset_ = event->globalPosition().toPoint() - window()->pos();
}

void TOutputView::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_)
        window()->move(event->globalPosition().toPoint() - dragOffset_);
}

void TOutputView::mouseReleaseEvent(QMouseEvent* event)
{
    dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}

// ---- TLayerName ---------------------------------------------------------------------------------

TLayerName::TLayerName(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LayerName"));
    setWindowTitle(QStringLiteral("Layer Name"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Layer Name"), this), 0, 0);
    LayerName = new QLineEdit(this);
    LayerName->setMaxLength(LayerLayout::LayerNameMax);
    grid->addWidget(LayerName, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Short Name"), this), 1, 0);
    ShortName = new QLineEdit(this);
    ShortName->setMaxLength(LayerLayout::ShortNameMax);
    grid->addWidget(ShortName, 1, 1);
    auto* buttons = new QHBoxLayout;
    btOk = new QPushButton(QStringLiteral("Ok"), this);
    btOk->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addStretch();
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    grid->addLayout(buttons, 2, 0, 1, 2);
    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// ---- TMainForm: construction --------------------------------------------------------------------

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent)
{
    ombrix::WindowPlaces::SetThisProgram(QString::fromLatin1(ombrix::WindowPlaces::ControlPanel));
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QString::fromLatin1(Title));
    Qt::WindowFlags flags = windowFlags() | Qt::WindowStaysOnTopHint;
    // No task-bar button while the tray icon is the way back to the window; without a tray the
    // window has to stay an ordinary one.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        flags |= Qt::Tool;
    setWindowFlags(flags);

    buildControls();
    buildActions();


    TrayRed = false;
    FrameWidth = 720;
    FrameHeight = 576;
    FrameAspect = false;
    // A set-up file without a place (written by a run without a display) is a first start too.
    firstStart_ = true;
    LoadSetup(ControlPanelSetup::FileToRead(), true);
    Compositor.ResetMaxBlendTime();
}

TMainForm::~TMainForm()
{
    FormDestroy();
}

void TMainForm::buildControls()
{
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("Client"));
    setCentralWidget(client);

    Image32 = new TOutputView(this, client);
    Image32->hide();

    InfoPanel = new QWidget(client);
    InfoPanel->setObjectName(QStringLiteral("InfoPanel"));
    auto* info = new QVBoxLayout(InfoPanel);
    info->setContentsMargins(4, 4, 4, 4);
    auto* panels = new QHBoxLayout;
    for (int n = 0; n < LayerCount; ++n) {
        auto* panel = new TLayerPanel(n, InfoPanel);
        panel->setMinimumHeight(40);
        panel->setVisible(ProgramLayers::isValid(n));
        connect(panel, &TLayerPanel::clicked, this, &TMainForm::PanelClick);
        connect(panel, &TLayerPanel::doubleClicked, this, &TMainForm::RenameLayerClick);
        connect(panel, &TLayerPanel::renameRequested, this, &TMainForm::RenameLayerClick);
        panels->addWidget(panel);
        LayerPanel[std::size_t(n)] = panel;
    }
    info->addLayout(panels);
    AspectRatioLabel = new QLabel(InfoPanel);
    AspectRatioLabel->setObjectName(QStringLiteral("AspectRatioLabel"));
    info->addWidget(AspectRatioLabel);

    GroupBox1 = new QGroupBox(QStringLiteral("Debug"), client);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* grid = new QGridLayout(GroupBox1);
    grid->addWidget(new QLabel(QStringLiteral("Blend Time:"), GroupBox1), 0, 0);
    Label5 = new QLabel(GroupBox1);
    grid->addWidget(Label5, 0, 1);
    Label2 = new QLabel(QStringLiteral("Max Blend Time:"), GroupBox1);
    Label2->setCursor(Qt::PointingHandCursor);
    Label2->installEventFilter(this);
    grid->addWidget(Label2, 1, 0);
    Label6 = new QLabel(GroupBox1);
    grid->addWidget(Label6, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("KeyType - "), GroupBox1), 2, 0);
    KeyTypeLabel = new QLabel(QStringLiteral("Unknown"), GroupBox1);
    grid->addWidget(KeyTypeLabel, 2, 1);
    for (int n = 0; n < ProgramLayers::Count; ++n) {
        auto* button = new QPushButton(QStringLiteral("Clear %1").arg(n), GroupBox1);
        connect(button, &QPushButton::clicked, this, [this, n] { ButtonClearClick(n); });
        grid->addWidget(button, n / 2, 2 + n % 2);
        ButtonClear[std::size_t(n)] = button;
    }
    // Alt+S belongs to the "Device Settings" action, which opens the same window; a mnemonic here
    // would make the key ambiguous, and Qt then runs neither while the panel is shown.
    auto* settings = new QPushButton(QStringLiteral("Device Settings "), GroupBox1);
    connect(settings, &QPushButton::clicked, this, &TMainForm::ActionDeviceExecute);
    grid->addWidget(settings, 2, 2, 1, 2);
    ScreenOff = new QCheckBox(QStringLiteral("Output Disabled"), GroupBox1);
    connect(ScreenOff, &QCheckBox::clicked, this, &TMainForm::ScreenOffClick);
    grid->addWidget(ScreenOff, 0, 4);
    auto* close = new QPushButton(QStringLiteral("Close"), GroupBox1);
    connect(close, &QPushButton::clicked, this, &TMainForm::btCloseClick);
    grid->addWidget(close, 1, 4);
    auto* hide = new QPushButton(QStringLiteral("X"), GroupBox1);
    hide->setFixedWidth(24);
    connect(hide, &QPushButton::clicked, this, &TMainForm::ActionDebugExecute);
    grid->addWidget(hide, 2, 4);
    GroupBox1->hide();
}

void TMainForm::buildActions()
{
    const auto action = [this](const QString& text, const QKeySequence& shortcut, auto slot) {
        auto* a = new QAction(text, this);
        a->setShortcut(shortcut);
        a->setShortcutContext(Qt::ApplicationShortcut);
        connect(a, &QAction::triggered, this, slot);
        addAction(a);
        return a;
    };
    ActionDevice = action(QStringLiteral("Device &Settings "), QKeySequence(Qt::ALT | Qt::Key_S),
                          &TMainForm::ActionDeviceExecute);
    ActionEnableOutput = action(QStringLiteral("Disable Output"), QKeySequence(Qt::Key_F9),
                                &TMainForm::EnableOutputClick);
    ActionGpiSettings = action(QStringLiteral("GPI Device Settings"), QKeySequence(Qt::ALT | Qt::Key_G),
                               &TMainForm::GPIDevice1Click);
    ActionShowHide = action(QStringLiteral("Hide"), QKeySequence(), &TMainForm::Show1Click);
    ActionZoom11 = action(QStringLiteral("Zoom   1:1 Original"), QKeySequence(Qt::ALT | Qt::Key_Z),
                          &TMainForm::Zoom11Click);
    ActionZoom12 = action(QStringLiteral("Zoom   1:2 &Half"), QKeySequence(Qt::ALT | Qt::Key_H),
                          &TMainForm::Zoom12Click);
    ActionDebug = action(QStringLiteral("Debug Frame"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_T),
                         &TMainForm::ActionDebugExecute);
    ActionClose = action(QStringLiteral("Close"), QKeySequence(Qt::ALT | Qt::Key_F4), &TMainForm::btCloseClick);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(ActionDevice);
    PopupMenu1->addAction(ActionEnableOutput);
    PopupMenu1->addAction(ActionGpiSettings);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(ActionShowHide);
    PopupMenu1->addAction(ActionZoom11);
    PopupMenu1->addAction(ActionZoom12);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(ActionClose);
    // "Debug Frame" is reachable by its shortcut only.
    connect(PopupMenu1, &QMenu::aboutToShow, this, &TMainForm::PopupMenu1Popup);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(mapToGlobal(pos)); });

    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        TrayIcon1 = new QSystemTrayIcon(trayIcon(false), this);
        TrayIcon1->setToolTip(QString::fromLatin1(Title));
        TrayIcon1->setContextMenu(PopupMenu1);
        connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger) {
                showNormal();
                raise();
                activateWindow();
            }
        });
        TrayIcon1->show();
    }
}

// ---- first activation ---------------------------------------------------------------------------

void TMainForm::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) && TrayIcon1 &&
        TrayIcon1->isVisible()) {
        // Minimised goes to the tray.
        QTimer::singleShot(0, this, [this] {
            setWindowState(windowState() & ~Qt::WindowMinimized);
            hide();
        });
    }
}

void TMainForm::FormActivate()
{
    if (destroyed_ || !firstActivation_.Claim())
        return;

    // A second start of the program brings this window to the front (a window hidden in the tray too).
    RaiseOnMessage(*this, QString::fromLatin1(AppMessageName));

    // On an X11 desktop the output's video sink draws into a window of ours; it is shown once a
    // sink takes it, so an output to files or to a fake sink opens no empty window.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        OutputWindow = std::make_unique<TOutputWindow>();
        TOutputWindow* window = OutputWindow.get();
        // The card's threads are stopped before the window goes (FormDestroy), so the posted
        // call never reaches a deleted window.
        ombrix::SoftwareOutputCard::setOutputWindow(uintptr_t(window->winId()), [this, window] {
            QMetaObject::invokeMethod(
                window, [this] { showOutputWindow(); }, Qt::QueuedConnection);
        });
    }

    // The device opens the card and starts the output; its pre-roll frames go out uncomposited.
    Device = std::make_unique<TDecklinkDevice>();
    ChangeKeyType(Device.get());
    Device->OnKeyerChange = [this](TDecklinkDevice* d) { ChangeKeyType(d); };

    if (Device->GetWidth() > 0 && Device->GetHeight() > 0) {
        FrameWidth = Device->GetWidth();
        FrameHeight = Device->GetHeight();
    }
    FrameAspect = Device->AspectRatio();
    ShowOutputSize(FrameWidth, FrameHeight, FrameAspect);

    std::array<TMemoryLayer*, LayerCount> pointers {};
    for (int n = 0; n < LayerCount; ++n) {
        auto layer = TMemoryLayer::CreateOrOpen(FrameWidth, FrameHeight, FrameAspect ? 1 : 0,
                                                QString::fromLatin1(LayerPrefix), std::uint8_t(n));
        if (!layer->IsValid())
            qCWarning(lcPanel).noquote() << "layer" << n << ":" << layer->LastError();
        layer->SetAudioDevice(Device->AudioDeviceName());
        LayerPanel[std::size_t(n)]->setText(layer->GetLayerName());
        LayerPanel[std::size_t(n)]->setVisible(layer->GetLayerEnabled() != 0);
        pointers[std::size_t(n)] = layer.get();
        Layers[std::size_t(n)] = std::move(layer);
    }
    Compositor.SetLayers(pointers);

    Image32->SetOutputDisabledVisible(false);
    Image32->show();

    startRefreshThread();
    resizeHooked_ = true;

    GpiThread = std::make_unique<TGPIThread>();
    GpiThread->SetDevice(Device.get());

    LoadSetup(ControlPanelSetup::FileToRead(), true);
    if (firstStart_)
        placeFirstStart();
    else if (storedPlaceUnused_)
        moveToFirstPlace();
    // Where the window was just put; the window manager may report it a little later.
    ombrix::WindowPlaces::Note(QString::fromLatin1(ombrix::WindowPlaces::ControlPanel),
        QRect(placedAt_.value_or(outerFrame().topLeft()), outerFrame().size()));

    Device->OnFrame = [this](TDecklinkDevice* d, std::uint8_t* buffer) { RenderOutputFrame(d, buffer); };
    Device->OnAfterChange = [this](TDecklinkDevice* d) { AfterChangeDevice(d); };

    ServerSocket = new TKeyerServer(*Device, this);
    const quint16 keyerPort = TKeyerServer::PortSetting();
    if (!ServerSocket->Listen(keyerPort)) {
        // Most often another copy of the show already listens there: its playout program would
        // talk to that copy, so the operator has to see it, not only the log.
        ShowStatus(QStringLiteral("Keyer server: cannot listen on port %1 (%2); set \"%3\" to a free port")
                       .arg(keyerPort)
                       .arg(ServerSocket->ErrorString(), QString::fromLatin1(TKeyerServer::PortValue)));
    }
    ShowOutputNote();
    FormResize();
}

void TMainForm::placeFirstStart()
{
    // HD: "Zoom   1:4 Quarter"; SD: "Zoom   1:2 Half".
    Zoom12Click();
    moveToFirstPlace();
}

void TMainForm::moveToFirstPlace()
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // The top right corner, or where another show's windows lie there, the nearest place clear of
    // them. The frame may not be known yet: leave room for a usual border.
    const QSize frame = outerFrame().size();
    moveFrame(ombrix::WindowPlaces::FreePlace(available, frame, ombrix::WindowPlaces::OtherShows(),
        QPoint(available.right() + 1 - frame.width(), available.top())));
}

QRect TMainForm::outerFrame() const
{
    return ombrix::WindowPlaces::OuterFrame(frameGeometry(), geometry());
}

void TMainForm::showOutputWindow()
{
    if (!OutputWindow || destroyed_)
        return;
    if (!outputWindowShown_) {
        // The first time a sink takes the window: a quarter of the output next to this window.
        outputWindowShown_ = true;
        const QSize client = TOutputWindow::ClientSizeFor(FrameWidth, FrameHeight, FrameAspect);
        OutputWindow->resize(client);
        // Until the window manager reports the frames, a usual border and title bar are assumed
        // for both windows, so the output window's title never slides under this window.
        const bool frameKnown = frameGeometry() != geometry();
        const QRect panel = frameKnown
            ? frameGeometry()
            : geometry().adjusted(-FrameAllowance / 2, -4 * FrameAllowance, FrameAllowance / 2, FrameAllowance / 2);
        const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
        // The window is native from the start; window managers then take the place given for
        // its outer corner as its client area's: it goes an assumed title bar lower (a manager
        // that takes the outer corner only leaves a larger gap).
        const QPoint outer
            = TOutputWindow::PlaceNextTo(panel, client + QSize(FrameAllowance, 5 * FrameAllowance), available);
        const QPoint place = outer + QPoint(0, 4 * FrameAllowance);
        OutputWindow->windowHandle()->setFramePosition(place);
        OutputWindow->show();
        // A window manager may place a window made before it was moved wherever it likes: the
        // place is asked for again once it is on the screen.
        QTimer::singleShot(0, OutputWindow.get(), [this, place] {
            if (OutputWindow)
                OutputWindow->windowHandle()->setFramePosition(place);
        });
        return;
    }
    OutputWindow->show();
}

void TMainForm::ShowStatus(const QString& Text)
{
    qCWarning(lcPanel).noquote() << Text;
    statusBar()->showMessage(Text);
}

void TMainForm::ShowOutputNote()
{
    const QString note = Device ? Device->OutputStatus() : QString();
    if (note == outputNote_)
        return;
    outputNote_ = note;
    if (!OutputNote) {
        if (note.isEmpty())
            return;
        OutputNote = new QLabel(statusBar());
        OutputNote->setObjectName(QStringLiteral("OutputNote"));
        // A long note is cut at the window's edge (the whole of it is the tip and in the log); it
        // never makes the window wider.
        OutputNote->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        OutputNote->setMinimumWidth(1);
        statusBar()->addPermanentWidget(OutputNote, 1);
    }
    OutputNote->setText(note);
    OutputNote->setToolTip(note);
    OutputNote->setVisible(!note.isEmpty());
}

QString TMainForm::StatusText() const
{
    const auto* bar = findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
    return bar ? bar->currentMessage() : QString();
}

void TMainForm::RenderOutputFrame(TDecklinkDevice* device, std::uint8_t* Buffer)
{
    Compositor.RenderOutputFrame(device, Buffer);
}

void TMainForm::AfterChangeDevice(TDecklinkDevice* device)
{
    if (!device)
        return;
    for (auto& layer : Layers) {
        if (layer)
            layer->SetAudioDevice(device->AudioDeviceName());
    }
    device->OutputDisabled = Layers[0] && Layers[0]->GetOutputDisabled() != 0;
    if (device->GetWidth() > 0 && device->GetHeight() > 0) {
        FrameWidth = device->GetWidth();
        FrameHeight = device->GetHeight();
    }
    FrameAspect = device->AspectRatio();
    Compositor.ResetMaxBlendTime();
    ShowOutputSize(FrameWidth, FrameHeight, FrameAspect);
    for (auto& layer : Layers) {
        if (!layer)
            continue;
        layer->SetWidth(std::uint16_t(FrameWidth));
        layer->SetHeight(std::uint16_t(FrameHeight));
        layer->SetAspectRatio(FrameAspect ? 1 : 0);
    }
    Zoom12Click();
    ChangeKeyType(device);
    device->OnKeyerChange = [this](TDecklinkDevice* d) { ChangeKeyType(d); };
}

void TMainForm::ChangeKeyType(TDecklinkDevice* device)
{
    if (!device)
        return;
    switch (device->KeyerType()) {
    case TDecklinkDevice::KeyerOff:
        KeyerText = QStringLiteral("Off");
        break;
    case TDecklinkDevice::KeyerInternal:
        KeyerText = QStringLiteral("Internal");
        break;
    default:
        KeyerText = QStringLiteral("External");
        break;
    }
}

// ---- refresh ------------------------------------------------------------------------------------

void TMainForm::startRefreshThread()
{
    refreshTerminated_ = false;
    refreshThread_ = std::thread([this] {
        while (!refreshTerminated_.load()) {
            if (Compositor.FrameEvent().WaitFor(100) && !refreshTerminated_.load()) {
                // One refresh in flight at a time: the main thread may be busy (a modal box), and
                // the thread must never block on it, or closing the window would wait for ever.
                if (!refreshQueued_.exchange(true)) {
                    QMetaObject::invokeMethod(this, [this] {
                        refreshQueued_ = false;
                        RefreshView();
                    }, Qt::QueuedConnection);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
}

void TMainForm::stopRefreshThread()
{
    refreshTerminated_ = true;
    if (refreshThread_.joinable())
        refreshThread_.join();
}

void TMainForm::RefreshView()
{
    if (!Device || destroyed_)
        return;
    ShowOutputNote();
    const bool black = Device->OutputBlack();
    Image32->SetOutputDisabledVisible(black || Device->OutputDisabled.load());
    // Scaling a full frame into the view is the window's biggest cost: an output that did not
    // change (nothing on air) is not painted again.
    const std::uint64_t view = Compositor.ViewNumber();
    if (view != shownView_) {
        shownView_ = view;
        Image32->update();
    }

    if (GroupBox1->isVisible()) {
        Label5->setText(QString::asprintf("%8.2f", Compositor.BlendTime()));
        Label6->setText(QString::asprintf("%8.2f", Compositor.MaxBlendTime()));
        const QSignalBlocker blocker(ScreenOff);
        ScreenOff->setChecked(Device->OutputDisabled.load());
        if (KeyTypeLabel->text() != KeyerText)
            KeyTypeLabel->setText(KeyerText);
    }

    bool anyOnAir = false;
    for (const auto& layer : Layers)
        anyOnAir = anyOnAir || (layer && layer->GetOnAir() != 0);
    SetTrayRed(anyOnAir);

    const bool blinkOn = ((tickCount() / 100) & 1) != 0;
    for (int n = 0; n < LayerCount; ++n) {
        TMemoryLayer* layer = Layers[std::size_t(n)].get();
        if (!layer)
            continue;
        layer->SetGpiOutputDisabled(black ? 1 : 0);
        const int onAir = layer->GetOnAir() != 0 ? 1 : 0;
        const std::uint32_t colour =
            layer->GetAlphaOutput() != 0 || blinkOn ? PanelColour[onAir] : BlinkColour[onAir];
        LayerPanel[std::size_t(n)]->SetColours(colour, FontColour[onAir]);
    }
    constexpr std::size_t subtitle = ProgramLayers::Subtitle;
    LayerPanel[subtitle]->setVisible((Layers[subtitle] && Layers[subtitle]->GetLayerEnabled() != 0)
                                     || GroupBox1->isVisible());

    const QString caption = QStringLiteral("%1. %2").arg(QString::fromLatin1(Title), GetVersionText(1, FrameWidth > 720));
    if (windowTitle() != caption)
        setWindowTitle(caption);
}

void TMainForm::SetTrayRed(bool Red)
{
    if (Red == TrayRed)
        return;
    TrayRed = Red;
    if (TrayIcon1)
        TrayIcon1->setIcon(trayIcon(Red));
}

// ---- sizes --------------------------------------------------------------------------------------

void TMainForm::ShowFormatLabel(int Width, bool Aspect)
{
    QString text;
    if (Width == 720)
        text = Aspect ? QStringLiteral("SD(16:9)") : QStringLiteral("SD(4:3)");
    else if (Width == 1280)
        text = QStringLiteral("720p");
    else if (Width == 1920)
        text = QStringLiteral("HD");
    AspectRatioLabel->setText(text);
}

void TMainForm::ShowOutputSize(int Width, int Height, bool Aspect)
{
    const bool hooked = resizeHooked_;
    resizeHooked_ = false;
    Image32->move(0, 0);
    ShowFormatLabel(Width, Aspect);
    int clientWidth = 0;
    int clientHeight = 0;
    if (Width == 720) {
        Image32->resize(720, Height);
        Image32->SetScale(Aspect ? 0.703125 : 1.0, 1.0);
        clientWidth = Aspect ? 1024 : 720;
        clientHeight = 676;
        setMinimumSize(clientWidth / 4 + 20, Height / 4 + 120);
    } else {
        Image32->resize(Width / 2, Height / 2);
        Image32->SetScale(0.5, 0.5);
        clientWidth = 960;
        clientHeight = 640;
        setMinimumSize(Width / 8 + 20, Height / 8 + 120);
    }
    resize(clientWidth, clientHeight);
    Image32->SetBitmapSize(Width, Height);
    resizeHooked_ = hooked;
    if (resizeHooked_)
        FormResize();
}

int TMainForm::panelsHeight() const
{
    return InfoPanelHeight + (GroupBox1->isVisible() ? DebugPanelHeight : 0);
}

void TMainForm::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (resizeHooked_)
        FormResize();
    else {
        // Panels follow the client size even while the view is not fitted.
        const int w = centralWidget()->width();
        const int h = centralWidget()->height();
        InfoPanel->setGeometry(0, h - panelsHeight(), w, InfoPanelHeight);
        GroupBox1->setGeometry(0, h - DebugPanelHeight, w, DebugPanelHeight);
    }
}

void TMainForm::FormResize()
{
    const int clientWidth = centralWidget()->width();
    const int clientHeight = centralWidget()->height();
    const int available = std::max(0, clientHeight - panelsHeight());
    InfoPanel->setGeometry(0, available, clientWidth, InfoPanelHeight);
    GroupBox1->setGeometry(0, available + InfoPanelHeight, clientWidth, DebugPanelHeight);

    // 16:9 for HD and for SD with the wide flag; 5:4 (the 720 x 576 pixels as they are) otherwise.
    const bool wide = FrameWidth != 720 || FrameAspect;
    const int ratioW = wide ? 16 : 5;
    const int ratioH = wide ? 9 : 4;
    int w = 0;
    int h = 0;
    if (clientWidth * ratioH < available * ratioW) {
        w = clientWidth;
        h = w * ratioH / ratioW;
    } else {
        h = available;
        w = h * ratioW / ratioH;
    }
    const int maxWidth = FrameWidth == 720 && FrameAspect ? 1024 : FrameWidth;
    w = std::min(w, maxWidth);
    h = std::min(h, FrameHeight);
    w = std::max(w, 1);
    h = std::max(h, 1);
    const int bitmapWidth = std::max(1, Image32->BitmapWidth());
    const int bitmapHeight = std::max(1, Image32->BitmapHeight());
    if (FrameAspect)
        Image32->SetScale(double(w) / bitmapWidth, double(h) / bitmapHeight);
    else
        Image32->SetScale(double(w) / bitmapWidth, double(w) / bitmapWidth);
    Image32->SetSmooth(w != bitmapWidth);
    Image32->setGeometry((clientWidth - w) / 2, (available - h) / 2, w, h);
}

void TMainForm::sizeClient(int Width, int Height)
{
    const bool hooked = resizeHooked_;
    resizeHooked_ = false;
    resize(Width, Height);
    resizeHooked_ = hooked;
    FormResize();
}

void TMainForm::Zoom11Click()
{
    const int panels = panelsHeight();
    if (FrameWidth <= 720)
        sizeClient(FrameAspect ? 1024 : FrameWidth, FrameHeight + panels);
    else
        sizeClient(FrameWidth / 2, FrameHeight / 2 + panels);
}

void TMainForm::Zoom12Click()
{
    const int divisor = FrameWidth <= 720 ? 2 : 4;
    const int width = FrameAspect && FrameWidth <= 720 ? 1024 : FrameWidth;
    sizeClient(width / divisor, FrameHeight / divisor + panelsHeight());
}

void TMainForm::FormMouseWheel(int Delta)
{
    const int width = centralWidget()->width() + (Delta > 0 ? 10 : -10);
    const double ratio = FrameWidth > 720 ? 9.0 / 16.0 : 4.0 / 5.0;
    sizeClient(width, panelsHeight() + int(std::lround(width * ratio)));
}

void TMainForm::wheelEvent(QWheelEvent* event)
{
    if (event->angleDelta().y() != 0)
        FormMouseWheel(event->angleDelta().y());
    event->accept();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Label2 && event->type() == QEvent::MouseButtonRelease)
        Label2Click();
    return QMainWindow::eventFilter(watched, event);
}

// ---- commands -----------------------------------------------------------------------------------

void TMainForm::applyEnableOutput(bool Disabled)
{
    for (auto& layer : Layers) {
        if (layer)
            layer->SetOutputDisabled(Disabled ? 1 : 0);
    }
    ActionEnableOutput->setText(Disabled ? QStringLiteral("Enable Output") : QStringLiteral("Disable Output"));
}

void TMainForm::EnableOutputClick()
{
    if (!Layers[0])
        return;
    applyEnableOutput(Layers[0]->GetOutputDisabled() == 0);
}

void TMainForm::ScreenOffClick()
{
    if (!Layers[0])
        return;
    const bool disabled = Layers[0]->GetOutputDisabled() == 0;
    applyEnableOutput(disabled);
    if (Device)
        Device->OutputDisabled = disabled;
}

void TMainForm::ButtonClearClick(int Layer)
{
    if (Layer < 0 || Layer >= LayerCount || !Layers[std::size_t(Layer)])
        return;
    TMemoryLayer& layer = *Layers[std::size_t(Layer)];
    layer.SetOnAir(0);
    // The clear is a writer like every other: under the layer mutex and into a free slot, so it
    // never lands in the middle of a frame a player is writing. It waits off the window's thread,
    // and for a bounded time: a writer that keeps the layer longer leaves it uncleared, and the
    // status line says so.
    if (!clearQueue_)
        clearQueue_ = std::make_unique<LayerQueue>();
    const auto clearJob = [](TMemoryLayer& target, LayerStop stop) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LayerWriter::StopGraceMs);
        LayerWriteResult result = LayerWriteResult::SlotBusy;
        while ((result == LayerWriteResult::SlotBusy || result == LayerWriteResult::MutexBusy)
               && std::chrono::steady_clock::now() < deadline)
            result = LayerWriter::Offer(
                target, [&target](std::uint8_t* slot) { target.PaintFill(slot, 0); }, LayerWriter::SlotWaitMs, stop);
        return result;
    };
    const auto reportBusy = [this, Layer] {
        ShowStatus(QStringLiteral("Clear %1: another writer keeps the layer busy; it was taken off air but not cleared")
                       .arg(Layer));
    };
    const auto submitted = clearQueue_->Submit(layer, clearJob, LayerQueue::BusyPolicy::Queue,
                                               [reportBusy](LayerWriteResult result) {
                                                   if (result != LayerWriteResult::Written)
                                                       reportBusy();
                                               });
    if (submitted == LayerQueue::SubmitResult::Refused)
        reportBusy();
}

void TMainForm::PanelClick(int Layer)
{
    if (Layer >= 0 && Layer < LayerCount && Layers[std::size_t(Layer)])
        Layers[std::size_t(Layer)]->SetOnAir(0);
}

void TMainForm::RenameLayerClick(int Layer)
{
    if (Layer < 0 || Layer >= LayerCount || !Layers[std::size_t(Layer)])
        return;
    TMemoryLayer* layer = Layers[std::size_t(Layer)].get();
    TLayerName dialog(this);
    dialog.LayerName->setText(layer->GetLayerName());
    dialog.ShortName->setText(layer->GetShortName());
    if (dialog.exec() != QDialog::Accepted)
        return;
    layer->SetLayerName(dialog.LayerName->text());
    layer->SetShortName(dialog.ShortName->text());
    LayerPanel[std::size_t(Layer)]->setText(dialog.LayerName->text());
}

void TMainForm::PopupMenu1Popup()
{
    const bool disabled = Layers[0] && Layers[0]->GetOutputDisabled() != 0;
    ActionEnableOutput->setText(disabled ? QStringLiteral("Enable Output") : QStringLiteral("Disable Output"));
    ActionShowHide->setText(isVisible() ? QStringLiteral("Hide") : QStringLiteral("Show"));
    const bool wide = FrameWidth > 720;
    ActionZoom11->setText(wide ? QStringLiteral("&Zoom   1:2 Half") : QStringLiteral("Zoom   1:1 Original"));
    ActionZoom12->setText(wide ? QStringLiteral("Zoom   1:4 Quarter") : QStringLiteral("Zoom   1:2 &Half"));
}

void TMainForm::Show1Click()
{
    if (isVisible()) {
        hide();
    } else {
        show();
        raise();
    }
}

void TMainForm::ActionDeviceExecute()
{
    if (!Device)
        return;
    if (!SetupForm) {
        auto* form = new TDeviceSetup(this, Device.get());
        // Closing frees it; "Ok" only hides it, so it is kept for the next time.
        form->setAttribute(Qt::WA_DeleteOnClose);
        SetupForm = form;
    }
    QWidget* form = SetupForm;
    form->adjustSize();
    const QRect main = frameGeometry();
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect monitor = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    const QSize size = form->frameGeometry().size();
    int left = main.left() - size.width() - 5;
    if (left < monitor.left())
        left = main.right() + 1 + 5;
    int top = main.top();
    if (top + size.height() > monitor.bottom() + 1 - 20)
        top -= size.height() / 2;
    form->move(left, top);
    form->show();
    form->raise();
}

void TMainForm::GPIDevice1Click()
{
    if (GpiThread && TGPISetupForm::Execute(*GpiThread, this))
        SaveSetup(ControlPanelSetup::ConfigFileName(), true);
}

void TMainForm::ActionDebugExecute()
{
    const bool show = !GroupBox1->isVisible();
    const bool hooked = resizeHooked_;
    resizeHooked_ = false;
    GroupBox1->setVisible(show);
    resize(width(), height() + (show ? DebugPanelHeight : -DebugPanelHeight));
    resizeHooked_ = hooked;
    if (show)
        LayerPanel[ProgramLayers::Subtitle]->show();
    else
        LayerPanel[ProgramLayers::Subtitle]->setVisible(Layers[ProgramLayers::Subtitle]
                                                        && Layers[ProgramLayers::Subtitle]->GetLayerEnabled() != 0);
    FormResize();
}

void TMainForm::Label2Click()
{
    Compositor.ResetMaxBlendTime();
}

void TMainForm::btCloseClick()
{
    closeByCommand_ = true;
    close();
    closeByCommand_ = false;
}

void TMainForm::EndSession()
{
    askOnClose_ = false;
    closingForSession_ = true;
    closeByCommand_ = true;
    // Nobody answers a box now, and none opens again. A close already waiting in its question goes
    // on once the box has gone (a second close would be ignored while the first runs); otherwise
    // this one closes.
    ombrix::refuseDialogs(this);
    close();
}


// ---- close --------------------------------------------------------------------------------------

bool TMainForm::FormCloseQuery()
{
    if (!askOnClose_ || !isVisible())
        return true;
    const int answer = ShowMessageForm(QStringLiteral("Close %1 program?").arg(QString::fromLatin1(Title)), mbYesNo,
                                       QStringLiteral("Warning"), Qt::AlignHCenter, -1, -1, this);
    // The session ended while the question was open: that is the answer.
    return answer == mrYes || closingForSession_;
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // The window's own close box hides it to the tray while there is a tray to come back from.
    if (!closeByCommand_ && askOnClose_ && TrayIcon1 && TrayIcon1->isVisible() && isVisible()) {
        event->ignore();
        hide();
        return;
    }
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    QCoreApplication::quit();
}

void TMainForm::FormDestroy()
{
    if (destroyed_)
        return;
    destroyed_ = true;
    // A clear still waiting for the layer ends within its grace; the layers outlive it.
    clearQueue_.reset();
    if (SetupForm)
        delete SetupForm.data();
    stopRefreshThread();
    // The server and the GPI worker call into the device: both stop before it goes, so no client
    // line or contact reaches a freed device. The GPI ports stay open until the set-up file has
    // recorded them.
    delete ServerSocket.data();
    if (GpiThread) {
        GpiThread->Stop();
        GpiThread->SetDevice(nullptr);
    }
    if (Device) {
        Device->StopOutput();
        Device.reset();
    }
    // No pipeline is left to draw into the output window.
    if (OutputWindow) {
        ombrix::SoftwareOutputCard::setOutputWindow(0, {});
        OutputWindow.reset();
    }
    Compositor.SetLayers({});
    for (auto& layer : Layers)
        layer.reset();
    resizeHooked_ = false;
    if (firstActivation_.Done())
        SaveSetup(ControlPanelSetup::ConfigFileName(), false);
    GpiThread.reset();
}

// ---- set-up file --------------------------------------------------------------------------------

void TMainForm::SaveSetup(const QString& FileName, bool ByHand)
{
    std::vector<TSetupEntry> placement;
    if (ombrix::WindowPlaces::Kept()) {
        const QRect normal = windowState() == Qt::WindowNoState ? QRect(pos(), size()) : normalGeometry();
        int state = 0;
        if (windowState() & Qt::WindowMinimized)
            state = 1;
        else if (windowState() & Qt::WindowMaximized)
            state = 2;
        placement = {{QStringLiteral("Left"), normal.x()}, {QStringLiteral("Top"), normal.y()},
            {QStringLiteral("Width"), normal.width()}, {QStringLiteral("Height"), normal.height()},
            {QStringLiteral("WindowState"), state}};
        if (state == 0)
            ombrix::WindowPlaces::Note(QString::fromLatin1(ombrix::WindowPlaces::ControlPanel), outerFrame());
    } else {
        // Without a display the place stored last stays as it was, or stays unstored.
        TControlPanelSetup stored;
        QFile file(ControlPanelSetup::FileToRead());
        if (file.open(QIODevice::ReadOnly) && ControlPanelSetup::Read(file.read(ControlPanelSetup::MaxFileBytes + 1), stored).ok)
            placement = stored.Entries;
    }
    int port1 = 0;
    int port2 = 0;
    if (GpiThread) {
        port1 = GpiThread->IsPortOpen(0) ? GpiThread->PortNumber(0) : 0;
        port2 = GpiThread->IsPortOpen(1) ? GpiThread->PortNumber(1) : 0;
    }
    const QByteArray bytes = ControlPanelSetup::Write(placement, port1, port2);

    QDir().mkpath(QFileInfo(FileName).absolutePath());
    const QString error = ombrix::writeFileWhole(FileName, bytes);
    if (error.isEmpty())
        return;
    qCWarning(lcPanel).noquote() << QStringLiteral("set-up file %1 could not be written (%2); the one before it is kept")
                                        .arg(FileName, error);
    // At exit nobody waits for a box (an unanswered one would keep the process, and its
    // single-instance mutex, alive): the log says it. A save the operator asked for says it at once.
    if (ByHand)
        ShowMessageForm(QStringLiteral("Cannot save %1: %2").arg(FileName, error), mbOk, QStringLiteral("Warning"));
}

void TMainForm::LoadSetup(const QString& FileName, bool Quiet)
{
    QFile file(FileName);
    if (!file.exists())
        return;
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.read(ControlPanelSetup::MaxFileBytes + 1);
    TControlPanelSetup setup;
    const TSetupReadResult result = ControlPanelSetup::Read(bytes, setup);
    if (!result.ok) {
        if (!Quiet)
            ShowMessageForm(QStringLiteral("Cannot load %1: %2").arg(FileName, result.error), mbOk,
                            QStringLiteral("Warning"));
        return;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect monitor = screen ? screen->geometry() : QRect(0, 0, 1920, 1080);
    // "Left" and "Top" are the outer corner, as SaveSetup wrote it.
    QPoint place = pos();
    bool placed = false;
    for (const TSetupEntry& entry : setup.Entries) {
        if (entry.Name == QLatin1String("Width"))
            resize(entry.Value, height());
        else if (entry.Name == QLatin1String("Height"))
            resize(width(), entry.Value);
        else if (entry.Name == QLatin1String("Top")) {
            place.setY(entry.Value);
            placed = true;
        } else if (entry.Name == QLatin1String("Left")) {
            place.setX(entry.Value);
            placed = true;
        } else if (entry.Name == QLatin1String("WindowState")) {
            // A minimised start is never restored.
            if (entry.Value == 0)
                setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
            else if (entry.Value == 2)
                setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
        } else if (GpiThread) {
            // "GPIDevice1" or "GPIDevice2": a failure to open leaves the port closed.
            const int index = entry.Name == QLatin1String("GPIDevice1") ? 0 : 1;
            if (entry.Value > 0) {
                if (GpiThread->IsPortOpen(index) && GpiThread->PortNumber(index) != entry.Value)
                    GpiThread->ClosePort(index);
                GpiThread->SetPortNumber(index, entry.Value);
                GpiThread->SetTag(index, 1);
                if (!GpiThread->IsPortOpen(index))
                    GpiThread->OpenPort(index);
            } else {
                GpiThread->SetTag(index, 0);
            }
        }
    }
    if (!placed)
        return;
    firstStart_ = false;
    if (place.y() > monitor.top() + monitor.height())
        place.setY((monitor.height() - frameGeometry().height()) / 2);
    if (place.x() > monitor.left() + monitor.width())
        place.setX((monitor.width() - frameGeometry().width()) / 2);
    storedPlaceUnused_ = !ombrix::WindowPlaces::StoredPlaceUsable(
        QString::fromLatin1(ombrix::WindowPlaces::ControlPanel), QRect(place, outerFrame().size()));
    if (!storedPlaceUnused_)
        moveFrame(place);
}

void TMainForm::moveFrame(const QPoint& Place)
{
    placedAt_ = Place;
    // A shown window whose frame the window manager has not reported yet would be moved by its
    // client corner, one title bar off; its native window takes the outer corner as it is.
    if (QWindow* window = windowHandle(); window && testAttribute(Qt::WA_WState_Created))
        window->setFramePosition(Place);
    else
        move(Place);
}

} // namespace controlpanel
