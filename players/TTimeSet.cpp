#include "players/TTimeSet.h"

#include "medialib/forms/TBoxBand.h"
#include "medialib/forms/TColorForm.h"
#include "medialib/layers/TMemoryLayer.h"
#include "medialib/settings/DialogFolders.h"
#include "medialib/text/FontSizes.h"
#include "platform/system/WindowsPath.h"
#include "players/ClockDrawing.h"
#include "platform/system/ClockSource.h"
#include "players/TClockTimer.h"
#include "players/TTFormat.h"

#include <QActionGroup>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString PictureFilter = QStringLiteral(
    "All support files|*.tga;*.bmp;*.psd;*.pdd;*.tif;*.png|Windows Bitmaps (*.bmp)|*.bmp|TrueVision images "
    "(*.tga)|*.tga|Photoshop images (*.psd;*.pdd)|*.psd;*.pdd|Tagged image file format images (*.tif)|*.tif|Portable "
    "Network Graphic (*.png)|*.png");

// The filter as the file dialog takes it: "name (patterns);;..." from "name|patterns|...".
QString dialogFilter(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i];
        if (!name.contains(u'('))
            name += QStringLiteral(" (") + QString(parts[i + 1]).replace(u';', u' ') + u')';
        else
            name = name.left(name.indexOf(u'(')) + u'(' + QString(parts[i + 1]).replace(u';', u' ') + u')';
        out << name;
    }
    return out.join(QStringLiteral(";;"));
}

// The output frame at the dialog's scale: a checkerboard with the clock's box over it.
class ClockPreview : public QWidget {
public:
    ClockPreview(QWidget* parent, const TClockTimer& clock, const TBitmap32& box, double scale)
        : QWidget(parent), clock_(clock), box_(box), scale_(scale)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        constexpr int Square = 7;
        for (int y = 0; y * Square < height(); ++y)
            for (int x = 0; x * Square < width(); ++x)
                p.fillRect(x * Square, y * Square, Square, Square,
                    QColor::fromRgba((x % 2) == (y % 2) ? 0xFF404040u : 0xFF6F6F6Fu));
        if (box_.Empty())
            return;
        const QRectF target(clock_.Left * scale_, clock_.Top * scale_, box_.Width() * scale_, box_.Height() * scale_);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, box_.AsQImage());
    }

private:
    const TClockTimer& clock_;
    const TBitmap32& box_;
    double scale_;
};

} // namespace

