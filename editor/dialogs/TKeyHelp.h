// "Keyboard shortcuts": the editor's keys in the language of its settings.
#pragma once

#include <QDialog>

class QTextEdit;

class TKeyHelp : public QDialog {
    Q_OBJECT
public:
    // language: 0 English, 1 Russian.
    explicit TKeyHelp(int language, QWidget* parent = nullptr);

    QTextEdit* LTText = nullptr;
    QTextEdit* RusText = nullptr;
};
