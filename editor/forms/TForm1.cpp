#include "editor/forms/TForm1.h"

#include "medialib/forms/OpenDialogs.h"

#include "editor/canvas/TCanvasView.h"
#include "editor/canvas/AlphaPatterns.h"
#include "editor/canvas/PageConversions.h"
#include "editor/canvas/TKursor32.h"
#include "editor/canvas/TResize.h"
#include "editor/canvas/TRubberbandLayer.h"
#include "editor/layers/TLayerManager.h"
#include "editor/forms/ActionTable.h"
#include "editor/forms/EventHook.h"
#include "editor/panels/TPanelBorder.h"
#include "editor/panels/TPlayerButton.h"
#include "players/core/TPlayerWindow.h"
#include "editor/panels/TTitlePanel.h"
#include "page/model/TGrafika.h"
#include "medialib/forms/OpenDialogs.h"
#include "medialib/forms/TAboutBox.h"
#include "medialib/forms/TMessageForm.h"
#include "medialib/layers/LayerQueue.h"
#include "medialib/layers/LayerWriter.h"
#include "medialib/layers/TMemoryLayer.h"
#include "medialib/pictures/PictureLoader.h"
#include "medialib/settings/DialogFolders.h"
#include "medialib/settings/VersionText.h"
#include "medialib/text/TNewFontDialog.h"
#include "page/model/TFailas.h"
#include "page/model/TTitle.h"
#include "page/model/TUndo.h"
#include "page/render/PageRender.h"
#include "players/animation/AnimationHooks.h"
#include "platform/system/Registry.h"
#include "platform/system/StoredText.h"
#include "platform/system/WindowPlaces.h"
#include "platform/system/WindowsPath.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QToolBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const char* const ScaleItems[] = {"1600%", "1000%", "800%", "600%", "500%", "400%", "300%",
                                  "200%", "150%", "100%", "50%", "35%"};

} // namespace

