// The main window's text editing: the canvas tools, typing, caret moves, the text block and undo.
// The rules themselves live in editor/text; this file feeds them the caret and the scroll bars
// and puts their results on the screen.
#include "editor/forms/TForm1.h"
#include "editor/forms/ActionTable.h"
#include "editor/forms/EventHook.h"

#include "editor/canvas/TCanvasView.h"
#include "editor/canvas/TKursor32.h"
#include "editor/canvas/TResize.h"
#include "editor/canvas/TRubberbandLayer.h"
#include "editor/layers/TLayerManager.h"
#include "editor/text/EditorUndoState.h"
#include "editor/text/LetterList.h"
#include "editor/text/TFormaF7.h"
#include "editor/text/TKeyboardEdit.h"
#include "editor/text/TextBlock.h"
#include "editor/text/TextEditing.h"
#include "medialib/layers/TMemoryLayer.h"
#include "page/model/TFailas.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"
#include "page/model/TUndo.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <cmath>
#include <cstdio>

namespace {

// A marking smaller than this either way picks an object instead of making a block.
constexpr int MinMarking = 6;

text::ScrollBar barState(const QScrollBar* Bar)
{
    return {!Bar->isHidden(), Bar->value(), Bar->maximum()};
}

// The rules loaded with the window's caret, font measures and scroll bars.
text::TextEditing editingFor(TForm1& Form)
{
    text::TextEditing keys(*Form.Failas()->Title);
    const TKursor32* caret = Form.Caret();
    keys.Caret = QPoint(caret->GetX(), caret->GetY());
    keys.LineHeight = std::max(1, caret->LineHeight);
    keys.CharStep = std::max(1, caret->CharWidth);
    keys.OutputWidth = OutputWidth();
    keys.OutputHeight = OutputHeight();
    keys.SafeX = Form.SafeX();
    keys.HScroll = barState(Form.HScroll());
    keys.VScroll = barState(Form.VScroll());
    keys.StoreUndo = [&Form] { Form.StoreUndoState(); };
    return keys;
}

// The rules' caret and scroll positions put on the screen; the page drawn again when asked.
void showEditing(TForm1& Form, const text::TextEditing& Keys, bool Redraw)
{
    TKursor32* caret = Form.Caret();
    caret->MoveTo(Keys.Caret);
    // The letter's style may have become the page font: the caret takes its size.
    caret->Redraw();
    bool scrolled = false;
    for (auto [bar, state] : {std::pair{Form.HScroll(), Keys.HScroll}, std::pair{Form.VScroll(), Keys.VScroll}})
        if (!bar->isHidden() && bar->value() != state.Position) {
            bar->setValue(state.Position);    // redraws through the bar's change
            scrolled = true;
        }
    if (Redraw && !scrolled)
        Form.Redraw1Click();
    else if (!scrolled)
        Form.Canvas()->Refresh();
}

} // namespace

