/*
 * Builds a colour-editing frame and keeps its controls and a pair of TColor32 colours in step.
 * SetSources or SetColorPair decides which pair bindPair points top_ and bottom_ at. Every user
 * input (typing, arrow keys, the palette, the bar, the scroll bar, a swatch) first writes text
 * into the four channel edits. applyChannels then reads the edits into the edited colour,
 * repaints, and calls OnChangeColor. ShowColor runs the other way, from colour to edits to
 * repaint. The updating_ flag stops the scroll bar's signal from feeding back, and applying_ stops
 * ShowColor from rewriting edits while applyChannels is storing them.
 */
#include "medialib/forms/TFrame1.h"

#include "medialib/forms/TColorForm.h"
#include "medialib/text/TNewFontDialog.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace styles;

namespace {

constexpr int BarWidth = 12;
constexpr int BarHeight = 90;
constexpr int FramePreviewWidth = 88;
constexpr int FramePreviewHeight = 107;
// Scroll positions run 0 to 259, but oneColorMoved clamps 255 - position, so positions 255 through
// 259 all give a channel value of 0.
constexpr int OneColorMax = 259;
// The alpha view: the colour pair blended over a checker in this band of the palette.
const QRect AlphaBand(QPoint(25, 42), QPoint(103, 99));

// Alternates white and light grey in 8-pixel squares: (0,0) gives 0+0, even, so grey; (9,0) gives
// 1+0, odd, so white.
QRgb checker(int x, int y)
{
    return ((x / 8 + y / 8) & 1) ? qRgb(255, 255, 255) : qRgb(192, 192, 192);
}

} // namespace

