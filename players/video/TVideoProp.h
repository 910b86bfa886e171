// "Options": a clip panel's play settings edited ahead of play, over a copy of them. OK applies
// the copy (Result), Cancel leaves the panel as it was. "Aspect Ratio 16x9" exists only on a
// 16:9 SD layer; there, unchecked, the clip is stretched to the layer and cannot be resized.
#pragma once

#include "players/core/TPlayerWindow.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;

class TVideoProp : public QDialog {
    Q_OBJECT
public:
    // LayerIsSD16x9: the panel's layer has its aspect-ratio byte set.
    TVideoProp(QWidget* Owner, const TClipSettings& Settings, bool LayerIsSD16x9);

    // The settings as OK wrote them (the original until then).
    const TClipSettings& Result() const { return result_; }

    void Mode16x9Click();
    void btOkClick();

    QCheckBox* cbLastFrame = nullptr;
    QCheckBox* cbFirstFrame = nullptr;
    QCheckBox* cbLoop = nullptr;
    QSpinBox* udShowFrame = nullptr;
    QSpinBox* udAudioDelay = nullptr;
    QSpinBox* udVideoLeft = nullptr;
    QSpinBox* udVideoTop = nullptr;
    QCheckBox* Mode16x9 = nullptr;
    QCheckBox* cbResize = nullptr;
    QLabel* lbWidth = nullptr;
    QLabel* lbHeight = nullptr;
    QSpinBox* udResizeWidth = nullptr;
    QSpinBox* udResizeHeight = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

private:
    void followResize();

    TClipSettings result_;
};
