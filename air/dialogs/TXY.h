// "Options" of a picture, sequence or clip panel: its position on the output and, for sequences
// and clips, how they play (loop, last frame on air, stay on top, reverse, first frame shown,
// last-frame time, opaque) and which frame the preview shows.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class TTitlePanel;

class TXY : public QDialog {
    Q_OBJECT
public:
    // Width and Height: the output size (the position ranges).
    TXY(QWidget* parent, int Width, int Height);

    // Fills the dialog from Panel; ClipOptions shows the clip settings.
    void Setup(TTitlePanel* Panel, bool ClipOptions);
    // OK's work: the dialog's values into Panel.
    void Apply(TTitlePanel* Panel) const;
    // "Set Default": the dialog's values become the defaults of new clip panels.
    void Button1Click() const;
    // "Preview Frame" with the chosen file: its last Digits characters before the extension.
    void PreviewFrameChosen(const QString& FileName);

    // "Options - " and the file's name without folder and extension; a sequence also loses up to
    // eight trailing digits (its frame number).
    static QString CaptionFor(const QString& FileName, bool Sequence);
    // Trailing digits of the name without extension, at most eight.
    static int SequenceDigits(const QString& FileName);
    // The frame number in the last Digits characters of the name without extension; 0 when they
    // are not a number.
    static int FrameFromFileName(const QString& FileName, int Digits);

    QSpinBox* X = nullptr;
    QSpinBox* Y = nullptr;
    QSpinBox* LastFrame = nullptr;
    QSpinBox* udShowFrame = nullptr;
    QCheckBox* Loop = nullptr;
    QCheckBox* cbLastFrame = nullptr;
    QCheckBox* cbStayOnTop = nullptr;
    QCheckBox* cbOpaque = nullptr;
    QCheckBox* Revers = nullptr;
    QCheckBox* cbPaused = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* btPreviewFrame = nullptr;
    QWidget* ClipBox = nullptr;
    QLabel* PreviewFrame = nullptr;

    // Runs the dialog for Panel and applies it on OK.
    static bool ShowPositionDialog(TTitlePanel* Panel, bool ClipOptions, QWidget* parent);

private:
    void showPreview(const QString& FileName, bool Avi, bool Wide16x9, int Frame);

    int digits_ = 0;
    QString previewFile_;
};
