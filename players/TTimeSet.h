// "Time Settings": edits one on-air clock (style, box on the output, format, clock or timer,
// timer value and direction, start time, background, layer) over a live preview of the output
// frame, where the clock's box is moved and resized with the mouse. OK stores the clock under its
// registry key; any other close reloads it from there, undoing the changes. The clock is not
// owned and must not be drawn by anyone else while the dialog is open.
#pragma once

#include "platform/graphics/TBitmap32.h"

#include <QDialog>
#include <QTimer>

#include <array>

class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QSpinBox;
class TBoxBand;
class TClockTimer;

class TTimeSet : public QDialog {
    Q_OBJECT
public:
    static constexpr int PreviewMs = 10;

    TTimeSet(QWidget* Owner, TClockTimer& ClockTimer);
    ~TTimeSet() override;

    // Controls.
    QSpinBox* TPosX = nullptr;
    QSpinBox* TPosY = nullptr;
    QLineEdit* MaskEdit1 = nullptr;
    QLineEdit* STime = nullptr;
    QComboBox* FontSizeBox = nullptr;
    QComboBox* cbLayer = nullptr;
    QWidget* Clock = nullptr;   // the preview
    TBoxBand* Band = nullptr;
    QTimer Timer1;
    QMenu* TimeMenu = nullptr;
    QAction* FormatItem = nullptr;
    QAction* ReversItem = nullptr;
    QAction* BorderItem = nullptr;
    QAction* ShadowOffsetItem = nullptr;
    QAction* ShadowDropItem = nullptr;
    QAction* ItalicItem = nullptr;

    // Output pixels per preview pixel's inverse: the preview shows the output at this scale.
    double Scale() const { return scale_; }

    // Handlers, public so they run without a mouse or a modal box.
    void TPosXChanging(int Value);
    void TPosYChanging(int Value);
    // The box dragged to Rect (preview pixels); a move keeps the glyphs.
    void BandResizing(const QRect& Rect, bool MoveOnly);
    void BandReleased();
    void FontSizeBoxChange();
    void FontDialogApply();
    void SetAttribute(int Which);       // 0 shadow offset, 1 shadow drop, 2 border, 3 italic
    void SetBorderSize(int Size);
    void SetShadowSize(int Size);
    void SetTimerMode(int Mode);
    void ReversClick();
    void SetTimerStop(bool Stop);
    void SetBackgroundPicture(const QString& FileName);
    void cbLayerChange(int Index);
    // One preview tick: the text of now, only changed characters drawn.
    void Timer1Timer();
    // The preview's picture of the clock's box, as last drawn.
    const TBitmap32& PreviewBox() const { return previewBox_; }

    void done(int Result) override;

private:
    void buildMenus();
    void colourItem(int Which);
    void backgroundColour();
    void choosePicture();
    void formatItem();
    void rebuild();
    void placeBand();
    void updateAttributeChecks();

    TClockTimer& clock_;
    TBitmap32 previewBox_;
    double scale_ = 1.0;
    QSize preview_;
};
