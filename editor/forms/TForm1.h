// The editor's main window: the page file object with its page, the canvas over the page's
// layered image, the scale box, and the start-up and close-down order. Thin: command line,
// settings, canvas arithmetic and the cut live in startup/, canvas/ and onair/.
#pragma once

#include "editor/canvas/CanvasGeometry.h"
#include "editor/startup/EditorCommandLine.h"
#include "editor/startup/EditorSettings.h"
#include "page/model/TLayerCollection.h"

#include <QFuture>
#include <QList>
#include <QMainWindow>
#include <QRectF>

#include <array>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollBar;
class TCanvasView;
class TKursor32;
class TLayerForm;
class TRubberbandLayer;
class TFailas;
class TMemoryLayer;
class TNewFontDialog;
class QTimer;
class QMenu;
class TGrafika;
class TUndo;

namespace editor {
class TTitlePanel;
}

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* Title = "Ombrix Editor";

    // Layer is the current output layer (entry 0 of the layer table in the program; may be null).
    explicit TForm1(TMemoryLayer* Layer, QWidget* parent = nullptr);
    ~TForm1() override;

    // Reads the settings and opens the start page. The command line is evaluated whether or not
    // the settings key exists, so a first start with a page file shows that page. True when the
    // key opened and read whole.
    bool LoadSettings(const EditorCommandLine& CommandLine);
    void SaveSettings();

    // "Ombrix Editor. " + version + five blanks + the file name or "Untitled".
    void SetFileCaption(const QString& FileName);
    static QString FileCaption(const QString& FileName, bool HD);

    // The page redrawn with its edit marks and the canvas composed again.
    void Redraw1Click();
    // The page composed for air (without the transparency pattern) and cut to the current layer.
    void CutExecute();
    // The scale box's text applied (Enter, a pick, leaving the box).
    void ScaleComboChange();
    // The page fitted into the canvas.
    void RedaktoriusResize();
    // The page type from a control (0 still, 1 roll, 2 crawl), or the page's own with -1: scroll
    // bars, position read-out, speed item and crawl band follow it.
    void TitleTypeClick(int Type);
    // A scroll bar moved: the page's roll or crawl offset follows.
    void HVScrollChange();
    // Page keys on the bar of the page type: -1 up, +1 down, -2 home, +2 end.
    void PageKey(int Key);
    // "Roll Time..." as text: speed and the time the roll takes.
    QString RollTimeText() const;
    // "<----16:9": the page squeezed to the SD 16:9 geometry.
    void btSD16x9Click();
    // "Show Alpha" builds a grey snapshot of the page's alpha; "Show RGB" returns to the canvas.
    void SetAlphaExecute();
    void SetRGBExecute();
    TCanvasView* AlphaView() const { return alphaView_; }
    QScrollBar* HScroll() const { return hScroll_; }
    QScrollBar* VScroll() const { return vScroll_; }
    QComboBox* TypeComboBox() const { return typeCombo_; }
    QLabel* VHPos() const { return vhPos_; }
    TRubberbandLayer* CrawlFrame() const { return crawlFrame_; }

    // Shows the "Objects" window, creating and wiring it on first use.
    void btLayerWindowClick();
    TLayerForm* LayerForm() const { return layerForm_; }

    // The four layer panels, panel n for output layer n, in the left column "LayerPanel".
    static constexpr int LayerPanelCount = 4;
    editor::TTitlePanel* LayerPanel(int Number) const;
    QWidget* LayerPanelColumn() const { return layerPanel_; }
    // The output layer the canvas cuts to (the page's output layer); null without layers.
    TMemoryLayer* CurrentLayer() const { return layer_; }
    // A panel's button: a page file chosen for the panel, its thumbnail drawn again.
    void OpenLayerFile(editor::TTitlePanel* Panel);
    // A panel clicked: its page opened on the canvas, its layer the current one.
    void EditLayerFile(editor::TTitlePanel* Panel);
    // A panel's toggle pressed (Down) takes its page onto its layer; released fades the layer out.
    void OnAirLayerFile(editor::TTitlePanel* Panel, bool Down);
    // Panels showing the file Name (or, when Name is no file, the edited file) load it again.
    void RefreshLayerThumbnails(const QString& Name);
    // Each panel's toggle shows whether its layer is on air (every 10 ms).
    void RefreshPanelsOnAir();
    // The fades in flight (tests wait on them; the destructor does).
    void WaitForLayerMixes();

    // The session ends or the process is told to stop: close without questions or boxes.
    void EndSession();

    // A top-level menu by its title, made on first use. Each group of commands below adds its
    // own items, so the bar's order is the order the groups are made in.
    QMenu* EditorMenu(const QString& Title);
    // A popup menu by its object name ("ObjectsMenu", "BoxMenu", "VideoMenu", "ClockMenu",
    // "FieldMenu", "SelMenu", "ObjektaiMenu", ...), made on first use; groups add their items.
    QMenu* PopupMenu(const QString& Name);

    // ---- Text editing, the tools and undo (TForm1Text.cpp) ----
    // Takes an undo level of the page and the editor's state; every edit calls it first.
    void StoreUndoState();
    TUndo* Undo() const { return undo_.get(); }
    // The canvas tool: 1 text, 2 selection, 3 insert.
    int Tool() const { return tool_; }
    void SetTool(int Tool);
    // The text block's rectangle in canvas pixels; false when there is no block.
    bool TextBlockRect(QRectF& Rect) const;
    void DropTextBlock();


    // ---- Page objects, the focus frame and the clipboard (TForm1Objects.cpp) ----
    // The selected object (at most one) and the change of it.
    TGrafika* SelectedObject() const { return selected_; }
    void SelectObject(TGrafika* Object);
    // The focus frame placed again on the selected object's location (after it moved).
    void PlaceFocusFrame();
    // Frees Object (or the selected one) with an undo level; nothing is selected afterwards.
    void DeleteObject(TGrafika* Object = nullptr);


    // ---- Page files, projects and on-air actions (TForm1Files.cpp) ----


    // ---- Object commands, field changes and the small dialogs (TForm1Commands.cpp) ----
    // Each acts on the selected object and does nothing without one (or of another kind).
    // "&Load..." (a picture replaced, keeping its fit) and "Load..." (a clip's file replaced).
    void ObjectLoadClick();
    void VideoLoadClick();
    void SizePositionClick();
    // "Draw Mode": Fit 0 "None", 1 "Center", 2 "Tile", 3 "Stretch".
    void DrawModeClick(int Fit);
    void MixingLevelClick();
    void Action16x9Execute();
    // "&Options..." of a rectangle, a video or a field.
    void BoxOptionsClick();
    void ObjectOptionsClick();
    // A property dialog changed the selected object: its frame, layer and row rebuilt.
    void ObjectPropertiesChanged();
    void ClockEditClick();
    void ClockSetTimeClick();
    void ClockAlignCenterClick();
    void ExploreClick();
    // "Align Field": How 0 left, 1 horizontal centre, 2 right, 3 top, 4 vertical centre, 5 bottom.
    void AlignFieldClick(int How);
    // Change field sources (Ctrl+Alt+B) and change fields in bulk (Ctrl+Alt+C).
    void PakeistiFailaExecute();
    void ChangeFieldActionExecute();
    // "Setup...", "Roll Speed..."/"Crawl Speed...", "Crawl Position..." and F1.
    void SetupClick();
    void SpeedClick();
    void CrawlPositionClick();
    void KeyHelpClick();


    // Safe-area margins limited to the page, stored and written to the key at once when changed.
    void SetSafeMargins(int X, int Y);
    bool GetSafeAreaVisible() const;
    void SetSafeAreaVisible(bool Visible);

    TFailas* Failas() const { return failas_.get(); }
    TCanvasView* Canvas() const { return canvas_; }
    TRubberbandLayer* SafeAreaFrame() const { return safeArea_; }
    TKursor32* Caret() const { return caret_; }
    int SafeX() const { return settings_.SafeX; }
    int SafeY() const { return settings_.SafeY; }
    QComboBox* ScaleCombo() const { return scaleCombo_; }
    bool TakeWithoutAsking = false;
    bool CutAtStart = false;
    // The last cut in flight (tests wait on it; the destructor does).
    QFuture<bool> LastCut;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Each group makes its actions and menu items; called from the constructor in menu order.
    void CreateFileActions();
    void CreateTextActions();
    void CreateObjectActions();
    void CreateCommandActions();

    void FormActivate();
    void applyScale(const canvas::Scale& Scale);
    void placeSafeArea();
    void placeCrawlFrame();
    void CreateLayerPanels();
    void showWarning(const QString& Text);

    TMemoryLayer* layer_;
    std::unique_ptr<TNewFontDialog> font_;
    TLayeredImage image_;
    std::unique_ptr<TFailas> failas_;
    EditorSettings settings_;
    TCanvasView* canvas_ = nullptr;
    TRubberbandLayer* safeArea_ = nullptr;   // owned by the image's layers
    TRubberbandLayer* crawlFrame_ = nullptr; // likewise
    TCanvasView* alphaView_ = nullptr;
    QScrollBar* hScroll_ = nullptr;
    QScrollBar* vScroll_ = nullptr;
    QComboBox* typeCombo_ = nullptr;
    QLabel* vhPos_ = nullptr;
    QPushButton* btSD16x9_ = nullptr;
    QAction* rollTime_ = nullptr;
    bool applyingType_ = false;
    TKursor32* caret_ = nullptr;             // likewise
    QComboBox* scaleCombo_ = nullptr;
    QLabel* aspectLabel_ = nullptr;
    TLayerForm* layerForm_ = nullptr;        // a child window: Qt frees it with this one
    bool activated_ = false;
    bool closingForSession_ = false;
    QWidget* layerPanel_ = nullptr;
    std::array<editor::TTitlePanel*, LayerPanelCount> panels_ {};
    QTimer* panelRefresh_ = nullptr;
    QList<QFuture<void>> mixes_;

    // Text editing state (TForm1Text.cpp).
    std::unique_ptr<TUndo> undo_;
    int tool_ = 1;


    // Object state (TForm1Objects.cpp).
    TGrafika* selected_ = nullptr;


    // File and on-air state (TForm1Files.cpp).


    // Command state (TForm1Commands.cpp).
    void commandDone(TGrafika* Object, bool Modified);
    void refreshObjectRow(TGrafika* Object);
    QString sourceFrom_;                     // the source-change dialog's texts, kept for the run
    QString sourceTo_;
    QAction* action16x9_ = nullptr;
    QAction* speedAction_ = nullptr;
    QAction* crawlPosition_ = nullptr;

};