void TForm1::CreateTextActions()
{
    undo_->OnSetUndo = [this](TUndo*, TUndoBuffer* Level) {
        // A held level already carries the state from before its edit.
        if (Level && !storingHeldLevel_)
            captureUndoState(*Level);
    };
    undo_->OnUndo = [this](TUndo*, TUndoBuffer* Level) { RestoreUndoState(Level); };
    undo_->OnRedo = [this](TUndo*, TUndoBuffer* Level) { RestoreUndoState(Level); };

    // The focus proxy: outside the window's visible area, yet shown, so it can hold the focus.
    auto* keyboardEdit = new TKeyboardEdit(this);
    keyboardEdit_ = keyboardEdit;
    keyboardEdit_->setObjectName(QStringLiteral("KeyboardEdit"));
    keyboardEdit_->setGeometry(-200, -200, 20, 20);
    keyboardEdit->CaretRect = [this] {
        const QRect shown = canvas_->ImageToView(
            QRect(caret_->GetX(), caret_->GetY(), std::max(1, caret_->CharWidth), std::max(1, caret_->LineHeight)));
        return QRect(canvas_->viewport()->mapToGlobal(shown.topLeft()), shown.size());
    };
    connect(keyboardEdit_, &QLineEdit::textEdited, this, [this](const QString& Text) { KeyboardEditChange(Text); });
    // Whatever gives the canvas the focus gives it to the edit: the page's keys arrive there.
    canvas_->setFocusProxy(keyboardEdit_);
    keyboardEdit_->installEventFilter(new EventHook(this, [this](QObject*, QEvent* Event) {
        if (Event->type() == QEvent::ShortcutOverride) {
            // The window's command keys (Ctrl, Alt, function keys) win over the edit's own.
            const auto* key = static_cast<QKeyEvent*>(Event);
            return (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) ||
                   (key->key() >= Qt::Key_F1 && key->key() <= Qt::Key_F35);
        }
        if (Event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(Event);
        // A command key no action took (Ctrl+V without a paste command) must not edit the hidden
        // text: that would type the clipboard onto the page.
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return true;
        switch (key->key()) {
        case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
        case Qt::Key_Home: case Qt::Key_End: case Qt::Key_Delete: case Qt::Key_Backspace:
        case Qt::Key_Return: case Qt::Key_Enter: case Qt::Key_Tab:
            TextKey(key->key(), key->modifiers());
            return true;     // never edits the hidden text
        default:
            return false;
        }
    }));

    // The three tools.
    auto* bar = new QToolBar(QStringLiteral("Tools"), this);
    bar->setObjectName(QStringLiteral("ToolBar"));
    addToolBar(bar);
    tools_ = new QActionGroup(this);
    tools_->setExclusive(true);
    const struct {
        const char* name;
        const char* hint;
        int tool;
    } toolButtons[] = {{"Raides", "Text", 1}, {"btBlokas", "Selection", 2}, {"Objektai", "Insert", 3}};
    for (const auto& t : toolButtons) {
        auto* action = new QAction(QString::fromLatin1(t.hint), tools_);
        action->setObjectName(QString::fromLatin1(t.name));
        action->setToolTip(QString::fromLatin1(t.hint));
        action->setCheckable(true);
        action->setData(t.tool);
        connect(action, &QAction::triggered, this, [this, tool = t.tool] { SetTool(tool); });
        if (t.tool == 3) {
            auto* button = new QToolButton(bar);
            button->setDefaultAction(action);
            button->setPopupMode(QToolButton::MenuButtonPopup);
            QMenu* insertMenu = PopupMenu(QStringLiteral("ObjektaiMenu"));
            button->setMenu(insertMenu);
            connect(insertMenu, &QMenu::triggered, this, [this] { SetTool(3); });
            bar->addWidget(button);
        } else {
            bar->addAction(action);
        }
    }
    tools_->actions().first()->setChecked(true);

    // Keys that also move a selected object or the text block: window shortcuts, which a widget
    // that edits text of its own (the scale box) keeps for itself.
    const struct {
        const char* name;
        int key;
    } moveKeys[] = {{"LeftChar", Qt::Key_Left}, {"RightChar", Qt::Key_Right}, {"UpChar", Qt::Key_Up},
                    {"DownChar", Qt::Key_Down}, {"DeleteChar", Qt::Key_Delete}};
    for (const auto& k : moveKeys) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(k.name));
        action->setShortcut(QKeySequence(k.key));
        connect(action, &QAction::triggered, this, [this, action, key = k.key] {
            QWidget* focus = QApplication::focusWidget();
            if (focus && focus != keyboardEdit_ && focus != canvas_ && focus != canvas_->viewport() && focus != this) {
                // Not the page's key: the focused control gets it as it was pressed. The action
                // stands aside meanwhile, or the key would come back to it as its shortcut again
                // and again.
                action->setEnabled(false);
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
                QApplication::sendEvent(focus, &press);
                action->setEnabled(true);
                return;
            }
            TextKey(key, Qt::NoModifier);
        });
        addAction(action);
    }

    QMenu* edit = EditorMenu(QStringLiteral("&Edit"));
    using editor::AddActions;
    AddActions(this, edit,
               {{"UndoAction", "Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { UndoExecute(); }, &undoAction_},
                {"RedoAction", "Redo", QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Z), [this] { RedoExecute(); },
                 &redoAction_}});
    edit->addSeparator();
    // A text command acts on the page only while this window is the active one.
    const auto textCommand = [this](std::function<bool(text::TextEditing&)> command) {
        return [this, command] {
            if (!isActiveWindow() && QApplication::activeWindow())
                return;
            text::TextEditing keys = editingFor(*this);
            if (command(keys))
                showEditing(*this, keys, true);
        };
    };
    // The centring commands keep their level only when a line moved.
    const auto heldLevel = [this](std::function<bool(text::TextEditing&)> command) {
        return [this, command](text::TextEditing& keys) {
            TUndoBuffer before;
            captureUndoState(before);
            keys.StoreUndo = nullptr;
            const bool changed = command(keys);
            storeHeldUndoLevel(before);
            return changed;
        };
    };
    AddActions(this, edit,
               {{"WordItalic", "Word Italic", QKeySequence(Qt::CTRL | Qt::Key_I),
                 textCommand([](text::TextEditing& keys) { return keys.WordItalic(); })},
                {"Centravimas", "Center Line", QKeySequence(Qt::ALT | Qt::Key_N),
                 textCommand(heldLevel([](text::TextEditing& keys) { return keys.CentreCurrentLine(); }))},
                {"AllCenter", "All Center", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N),
                 textCommand(heldLevel([](text::TextEditing& keys) { return keys.CentreAllLines(); }))},
                {"DeleteLine", "Delete Line", QKeySequence(Qt::CTRL | Qt::Key_Y),
                 textCommand([this](text::TextEditing& keys) {
                     // Without a letter at the caret the command needs the page on the canvas.
                     if (!keys.Page.CurrentChar && alphaView_->isVisible())
                         return false;
                     return keys.DeleteLine();
                 })},
                {"F7", "Character attributes...", QKeySequence(Qt::Key_F7), [this] { F7Execute(); }}});
    updateUndoActions();

    // The text block's menu: its text aligned to its edges.
    QMenu* selMenu = PopupMenu(QStringLiteral("SelMenu"));
    QMenu* align = selMenu->addMenu(QStringLiteral("Align Text"));
    align->setObjectName(QStringLiteral("AlignText"));
    const char* const alignments[] = {"Left", "Center", "Right"};
    for (int mode = 1; mode <= 3; ++mode) {
        QAction* item = align->addAction(QString::fromLatin1(alignments[mode - 1]), this, [this, mode] { AlignTextBlock(mode); });
        item->setData(mode);
    }
    connect(selMenu, &QMenu::aboutToShow, this, [this, align] {
        align->setEnabled(block_ && text::HasSelectedLetters(*failas_->Title));
    });

    // The marking rectangle; the clipboard's paste mode uses it too.
    blokas1_ = new TBlokas(canvas_->viewport());
    blokas1_->setObjectName(QStringLiteral("Blokas1"));
    blokas1_->MousePosition = [this] { return mapFromGlobal(QCursor::pos()); };
    blokas1_->hide();
    canvas_->viewport()->installEventFilter(new EventHook(this, [this](QObject*, QEvent* Event) { return canvasMouse(Event); }));

    // While the Objects window is the active one, Up, Down and Delete are its buttons.
    qApp->installEventFilter(new EventHook(this, [this](QObject*, QEvent* Event) {
        if (Event->type() != QEvent::KeyPress || !layerForm_ || QApplication::activeWindow() != layerForm_ ||
            qobject_cast<QLineEdit*>(QApplication::focusWidget()))
            return false;
        const auto* key = static_cast<QKeyEvent*>(Event);
        if (key->modifiers() != Qt::NoModifier)
            return false;
        QToolButton* button = key->key() == Qt::Key_Up     ? layerForm_->Manager->btUp
                               : key->key() == Qt::Key_Down   ? layerForm_->Manager->btDown
                               : key->key() == Qt::Key_Delete ? layerForm_->Manager->btDelete
                                                              : nullptr;
        if (!button)
            return false;
        if (button->isEnabled())
            button->click();
        return true;
    }));
}

