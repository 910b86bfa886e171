#include "medialib/forms/TColorForm.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

constexpr int PaleteSize = 256;
constexpr int PreviewWidth = 43;
constexpr int PreviewHeight = 88;
constexpr int StripWidth = 20;
constexpr int CheckerCell = 8;
// A click above this row of the preview edits the top colour, below it the bottom colour.
constexpr int PreviewSplit = 50;
// The alpha preview: a band of the gradient over the checker in the middle of the plane.
constexpr int AlphaBandTop = 84;
constexpr int AlphaBandHeight = 88;
constexpr int AlphaBandMargin = 50;

constexpr int RedChannel = 0;
constexpr int GreenChannel = 1;
constexpr int BlueChannel = 2;
constexpr int AlphaChannel = 3;

std::uint8_t channelOf(std::uint32_t packed, int channel) { return std::uint8_t(packed >> (8 * channel)); }

std::uint32_t packed(int r, int g, int b, int a)
{
    return std::uint32_t(r) | std::uint32_t(g) << 8 | std::uint32_t(b) << 16 | std::uint32_t(a) << 24;
}

QRgb opaqueRgb(int r, int g, int b) { return qRgb(r, g, b); }

// Channel by channel, alpha included: round((bottom - top) / steps x i + top).
std::uint32_t gradientAt(std::uint32_t top, std::uint32_t bottom, double fraction)
{
    std::uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        const double t = channelOf(top, c);
        const double b = channelOf(bottom, c);
        const int v = std::clamp(int(std::lround((b - t) * fraction + t)), 0, 255);
        out |= std::uint32_t(v) << (8 * c);
    }
    return out;
}

struct CustomTable {
    std::array<TColor32, TColorForm::CustomColorCount> colors;
    CustomTable()
    {
        static constexpr std::uint8_t Rgb[13][3] = {{255, 255, 255}, {0, 255, 255}, {255, 0, 255}, {0, 0, 255},
            {255, 255, 0}, {0, 255, 0}, {255, 0, 0}, {192, 192, 192}, {128, 128, 128}, {0, 128, 128}, {128, 0, 128},
            {0, 0, 128}, {0, 128, 0}};
        for (int i = 0; i < 13; ++i)
            colors[i].SetRGBA(Rgb[i][0], Rgb[i][1], Rgb[i][2], 255);
        // The 14th stays transparent black.
    }
};

} // namespace

TColorImage::TColorImage(QWidget* parent, int width, int height)
    : QWidget(parent)
    , Image(width, height, QImage::Format_RGB32)
{
    Image.fill(Qt::white);
    setFixedSize(width, height);
}

void TColorImage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, Image);
}

void TColorImage::mousePressEvent(QMouseEvent* event)
{
    if (OnMouse)
        OnMouse(event->position().toPoint(), event->buttons());
}

void TColorImage::mouseMoveEvent(QMouseEvent* event)
{
    if (OnMouse && (event->buttons() & Qt::LeftButton))
        OnMouse(event->position().toPoint(), event->buttons());
}

TColor32& TColorForm::CustomColor(int index)
{
    static CustomTable table;
    return table.colors[std::size_t(std::clamp(index, 0, CustomColorCount - 1))];
}

