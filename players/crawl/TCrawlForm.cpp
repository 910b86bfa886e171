/*
 * Implements the crawl settings dialog. The constructor lays out the controls and gives them
 * initial values. A default record that parses then overrides those values; if it does not parse,
 * the values are written to it instead, and only after that are the signals wired. position_ and
 * height_ hold the band in output lines: SetCrawlPosition, SetCrawlHeight, MoveBand and ResizeBand
 * clamp them and push them into the spin boxes under updating_, so the boxes' own signals don't
 * feed back. redrawBand renders the sample text into band_, PreviewImage lays band_ over an
 * output-sized checkerboard, and BandView paints that image scaled and edits the band with the
 * mouse.
 */
#include "players/crawl/TCrawlForm.h"

#include "medialib/forms/TColorForm.h"
#include "medialib/forms/TMessageForm.h"
#include "medialib/layers/TMemoryLayer.h"
#include "medialib/pictures/BitmapFills.h"
#include "medialib/text/FontSizes.h"
#include "medialib/text/GlyphDrawing.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int SpeedMin = 1;
constexpr int SpeedMax = 500;
constexpr double SpeedPixelsMax = 50.0;
// Used when the typed font size is not a number.
constexpr int FallbackFontSize = 26;
// Sizes beyond this draw glyphs larger than the output: a typed 90000 must not allocate them.
constexpr int FontSizeMax = 400;
constexpr int DefaultBandHeight = 70;
constexpr int EdgeGrab = 4;   // widget pixels around a band edge that resize rather than move
// The sample text drawn in the band.
const QString BandText = QStringLiteral("Crawl Position");

Color32 checkerColour(int x, int y)
{
    // Alternating 7-pixel squares: (0,0) is dark, (7,0) is light and (7,7) is dark again.
    return ((x / 7) % 2 == (y / 7) % 2) ? 0xFF404040u : 0xFF6F6F6Fu;
}

} // namespace

// The scaled preview: the band is moved by dragging inside it and resized by its top or bottom
// edge. Everything is in output lines; the form keeps the band inside the output.
class TCrawlForm::BandView : public QWidget {
public:
    BandView(TCrawlForm* form, QSize size)
        : QWidget(form)
        , form_(form)
    {
        setFixedSize(size);
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The whole output-sized preview is scaled into the widget's fixed size.
        painter.drawImage(rect(), form_->PreviewImage());
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        const int line = toLine(event->position().y());
        grab_ = grabAt(event->position().y());
        grabOffset_ = line - form_->CrawlPosition();
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        const int line = toLine(event->position().y());
        // With no drag in progress, only the cursor changes, showing what a press here would grab.
        if (!(event->buttons() & Qt::LeftButton) || grab_ == Grab::None) {
            const Grab over = grabAt(event->position().y());
            setCursor(over == Grab::Move ? Qt::SizeAllCursor
                      : over == Grab::None ? Qt::ArrowCursor : Qt::SizeVerCursor);
            return;
        }
        const int top = form_->CrawlPosition();
        // bottom is the last line inside the band.
        const int bottom = top + form_->CrawlHeight() - 1;
        switch (grab_) {
        case Grab::Move:
            form_->MoveBand(line - grabOffset_);
            break;
        case Grab::Top:
            // The top edge can't pass the bottom line, so the band keeps at least one line;
            // ResizeBand works out the new height.
            form_->ResizeBand(std::min(line, bottom), bottom);
            break;
        case Grab::Bottom:
            // The bottom edge can't go above the top line.
            form_->ResizeBand(top, std::max(line, top));
            break;
        case Grab::None:
            break;
        }
    }

    void mouseReleaseEvent(QMouseEvent*) override { grab_ = Grab::None; }

private:
    enum class Grab { None, Move, Top, Bottom };

    // Widget pixels per output line: a 540-pixel view of a 1080-line output gives 0.5. The max
    // guards against a zero height.
    double scale() const { return double(height()) / std::max(1, form_->outputHeight()); }
    int toLine(double y) const { return int(std::lround(y / scale())); }

    Grab grabAt(double y) const
    {
        const double top = form_->CrawlPosition() * scale();
        const double bottom = (form_->CrawlPosition() + form_->CrawlHeight()) * scale();
        // Edges are tested before the interior, and the top before the bottom, so a band thin
        // enough for both edges to fall within EdgeGrab always resizes from its top. The test is
        // in widget pixels.
        if (std::abs(y - top) <= EdgeGrab)
            return Grab::Top;
        if (std::abs(y - bottom) <= EdgeGrab)
            return Grab::Bottom;
        // Only points strictly between the edges and outside both grab zones move the band; points
        // outside it grab nothing.
        return y > top && y < bottom ? Grab::Move : Grab::None;
    }

