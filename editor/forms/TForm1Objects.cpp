// The main window's page objects: selection, insertion, the focus frame, layer order, clipboard.
// The frame's arithmetic and the layer moves live in objects/, the clipboard's formats in
// clipboard/; this file holds the mouse and key handling that places them on the canvas.
#include "editor/forms/TForm1.h"
#include "editor/forms/ActionTable.h"
#include "editor/forms/EventHook.h"

#include "editor/canvas/TCanvasView.h"
#include "editor/canvas/TKursor32.h"
#include "editor/canvas/TResize.h"
#include "editor/canvas/TRubberbandLayer.h"
#include "editor/clipboard/ClipboardBlock.h"
#include "editor/clipboard/PasteText.h"
#include "editor/layers/TLayerManager.h"
#include "editor/objects/FocusFrameGeometry.h"
#include "editor/objects/ObjectOrder.h"
#include "medialib/layers/TMemoryLayer.h"
#include "medialib/text/TNewFontDialog.h"
#include "medialib/settings/DialogFolders.h"
#include "page/dialogs/TClockForm.h"
#include "page/fields/FieldType.h"
#include "page/model/TFailas.h"
#include "page/model/TGrafika.h"
#include "page/model/TRaide.h"
#include "page/model/TTitle.h"
#include "page/objects/TClock.h"
#include "platform/system/StoredText.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The separators this group puts into the object menus.
constexpr const char* SharedItem = "SharedObjectItem";

// Set while a press is handed on to the canvas changed, so the hook lets it through.
bool forwardingPress = false;

const QStringList ObjectMenuNames = {QStringLiteral("ObjectsMenu"), QStringLiteral("BoxMenu"),
                                     QStringLiteral("VideoMenu"), QStringLiteral("ClockMenu"),
                                     QStringLiteral("FieldMenu")};

const QString VideoFilter = QStringLiteral(
    "All video files (*.tga *.avi *.png *.mov);;TrueVision Sequencer (*.tga);;AVI files (*.avi);;"
    "Portable Network Graphic images (*.png);;Apple QuickTime Movie (*.mov)");
const QString PictureFilter = QStringLiteral(
    "All pictures (*.png *.tga *.bmp *.jpg *.jpeg *.tif *.tiff *.gif);;All files (*)");

QRect roundedRect(const QRectF& Rect)
{
    return objects::InclusiveRect(Rect);
}

// A line break typed by a paste, as Enter makes one: the caret's row splits at the caret (or,
// without a current letter, everything from the caret's row down moves a line lower), and the
// caret goes to the start of the new line.
void pasteNewLine(TTitle& Page, TKursor32& Caret, int SafeX)
{
    const int height = Caret.LineHeight;
    if (Page.CurrentChar) {
        Page.InsertLine(height, SafeX);
    } else {
        const int top = Caret.GetY() + Page.RollOffset();
        for (TRaide* letter = Page.FirstChar; letter; letter = letter->Next)
            if (letter->Rect.top() >= top)
                letter->Rect.translate(0, height);
        Page.Modified = true;
    }
    const int x = Caret.GetX() < SafeX ? 0 : SafeX;
    const int y = Caret.GetY() + height;
    QPoint at;
    Page.LocateCharAt(x, y, at);
    Caret.MoveTo(at);
}

} // namespace

// Creates the focus frame once and returns at once on every later call, so each caller can run it
// without checking first.
void TForm1::ensureFocusFrame()
{
    // Made on first use: other groups' set-up, which runs before this group's, may already
    // clear the selection.
    if (focus_)
        return;
    // The frame is a layer on the image, placed above the page's objects by SelectObject and kept
    // there by the layer-order commands.
    focus_ = image_.Layers.Add<TResize32>();
    focus_->HandleSize = 2;
    focus_->HandleFrameColour = 0x7FFFFFFFu;
    focus_->FrameStipple = {0xFFFFFFFFu, 0xFFFFFFFFu, 0u, 0u};
    // The new frame starts hidden with no menu until an object is selected.
    parkFocusFrame();
    // Every drag step of the frame passes through focusFrameResizing, which can replace the
    // proposed rectangle before the frame takes it.
    focus_->OnResizing = [this](TRubberbandLayer*, const QRectF& Old, QRectF& Proposed, unsigned Edges) {
        focusFrameResizing(Old, Proposed, Edges);
    };
}

