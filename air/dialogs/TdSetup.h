// "Setup": what the panels' button does ("Load", "Take" or none) and whether the GPI buttons show.
#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;

namespace air {

class TdSetup : public QDialog {
    Q_OBJECT
public:
    // Output1920: the "About" box's version says "(HD)".
    explicit TdSetup(QWidget* parent = nullptr, bool Output1920 = false);

    // The panel mode the boxes give: 0 "Load" button, 1 "Take" button, 2 no button.
    int PanelMode() const;
    void SetPanelMode(int Mode);

    QCheckBox* Load = nullptr;
    QCheckBox* Take = nullptr;
    QCheckBox* btShow = nullptr;
    QPushButton* btTake = nullptr;
    QPushButton* btLoad = nullptr;
    QPushButton* btAbout = nullptr;

private:
    bool hd_ = false;
};

} // namespace air
