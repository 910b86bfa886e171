// One slot of the playout window's stores or logo tabs: a panel holding one file, showing its
// thumbnail, its comment and an on-air badge, with a take/load button, a GPI button and a layer
// chooser. A click takes or loads through the owner's callbacks. The settings the file plays
// with live in TPanelSettings (registry and set-up XML); this widget only shows them.
#pragma once

#include "air/panels/TPanelSettings.h"
#include "platform/graphics/TBitmap32.h"

#include <QCheckBox>
#include <QPointer>
#include <QWidget>

#include <functional>

class QComboBox;
class QPushButton;
class TMemoryLayer;
struct ThumbnailResult;

class TTitlePanel : public QWidget {
    Q_OBJECT
public:
    using PanelCallback = std::function<void(TTitlePanel*)>;

    // Height and Width: the panel picture's size. Layer: a program layer or TPanelSettings::NoLayer.
    TTitlePanel(QWidget* Owner, int Height, int Width, bool WordAvailable, int Layer, const QString& StoreKey,
                const QString& Index, bool IsLogo, bool OutputSD16x9);
    ~TTitlePanel() override;

    TPanelSettings& Settings() { return settings_; }
    const TPanelSettings& Settings() const { return settings_; }

    // The main window's ImageClick (take) and ButtonClick (load).
    void SetClick(PanelCallback OnTake, PanelCallback OnLoad);
    // The main window's GPI1Click, run by the panel's GPI button.
    void SetGpiClick(PanelCallback OnGpi);
    // Mode mod 3: 0 button "Load", click takes; 1 button "Take", click loads; 2 no button,
    // click takes.
    void SetMode(int Mode);
    int Mode() const { return mode_; }
    void SetHint();
    // The main window's "Confirm action" box, shared by all panels.
    void SetConfirmBox(QCheckBox* Box) { confirmBox_ = Box; }
    QCheckBox* ConfirmBox() const { return confirmBox_; }
    bool WordAvailable() const { return wordAvailable_; }

    void SetGpiButtonVisible(bool Visible);
    void SetPanelWidth(int Width);
    void SetPanelHeight(int Height);
    int PanelWidth() const { return picture_.Width(); }
    int PanelHeight() const { return picture_.Height(); }

    // Every setting to its default; the picture cleared to grey.
    void Clear();
    bool ThumbnailLoaded() const { return thumbnailLoaded_; }
    // Draws the "Loading..." picture and starts the thumbnail loader.
    void LoadImage();
    // Grey when empty, else the thumbnail (without the frame, comment and badge).
    const TBitmap32& Picture() const { return picture_; }
    // The frame, comment and on-air badge drawn over the picture.
    const TBitmap32& InfoLayer() const { return info_; }

    // A panel command's click: confirmation set by WParam's low word (not 0 = ask), the panel
    // taken, the box restored.
    void WMPanelClick(quintptr WParam);

    // The panel's still picture at the output size, for its layer; the take writes it. Error
    // gets the reason when the picture cannot be read (RenderPanelPicture).
    TBitmap32 TakePicture(QString* Error = nullptr);

    // The default crawl settings record of the program, for text thumbnails of panels without
    // their own record. Set by the main window.
    static void SetDefaultCrawlDataSource(std::function<QByteArray()> Source);

signals:
    // A thumbnail was drawn (also after a reload).
    void thumbnailLoaded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The layer list closed without a choice hides it again.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void settingChanged(TPanelSettings::Setting setting);
    void ButtonClick();
    void LayerButtonClick();
    void cbLayerChange(int index);
    void updateLayerButton();
    void updateGpiButton();
    void layoutButtons();
    void resizePicture(int width, int height);
    void drawFrame();
    void drawNotes();
    void drawOnAirBadge();
    void thumbnailDone(quint64 generation, const ThumbnailResult& result);

    TPanelSettings settings_;
    TBitmap32 picture_;
    TBitmap32 info_;
    QPushButton* Button = nullptr;
    QPushButton* GPIButton = nullptr;
    QPushButton* LayerButton = nullptr;
    QComboBox* cbLayer = nullptr;
    QPointer<QCheckBox> confirmBox_;
    PanelCallback onTake_;
    PanelCallback onLoad_;
    PanelCallback onGpi_;
    int mode_ = 0;
    bool wordAvailable_ = true;
    bool thumbnailLoaded_ = false;
    quint64 loadGeneration_ = 0;
};