// Builds the clipboard, insert and layer-order actions and the menus that share them, and installs
// the event hooks that route canvas mouse events to objectEvent. Call it before any menu is shown.
void TForm1::CreateObjectActions()
{
    ensureFocusFrame();

    // The file dialog, clock dialog and wrap question are held in members, so the insert and paste
    // code calls them rather than opening dialogs itself.
    ChooseObjectFile = [this](const QString& Caption, const QString& Folder, const QString& Filter) {
        return QFileDialog::getOpenFileName(this, Caption, Folder, Filter);
    };
    // Returns null when the dialog is cancelled or holds no clock; otherwise ownership of the
    // clock moves out of the form to the caller.
    ChooseClock = [this](const QString& AudioDevice) -> std::unique_ptr<TClock> {
        TClockForm form(AudioDevice, this);
        if (form.exec() != QDialog::Accepted || !form.Clock)
            return nullptr;
        return std::move(form.Clock);
    };
    // Returns nullopt on Cancel; otherwise the box's state, which starts checked, so OK alone
    // wraps the text.
    AskPasteWrap = [this]() -> std::optional<bool> {
        QDialog dialog(this);
        dialog.setObjectName(QStringLiteral("TTXT"));
        dialog.setWindowTitle(QStringLiteral("Paste"));
        // The layout, box and buttons are children of the dialog and go away with it when the
        // lambda returns.
        auto* layout = new QVBoxLayout(&dialog);
        auto* wrap = new QCheckBox(QStringLiteral("Wrap Text"), &dialog);
        wrap->setObjectName(QStringLiteral("cbWrap"));
        wrap->setChecked(true);
        layout->addWidget(wrap);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        layout->addWidget(buttons);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return wrap->isChecked();
    };

    // The pasted block is placed in a marking rectangle of its own over the canvas.
    pasteBlock_ = new TBlokas(canvas_->viewport());
    pasteBlock_->setObjectName(QStringLiteral("PasteBlock"));
    // One hook watches both the canvas viewport and the paste block's frame, and all its decisions
    // are made in objectEvent.
    objectEvents_ = new EventHook(this, [this](QObject* Watched, QEvent* Event) { return objectEvent(Watched, Event); });
    for (QObject* watched : {static_cast<QObject*>(canvas_->viewport()), static_cast<QObject*>(pasteBlock_)})
        watched->installEventFilter(objectEvents_);
    // While a pasted block waits for its place, Enter drops it and Escape cancels it whichever
    // control of the window has the focus: seen before that control, so Enter never also splits
    // the caret's line or confirms a box.
    qApp->installEventFilter(new EventHook(this, [this](QObject* Watched, QEvent* Event) {
        // ShortcutOverride is also caught, because an action with Enter or Escape as its shortcut
        // would otherwise take the key before any key press arrives.
        if ((Event->type() != QEvent::KeyPress && Event->type() != QEvent::ShortcutOverride) || !PastingBlock())
            return false;
        const auto* widget = qobject_cast<QWidget*>(Watched);
        const int key = static_cast<QKeyEvent*>(Event)->key();
        // Keys in other top-level windows, and keys other than Escape, Return and Enter, pass on
        // untouched.
        if (!widget || widget->window() != this ||
            (key != Qt::Key_Escape && key != Qt::Key_Return && key != Qt::Key_Enter))
            return false;
        if (Event->type() == QEvent::ShortcutOverride) {
            Event->accept();     // the key comes as a key press, not as some control's shortcut
            return true;
        }
        // Escape discards the pending block; Return or Enter inserts it where the frame stands.
        DropPastedBlock(key != Qt::Key_Escape);
        return true;
    }));
    // A plain left press with tool 2 selects the object under the point, or clears the selection
    // if none is there. Ctrl presses, other tools and presses that start a frame drag are skipped.
    connect(canvas_, &TCanvasView::pressedAt, this,
            [this](int X, int Y, Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers) {
                if (Button != Qt::LeftButton || (Modifiers & Qt::ControlModifier) || Tool() != 2 ||
                    canvas_->DraggedFrame())
                    return;
                SelectObjectAt(QPoint(X, Y));
            });

    // The clipboard's three actions, shared by the Edit menu and every popup menu.
    using editor::AddActions;
    // Each action is one object stored in a member, so enabling or renaming it in one menu's
    // aboutToShow changes it in every menu that holds it.
    AddActions(this, nullptr,
               {{"CutText", "Cut", QKeySequence(Qt::CTRL | Qt::Key_X), [this] { CutBlokClick(); }, &cutAction_},
                {"CopyText", "Copy", QKeySequence(Qt::CTRL | Qt::Key_C), [this] { CopyBlokClick(); }, &copyAction_},
                {"PasteText", "Paste", QKeySequence(Qt::CTRL | Qt::Key_V), [this] { PasteClick(); }, &pasteAction_}});

    // The insert commands, in the Edit menu's "Insert" and on the insert tool's drop-down.
    QAction* picture = nullptr;
    QAction* rectangle = nullptr;
    QAction* clock = nullptr;
    QAction* video = nullptr;
    QAction* field = nullptr;
    AddActions(this, nullptr,
               {{"GetTarga", "Picture...", QKeySequence(Qt::Key_F5), [this] { InsertPictureClick(false); }, &picture},
                {"", "Rectangle", {}, [this] { StartInsertByMarking(2); }, &rectangle},
                {"", "Clock...", {}, [this] { InsertClockClick(false); }, &clock},
                {"", "Video...", {}, [this] { InsertVideoClick(false); }, &video},
                {"", "Field...", {}, [this] { StartInsertByMarking(6); }, &field}});
    // The tags match the ones insertTag_ takes in StartInsertByMarking, insertFileObject and
    // InsertClockClick, so the drop-down can tick the command last used.
    const std::array<std::pair<QAction*, int>, 5> inserts {
        {{picture, 1}, {rectangle, 2}, {clock, 4}, {video, 5}, {field, 6}}};

    QMenu* edit = EditorMenu(QStringLiteral("&Edit"));
    edit->addAction(cutAction_);
    edit->addAction(copyAction_);
    edit->addAction(pasteAction_);
    auto* insert = new QMenu(QStringLiteral("Insert"), this);
    insert->setObjectName(QStringLiteral("InsertMenu"));
    for (const auto& [action, tag] : inserts)
        insert->addAction(action);
    edit->addMenu(insert);
    // The clipboard actions' state is recomputed each time the menu opens, because the clipboard
    // and text block change between openings.
    connect(edit, &QMenu::aboutToShow, this, [this] { clipboardMenuAboutToShow(false); });

    QMenu* canvasMenu = PopupMenu(QStringLiteral("CanvasMenu"));
    canvasMenu->addAction(cutAction_);
    canvasMenu->addAction(copyAction_);
    canvasMenu->addAction(pasteAction_);
    canvasMenu->addMenu(insert);
    canvasMenu->addSeparator();
    canvasMenu->addAction(QStringLiteral("Redraw"), this, [this] { RedrawExecute(); });
    connect(canvasMenu, &QMenu::aboutToShow, this, [this] { clipboardMenuAboutToShow(false); });

    // The insert tool's drop-down: its items are checkable and show what the tool makes.
    QMenu* objektai = PopupMenu(QStringLiteral("ObjektaiMenu"));
    // The drop-down holds its own checkable copies, since checking the Edit menu's actions would
    // also show ticks there.
    for (const auto& [action, tag] : inserts) {
        auto* item = objektai->addAction(action->text());
        item->setCheckable(true);
        item->setData(tag);
        // Choosing a drop-down item triggers the matching Edit action, so both run the same
        // command.
        connect(item, &QAction::triggered, action, &QAction::trigger);
    }
    // Opening the drop-down ticks the item whose tag equals insertTag_, switches to tool 3, hides
    // the caret and drops any text block.
    connect(objektai, &QMenu::aboutToShow, this, [this, objektai] {
        for (QAction* item : objektai->actions())
            item->setChecked(item->data().toInt() == insertTag_);
        SetTool(3);
        caret_->Visible = false;
        DropTextBlock();
        canvas_->viewport()->update();
    });

    QMenu* selMenu = PopupMenu(QStringLiteral("SelMenu"));
    selMenu->addAction(cutAction_);
    selMenu->addAction(copyAction_);
    selMenu->addAction(pasteAction_);
    // These items act on the text block's rectangle: the file and clock commands get OnBlock true,
    // and the rectangle and field commands fill the block.
    AddActions(this, selMenu,
               {{"", "Set Picture...", {}, [this] { InsertPictureClick(true); }},
                {"", "Fill Rectangle", {}, [this] { InsertOnTextBlock(2); }},
                {"", "Set Clock...", {}, [this] { InsertClockClick(true); }},
                {"", "Set Video...", {}, [this] { InsertVideoClick(true); }},
                {"", "Set Field...", {}, [this] { InsertOnTextBlock(6); }}});
    connect(selMenu, &QMenu::aboutToShow, this, [this] { clipboardMenuAboutToShow(true); });

    AddActions(this, nullptr,
               {{"", "Bring to &Front", {}, [this] { BringToFrontClick(); }, &bringToFront_},
                {"", "Send to &Back", {}, [this] { SendToBackClick(); }, &sendToBack_}});
    // Each object menu gets the same shared actions between separators named SharedItem.
    // sharedObjectItem uses that name to tell them apart from the object's own commands.
    for (const QString& name : ObjectMenuNames) {
        QMenu* menu = PopupMenu(name);
        menu->addSeparator()->setObjectName(QLatin1String(SharedItem));
        menu->addAction(cutAction_);
        menu->addAction(copyAction_);
        menu->addAction(pasteAction_);
        menu->addSeparator()->setObjectName(QLatin1String(SharedItem));
        menu->addAction(bringToFront_);
        menu->addAction(sendToBack_);
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { objectMenuAboutToShow(menu); });
    }
    // The frame follows its object when a crawl or roll scrolls the page.
    for (QScrollBar* bar : {hScroll_, vScroll_})
        connect(bar, &QScrollBar::valueChanged, this, [this] { PlaceFocusFrame(); });
}

