/*
 * The window of the frame-sequence viewer. It owns a FramescopeModel and mirrors its state in a
 * frame view, a slider over the frames, a report memo, the crop-area spin boxes and the
 * output-name settings. OpenVideo loads a sequence, sizes the view, runs the model's measuring
 * pass and then enables cropping. CropVideoExecute cuts the sequence and reopens the first cut
 * file in its place. Spin-box edits and dragged selections both feed setCropRect, and GroupBox1's
 * enabled state decides whether the spin boxes are rewritten, so the two sources do not feed back
 * into each other.
 */
#include "tools/TForm1.h"

#include "medialib/forms/TMessageForm.h"
#include "tools/TFrameView.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace framescope {

namespace {

const QString Title = QStringLiteral("Framescope");
const QString ObsidianStyle = QStringLiteral("Obsidian");
const QString WindowsStyle = QStringLiteral("Windows");
constexpr int MinimumWidth = 741;
constexpr int MinimumHeight = 360;
constexpr int WideFrame = 1025;   // frames this wide or wider are shown at half size

// The range is set before the value, so the value is kept inside it.
QSpinBox* spinBox(int minimum, int maximum, int value)
{
    auto* box = new QSpinBox;
    box->setRange(minimum, maximum);
    box->setValue(value);
    return box;
}

// A text-only tool button that follows its action's text, enabled state and trigger.
QToolButton* actionButton(QAction* action)
{
    auto* button = new QToolButton;
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

// The dark look the tools ship with; Qt has no such style, so it is Fusion with a dark palette.
QPalette obsidianPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x2B, 0x2B, 0x2E));
    p.setColor(QPalette::WindowText, QColor(0xE0, 0xE0, 0xE0));
    p.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x20));
    p.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x36));
    p.setColor(QPalette::Text, QColor(0xE0, 0xE0, 0xE0));
    p.setColor(QPalette::Button, QColor(0x3A, 0x3A, 0x3E));
    p.setColor(QPalette::ButtonText, QColor(0xE0, 0xE0, 0xE0));
    p.setColor(QPalette::Highlight, QColor(0x4A, 0x78, 0xC0));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(0x2B, 0x2B, 0x2E));
    p.setColor(QPalette::ToolTipText, QColor(0xE0, 0xE0, 0xE0));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    return p;
}

} // namespace

void TForm1::ApplyStyle(const QString& name)
{
    // Any name other than Obsidian falls back to the Windows style.
    const bool obsidian = name == ObsidianStyle;
    // If the style cannot be created, the current style stays, and the palette below is still
    // applied.
    QStyle* style = QStyleFactory::create(obsidian ? QStringLiteral("Fusion") : WindowsStyle);
    if (style)
        QApplication::setStyle(style);
    // Non-dark styles take the palette of the style now active, which replaces the dark colours.
    QApplication::setPalette(obsidian ? obsidianPalette() : QApplication::style()->standardPalette());
}