TFrame1::TFrame1(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("FrameColor"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(2, 2, 2, 2);

    auto* group = new QGroupBox(QStringLiteral("Color"), this);
    group->setObjectName(QStringLiteral("RadioGroup1"));
    auto* groupLayout = new QVBoxLayout(group);
    const char* const names[] = {"Background", "Foreground", "Border", "Shadow", "Screen"};
    auto* itemGroup = new QButtonGroup(this);
    for (int i = 0; i < 5; ++i) {
        items_[std::size_t(i)] = new QRadioButton(QString::fromLatin1(names[i]), group);
        itemGroup->addButton(items_[std::size_t(i)], i);
        groupLayout->addWidget(items_[std::size_t(i)]);
    }
    // Foreground starts checked, matching the fallback of ColorPairIndex.
    items_[1]->setChecked(true);
    // idClicked fires only on user clicks; SelectColorPair rebinds the pair and shows it.
    connect(itemGroup, &QButtonGroup::idClicked, this, [this](int Index) { SelectColorPair(Index); });
    grid->addWidget(group, 0, 0, 2, 1);
    itemBox_ = group;

    auto* channels = new QGridLayout;
    channelGroup_ = new QButtonGroup(this);
    const char* const captions[] = {"R", "G", "B", "A"};
    const char* const hints[] = {"Red Value", "Green Value", "Blue Value", "Alpha Value"};
    for (int c = 0; c < 4; ++c) {
        auto* button = new QToolButton(this);
        button->setText(QString::fromLatin1(captions[c]));
        button->setToolTip(QString::fromLatin1(hints[c]));
        button->setCheckable(true);
        button->setObjectName(QStringLiteral("Button") + QString::fromLatin1(captions[c]));
        channelGroup_->addButton(button, c);
        buttons_[std::size_t(c)] = button;
        auto* edit = new QLineEdit(QStringLiteral("255"), this);
        edit->setObjectName(QString::fromLatin1(captions[c]) + QStringLiteral("V"));
        edit->setMaxLength(3);
        edit->setFixedWidth(36);
        // textEdited is not raised by setText, so programmatic writes into the edits never
        // re-enter channelEdited; those paths call applyChannels themselves.
        connect(edit, &QLineEdit::textEdited, this, [this, c] { channelEdited(c); });
        edits_[std::size_t(c)] = edit;
        channels->addWidget(button, c, 0);
        channels->addWidget(edit, c, 1);
    }
    // channel() maps "none checked" (-1) to 0 as well, so R is the effective default either way.
    buttons_[0]->setChecked(true);
    connect(channelGroup_, &QButtonGroup::idClicked, this, [this] { channelButtonClicked(); });
    grid->addLayout(channels, 0, 1);

    Palete = new TColorImage(this, PaletteSize, PaletteSize);
    Palete->setObjectName(QStringLiteral("Palete"));
    Palete->OnMouse = [this](QPoint Pos, Qt::MouseButtons Buttons) { paleteMouse(Pos, Buttons); };
    grid->addWidget(Palete, 0, 2, 2, 1);
    OnePaint = new TColorImage(this, BarWidth, BarHeight);
    OnePaint->setObjectName(QStringLiteral("OnePaint"));
    OnePaint->OnMouse = [this](QPoint Pos, Qt::MouseButtons Buttons) { onePaintMouse(Pos, Buttons); };
    grid->addWidget(OnePaint, 0, 3);
    OneColor = new QScrollBar(Qt::Vertical, this);
    OneColor->setObjectName(QStringLiteral("OneColor"));
    OneColor->setRange(0, OneColorMax);
    OneColor->setPageStep(5);
    // Set before the valueChanged connection, so this raises no handler; ShowColor later syncs the
    // position with the edits.
    OneColor->setValue(255);
    connect(OneColor, &QScrollBar::valueChanged, this, [this](int Position) { oneColorMoved(Position); });
    grid->addWidget(OneColor, 0, 4);
    ImagePreview = new TColorImage(this, FramePreviewWidth, FramePreviewHeight);
    ImagePreview->setObjectName(QStringLiteral("ImagePreview"));
    ImagePreview->OnMouse = [this](QPoint Pos, Qt::MouseButtons Buttons) {
        // A left press or drag in the preview chooses top, bottom or solid by the row hit.
        if (Buttons & Qt::LeftButton)
            SelectColorPart(PartAtPreviewY(Pos.y(), FramePreviewHeight));
    };
    grid->addWidget(ImagePreview, 0, 5, 2, 1);

    auto* swatchRow = new QHBoxLayout;
    swatchRow->setSpacing(1);
    for (int i = 0; i < int(swatches_.size()); ++i) {
        auto* swatch = new QToolButton(this);
        swatch->setObjectName(QStringLiteral("PaintBox%1").arg(i + 1));
        swatch->setFixedSize(14, 14);
        swatch->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(swatch, &QToolButton::clicked, this, [this, i] {
            // Swatches are ignored while the alpha channel is selected; otherwise all four
            // channels, alpha included, are copied into the edits.
            if (channel() == ChannelA)
                return;
            const TColor32& c = TColorForm::CustomColor(i);
            const int values[4] = {c.Red(), c.Green(), c.Blue(), c.Alpha()};
            for (int k = 0; k < 4; ++k)
                edits_[std::size_t(k)]->setText(QString::number(values[k]));
            applyChannels();
        });
        // The context menu's "Set" overwrites the run-wide custom colour with the edited colour,
        // so TColorForm sees it too.
        connect(swatch, &QToolButton::customContextMenuRequested, this, [this, i, swatch](const QPoint& Pos) {
            QMenu menu(this);
            menu.addAction(QStringLiteral("Set"), this, [this, i] {
                if (TColor32* edited = EditedColor())
                    TColorForm::CustomColor(i).Assign(*edited);
                repaintSwatches();
                if (OnCustomColorSet)
                    OnCustomColorSet();
            });
            menu.exec(swatch->mapToGlobal(Pos));
        });
        swatches_[std::size_t(i)] = swatch;
        swatchRow->addWidget(swatch);
    }
    swatchRow->addStretch(1);
    grid->addLayout(swatchRow, 2, 0, 1, 6);
    // The controls keep their sizes; the frame's spare width stays on the right.
    grid->setColumnStretch(6, 1);
    grid->setRowStretch(1, 1);
    // Must stay last: only children existing now get the filter, which reports presses to
    // OnFrameClick and gives the edits their arrow-key stepping.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

TFrame1::~TFrame1() = default;

// Leaves direct mode and shows the pair items again.
void TFrame1::SetSources(TNewFontDialog* Style, TColor32* ScreenTop, TColor32* ScreenBottom)
{
    style_ = Style;
    screenTop_ = ScreenTop;
    screenBottom_ = ScreenBottom;
    direct_ = false;
    directTop_ = directBottom_ = nullptr;
    itemBox_->setVisible(true);
    bindPair();
}

void TFrame1::SetColorPair(TColor32* Top, TColor32* Bottom)
{
    direct_ = true;
    directTop_ = Top;
    // A bottom without a top is dropped, so it is never edited alone.
    directBottom_ = Top ? Bottom : nullptr;
    // The items name a style's pairs, which this mode does not edit.
    itemBox_->setVisible(false);
    bindPair();
}

int TFrame1::ColorPairIndex() const
{
    for (int i = 0; i < int(items_.size()); ++i)
        if (items_[std::size_t(i)]->isChecked())
            return i;
    return 1;
}

void TFrame1::SelectColorPair(int Index)
{
    // Out-of-range indexes clamp, e.g. 7 selects item 4, Screen.
    Index = std::clamp(Index, 0, 4);
    items_[std::size_t(Index)]->setChecked(true);
    bindPair();
}

// In style mode without a style, items 0 to 3 leave both pointers null and nothing is edited; item
// 4 uses the screen pointers regardless.
void TFrame1::bindPair()
{
    top_ = bottom_ = nullptr;
    if (direct_) {
        top_ = directTop_;
        bottom_ = directBottom_;
    } else {
        switch (ColorPairIndex()) {
        case 0: if (style_) { top_ = &style_->ColorBackgroundT(); bottom_ = &style_->ColorBackgroundB(); } break;
        case 1: if (style_) { top_ = &style_->ColorForegroundT(); bottom_ = &style_->ColorForegroundB(); } break;
        case 2: if (style_) { top_ = &style_->ColorBorder(); bottom_ = &style_->ColorBorderB(); } break;
        case 3: if (style_) { top_ = &style_->ColorShadow(); bottom_ = &style_->ColorShadowB(); } break;
        default: top_ = screenTop_; bottom_ = screenBottom_; break;
        }
    }
    // Solid when there is a top and the bottom is missing or holds the same packed value.
    const bool solid = top_ && (!bottom_ || top_->GetValue() == bottom_->GetValue());
    SelectColorPart(solid ? PartSolid : PartTop);
}

TColor32* TFrame1::EditedColor() const
{
    // Solid and Top both edit the top colour; in Solid, applyChannels copies it into the bottom.
    return part_ == PartBottom ? bottom_ : top_;
}

void TFrame1::SelectColorPart(ColorPart Part)
{
    // One colour has no top and bottom to choose between: a bottom part would edit nothing.
    part_ = bottom_ || !top_ ? Part : PartSolid;
    ShowColor();
}

void TFrame1::ShowColor()
{
    // The frame's own change comes back through the style's notification: the controls already
    // show it, and rewriting the edit being typed in would move its cursor.
    if (applying_)
        return;
    // Raised so the valueChanged from setValue below reaches oneColorMoved and returns without
    // writing back.
    updating_ = true;
    if (const TColor32* c = EditedColor()) {
        const int values[4] = {c->Red(), c->Green(), c->Blue(), c->Alpha()};
        for (int k = 0; k < 4; ++k)
            edits_[std::size_t(k)]->setText(QString::number(values[k]));
    }
    // The bar is inverted: a red of 200 puts the scroll position at 55.
    OneColor->setValue(255 - channelValue(channel()));
    updating_ = false;
    repaintPalette();
    repaintBar();
    repaintPreview();
    repaintSwatches();
}

int TFrame1::channel() const
{
    return std::max(0, channelGroup_->checkedId());
}

int TFrame1::channelValue(int Channel) const
{
    // Empty or non-numeric text reads as 0 and "300" reads as 255, so callers always get 0 to 255.
    return std::clamp(edits_[std::size_t(Channel)]->text().toInt(), 0, 255);
}

void TFrame1::channelEdited(int Channel)
{
    QLineEdit* edit = edits_[std::size_t(Channel)];
    const QString kept = FilterChannelText(edit->text());
    // Only rewrites when the filter changed something, because setText moves the cursor to the
    // end.
    if (kept != edit->text())
        edit->setText(kept);
    applyChannels();
}

void TFrame1::applyChannels()
{
    // Also makes calls made during ShowColor's updates do nothing.
    if (updating_)
        return;
    updating_ = true;
    OneColor->setValue(255 - channelValue(channel()));
    updating_ = false;
    // Any ShowColor triggered by the style's notification while storing returns early, leaving the
    // edits as typed.
    applying_ = true;
    if (TColor32* edited = EditedColor()) {
        edited->SetRGBA(std::uint8_t(channelValue(0)), std::uint8_t(channelValue(1)), std::uint8_t(channelValue(2)),
            std::uint8_t(channelValue(3)));
        // In Solid mode the bottom follows the top, so the pair stays equal.
        if (part_ == PartSolid && bottom_ && bottom_ != edited)
            bottom_->Assign(*edited);
    }
    applying_ = false;
    repaintPalette();
    repaintBar();
    if (channel() != ChannelA)
        repaintPreview();
    if (OnChangeColor)
        OnChangeColor();
}

void TFrame1::oneColorMoved(int Position)
{
    if (updating_)
        return;
    // Position 55 writes 200; position 258 writes 0 after the clamp.
    edits_[std::size_t(channel())]->setText(QString::number(std::clamp(255 - Position, 0, 255)));
    applyChannels();
}

void TFrame1::paleteMouse(QPoint Pos, Qt::MouseButtons Buttons)
{
    // The palette shows only a checker view in alpha mode, so presses there change nothing.
    if (!(Buttons & Qt::LeftButton) || channel() == ChannelA)
        return;
    int x = 0;
    int y = 0;
    PaletteChannels(Pos, x, y);
    edits_[std::size_t(PaletteXChannel(channel()))]->setText(QString::number(x));
    edits_[std::size_t(PaletteYChannel(channel()))]->setText(QString::number(y));
    applyChannels();
}

void TFrame1::onePaintMouse(QPoint Pos, Qt::MouseButtons Buttons)
{
    if (Buttons & Qt::LeftButton)
        OneColor->setValue(int(std::lround(double(std::clamp(Pos.y(), 0, BarHeight)) / BarHeight * 255)));
}

void TFrame1::channelButtonClicked()
{
    const bool alpha = channel() == ChannelA;
    // Alpha mode disables the R, G and B edits and the palette; the alpha edit stays usable.
    for (int k = 0; k < 3; ++k)
        edits_[std::size_t(k)]->setEnabled(!alpha);
    Palete->setEnabled(!alpha);
    ShowColor();
}

void TFrame1::repaintPalette()
{
    QImage& image = Palete->Image;
    const int c = channel();
    if (c == ChannelA) {
        for (int y = 0; y < PaletteSize; ++y)
            for (int x = 0; x < PaletteSize; ++x)
                image.setPixel(x, y, checker(x, y));
        if (top_) {
            // The band spans rows 42 to 99 (58 rows), so t goes from 0 at row 42 to 57/57 = 1 at
            // row 99; without a bottom, t stays 0 and the top's alpha is used throughout.
            for (int y = AlphaBand.top(); y <= AlphaBand.bottom(); ++y) {
                const QRgb colour = PreviewRowColour(*top_, bottom_, y - AlphaBand.top(), AlphaBand.height());
                const double t = bottom_ ? double(y - AlphaBand.top()) / std::max(1, AlphaBand.height() - 1) : 0.0;
                const double a = (top_->Alpha() + ((bottom_ ? bottom_->Alpha() : top_->Alpha()) - top_->Alpha()) * t) / 255.0;
                for (int x = AlphaBand.left(); x <= AlphaBand.right(); ++x) {
                    const QRgb back = checker(x, y);
                    // Blends over the checker: with alpha 128 (a ≈ 0.502), white over a grey of
                    // 192 gives lround(128.0 + 95.6) = 224.
                    const auto mix = [a](int f, int b) { return int(std::lround(f * a + b * (1 - a))); };
                    image.setPixel(x, y, qRgb(mix(qRed(colour), qRed(back)), mix(qGreen(colour), qGreen(back)),
                                             mix(qBlue(colour), qBlue(back))));
                }
            }
        }
    } else {
        const int value = channelValue(c);
        for (int y = 0; y < PaletteSize; ++y)
            for (int x = 0; x < PaletteSize; ++x)
                image.setPixel(x, y, PalettePixel(c, x, y, value));
        const QPoint cross = PalettePoint(c, channelValue(0), channelValue(1), channelValue(2));
        // Draws a cross of eight pixels, one to four from the centre on each axis, leaving the
        // centre itself; pixels outside the image are skipped.
        for (int d = -4; d <= 4; ++d)
            for (const QPoint p : {cross + QPoint(d, 0), cross + QPoint(0, d)})
                if (d != 0 && image.rect().contains(p))
                    image.setPixel(p, image.pixel(p) ^ 0x00FFFFFFu);
    }
    Palete->update();
}

void TFrame1::repaintBar()
{
    QImage& image = OnePaint->Image;
    const int c = channel();
    for (int y = 0; y < BarHeight; ++y) {
        // Row 0 is 255 and row 89 is 0; row 45 gives 255 - lround(128.9) = 126. Only the selected
        // channel varies, and alpha mode shows a grey ramp.
        const int v = 255 - int(std::lround(double(y) / (BarHeight - 1) * 255));
        int rgb[3] = {channelValue(0), channelValue(1), channelValue(2)};
        if (c == ChannelA)
            rgb[0] = rgb[1] = rgb[2] = v;
        else
            rgb[c] = v;
        for (int x = 0; x < BarWidth; ++x)
            image.setPixel(x, y, qRgb(rgb[0], rgb[1], rgb[2]));
    }
    OnePaint->update();
}

void TFrame1::repaintPreview()
{
    QImage& image = ImagePreview->Image;
    // With no top colour, the preview stays plain grey and only the label is drawn.
    image.fill(Qt::gray);
    if (top_) {
        for (int y = 0; y < FramePreviewHeight; ++y) {
            const QRgb colour = PreviewRowColour(*top_, bottom_, y, FramePreviewHeight);
            for (int x = 0; x < FramePreviewWidth; ++x)
                image.setPixel(x, y, colour);
        }
    }
    QPainter painter(&image);
    painter.setFont(font());
    const QString label = PartLabel(part_);
    const int row = LabelRow(part_, FramePreviewHeight);
    const QRect line(0, row - 8, FramePreviewWidth, 16);
    painter.setPen(Qt::black);
    // The label is drawn first in black, one pixel down and right, then in white on the 16-pixel
    // line centred on LabelRow's row, as a shadow.
    painter.drawText(line.translated(1, 1), Qt::AlignCenter, label);
    painter.setPen(Qt::white);
    painter.drawText(line, Qt::AlignCenter, label);
    ImagePreview->update();
}

void TFrame1::repaintSwatches()
{
    for (int i = 0; i < int(swatches_.size()); ++i) {
        const TColor32& c = TColorForm::CustomColor(i);
        // The swatch style sheet shows only red, green and blue; a custom colour's alpha is not
        // visible here.
        swatches_[std::size_t(i)]->setStyleSheet(
            QStringLiteral("background-color: rgb(%1, %2, %3); border: 1px solid gray;").arg(c.Red()).arg(c.Green()).arg(c.Blue()));
    }
}

void TFrame1::mousePressEvent(QMouseEvent* event)
{
    if (OnFrameClick)
        OnFrameClick();
    QFrame::mousePressEvent(event);
}

bool TFrame1::eventFilter(QObject* watched, QEvent* event)
{
    // Presses on children are only reported, not consumed, so the child still handles them.
    if (event->type() == QEvent::MouseButtonPress && OnFrameClick)
        OnFrameClick();
    // The arrow keys step a channel edit by one, as an up-down beside it would.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const auto edit = std::find(edits_.begin(), edits_.end(), watched);
        // Only Up and Down on an enabled edit are taken; stepping clamps, so Up at 255 stays 255,
        // and returning true keeps the edit from seeing the key.
        if (edit != edits_.end() && (key == Qt::Key_Up || key == Qt::Key_Down) && (*edit)->isEnabled()) {
            const int channel = int(edit - edits_.begin());
            const int value = std::clamp(channelValue(channel) + (key == Qt::Key_Up ? 1 : -1), 0, 255);
            (*edit)->setText(QString::number(value));
            applyChannels();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}