// True for the five shared actions and for the separators tagged SharedItem.
bool TForm1::sharedObjectItem(const QAction* Action) const
{
    return Action == cutAction_ || Action == copyAction_ || Action == pasteAction_ || Action == bringToFront_ ||
           Action == sendToBack_ || Action->objectName() == QLatin1String(SharedItem);
}

// ---- selection and the focus frame

TGrafika* TForm1::liveSelection()
{
    ensureFocusFrame();
    // Loads, undo and deletions elsewhere free objects; a selection that is no longer on the
    // page is dropped rather than used.
    if (selected_ && !failas_->Title->Objects().contains(selected_)) {
        // The frame is parked as well, so it does not go on showing an object that is gone.
        selected_ = nullptr;
        parkFocusFrame();
    }
    return selected_;
}

// Hides the frame at a degenerate rectangle at (-1,-1), removes its menu and clears the drag
// flags, so a release with no object applies nothing.
void TForm1::parkFocusFrame()
{
    ensureFocusFrame();
    focus_->PopupMenu = nullptr;
    focus_->Location = QRectF(QPointF(-1, -1), QPointF(-1, -1));
    focus_->Visible = false;
    frameDragging_ = false;
    frameChanged_ = false;
}

void TForm1::SelectObject(TGrafika* Object)
{
    // Holds selectLock_ for the whole change: selected_, the objects' flags and the frame all
    // change together.
    std::lock_guard lock(selectLock_);
    TTitle& page = *failas_->Title;
    const QList<TGrafika*> objects = page.Objects();
    // An object that is not on the page counts as null, which clears the selection.
    if (Object && !objects.contains(Object))
        Object = nullptr;
    // Choosing the current selection again does nothing; liveSelection has already dropped a stale
    // previous one.
    if (Object == liveSelection())
        return;
    selected_ = Object;
    // Every object on the page is updated: 1 marks the chosen object and 0 clears all the others.
    for (TGrafika* object : objects)
        object->SetSelected(object == Object ? 1 : 0);
    if (Object) {
        focus_->Location = Object->Location;
        // Raised above every layer, so the handles draw over the object and take the mouse first.
        focus_->BringToFront();
        focus_->Visible = true;
        const QString menu = objects::PopupMenuName(Object->Kind());
        // A kind with no menu name leaves the frame without a menu, which also disables
        // runFirstObjectCommand.
        focus_->PopupMenu = menu.isEmpty() ? nullptr : PopupMenu(menu);
        // Typing after picking a field goes on in the field's style.
        if (FieldType* field = Object->Field(); field && field->TextVisible)
            font_->AssignStyle(&field->GetFontDialog());
    } else {
        parkFocusFrame();
    }
    // The Objects window's highlighted row follows the selection, and a null object clears it.
    if (layerForm_)
        layerForm_->Manager->Model.SelectObjectRow(Object);
    canvas_->viewport()->update();
}

