#include "page/dialogs/FieldDialogControls.h"

#include "page/dialogs/FieldSetupValues.h"

#include <cmath>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

namespace fielddialogs {

QComboBox* TimeBox(QWidget* parent, const char* name, const QString& text)
{
    QComboBox* box = ParameterBox(parent, name);
    box->addItems(FieldTimeItems());
    box->setToolTip(QStringLiteral("Frame"));
    box->setEditText(text);
    return box;
}

EffectItemLook LookOfEffect(const QString& name)
{
    static const char* const Wipes[] = {"Wipe Left", "Wipe Right", "Wipe Up", "Wipe Down"};
    static const char* const Splits[] = {"Split Horizontal Out", "Split Horizontal In", "Split Vertical Out",
                                         "Split Vertical In"};
    for (int i = 0; i < 4; ++i) {
        if (name == QLatin1String(Wipes[i]))
            return {QStringLiteral("Wipe"), i};
        if (name == QLatin1String(Splits[i]))
            return {QStringLiteral("Split"), i};
    }
    return {name, -1};
}

namespace {

// The arrow pictures: one arrow for a wipe's direction, two for a split (apart for "Out",
// towards each other for "In").
void paintArrows(QPainter& painter, const QRect& box, bool split, int icon)
{
    const auto arrow = [&](QPointF from, QPointF to) {
        painter.drawLine(from, to);
        const QPointF d = (to - from) / std::max(1.0, std::hypot(to.x() - from.x(), to.y() - from.y()));
        const QPointF n(-d.y(), d.x());
        QPainterPath head;
        head.moveTo(to);
        head.lineTo(to - d * 4 + n * 3);
        head.lineTo(to - d * 4 - n * 3);
        head.closeSubpath();
        painter.fillPath(head, painter.pen().color());
    };
    const QPointF c = QRectF(box).center();
    const double r = box.height() / 2.0 - 2;
    if (!split) {
        const QPointF dirs[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        arrow(c - dirs[icon] * r, c + dirs[icon] * r);
        return;
    }
    const bool horizontal = icon < 2;
    const bool out = icon % 2 == 0;
    const QPointF axis = horizontal ? QPointF(1, 0) : QPointF(0, 1);
    if (out) {
        arrow(c, c + axis * r);
        arrow(c, c - axis * r);
    } else {
        arrow(c + axis * r, c + axis * 2);
        arrow(c - axis * r, c - axis * 2);
    }
}

class EffectItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const EffectItemLook look = LookOfEffect(index.data().toString());
        // The selection and hover background only: the text is ours.
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);
        painter->save();
        const bool selected = option.state & QStyle::State_Selected;
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        const QRect r = option.rect;
        painter->drawText(r.adjusted(3, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, look.Text);
        if (look.Icon >= 0) {
            painter->setRenderHint(QPainter::Antialiasing);
            paintArrows(*painter, QRect(r.left() + 36, r.top(), r.height() + 4, r.height()), look.Text == QLatin1String("Split"),
                        look.Icon);
        }
        painter->restore();
    }
};

} // namespace

QComboBox* EffectBox(QWidget* parent, const char* name, const QList<QByteArray>& names)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    for (const QByteArray& effect : names)
        box->addItem(QString::fromLatin1(effect));
    box->setItemDelegate(new EffectItemDelegate(box));
    return box;
}

QComboBox* ParameterBox(QWidget* parent, const char* name)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    return box;
}

void ShowEffectParameters(QComboBox* effect, QLabel* label, QComboBox* parameter, bool noParameter)
{
    const EffectParameterList list = EffectParameters(effect->currentText().toLatin1(), noParameter);
    const QSignalBlocker block(parameter);
    parameter->clear();
    parameter->addItems(list.Items);
    parameter->setCurrentIndex(list.Selected);
    parameter->setToolTip(list.Hint);
    label->setText(list.Label);
    label->setVisible(list.Visible);
    parameter->setVisible(list.Visible);
}

NumberKeys::NumberKeys(QObject* parent, bool allowMinus)
    : QObject(parent)
    , allowMinus_(allowMinus)
{
}

void NumberKeys::watch(const QList<QComboBox*>& boxes)
{
    for (QComboBox* box : boxes) {
        boxes_ << box;
        // The keyboard focus sits on the box itself: it hands the keys to its line edit directly,
        // past any filter on the edit, so the box is where typing is judged. The edit is watched
        // too, for keys that reach it some other way.
        box->installEventFilter(this);
        box->lineEdit()->installEventFilter(this);
    }
}

bool NumberKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    if (text.isEmpty() || key->key() == Qt::Key_Backspace)
        return false;
    // Ctrl (with or without Shift) makes a command of a key (select all, copy, undo), not typing.
    const Qt::KeyboardModifiers command = key->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    if (command == Qt::ControlModifier || command == (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    const QChar c = text.at(0);
    // Tab, Return, Escape, Delete: the keys that move, confirm or edit type nothing.
    if (text.size() == 1 && !c.isPrint())
        return false;
    if (text.compare(QStringLiteral("w"), Qt::CaseInsensitive) == 0) {
        for (QComboBox* box : boxes_)
            if ((box == watched || box->lineEdit() == watched) && box->count() > 0)
                box->setCurrentIndex(0);
        return true;
    }
    const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
    return !(text.size() == 1 && (digit || (allowMinus_ && c == QLatin1Char('-'))));
}

} // namespace fielddialogs
