// The editor's main window: the page file object with its page, the canvas over the page's
// layered image, the scale box, and the start-up and close-down order. Thin: command line,
// settings, canvas arithmetic and the cut live in startup/, canvas/ and onair/.
#pragma once

#include "editor/canvas/CanvasGeometry.h"
#include "editor/startup/EditorCommandLine.h"
#include "editor/startup/EditorSettings.h"
#include "medialib/forms/FirstActivation.h"
#include "medialib/layers/ProgramLayers.h"
#include "page/model/TLayerCollection.h"

#include <QByteArray>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QRectF>

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

enum class LayerWriteResult;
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
class LayerQueue;
class TPlayAnimation;
class TNewFontDialog;
class QTimer;
class QToolBar;
class QMenu;
class TGrafika;
class TUndo;
class TResize32;
class TBlokas;
class TClock;
class QEvent;
namespace clipboard {
struct PastedBlock;
}

namespace editor {
class TTitlePanel;
class TPanelBorder;
}

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* Title = "Ombrix Editor";
    // The names the file dialogs keep their folders under (DialogFolders.h), in the editor's key.
    static constexpr const char* PageDialog = "Page";         // a layer panel's page
    static constexpr const char* PictureDialog = "Picture";   // Insert > Picture, an object's picture
    static constexpr const char* VideoDialog = "Video";       // Insert > Video, an object's clip
    static constexpr const char* SoundDialog = "Sound";
    static constexpr const char* ProjectDialog = "Project";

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
    // Alt+[ on a crawl page: the crawl band becomes the caret's line.
    void CrawlSetExecute();
    // The canvas area: a panel the designer sizes by its right and bottom edges.
    editor::TPanelBorder* Panele() const { return panele_; }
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

    // The layer panels, panel n for program layer n, in the left column "LayerPanel".
    static constexpr int LayerPanelCount = ProgramLayers::Count;
    editor::TTitlePanel* LayerPanel(int Number) const;
    QWidget* LayerPanelColumn() const { return layerPanel_; }
    // The output layer the canvas cuts to (the page's output layer); null without layers.
    TMemoryLayer* CurrentLayer() const { return layer_; }
    // A panel's button: a page file chosen for the panel, its thumbnail drawn again.
    void OpenLayerFile(editor::TTitlePanel* Panel);
    // A panel clicked: its page opened on the canvas, its layer the current one.
    void EditLayerFile(editor::TTitlePanel* Panel);
    // Panels showing the file Name (or, when Name is no file, the edited file) load it again.
    void RefreshLayerThumbnails(const QString& Name);
    // Each panel's toggle shows whether its layer is on air (every 10 ms).
    void RefreshPanelsOnAir();
    // The queue every on-air write of the window runs on, in order, one worker per layer.
    const LayerQueue& OnAirQueue() const;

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
    // The hidden edit that keeps the keyboard while the text tool is on: typing (and an input
    // method's text) reaches the page through it.
    class QLineEdit* KeyboardEdit() const { return keyboardEdit_; }
    // Text typed into the edit goes onto the page, every character of it; the edit is emptied.
    void KeyboardEditChange(const QString& Text);
    // An editing key (a Qt key with its modifiers) on the page: true when it was taken.
    bool TextKey(int Key, Qt::KeyboardModifiers Modifiers);
    void NewLine();
    // An undo level put back: page, caret, tool, scroll positions and the modified mark.
    void RestoreUndoState(class TUndoBuffer* Level);
    void UndoExecute();
    void RedoExecute();
    // The text block over Rect (canvas pixels): its letters and objects marked, the page copied.
    void MakeTextBlock(const QRectF& Rect);
    class TBlokas32* TextBlock() const { return block_; }
    // The block's selected letters aligned: 1 left, 2 centre, 3 right.
    void AlignTextBlock(int Mode);
    // "Character attributes" (F7) for the letter at the caret.
    void F7Execute();


    // ---- Font, attributes, colours and style tiles (TForm1Font.cpp) ----
    static constexpr int StyleTileCount = 17;
    // The buttons show the page font's bits; the preview tile takes a copy of the page font.
    void AtributaiClick();
    // After the font dialog or a size change: character sets, buttons, preview and size box.
    void FontDialogApply();
    // The size box's text applied to the page font; the caret keeps its baseline.
    void FontSizeBoxSelect();
    // The caret picked up a character's style: size box and buttons follow, the preview stays.
    void CaretFontChanged();
    // Opening the "Attributes" menu and the size popup of an attribute button.
    void MenuAttributesClick();
    void SizePopupOpened(QWidget* Owner);
    // A size chosen from the size popup of Owner: the border size for btBorder, else the shadow size.
    void SizePopupClick(QWidget* Owner, int Size);
    // "Change Attributes": Style given to the text block, the selected field or the whole page.
    void Pakeisti(const TNewFontDialog& Style);
    // "Background..." to "Screen..." (0 to 4).
    void ChangeOneColor(int Tag);
    // The page's background colours changed.
    void BackgroundChanged();
    void StyleClick(class TPaintStyle* Tile);
    void PreviewClick();
    // Style menu commands on Tile: 0 Assign, 1 Clear.
    void StyleAssign(TPaintStyle* Tile);
    void StyleClear(TPaintStyle* Tile);
    TNewFontDialog& PageFont() const { return *font_; }
    TPaintStyle* StyleTile(int Tag) const;
    TPaintStyle* PreviewTile() const { return preview_; }
    class TFrame1* FrameColor() const { return frameColor_; }
    QComboBox* FontSizeBox() const { return fontSizeBox_; }
    // 0 btShadowOffset, 1 btShadowDrop, 2 btBorder, 3 btItalic.
    class QToolButton* AttributeButton(int Index) const { return attributeButtons_[std::size_t(Index)]; }


    // ---- Page objects, the focus frame and the clipboard (TForm1Objects.cpp) ----
    // The selected object (at most one) and the change of it.
    TGrafika* SelectedObject() const { return selected_; }
    void SelectObject(TGrafika* Object);
    // The focus frame placed again on the selected object's location (after it moved).
    void PlaceFocusFrame();
    // Frees Object (or the selected one) with an undo level; nothing is selected afterwards.
    void DeleteObject(TGrafika* Object = nullptr);
    TResize32* FocusFrame() const { return focus_; }
    // What the insert tool makes on the next marking: 1 picture, 2 rectangle, 4 clock, 5 video,
    // 6 field (0 nothing).
    int InsertTag() const { return insertTag_; }
    // The insert tool pressed for a rectangle (2) or a field (6): the next marking makes one.
    void StartInsertByMarking(int Tag);
    // A marking released with the insert tool down (canvas pixels, inclusive): a rectangle or a
    // field on it when it is larger than 6 x 6 pixels. True when an object was made.
    bool InsertByMarking(const QRect& Marking);
    // A click on the page (canvas pixels) selects the frontmost visible object under it, or none.
    void SelectObjectAt(QPoint Point);
    // Picture, video and clock inserted with their dialogs; OnBlock puts them on the text block
    // (nothing without one). Cancelled dialogs insert nothing and take no undo level.
    void InsertPictureClick(bool OnBlock);
    void InsertVideoClick(bool OnBlock);
    void InsertClockClick(bool OnBlock);
    // A rectangle ("Fill Rectangle") or a field ("Set Field...") exactly on the text block.
    void InsertOnTextBlock(int Tag);
    void BringToFrontClick();
    void SendToBackClick();
    // The Objects window's hooks.
    void ObjectRowClicked(TGrafika* Object);
    void ObjectVisibilityChanged(TGrafika* Object);
    void MoveObjectUp(TGrafika* Object);
    void MoveObjectDown(TGrafika* Object);
    // Points the Objects window's hooks at the handlers above (called when it is made).
    void WireObjectsWindow();
    // Asks for a file: title, folder and filter as QFileDialog takes them; empty on cancel.
    // Replaceable for tests and programs without a screen.
    std::function<QString(const QString& Caption, const QString& Folder, const QString& Filter)> ChooseObjectFile;
    // Runs the clock dialog on the layer's audio device; null on cancel. Replaceable likewise.
    std::function<std::unique_ptr<TClock>(const QString& AudioDevice)> ChooseClock;

    // The clipboard: the selected object or the text block copied as a block (and its letters
    // as plain text); cut removes it; paste types plain text in text mode or places a block.
    void CopyBlokClick();
    void CutBlokClick();
    void PasteClick();
    // The pasted block dropped at the placement rectangle (true), or placing cancelled (false).
    void DropPastedBlock(bool Insert);
    bool PastingBlock() const;
    TBlokas* PasteBlock() const { return pasteBlock_; }
    // Asked when a pasted text passes the right margin: nothing on cancel, else whether to wrap.
    // Replaceable for tests and programs without a screen.
    std::function<std::optional<bool>()> AskPasteWrap;


    // ---- Page files, projects and on-air actions (TForm1Files.cpp) ----
    // "New" (F6), "Open..." (F4), "Save..." (F2), "Save As..." (Ctrl+F2) and Edit > "Clear".
    void NewFileExecute();
    void OpenFileExecute();
    void SaveFileExecute();
    void SaveFileAsExecute();
    void MenuClearClick();
    // A page file opened on the canvas without a dialog (a recent file, a layer panel), after the
    // question to save the edited page; false when the question was cancelled or the load failed.
    bool OpenPageFile(const QString& Name);
    // Recent item Tag (1 to 4) chosen.
    void FileClick(int Tag);
    // Name enters the recent list and the File menu's items follow it.
    void SetMenuName(const QString& Name);
    const std::array<QString, 4>& RecentFiles() const { return settings_.RecentFiles; }
    QAction* RecentItem(int Tag) const;
    // The ".Layer" project of the four panels' files. LoadProject is true only for one of ours.
    bool SaveProject(const QString& FileName);
    bool LoadProject(const QString& FileName, bool Quiet);
    void NewProjectExecute();
    void OpenProjectExecute();
    void SaveProjectExecute();
    // The current program layer chosen: the alpha box and the page's output layer follow.
    void cbLayerChange(int Index);
    void cbAlphaLayerClick(bool Checked);
    class QComboBox* LayerCombo() const { return cbLayer_; }
    class QCheckBox* AlphaLayerBox() const { return cbAlphaLayer_; }
    // "Hide Panel" and the menu "Layer Panel".
    void SetLayerPanelShown(bool Shown);
    // The on-air actions. FromMenu: a menu item, which asks first unless TakeWithoutAsking.
    void CutOnAir(bool FromMenu);
    void RollExecute(bool FromMenu);
    void CrawlExecute(bool FromMenu);
    void ClockExecute(bool FromMenu);
    // Alt+G: the current layer faded off air, its players and the clock on it stopped.
    void AltGExecute();
    // The toolbar's on-air button: off air when the layer is on air, else a cut without a question.
    void OnAirClick();
    // "Direct Show": Checked asks first; the layer shows the page while it stays checked.
    void DirectShowClick(bool Checked);
    bool DirectShowOn() const;
    // The edited page composed into the current layer when "Direct Show" is on.
    void ComposeDirectShow();
    // "Redraw" (Alt+Z, and the canvas menu's): the page drawn again, and sent again with "Direct Show".
    void RedrawExecute();
    // F9: layer 0's output-disabled byte flipped.
    void EnableDeviceClick();
    // A layer panel's toggle: pressed takes the panel's page on its layer, released fades it out.
    void OnAirPanelPage(editor::TTitlePanel* Panel, bool Down);
    void btAllOnAirClick();
    // Closes the players of the layer (but the clock's) and runs Then once they have gone.
    void StopLayerPlayers(TMemoryLayer* Layer, std::function<void()> Then = {});
    QWidget* ClockPlayer() const;
    // The page sound box.
    void SoundEnableClick(bool Checked);
    void SoundTestClick(bool Down);
    // The players' sound start: the box's file on the current layer's slot 2, paused.
    void TestPageSound();
    class QCheckBox* SoundEnableBox() const { return soundEnable_; }
    class QLineEdit* SoundFileEdit() const { return soundFile_; }
    class QCheckBox* SoundLoopBox() const { return soundLoop_; }
    QPushButton* SoundTestButton() const { return soundTest_; }
    QPushButton* OnAirButton() const { return onAirButton_; }
    // One step of the refresh thread, on this thread: buttons, alpha box and caption follow the
    // layers and the file.
    void RefreshStep();
    // The refresh steps run so far (Direct Show looks for a change once an output frame of them).
    int RefreshSteps() const { return refreshSteps_; }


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

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Each group makes its actions and menu items; called from the constructor in menu order.
    void CreateFileActions();
    void CreateOnAirActions();
    void CreateTextActions();
    void CreateObjectActions();
    void CreateCommandActions();

    void FormActivate();
    // The log names each missing picture the canvas shows, once for the page loaded.
    void nameMissingPictures();
    // The page composed for the layer as the canvas shows it, without caret and pattern; logs the
    // pictures it leaves out, once while Direct Show stays on.
    TBitmap32 directShowFrame();
    void applyScale(const canvas::Scale& Scale);
    void placeSafeArea();
    void placeCrawlFrame();
    void CreateLayerPanels();
    void fitPaneleToArea(const QSize& OldArea);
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
    editor::TPanelBorder* panele_ = nullptr;
    QWidget* pageArea_ = nullptr;
    QWidget* topPanel_ = nullptr;            // the style bar, under the page
    QMenu* titleTypeMenu_ = nullptr;
    QAction* loadAtStartup_ = nullptr;
    TLayerForm* layerForm_ = nullptr;        // a child window: Qt frees it with this one
    FirstActivation firstActivation_ {*this, [this] { FormActivate(); }};
    bool closingForSession_ = false;
    // A player asked to close gets this long to go before the action goes on without it.
    static constexpr int PlayerCloseWaitMs = 5000;
    // The close closes every player first and comes back once they have gone.
    bool closingPlayers_ = false;
    bool playersClosed_ = false;
    QWidget* layerPanel_ = nullptr;
    std::array<editor::TTitlePanel*, LayerPanelCount> panels_ {};
    QTimer* panelRefresh_ = nullptr;
    // Every on-air write of the window (cut, fade, Direct Show, a panel's toggle) runs on the
    // layer's ordered queue: an off air after a take never overtakes it, and the window never
    // waits for a slot or for another writer's mutex.
    std::unique_ptr<LayerQueue> layerQueue_;

    // Text editing state (TForm1Text.cpp).
    std::unique_ptr<TUndo> undo_;
    int tool_ = 1;
    bool textMode_ = true;
    class QLineEdit* keyboardEdit_ = nullptr;
    class QActionGroup* tools_ = nullptr;
    QAction* undoAction_ = nullptr;
    QAction* redoAction_ = nullptr;
    class TBlokas* blokas1_ = nullptr;       // the marking rectangle, over the canvas
    QPointF markStart_;
    bool marking_ = false;
    class TBlokas32* block_ = nullptr;       // owned by the image's layers
    class TBlokas32* droppedBlock_ = nullptr; // dropped while the canvas still dragged it
    QRectF blockPressRect_;
    int blockLastRight_ = 0;
    bool blockSizesChanged_ = false;
    bool canvasMouse(class QEvent* Event);
    void textBlockReleased();
    void textBlockCornerDragged(const QRectF& Proposed);
    void moveMarkedContent(int Dx, int Dy);
    void updateUndoActions();
    // The present state as an undo level, kept back until the edit shows it changed the page.
    void captureUndoState(class TUndoBuffer& Level);
    void storeHeldUndoLevel(const TUndoBuffer& Level);
    bool storingHeldLevel_ = false;


    // Font state (TForm1Font.cpp).
    void CreateFontActions();
    void loadStyleTiles();
    void storeStyleTile(const TPaintStyle* Tile);
    void refreshAttributeButtons();
    // The tiles' background: the transparency pattern chosen in the settings.
    void applyTilePattern();
    // The picker's 14 custom colours: taken from the settings once they are read, given back to
    // them whenever the frame or the picker changed one, so the settings save what was chosen.
    void takeCustomColours();
    void keepCustomColours();
    std::array<TPaintStyle*, StyleTileCount> tiles_ {};
    TPaintStyle* preview_ = nullptr;
    TFrame1* frameColor_ = nullptr;
    QComboBox* fontSizeBox_ = nullptr;
    std::array<QToolButton*, 4> attributeButtons_ {};
    std::shared_ptr<const class QImage> stylePattern_; // the tiles' background, shared with them
    bool previewPending_ = false;
    // Declared after the page font and the page file: going first, it takes back their handlers,
    // so the page's last clear-up does not call into a window being destroyed.
    std::shared_ptr<void> fontHandlers_;


    // Object state (TForm1Objects.cpp).
    TGrafika* selected_ = nullptr;
    std::recursive_mutex selectLock_;
    TResize32* focus_ = nullptr;             // owned by the image's layers
    int insertTag_ = 0;
    QRect pendingRect_;
    bool frameDragging_ = false;
    bool frameChanged_ = false;
    bool frameDoubleClick_ = false;
    Qt::KeyboardModifiers frameKeys_;
    QAction* copyAction_ = nullptr;
    QAction* cutAction_ = nullptr;
    QAction* pasteAction_ = nullptr;
    QAction* bringToFront_ = nullptr;
    QAction* sendToBack_ = nullptr;
    TBlokas* pasteBlock_ = nullptr;
    std::shared_ptr<clipboard::PastedBlock> pasted_;   // shared: frees without the type here
    QObject* objectEvents_ = nullptr;
    TGrafika* liveSelection();
    void ensureFocusFrame();
    bool objectEvent(QObject* Watched, QEvent* Event);
    void focusFrameResizing(const QRectF& Old, QRectF& Proposed, unsigned Edges);
    void focusFrameReleased();
    void objectMenuAboutToShow(QMenu* Menu);
    bool sharedObjectItem(const QAction* Action) const;
    void orderSelectedLayer(bool Front);
    void stepObject(TGrafika* Object, bool Up);
    void insertFileObject(bool OnBlock, bool Video);
    void insertMarkedObject(const QRect& Rect, int Tag);
    void clipboardMenuAboutToShow(bool BlockOnly);
    void objectInserted(TGrafika* Object);
    void pasteText(const QString& Text);
    void parkFocusFrame();
    void refreshObjectsWindow();
    // The text block stays on its letters when the page scrolls under it.
    void shiftTextBlock(int Dx, int Dy);
    // Both bars and the page's crawl and roll offsets to 0.
    void resetScrollBars();
    // The toolbars in the order their places are stored, and their rows and order from the
    // stored places.
    std::vector<QToolBar*> toolBars() const;
    void placeToolBars();
    // The stored place when it may be used, else the first place beside the show's main windows.
    void placeWindow();
    // The Objects window's first place.
    void placeObjectsWindow();
    // The first command of the selected object's own menu (its options or its editor).
    void runFirstObjectCommand();


    // File and on-air state (TForm1Files.cpp).
    void loadedIntoEditor();
    void clearEditedPage();
    void pageSaved();
    void showSoundSettings();
    void selectPageLayer(int Number);
    void queueLayerWrite(TMemoryLayer* Layer, std::function<void(TMemoryLayer&, const std::atomic<bool>*)> Write);
    // An on-air write the operator asked for (What names it: "the cut"): one that does not reach
    // air says so in the status line, with the layer and the reason.
    void queueOnAirWrite(TMemoryLayer* Layer, const QString& What,
                         std::function<LayerWriteResult(TMemoryLayer&, const std::atomic<bool>*)> Write);
    void tellNotOnAir(int Layer, const QString& What, LayerWriteResult Result);
    static constexpr int NotOnAirShowMs = 10000; // how long the status line keeps the message
    void fadeLayer(TMemoryLayer* Layer, const TBitmap32* Frame);
    void startPageSound(TMemoryLayer* Layer, const QString& File, bool Loop);
    bool askClockQuestion(TMemoryLayer* Layer);
    QWidget* openPlayer(int Kind, TMemoryLayer* Layer, bool Held, TFailas& Page, bool Sound);
    void cutFinished(bool CrawlPage, bool SafeAreaShown);
    // The cut of the page once the layer's players have gone (asking first when Ask).
    void cutToLayer(TMemoryLayer* Layer, bool Ask);
    // A layer panel's page on its layer once the layer's players have gone.
    void panelToLayer(editor::TTitlePanel* Panel, TMemoryLayer* Layer);
    void playerAction(int Player, bool FromMenu);
    // A warning in the programs' message box, or in the log once the session is ending.
    void warn(const QString& Text);
    std::array<QAction*, 4> recentItems_ {};
    QAction* recentSeparator_ = nullptr;
    class QComboBox* cbLayer_ = nullptr;
    class QCheckBox* cbAlphaLayer_ = nullptr;
    QPushButton* onAirButton_ = nullptr;
    QPushButton* clockButton_ = nullptr;
    QPushButton* btAllOnAir_ = nullptr;
    QPushButton* btHidePanel_ = nullptr;
    QAction* directShow_ = nullptr;
    QAction* disableOutput_ = nullptr;
    QAction* clockItem_ = nullptr;
    QAction* layerPanelItem_ = nullptr;
    class QCheckBox* soundEnable_ = nullptr;
    class QLineEdit* soundFile_ = nullptr;
    QPushButton* soundGetFile_ = nullptr;
    class QCheckBox* soundLoop_ = nullptr;
    QPushButton* soundTest_ = nullptr;
    QLabel* soundLabel_ = nullptr;
    QString projectFile_;
    QPointer<TPlayAnimation> clockPlayer_;   // the clock's player window while it runs (null once it goes)
    std::unique_ptr<QObject> refreshThread_;  // joined before the window's parts go
    TBitmap32 directShown_;                  // the canvas picture Direct Show last sent
    std::set<QByteArray> directShowLogged_;  // pictures left out of Direct Show and logged since it came on
    std::set<QByteArray> missingPicturesNamed_;  // missing pictures the log named since the page was loaded
    int refreshSteps_ = 0;
    int directShowEverySteps_ = 4;           // refresh steps in one output frame, taken when Direct Show starts
    bool soundTyping_ = false;               // typing in the sound box has taken its undo level


    // Command state (TForm1Commands.cpp).
    void commandDone(TGrafika* Object, bool Modified);
    void refreshObjectRow(TGrafika* Object);
    QString sourceFrom_;                     // the source-change dialog's texts, kept for the run
    QString sourceTo_;
    QAction* action16x9_ = nullptr;
    QAction* speedAction_ = nullptr;
    QAction* crawlPosition_ = nullptr;

};
