// "Field properties": the modal dialog over one data field object. It edits a FieldSetupValues
// copy of the field (the style included) and writes it back on "Ok" and "Apply", each time after
// OnBeforeApply (the editor takes its undo level there) and before OnApplied (the editor redraws).
// "Cancel" leaves the field as the last Apply left it.
#pragma once

#include "page/dialogs/FieldSetupValues.h"

#include <QDialog>

#include <functional>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QWidget;
class TGrafika;

class TFieldSetup : public QDialog {
    Q_OBJECT
public:
    // object must be a data field; sd169 tells the output is SD 16:9 (it shows "Aspect Ratio 16:9").
    TFieldSetup(TGrafika* object, bool sd169, QWidget* parent = nullptr);
    ~TFieldSetup() override;

    std::function<void()> OnBeforeApply;
    std::function<void(QObject* owner)> OnApplied;

    // The controls read into values, and the values written into the controls.
    FieldSetupValues Values() const;
    void SetValues(const FieldSetupValues& values);
    // "Ok" and "Apply": the values into the field.
    void btApplyClick();

    QComboBox* cbFieldName = nullptr;
    QCheckBox* ShowName = nullptr;
    QTabWidget* Page = nullptr;
    QPushButton* btFont = nullptr;
    QLabel* FontLabel = nullptr;
    QToolButton* ForegroundColor = nullptr;
    QToolButton* BorderColor = nullptr;
    QToolButton* ShadowColor = nullptr;
    QSpinBox* BSize = nullptr;
    QSpinBox* SSize = nullptr;
    QToolButton* ShadowOffset = nullptr;
    QToolButton* ShadowDrop = nullptr;
    QComboBox* Tipas = nullptr;
    QPushButton* Delimiter = nullptr;
    QToolButton* DelimiterClear = nullptr;
    QSpinBox* Kerning = nullptr;
    QCheckBox* cbAutoKerning = nullptr;
    QSpinBox* Leading = nullptr;
    QToolButton* LeftAlignment = nullptr;
    QToolButton* CenterAlignment = nullptr;
    QToolButton* RightAlignment = nullptr;
    QToolButton* VTop = nullptr;
    QToolButton* VCenter = nullptr;
    QToolButton* VBottom = nullptr;
    QCheckBox* WordWrap = nullptr;
    QLineEdit* edText = nullptr;
    QComboBox* cbFormat = nullptr;
    QCheckBox* TextVisible = nullptr;
    QWidget* MotionPanel = nullptr;
    QComboBox* Efektas = nullptr;
    QLabel* GreitisLabel = nullptr;
    QComboBox* Greitis = nullptr;
    QCheckBox* Loop = nullptr;
    QWidget* EffectPanel = nullptr;
    QComboBox* InEfeckt = nullptr;
    QComboBox* OutEfeckt = nullptr;
    QLabel* InSpeedLabel = nullptr;
    QComboBox* InSpeed = nullptr;
    QLabel* OutSpeedLabel = nullptr;
    QComboBox* OutSpeed = nullptr;
    QComboBox* cbStartTime = nullptr;
    QWidget* ShowTimePanel = nullptr;
    QComboBox* ChatTime = nullptr;
    QLabel* TimeLabel = nullptr;
    QLineEdit* Source = nullptr;
    QToolButton* BitBtn2 = nullptr;
    QWidget* RecordPanel = nullptr;
    QSpinBox* dBaseRecord = nullptr;
    QComboBox* DrawMode = nullptr;
    QToolButton* ToLeft = nullptr;
    QToolButton* ToRight = nullptr;
    QToolButton* ToUp = nullptr;
    QToolButton* ToDown = nullptr;
    QLineEdit* Source2 = nullptr;
    QToolButton* BitBtn1 = nullptr;
    QLabel* Image32 = nullptr;
    QLineEdit* PictureValue = nullptr;
    QCheckBox* PictureVisible = nullptr;
    QCheckBox* cb16x9 = nullptr;
    QSpinBox* LeftPosition = nullptr;
    QSpinBox* TopPosition = nullptr;
    QSpinBox* WidthPosition = nullptr;
    QSpinBox* HeightPosition = nullptr;
    QCheckBox* cbLock = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btApply = nullptr;
    QPushButton* btCancel = nullptr;

    // The handlers the dialog's controls run (public so tests drive them as the user would).
    void TipasChange();
    void EfektasChange();
    void InEfecktChange();
    void OutEfecktChange();
    void SourceChange();
    void Source2Change();
    void UpdateTimeLabel();
    // The source's value for the name and record shown in the text or picture value box.
    void dBaseRecordChange();
    void FontApply();

private:
    void build();
    void btFontClick();
    void ColorClick(int tag);
    void BitBtn1Click();
    void BitBtn2Click();
    void DelimiterClick();
    void cbAutoKerningClick();
    void WordWrapClick();
    void alignmentToggled(QAbstractButton* button, bool checked);
    void fillParameters(QComboBox* effect, QLabel* label, QComboBox* parameter, bool first);
    void paintSwatches();
    void showText(const QString& text);

    TGrafika* object_;
    bool sd169_;
    FieldSetupValues values_;   // the style copy lives here while the dialog is open
    QString separationImage_;
    QString text_;              // the field's text whole; the edit shows it on one line
    bool showingText_ = false;
    bool loading_ = false;
};
