// The small naming dialog of the stores: a label and one line ("Store Name", "Group Name"), or a
// memo for a panel's comment.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TStoreName : public QDialog {
    Q_OBJECT
public:
    // Memo: a multi-line edit instead of the line.
    TStoreName(const QString& Label, const QString& Text, bool Memo, QWidget* parent = nullptr);
    QString Text() const;

    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
};
