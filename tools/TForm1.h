// The frame-sequence viewer and cropper window: opens a numbered TGA or PNG sequence, plays it
// once to find the area its frames use, shows the crop rectangle as a rubber band and in four
// edits, and writes every frame cut to it as a new sequence. The work is FramescopeModel's; the
// form shows frames and keeps the controls in step.
#pragma once

#include "medialib/forms/FirstActivation.h"
#include "tools/FramescopeModel.h"

#include <QWidget>

class QAction;
class QCheckBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QSpinBox;

namespace framescope {

class TFrameView;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The common load step of Open, the command line and Crop & Save. False when the first frame
    // could not be read or a frame failed (the error has then been shown).
    bool OpenVideo(const QString& FileName);
    // The visual style now in use: "Obsidian" or "Windows".
    QString StyleName() const { return styleName_; }
    static void ApplyStyle(const QString& name);

    FramescopeModel& Model() { return model_; }

    TFrameView* TGAImage = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QScrollBar* ScrollBar = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QSpinBox* UpDownLeft = nullptr;     // the "Left" edit with its up-down
    QSpinBox* UpDownTop = nullptr;
    QSpinBox* UpDownRight = nullptr;
    QSpinBox* UpDownBottom = nullptr;
    QLabel* CropSize = nullptr;
    QSpinBox* StartAt = nullptr;
    QSpinBox* Digits = nullptr;
    QLineEdit* CropFileName = nullptr;
    QCheckBox* cbTGA = nullptr;
    QCheckBox* cbPNG = nullptr;
    QPushButton* Button2 = nullptr;
    QAction* LoadVideo = nullptr;
    QAction* CropVideo = nullptr;
    QAction* ActionClose = nullptr;
    QFileDialog* OpenDialog1 = nullptr;

private slots:
    void LoadVideoExecute();
    void CropVideoExecute();
    void ActionCloseExecute();
    void FormActivate();
    void ScrollBarChange(int position);
    void VideoResizing(const QRectF& rect);
    void edChange();
    void cbTGAClick();
    void cbPNGClick();
    void Button2Click();

private:
    // No sequence: an empty view, no report, the crop controls off, the plain title.
    void ClearWindow();
    void showFrame(const TBitmap32& frame, int position);
    void setCropRect(const CropRect& r);
    void showError(const QString& text);

    FramescopeModel model_;
    QString styleName_;
    FirstActivation firstActivation_ {*this, [this] { FormActivate(); }};
};

} // namespace framescope
