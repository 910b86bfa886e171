// "Video Options" of a video object: position, start, looping, the last frame, the title mix and
// the preview frame.
#pragma once

#include "editor/dialogs/DialogValues.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QPushButton;
class QSpinBox;
class QWidget;

class TOptions : public QDialog {
    Q_OBJECT
public:
    TOptions(const TGrafika& object, QWidget* parent = nullptr);

    editor::VideoOptions Values() const;
    // "Preview Frame" with a picked file: the frame its number names.
    void PickPreviewFrame(const QString& picked);

    QSpinBox* X = nullptr;
    QSpinBox* Y = nullptr;
    QSpinBox* udStartTime = nullptr;
    QCheckBox* Loop = nullptr;
    QCheckBox* LoopToEnd = nullptr;
    QCheckBox* cbStayOnTop = nullptr;
    QCheckBox* cbOpaque = nullptr;
    QCheckBox* Revers = nullptr;
    QCheckBox* WaitCheckBox = nullptr;
    QWidget* LastFramePanel = nullptr;
    QSpinBox* LastFrame = nullptr;
    QSpinBox* UpDown1 = nullptr;
    QSpinBox* UpDown2 = nullptr;
    QGroupBox* PreviewFrame = nullptr;
    QSpinBox* udShowFrame = nullptr;
    QPushButton* btPreviewFrame = nullptr;

private:
    void btPreviewFrameClick();

    QString fileName_;
};