    TCrawlForm* form_;
    Grab grab_ = Grab::None;
    int grabOffset_ = 0;
};

// The output size is read once and kept at least 1, so the spin box ranges never end below zero
// and scale never divides by zero.
TCrawlForm::TCrawlForm(QWidget* parent, QByteArray& DefaultRecord)
    : QDialog(parent)
    , defaultRecord_(DefaultRecord)
    , outputWidth_(std::max(1, OutputWidth()))
    , outputHeight_(std::max(1, OutputHeight()))
{
    setWindowTitle(QStringLiteral("Crawl Settings"));
    setModal(true);
    // The default asks in a Yes/No warning box and returns true only for Yes.
    Confirm = [this](const QString& text) {
        return ShowMessageForm(text, mbYesNo, QStringLiteral("Warning"), Qt::AlignHCenter, -1, -1, this) == mrYes;
    };

    auto* layout = new QVBoxLayout(this);
    buildMenus();

    auto* bars = new QHBoxLayout;
    layout->addLayout(bars);
    bars->addWidget(new QLabel(QStringLiteral("Position "), this));
    CrawlPos = new QSpinBox(this);
    // Positions cover every output line, 0 to outputHeight - 1.
    CrawlPos->setRange(0, outputHeight() - 1);
    bars->addWidget(CrawlPos);

    speedBar_ = new QWidget(this);
    auto* speedLayout = new QHBoxLayout(speedBar_);
    speedLayout->setContentsMargins(0, 0, 0, 0);
    speedLayout->addWidget(new QLabel(QStringLiteral("Speed  "), speedBar_));
    MaskEdit1 = new QLineEdit(speedBar_);
    MaskEdit1->setMaximumWidth(60);
    speedLayout->addWidget(MaskEdit1);
    Speed = new QSpinBox(speedBar_);
    Speed->setRange(SpeedMin, SpeedMax);
    speedLayout->addWidget(Speed);
    bars->addWidget(speedBar_);
    Loop = new QCheckBox(QStringLiteral("Loop"), this);
    bars->addWidget(Loop);

    cbSetTime = new QCheckBox(QStringLiteral("Set Time"), this);
    bars->addWidget(cbSetTime);
    timeBar_ = new QWidget(this);
    auto* timeLayout = new QHBoxLayout(timeBar_);
    timeLayout->setContentsMargins(0, 0, 0, 0);
    timeLayout->addWidget(new QLabel(QStringLiteral("Show Time"), timeBar_));
    ShowTime = new QTimeEdit(timeBar_);
    ShowTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    // The upper bound is SecondsToTime(65535), which is 18:12:15, so the picker can't hold a time
    // the record's word can't store.
    ShowTime->setTimeRange(QTime(0, 0, 0), SecondsToTime(CrawlSettingsRecord::MaxShowTimeSeconds));
    timeLayout->addWidget(ShowTime);
    ShowTimeLimit = new QLabel(QStringLiteral("(at most %1)")
        .arg(SecondsToTime(CrawlSettingsRecord::MaxShowTimeSeconds).toString(QStringLiteral("HH:mm:ss"))), timeBar_);
    ShowTimeLimit->setToolTip(QStringLiteral("The crawl settings keep the show time in seconds up to 65535."));
    timeLayout->addWidget(ShowTimeLimit);
    bars->addWidget(timeBar_);

    bars->addWidget(new QLabel(QStringLiteral("Font Size  "), this));
    FontSizeBox = new QComboBox(this);
    FontSizeBox->setEditable(true);
    for (int size : {12, 14, 16, 18, 20, 22, 24, 26, 28, 32, 36, 40, 48, 56, 64, 72, 80, 96, 120})
        FontSizeBox->addItem(QString::number(size));
    bars->addWidget(FontSizeBox);
    bars->addWidget(new QLabel(QStringLiteral("Height"), this));
    UpDown1 = new QSpinBox(this);
    UpDown1->setRange(0, outputHeight() - 1);
    bars->addWidget(UpDown1);
    bars->addStretch();

    // Half size for an HD output, full size otherwise, as the operator's screen allows.
    const double previewScale = outputWidth() >= 1920 ? 0.5 : 1.0;
    // A 1920x1080 output gives a 960x540 preview; narrower outputs are shown at full size.
    view_ = new BandView(this, QSize(int(outputWidth() * previewScale), int(outputHeight() * previewScale)));
    layout->addWidget(view_);

    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    Button3 = new QPushButton(QStringLiteral("Set default settings"), this);
    buttons->addWidget(Button3);
    buttons->addStretch();
    btOk = new QPushButton(QStringLiteral("Ok"), this);
    btOk->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);

    position_ = int(std::lround(outputHeight() * 0.6));
    height_ = DefaultBandHeight;
    Speed->setValue(30);
    CrawlPos->setValue(position_);
    UpDown1->setValue(height_);
    // MaskEdit1 shows the speed in pixels: 30 becomes " 3.0".
    MaskEdit1->setText(QString::asprintf("%4.1f", Speed->value() / 10.0));
    ShowTime->setTime(QTime(0, 0, 0));
    Loop->setChecked(true);

    // A parseable default record overrides the values above; otherwise those values become the
    // default record.
    if (!readDefaults())
        writeDefaults();
    // readDefaults always clears the show time, so the box starts unchecked. SetTimeClicked is
    // called directly because the toggled signal isn't connected yet.
    cbSetTime->setChecked(TimeToSeconds(ShowTime->time()) > 0);
    SetTimeClicked();

    // The connections come after all initial values are set, so setting those values fires no
    // handlers.
    connect(Speed, &QSpinBox::valueChanged, this,
        [this](int value) { MaskEdit1->setText(QString::asprintf("%4.1f", value / 10.0)); });
    connect(MaskEdit1, &QLineEdit::editingFinished, this, &TCrawlForm::SpeedTextEntered);
    connect(CrawlPos, &QSpinBox::valueChanged, this, [this](int value) {
        // updating_ is set while the dialog writes the box itself, so only user edits reach
        // SetCrawlPosition.
        if (!updating_)
            SetCrawlPosition(value);
    });
    connect(UpDown1, &QSpinBox::valueChanged, this, [this](int value) {
        // The spin box allows 0, but the band is at least one line high, so 0 is ignored.
        if (!updating_ && value != 0)
            SetCrawlHeight(value);
    });
    connect(cbSetTime, &QCheckBox::toggled, this, &TCrawlForm::SetTimeClicked);
    connect(FontSizeBox, &QComboBox::activated, this, &TCrawlForm::FontSizeEntered);
    connect(FontSizeBox->lineEdit(), &QLineEdit::editingFinished, this, &TCrawlForm::FontSizeEntered);
    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button3, &QPushButton::clicked, this, &TCrawlForm::LoadDefaults);

    // Draws the band before the dialog first shows; showEvent draws it again.
    redrawBand();
}

