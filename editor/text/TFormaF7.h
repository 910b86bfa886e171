// "Character attributes" (F7): the style of the letter at the caret shown for reading: its code,
// font, size, drawing attributes and colour pairs. It has no way to confirm: its button and its
// close box both end it with Cancel, so the caller never gets OK and nothing changes.
#pragma once

#include "medialib/text/TNewFontDialog.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QSpinBox;

class TFormaF7 : public QDialog {
    Q_OBJECT
public:
    // Style: the letter's tagged style record (empty for the dialog's own default style).
    TFormaF7(QWidget* Parent, const QByteArray& Style, int CharCode);

    const TNewFontDialog& Style() const { return style_; }

    QLabel* Character = nullptr;
    QLabel* FontName = nullptr;
    QLabel* FontSize = nullptr;
    QCheckBox* CheckShadow = nullptr;
    QCheckBox* CheckBlock = nullptr;
    QCheckBox* CheckBorder = nullptr;
    QCheckBox* CheckItalic = nullptr;
    QSpinBox* BSize = nullptr;
    QSpinBox* SSize = nullptr;

    void accept() override;

private:
    TNewFontDialog style_;
};
