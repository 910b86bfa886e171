#include "page/dialogs/FieldDialogControls.h"

#include "page/dialogs/FieldSetupValues.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

namespace fielddialogs {

QComboBox* TimeBox(QWidget* parent, const char* name, const QString& text)
{
    QComboBox* box = ParameterBox(parent, name);
    box->addItems(FieldTimeItems());
    box->setToolTip(QStringLiteral("Frame"));
    box->setEditText(text);
    return box;
}

QComboBox* EffectBox(QWidget* parent, const char* name, const QList<QByteArray>& names)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    for (const QByteArray& effect : names)
        box->addItem(QString::fromLatin1(effect));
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
    if (text.compare(QStringLiteral("w"), Qt::CaseInsensitive) == 0) {
        for (QComboBox* box : boxes_)
            if (box->lineEdit() == watched && box->count() > 0)
                box->setCurrentIndex(0);
        return true;
    }
    const QChar c = text.size() == 1 ? text.at(0) : QChar();
    return !(c.isDigit() || (allowMinus_ && c == QLatin1Char('-')));
}

} // namespace fielddialogs