TCrawlForm::~TCrawlForm() = default;

int TCrawlForm::outputWidth() const
{
    return outputWidth_;
}

int TCrawlForm::outputHeight() const
{
    return outputHeight_;
}

void TCrawlForm::buildMenus()
{
    auto* bar = new QMenuBar(this);
    // layout() is the QVBoxLayout made just before buildMenus, so the constructor must create that
    // layout first.
    layout()->setMenuBar(bar);
    QMenu* font = bar->addMenu(QStringLiteral("F&ont"));
    font->addAction(QStringLiteral("Font..."), QKeySequence(Qt::Key_F3), this, [this] {
        // The style is applied only when the font dialog is accepted; applying it also resets the
        // band height to the style's height.
        if (style_.Execute(this))
            FontDialogApply();
    });

    QMenu* colours = bar->addMenu(QStringLiteral("&Colors"));
    const QString names[] = {QStringLiteral("Background..."), QStringLiteral("Foreground..."),
        QStringLiteral("Border..."), QStringLiteral("Shadow...")};
    // tag indexes editColour's tables: 0 background, 1 foreground, 2 border, 3 shadow.
    for (int tag = 0; tag < 4; ++tag)
        colours->addAction(names[tag], this, [this, tag] { editColour(tag); });

    QMenu* attributes = bar->addMenu(QStringLiteral("Attri&butes"));
    // Flips the chosen flag and clears the other one, so Shadow Drop and Shadow Offset exclude
    // each other; Border toggles alone.
    const auto toggle = [this](TAtributas set, TAtributas clear) {
        TAtributai a = style_.Attributes();
        a ^= set;
        a &= ~TAtributai(clear);
        style_.SetAttributes(a);
        redrawBand();
    };
    QAction* shadow = attributes->addAction(QStringLiteral("Shadow Drop"), QKeySequence(Qt::ALT | Qt::Key_1), this,
        [toggle] { toggle(TAtributas::Shadow, TAtributas::Block); });
    QAction* block = attributes->addAction(QStringLiteral("Shadow Offset"), QKeySequence(Qt::ALT | Qt::Key_2), this,
        [toggle] { toggle(TAtributas::Block, TAtributas::Shadow); });
    QAction* border = attributes->addAction(QStringLiteral("Border"), QKeySequence(Qt::ALT | Qt::Key_3), this,
        [toggle] { toggle(TAtributas::Border, TAtributas {}); });
    QAction* italic = attributes->addAction(QStringLiteral("Italic"), QKeySequence(Qt::ALT | Qt::Key_4), this, [this] {
        style_.Font().SetStyle(style_.Font().Style() ^ std::uint8_t(fsItalic));
        redrawBand();
    });
    for (QAction* a : {shadow, block, border, italic})
        a->setCheckable(true);
    QMenu* borderSizes = attributes->addMenu(QStringLiteral("Border Size"));
    QMenu* shadowSizes = attributes->addMenu(QStringLiteral("Shadow Size"));
    for (int size : FontSizes::Attribute) {
        QAction* b = borderSizes->addAction(QString::number(size), this, [this, size] {
            style_.SetBorderSize(std::uint8_t(size));
            redrawBand();
        });
        b->setObjectName(QStringLiteral("N%11").arg(size));
        QAction* s = shadowSizes->addAction(QString::number(size), this, [this, size] {
            style_.SetShadowSize(std::uint8_t(size));
            redrawBand();
        });
        s->setObjectName(QStringLiteral("S%1").arg(size));
        b->setCheckable(true);
        s->setCheckable(true);
    }
    // The check marks are rebuilt from the style each time the menu opens, not kept in step with
    // it.
    connect(attributes, &QMenu::aboutToShow, this, [=, this] {
        const TAtributai a = style_.Attributes();
        shadow->setChecked(a.testFlag(TAtributas::Shadow));
        block->setChecked(a.testFlag(TAtributas::Block));
        border->setChecked(a.testFlag(TAtributas::Border));
        italic->setChecked(style_.Font().Style() & fsItalic);
        // Sizes outside 1..20 are reset to 3 here, so merely opening the menu can change the
        // style.
        if (style_.BorderSize() < 1 || style_.BorderSize() > 20)
            style_.SetBorderSize(3);
        if (style_.ShadowSize() < 1 || style_.ShadowSize() > 20)
            style_.SetShadowSize(3);
        // Matches an entry by parsing its text as an integer.
        for (QAction* b : borderSizes->actions())
            b->setChecked(b->text().toInt() == style_.BorderSize());
        for (QAction* s : shadowSizes->actions())
            s->setChecked(s->text().toInt() == style_.ShadowSize());
    });

    QMenu* crawl = bar->addMenu(QStringLiteral("Crawl"));
    crawl->addAction(QStringLiteral("Default..."), this, &TCrawlForm::SaveDefaults);
}