TForm1::TForm1(TMemoryLayer* Layer, QWidget* parent)
    : QMainWindow(parent)
    , layer_(Layer)
    , font_(std::make_unique<TNewFontDialog>())
    , undo_(std::make_unique<TUndo>())
{
    setObjectName(QStringLiteral("Form1"));
    ombrix::WindowPlaces::SetThisProgram(QString::fromLatin1(ombrix::WindowPlaces::Editor));
    // The file dialogs start where the designer last chose a file in each, kept in this key.
    ombrix::setDialogFolderKey(QString::fromLatin1(EditorSettings::Key));
    layerQueue_ = std::make_unique<LayerQueue>();
    failas_ = std::make_unique<TFailas>(font_.get(), &image_, layer_);
    failas_->SetWideScreen(IsOutputSD16x9());

    auto* central = new QWidget(this);
    auto* columns = new QHBoxLayout(central);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    layerPanel_ = new QWidget(central);
    layerPanel_->setObjectName(QStringLiteral("LayerPanel"));
    columns->addWidget(layerPanel_, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setObjectName(QStringLiteral("PageColumn"));
    columns->addLayout(column, 1);
    column->setContentsMargins(2, 2, 2, 2);
    auto* bar = new QHBoxLayout;
    scaleCombo_ = new QComboBox(central);
    scaleCombo_->setObjectName(QStringLiteral("ScaleCombo"));
    scaleCombo_->setEditable(true);
    scaleCombo_->setInsertPolicy(QComboBox::NoInsert);
    for (const char* item : ScaleItems)
        scaleCombo_->addItem(QString::fromLatin1(item).rightJustified(6, QLatin1Char(' ')));
    scaleCombo_->lineEdit()->setAlignment(Qt::AlignRight);
    aspectLabel_ = new QLabel(canvas::AspectLabelText(OutputWidth(), IsOutputSD16x9()), central);
    aspectLabel_->setObjectName(QStringLiteral("AspectRatioLabel"));
    typeCombo_ = new QComboBox(central);
    typeCombo_->setObjectName(QStringLiteral("TypeComboBox"));
    typeCombo_->addItems({QStringLiteral("Still"), QStringLiteral("Roll"), QStringLiteral("Crawl")});
    btSD16x9_ = new QPushButton(QStringLiteral("<----16:9"), central);
    btSD16x9_->setVisible(IsOutputSD16x9());
    auto* showRgb = new QPushButton(QStringLiteral("RGB"), central);
    showRgb->setToolTip(QStringLiteral("Show RGB"));
    auto* showAlpha = new QPushButton(QStringLiteral("Alpha"), central);
    showAlpha->setToolTip(QStringLiteral("Show Alpha"));
    vhPos_ = new QLabel(central);
    auto* scaleToFit = new QToolButton(central);
    scaleToFit->setObjectName(QStringLiteral("ToolButton10"));
    scaleToFit->setText(QStringLiteral("Fit"));
    scaleToFit->setToolTip(QStringLiteral("Scale to fit"));
    connect(scaleToFit, &QToolButton::clicked, this, [this] { RedaktoriusResize(); });
    bar->addWidget(scaleToFit);
    bar->addWidget(scaleCombo_);
    bar->addWidget(aspectLabel_);
    bar->addWidget(typeCombo_);
    bar->addWidget(btSD16x9_);
    bar->addWidget(showRgb);
    bar->addWidget(showAlpha);
    bar->addWidget(vhPos_);
    bar->addStretch(1);
    column->addLayout(bar);
    // The canvas area is a panel the designer sizes by its right and bottom edges; it is placed
    // by hand in the room the window leaves for it, as a layout would undo the designer's size.
    pageArea_ = new QWidget(central);
    pageArea_->setObjectName(QStringLiteral("PageArea"));
    column->addWidget(pageArea_, 1);
    // The style bar sits under the page; its tiles come with the font's group.
    topPanel_ = new QWidget(central);
    topPanel_->setObjectName(QStringLiteral("TopPanel"));
    column->addWidget(topPanel_);
    panele_ = new editor::TPanelBorder(pageArea_);
    panele_->setObjectName(QStringLiteral("Panele"));
    panele_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* pageGrid = new QGridLayout(panele_);
    // The edges the mouse drags stay free of the canvas.
    pageGrid->setContentsMargins(1, 1, editor::TPanelBorder::Margin + 1, editor::TPanelBorder::Margin + 1);
    pageGrid->setSpacing(0);
    canvas_ = new TCanvasView(panele_);
    alphaView_ = new TCanvasView(panele_);
    alphaView_->hide();
    vScroll_ = new QScrollBar(Qt::Vertical, panele_);
    hScroll_ = new QScrollBar(Qt::Horizontal, panele_);
    for (QScrollBar* bar : {vScroll_, hScroll_}) {
        bar->setRange(0, canvas::ScrollMax);
        bar->setPageStep(100);
        bar->hide();
        connect(bar, &QScrollBar::valueChanged, this, [this] { HVScrollChange(); });
    }
    pageGrid->addWidget(canvas_, 0, 0);
    pageGrid->addWidget(alphaView_, 0, 0);
    pageGrid->addWidget(vScroll_, 0, 1);
    pageGrid->addWidget(hScroll_, 1, 0);
    pageArea_->installEventFilter(new EventHook(this, [this](QObject*, QEvent* Event) {
        if (Event->type() == QEvent::Resize)
            fitPaneleToArea(static_cast<QResizeEvent*>(Event)->oldSize());
        return false;
    }));
    setCentralWidget(central);
    connect(typeCombo_, &QComboBox::activated, this, [this](int Index) { TitleTypeClick(Index); });
    connect(btSD16x9_, &QPushButton::clicked, this, [this] { btSD16x9Click(); });
    connect(showAlpha, &QPushButton::clicked, this, [this] { SetAlphaExecute(); });
    connect(showRgb, &QPushButton::clicked, this, [this] { SetRGBExecute(); });

    using editor::AddActions;
    AddActions(this, EditorMenu(QStringLiteral("&File")),
               {{"", "E&xit", QKeySequence(Qt::ALT | Qt::Key_X), [this] { close(); }}});
    QMenu* options = EditorMenu(QStringLiteral("&Options"));
    titleTypeMenu_ = options->addMenu(QStringLiteral("Title Type"));
    titleTypeMenu_->setObjectName(QStringLiteral("TitleType"));
    const char* const typeNames[] = {"Still", "Roll", "Crawl"};
    for (int type = 0; type < 3; ++type) {
        QAction* item = titleTypeMenu_->addAction(QString::fromLatin1(typeNames[type]), this,
                                                  [this, type] { TitleTypeClick(type); });
        item->setObjectName(QString::fromLatin1(typeNames[type]) + QLatin1Char('1'));
        item->setCheckable(true);
        item->setData(type);
    }
    connect(titleTypeMenu_, &QMenu::aboutToShow, this, [this] {
        for (QAction* item : titleTypeMenu_->actions())
            item->setChecked(item->data().toInt() == failas_->Title->PageType);
    });
    loadAtStartup_ = options->addAction(QStringLiteral("Load file at startup"));
    loadAtStartup_->setObjectName(QStringLiteral("LoadAtStartup"));
    loadAtStartup_->setCheckable(true);
    loadAtStartup_->setChecked(settings_.LoadAtStartup);
    connect(loadAtStartup_, &QAction::toggled, this, [this](bool Checked) { settings_.LoadAtStartup = Checked; });
    AddActions(this, options,
               {{"", "Redraw", QKeySequence(Qt::ALT | Qt::Key_Z), [this] { RedrawExecute(); }},
                {"", "Roll Time...", {},
                 [this] { QMessageBox::information(this, QStringLiteral("Warning"), RollTimeText()); }, &rollTime_}});
    rollTime_->setVisible(false);
    // Keys with no menu item: the crawl band and the page keys of a roll or crawl.
    AddActions(this, nullptr,
               {{"CrawlSet", "", QKeySequence(Qt::ALT | Qt::Key_BracketLeft), [this] { CrawlSetExecute(); }},
                {"", "", QKeySequence(Qt::Key_PageUp), [this] { PageKey(-1); }},
                {"", "", QKeySequence(Qt::Key_PageDown), [this] { PageKey(1); }},
                {"", "", QKeySequence(Qt::CTRL | Qt::Key_PageUp), [this] { PageKey(-2); }},
                {"", "", QKeySequence(Qt::CTRL | Qt::Key_PageDown), [this] { PageKey(2); }}});

    // Help stays the bar's last menu: the groups' menus go in before Options.
    auto* help = new QMenu(QStringLiteral("&Help"), this);
    help->setObjectName(QStringLiteral("HelpMenu"));
    menuBar()->addMenu(help);
    AddActions(this, help,
               {{"", "Keyboard shortcuts...", QKeySequence(Qt::Key_F1), [this] { KeyHelpClick(); }},
                {"", "About...", {}, [this] {
                     TAboutBox about(this);
                     about.Version->setText(GetVersionText(1, OutputWidth() == 1920));
                     about.exec();
                 }}});

    auto* xPos = new QLabel(QStringLiteral("X: 0"), this);
    auto* yPos = new QLabel(QStringLiteral("Y: 0"), this);
    statusBar()->addWidget(xPos);
    statusBar()->addWidget(yPos);
    connect(canvas_, &TCanvasView::mouseMovedTo, this, [this, xPos, yPos](int X, int Y) {
        const TTitle& page = *failas_->Title;
        xPos->setText(QStringLiteral("X: %1").arg(X + page.CrawlOffset()));
        yPos->setText(QStringLiteral("Y: %1").arg(Y + page.RollOffset()));
    });
    // Ctrl+click reads the pixel under the mouse from the picture the canvas shows.
    connect(canvas_, &TCanvasView::pressedAt, this,
            [this](int X, int Y, Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers) {
                const TBitmap32& picture = canvas_->Picture();
                if (Button != Qt::LeftButton || !(Modifiers & Qt::ControlModifier) || X < 0 || Y < 0 ||
                    X >= picture.Width() || Y >= picture.Height())
                    return;
                QMessageBox::information(this, QStringLiteral("Warning"), canvas::ColourValueText(picture.Pixel(X, Y)));
            });
    // A scale picked or entered hands the keyboard back to the page; leaving the box for another
    // control only applies its text, so the control clicked keeps the keyboard.
    const auto scaleEntered = [this] {
        ScaleComboChange();
        canvas_->setFocus();
    };
    connect(scaleCombo_, &QComboBox::activated, this, scaleEntered);
    connect(scaleCombo_->lineEdit(), &QLineEdit::returnPressed, this, scaleEntered);
    connect(scaleCombo_->lineEdit(), &QLineEdit::editingFinished, this, [this] { ScaleComboChange(); });
    connect(canvas_, &TCanvasView::wheelTurned, this, [this](bool Up) {
        applyScale(canvas::WheelStep(canvas_->Scale().Y, Up, IsOutputSD16x9()));
    });
    connect(canvas_, &TCanvasView::resized, this, [this] { RedaktoriusResize(); });

    // The first-start size is also the smallest: below it the toolbars hide tools behind chevrons.
    setMinimumSize(EditorSettings::MinClientWidth, EditorSettings::MinClientHeight);
    resize(EditorSettings::MinClientWidth, EditorSettings::MinClientHeight);
    // The editor's frames sit over the page's layers; they have no pixels of their own, so the
    // page composes for air without them.
    safeArea_ = image_.Layers.Add<TRubberbandLayer>();
    safeArea_->Handles = TRubberbandLayer::HandleFrame | TRubberbandLayer::HandleCorners | TRubberbandLayer::HandleSides;
    safeArea_->HandleSize = 2;
    safeArea_->HandleFrameColour = 0x7F00FF00u;
    safeArea_->FrameStipple = {0xFF007F00u, 0xFF007F00u, 0xFF007F00u, 0u, 0u};
    safeArea_->OnResizing = [this](TRubberbandLayer*, const QRectF& Old, QRectF& Proposed, unsigned Edges) {
        const auto inclusive = [](const QRectF& r) {
            return QRect(QPoint(int(std::lround(r.left())), int(std::lround(r.top()))),
                         QPoint(int(std::lround(r.right())), int(std::lround(r.bottom()))));
        };
        const QRect frame = canvas::SafeAreaDrag(inclusive(Old), inclusive(Proposed), Edges, OutputWidth(), OutputHeight());
        Proposed = QRectF(QPointF(frame.left(), frame.top()), QPointF(frame.right(), frame.bottom()));
        if (Edges != canvas::DragMove && caret_)
            caret_->Visible = false;
        SetSafeMargins(frame.left(), frame.top());
    };
    crawlFrame_ = image_.Layers.Add<TRubberbandLayer>();
    crawlFrame_->Handles = TRubberbandLayer::HandleFrame;
    crawlFrame_->MouseEvents = false;
    crawlFrame_->Visible = false;
    crawlFrame_->FrameStipple = {0xFF0000FFu, 0u, 0xFF0000FFu, 0u, 0xFF0000FFu, 0u, 0u};
    caret_ = image_.Layers.Add<TKursor32>();
    caret_->Font = font_.get();
    caret_->Narrow = IsOutputSD16x9();
    placeSafeArea();
    canvas_->SetImage(&image_);
    SetFileCaption(QString());
    CreateLayerPanels();
    CreateFileActions();
    CreateOnAirActions();
    CreateTextActions();
    CreateFontActions();
    CreateObjectActions();
    CreateCommandActions();
}

QMenu* TForm1::PopupMenu(const QString& Name)
{
    if (auto* menu = findChild<QMenu*>(Name, Qt::FindDirectChildrenOnly))
        return menu;
    auto* menu = new QMenu(this);
    menu->setObjectName(Name);
    return menu;
}

QMenu* TForm1::EditorMenu(const QString& Title)
{
    QAction* options = nullptr;
    for (QAction* action : menuBar()->actions()) {
        if (action->menu() && action->text() == Title)
            return action->menu();
        if (action->menu() && action->text() == QStringLiteral("&Options"))
            options = action;
    }
    // Options stays the last menu whatever order the groups add theirs in.
    auto* menu = new QMenu(Title, this);
    menuBar()->insertMenu(options, menu);
    return menu;
}

TForm1::~TForm1()
{
    AnimationHooks().ShowTimedMessage = {};
    // The layer queue writes from frames of its own but into layers the program frees after us:
    // its running writes are cut to their end picture and its thread joined here.
    panelRefresh_->stop();
    layerQueue_.reset();
    // The event hooks call into this window: they go before the widgets they watch send their
    // last events, which would otherwise reach a window already half destroyed.
    const QObjectList children = this->children();
    for (QObject* child : children)
        if (auto* hook = dynamic_cast<EventHook*>(child))
            delete hook;
}

void TForm1::CreateLayerPanels()
{
    // The column is as wide as a panel of the output's shape needs.
    const int columnWidth = OutputWidth() != 720 ? 244 : IsOutputSD16x9() ? 260 : 184;
    const int h = columnWidth == 184 || columnWidth == 260 ? 144 : 135;
    layerPanel_->setFixedSize(columnWidth, LayerPanelCount * (h + 4) + 2);
    for (int n = 0; n < LayerPanelCount; ++n) {
        auto* panel = new editor::TTitlePanel(layerPanel_, OutputLayers[std::size_t(n)].get(), n,
                                              QStringLiteral("Layer"), QString::number(n));
        panel->setObjectName(QStringLiteral("LayerPanel%1").arg(n));
        panel->setGeometry(2, n * (h + 4) + 2, columnWidth - 4, h);
        auto* clear = new QAction(QStringLiteral("Clear"), panel);
        panel->addAction(clear);
        panel->setContextMenuPolicy(Qt::ActionsContextMenu);
        connect(clear, &QAction::triggered, panel, [panel] { panel->ClearSettings(); });
        connect(panel, &editor::TTitlePanel::loadClicked, this, &TForm1::OpenLayerFile);
        connect(panel, &editor::TTitlePanel::clicked, this, &TForm1::EditLayerFile);
        connect(panel, &editor::TTitlePanel::onAirClicked, this, &TForm1::OnAirPanelPage);
        panel->LoadFromRegistry();
        panel->LoadImage();
        panels_[std::size_t(n)] = panel;
    }
    panelRefresh_ = new QTimer(this);
    panelRefresh_->setInterval(10);
    connect(panelRefresh_, &QTimer::timeout, this, &TForm1::RefreshPanelsOnAir);
    panelRefresh_->start();
}

editor::TTitlePanel* TForm1::LayerPanel(int Number) const
{
    return ProgramLayers::isValid(Number) ? panels_[std::size_t(Number)] : nullptr;
}

void TForm1::showWarning(const QString& Text)
{
    if (closingForSession_) {
        std::fprintf(stderr, "OmbrixEditor: %s\n", qPrintable(Text));
        return;
    }
    QMessageBox::warning(this, QStringLiteral("Warning"), Text);
}

void TForm1::OpenLayerFile(editor::TTitlePanel* Panel)
{
    const QString current = ombrix::localPathFromStored(Panel->Settings().FileName());
    const QString folder = Panel->FileExists() ? QFileInfo(current).absolutePath()
                                               : ombrix::dialogStartFolder(QString::fromLatin1(PageDialog));
    const QString name = QFileDialog::getOpenFileName(this, QString(), folder, QStringLiteral("Ombrix Page (*.pgw)"));
    if (name.isEmpty())
        return;
    ombrix::rememberDialogFolder(QString::fromLatin1(PageDialog), name);
    Panel->SetFileName(name);
    Panel->LoadImage();
}

void TForm1::EditLayerFile(editor::TTitlePanel* Panel)
{
    const QString name = Panel->Settings().FileName();
    if (!Panel->FileExists()) {
        if (!name.trimmed().isEmpty())
            warn(QStringLiteral("File ") + name + QStringLiteral(" not found!"));
        return;
    }
    // Opened like any page: the Objects window is rebuilt for it.
    if (!OpenPageFile(name))
        return;
    // The canvas now edits the panel's page for the panel's layer: a cut goes there.
    cbLayerChange(Panel->LayerNumber());
}

const LayerQueue& TForm1::OnAirQueue() const
{
    return *layerQueue_;
}

void TForm1::RefreshLayerThumbnails(const QString& Name)
{
    const QString name = ombrix::storedFileExists(Name)              ? Name
                       : ombrix::storedFileExists(failas_->FileName) ? failas_->FileName
                                                                      : QString();
    if (name.isEmpty())
        return;
    for (editor::TTitlePanel* panel : panels_) {
        if (panel->Settings().FileName() != name)
            continue;
        panel->SetFileName(QString());
        panel->SetFileName(name);
        panel->LoadImage();
    }
}

void TForm1::RefreshPanelsOnAir()
{
    for (editor::TTitlePanel* panel : panels_) {
        const TMemoryLayer* layer = panel->Layer();
        const bool onAir = layer && layer->IsValid() && layer->GetOnAir() != 0;
        if (panel->OnAirButton()->isChecked() != onAir)
            panel->OnAirButton()->setChecked(onAir);
    }
}

QString TForm1::FileCaption(const QString& FileName, bool HD)
{
    return QString::fromLatin1(Title) + QStringLiteral(". ") + GetVersionText(1, HD) + QStringLiteral("     ") +
           (FileName.isEmpty() ? QStringLiteral("Untitled") : FileName);
}

void TForm1::SetFileCaption(const QString& FileName)
{
    setWindowTitle(FileCaption(FileName, OutputWidth() == 1920));
}

bool TForm1::LoadSettings(const EditorCommandLine& CommandLine)
{
    settings_ = EditorSettings::Load();
    CutAtStart = CommandLine.CutAtStart;
    if (settings_.WindowWidth || settings_.WindowHeight)
        resize(settings_.WindowWidth.value_or(width()), settings_.WindowHeight.value_or(height()));
    placeWindow();
    if (settings_.FontDialog)
        ApplyWholeFontRecord(*font_, *settings_.FontDialog);
    settings_.SafeX = EditorSettings::ClampSafeMargin(settings_.SafeX, OutputWidth());
    settings_.SafeY = EditorSettings::ClampSafeMargin(settings_.SafeY, OutputHeight());
    placeSafeArea();
    safeArea_->Visible = !settings_.SafeAreaHidden;

    TTitle& page = *failas_->Title;
    page.TopFonas.SetValue(settings_.ScreenTop);
    page.BottomFonas.SetValue(settings_.ScreenBottom);
    // Evaluated even without the key: a first start with a page file shows that page.
    const QString name = ChooseStartPage(CommandLine, settings_.LoadAtStartup, settings_.TitleFile);
    failas_->SetFileName(name);
    failas_->Open(name, false);
    SetFileCaption(failas_->FileName);
    selectPageLayer(page.LayerNumber);
    SetLayerPanelShown(!settings_.LayerPanelHidden);
    placeToolBars();
    loadAtStartup_->setChecked(settings_.LoadAtStartup);
    page.Modified = false;
    typeCombo_->setCurrentIndex(std::clamp<int>(page.PageType, TTitle::StillPage, TTitle::CrawlPage));
    TitleTypeClick(-1);
    // The start page heads the recent list like any page opened later.
    SetMenuName(failas_->FileName);
    TileAlphaPattern(page.VideoLayer->Bitmap(), settings_.AlphaPattern, false);
    applyTilePattern();
    Redraw1Click();
    page.Modified = false;
    return settings_.KeyOpened && settings_.ReadComplete;
}

void TForm1::placeWindow()
{
    namespace places = ombrix::WindowPlaces;
    const QString name = QString::fromLatin1(places::Editor);
    // The stored place is the outer corner, as x() and y() gave it.
    if (settings_.WindowLeft && settings_.WindowTop) {
        const QPoint stored(*settings_.WindowLeft, *settings_.WindowTop);
        if (places::StoredPlaceUsable(name, places::OuterFrame({}, QRect(stored, size())))) {
            move(stored);
            return;
        }
    }
    // The first place leaves the show's other main windows free, and never lies under the control
    // panel, which stays on top. Where no free part of the screen holds the window, it is made
    // smaller to fit the largest that holds its smallest size.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QSize border = places::OuterFrame({}, QRect(QPoint(), size())).size() - size();
    const std::vector<QRect> keep = places::Others(name);
    const std::vector<QRect> onTop = places::OthersOnTop(name);
    const QSize frame = size() + border;
    const std::vector<QRect> parts = places::FreeParts(available, keep);
    const bool room = std::any_of(parts.begin(), parts.end(),
        [&](const QRect& part) { return part.width() >= frame.width() && part.height() >= frame.height(); });
    if (!room) {
        const QSize smallest = minimumSizeHint().expandedTo(minimumSize()) + border;
        for (const QRect& part : parts) {
            if (part.width() >= smallest.width() && part.height() >= smallest.height()) {
                resize(frame.boundedTo(part.size()) - border);
                move(part.topLeft());
                return;
            }
        }
    }
    move(places::FreePlace(available, size() + border, keep, std::nullopt, onTop));
}

void TForm1::placeObjectsWindow()
{
    namespace places = ombrix::WindowPlaces;
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect editor = places::OuterFrame(frameGeometry(), geometry());
    const QSize frame = places::OuterFrame({}, QRect(QPoint(), layerForm_->size())).size();
    // Beside the editor, where it covers none of its tools nor the control panel, and as little
    // as may be of the show's other main windows.
    const QString name = QString::fromLatin1(places::Editor);
    std::vector<QRect> covering = places::OthersOnTop(name);
    covering.push_back(editor);
    const QPoint beside = places::FreePlace(screen->availableGeometry(), frame, places::Others(name),
        editor.topRight() + QPoint(1, 0), covering);
    if (!QRect(beside, frame).intersects(editor)) {
        layerForm_->move(beside);
        return;
    }
    // A screen too small for both: over the bottom right corner of the page, which holds no tool.
    const QRect page(canvas_->mapToGlobal(QPoint(0, 0)), canvas_->size());
    const QRect available = screen->availableGeometry();
    QPoint corner = page.bottomRight() + QPoint(1, 1) - QPoint(frame.width(), frame.height());
    corner.setX(std::clamp(corner.x(), available.left(), std::max(available.left(), available.right() + 1 - frame.width())));
    corner.setY(std::clamp(corner.y(), available.top(), std::max(available.top(), available.bottom() + 1 - frame.height())));
    layerForm_->move(corner);
}

std::vector<QToolBar*> TForm1::toolBars() const
{
    // Numbered as they are stored: "ToolBar1" is the tools, "ToolBar2" the on-air bar. The style
    // bar has its place under the page, so a stored "ToolBar3" place is kept but not used.
    std::vector<QToolBar*> bars;
    for (const char* name : { "ToolBar", "OnAirBar" })
        if (auto* bar = findChild<QToolBar*>(QString::fromLatin1(name)))
            bars.push_back(bar);
    return bars;
}

void TForm1::placeToolBars()
{
    // The stored places give the bars' rows (by top) and their order in a row (by left). Only a
    // full set is placed: a partly stored one came from another layout of the window.
    struct Place {
        QToolBar* Bar;
        int Top;
        int Left;
    };
    std::vector<Place> places;
    const std::vector<QToolBar*> bars = toolBars();
    for (std::size_t n = 0; n < bars.size(); ++n) {
        const EditorSettings::ToolBarPlace& stored = settings_.ToolBars[n];
        if (!stored.Top || !stored.Left)
            return;
        places.push_back({ bars[n], *stored.Top, *stored.Left });
    }
    std::stable_sort(places.begin(), places.end(),
        [](const Place& a, const Place& b) { return a.Top != b.Top ? a.Top < b.Top : a.Left < b.Left; });
    for (const Place& place : places)
        removeToolBar(place.Bar);
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (i > 0 && places[i].Top != places[i - 1].Top)
            addToolBarBreak(Qt::TopToolBarArea);
        addToolBar(Qt::TopToolBarArea, places[i].Bar);
        places[i].Bar->show();
    }
}