void TForm1::SelectObjectAt(QPoint Point)
{
    // A point over no object gives null, which clears the selection.
    SelectObject(objects::ObjectAt(*failas_->Title, Point));
}

void TForm1::PlaceFocusFrame()
{
    // Without a selection this only repaints.
    if (TGrafika* object = liveSelection())
        focus_->Location = object->Location;
    canvas_->viewport()->update();
}

void TForm1::focusFrameResizing(const QRectF& Old, QRectF& Proposed, unsigned Edges)
{
    TGrafika* object = liveSelection();
    // A hidden, missing or locked object refuses the step: Proposed goes back to Old, so the frame
    // does not move.
    if (!object || !object->Visible || object->IsLocked()) {
        Proposed = Old;
        return;
    }
    // Only the first step of a drag stores an undo state; the press and the release both reset
    // frameChanged_.
    if (!frameChanged_) {
        StoreUndoState();
        frameChanged_ = true;
    }
    // Measured against the object's own rectangle, which changes only at the release.
    const QRect start = object->Bounds();
    // A move keeps the object's size and rounds the new top-left, e.g. a proposed left of 10.6 and
    // top of 20.4 gives (11,20). The object moves live, so the canvas is redrawn at each step.
    if (Edges == canvas::DragMove) {
        const QRect moved(QPoint(int(std::lround(Proposed.left())), int(std::lround(Proposed.top()))), start.size());
        Proposed = objects::LocationOf(moved);
        pendingRect_ = moved;
        object->Location = Proposed;
        canvas_->Refresh();
    } else {
        // A resize only updates pendingRect_, computed from the object's rectangle, the dragged
        // edges, the keys held and the output format. The object itself changes at the release.
        pendingRect_ = objects::FocusResize(start, roundedRect(Proposed), Edges, frameKeys_, IsOutputSD16x9());
        Proposed = objects::LocationOf(pendingRect_);
    }
}

// Ends a frame drag: applies pendingRect_ once if the drag changed it, then runs a pending double
// click.
void TForm1::focusFrameReleased()
{
    frameDragging_ = false;
    TGrafika* object = liveSelection();
    if (frameChanged_ && object && object->Visible && !object->IsLocked()) {
        // Sets the bounds first, so CentreClock works from the object's new rectangle.
        object->SetBounds(pendingRect_);
        object->CentreClock();
        failas_->Title->Modified = true;
        PlaceFocusFrame();
        Redraw1Click();
    }
    frameChanged_ = false;
    // The double click is handled only after the release, so a drag that began with it is applied
    // before the object's command opens.
    if (frameDoubleClick_) {
        frameDoubleClick_ = false;
        runFirstObjectCommand();
    }
}

void TForm1::runFirstObjectCommand()
{
    // The object's own first command (its options or its editor), never one of the clipboard or
    // layer-order items every object menu shares.
    if (!liveSelection() || !focus_->PopupMenu)
        return;
    // Only the first action that is neither a separator nor shared is looked at. If it is disabled
    // or opens a submenu, the loop still stops and nothing runs.
    for (QAction* action : focus_->PopupMenu->actions()) {
        if (action->isSeparator() || sharedObjectItem(action))
            continue;
        if (action->isEnabled() && !action->menu())
            action->trigger();
        break;
    }
}