void TCrawlForm::editColour(int tag)
{
    static const char* const captions[] = {"Set Background Color", "Set Foreground Color", "Set Border Color",
        "Set Shadow Color"};
    // Top and bottom colour of each tag. The colour form edits copies, so a cancelled form leaves
    // the style as it was.
    TColor32* pairs[4][2] = {{&style_.ColorBackgroundT(), &style_.ColorBackgroundB()},
        {&style_.ColorForegroundT(), &style_.ColorForegroundB()}, {&style_.ColorBorder(), &style_.ColorBorderB()},
        {&style_.ColorShadow(), &style_.ColorShadowB()}};
    TColor32 top;
    TColor32 bottom;
    top.Assign(*pairs[tag][0]);
    bottom.Assign(*pairs[tag][1]);
    if (!ShowColorForm(top, bottom, false, QString::fromLatin1(captions[tag]), this))
        return;
    pairs[tag][0]->Assign(top);
    pairs[tag][1]->Assign(bottom);
    redrawBand();
}

bool TCrawlForm::readDefaults()
{
    // An empty or unparseable record returns false and leaves the dialog's values as they are.
    const auto record = CrawlSettingsRecord::Parse(defaultRecord_);
    if (!record)
        return false;
    record->LoadStyle(style_);
    Loop->setChecked(record->Loops());
    SetCrawlPosition(record->Position);
    Speed->setValue(record->Speed);
    // The show time is always cleared here, even when the record carries one.
    ShowTime->setTime(QTime(0, 0, 0));
    // A missing or zero height word becomes -1, so the next redraw takes the height from the
    // style. This method does not redraw; its callers do.
    SetCrawlHeight(record->HasHeight && record->Height > 0 ? record->Height : -1);
    return true;
}