void TForm1::SaveSettings()
{
    EditorSettings settings = settings_;
    // Without a display the stored place stays as it was read.
    if (ombrix::WindowPlaces::Kept()) {
        settings.WindowWidth = width();
        settings.WindowHeight = height();
        settings.WindowLeft = x();
        settings.WindowTop = y();
        ombrix::WindowPlaces::Note(QString::fromLatin1(ombrix::WindowPlaces::Editor),
            ombrix::WindowPlaces::OuterFrame(frameGeometry(), geometry()));
    }
    settings.FontDialog = font_->SaveToBytes();
    settings.ScreenTop = failas_->Title->TopFonas.GetValue();
    settings.ScreenBottom = failas_->Title->BottomFonas.GetValue();
    settings.TitleFile = failas_->FileName;
    settings.SafeAreaHidden = !safeArea_->Visible;
    const std::vector<QToolBar*> bars = toolBars();
    for (std::size_t n = 0; n < bars.size(); ++n)
        settings.ToolBars[n] = { bars[n]->y(), bars[n]->x() };
    if (!settings.Save())
        std::fprintf(stderr, "OmbrixEditor: the settings could not be written\n");
}

void TForm1::SetSafeMargins(int X, int Y)
{
    X = EditorSettings::ClampSafeMargin(X, OutputWidth());
    Y = EditorSettings::ClampSafeMargin(Y, OutputHeight());
    if (X == settings_.SafeX && Y == settings_.SafeY)
        return;
    settings_.SafeX = X;
    settings_.SafeY = Y;
    if (!canvas_->DraggedFrame())
        placeSafeArea();
    ombrix::RegistryKey key(QString::fromLatin1(EditorSettings::Key));
    key.writeInteger(QStringLiteral("SafeX"), X);
    key.writeInteger(QStringLiteral("SafeY"), Y);
}

