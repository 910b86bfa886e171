// "Setup": the safe-area frame's margins and visibility and the video transparency pattern.
#pragma once

#include "editor/dialogs/DialogValues.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QSpinBox;

class TdSetup : public QDialog {
    Q_OBJECT
public:
    TdSetup(int pattern, bool safeAreaVisible, int x, int y, QWidget* parent = nullptr);

    // The controls after OK, each within its range.
    editor::SetupValues Values() const;

    QCheckBox* cbVisible = nullptr;
    QSpinBox* udSafeLeft = nullptr;
    QSpinBox* udSafeTop = nullptr;
    QSpinBox* udVideoPattern = nullptr;
    QLabel* A0 = nullptr;

private:
    void showPattern(int index);
};