TColorForm::TColorForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ColorForm"));
    setWindowTitle(QStringLiteral("Select Color"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    Palete = new TColorImage(this, PaleteSize, PaleteSize);
    Palete->setObjectName(QStringLiteral("Palete"));
    Palete->move(8, 8);
    OneImage = new TColorImage(this, StripWidth, PaleteSize);
    OneImage->setObjectName(QStringLiteral("OneImage"));
    OneImage->move(272, 8);
    OneColor = new QScrollBar(Qt::Vertical, this);
    OneColor->setObjectName(QStringLiteral("OneColor"));
    OneColor->setRange(-255, 0);
    OneColor->setGeometry(296, 8, 17, PaleteSize);

    channels_ = new QButtonGroup(this);
    channels_->setExclusive(true);
    const char* const names[] = {"ButtonR", "ButtonG", "ButtonB", "ButtonA"};
    const char* const texts[] = {"R", "G", "B", "A"};
    const char* const hints[] = {"Red Value", "Green Value", "Blue Value", "Alpha Value"};
    QToolButton** buttons[] = {&ButtonR, &ButtonG, &ButtonB, &ButtonA};
    const char* const boxNames[] = {"RV", "GV", "BV", "AV"};
    QSpinBox** boxes[] = {&RV, &GV, &BV, &AV};
    for (int c = 0; c < 4; ++c) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(names[c]));
        b->setText(QString::fromLatin1(texts[c]));
        b->setToolTip(QString::fromLatin1(hints[c]));
        b->setCheckable(true);
        b->setGeometry(322 + c * 26, 8, 24, 22);
        channels_->addButton(b, c);
        *buttons[c] = b;

        auto* label = new QLabel(QString::fromLatin1(texts[c]), this);
        label->setGeometry(322, 40 + c * 26, 14, 22);
        auto* box = new QSpinBox(this);
        box->setObjectName(QString::fromLatin1(boxNames[c]));
        box->setRange(0, 255);
        box->setValue(255);
        box->setGeometry(338, 40 + c * 26, 56, 22);
        *boxes[c] = box;
    }
    ButtonR->setChecked(true);

    ImagePreview = new TColorImage(this, PreviewWidth, PreviewHeight);
    ImagePreview->setObjectName(QStringLiteral("ImagePreview"));
    ImagePreview->move(410, 40);
    Mono = new QCheckBox(QStringLiteral("Solid"), this);
    Mono->setObjectName(QStringLiteral("Mono"));
    Mono->setGeometry(404, 134, 70, 22);

    for (int i = 0; i < CustomColorCount; ++i) {
        auto* swatch = new QToolButton(this);
        swatch->setObjectName(QStringLiteral("CC%1").arg(i));
        swatch->setGeometry(8 + (i % 7) * 24, 272 + (i / 7) * 22, 20, 18);
        swatch->setContextMenuPolicy(Qt::ActionsContextMenu);
        auto* set = new QAction(QStringLiteral("Set"), swatch);
        swatch->addAction(set);
        connect(swatch, &QToolButton::clicked, this, [this, i] { swatchClick(i); });
        connect(set, &QAction::triggered, this, [this, i] { swatchSet(i); });
        CC[std::size_t(i)] = swatch;
    }

    btOk = new QPushButton(QStringLiteral("OK"), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setGeometry(322, 272, 75, 25);
    btOk->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setGeometry(402, 272, 75, 25);
    setFixedSize(486, 320);

    connect(channels_, &QButtonGroup::idClicked, this, &TColorForm::channelButtonClick);
    for (QSpinBox* box : {RV, GV, BV, AV})
        connect(box, &QSpinBox::valueChanged, this, &TColorForm::channelChanged);
    connect(OneColor, &QScrollBar::valueChanged, this, &TColorForm::oneColorChanged);
    Palete->OnMouse = [this](QPoint p, Qt::MouseButtons b) { paleteMouse(p, b); };
    OneImage->OnMouse = [this](QPoint p, Qt::MouseButtons b) { oneImageMouse(p, b); };
    ImagePreview->OnMouse = [this](QPoint p, Qt::MouseButtons b) { imagePreviewMouse(p, b); };
    connect(btOk, &QPushButton::clicked, this, &TColorForm::btOkClick);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    FormCreate();
}

TColorForm::~TColorForm() = default;

void TColorForm::FormCreate()
{
    AlphaBackground.SetSize(PaleteSize, PaleteSize);
    for (int y = 0; y < PaleteSize; ++y) {
        Color32* row = AlphaBackground.ScanLine(y);
        for (int x = 0; x < PaleteSize; ++x) {
            const bool light = ((x / CheckerCell) + (y / CheckerCell)) % 2 == 0;
            row[x] = light ? Color32Of(255, 255, 255) : Color32Of(192, 192, 192);
        }
    }
    for (int i = 0; i < CustomColorCount; ++i) {
        swatches_[std::size_t(i)] = CustomColor(i).GetValue();
        paintSwatch(i);
    }
    selectLabel(QStringLiteral("Top"));
    OneColor->setValue(-RV->value());
    Dirty = true;
    refresh();
}

