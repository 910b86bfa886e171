// The "Select Color" dialog: edits one colour or the top and bottom of a gradient with red,
// green, blue and alpha, a channel plane, a channel strip, a gradient preview and 14 custom
// colours kept for the whole run. The previews are repainted on the GUI thread whenever a value
// changes.
#pragma once

#include "medialib/text/TColor32.h"
#include "platform/graphics/TBitmap32.h"

#include <QDialog>
#include <QImage>

#include <array>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QPushButton;
class QScrollBar;
class QSpinBox;
class QToolButton;

// A fixed-size picture that reports mouse presses and drags with the left button; the colour
// form's plane, strip and preview.
class TColorImage : public QWidget {
public:
    TColorImage(QWidget* parent, int width, int height);
    QImage Image;
    std::function<void(QPoint pos, Qt::MouseButtons buttons)> OnMouse;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};

class TColorForm : public QDialog {
    Q_OBJECT
public:
    explicit TColorForm(QWidget* parent = nullptr);
    ~TColorForm() override;

    // The run's custom colours (GUI thread only).
    static constexpr int CustomColorCount = 14;
    static TColor32& CustomColor(int index);

    // Takes the two colours (equal ones select "Solid"), shows or hides "Solid" and loads the
    // controls; the "Solid" box reacts to the user only after this.
    void setup(const TColor32& top, const TColor32& bottom, bool solidOnly, const QString& caption);

    TColor32 TopColor;
    TColor32 BottomColor;
    TColor32* CurrentColor = &TopColor;
    QString PreviewLabel;
    int LabelX = 10;
    int LabelY = 10;
    bool Dirty = true;
    int MarkerX = 0;
    int MarkerY = 0;
    TBitmap32 AlphaBackground;

    QToolButton* ButtonR = nullptr;
    QToolButton* ButtonG = nullptr;
    QToolButton* ButtonB = nullptr;
    QToolButton* ButtonA = nullptr;
    QSpinBox* RV = nullptr;
    QSpinBox* GV = nullptr;
    QSpinBox* BV = nullptr;
    QSpinBox* AV = nullptr;
    QScrollBar* OneColor = nullptr;
    TColorImage* OneImage = nullptr;
    TColorImage* Palete = nullptr;
    TColorImage* ImagePreview = nullptr;
    QCheckBox* Mono = nullptr;
    std::array<QToolButton*, CustomColorCount> CC {};
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

    // Stores the controls' values in the current colour (and the top in the bottom with
    // "Solid"), and the swatches in the custom colours.
    void commit();

private:
    void FormCreate();
    void MonoClick();
    void btOkClick();
    void channelButtonClick();
    void channelChanged();
    void oneColorChanged(int position);
    void paleteMouse(QPoint pos, Qt::MouseButtons buttons);
    void oneImageMouse(QPoint pos, Qt::MouseButtons buttons);
    void imagePreviewMouse(QPoint pos, Qt::MouseButtons buttons);
    void swatchClick(int index);
    void swatchSet(int index);

    int selectedChannel() const;
    QSpinBox* channelBox(int channel) const;
    void loadControls(const TColor32& color);
    void selectLabel(const QString& label);
    void scheduleRefresh();
    void refresh();
    void paintSwatch(int index);

    struct Values {
        std::uint32_t top = 0;
        std::uint32_t bottom = 0;
    };
    Values previewValues() const;

    QButtonGroup* channels_ = nullptr;
    std::array<std::uint32_t, CustomColorCount> swatches_ {}; // packed values, alpha included
    std::uint32_t lastTop_ = 0;
    std::uint32_t lastBottom_ = 0;
    int lastChannel_ = -1;
    int lastChannelValue_ = -1;
    bool refreshPending_ = false;
    bool updating_ = false;
};

// Shows "Select Color" on two colours; true when the user pressed OK, and then both colours
// hold the result.
bool ShowColorForm(TColor32& top, TColor32& bottom, bool solidOnly, const QString& caption, QWidget* parent = nullptr);

// The same on drawing colours (alpha in the top byte); onChange hears every colour the dialog
// commits while it is open, with the dialog's TColor32 as sender.
bool ShowColorFormWithPreview(Color32& top, Color32& bottom, bool solidOnly, TNotifyEvent onChange,
    const QString& caption, QWidget* parent = nullptr);
