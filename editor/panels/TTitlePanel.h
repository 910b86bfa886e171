// One of the editor's four layer panels: the thumbnail of the page file assigned to an output
// layer, a "Load" button to assign another file, a click to open the page on the canvas and an
// "On Air" toggle. The panel holds its own copy of the page; the main window decides what the
// button, the click and the toggle do. The settings and their registry values live in
// LayerPanelSettings; this widget draws them.
#pragma once

#include "editor/panels/LayerPanelSettings.h"
#include "platform/graphics/TBitmap32.h"

#include <QCheckBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QPushButton;
class TFailas;
class TMemoryLayer;

namespace editor {

class TPlayerButton;

class TTitlePanel : public QWidget {
    Q_OBJECT
public:
    using ClickCallback = std::function<void(TTitlePanel* Panel, void* UserData, int A, int B)>;

    // Layer: the output layer the panel stands for (not owned, may be null); Number: its number,
    // shown when the layer has no name and used when there is no layer.
    TTitlePanel(QWidget* Owner, TMemoryLayer* Layer, int Number, const QString& Section, const QString& Index);
    ~TTitlePanel() override;

    LayerPanelSettings& Settings() { return settings_; }
    const LayerPanelSettings& Settings() const { return settings_; }
    TMemoryLayer* Layer() const { return layer_; }
    int LayerNumber() const { return number_; }
    // The assigned page (an empty page without a file).
    TFailas& PageFile() const { return *pageFile_; }

    // Settings whose change the panel shows; the others go straight to the settings.
    void SetFileName(const QString& Name) { settings_.SetFileName(Name); }
    void SetNotes(const QString& Notes) { settings_.SetNotes(Notes); }
    void SetGpiNumber(int Number) { settings_.SetGpiNumber(Number); }
    void SetOnAir(bool On) { settings_.SetOnAir(On); }
    void LoadFromRegistry() { settings_.LoadFromRegistry(); }
    // Every setting to its default (deleting the panel's stored values); the picture flat grey.
    void ClearSettings();
    bool FileExists() const;
    // Why the assigned file, which exists, could not be read as a page; empty when it was read
    // (or there is no file).
    const QString& PageError() const { return pageError_; }

    void SetPanelWidth(int Width);
    void SetPanelHeight(int Height);
    // Draws "Loading..." and then the page's thumbnail (TLoadThread).
    void LoadImage();
    bool ThumbnailLoaded() const { return thumbnailLoaded_; }
    void SetHint();
    // Stored for a panel command's click; the editor sets neither.
    void SetClick(ClickCallback Callback, void* UserData, int A, int B);
    void SetConfirmBox(QCheckBox* Box) { confirmBox_ = Box; }
    // A click command: with a confirm box and a callback, the box checked when WParam's low
    // word is not 0, the callback called and the box restored; otherwise nothing.
    void WMPanelClick(quintptr WParam);

    // The panel's picture (thumbnail or grey) and what is drawn over it.
    const TBitmap32& Picture() const { return picture_; }
    const TBitmap32& InfoLayer() const { return info_; }
    QPushButton* Button() const { return button_; }
    QPushButton* GPIButton() const { return gpiButton_; }
    TPlayerButton* OnAirButton() const { return onAirButton_; }

    // The loader's steps (TLoadThread): a new load, whether it is still the newest, the
    // "Loading..." picture and the page drawn.
    quint64 beginLoad() { return ++loadGeneration_; }
    bool loadIsCurrent(quint64 Generation) const { return Generation == loadGeneration_; }
    void showLoading();
    void finishLoad();

signals:
    // The panel was clicked with the left button (the main window opens its page).
    void clicked(editor::TTitlePanel* Panel);
    void loadClicked(editor::TTitlePanel* Panel);
    // The operator pressed (true) or released (false) the on-air toggle.
    void onAirClicked(editor::TTitlePanel* Panel, bool Down);
    void thumbnailLoaded(editor::TTitlePanel* Panel);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void settingChanged(LayerPanelSettings::Setting setting);
    void resizePicture(int width, int height);
    void fitPicture();
    void drawNameBadge();
    void drawOnAirBadge();
    void loadPage();
    void layoutButtons();

    LayerPanelSettings settings_;
    TMemoryLayer* layer_;
    int number_;
    std::unique_ptr<TFailas> pageFile_;
    TBitmap32 picture_;
    TBitmap32 info_;
    QPushButton* button_ = nullptr;
    QPushButton* gpiButton_ = nullptr;
    TPlayerButton* onAirButton_ = nullptr;
    QPointer<QCheckBox> confirmBox_;
    ClickCallback clickCallback_;
    void* clickData_ = nullptr;
    int clickA_ = 0;
    int clickB_ = 0;
    bool thumbnailLoaded_ = false;
    quint64 loadGeneration_ = 0;
    QString pageError_;
};

} // namespace editor