void TColorForm::setup(const TColor32& top, const TColor32& bottom, bool solidOnly, const QString& caption)
{
    setWindowTitle(caption);
    Mono->setChecked(solidOnly);
    Mono->setVisible(!solidOnly);
    TopColor.Assign(top);
    BottomColor.Assign(bottom);
    if (TopColor.GetValue() == BottomColor.GetValue()) {
        selectLabel(QStringLiteral("Solid"));
        Mono->setChecked(true);
    }
    CurrentColor = &TopColor;
    loadControls(TopColor);
    // Connected only now, so that taking the colours above does not count as the user's tick.
    connect(Mono, &QCheckBox::clicked, this, &TColorForm::MonoClick, Qt::UniqueConnection);
    Dirty = true;
    refresh();
}

int TColorForm::selectedChannel() const { return std::max(0, channels_->checkedId()); }

QSpinBox* TColorForm::channelBox(int channel) const
{
    switch (channel) {
    case GreenChannel:
        return GV;
    case BlueChannel:
        return BV;
    case AlphaChannel:
        return AV;
    default:
        return RV;
    }
}

void TColorForm::loadControls(const TColor32& color)
{
    updating_ = true;
    RV->setValue(color.Red());
    GV->setValue(color.Green());
    BV->setValue(color.Blue());
    AV->setValue(color.Alpha());
    OneColor->setValue(-channelBox(selectedChannel())->value());
    updating_ = false;
    scheduleRefresh();
}

void TColorForm::selectLabel(const QString& label)
{
    PreviewLabel = label;
    if (label == QLatin1String("Bottom")) {
        LabelX = 2;
        LabelY = 65;
    } else if (label == QLatin1String("Solid")) {
        LabelX = 7;
        LabelY = 42;
    } else {
        LabelX = 10;
        LabelY = 10;
    }
    Dirty = true;
    scheduleRefresh();
}

void TColorForm::commit()
{
    CurrentColor->SetRGBA(std::uint8_t(RV->value()), std::uint8_t(GV->value()), std::uint8_t(BV->value()),
        std::uint8_t(AV->value()));
    if (Mono->isChecked())
        BottomColor.Assign(TopColor);
    for (int i = 0; i < CustomColorCount; ++i)
        CustomColor(i).SetValue(swatches_[std::size_t(i)]);
}

void TColorForm::MonoClick()
{
    if (Mono->isChecked()) {
        commit();
        CurrentColor = &TopColor;
        loadControls(TopColor);
        selectLabel(QStringLiteral("Solid"));
    } else {
        selectLabel(QStringLiteral("Top"));
    }
}

void TColorForm::btOkClick()
{
    commit();
    accept();
}

void TColorForm::channelButtonClick()
{
    const int channel = selectedChannel();
    const bool alpha = channel == AlphaChannel;
    RV->setEnabled(!alpha);
    GV->setEnabled(!alpha);
    BV->setEnabled(!alpha);
    Palete->setEnabled(!alpha);
    updating_ = true;
    OneColor->setValue(-channelBox(channel)->value());
    updating_ = false;
    Dirty = true;
    scheduleRefresh();
}

void TColorForm::channelChanged()
{
    if (!updating_ && sender() == channelBox(selectedChannel())) {
        updating_ = true;
        OneColor->setValue(-channelBox(selectedChannel())->value());
        updating_ = false;
    }
    scheduleRefresh();
}

void TColorForm::oneColorChanged(int position)
{
    if (updating_)
        return;
    channelBox(selectedChannel())->setValue(-position);
}

void TColorForm::paleteMouse(QPoint pos, Qt::MouseButtons buttons)
{
    if (!(buttons & Qt::LeftButton) || selectedChannel() == AlphaChannel)
        return;
    const int x = std::clamp(pos.x(), 0, PaleteSize - 1);
    const int y = 255 - std::clamp(pos.y(), 0, PaleteSize - 1);
    switch (selectedChannel()) {
    case RedChannel:
        GV->setValue(x);
        BV->setValue(y);
        break;
    case GreenChannel:
        RV->setValue(x);
        BV->setValue(y);
        break;
    default:
        RV->setValue(x);
        GV->setValue(y);
        break;
    }
}

