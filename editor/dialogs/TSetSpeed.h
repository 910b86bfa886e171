// "Setup" for the page's roll or crawl speed.
#pragma once

#include <QDialog>

class QSpinBox;

class TSetSpeed : public QDialog {
    Q_OBJECT
public:
    // maximum: 10 for a roll, 20 for a crawl.
    TSetSpeed(int speed, int maximum, QWidget* parent = nullptr);
    int Speed() const;

    QSpinBox* VSpeed = nullptr;
};
