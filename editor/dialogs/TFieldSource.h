// "Change Field's Source": the source name to look for and the one to put in its place.
#pragma once

#include <QDialog>

class QLineEdit;
class QToolButton;

class TFieldSource : public QDialog {
    Q_OBJECT
public:
    TFieldSource(const QString& from, const QString& to, QWidget* parent = nullptr);

    QLineEdit* FromFile = nullptr;
    QLineEdit* ToFile = nullptr;
    QToolButton* BitBtn3 = nullptr;
    QToolButton* BitBtn4 = nullptr;

private:
    void browse(QLineEdit* edit);
};
