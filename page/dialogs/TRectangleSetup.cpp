/*
 * Builds the rectangle dialog and ties its controls to a TRoundedRectangle. The constructor loads
 * the controls from the object through updateControls, with loading_ set, before any change signal
 * is connected. After that each slider, radio button and colour button writes into the object and
 * calls redraw. The four position edits go through positionEdited to OnPositionChange instead of
 * touching the object, and setPosition refills them without firing it. Every handler returns at
 * once when the dialog was given no rectangle.
 */
#include "page/dialogs/TRectangleSetup.h"

#include "medialib/forms/TColorForm.h"
#include "page/model/TTitle.h"
#include "page/objects/TRoundedRectangle.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The corner gauge runs 4 higher than the radius so that its low end reads 0.
constexpr int RoundedOffset = 4;
// Both colour buttons open the colour form under this one caption.
const QString ColourCaption = QStringLiteral("Set Rectangle Color");

// Makes the horizontal sliders used for angle, corner radius and edge width. Only the range is set
// here, so page steps and ticks keep QSlider's defaults.
QSlider* gauge(QWidget* parent, int minimum, int maximum)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(minimum, maximum);
    return slider;
}

// Maps a stored angle to the gauge's -180..180 range. For example, a stored 270 shows as -90,
// while 180 stays 180.
int shownAngle(int stored)
{
    return stored > 180 ? stored - 360 : stored;
}

} // namespace

// The two buttons auto-repeat, so holding an arrow keeps emitting stepped. The zero margins and
// spacing stack them tightly next to their edit.
TUpDown::TUpDown(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Up = new QToolButton(this);
    Up->setArrowType(Qt::UpArrow);
    Down = new QToolButton(this);
    Down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {Up, Down}) {
        b->setAutoRepeat(true);
        b->setFixedSize(16, 11);
        layout->addWidget(b);
    }
    connect(Up, &QToolButton::clicked, this, [this] { emit stepped(1); });
    connect(Down, &QToolButton::clicked, this, [this] { emit stepped(-1); });
}

