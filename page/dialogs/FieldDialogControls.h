// Controls the two field dialogs ("Field properties" and the bulk "Change") share: the time boxes,
// the effect lists with their parameter box, and the number boxes' keys. One definition keeps the
// two dialogs answering alike.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>

class QComboBox;
class QLabel;
class QWidget;

namespace fielddialogs {

// An editable box with the time items ("Wait", "0".."25", "50" ... "5000") and the hint "Frame".
QComboBox* TimeBox(QWidget* parent, const char* name, const QString& text);
// How an effect list draws an item: wipes and splits by their family name and an arrow picture
// (Icon 0-3: wipes left, right, up, down; splits horizontal out, horizontal in, vertical out,
// vertical in), every other effect as its name with no picture (Icon -1).
struct EffectItemLook {
    QString Text;
    int Icon = -1;
};
EffectItemLook LookOfEffect(const QString& name);

// A box listing effect names, drawn by LookOfEffect (the item's text stays the stored name).
QComboBox* EffectBox(QWidget* parent, const char* name, const QList<QByteArray>& names);
// An editable box for an effect's parameter.
QComboBox* ParameterBox(QWidget* parent, const char* name);
// The parameter box and its label for the effect chosen in effect: shown unless the effect takes
// no parameter (noParameter), with the effect's items, first choice and hint.
void ShowEffectParameters(QComboBox* effect, QLabel* label, QComboBox* parameter, bool noParameter);

// Keys of the number boxes: "W" or "w" picks the box's first item ("Wait" in the time boxes);
// only digits (and a minus sign when allowed) and editing keys are typed.
class NumberKeys : public QObject {
public:
    NumberKeys(QObject* parent, bool allowMinus);
    // Filters the keys typed into each box.
    void watch(const QList<QComboBox*>& boxes);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool allowMinus_;
    QList<QComboBox*> boxes_;
};

} // namespace fielddialogs
