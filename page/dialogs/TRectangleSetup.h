// "Rectangle Setup": edits a rounded rectangle in place (every change acts at once and redraws
// it) and reports the object's position and size as the user edits them. The editor undoes the
// changes itself when the dialog ends with Cancel.
#pragma once

#include <QDialog>
#include <QRect>

#include <functional>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QToolButton;
class TRoundedRectangle;

// A pair of arrow buttons that step the number in an edit; it keeps no position of its own.
class TUpDown : public QWidget {
    Q_OBJECT
public:
    explicit TUpDown(QWidget* parent = nullptr);
    QToolButton* Up = nullptr;
    QToolButton* Down = nullptr;
signals:
    void stepped(int delta);
};

class TRectangleSetup : public QDialog {
    Q_OBJECT
public:
    explicit TRectangleSetup(TRoundedRectangle* rectangle, QWidget* parent = nullptr);
    ~TRectangleSetup() override;

    // Called with the object's inclusive rectangle whenever one of the four edits changes.
    std::function<void(const QRect&)> OnPositionChange;
    // Fills the four edits without calling OnPositionChange.
    void setPosition(int left, int top, int width, int height);

    QGroupBox* rgGradient = nullptr;
    QRadioButton* rbLinear = nullptr;
    QRadioButton* rbRadial = nullptr;
    QLabel* lbAngle = nullptr;
    QSlider* gbAngle = nullptr;
    QLabel* lbRounded = nullptr;
    QSlider* gbRounded = nullptr;
    QLabel* lbBorder = nullptr;
    QSlider* gbBorder = nullptr;
    QPushButton* btColor = nullptr;
    QPushButton* btEdgeColor = nullptr;
    QLineEdit* edLeft = nullptr;
    QLineEdit* edTop = nullptr;
    QLineEdit* edWidth = nullptr;
    QLineEdit* edHeight = nullptr;
    TUpDown* udLeft = nullptr;
    TUpDown* udTop = nullptr;
    TUpDown* udWidth = nullptr;
    TUpDown* udHeight = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

private:
    void rgGradientClick(int index);
    void gbAngleChange(int position);
    void gbRoundedChange(int position);
    void gbBorderChange(int position);
    void btColorClick();
    void btEdgeColorClick();
    void upDownStep(QLineEdit* edit, int minimum, int delta);
    void positionEdited();
    void updateControls();
    void redraw();

    TRoundedRectangle* rectangle_;
    QButtonGroup* gradientGroup_ = nullptr;
    bool loading_ = false;
};