TRectangleSetup::TRectangleSetup(TRoundedRectangle* rectangle, QWidget* parent)
    : QDialog(parent)
    , rectangle_(rectangle)
{
    setWindowTitle(QStringLiteral("Rectangle Setup"));
    auto* layout = new QVBoxLayout(this);

    rgGradient = new QGroupBox(QStringLiteral("Gradient"), this);
    rgGradient->setObjectName(QStringLiteral("rgGradient"));
    auto* gradientLayout = new QHBoxLayout(rgGradient);
    rbLinear = new QRadioButton(QStringLiteral("Linear"), rgGradient);
    rbRadial = new QRadioButton(QStringLiteral("Radial"), rgGradient);
    gradientLayout->addWidget(rbLinear);
    gradientLayout->addWidget(rbRadial);
    // The button ids 0 and 1 become the value given to SetRadial in rgGradientClick, so linear
    // must stay 0 and radial must stay 1.
    gradientGroup_ = new QButtonGroup(this);
    gradientGroup_->addButton(rbLinear, 0);
    gradientGroup_->addButton(rbRadial, 1);
    layout->addWidget(rgGradient);

    lbAngle = new QLabel(this);
    gbAngle = gauge(this, -180, 180);
    gbAngle->setObjectName(QStringLiteral("gbAngle"));
    lbRounded = new QLabel(this);
    // 4..94 maps to corner radii 0..90 through RoundedOffset.
    gbRounded = gauge(this, 4, 94);
    gbRounded->setObjectName(QStringLiteral("gbRounded"));
    lbBorder = new QLabel(this);
    gbBorder = gauge(this, 0, 255);
    gbBorder->setObjectName(QStringLiteral("gbBorder"));
    for (QWidget* w : {static_cast<QWidget*>(lbAngle), static_cast<QWidget*>(gbAngle), static_cast<QWidget*>(lbRounded),
             static_cast<QWidget*>(gbRounded), static_cast<QWidget*>(lbBorder), static_cast<QWidget*>(gbBorder)})
        layout->addWidget(w);

    auto* colours = new QHBoxLayout;
    btColor = new QPushButton(QStringLiteral("Set Color"), this);
    btEdgeColor = new QPushButton(QStringLiteral("Set Edge Color"), this);
    colours->addWidget(btColor);
    colours->addWidget(btEdgeColor);
    layout->addLayout(colours);

    auto* position = new QGridLayout;
    const struct {
        const char* caption;
        QLineEdit** edit;
        TUpDown** upDown;
        int minimum;
    } fields[] = {
        {"Left", &edLeft, &udLeft, 0},
        {"Top", &edTop, &udTop, 0},
        {"Width", &edWidth, &udWidth, 5},
        {"Height", &edHeight, &udHeight, 5},
    };
    // Each field takes two grid columns, the edit and its arrows, with the caption spanning both.
    // Width and height have a floor of 5 for the arrows; typed sizes are only held to 1 in
    // positionEdited.
    int column = 0;
    for (const auto& f : fields) {
        *f.edit = new QLineEdit(this);
        *f.upDown = new TUpDown(this);
        position->addWidget(new QLabel(QString::fromLatin1(f.caption), this), 0, column, 1, 2);
        position->addWidget(*f.edit, 1, column);
        position->addWidget(*f.upDown, 1, column + 1);
        column += 2;
        QLineEdit* edit = *f.edit;
        const int minimum = f.minimum;
        // The lambda captures each field's own edit and floor. An arrow step changes the text, and
        // that change then reaches positionEdited through textChanged.
        connect(*f.upDown, &TUpDown::stepped, this, [this, edit, minimum](int delta) { upDownStep(edit, minimum, delta); });
        connect(edit, &QLineEdit::textChanged, this, &TRectangleSetup::positionEdited);
    }
    layout->addLayout(position);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btOk = new QPushButton(QStringLiteral("Ok"), this);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btOk->setDefault(true);
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);

    // This runs before the connects below, so filling the sliders cannot yet reach the handlers or
    // redraw the object. That is also why updateControls writes the three labels itself.
    updateControls();

    connect(gradientGroup_, &QButtonGroup::idClicked, this, &TRectangleSetup::rgGradientClick);
    connect(gbAngle, &QSlider::valueChanged, this, &TRectangleSetup::gbAngleChange);
    connect(gbRounded, &QSlider::valueChanged, this, &TRectangleSetup::gbRoundedChange);
    connect(gbBorder, &QSlider::valueChanged, this, &TRectangleSetup::gbBorderChange);
    connect(btColor, &QPushButton::clicked, this, &TRectangleSetup::btColorClick);
    connect(btEdgeColor, &QPushButton::clicked, this, &TRectangleSetup::btEdgeColorClick);
    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TRectangleSetup::~TRectangleSetup() = default;

// Copies the object's state into the controls. With no rectangle it shows linear, angle 0, radius
// 0 and edge 0.
void TRectangleSetup::updateControls()
{
    loading_ = true;
    const bool radial = rectangle_ && rectangle_->GetRadial() != 0;
    (radial ? rbRadial : rbLinear)->setChecked(true);
    const int angle = rectangle_ ? shownAngle(rectangle_->GetAngle()) : 0;
    gbAngle->setValue(angle);
    lbAngle->setText(QStringLiteral("Linear Gradient Angle : %1°").arg(gbAngle->value()));
    lbAngle->setEnabled(!radial);
    gbAngle->setEnabled(!radial);
    // Example: a corner radius of 10 puts the gauge at 14, and the label subtracts the offset
    // again to show 10.
    gbRounded->setValue((rectangle_ ? rectangle_->GetCornerRadius() : 0) + RoundedOffset);
    lbRounded->setText(QStringLiteral("Rounded Corners : %1").arg(gbRounded->value() - RoundedOffset));
    gbBorder->setValue(rectangle_ ? rectangle_->GetEdgeWidth() : 0);
    lbBorder->setText(QStringLiteral("Edge Size : %1").arg(gbBorder->value()));
    loading_ = false;
}

// loading_ makes positionEdited return early, so filling the four edits from outside does not echo
// back through OnPositionChange four times.
void TRectangleSetup::setPosition(int left, int top, int width, int height)
{
    loading_ = true;
    edLeft->setText(QString::number(left));
    edTop->setText(QString::number(top));
    edWidth->setText(QString::number(width));
    edHeight->setText(QString::number(height));
    loading_ = false;
}

void TRectangleSetup::redraw()
{
    if (rectangle_)
        rectangle_->Draw();
}

// QButtonGroup::idClicked comes only from user clicks, so setChecked in updateControls never
// reaches here.
void TRectangleSetup::rgGradientClick(int index)
{
    if (loading_ || !rectangle_)
        return;
    rectangle_->SetRadial(std::uint8_t(index));
    lbAngle->setEnabled(index == 0);
    gbAngle->setEnabled(index == 0);
    redraw();
}