TTimeSet::TTimeSet(QWidget* Owner, TClockTimer& ClockTimer)
    : QDialog(Owner)
    , clock_(ClockTimer)
{
    setWindowTitle(QStringLiteral("Time Settings"));
    setModal(true);
    clock_.Style.OnApply = [this](void*) { FontDialogApply(); };

    const int outW = OutputWidth() > 0 ? OutputWidth() : 720;
    const int outH = OutputHeight() > 0 ? OutputHeight() : 576;
    if (outW <= 1024) {
        scale_ = IsOutputSD16x9() ? 1024.0 / 720.0 : 1.0;
        preview_ = QSize(int(std::lround(outW * scale_)), outH);
    } else {
        scale_ = 0.5;
        preview_ = QSize(outW / 2, outH / 2);
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    auto* menuBar = new QMenuBar(this);
    column->setMenuBar(menuBar);
    auto* tools = new QHBoxLayout;
    column->addLayout(tools);
    const auto label = [&](const QString& text) { tools->addWidget(new QLabel(text, this)); };
    label(QStringLiteral("X"));
    TPosX = new QSpinBox(this);
    TPosX->setRange(-outW, outW);
    tools->addWidget(TPosX);
    label(QStringLiteral("Y"));
    TPosY = new QSpinBox(this);
    TPosY->setRange(-outH, outH);
    tools->addWidget(TPosY);
    label(QStringLiteral("Timer Time"));
    MaskEdit1 = new QLineEdit(this);
    MaskEdit1->setInputMask(QStringLiteral("90:00:00;_"));
    tools->addWidget(MaskEdit1);
    label(QStringLiteral("Start Time"));
    STime = new QLineEdit(this);
    STime->setInputMask(QStringLiteral("0000.00.00 00:00:00; "));
    STime->setToolTip(QStringLiteral("Timer start time"));
    tools->addWidget(STime);
    label(QStringLiteral("Font Size"));
    FontSizeBox = new QComboBox(this);
    FontSizeBox->setEditable(true);
    for (int size : FontSizes::Box)
        FontSizeBox->addItem(QString::number(size));
    tools->addWidget(FontSizeBox);
    cbLayer = new QComboBox(this);
    for (int n = 0; n < ProgramLayers::Count; ++n) {
        const TMemoryLayer* layer = OutputLayers[std::size_t(n)].get();
        const QString name = layer ? layer->GetLayerName() : QString();
        cbLayer->addItem(name.isEmpty() ? QStringLiteral("Layer %1").arg(n) : name);
    }
    cbLayer->setCurrentIndex(ProgramLayers::clamped(clock_.LayerNumber));
    tools->addWidget(cbLayer);
    tools->addStretch();

    Clock = new ClockPreview(this, clock_, previewBox_, scale_);
    Clock->setFixedSize(preview_);
    column->addWidget(Clock);
    Band = new TBoxBand(Clock);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    buildMenus();

    TPosX->setValue(clock_.Left);
    TPosY->setValue(clock_.Top);
    FontSizeBox->setCurrentText(QString::number(clock_.Style.Font().Size()));
    MaskEdit1->setText(clock_.TimerTime);
    STime->setText(clock_.StartTime);
    placeBand();
    Band->Changed = false;

    connect(TPosX, &QSpinBox::valueChanged, this, &TTimeSet::TPosXChanging);
    connect(TPosY, &QSpinBox::valueChanged, this, &TTimeSet::TPosYChanging);
    connect(MaskEdit1, &QLineEdit::textChanged, this, [this](const QString& text) { clock_.TimerTime = text; });
    connect(STime, &QLineEdit::textChanged, this, [this](const QString& text) { clock_.StartTime = text.trimmed(); });
    connect(FontSizeBox, &QComboBox::activated, this, &TTimeSet::FontSizeBoxChange);
    connect(FontSizeBox->lineEdit(), &QLineEdit::editingFinished, this, &TTimeSet::FontSizeBoxChange);
    connect(cbLayer, &QComboBox::activated, this, &TTimeSet::cbLayerChange);
    connect(Band, &TBoxBand::resizing, this, &TTimeSet::BandResizing);
    connect(Band, &TBoxBand::released, this, &TTimeSet::BandReleased);
    connect(Band, &TBoxBand::pressed, this, [this](Qt::MouseButton button, const QPoint& at) {
        if (button != Qt::RightButton)
            return;
        QMenu menu(this);
        menu.addAction(QStringLiteral("Set Picture..."), this, &TTimeSet::choosePicture);
        menu.addAction(QStringLiteral("Set Background Color..."), this, &TTimeSet::backgroundColour);
        menu.exec(at);
    });

    clock_.LastText.clear();
    Timer1.setInterval(PreviewMs);
    connect(&Timer1, &QTimer::timeout, this, &TTimeSet::Timer1Timer);
    Timer1.start();
}

TTimeSet::~TTimeSet()
{
    clock_.Style.OnApply = nullptr;
}

void TTimeSet::buildMenus()
{
    auto* bar = static_cast<QMenuBar*>(layout()->menuBar());
    QMenu* font = bar->addMenu(QStringLiteral("F&ont"));
    font->addAction(QStringLiteral("Font..."), QKeySequence(Qt::Key_F3), this, [this] {
        if (clock_.Style.Execute(this))
            FontDialogApply();
    });

    QMenu* colours = bar->addMenu(QStringLiteral("&Colors"));
    const char* colourNames[] = {"Background...", "Foreground...", "Border...", "Shadow..."};
    for (int i = 0; i < 4; ++i)
        colours->addAction(QString::fromLatin1(colourNames[i]), this, [this, i] { colourItem(i); });

    QMenu* attributes = bar->addMenu(QStringLiteral("Attri&butes"));
    const auto check = [&](const QString& text, const QKeySequence& key, int which) {
        QAction* a = attributes->addAction(text, key, this, [this, which] { SetAttribute(which); });
        a->setCheckable(true);
        return a;
    };
    ShadowOffsetItem = check(QStringLiteral("Shadow Offset"), QKeySequence(Qt::ALT | Qt::Key_1), 0);
    ShadowDropItem = check(QStringLiteral("Shadow Drop"), QKeySequence(Qt::ALT | Qt::Key_2), 1);
    BorderItem = check(QStringLiteral("Border"), QKeySequence(Qt::ALT | Qt::Key_3), 2);
    ItalicItem = check(QStringLiteral("Italic"), QKeySequence(Qt::ALT | Qt::Key_4), 3);
    QMenu* borderSizes = attributes->addMenu(QStringLiteral("Border Size"));
    QMenu* shadowSizes = attributes->addMenu(QStringLiteral("Shadow Size"));
    for (int size : FontSizes::Attribute) {
        QAction* b = borderSizes->addAction(QString::number(size), this, [this, size] { SetBorderSize(size); });
        b->setObjectName(QStringLiteral("N%1_1").arg(size));
        b->setCheckable(true);
        QAction* s = shadowSizes->addAction(QString::number(size), this, [this, size] { SetShadowSize(size); });
        s->setObjectName(QStringLiteral("S%1").arg(size));
        s->setCheckable(true);
    }
    connect(attributes, &QMenu::aboutToShow, this, [this, borderSizes, shadowSizes] {
        updateAttributeChecks();
        for (QAction* a : borderSizes->actions())
            a->setChecked(a->text().toInt() == clock_.Style.BorderSize());
        for (QAction* a : shadowSizes->actions())
            a->setChecked(a->text().toInt() == clock_.Style.ShadowSize());
    });

    TimeMenu = bar->addMenu(QStringLiteral("Time"));
    QMenu* type = TimeMenu->addMenu(QStringLiteral("Type"));
    QAction* clockType = type->addAction(QStringLiteral("Clock"), this, [this] { SetTimerMode(0); });
    QAction* timerType = type->addAction(QStringLiteral("Timer"), this, [this] { SetTimerMode(1); });
    clockType->setCheckable(true);
    timerType->setCheckable(true);
    FormatItem = TimeMenu->addAction(QStringLiteral("Format"), this, &TTimeSet::formatItem);
    ReversItem = TimeMenu->addAction(QStringLiteral("Revers"), this, &TTimeSet::ReversClick);
    ReversItem->setCheckable(true);
    QMenu* timer = TimeMenu->addMenu(QStringLiteral("Timer"));
    timer->addAction(QStringLiteral("Stop"), this, [this] { SetTimerStop(true); });
    timer->addAction(QStringLiteral("Move"), this, [this] { SetTimerStop(false); });
    QMenu* background = TimeMenu->addMenu(QStringLiteral("Background"));
    background->addAction(QStringLiteral("Set Picture..."), this, &TTimeSet::choosePicture);
    background->addAction(QStringLiteral("Set Color..."), this, &TTimeSet::backgroundColour);
    connect(TimeMenu, &QMenu::aboutToShow, this, [this, clockType, timerType] {
        ReversItem->setChecked(clock_.TimerRevers != 0);
        FormatItem->setText(QStringLiteral("Format   -   ") + clock_.Format);
        clockType->setChecked(clock_.TimerMode == 0);
        timerType->setChecked(clock_.TimerMode != 0);
    });
}

void TTimeSet::rebuild()
{
    clock_.BuildGlyphs();
    placeBand();
}

void TTimeSet::placeBand()
{
    const QRect box(int(std::lround(clock_.Left * scale_)), int(std::lround(clock_.Top * scale_)),
        int(std::lround(clock_.BoxWidth() * scale_)), int(std::lround(clock_.BoxHeight() * scale_)));
    Band->setGeometry(box);
    Clock->update();
}

void TTimeSet::TPosXChanging(int Value)
{
    if (Value == clock_.Left)
        return;
    const int width = clock_.BoxWidth();
    clock_.Left = Value;
    clock_.Right = Value + width - 1;
    placeBand();
}

void TTimeSet::TPosYChanging(int Value)
{
    if (Value == clock_.Top)
        return;
    const int height = clock_.BoxHeight();
    clock_.Top = Value;
    clock_.Bottom = Value + height - 1;
    placeBand();
}

void TTimeSet::BandResizing(const QRect& Rect, bool MoveOnly)
{
    const int left = int(std::lround(Rect.left() / scale_));
    const int top = int(std::lround(Rect.top() / scale_));
    const int width = std::max(1, int(std::lround(Rect.width() / scale_)));
    const int height = std::max(1, int(std::lround(Rect.height() / scale_)));
    if (MoveOnly) {
        // The size stays exactly as it was: rounding a move must not change the box's size.
        const int w = clock_.BoxWidth();
        const int h = clock_.BoxHeight();
        clock_.Left = left;
        clock_.Top = top;
        clock_.Right = left + w - 1;
        clock_.Bottom = top + h - 1;
    } else {
        clock_.Left = left;
        clock_.Top = top;
        clock_.Right = left + width - 1;
        clock_.Bottom = top + height - 1;
    }
    {
        QSignalBlocker bx(TPosX);
        QSignalBlocker by(TPosY);
        TPosX->setValue(clock_.Left);
        TPosY->setValue(clock_.Top);
    }
    if (!MoveOnly) {
        clock_.ClockBitmap.SetSize(clock_.BoxWidth(), clock_.BoxHeight());
        clock_.BuildGlyphs();
    }
    Clock->update();
}

void TTimeSet::BandReleased()
{
    if (Band->Changed)
        rebuild();
}

void TTimeSet::FontSizeBoxChange()
{
    bool ok = false;
    const int size = FontSizeBox->currentText().trimmed().toInt(&ok);
    // A size beyond any output's height would only make empty glyphs of an enormous box.
    clock_.Style.Font().SetSize(ok && size > 0 ? std::min(size, 1000) : 26);
    FontDialogApply();
}

void TTimeSet::FontDialogApply()
{
    rebuild();
    const QString size = QString::number(clock_.Style.Font().Size());
    if (FontSizeBox->currentText() != size)
        FontSizeBox->setCurrentText(size);
}

void TTimeSet::updateAttributeChecks()
{
    const TAtributai a = clock_.Style.Attributes();
    ShadowOffsetItem->setChecked(a.testFlag(TAtributas::Shadow));
    ShadowDropItem->setChecked(a.testFlag(TAtributas::Block));
    BorderItem->setChecked(a.testFlag(TAtributas::Border));
    ItalicItem->setChecked(clock_.Style.Font().Style() & fsItalic);
    if (clock_.Style.BorderSize() < 1 || clock_.Style.BorderSize() > 20)
        clock_.Style.SetBorderSize(3);
    if (clock_.Style.ShadowSize() < 1 || clock_.Style.ShadowSize() > 20)
        clock_.Style.SetShadowSize(3);
}

void TTimeSet::SetAttribute(int Which)
{
    TAtributai a = clock_.Style.Attributes();
    switch (Which) {
    case 0:
        a ^= TAtributas::Shadow;
        a &= ~TAtributai(TAtributas::Block);
        break;
    case 1:
        a ^= TAtributas::Block;
        a &= ~TAtributai(TAtributas::Shadow);
        break;
    case 2:
        a ^= TAtributas::Border;
        a &= ~(TAtributai(TAtributas::Shadow) | TAtributas::Block);
        break;
    default:
        clock_.Style.Font().SetStyle(clock_.Style.Font().Style() ^ fsItalic);
        break;
    }
    clock_.Style.SetAttributes(a);
    updateAttributeChecks();
    rebuild();
}

void TTimeSet::SetBorderSize(int Size)
{
    clock_.Style.SetBorderSize(std::uint8_t(std::clamp(Size, 1, 20)));
    rebuild();
}

void TTimeSet::SetShadowSize(int Size)
{
    clock_.Style.SetShadowSize(std::uint8_t(std::clamp(Size, 1, 20)));
    rebuild();
}

void TTimeSet::SetTimerMode(int Mode)
{
    clock_.TimerMode = Mode ? 1 : 0;
}

void TTimeSet::ReversClick()
{
    clock_.TimerRevers = clock_.TimerRevers ? 0 : 1;
}

void TTimeSet::SetTimerStop(bool Stop)
{
    clock_.TimerStop = Stop ? 1 : 0;
}

void TTimeSet::cbLayerChange(int Index)
{
    clock_.LayerNumber = std::uint8_t(ProgramLayers::clamped(Index));
}

void TTimeSet::formatItem()
{
    TTFormat dialog(this);
    dialog.eFormat->setText(clock_.Format);
    dialog.SetFontName(clock_.Style.Font().Name());
    if (dialog.exec() != QDialog::Accepted)
        return;
    clock_.Format = dialog.ChosenFormat();
    rebuild();
}

void TTimeSet::colourItem(int Which)
{
    TNewFontDialog& s = clock_.Style;
    static const char* captions[] = {"Set Background Color", "Set Foreground Color", "Set Border Color", "Set Shadow Color"};
    TColor32* pair[4][2] = {{&s.ColorBackgroundT(), &s.ColorBackgroundB()}, {&s.ColorForegroundT(), &s.ColorForegroundB()},
        {&s.ColorBorder(), &s.ColorBorderB()}, {&s.ColorShadow(), &s.ColorShadowB()}};
    const int i = std::clamp(Which, 0, 3);
    if (!ShowColorForm(*pair[i][0], *pair[i][1], false, QString::fromLatin1(captions[i]), this))
        return;
    if (i == 0)
        clock_.Background.clear();
    rebuild();
}

void TTimeSet::backgroundColour()
{
    colourItem(0);
}

void TTimeSet::choosePicture()
{
    const QString current = ombrix::localPathFromStored(clock_.Background);
    const QString dialog = QStringLiteral("ClockBackground");
    const QString start = QFileInfo::exists(current) ? current : ombrix::dialogStartFolder(dialog);
    const QString file = QFileDialog::getOpenFileName(this, QString(), start, dialogFilter(PictureFilter));
    if (file.isEmpty())
        return;
    ombrix::rememberDialogFolder(dialog, file);
    SetBackgroundPicture(file);
}

void TTimeSet::SetBackgroundPicture(const QString& FileName)
{
    clock_.Background = FileName;
    clock_.Style.ColorBackgroundT().SetValue(0);
    clock_.Style.ColorBackgroundB().SetValue(0);
    rebuild();
}

void TTimeSet::Timer1Timer()
{
    const double now = ombrix::SystemClock().Now();
    const double start = clock_.GetStartTime();
    const QString text = FormatClockText(
        clock_.Format, false, start > 0 ? now - start : now - std::floor(now), clock_.FramesPerSecond);
    if (text == clock_.LastText)
        return;
    DrawClockText(clock_, text);
    ComposeClockFrame(clock_, previewBox_);
    Clock->update();
}

void TTimeSet::done(int Result)
{
    Timer1.stop();
    if (Result == QDialog::Accepted)
        clock_.SaveToRegistry(clock_.RegistryKey);
    else
        clock_.Reload();
    QDialog::done(Result);
}