void TColorForm::oneImageMouse(QPoint pos, Qt::MouseButtons buttons)
{
    if (buttons & Qt::LeftButton)
        OneColor->setValue(std::clamp(pos.y() - 255, -255, 0));
}

void TColorForm::imagePreviewMouse(QPoint pos, Qt::MouseButtons buttons)
{
    if (!(buttons & Qt::LeftButton))
        return;
    commit();
    if (pos.y() < PreviewSplit || Mono->isChecked()) {
        CurrentColor = &TopColor;
        if (!Mono->isChecked())
            selectLabel(QStringLiteral("Top"));
    } else {
        CurrentColor = &BottomColor;
        selectLabel(QStringLiteral("Bottom"));
    }
    loadControls(*CurrentColor);
}

void TColorForm::swatchClick(int index)
{
    const std::uint32_t v = swatches_[std::size_t(index)];
    TColor32 c;
    c.SetValue(v);
    loadControls(c);
}

void TColorForm::swatchSet(int index)
{
    swatches_[std::size_t(index)] = packed(RV->value(), GV->value(), BV->value(), AV->value());
    paintSwatch(index);
}

void TColorForm::paintSwatch(int index)
{
    const std::uint32_t v = swatches_[std::size_t(index)];
    QPixmap pm(14, 12);
    pm.fill(QColor(channelOf(v, 0), channelOf(v, 1), channelOf(v, 2)));
    CC[std::size_t(index)]->setIcon(QIcon(pm));
    CC[std::size_t(index)]->setToolTip(QStringLiteral("Alpha %1").arg(channelOf(v, 3)));
}

TColorForm::Values TColorForm::previewValues() const
{
    const std::uint32_t edited = packed(RV->value(), GV->value(), BV->value(), AV->value());
    Values v;
    if (Mono->isChecked()) {
        v.top = v.bottom = edited;
    } else if (CurrentColor == &TopColor) {
        v.top = edited;
        v.bottom = BottomColor.GetValue();
    } else {
        v.top = TopColor.GetValue();
        v.bottom = edited;
    }
    return v;
}

void TColorForm::scheduleRefresh()
{
    // Several controls change together (a swatch, a switch of colour): repaint once after them.
    if (refreshPending_)
        return;
    refreshPending_ = true;
    QTimer::singleShot(0, this, [this] { refresh(); });
}