void TCrawlForm::writeDefaults()
{
    CrawlSettingsRecord record = Record();
    // Loop is forced on in the written default, whatever the checkbox shows.
    record.Loop = CrawlSettingsRecord::LoopMark;
    defaultRecord_ = record.ToBytes();
}

void TCrawlForm::LoadRecord(const CrawlSettingsRecord& Record)
{
    Record.LoadStyle(style_);
    Loop->setChecked(Record.Loops());
    SetCrawlPosition(Record.Position);
    Speed->setValue(Record.Speed);
    ShowTime->setTime(SecondsToTime(Record.ShowTime));
    cbSetTime->setChecked(Record.ShowTime > 0);
    // toggled fires only on a change, so the direct call makes the bars visible correctly even
    // when the box keeps its state.
    SetTimeClicked();
    SetCrawlHeight(Record.HasHeight && Record.Height > 0 ? Record.Height : -1);
    redrawBand();
}

CrawlSettingsRecord TCrawlForm::Record() const
{
    CrawlSettingsRecord record;
    record.Style = style_.SaveToBytes();
    record.Loop = Loop->isChecked() ? CrawlSettingsRecord::LoopMark : 0;
    record.Position = std::uint16_t(position_);
    record.Speed = std::uint16_t(Speed->value());
    // Unchecked means 0. Longer times are clamped, though the picker's range already keeps them
    // within the word.
    record.ShowTime = cbSetTime->isChecked() ? CrawlSettingsRecord::ShowTimeWord(TimeToSeconds(ShowTime->time())) : 0;
    // An unresolved height of -1 is written as 0, which readers take as "from the style".
    record.Height = std::uint16_t(std::max(height_, 0));
    // Both flags are set because ToBytes always writes both words.
    record.HasShowTime = true;
    record.HasHeight = true;
    return record;
}

void TCrawlForm::SetCrawlPosition(int Line)
{
    // On a 1080-line output, 5000 becomes 1079. The early return needs both position_ and the spin
    // box to agree already.
    Line = std::clamp(Line, 0, outputHeight() - 1);
    if (Line == position_ && CrawlPos->value() == Line)
        return;
    position_ = Line;
    updating_ = true;
    CrawlPos->setValue(Line);
    updating_ = false;
    // Only the preview repaints; the band bitmap does not depend on the position.
    if (view_)
        view_->update();
}

void TCrawlForm::SetCrawlHeight(int Height)
{
    // -1 passes through unclamped; any other value is brought into 1..outputHeight.
    if (Height != -1)
        Height = std::clamp(Height, 1, outputHeight());
    if (Height == height_)
        return;
    height_ = Height;
    redrawBand();
}

void TCrawlForm::MoveBand(int Top)
{
    // The upper bound keeps the whole band inside the output: with 1080 lines and a band of 70,
    // the top can be at most 1010.
    Top = std::clamp(Top, 0, std::max(0, outputHeight() - height_));
    SetCrawlPosition(Top);
}

void TCrawlForm::ResizeBand(int Top, int Bottom)
{
    Top = std::clamp(Top, 0, outputHeight() - 1);
    // Bottom is at least Top, so the height is at least 1. On a 1080-line output, Top 1000 with
    // Bottom 1100 gives Bottom 1079 and a height of 80. The height is set before the position.
    Bottom = std::clamp(Bottom, Top, outputHeight() - 1);
    SetCrawlHeight(Bottom - Top + 1);
    SetCrawlPosition(Top);
}