void TForm1::StoreUndoState()
{
    undo_->SetUndo();
    updateUndoActions();
}

void TForm1::captureUndoState(TUndoBuffer& Level)
{
    text::EditorUndoState state;
    failas_->Title->SaveToStream(state.Stream);
    state.Caret = QPoint(caret_->GetX(), caret_->GetY());
    state.Modified = failas_->Title->Modified;
    state.HScroll = hScroll_->value();
    state.VScroll = vScroll_->value();
    state.Tool = tool_;
    state.ObjectSelected = SelectedObject() != nullptr;
    text::StoreUndoLevel(state, Level);
}

void TForm1::storeHeldUndoLevel(const TUndoBuffer& Level)
{
    // An edit that left the page as it was leaves the history as it was too.
    QByteArray now;
    failas_->Title->SaveToStream(now);
    if (Level.Stream && *Level.Stream == now)
        return;
    storingHeldLevel_ = true;
    undo_->SetUndo(&Level);
    storingHeldLevel_ = false;
    updateUndoActions();
}

void TForm1::updateUndoActions()
{
    if (undoAction_)
        undoAction_->setEnabled(undo_->CanUndo != 0);
    if (redoAction_)
        redoAction_->setEnabled(undo_->CanRedo != 0);
}

void TForm1::UndoExecute()
{
    undo_->Undo();
    updateUndoActions();
}