bool TForm1::GetSafeAreaVisible() const
{
    return safeArea_->Visible;
}

void TForm1::SetSafeAreaVisible(bool Visible)
{
    safeArea_->Visible = Visible;
    canvas_->viewport()->update();
}

void TForm1::placeSafeArea()
{
    const QRect frame = canvas::SafeAreaRect(settings_.SafeX, settings_.SafeY, OutputWidth(), OutputHeight());
    safeArea_->Location = QRectF(QPointF(frame.left(), frame.top()), QPointF(frame.right(), frame.bottom()));
    if (canvas_)
        canvas_->viewport()->update();
}

void TForm1::placeCrawlFrame()
{
    const TTitle& page = *failas_->Title;
    crawlFrame_->Location = QRectF(QPointF(-1, page.CrawlTop()), QPointF(OutputWidth(), page.CrawlBottom()));
    crawlFrame_->Visible = page.PageType == TTitle::CrawlPage;
    canvas_->viewport()->update();
}

void TForm1::TitleTypeClick(int Type)
{
    TTitle& page = *failas_->Title;
    // The page goes back to its unscrolled place with the bars: an offset no bar shows would put
    // a shifted picture on air with nothing to fix it. The canvas shows it there at once.
    const bool scrolled = page.CrawlOffset() != 0 || page.RollOffset() != 0;
    resetScrollBars();
    if (Type >= 0 && Type <= 2) {
        page.PageType = std::uint8_t(Type);
        page.Modified = true;
    }
    const int type = std::clamp<int>(page.PageType, TTitle::StillPage, TTitle::CrawlPage);
    typeCombo_->setCurrentIndex(type);
    hScroll_->hide();
    vScroll_->hide();
    vhPos_->hide();
    rollTime_->setVisible(false);
    if (type == TTitle::RollPage) {
        vScroll_->show();
        page.SetRollOffset(vScroll_->value());
        rollTime_->setVisible(true);
        vhPos_->setText(QStringLiteral("Position: 0"));
        vhPos_->show();
    } else if (type == TTitle::CrawlPage) {
        if (page.CrawlTop() == -1 && page.CrawlBottom() == -1) {
            const canvas::Band band = canvas::DefaultCrawlBand(OutputHeight(), settings_.SafeY, caret_->LineHeight);
            page.SetCrawlTop(band.Top);
            page.SetCrawlBottom(band.Bottom);
        }
        hScroll_->show();
        vhPos_->setText(QStringLiteral("Position: 0"));
        vhPos_->show();
    }
    placeCrawlFrame();
    if (scrolled)
        Redraw1Click();
}