void TRectangleSetup::gbAngleChange(int position)
{
    lbAngle->setText(QStringLiteral("Linear Gradient Angle : %1°").arg(position));
    if (loading_ || !rectangle_)
        return;
    // Turns the gauge's signed angle back into the 0..359 form kept in the object. For example,
    // -90 is stored as 270.
    const int stored = position < 0 ? position + 360 : position;
    // The object is only changed and redrawn when the stored value actually differs.
    if (stored == rectangle_->GetAngle())
        return;
    rectangle_->SetAngle(std::uint16_t(stored));
    redraw();
}

void TRectangleSetup::gbRoundedChange(int position)
{
    lbRounded->setText(QStringLiteral("Rounded Corners : %1").arg(position - RoundedOffset));
    if (loading_ || !rectangle_)
        return;
    // The gauge position minus the offset is the radius. For example, position 14 gives a radius
    // of 10.
    if (position - RoundedOffset == rectangle_->GetCornerRadius())
        return;
    rectangle_->SetCornerRadius(position - RoundedOffset);
    redraw();
}

void TRectangleSetup::gbBorderChange(int position)
{
    lbBorder->setText(QStringLiteral("Edge Size : %1").arg(position));
    if (loading_ || !rectangle_)
        return;
    if (position == rectangle_->GetEdgeWidth())
        return;
    rectangle_->SetEdgeWidth(std::uint8_t(position));
    redraw();
}

void TRectangleSetup::btColorClick()
{
    if (!rectangle_)
        return;
    Color32 top = rectangle_->GetColour1();
    Color32 bottom = rectangle_->GetColour2();
    // The two colours are the gradient's two ends. Nothing is written back if the form returns
    // false.
    if (!ShowColorFormWithPreview(top, bottom, false, TNotifyEvent(), ColourCaption, this))
        return;
    rectangle_->SetColour1(top);
    rectangle_->SetColour2(bottom);
    redraw();
}

void TRectangleSetup::btEdgeColorClick()
{
    if (!rectangle_)
        return;
    Color32 edge = rectangle_->GetEdgeColour();
    // The form is given the edge colour twice, but only the first one is written back.
    Color32 same = edge;
    if (!ShowColorFormWithPreview(edge, same, true, TNotifyEvent(), ColourCaption, this))
        return;
    rectangle_->SetEdgeColour(edge);
    redraw();
}

// Text that is not a number counts as 0. For example, "abc" on Width with the up arrow gives
// max(5, 1) = 5.
void TRectangleSetup::upDownStep(QLineEdit* edit, int minimum, int delta)
{
    // The edit holds the value; the arrows only step it.
    const int value = std::max(minimum, edit->text().toInt() + delta);
    edit->setText(QString::number(value));
}

void TRectangleSetup::positionEdited()
{
    // Without a receiver, edits are simply ignored. While loading_ is set, the edits are being
    // filled by setPosition or the constructor.
    if (loading_ || !OnPositionChange)
        return;
    bool ok = false;
    // Typed values are held to what the arrows and the page allow: the place not below 0 and
    // the size at least one pixel, both within what a page file can store and read back, so a
    // stray minus or a long number can neither turn the object inside out nor make a rectangle
    // the page reader refuses (which would make the saved page unreadable).
    constexpr int MaxPlace = PageLimits::MaxCoordinate - PageLimits::MaxExtent;
    // toInt yields 0 for empty or bad text, so a blank Left becomes 0. MaxPlace keeps left + width
    // - 1 within MaxCoordinate even when the width is at its maximum.
    const int left = std::clamp(edLeft->text().toInt(), 0, MaxPlace);
    const int top = std::clamp(edTop->text().toInt(), 0, MaxPlace);
    // Unparsable width or height text ends up as 1 after the clamp below.
    int width = edWidth->text().toInt(&ok);
    if (!ok)
        width = 1;
    int height = edHeight->text().toInt(&ok);
    if (!ok)
        height = 0;
    width = std::clamp(width, 1, int(PageLimits::MaxExtent));
    height = std::clamp(height, 1, int(PageLimits::MaxExtent));
    QRect rect;
    // setCoords gives inclusive corners. For example, left 10 and width 20 give x from 10 to 29.
    rect.setCoords(left, top, left + width - 1, top + height - 1);
    OnPositionChange(rect);
}
