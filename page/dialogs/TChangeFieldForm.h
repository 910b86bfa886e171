// "Change": the bulk field change dialog. Row by row it shows an old value to compare every field
// of the page with and a new value to give the fields that match; what the boxes mean is in
// FieldChangeValues, which the dialog fills and returns.
#pragma once

#include "page/dialogs/FieldChangeValues.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class TChangeFieldForm : public QDialog {
    Q_OBJECT
public:
    explicit TChangeFieldForm(QWidget* parent = nullptr);
    ~TChangeFieldForm() override;

    // The controls from values (the boxes included), and the controls as values.
    void SetValues(const FieldChangeValues& values);
    FieldChangeValues Values() const;

    // Press the button of alignment n (0 left, 1 centre, 2 right); any other value presses none.
    void SetAlignment(int n);
    void SetAlignmentNew(int n);
    // 0, 1 or 2 for the button down; 3 when none is down, so "none" stays "none".
    int GetAlignment() const;
    int GetAlignmentNew() const;

    QComboBox* cbStartTime = nullptr;
    QComboBox* cbStartTimeNew = nullptr;
    QComboBox* InEfeckt = nullptr;
    QComboBox* InEfecktNew = nullptr;
    QComboBox* InSpeed = nullptr;
    QComboBox* InSpeedNew = nullptr;
    QLabel* InSpeedLabel = nullptr;
    QLabel* InSpeedLabelNew = nullptr;
    QComboBox* ShowTime = nullptr;
    QComboBox* ShowTimeNew = nullptr;
    QComboBox* OutEfeckt = nullptr;
    QComboBox* OutEfecktNew = nullptr;
    QComboBox* OutSpeed = nullptr;
    QComboBox* OutSpeedNew = nullptr;
    QLabel* OutSpeedLabel = nullptr;
    QLabel* OutSpeedLabelNew = nullptr;
    QPushButton* btFont = nullptr;
    QPushButton* btFontNew = nullptr;
    QLabel* FontLabel = nullptr;
    QLabel* FontLabelNew = nullptr;
    QLineEdit* SourceOld = nullptr;
    QLineEdit* SourceNew = nullptr;
    QToolButton* BitBtn2 = nullptr;
    QToolButton* BitBtn1 = nullptr;
    QToolButton* LeftAlignment = nullptr;
    QToolButton* CenterAlignment = nullptr;
    QToolButton* RightAlignment = nullptr;
    QToolButton* LeftAlignmentNew = nullptr;
    QToolButton* CenterAlignmentNew = nullptr;
    QToolButton* RightAlignmentNew = nullptr;
    QCheckBox* cbLocked = nullptr;
    QCheckBox* cbLockedNew = nullptr;
    // Compare[n] and Change[n] are the boxes CompareN and ChangeN (index 0 unused).
    std::array<QCheckBox*, FieldChangeValues::RowCount + 1> Compare {};
    std::array<QCheckBox*, FieldChangeValues::RowCount + 1> Change {};
    QCheckBox* cbSelected = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

private:
    void effectChange(QComboBox* effect, QLabel* label, QComboBox* parameter);
    void browse(QLineEdit* edit);
    void fontClick(bool newSide);
    void showFonts();

    FieldChangeValues fonts_; // the two style objects the font buttons edit
};