void TColorForm::refresh()
{
    refreshPending_ = false;
    const Values v = previewValues();
    const int channel = selectedChannel();
    const int channelValue = channelBox(channel)->value();
    const bool dirty = Dirty;
    Dirty = false;
    if (!dirty && v.top == lastTop_ && v.bottom == lastBottom_ && channel == lastChannel_
        && channelValue == lastChannelValue_)
        return;
    lastTop_ = v.top;
    lastBottom_ = v.bottom;
    lastChannel_ = channel;
    lastChannelValue_ = channelValue;
    const int r = RV->value();
    const int g = GV->value();
    const int b = BV->value();

    // The gradient preview, with the label of the colour being edited.
    QImage& preview = ImagePreview->Image;
    for (int i = 0; i < PreviewHeight; ++i) {
        const std::uint32_t c = gradientAt(v.top, v.bottom, double(i) / PreviewHeight);
        const QRgb rgb = opaqueRgb(channelOf(c, 0), channelOf(c, 1), channelOf(c, 2));
        auto* line = reinterpret_cast<QRgb*>(preview.scanLine(i));
        std::fill(line, line + PreviewWidth, rgb);
    }
    if (!Mono->isHidden()) {
        QPainter p(&preview);
        p.setFont(font());
        const QRect area(0, 0, PreviewWidth * 2, PreviewHeight);
        p.setPen(Qt::black);
        p.drawText(area.translated(LabelX + 1, LabelY + 1), Qt::AlignLeft | Qt::AlignTop, PreviewLabel);
        p.setPen(Qt::white);
        p.drawText(area.translated(LabelX, LabelY), Qt::AlignLeft | Qt::AlignTop, PreviewLabel);
    }
    ImagePreview->update();

    // The plane of the two other channels, or the alpha preview over the checker.
    QImage& plane = Palete->Image;
    if (channel == AlphaChannel) {
        for (int y = 0; y < PaleteSize; ++y) {
            auto* line = reinterpret_cast<QRgb*>(plane.scanLine(y));
            const Color32* checker = AlphaBackground.ScanLine(y);
            for (int x = 0; x < PaleteSize; ++x)
                line[x] = 0xFF000000u | checker[x];
        }
        for (int row = AlphaBandTop; row < AlphaBandTop + AlphaBandHeight; ++row) {
            const std::uint32_t c = gradientAt(v.top, v.bottom, double(row - AlphaBandTop) / AlphaBandHeight);
            const int a = channelOf(c, 3);
            auto* line = reinterpret_cast<QRgb*>(plane.scanLine(row));
            const Color32* checker = AlphaBackground.ScanLine(row);
            for (int x = AlphaBandMargin; x < PaleteSize - AlphaBandMargin; ++x) {
                auto mix = [&](int colour, int back) {
                    return int(std::lround((a * colour + (255 - a) * back) / 255.0));
                };
                line[x] = opaqueRgb(mix(channelOf(c, 0), RedOf(checker[x])), mix(channelOf(c, 1), GreenOf(checker[x])),
                    mix(channelOf(c, 2), BlueOf(checker[x])));
            }
        }
    } else {
        for (int y = 0; y < PaleteSize; ++y) {
            auto* line = reinterpret_cast<QRgb*>(plane.scanLine(y));
            const int vy = 255 - y;
            for (int x = 0; x < PaleteSize; ++x) {
                switch (channel) {
                case RedChannel:
                    line[x] = opaqueRgb(channelValue, x, vy);
                    break;
                case GreenChannel:
                    line[x] = opaqueRgb(x, channelValue, vy);
                    break;
                default:
                    line[x] = opaqueRgb(x, vy, channelValue);
                    break;
                }
            }
        }
        MarkerX = channel == RedChannel ? g : r;
        MarkerY = 255 - (channel == BlueChannel ? g : b);
        // An inverted cross stays visible on any colour.
        for (int d = -5; d <= 5; ++d) {
            for (QPoint p : {QPoint(MarkerX + d, MarkerY), QPoint(MarkerX, MarkerY + d)}) {
                if (d != 0 && plane.rect().contains(p))
                    plane.setPixel(p, plane.pixel(p) ^ 0x00FFFFFFu);
            }
        }
    }
    Palete->update();

    // The strip of the selected channel from 255 (top) down to 0.
    QImage& strip = OneImage->Image;
    for (int i = 0; i < PaleteSize; ++i) {
        const int value = 255 - i;
        QRgb rgb;
        switch (channel) {
        case RedChannel:
            rgb = opaqueRgb(value, g, b);
            break;
        case GreenChannel:
            rgb = opaqueRgb(r, value, b);
            break;
        case BlueChannel:
            rgb = opaqueRgb(r, g, value);
            break;
        default:
            rgb = opaqueRgb(value, value, value);
            break;
        }
        auto* line = reinterpret_cast<QRgb*>(strip.scanLine(i));
        std::fill(line, line + StripWidth, rgb);
    }
    OneImage->update();
}

bool ShowColorForm(TColor32& top, TColor32& bottom, bool solidOnly, const QString& caption, QWidget* parent)
{
    TColorForm form(parent);
    form.setup(top, bottom, solidOnly, caption);
    if (form.exec() != QDialog::Accepted)
        return false;
    top.Assign(form.TopColor);
    bottom.Assign(form.BottomColor);
    return true;
}

bool ShowColorFormWithPreview(Color32& top, Color32& bottom, bool solidOnly, TNotifyEvent onChange,
    const QString& caption, QWidget* parent)
{
    TColor32 t;
    TColor32 b;
    t.SetColor32(top);
    b.SetColor32(bottom);
    TColorForm form(parent);
    form.setup(t, b, solidOnly, caption);
    form.TopColor.OnChange = onChange;
    form.BottomColor.OnChange = onChange;
    if (form.exec() != QDialog::Accepted)
        return false;
    top = form.TopColor.GetColor32();
    bottom = form.BottomColor.GetColor32();
    return true;
}