void TForm1::resetScrollBars()
{
    TTitle& page = *failas_->Title;
    applyingType_ = true;
    hScroll_->setValue(0);
    vScroll_->setValue(0);
    applyingType_ = false;
    vhPos_->setText(QStringLiteral("Position: 0"));
    shiftTextBlock(page.CrawlOffset(), page.RollOffset());
    page.SetCrawlOffset(0);
    page.SetRollOffset(0);
}

void TForm1::shiftTextBlock(int Dx, int Dy)
{
    if (!block_ || (Dx == 0 && Dy == 0))
        return;
    block_->OffsetBy(Dx, Dy);
    blockPressRect_ = block_->Location;
    blockLastRight_ = int(std::lround(block_->Location.right()));
}

void TForm1::HVScrollChange()
{
    if (applyingType_)
        return;
    TTitle& page = *failas_->Title;
    const bool crawl = page.PageType == TTitle::CrawlPage;
    QScrollBar* bar = crawl ? hScroll_ : vScroll_;
    // The text block marks letters of the page: it scrolls with them.
    const int shift = (crawl ? page.CrawlOffset() : page.RollOffset()) - bar->value();
    shiftTextBlock(crawl ? shift : 0, crawl ? 0 : shift);
    if (crawl)
        page.SetCrawlOffset(bar->value());
    else
        page.SetRollOffset(bar->value());
    vhPos_->setText(QStringLiteral("Position: %1").arg(bar->value()));
    Redraw1Click();
}

