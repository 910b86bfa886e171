// The about box of the playout program and the editor: product name, version and year.
#pragma once

#include <QDialog>

class QLabel;

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    // The maker's home page behind the link label.
    static constexpr const char* HomePage = "https://ombrix.tv";

    explicit TAboutBox(QWidget* parent = nullptr);

    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr;     // set by the opener
    QLabel* Copyright = nullptr;   // "xxxx" becomes the current year
    QLabel* Link = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
