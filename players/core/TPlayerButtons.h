// The pair of buttons every player window has: its own (Play, Stop, Move, "On Air") and "Cancel",
// which closes the window the one way every player closes (TPlayerDialog::Close). The window
// places the pair in its row (AddTo), with whatever it shows beside them, and wires its own button.
#pragma once

#include <QString>

class QBoxLayout;
class QPushButton;
class TPlayerDialog;

struct TPlayerButtons {
    // Which button Enter presses; None leaves it to the dialog (the focused button).
    enum class Default { None, Own, Cancel };

    QPushButton* Own = nullptr;
    QPushButton* Cancel = nullptr;

    // Both buttons, made where the window makes its controls (their order is the focus order).
    static TPlayerButtons Make(TPlayerDialog& Window, const QString& OwnText, Default Enter, bool Enabled = true);
    // Adds them to Row, the window's own first.
    void AddTo(QBoxLayout& Row) const;
};