void TForm1::PageKey(int Key)
{
    const int type = failas_->Title->PageType;
    QScrollBar* bar = type == TTitle::RollPage ? vScroll_ : type == TTitle::CrawlPage ? hScroll_ : nullptr;
    if (!bar)
        return;
    const int size = type == TTitle::RollPage ? OutputHeight() : OutputWidth();
    switch (Key) {
    case -1: bar->setValue(canvas::PageUpPosition(bar->value(), size)); break;
    case 1: bar->setValue(canvas::PageDownPosition(bar->value(), size)); break;
    case -2: bar->setValue(0); break;
    case 2: bar->setValue(canvas::ScrollMax); break;
    default: return;
    }
    // The caret stays where it is shown and takes the letter now under it.
    TTitle& page = *failas_->Title;
    QPoint topLeft;
    page.LocateCharAt(caret_->GetX(), caret_->GetY(), topLeft);
    caret_->MoveTo(topLeft);
    caret_->Redraw();
    canvas_->Refresh();
}

void TForm1::CrawlSetExecute()
{
    TTitle& page = *failas_->Title;
    if (page.PageType != TTitle::CrawlPage)
        return;
    const canvas::Band band = canvas::CrawlBandFromCaret(caret_->GetY(), caret_->LineHeight, OutputHeight());
    page.SetCrawlTop(band.Top);
    page.SetCrawlBottom(band.Bottom);
    placeCrawlFrame();
}