bool TForm1::objectEvent(QObject* Watched, QEvent* Event)
{
    const QEvent::Type type = Event->type();
    // While a block waits to be placed, a left press on its frame inserts it and a right press
    // cancels it; other buttons go on to the frame.
    if (Watched == pasteBlock_ && pasteBlock_->Paste() &&
        (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)) {
        const auto* mouse = static_cast<QMouseEvent*>(Event);
        if (mouse->button() == Qt::LeftButton || mouse->button() == Qt::RightButton) {
            DropPastedBlock(mouse->button() == Qt::LeftButton);
            return true;
        }
        return false;
    }
    if (Watched != canvas_->viewport())
        return false;
    // The tolerance is in image pixels, the handle size divided by the view's scale with MinScale
    // as the floor. For example, HandleSize 2 at scale 0.5 gives 4.
    const auto onFrame = [this](const QPointF& ViewPoint) {
        const double tolerance = focus_->HandleSize / std::max(canvas_->Scale().X, canvas::MinScale);
        return focus_->Visible && focus_->HitTest(canvas_->ViewToImage(ViewPoint), tolerance).has_value();
    };
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto* mouse = static_cast<QMouseEvent*>(Event);
        // The copy re-sent below comes back through this hook, and forwardingPress lets it pass to
        // the canvas.
        if (mouse->button() != Qt::LeftButton || forwardingPress || !onFrame(mouse->position()))
            return false;
        // The press is recorded for focusFrameReleased. Without Ctrl it still goes on to the
        // canvas, which starts the drag.
        frameDragging_ = true;
        frameChanged_ = false;
        frameDoubleClick_ = type == QEvent::MouseButtonDblClick;
        frameKeys_ = mouse->modifiers();
        if (!(mouse->modifiers() & Qt::ControlModifier))
            return false;
        // Ctrl on the frame resizes keeping the shape; the canvas gets the press without it, so
        // it starts the drag rather than reading out the pixel under the mouse.
        QMouseEvent plain(type, mouse->position(), mouse->globalPosition(), mouse->button(), mouse->buttons(),
                          mouse->modifiers() & ~Qt::ControlModifier);
        // Set only for the synchronous sendEvent, so a later press is judged normally.
        forwardingPress = true;
        QCoreApplication::sendEvent(Watched, &plain);
        forwardingPress = false;
        // The original Ctrl press is swallowed; the canvas has already seen the plain copy.
        return true;
    }
    case QEvent::MouseMove:
        // The keys are tracked at each move, so pressing or releasing a modifier mid-drag changes
        // how FocusResize shapes the frame.
        frameKeys_ = static_cast<QMouseEvent*>(Event)->modifiers();
        return false;
    case QEvent::MouseButtonRelease:
        // Only a left release that follows a press on the frame applies the drag.
        if (static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton && frameDragging_)
            focusFrameReleased();
        return false;
    case QEvent::ContextMenu: {
        // A right click on the frame opens the object's menu instead of the canvas menu; the
        // text block opened its own at the press.
        const auto* menu = static_cast<QContextMenuEvent*>(Event);
        // The frame's menu wins over the canvas menu. The canvas menu is not shown while a block
        // is pasting, or when the right click lands on the text block's layer.
        if (focus_->PopupMenu && onFrame(menu->pos()))
            focus_->PopupMenu->popup(menu->globalPos());
        else if (!PastingBlock() && !(block_ && canvas_->LayerAt(canvas_->ViewToImage(menu->pos())) == block_))
            PopupMenu(QStringLiteral("CanvasMenu"))->popup(menu->globalPos());
        // The event is always consumed, so no second menu opens.
        return true;
    }
    default:
        return false;
    }
}

