#include "editor/forms/TForm1.h"

#include "editor/canvas/TCanvasView.h"
#include "editor/canvas/TKursor32.h"
#include "editor/canvas/TRubberbandLayer.h"
#include "editor/layers/TLayerManager.h"
#include "page/model/TGrafika.h"
#include "editor/onair/LayerCut.h"
#include "medialib/layers/TMemoryLayer.h"
#include "medialib/settings/VersionText.h"
#include "medialib/text/TNewFontDialog.h"
#include "page/model/TFailas.h"
#include "page/model/TTitle.h"
#include "page/render/PageRender.h"
#include "platform/system/Registry.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTimer>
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
{
    setObjectName(QStringLiteral("Form1"));
    failas_ = std::make_unique<TFailas>(font_.get(), &image_, layer_);
    failas_->SetWideScreen(IsOutputSD16x9());

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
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
    bar->addWidget(scaleCombo_);
    bar->addWidget(aspectLabel_);
    bar->addStretch(1);
    column->addLayout(bar);
    canvas_ = new TCanvasView(central);
    column->addWidget(canvas_, 1);
    setCentralWidget(central);

    auto* xPos = new QLabel(QStringLiteral("X: 0"), this);
    auto* yPos = new QLabel(QStringLiteral("Y: 0"), this);
    statusBar()->addWidget(xPos);
    statusBar()->addWidget(yPos);
    connect(canvas_, &TCanvasView::mouseMovedTo, this, [this, xPos, yPos](int X, int Y) {
        const TTitle& page = *failas_->Title;
        xPos->setText(QStringLiteral("X: %1").arg(X + page.CrawlOffset()));
        yPos->setText(QStringLiteral("Y: %1").arg(Y + page.RollOffset()));
    });
    connect(scaleCombo_, &QComboBox::activated, this, [this] { ScaleComboChange(); });
    connect(scaleCombo_->lineEdit(), &QLineEdit::returnPressed, this, [this] { ScaleComboChange(); });
    connect(scaleCombo_->lineEdit(), &QLineEdit::editingFinished, this, [this] { ScaleComboChange(); });
    connect(canvas_, &TCanvasView::wheelTurned, this, [this](bool Up) {
        applyScale(canvas::WheelStep(canvas_->Scale().Y, Up, IsOutputSD16x9()));
    });
    connect(canvas_, &TCanvasView::resized, this, [this] { RedaktoriusResize(); });

    setMinimumSize(EditorSettings::MinClientWidth / 2, EditorSettings::MinClientHeight / 2);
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
    caret_ = image_.Layers.Add<TKursor32>();
    caret_->Font = font_.get();
    caret_->Narrow = IsOutputSD16x9();
    placeSafeArea();
    canvas_->SetImage(&image_);
    SetFileCaption(QString());
}

TForm1::~TForm1()
{
    // The cut thread writes from a frame of its own but into a layer the program frees after us.
    LastCut.waitForFinished();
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
    if (settings_.WindowLeft && settings_.WindowTop)
        move(*settings_.WindowLeft, *settings_.WindowTop);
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
    page.Modified = false;
    Redraw1Click();
    return settings_.KeyOpened && settings_.ReadComplete;
}

void TForm1::SaveSettings()
{
    EditorSettings settings = settings_;
    settings.WindowWidth = width();
    settings.WindowHeight = height();
    settings.WindowLeft = x();
    settings.WindowTop = y();
    settings.FontDialog = font_->SaveToBytes();
    settings.ScreenTop = failas_->Title->TopFonas.GetValue();
    settings.ScreenBottom = failas_->Title->BottomFonas.GetValue();
    settings.TitleFile = failas_->FileName;
    settings.SafeAreaHidden = !safeArea_->Visible;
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

void TForm1::Redraw1Click()
{
    failas_->Title->Redraw(true, true);
    canvas_->Refresh();
}

void TForm1::CutExecute()
{
    if (!layer_ || !layer_->IsValid())
        return;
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
    LastCut.waitForFinished();
    LastCut = CutToLayer(*layer_, std::move(frame));
}

void TForm1::applyScale(const canvas::Scale& Scale)
{
    canvas_->SetScale(Scale);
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
    image_.Scale = scale.X;
    const QString text = QString::number(*percent) + QLatin1Char('%');
    if (scaleCombo_->currentText() != text) {
        scaleCombo_->setEditText(text);
        scaleCombo_->lineEdit()->setCursorPosition(text.size() - 1);
    }
}

void TForm1::RedaktoriusResize()
{
    const QSize area = canvas_->size();
    applyScale(canvas::FitScale(area.width(), area.height(), OutputWidth(), OutputHeight(), IsOutputSD16x9()));
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!activated_) {
        activated_ = true;
        QTimer::singleShot(0, this, [this] { FormActivate(); });
    }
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
        layerForm_->Manager->ShowRows();
        if (!layerForm_->LoadPlacement()) {
            layerForm_->move(x() + 650, y() + 350);
            layerForm_->resize(370, 250);
        }
    }
    layerForm_->show();
}

void TForm1::FormActivate()
{
    caret_->MoveTo(settings_.SafeX, settings_.SafeY);
    caret_->Visible = true;
    canvas_->Refresh();
    btLayerWindowClick();
    if (CutAtStart) {
        TakeWithoutAsking = true;
        CutExecute();
    }
    canvas_->setFocus();
}

void TForm1::EndSession()
{
    closingForSession_ = true;
    failas_->ShowMessages = false;
    if (failas_->Title->Modified)
        std::fprintf(stderr, "OmbrixEditor: the session ended with unsaved changes to %s\n",
                     qPrintable(failas_->FileName.isEmpty() ? QStringLiteral("Untitled") : failas_->FileName));
    close();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (!closingForSession_ && !failas_->AskSaveChanges()) {
        event->ignore();
        return;
    }
    SaveSettings();
    event->accept();
}