void TForm1::RedoExecute()
{
    undo_->Redo();
    updateUndoActions();
}

void TForm1::RestoreUndoState(TUndoBuffer* Level)
{
    text::EditorUndoState state;
    if (!Level || !text::ReadUndoLevel(*Level, state))
        return;
    TTitle& page = *failas_->Title;
    // The objects go with the page: nothing may keep pointing at them.
    SelectObject(nullptr);
    DropTextBlock();
    if (!page.LoadFromStream(state.Stream)) {
        std::fprintf(stderr, "OmbrixEditor: an undo level could not be read back\n");
        return;
    }
    refreshObjectsWindow();
    TGrafika* selected = nullptr;
    if (state.ObjectSelected)
        for (TGrafika* object : page.Objects())
            if (object->Selected())
                selected = object;
    SetTool(state.Tool);
    if (selected)
        SelectObject(selected);
    if (typeCombo_->currentIndex() != page.PageType)
        TitleTypeClick(-1);
    {
        const QSignalBlocker h(hScroll_);
        const QSignalBlocker v(vScroll_);
        hScroll_->setValue(state.HScroll);
        vScroll_->setValue(state.VScroll);
    }
    // The bars' change events did not run: the page takes their positions here.
    if (page.PageType == TTitle::CrawlPage)
        page.SetCrawlOffset(hScroll_->value());
    else if (page.PageType == TTitle::RollPage)
        page.SetRollOffset(vScroll_->value());
    caret_->MoveTo(state.Caret);
    QPoint topLeft;
    page.LocateCharAt(caret_->GetX(), caret_->GetY(), topLeft);
    caret_->Redraw();
    page.Modified = state.Modified;
    if (!vhPos_->isHidden())
        vhPos_->setText(QStringLiteral("Position: %1")
                            .arg(page.PageType == TTitle::CrawlPage ? hScroll_->value() : vScroll_->value()));
    Redraw1Click();
}

void TForm1::SetTool(int Tool)
{
    if (Tool != 2 && Tool != 3)
        Tool = 1;
    tool_ = Tool;
    if (tools_)
        for (QAction* action : tools_->actions())
            action->setChecked(action->data().toInt() == Tool);
    textMode_ = Tool == 1;
    caret_->Visible = Tool == 1;
    marking_ = false;
    SelectObject(nullptr);
    if (Tool != 2) {
        if (blokas1_ && !blokas1_->Paste())
            blokas1_->hide();
        DropTextBlock();
    }
    if (Tool == 1 && keyboardEdit_)
        keyboardEdit_->setFocus();
    canvas_->viewport()->update();
    canvas_->Refresh();
}

bool TForm1::TextBlockRect(QRectF& Rect) const
{
    if (!block_)
        return false;
    Rect = block_->Location;
    return true;
}

void TForm1::DropTextBlock()
{
    if (!block_)
        return;
    TBlokas32* block = block_;
    block_ = nullptr;
    block->OnResizing = nullptr;
    block->OnMouseDown = nullptr;
    if (canvas_->DraggedFrame() == block) {
        // The canvas drags it still (an undo key during the drag): it goes once the mouse is up.
        block->Visible = false;
        block->MouseEvents = false;
        droppedBlock_ = block;
    } else {
        image_.Layers.Delete(block);
    }
    failas_->Title->UnselectBlock();
    Redraw1Click();
}