void TForm1::objectMenuAboutToShow(QMenu* Menu)
{
    // The object's own commands come first and the layer order last, whichever group added its
    // items first.
    QList<QAction*> shared;
    // The shared items are collected first and then moved to the end in their current order,
    // because removing while iterating would skip actions.
    for (QAction* action : Menu->actions())
        if (sharedObjectItem(action))
            shared << action;
    for (QAction* action : shared) {
        Menu->removeAction(action);
        Menu->addAction(action);
    }
    TGrafika* object = liveSelection();
    for (QAction* action : Menu->actions()) {
        // Shown only for SD 16:9 output, and ticked when the selected object is not anamorphic.
        if (action->objectName() == QStringLiteral("Action16x9")) {
            action->setVisible(IsOutputSD16x9());
            action->setCheckable(true);
            action->setChecked(object && !object->GetAnamorphic());
        } else if (action->text() == QStringLiteral("Explore...")) {
            // Enabled only when a file of the name in the code lies beside the application's
            // executable.
            action->setEnabled(QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/Framescope")).isFile());
        }
    }
    cutAction_->setEnabled(object != nullptr);
    copyAction_->setEnabled(object != nullptr);
    // Object menus never paste; pasting is offered through the Edit, canvas and block menus.
    pasteAction_->setEnabled(false);
    pasteAction_->setText(QStringLiteral("Paste"));
    // The same rule that orderSelectedLayer checks again before it moves anything.
    const objects::LayerOrderState order = objects::LayerOrderEnabled(*failas_->Title, object);
    bringToFront_->setEnabled(order.BringToFront);
    sendToBack_->setEnabled(order.SendToBack);
}

// ---- insertion

void TForm1::refreshObjectsWindow()
{
    if (!layerForm_)
        return;
    TLayerManagerModel& list = layerForm_->Manager->Model;
    // Rebuilding clears the row highlight, so the selection is set again afterwards.
    list.Rebuild();
    list.SelectObjectRow(liveSelection());
}

void TForm1::objectInserted(TGrafika* Object)
{
    // A null object, such as a failed insert, leaves the tool, caret and page as they were.
    if (!Object)
        return;
    // Tool 3 is the one the insert commands set, so the new object's frame can be dragged at once.
    SetTool(3);
    caret_->Visible = false;
    failas_->Title->Modified = true;
    SelectObject(Object);
    Redraw1Click();
    refreshObjectsWindow();
}

// Only records the kind of object and prepares the canvas; the object is made when a marking
// finishes and reaches InsertByMarking.
void TForm1::StartInsertByMarking(int Tag)
{
    insertTag_ = Tag;
    SetTool(3);
    caret_->Visible = false;
    DropTextBlock();
    canvas_->viewport()->update();
}

bool TForm1::InsertByMarking(const QRect& Marking)
{
    const QRect rect = Marking.normalized();
    // Returns false, leaving the marking to other handling, unless tool 3 is active with tag 2 or
    // 6 and the rectangle is larger than 6 on at least one side. For example, 5×40 is accepted and
    // 6×6 is not.
    if (Tool() != 3 || (insertTag_ != 2 && insertTag_ != 6) || (rect.width() <= 6 && rect.height() <= 6))
        return false;
    StoreUndoState();
    insertMarkedObject(rect, insertTag_);
    return true;
}

void TForm1::insertMarkedObject(const QRect& Rect, int Tag)
{
    TTitle& page = *failas_->Title;
    // Tag 2 makes a shape and any other tag a field; callers pass only 2 or 6.
    TGrafika* object = Tag == 2 ? page.InsertShape(Rect, font_.get()) : page.InsertField(Rect, font_.get());
    object->EditMarks = 1;
    objectInserted(object);
}

void TForm1::InsertOnTextBlock(int Tag)
{
    QRectF block;
    // Needs a text block, whose rectangle becomes the object's.
    if ((Tag != 2 && Tag != 6) || !TextBlockRect(block))
        return;
    insertTag_ = Tag;
    // Taken before DropTextBlock, because dropping ends the block.
    const QRect rect = roundedRect(block);
    DropTextBlock();
    StoreUndoState();
    insertMarkedObject(rect, Tag);
}

void TForm1::InsertPictureClick(bool OnBlock)
{
    insertFileObject(OnBlock, false);
}

void TForm1::InsertVideoClick(bool OnBlock)
{
    insertFileObject(OnBlock, true);
}

void TForm1::insertFileObject(bool OnBlock, bool Video)
{
    // Set even if the dialog is cancelled, so the drop-down then ticks this command.
    insertTag_ = Video ? 5 : 1;
    QRectF block;
    if (OnBlock && !TextBlockRect(block))
        return;
    // The dialog's key lets the folder last used for pictures and the one for videos be remembered
    // separately.
    const QString dialog = QString::fromLatin1(Video ? VideoDialog : PictureDialog);
    const QString name = ChooseObjectFile(Video ? QStringLiteral("Select Video") : QStringLiteral("Select Picture"),
                                          ombrix::dialogStartFolder(dialog), Video ? VideoFilter : PictureFilter);
    if (name.isEmpty())
        return;
    ombrix::rememberDialogFolder(dialog, name);
    // The object is placed at the block's top-left, or at the caret when no block is used.
    const QPoint at = OnBlock ? roundedRect(block).topLeft() : QPoint(caret_->GetX(), caret_->GetY());
    DropTextBlock();
    StoreUndoState();
    TTitle& page = *failas_->Title;
    // The chosen name is stored in the page's stored-text form, not as the dialog's QString.
    const QByteArray stored = ombrix::unicodeToStored(name);
    objectInserted(Video ? page.InsertVideo(at, stored) : page.InsertPicture(at, stored));
}

void TForm1::InsertClockClick(bool OnBlock)
{
    insertTag_ = 4;
    QRectF block;
    if (OnBlock && !TextBlockRect(block))
        return;
    // The audio device comes from the output layer only when the layer is valid; otherwise the
    // dialog gets an empty name.
    const QString device = layer_ && layer_->IsValid() ? layer_->GetAudioDevice() : QString();
    const std::unique_ptr<TClock> clock = ChooseClock(device);
    if (!clock)
        return;
    StoreUndoState();
    DropTextBlock();
    // Without a block, the clock's rectangle is derived from the output size, SafeY and the output
    // format.
    const QRect rect = OnBlock ? roundedRect(block) : objects::ClockRect(OutputWidth(), OutputHeight(), SafeY(), IsOutputSD16x9());
    objectInserted(failas_->Title->InsertClock(rect, clock.get()));
}

// ---- layer order and the Objects window

void TForm1::BringToFrontClick()
{
    orderSelectedLayer(true);
}

void TForm1::SendToBackClick()
{
    orderSelectedLayer(false);
}

void TForm1::orderSelectedLayer(bool Front)
{
    TGrafika* object = liveSelection();
    if (!object)
        return;
    TTitle& page = *failas_->Title;
    // Checked again here because the command may arrive by another path than an opened menu.
    const objects::LayerOrderState allowed = objects::LayerOrderEnabled(page, object);
    if (!(Front ? allowed.BringToFront : allowed.SendToBack))
        return;
    StoreUndoState();
    if (Front)
        objects::BringToFront(page, *object);
    else
        objects::SendToBack(page, *object);
    // The frame's layer goes one above the object's new place, so it stays over the object.
    focus_->SetIndex(object->Index() + 1);
    page.Modified = true;
    if (layerForm_)
        layerForm_->Manager->Model.ReorderRows();
    Redraw1Click();
}

void TForm1::DeleteObject(TGrafika* Object)
{
    TTitle& page = *failas_->Title;
    // A null argument means the current selection.
    TGrafika* object = Object ? Object : liveSelection();
    if (!object || !page.Objects().contains(object))
        return;
    StoreUndoState();
    // Cleared before the deletion, so selected_ never points at a freed object.
    if (object == selected_)
        selected_ = nullptr;
    page.DeleteObject(object);
    page.Modified = true;
    parkFocusFrame();
    refreshObjectsWindow();
    Redraw1Click();
}

void TForm1::ObjectRowClicked(TGrafika* Object)
{
    caret_->Visible = false;
    DropTextBlock();
    // Choosing a row while tool 1 is active switches to tool 2.
    if (Tool() == 1)
        SetTool(2);
    SelectObject(Object);
}

void TForm1::ObjectVisibilityChanged(TGrafika* Object)
{
    failas_->Title->Modified = true;
    // Hiding the selected object also clears the selection and hides the frame.
    if (Object && Object == liveSelection() && !Object->Visible)
        SelectObject(nullptr);
    Redraw1Click();
}

void TForm1::MoveObjectUp(TGrafika* Object)
{
    stepObject(Object, true);
}

void TForm1::MoveObjectDown(TGrafika* Object)
{
    stepObject(Object, false);
}

void TForm1::stepObject(TGrafika* Object, bool Up)
{
    TTitle& page = *failas_->Title;
    if (!Object || !page.Objects().contains(Object))
        return;
    StoreUndoState();
    if (Up) {
        // A step down is not followed by ArrangeLayers.
        objects::MoveUp(page, *Object);
        // A step up may pass a video that stays over the text; the page's order puts it back.
        page.ArrangeLayers();
    } else {
        objects::MoveDown(page, *Object);
    }
    page.Modified = true;
    // The frame follows the object after the step.
    PlaceFocusFrame();
    Redraw1Click();
}

void TForm1::WireObjectsWindow()
{
    if (!layerForm_)
        return;
    TLayerManagerModel& list = layerForm_->Manager->Model;
    // The row index is range-checked before it is used. The list is captured by reference and
    // belongs to layerForm_.
    list.OnSelect = [this, &list](int Row) {
        if (Row >= 0 && Row < int(list.Rows().size()))
            ObjectRowClicked(list.Rows()[std::size_t(Row)].Grafika);
    };
    list.OnVisibilityChanged = [this](TGrafika* Object) { ObjectVisibilityChanged(Object); };
    list.OnMoveUp = [this](TGrafika* Object) { MoveObjectUp(Object); };
    list.OnMoveDown = [this](TGrafika* Object) { MoveObjectDown(Object); };
    list.OnDelete = [this](TGrafika* Object) { DeleteObject(Object); };
    // "Options" and a row's double click: the row's object is the selected one by then.
    list.OnProperties = [this](int) { runFirstObjectCommand(); };
    layerForm_->Manager->ShowRows();
}

// ---- clipboard

bool TForm1::PastingBlock() const
{
    // True only when the paste frame is in paste mode and a read block is held.
    return pasteBlock_ && pasteBlock_->Paste() && pasted_;
}

void TForm1::clipboardMenuAboutToShow(bool BlockOnly)
{
    QRectF block;
    const bool hasBlock = TextBlockRect(block);
    // Cut and copy work on a text block or on the selected object.
    cutAction_->setEnabled(hasBlock || liveSelection());
    copyAction_->setEnabled(hasBlock || liveSelection());
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    const bool pasteBlock = clipboard::HasBlock(data);
    // Plain text is offered only outside the block menu and only with tool 1; a block on the
    // clipboard takes precedence.
    const bool pasteText = !BlockOnly && Tool() == 1 && data && data->hasText();
    pasteAction_->setEnabled(pasteBlock || pasteText);
    // For example, text but no block on the clipboard with tool 1 gives "Paste Text".
    pasteAction_->setText(pasteBlock ? QStringLiteral("Paste Block")
                                     : pasteText ? QStringLiteral("Paste Text") : QStringLiteral("Paste"));
}

void TForm1::CopyBlokClick()
{
    TTitle& page = *failas_->Title;
    QByteArray stream;
    QString text;
    // A selected object is copied in preference to a text block.
    if (TGrafika* object = liveSelection()) {
        page.WriteObjectToStream(stream, object);
    } else {
        QRectF block;
        if (!TextBlockRect(block))
            return;
        // The block's rectangle is in view coordinates; adding the crawl and roll offsets gives
        // page coordinates.
        const QRect rect = roundedRect(block.translated(page.CrawlOffset(), page.RollOffset()));
        page.WriteToStream(stream, rect);
        // Letters are taken in chain order when their top-left lies in the rectangle, and line
        // ends become '\n'.
        for (const TRaide* letter = page.FirstChar; letter; letter = letter->Next)
            if (PointInRect(letter->Rect.topLeft(), rect))
                text += letter->IsLineEnd() ? QChar(u'\n') : QChar(letter->Char);
        // Trailing breaks are trimmed, e.g. "AB\n\n" becomes "AB".
        while (text.endsWith(u'\n'))
            text.chop(1);
    }
    QClipboard* board = QGuiApplication::clipboard();
    // Cleared first, so when MakeMimeData gives nothing the clipboard is left empty.
    board->clear();
    // An empty block leaves the clipboard empty rather than holding a block with nothing in it.
    if (std::unique_ptr<QMimeData> data = clipboard::MakeMimeData(stream, text))
        board->setMimeData(data.release());
}

void TForm1::CutBlokClick()
{
    QRectF block;
    TGrafika* object = liveSelection();
    if (!object && !TextBlockRect(block))
        return;
    // Copied before anything is deleted; DeleteObject stores its own undo state.
    CopyBlokClick();
    if (object) {
        DeleteObject(object);
        return;
    }
    TTitle& page = *failas_->Title;
    // Computed before DropTextBlock ends the block.
    const QRect rect = roundedRect(block.translated(page.CrawlOffset(), page.RollOffset()));
    DropTextBlock();
    StoreUndoState();
    // The page is checked, marked and redrawn only when DeleteBlok reports that something was
    // deleted.
    if (page.DeleteBlok(rect)) {
        page.CheckTitle();
        page.Modified = true;
        refreshObjectsWindow();
        Redraw1Click();
    }
}

void TForm1::PasteClick()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    const QByteArray stream = clipboard::BlockStream(data);
    // Without a block on the clipboard, plain text is pasted only with tool 1.
    if (stream.isEmpty()) {
        if (Tool() == 1 && data && data->hasText())
            pasteText(data->text());
        return;
    }
    DropTextBlock();
    // Any block still waiting is discarded before the new one replaces it.
    DropPastedBlock(false);
    std::unique_ptr<clipboard::PastedBlock> block = clipboard::ReadBlock(stream, layer_, font_.get());
    if (!block) {
        statusBar()->showMessage(QStringLiteral("The clipboard's block could not be read; nothing was pasted."), 5000);
        return;
    }
    const TTitle& page = *failas_->Title;
    // Subtracting the offsets turns the block's page rectangle back into the canvas's image
    // coordinates.
    const QRect source = block->Source.normalized().translated(-page.CrawlOffset(), -page.RollOffset());
    pasted_ = std::move(block);
    // A block from outside may claim any rectangle; the placement frame stays a usable size.
    const QRect view = canvas_->ImageToView(source);
    // For example, a source 20000 wide and 2 high gives a 16384×4 frame.
    pasteBlock_->resize(std::clamp(view.width(), 4, 16384), std::clamp(view.height(), 4, 16384));
    pasteBlock_->SetPaste(true);
}