QString TForm1::RollTimeText() const
{
    const TTitle& page = *failas_->Title;
    return canvas::RollTimeMessage(page.Speed(), canvas::RollTimeMs(LowestBottom(page), OutputHeight(), page.Speed()));
}

void TForm1::btSD16x9Click()
{
    // One undo level for the whole squeeze; the focus frame goes while the objects change and
    // comes back on the object's new rectangle.
    StoreUndoState();
    TGrafika* selected = SelectedObject();
    SelectObject(nullptr);
    ConvertToSD16x9(*failas_->Title);
    failas_->Title->Modified = true;
    Redraw1Click();
    SelectObject(selected);
}

void TForm1::SetAlphaExecute()
{
    if (alphaView_->isVisible())
        return;
    // The alpha that goes to air: the page composed as a cut composes it (without the caret and
    // the pattern), not blended over the pattern, which would show a different alpha.
    TTitle& page = *failas_->Title;
    const bool caretShown = caret_->Visible;
    caret_->Visible = false;
    page.VideoLayer->Visible = false;
    TBitmap32 picture;
    ComposePageForAir(page, picture);
    page.VideoLayer->Visible = true;
    caret_->Visible = caretShown;
    TBitmap32 grey;
    AlphaToGrey(picture, grey);
    alphaView_->ShowPicture(grey);
    alphaView_->SetScale(canvas_->Scale());
    canvas_->hide();
    alphaView_->show();
}

void TForm1::SetRGBExecute()
{
    alphaView_->hide();
    alphaView_->ShowPicture(TBitmap32());
    canvas_->show();
    canvas_->setFocus();
}

void TForm1::Redraw1Click()
{
    failas_->Title->Redraw(true, true);
    canvas_->Refresh();
    nameMissingPictures();
}

// The canvas shows a picture that cannot be loaded as its failure picture; the log names its file
// once for the page loaded, not again at each redraw, undo or redo.
void TForm1::nameMissingPictures()
{
    for (const TGrafika* object : failas_->Title->Objects())
        if (object->PictureFailure.Shown && missingPicturesNamed_.insert(object->FileName).second)
            LogPictureNotLoaded(ombrix::storedToUnicode(object->FileName));
}

void TForm1::CutExecute()
{
    TakeWithoutAsking = false;
    if (!layer_)
        return;
    if (!layer_->IsValid()) {
        tellNotOnAir(layer_->Number(), QStringLiteral("the cut"), LayerWriteResult::NoLayer);
        return;
    }
    TTitle& page = *failas_->Title;
    // Air gets the page without edit marks and without the transparency pattern behind it.
    page.Render(true, false, true, true, false);
    TBitmap32 frame;
    const bool caretShown = caret_->Visible;
    page.VideoLayer->Visible = false;
    caret_->Visible = false;
    ComposePageForAir(page, frame);
    caret_->Visible = caretShown;
    page.VideoLayer->Visible = true;
    Redraw1Click();
    queueOnAirWrite(layer_, QStringLiteral("the cut"), [frame = std::move(frame)](TMemoryLayer& layer, LayerStop stop) {
        return CutToLayer(frame, layer, true, stop);
    });
}

void TForm1::applyScale(const canvas::Scale& Scale)
{
    canvas_->SetScale(Scale);
    alphaView_->SetScale(Scale);
    image_.Scale = Scale.X;
    scaleCombo_->setEditText(canvas::ScaleText(Scale.X));
}