void TForm1::KeyboardEditChange(const QString& Text)
{
    if (textMode_ && canvas_->isVisible() && caret_->Visible && !Text.isEmpty()) {
        text::TextEditing keys = editingFor(*this);
        const text::TextEditing::Typed typed = keys.Type(Text);
        if (typed == text::TextEditing::Typed::Refused) {
            QApplication::beep();
        } else if (typed == text::TextEditing::Typed::LineEnd) {
            // Only the spot the letter went to is drawn again.
            TTitle& page = *failas_->Title;
            caret_->MoveTo(keys.Caret);
            bool scrolled = false;
            if (!hScroll_->isHidden() && hScroll_->value() != keys.HScroll.Position) {
                hScroll_->setValue(keys.HScroll.Position);
                scrolled = true;
            }
            if (!scrolled) {
                page.ShowChar();
                canvas_->Refresh();
            }
        } else if (typed == text::TextEditing::Typed::Letter) {
            showEditing(*this, keys, true);
        }
    }
    const QSignalBlocker blocker(keyboardEdit_);
    keyboardEdit_->clear();
}

bool TForm1::TextKey(int Key, Qt::KeyboardModifiers Modifiers)
{
    TTitle& page = *failas_->Title;
    const bool shift = Modifiers & Qt::ShiftModifier;
    const int dx = Key == Qt::Key_Left ? -1 : Key == Qt::Key_Right ? 1 : 0;
    const int dy = Key == Qt::Key_Up ? -1 : Key == Qt::Key_Down ? 1 : 0;
    const bool arrow = dx != 0 || dy != 0;

    if (arrow && !shift) {
        if (TGrafika* object = SelectedObject()) {
            object->SetBounds(object->Bounds().translated(dx, dy), false);
            PlaceFocusFrame();
            page.Modified = true;
            Redraw1Click();
            return true;
        }
        if (block_) {
            StoreUndoState();
            moveMarkedContent(dx, dy);
            return true;
        }
    }
    if (Key == Qt::Key_Delete && !(textMode_ && caret_->Visible)) {
        if (block_) {
            const QRectF& r = block_->Location;
            const QRect rect = QRect(QPoint(int(std::lround(r.left())), int(std::lround(r.top()))),
                                     QPoint(int(std::lround(r.right())), int(std::lround(r.bottom()))))
                                   .translated(page.CrawlOffset(), page.RollOffset());
            TUndoBuffer before;
            captureUndoState(before);
            if (page.DeleteBlok(rect)) {
                storeHeldUndoLevel(before);
                refreshObjectsWindow();
                page.CheckTitle();
            }
            DropTextBlock();
            return true;
        }
        if (TGrafika* object = SelectedObject(); object && !object->IsLocked()) {
            DeleteObject(object);
            return true;
        }
        return false;
    }
    // The rest works at the caret only.
    if (!textMode_ || !caret_->Visible)
        return false;
    text::TextEditing keys = editingFor(*this);
    // Delete and Backspace keep their level only when they took something off the page.
    TUndoBuffer before;
    const bool holdLevel = Key == Qt::Key_Delete || Key == Qt::Key_Backspace;
    if (holdLevel) {
        captureUndoState(before);
        keys.StoreUndo = nullptr;
    }
    bool changed = false;
    bool redraw = true;
    switch (Key) {
    case Qt::Key_Left: changed = shift ? keys.Nudge(-1, 0) : keys.Left(); redraw = shift; break;
    case Qt::Key_Right: changed = shift ? keys.Nudge(1, 0) : keys.Right(); redraw = shift; break;
    case Qt::Key_Up: changed = shift ? keys.Nudge(0, -1) : keys.Up(); redraw = shift; break;
    case Qt::Key_Down: changed = shift ? keys.Nudge(0, 1) : keys.Down(); redraw = shift; break;
    case Qt::Key_Home: changed = keys.Home(); redraw = false; break;
    case Qt::Key_End: changed = keys.End(); redraw = false; break;
    case Qt::Key_Delete: changed = keys.Delete(); break;
    case Qt::Key_Backspace: changed = keys.Backspace(); break;
    case Qt::Key_Return:
    case Qt::Key_Enter: NewLine(); return true;
    case Qt::Key_Tab: changed = keys.Tab(); redraw = false; break;
    default: return false;
    }
    if (holdLevel)
        storeHeldUndoLevel(before);
    if (changed)
        showEditing(*this, keys, redraw);
    return true;
}