void TForm1::DropPastedBlock(bool Insert)
{
    // With nothing pasting, a held block is still released.
    if (!PastingBlock()) {
        pasted_.reset();
        return;
    }
    TTitle& page = *failas_->Title;
    // The frame's widget position is the block's new top-left, mapped back to image coordinates.
    const QPointF topLeft = canvas_->ViewToImage(QPointF(pasteBlock_->pos()));
    pasteBlock_->SetPaste(false);
    if (Insert) {
        StoreUndoState();
        const QRect& source = pasted_->Source;
        // The shift is measured in page coordinates. For example, a top-left x of 100.4, crawl
        // offset 0 and source left 60 give dx 40.
        const int dx = int(std::lround(topLeft.x())) + page.CrawlOffset() - source.left();
        const int dy = int(std::lround(topLeft.y())) + page.RollOffset() - source.top();
        clipboard::DropBlock(page, *pasted_->Page, dx, dy);
        page.CheckTitle();
    }
    pasted_.reset();
    // The pasted letters and objects replace what was current, so no letter or object stays
    // current or selected.
    page.CurrentChar = nullptr;
    SelectObject(nullptr);
    if (Insert) {
        refreshObjectsWindow();
        Redraw1Click();
    }
}

void TForm1::pasteText(const QString& Text)
{
    StoreUndoState();
    TTitle& page = *failas_->Title;
    // Crawl mode is read from whether the horizontal scroll bar is shown.
    const bool crawl = !hScroll_->isHidden();
    // Typing stops once the caret passes this x: ScrollMax when crawling, otherwise twice the
    // output width.
    const int stop = crawl ? canvas::ScrollMax : 2 * OutputWidth();
    // The text is truncated to MaxPasteChars before any wrapping.
    QString text = Text.left(clipboard::MaxPasteChars);
    const bool narrow = IsOutputSD16x9();
    if (crawl) {
        text = clipboard::CrawlText(text);
    } else {
        // The line runs from SafeX to the output width less SafeX less 1. For example, width 720
        // and SafeX 36 give a right edge of 683.
        const clipboard::TextLine line {caret_->GetX(), SafeX(), OutputWidth() - SafeX() - 1};
        const clipboard::CharWidth width = [&page, narrow](QChar c) {
            return page.MeasureChar(*page.FontDialog, c.unicode(), narrow).width();
        };
        if (!clipboard::TextFits(text, line, width)) {
            // Returning here pastes nothing; closing, a missing callback and Cancel all end the
            // same way.
            const std::optional<bool> wrap = closingForSession_ || !AskPasteWrap ? std::nullopt : AskPasteWrap();
            if (!wrap)
                return;
            if (*wrap)
                text = clipboard::WrapText(text, line, width);
        }
    }
    // Typing goes in before the letter under the caret, or at the end of the text when there is
    // none there; the caret may have been placed without the page knowing.
    const QPoint caretPoint(caret_->GetX() + page.CrawlOffset(), caret_->GetY() + page.RollOffset());
    page.CurrentChar = nullptr;
    // The current letter is found again from the caret's position.
    for (TRaide* letter = page.FirstChar; letter; letter = letter->Next)
        if (PointInRect(caretPoint, letter->Rect)) {
            page.CurrentChar = letter;
            break;
        }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Characters below 32 are skipped, except line breaks handled below.
        if (c.unicode() > 31) {
            const QPoint at(caret_->GetX() + page.CrawlOffset(), caret_->GetY() + page.RollOffset());
            page.Insert(at, c.unicode());
            // The caret moves to the left of the letter pushed right by the insert, or, at the end
            // of the text, past the inserted letter's measured width.
            const int right = page.CurrentChar ? page.CurrentChar->Rect.left()
                                               : at.x() + page.MeasureChar(*page.FontDialog, c.unicode(), narrow).width();
            caret_->MoveTo(right - page.CrawlOffset(), caret_->GetY());
            if (caret_->GetX() > stop)
                break;
        } else if (!crawl && (c == u'\r' || (c == u'\n' && (i == 0 || text.at(i - 1) != u'\r')))) {
            // Text from this desktop ends its lines with a bare LF; it starts a line as CR does.
            pasteNewLine(page, *caret_, SafeX());
        }
    }
    // Marked as modified even when every character was skipped.
    page.Modified = true;
    Redraw1Click();
}