void TForm1::ScaleComboChange()
{
    const std::optional<int> percent = canvas::ParseScalePercent(scaleCombo_->currentText());
    if (!percent)
        return;
    const canvas::Scale scale = canvas::ScalesFor(*percent / 100.0, IsOutputSD16x9());
    canvas_->SetScale(scale);
    alphaView_->SetScale(scale);
    image_.Scale = scale.X;
    const QString text = QString::number(*percent) + QLatin1Char('%');
    if (scaleCombo_->currentText() != text) {
        scaleCombo_->setEditText(text);
        scaleCombo_->lineEdit()->setCursorPosition(text.size() - 1);
    }
}

void TForm1::fitPaneleToArea(const QSize& OldArea)
{
    // The panel fills the room until the designer sizes it; a size of their own is kept as far
    // as the room allows.
    const QSize area = pageArea_->size();
    const bool filled = !OldArea.isValid() || panele_->size() == OldArea || panele_->size().isEmpty();
    const QSize size = filled ? area : panele_->size().boundedTo(area);
    panele_->setGeometry(QRect(QPoint(0, 0), size));
}

void TForm1::RedaktoriusResize()
{
    const QSize area = canvas_->size();
    applyScale(canvas::FitScale(area.width(), area.height(), OutputWidth(), OutputHeight(), IsOutputSD16x9()));
}

void TForm1::btLayerWindowClick()
{
    if (!layerForm_) {
        layerForm_ = new TLayerForm(this, failas_.get());
        TLayerManagerModel& list = layerForm_->Manager->Model;
        const auto changed = [this] {
            failas_->Title->Modified = true;
            Redraw1Click();
        };
        list.OnVisibilityChanged = [changed](TGrafika*) { changed(); };
        list.OnMoveUp = [changed](TGrafika* Object) {
            Object->SetIndex(Object->Index() + 1);
            changed();
        };
        list.OnMoveDown = [changed](TGrafika* Object) {
            Object->SetIndex(Object->Index() - 1);
            changed();
        };
        list.OnDelete = [this, changed](TGrafika* Object) {
            failas_->Title->DeleteObject(Object);
            changed();
        };
        WireObjectsWindow();
        layerForm_->Manager->ShowRows();
        if (!layerForm_->LoadPlacement()) {
            // A stored size is kept where only its place is not used.
            if (!layerForm_->testAttribute(Qt::WA_Resized))
                layerForm_->resize(370, 250);
            placeObjectsWindow();
        }
    }
    layerForm_->show();
}

void TForm1::FormActivate()
{
    if (!firstActivation_.Claim())
        return;
    ombrix::WindowPlaces::Note(QString::fromLatin1(ombrix::WindowPlaces::Editor),
        ombrix::WindowPlaces::OuterFrame(frameGeometry(), geometry()));
    caret_->MoveTo(settings_.SafeX, settings_.SafeY);
    caret_->Visible = true;
    canvas_->Refresh();
    btLayerWindowClick();
    if (CutAtStart) {
        TakeWithoutAsking = true;
        CutOnAir(false);
    }
    canvas_->setFocus();
}

void TForm1::EndSession()
{
    if (closingForSession_)
        return;
    closingForSession_ = true;
    failas_->ShowMessages = false;
    // Nobody answers the question about unsaved changes now: they go into a recovery copy, and the
    // page file stays as it was last saved.
    if (failas_->Title->Modified) {
        const QString shown = failas_->FileName.isEmpty() ? QStringLiteral("Untitled") : failas_->FileName;
        const QString copy = failas_->KeepRecoveryCopy();
        if (copy.isEmpty())
            std::fprintf(stderr, "OmbrixEditor: the program stops; the unsaved changes to %s could not be kept: %s\n",
                         qPrintable(shown), qPrintable(failas_->LastError()));
        else
            std::fprintf(stderr, "OmbrixEditor: the program stops; the unsaved changes to %s are kept in %s\n",
                         qPrintable(shown), qPrintable(copy));
    }
    // Every open box goes, and none opens again: the action it interrupted returns as if
    // cancelled, and the close below does not wait for a person.
    ombrix::refuseDialogs(this);
    close();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (closingPlayers_) {
        event->ignore();
        return;
    }
    if (!playersClosed_) {
        if (!closingForSession_ && !clockPlayer_.isNull() &&
            ShowMessageForm(QStringLiteral("Clock on Air !\rContinue?"), mbYesNo, QStringLiteral("Warning")) != mrYes) {
            event->ignore();
            return;
        }
        const bool mayClose = closingForSession_ || failas_->AskSaveChanges();
        // The players go whatever the answer: they write the layers, which the program frees
        // once this window has gone. Every layer's go at once, and the close comes back when they
        // have, within QuitPlayerTimeoutMs whatever they do. Nothing waits meanwhile.
        TLayerRelease every;
        every.Layer = TLayerRelease::AnyLayer;
        if (PlayersToRelease(every) > 0) {
            closingPlayers_ = true;
            ReleaseEveryLayerAtOnce(QuitPlayerTimeoutMs, [self = QPointer<TForm1>(this), mayClose] {
                if (!self)
                    return;
                self->closingPlayers_ = false;
                if (!mayClose)
                    return;
                self->playersClosed_ = true;
                QMetaObject::invokeMethod(self, &QWidget::close, Qt::QueuedConnection);
            });
            event->ignore();
            return;
        }
        if (!mayClose) {
            event->ignore();
            return;
        }
    }
    playersClosed_ = false;
    SaveSettings();
    event->accept();
    // The other windows (the layers, a character window) would keep the program running; queued,
    // so a close inside a box's loop ends that loop too.
    if (closingForSession_)
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}