void TForm1::NewLine()
{
    text::TextEditing keys = editingFor(*this);
    keys.NewLine();
    showEditing(*this, keys, true);
}

void TForm1::F7Execute()
{
    const TRaide* letter = failas_->Title->CurrentChar;
    if (!letter)
        return;
    TFormaF7 dialog(this, letter->Attributes.value_or(QByteArray()), letter->Char);
    dialog.exec();
}

void TForm1::MakeTextBlock(const QRectF& Rect)
{
    // The block is the one thing marked: a press that began it on an object must not leave that
    // object selected, or the clipboard and the arrows would act on the object.
    SelectObject(nullptr);
    DropTextBlock();
    TTitle& page = *failas_->Title;
    block_ = image_.Layers.Add<TBlokas32>(Rect);
    block_->PopupMenu = PopupMenu(QStringLiteral("SelMenu"));
    block_->OnMouseDown = [this](TBitmapLayer*, Qt::MouseButton Button, Qt::KeyboardModifiers, int, int) {
        if (!block_)
            return;
        blockPressRect_ = block_->Location;
        blockSizesChanged_ = false;
        blockLastRight_ = int(std::lround(block_->Location.right()));
        if (Button == Qt::RightButton)
            block_->PopupMenu->popup(QCursor::pos());
    };
    block_->OnResizing = [this](TRubberbandLayer*, const QRectF&, QRectF& Proposed, unsigned Edges) {
        if (Edges == (canvas::DragRight | canvas::DragBottom))
            textBlockCornerDragged(Proposed);
    };
    blockPressRect_ = Rect;
    blockLastRight_ = int(std::lround(Rect.right()));
    blockSizesChanged_ = false;
    page.SelectBlock(Rect);
    page.SaveToStream(block_->Stream);
    Redraw1Click();
}

void TForm1::textBlockCornerDragged(const QRectF& Proposed)
{
    text::TextBlockState state {block_->Stream, blockPressRect_, blockLastRight_, blockSizesChanged_};
    // The page is read again from the block's copy: the objects it held are new ones.
    SelectObject(nullptr);
    // The level is taken before the first size changes, with the page as the block found it.
    text::ScaleBlock(*failas_->Title, state, Proposed, [this] { StoreUndoState(); });
    blockLastRight_ = state.LastRight;
    blockSizesChanged_ = state.SizesChanged;
    // The page's new object layers must not cover the block's handles.
    block_->SetIndex(image_.Layers.Count() - 1);
    refreshObjectsWindow();
    Redraw1Click();
}

void TForm1::textBlockReleased()
{
    if (!block_)
        return;
    TTitle& page = *failas_->Title;
    const QRectF now = block_->Location;
    const int dx = int(std::lround(now.left() - blockPressRect_.left()));
    const int dy = int(std::lround(now.top() - blockPressRect_.top()));
    if (dx != 0 || dy != 0) {
        // The block itself already stands at its new place: its old rectangle says what moves.
        StoreUndoState();
        text::MoveBlockContent(page, blockPressRect_, dx, dy);
    }
    page.CheckTitle();
    page.SaveToStream(block_->Stream);
    page.SelectBlock(now);
    blockPressRect_ = now;
    blockLastRight_ = int(std::lround(now.right()));
    Redraw1Click();
}

void TForm1::moveMarkedContent(int Dx, int Dy)
{
    TTitle& page = *failas_->Title;
    text::MoveBlockContent(page, block_->Location, Dx, Dy);
    block_->OffsetBy(Dx, Dy);
    page.CheckTitle();
    page.SaveToStream(block_->Stream);
    page.SelectBlock(block_->Location);
    blockPressRect_ = block_->Location;
    Redraw1Click();
}