TForm1::TForm1(QWidget* parent)
    : QWidget(parent)
    , styleName_(ObsidianStyle)
{
    setWindowTitle(Title);
    setMinimumSize(MinimumWidth, MinimumHeight);
    setFont(QFont(QStringLiteral("Tahoma")));
    setAutoFillBackground(true);
    // Money green with dark text whatever the style: the dark style's light grey text would sit
    // on the green unread. These roles are the form's own, so a style switch keeps them.
    QPalette green = palette();
    green.setColor(QPalette::Window, QColor(0xC0, 0xDC, 0xC0));   // money green
    green.setColor(QPalette::WindowText, Qt::black);
    green.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x50, 0x50, 0x50));
    setPalette(green);

    // The three actions are added to the form so their Alt shortcuts work anywhere in the window;
    // the tool buttons below only show them.
    LoadVideo = new QAction(tr("&Open"), this);
    LoadVideo->setShortcut(QKeySequence(Qt::ALT | Qt::Key_O));
    CropVideo = new QAction(tr("C&rop && Save"), this);
    CropVideo->setShortcut(QKeySequence(Qt::ALT | Qt::Key_R));
    // Cropping stays off until a sequence has been measured.
    CropVideo->setEnabled(false);
    ActionClose = new QAction(tr("E&xit"), this);
    ActionClose->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    addActions({LoadVideo, CropVideo, ActionClose});

    OpenDialog1 = new QFileDialog(this, tr("Load"));
    OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
    OpenDialog1->setDefaultSuffix(QStringLiteral("tga"));
    OpenDialog1->setNameFilters({tr("All files (*.png;*.tga) (*.tga *.png)"), tr("Truevision (*.tga) (*.tga)"),
                                 tr("Portable Network Graphic image (*.png) (*.png)")});
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);

    TGAImage = new TFrameView;
    ScrollBar = new QScrollBar(Qt::Horizontal);
    ScrollBar->setEnabled(false);
    // The slider is disabled with the range 0..0 until OpenVideo gives it one position per frame.
    ScrollBar->setRange(0, 0);
    Memo1 = new QPlainTextEdit;
    Memo1->setReadOnly(true);

    GroupBox1 = new QGroupBox(tr("Crop Area"));
    GroupBox1->setEnabled(false);
    // The spin ranges start at 0..0; OpenVideo sets their maxima to the frame size minus one.
    UpDownLeft = spinBox(0, 0, 0);
    UpDownTop = spinBox(0, 0, 0);
    UpDownRight = spinBox(0, 0, 0);
    UpDownBottom = spinBox(0, 0, 0);
    CropSize = new QLabel(QStringLiteral("0 x 0"));
    // The label stays hidden until a crop rectangle has been set.
    CropSize->setVisible(false);
    auto* cropGrid = new QGridLayout(GroupBox1);
    cropGrid->addWidget(new QLabel(tr("Left")), 0, 0);
    cropGrid->addWidget(UpDownLeft, 0, 1);
    cropGrid->addWidget(new QLabel(tr("Top")), 0, 2);
    cropGrid->addWidget(UpDownTop, 0, 3);
    cropGrid->addWidget(new QLabel(tr("Right")), 1, 0);
    cropGrid->addWidget(UpDownRight, 1, 1);
    cropGrid->addWidget(new QLabel(tr("Bottom")), 1, 2);
    cropGrid->addWidget(UpDownBottom, 1, 3);
    cropGrid->addWidget(CropSize, 2, 0, 1, 4);

    auto* nameGroup = new QGroupBox(tr("Crop File Name"));
    StartAt = spinBox(0, 32000, 0);
    Digits = spinBox(1, 10, 4);
    CropFileName = new QLineEdit(QStringLiteral("[F]Crop_[N][C].tga"));
    CropFileName->setToolTip(QStringLiteral("[F] - Folder; [N] - Name; [C] -Counter"));
    // The two check boxes work as a pair of radio buttons: each click handler checks its own box,
    // clears the other and rewrites the template's extension.
    cbTGA = new QCheckBox(QStringLiteral("TGA"));
    cbTGA->setChecked(true);
    cbPNG = new QCheckBox(QStringLiteral("PNG"));
    auto* nameGrid = new QGridLayout(nameGroup);
    nameGrid->addWidget(new QLabel(tr("Start at")), 0, 0);
    nameGrid->addWidget(StartAt, 0, 1);
    nameGrid->addWidget(new QLabel(tr("Digits")), 0, 2);
    nameGrid->addWidget(Digits, 0, 3);
    nameGrid->addWidget(CropFileName, 1, 0, 1, 4);
    nameGrid->addWidget(cbTGA, 2, 0);
    nameGrid->addWidget(cbPNG, 2, 1);

    // styleName_ starts as Obsidian, so the button names the style the next click switches to.
    Button2 = new QPushButton(tr("Windows 7 skin"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(actionButton(LoadVideo));
    buttons->addWidget(actionButton(CropVideo));
    buttons->addWidget(actionButton(ActionClose));
    buttons->addStretch();
    buttons->addWidget(Button2);
    auto* lower = new QHBoxLayout;
    lower->addWidget(Memo1, 1);
    lower->addWidget(GroupBox1);
    lower->addWidget(nameGroup);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(TGAImage, 1);
    layout->addWidget(ScrollBar);
    layout->addLayout(lower);
    layout->addLayout(buttons);

    connect(LoadVideo, &QAction::triggered, this, &TForm1::LoadVideoExecute);
    connect(CropVideo, &QAction::triggered, this, &TForm1::CropVideoExecute);
    connect(ActionClose, &QAction::triggered, this, &TForm1::ActionCloseExecute);
    // valueChanged also fires on programmatic changes, so code that moves the slider blocks its
    // signals to avoid loading frames through ScrollBarChange.
    connect(ScrollBar, &QScrollBar::valueChanged, this, &TForm1::ScrollBarChange);
    connect(TGAImage, &TFrameView::selectionResizing, this, &TForm1::VideoResizing);
    // Every spin-box change goes to edChange, which ignores it while GroupBox1 is disabled.
    for (QSpinBox* box : {UpDownLeft, UpDownTop, UpDownRight, UpDownBottom})
        connect(box, &QSpinBox::valueChanged, this, &TForm1::edChange);
    connect(cbTGA, &QCheckBox::clicked, this, &TForm1::cbTGAClick);
    connect(cbPNG, &QCheckBox::clicked, this, &TForm1::cbPNGClick);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
}

TForm1::~TForm1() = default;

void TForm1::FormActivate()
{
    // When Claim returns false, the activation does nothing further.
    if (!firstActivation_.Claim())
        return;
    // The program is started with a frame file as its only argument.
    const QStringList arguments = QCoreApplication::arguments();
    // Only an existing file is opened, and the spin boxes become editable only if it opened and
    // measured.
    if (arguments.size() > 1 && QFileInfo(arguments.at(1)).isFile()) {
        OpenDialog1->selectFile(arguments.at(1));
        GroupBox1->setEnabled(OpenVideo(arguments.at(1)));
    }
}

void TForm1::showError(const QString& text)
{
    ShowMessageForm(text, mbOk, tr("Error"), Qt::AlignHCenter, -1, -1, this);
}

void TForm1::showFrame(const TBitmap32& frame, int /*position*/)
{
    // The frame is drawn at the origin over a cleared view, so a smaller frame leaves nothing of a
    // larger one behind. The number shown is the slider's value, not the position argument.
    TBitmap32& view = TGAImage->ViewBitmap();
    view.Clear(0);
    view.Draw(0, 0, frame);
    TGAImage->SetInfoText(QStringLiteral("Frame:%1").arg(ScrollBar->value()));
    TGAImage->repaint();
}

void TForm1::ClearWindow()
{
    // Nothing of a sequence that is no longer held may stay on show: its frame, its name in the
    // title or a crop group that still looks usable.
    model_.CloseSequence();
    Memo1->clear();
    CropVideo->setEnabled(false);
    TGAImage->SetSelectionVisible(false);
    TGAImage->ViewBitmap().Clear(0);
    TGAImage->SetInfoText(QString());
    TGAImage->update();
    {
        // Signals are blocked so that shrinking the range does not call ScrollBarChange.
        const QSignalBlocker blocker(ScrollBar);
        ScrollBar->setRange(0, 0);
    }
    ScrollBar->setEnabled(false);
    CropSize->setVisible(false);
    GroupBox1->setEnabled(false);
    setWindowTitle(Title);
}

bool TForm1::OpenVideo(const QString& FileName)
{
    // These controls are reset before the model opens the file, so nothing of the previous
    // sequence can be used while it loads.
    Memo1->clear();
    CropVideo->setEnabled(false);
    TGAImage->SetSelectionVisible(false);
    ScrollBar->setEnabled(false);
    if (!model_.OpenSequence(FileName)) {
        ClearWindow();
        return false;
    }
    const TVideo& video = *model_.Video();
    setWindowTitle(QStringLiteral("Framescope    ") + video.TGAFileName(0));
    // The output format follows the source: a PNG sequence preselects PNG, and the click handler
    // also sets the template's extension.
    if (video.fPNG) {
        cbPNG->setChecked(true);
        cbPNGClick();
    } else {
        cbTGA->setChecked(true);
        cbTGAClick();
    }
    // StartAt and Digits take the source's first number and digit count, so the default template
    // repeats the source numbering.
    StartAt->setValue(video.TGAFirst);
    Digits->setValue(video.TGANr);
    {
        const QSignalBlocker blocker(ScrollBar);
        // Blocked so that setting the range and value does not load frame 0 through
        // ScrollBarChange before measuring.
        ScrollBar->setRange(0, video.Count - 1);
        ScrollBar->setValue(0);
    }
    const int width = model_.FrameWidth();
    const int height = model_.FrameHeight();
    // Only the size line exists before measuring; the rest of the report is appended after
    // MeasureSequence.
    Memo1->appendPlainText(model_.Report().value(0));
    UpDownLeft->setMaximum(width - 1);
    UpDownRight->setMaximum(width - 1);
    UpDownTop->setMaximum(height - 1);
    UpDownBottom->setMaximum(height - 1);

    // Frames at least WideFrame pixels wide are shown at half size: 1920 x 1080 gives a 960 x 540
    // view, while 720 x 576 stays full size.
    const double scale = width < WideFrame ? 1.0 : 0.5;
    const int viewWidth = int(std::lround(width * scale));
    const int viewHeight = int(std::lround(height * scale));
    TGAImage->SetScale(scale);
    TGAImage->setMinimumSize(viewWidth, viewHeight);
    TGAImage->ViewBitmap().SetSize(width, height);
    // The window becomes the view plus 16 pixels across and 220 down, for the margins and the
    // controls below the view.
    resize(viewWidth + 16, viewHeight + 220);

    const FramescopeModel::Result measured
        = model_.MeasureSequence([this](const TBitmap32& frame, int position) { showFrame(frame, position); });
    // A failed measurement leaves no sequence in the model, so the whole window is cleared before
    // the error is shown.
    if (!measured.ok) {
        ClearWindow();
        showError(measured.error);
        return false;
    }
    for (int i = 1; i < model_.Report().size(); ++i)
        Memo1->appendPlainText(model_.Report().at(i));
    // On every path into OpenVideo, GroupBox1 is disabled at this point, so setCropRect also
    // writes the measured rectangle into the spin boxes.
    setCropRect(model_.fR());
    CropVideo->setEnabled(true);
    TGAImage->SetSelectionVisible(true);
    ScrollBar->setEnabled(true);
    return true;
}

void TForm1::setCropRect(const CropRect& r)
{
    model_.SetCropRect(r);
    TGAImage->SetSelection(QRectF(QPointF(r.left, r.top), QPointF(r.right, r.bottom)));
    CropSize->setVisible(true);
    CropSize->setText(QStringLiteral("%1 x %2").arg(r.width()).arg(r.height()));
    // While GroupBox1 is disabled the spin boxes are written, and the edChange calls this triggers
    // return at once. When it is enabled, the change came from the spin boxes themselves and they
    // are left alone.
    if (!GroupBox1->isEnabled()) {
        UpDownLeft->setValue(r.left);
        UpDownTop->setValue(r.top);
        UpDownRight->setValue(r.right);
        UpDownBottom->setValue(r.bottom);
    }
}

void TForm1::ScrollBarChange(int position)
{
    // Changes are ignored while the slider is disabled or no sequence is open.
    if (!ScrollBar->isEnabled() || !model_.Video())
        return;
    const FramescopeModel::Result shown = model_.ShowFrame(position);
    if (!shown.ok) {
        showError(shown.error);
        return;
    }
    // The model's bitmap now holds the frame at position.
    showFrame(*model_.Video()->Bitmap, position);
}

void TForm1::VideoResizing(const QRectF& rect)
{
    if (!model_.Video())
        return;
    // GroupBox1 is disabled around setCropRect so the dragged rectangle reaches the spin boxes
    // without edChange acting on each of the four changes.
    GroupBox1->setEnabled(false);
    setCropRect(model_.ClampToFrame(rect.left(), rect.top(), rect.right(), rect.bottom()));
    GroupBox1->setEnabled(true);
}

void TForm1::edChange()
{
    if (!model_.Video() || !GroupBox1->isEnabled())
        return;
    // A spin box edited so that Right is below Left is passed on as it stands, and CropAndSave
    // refuses such a rectangle.
    setCropRect({UpDownLeft->value(), UpDownTop->value(), UpDownRight->value(), UpDownBottom->value()});
    TGAImage->SetSelectionVisible(true);
}

void TForm1::cbTGAClick()
{
    // The box is forced on, so clicking a checked box does not uncheck it.
    cbTGA->setChecked(true);
    cbPNG->setChecked(false);
    CropFileName->setText(FramescopeModel::ChangeFileExt(CropFileName->text(), QStringLiteral(".tga")));
}

void TForm1::cbPNGClick()
{
    cbPNG->setChecked(true);
    cbTGA->setChecked(false);
    CropFileName->setText(FramescopeModel::ChangeFileExt(CropFileName->text(), QStringLiteral(".png")));
}

void TForm1::Button2Click()
{
    if (styleName_ == ObsidianStyle) {
        styleName_ = WindowsStyle;
        Button2->setText(tr("Obsidian skin"));
    } else {
        styleName_ = ObsidianStyle;
        Button2->setText(tr("Windows 7 skin"));
    }
    ApplyStyle(styleName_);
}

void TForm1::LoadVideoExecute()
{
    // The dialog opens in the folder of the last chosen file, or in the program's folder when
    // there is none.
    const QStringList selected = OpenDialog1->selectedFiles();
    const QString current = selected.isEmpty() ? QString() : selected.first();
    if (!current.isEmpty() && QFileInfo(current).isFile()) {
        OpenDialog1->setDirectory(QFileInfo(current).absolutePath());
        OpenDialog1->selectFile(QFileInfo(current).fileName());
    } else {
        OpenDialog1->setDirectory(QCoreApplication::applicationDirPath());
        OpenDialog1->selectFile(QString());
    }
    // Cancelling leaves the current sequence open.
    if (OpenDialog1->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty())
        return;
    // Disabled first, so OpenVideo's setCropRect writes the new rectangle into the spin boxes.
    GroupBox1->setEnabled(false);
    GroupBox1->setEnabled(OpenVideo(OpenDialog1->selectedFiles().first()));
}

void TForm1::CropVideoExecute()
{
    if (!model_.Video())
        return;
    FramescopeModel::CropSettings settings;
    settings.Template = CropFileName->text();
    settings.StartAt = StartAt->value();
    settings.Digits = Digits->value();
    settings.Png = cbPNG->isChecked();
    QString first;
    const FramescopeModel::Result saved = model_.CropAndSave(
        settings,
        [this](const TBitmap32& frame, int position) {
            {
                // Blocked so that moving the slider to the frame being written does not reload it
                // through ScrollBarChange.
                const QSignalBlocker blocker(ScrollBar);
                ScrollBar->setValue(position);
            }
            showFrame(frame, position);
        },
        &first);
    // On failure the source sequence stays open, and the model has already removed its
    // temporaries.
    if (!saved.ok) {
        showError(saved.error);
        return;
    }
    // The dialog keeps the cut sequence's first file as the starting choice for the next Open.
    OpenDialog1->selectFile(first);
    // Off during the load so the edits take the new rectangle, then usable again for the cut
    // sequence.
    GroupBox1->setEnabled(false);
    GroupBox1->setEnabled(OpenVideo(first));
}

void TForm1::ActionCloseExecute()
{
    close();
}

} // namespace framescope
