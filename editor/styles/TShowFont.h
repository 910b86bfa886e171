// The "Font" window: every printable character of the system code page (33 to 255) in one line,
// white on black, in the page font, so the designer sees what the face offers.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class TFont;

class TShowFont : public QDialog {
    Q_OBJECT
public:
    explicit TShowFont(QWidget* parent = nullptr);
    // Shows Font's face, size, style and character set.
    void ShowFont(const TFont& Font);
    // The characters 33 to 255 of the system code page.
    static QString CodePageCharacters();

    QPlainTextEdit* Memo = nullptr;
};
