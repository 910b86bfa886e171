// "Crawl Settings": the modal dialog that edits how a text item crawls (style, loop, band
// position and height, speed or show time) over a preview of the output frame with a movable
// band. The dialog works on its own copy of the values: the caller loads a record into it and,
// after OK, takes Record(); a cancelled dialog has changed nothing outside except the program's
// default record, which only "Default..." replaces and only after the user agrees.
//
// The show time is stored in a 16-bit word of seconds, so the time picker stops at 18:12:15 and
// says so; a longer time can never be entered and silently stored as a short one.
#pragma once

#include "players/crawl/CrawlSettingsRecord.h"

#include "medialib/text/TNewFontDialog.h"
#include "platform/graphics/TBitmap32.h"

#include <QDialog>
#include <QImage>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QTimeEdit;
class QWidget;

class TCrawlForm : public QDialog {
    Q_OBJECT
public:
    // DefaultRecord is the program's default crawl record: an empty one is filled from the
    // dialog's initial values, a filled one gives them.
    TCrawlForm(QWidget* parent, QByteArray& DefaultRecord);
    ~TCrawlForm() override;

    // Loads a panel's record; values outside the output are brought inside it.
    void LoadRecord(const CrawlSettingsRecord& Record);
    // The record of what the dialog shows, with every optional word written.
    CrawlSettingsRecord Record() const;

    void SetCrawlPosition(int Line);
    // -1 takes the height from the style ("A" of its font) at the next redraw.
    void SetCrawlHeight(int Height);
    // The band dragged with its top at Top (kept inside the output) or resized to Top..Bottom.
    void MoveBand(int Top);
    void ResizeBand(int Top, int Bottom);

    int CrawlPosition() const { return position_; }
    int CrawlHeight() const { return height_; }
    TNewFontDialog& Style() { return style_; }
    const TBitmap32& Band() const { return band_; }
    // The output frame as the preview shows it: checkerboard and band.
    QImage PreviewImage() const;

    // Asks a Yes/No question; the program's warning box unless replaced (tests answer here).
    std::function<bool(const QString& Text)> Confirm;

    QSpinBox* CrawlPos = nullptr;
    QSpinBox* Speed = nullptr;       // tenths of a pixel per field
    QLineEdit* MaskEdit1 = nullptr;  // the speed in pixels
    QCheckBox* Loop = nullptr;
    QCheckBox* cbSetTime = nullptr;
    QTimeEdit* ShowTime = nullptr;
    QLabel* ShowTimeLimit = nullptr;
    QComboBox* FontSizeBox = nullptr;
    QSpinBox* UpDown1 = nullptr;     // band height
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
    QPushButton* Button3 = nullptr;  // "Set default settings"

public slots:
    // The speed typed in pixels: up to 50 is taken (in tenths), anything else is refused.
    void SpeedTextEntered();
    void FontSizeEntered();
    void FontDialogApply();
    void SetTimeClicked();
    // "Set default settings" and "Default...".
    void LoadDefaults();
    void SaveDefaults();

protected:
    void showEvent(QShowEvent* event) override;

private:
    class BandView;

    void buildMenus();
    void editColour(int tag);
    void redrawBand();
    void writeDefaults();
    bool readDefaults();
    int outputWidth() const;
    int outputHeight() const;

    QByteArray& defaultRecord_;
    TNewFontDialog style_;
    TBitmap32 band_;
    int position_ = 0;
    int height_ = 70;
    int outputWidth_ = 0;
    int outputHeight_ = 0;
    QWidget* speedBar_ = nullptr;
    QWidget* timeBar_ = nullptr;
    BandView* view_ = nullptr;
    bool updating_ = false;
};
