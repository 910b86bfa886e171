// The embedded colour frame. Fed a text style (the editor's main window), it picks which colour
// pair of the style (background, foreground, border, shadow) or of the page ("Screen") is edited;
// fed one colour pair directly (the clock dialog), it edits that pair alone. Either way it edits
// the top, bottom or both colours channel by channel, on a two-channel palette, on a one-channel
// bar or from fourteen custom colours.
#pragma once

#include "medialib/forms/ColorFrameLogic.h"

#include <QFrame>

#include <array>
#include <functional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QRadioButton;
class QScrollBar;
class QToolButton;
class TColor32;
class TColorImage;
class TNewFontDialog;

class TFrame1 : public QFrame {
    Q_OBJECT
public:
    explicit TFrame1(QWidget* parent = nullptr);
    ~TFrame1() override;

    // The style whose colours items 0 to 3 edit and the page's two background colours for item 4
    // ("Screen"); not owned. Set both before the frame is used.
    void SetSources(TNewFontDialog* Style, TColor32* ScreenTop, TColor32* ScreenBottom);
    // Edits Top and Bottom directly instead of a style's pairs, with the pair items hidden; not
    // owned. Bottom null: one colour, always edited as "Solid". Top null edits nothing. Undone by
    // SetSources.
    void SetColorPair(TColor32* Top, TColor32* Bottom);
    // Called after every change of a colour by the frame.
    std::function<void()> OnChangeColor;
    // Called after "Set" stored a custom colour.
    std::function<void()> OnCustomColorSet;
    // Called on every press on the frame (the window hides its caret then).
    std::function<void()> OnFrameClick;

    // The item of the radio group: 0 background, 1 foreground, 2 border, 3 shadow, 4 screen.
    int ColorPairIndex() const;
    void SelectColorPair(int Index);
    void SelectColorPart(styles::ColorPart Part);
    styles::ColorPart Part() const { return part_; }
    TColor32* PairTop() const { return top_; }
    TColor32* PairBottom() const { return bottom_; }
    TColor32* EditedColor() const;
    // The edited colour shown in the controls, the preview and the swatches repainted (what the
    // window asks for after the colours changed elsewhere).
    void ShowColor();

    QRadioButton* ColorItem(int Index) const { return items_[std::size_t(Index)]; }
    QLineEdit* ChannelEdit(int Channel) const { return edits_[std::size_t(Channel)]; }
    QToolButton* ChannelButton(int Channel) const { return buttons_[std::size_t(Channel)]; }
    QScrollBar* OneColor = nullptr;
    TColorImage* Palete = nullptr;
    TColorImage* OnePaint = nullptr;
    TColorImage* ImagePreview = nullptr;
    QToolButton* Swatch(int Index) const { return swatches_[std::size_t(Index)]; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void bindPair();
    int channel() const;
    int channelValue(int Channel) const;
    void channelEdited(int Channel);
    void applyChannels();
    void oneColorMoved(int Position);
    void paleteMouse(QPoint Pos, Qt::MouseButtons Buttons);
    void onePaintMouse(QPoint Pos, Qt::MouseButtons Buttons);
    void channelButtonClicked();
    void repaintPalette();
    void repaintBar();
    void repaintPreview();
    void repaintSwatches();

    TNewFontDialog* style_ = nullptr;
    TColor32* screenTop_ = nullptr;
    TColor32* screenBottom_ = nullptr;
    TColor32* top_ = nullptr;
    TColor32* bottom_ = nullptr;
    styles::ColorPart part_ = styles::PartTop;
    std::array<QRadioButton*, 5> items_ {};
    std::array<QToolButton*, 4> buttons_ {};
    std::array<QLineEdit*, 4> edits_ {};
    std::array<QToolButton*, 14> swatches_ {};
    QButtonGroup* channelGroup_ = nullptr;
    QLabel* partLabel_ = nullptr;
    QWidget* itemBox_ = nullptr;
    bool direct_ = false; // fed by SetColorPair
    TColor32* directTop_ = nullptr;
    TColor32* directBottom_ = nullptr;
    bool updating_ = false;
    bool applying_ = false;
};