void TForm1::AlignTextBlock(int Mode)
{
    if (!block_ || !text::HasSelectedLetters(*failas_->Title))
        return;
    StoreUndoState();
    text::AlignSelectedRuns(*failas_->Title, Mode, block_->Location);
    failas_->Title->CheckTitle();
    failas_->Title->SaveToStream(block_->Stream);
    Redraw1Click();
}

bool TForm1::canvasMouse(QEvent* Event)
{
    const QEvent::Type type = Event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(Event);
    const QPointF point = canvas_->ViewToImage(mouse->position());
    const QPoint at(int(std::floor(point.x())), int(std::floor(point.y())));
    TTitle& page = *failas_->Title;

    if (type == QEvent::MouseButtonPress) {
        TBitmapLayer* under = canvas_->LayerAt(point);
        if (block_ && under != block_)
            DropTextBlock();
        if (mouse->button() == Qt::LeftButton) {
            typeCombo_->hidePopup();
            if (textMode_)
                keyboardEdit_->setFocus();
        }
        if (mouse->modifiers() & Qt::ControlModifier)
            return false;     // the colour read-out
        if (textMode_) {
            if (mouse->button() != Qt::LeftButton)
                return false;
            if (under == safeArea_) {
                // The frame is dragged: the caret keeps its place, hidden until the release.
                caret_->Visible = false;
                canvas_->viewport()->update();
                return false;
            }
            SelectObject(nullptr);
            QPoint topLeft;
            page.LocateCharAt(at.x(), at.y(), topLeft);
            caret_->MoveTo(topLeft);
            caret_->Visible = true;
            caret_->Redraw();
            canvas_->Refresh();
            return false;
        }
        if (mouse->button() == Qt::LeftButton && !block_ && !dynamic_cast<TRubberbandLayer*>(under)) {
            marking_ = true;
            markStart_ = point;
            blokas1_->SetPaste(false);
            blokas1_->setGeometry(QRect(mouse->position().toPoint(), QSize(1, 1)));
            blokas1_->show();
            SelectObject(nullptr);
        }
        return false;
    }

    if (type == QEvent::MouseMove) {
        if (!(mouse->buttons() & Qt::LeftButton))
            return false;
        if (textMode_ && !canvas_->DraggedFrame()) {
            QPoint topLeft;
            page.LocateCharAt(at.x(), at.y(), topLeft);
            caret_->MoveTo(topLeft);
            caret_->Visible = true;
            canvas_->viewport()->update();
        } else if (marking_) {
            const QRectF marked = QRectF(markStart_, point).normalized();
            blokas1_->setGeometry(canvas_->ImageToView(marked.toAlignedRect()));
        }
        return false;
    }

    // Release.
    if (droppedBlock_)
        QTimer::singleShot(0, this, [this] {
            if (droppedBlock_ && canvas_->DraggedFrame() != droppedBlock_) {
                image_.Layers.Delete(droppedBlock_);
                droppedBlock_ = nullptr;
            }
        });
    if (block_ && canvas_->DraggedFrame() == block_) {
        textBlockReleased();
        return false;
    }
    if (canvas_->DraggedFrame() == safeArea_ && mouse->button() == Qt::LeftButton) {
        // After the safe area the designer types on where the caret was.
        if (tool_ == 1) {
            caret_->Visible = true;
            keyboardEdit_->setFocus();
            canvas_->viewport()->update();
        }
        return false;
    }
    if (textMode_ || !marking_)
        return false;
    marking_ = false;
    const QRectF marked = QRectF(markStart_, point).normalized();
    blokas1_->hide();
    if (marked.width() < MinMarking || marked.height() < MinMarking) {
        // A click: the object under the mouse, the frontmost one shown.
        TGrafika* picked = nullptr;
        const QList<TGrafika*> objects = page.Objects();
        for (auto it = objects.crbegin(); it != objects.crend() && !picked; ++it)
            if ((*it)->Visible && PointInRect(at, (*it)->Bounds()))
                picked = *it;
        SelectObject(picked);
        return false;
    }
    // With the insert tool a marking places the chosen object.
    // With the insert tool a marking places the chosen object; with nothing chosen it marks a
    // block as the selection tool does.
    if (tool_ == 2 || (tool_ == 3 && insertTag_ <= 0))
        MakeTextBlock(marked);
    else if (tool_ == 3)
        InsertByMarking(marked.toRect());
    return false;
}