void TCrawlForm::redrawBand()
{
    // The height of a capital "A", at least 1, resolves a -1 band height and centres the text
    // vertically.
    const int capital = std::max(1, MeasureStyledChar(style_, QLatin1Char('A'), false).Height);
    if (height_ == -1)
        height_ = std::min(capital, outputHeight());
    updating_ = true;
    // The box's maximum is outputHeight - 1 while height_ can reach outputHeight, so the shown
    // value is capped.
    UpDown1->setValue(std::min(height_, UpDown1->maximum()));
    updating_ = false;

    // The bitmap is two columns wider than the output.
    band_.SetSize(outputWidth() + 2, height_);
    band_.Clear(0);
    FillBitmap32Gradient(&band_, style_.ColorBackgroundT(), style_.ColorBackgroundB());
    // Shadows of every character first, then borders, then faces, so no character's shadow
    // falls over its neighbour's face.
    const int y = (height_ - capital) / 2;
    // The text is centred by capital height: a band of 70 with a capital of 30 gives y = 20. A
    // capital taller than the band gives a negative y.
    for (int pass = 0; pass < 3; ++pass) {
        // Each pass starts again at x = 20 and advances by the font's character width, not by the
        // cell width.
        int x = 20;
        for (QChar ch : BandText) {
            const TCharMetrics m = MeasureStyledChar(style_, ch, false);
            const QRect cell(x, y, std::max(1, m.Width), std::max(1, m.Height));
            if (pass == 0)
                DrawCharShadowOnBitmap32(cell, ch, &band_, false, style_);
            else if (pass == 1 && style_.Attributes().testFlag(TAtributas::Border))
                DrawCharBorderOnBitmap32(cell, ch, &band_, false, style_);
            else if (pass == 2)
                DrawCharForegroundOnBitmap32(cell, ch, &band_, false, style_);
            x += MeasureCharWidth(style_.Font(), ch, false);
        }
    }
    if (view_)
        view_->update();
}

QImage TCrawlForm::PreviewImage() const
{
    // The preview is rebuilt in full on every call, which means on every paint.
    QImage image(outputWidth(), outputHeight(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = checkerColour(x, y);
    }
    QPainter painter(&image);
    // The band bitmap is one column wider on each side so its gradient reaches both edges.
    const QImage band(reinterpret_cast<const uchar*>(band_.Bits()), band_.Width(), band_.Height(),
        band_.Width() * 4, QImage::Format_ARGB32);
    // Drawn at x = -1 with its top at position_; rows past the bottom of the output are clipped.
    painter.drawImage(QPoint(-1, position_), band);
    return image;
}

void TCrawlForm::SpeedTextEntered()
{
    bool ok = false;
    // "2.35" becomes lround(23.5) = 24, shown as " 2.4". Text that isn't a number, or is out of
    // range, leaves Speed alone; the text is then rewritten from Speed, so refused input reverts.
    const double pixels = MaskEdit1->text().trimmed().toDouble(&ok);
    if (ok && pixels > 0 && pixels <= SpeedPixelsMax)
        Speed->setValue(int(std::lround(pixels * 10)));
    MaskEdit1->setText(QString::asprintf("%4.1f", Speed->value() / 10.0));
}

void TCrawlForm::FontSizeEntered()
{
    bool ok = false;
    // Text that isn't a number gives 26; any number is then clamped to 1..FontSizeMax.
    int size = FontSizeBox->currentText().trimmed().toInt(&ok);
    if (!ok)
        size = FallbackFontSize;
    style_.Font().SetSize(std::clamp(size, 1, FontSizeMax));
    FontDialogApply();
}

void TCrawlForm::FontDialogApply()
{
    // After a font change the band height is taken from the new style.
    height_ = -1;
    redrawBand();
    // The box shows the size the style actually holds after clamping.
    FontSizeBox->setCurrentText(QString::number(style_.Font().Size()));
}

void TCrawlForm::SetTimeClicked()
{
    const bool timed = cbSetTime->isChecked();
    // A timed crawl hides the speed and loop controls.
    timeBar_->setVisible(timed);
    speedBar_->setVisible(!timed);
    Loop->setVisible(!timed);
}

void TCrawlForm::LoadDefaults()
{
    // A missing Confirm, or a No, changes nothing.
    if (!Confirm || !Confirm(QStringLiteral("Do you want to change the crawl settings from default setup?")))
        return;
    // If the default record does not parse, the dialog keeps its values and is only redrawn.
    if (readDefaults()) {
        ShowTime->setTime(QTime(0, 0, 0));
        cbSetTime->setChecked(false);
        SetTimeClicked();
    }
    redrawBand();
}

void TCrawlForm::SaveDefaults()
{
    if (!Confirm || !Confirm(QStringLiteral("Do you want to change the default settings for crawl setup?\r\r"
                                            "This change will affect all new crawl text.")))
        return;
    // Unlike writeDefaults, this keeps the checkbox's loop state and the show time.
    defaultRecord_ = Record().ToBytes();
}

void TCrawlForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Redraws on showing, so style changes made through Style() before then appear in the band.
    redrawBand();
    FontSizeBox->setCurrentText(QString::number(style_.Font().Size()));
}
