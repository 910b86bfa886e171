// The play-list window.
#include "air/sequencer/TPlayList.h"

#include "medialib/forms/OpenDialogs.h"
#include "platform/system/RecoveryCopy.h"

#include "air/panels/TTitlePanel.h"
#include "air/sequencer/SequencerEffect.h"
#include "air/sequencer/TemporaryPanels.h"
#include "air/sequencer/TRunThread.h"
#include "medialib/forms/OpenDialogs.h"
#include "medialib/forms/TMSG_Window.h"
#include "medialib/forms/TMessageForm.h"
#include "medialib/layers/TMemoryLayer.h"
#include "medialib/settings/DialogFolders.h"
#include "platform/system/RecoveryCopy.h"
#include "platform/system/WindowsPath.h"
#include "players/core/TPlayerWindow.h"
#include "players/scroll/TRunScroll.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// Warnings of the window (a crawl that could not be opened, the recovery copy on a forced stop) go
// to this category.
Q_DECLARE_LOGGING_CATEGORY(lcSequencer)

namespace {

// The file types offered by the file-name cell's "..." button.
constexpr const char* PictureFilter
    = "All support files (*.pgw *.tga *.dib *.jpg *.jpeg *.bmp *.psd *.pdd *.emf *.wmf *.tif *.png);;"
      "Ombrix Page (*.pgw);;Windows Bitmaps (*.bmp);;TrueVision images (*.tga);;JPG images (*.jpg *.jpeg);;"
      "Photoshop images (*.psd *.pdd);;Tagged image file format images (*.tif);;Windows metafiles (*.emf *.wmf);;"
      "Portable Netwotk Graphic (*.png)";
// Background of every cell of the running row, set both when a row is filled and when the run row
// moves.
const QColor RunRowColour(0xFF, 0xB0, 0xB0);

// The ".seq" filter of the Open and Save As dialogs.
QString seqFilter()
{
    return QString::fromLatin1(SequencerFile::Filter);
}

// The file-name cell's editor: the name and a "..." button that picks a file.
class FileNameEditor : public QWidget {
public:
    // choose gets the cell's current text and returns the chosen path, empty when the dialog was
    // cancelled; the text changes only for a different, non-empty choice.
    explicit FileNameEditor(QWidget* parent, std::function<QString(const QString&)> choose)
        : QWidget(parent)
        , edit(new QLineEdit(this))
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* button = new QToolButton(this);
        button->setText(QStringLiteral("..."));
        layout->addWidget(edit, 1);
        layout->addWidget(button);
        // Focus given to the editor goes to the line edit, so typing starts in the text at once.
        setFocusProxy(edit);
        edit->setMaxLength(SequencerFile::MaxCellChars);
        connect(button, &QToolButton::clicked, this, [this, choose] {
            const QString chosen = choose(edit->text());
            if (!chosen.isEmpty() && chosen != edit->text())
                edit->setText(chosen);
        });
    }
    // Public so that the delegate reads and writes the text directly.
    QLineEdit* edit;
};

// Gives each column its own editor; editable gets the 1-based row, and a false answer returns no
// editor, which leaves the cell read-only.
class CellDelegate : public QStyledItemDelegate {
public:
    CellDelegate(QObject* parent, std::function<bool(int)> editable, std::function<QString(const QString&)> choose)
        : QStyledItemDelegate(parent)
        , editable_(std::move(editable))
        , choose_(std::move(choose))
    {
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        if (!editable_(index.row() + 1))
            return nullptr;
        switch (index.column()) {
        case TPlayList::ColRunTime: {
            auto* edit = new QLineEdit(parent);
            // The mask fixes the colons and takes digits only; whether the digits form a time of
            // day is checked by SequencerTime::Seconds when the row runs.
            edit->setInputMask(QStringLiteral("99:99:99"));
            return edit;
        }
        case TPlayList::ColFileName:
            return new FileNameEditor(parent, choose_);
        case TPlayList::ColEffect: {
            auto* box = new QComboBox(parent);
            // The same entries as the Effect column's known effects, the first being the " " of no
            // effect.
            box->addItems(SequencerEffect::Names());
            return box;
        }
        case TPlayList::ColParameter: {
            auto* edit = new QLineEdit(parent);
            edit->setMaxLength(SequencerFile::MaxCellChars);
            return edit;
        }
        default:
            return nullptr;
        }
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        const QString text = index.data(Qt::EditRole).toString();
        // dynamic_cast, because FileNameEditor has no Q_OBJECT and qobject_cast needs one; it is
        // tested first since it is a plain QWidget, not a QLineEdit.
        if (auto* file = dynamic_cast<FileNameEditor*>(editor))
            file->edit->setText(text);
        else if (auto* box = qobject_cast<QComboBox*>(editor))
            box->setCurrentIndex(std::max(0, box->findText(text.isEmpty() ? QStringLiteral(" ") : text)));
        else if (auto* edit = qobject_cast<QLineEdit*>(editor))
            edit->setText(index.column() == TPlayList::ColRunTime && text.isEmpty() ? QString::fromLatin1(TPlayList::EmptyTime) : text);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        QString text;
        if (auto* file = dynamic_cast<FileNameEditor*>(editor))
            text = file->edit->text();
        else if (auto* box = qobject_cast<QComboBox*>(editor))
            text = box->currentText().trimmed();
        else if (auto* edit = qobject_cast<QLineEdit*>(editor))
            text = edit->text();
        // setData raises cellChanged, which copies the row into the shared list through
        // SekaCellChanged.
        model->setData(index, text, Qt::EditRole);
    }

private:
    std::function<bool(int)> editable_;
    std::function<QString(const QString&)> choose_;
};

} // namespace

// Without a panel keeper from outside, the window makes its own, owned as a child.
TPlayList::TPlayList(QWidget* parent, LayerQueue* Queue, TemporaryPanels* Panels)
    : QDialog(parent)
    , panels_(Panels)
    , queue_(Queue)
{
    if (!panels_)
        panels_ = new TemporaryPanels(this);
    // The run draws on the first entry of OutputLayers; its size and aspect are read only when Run
    // is pressed.
    layer_ = OutputLayers[0].get();
    setWindowTitle(QStringLiteral("Play List"));
    resize(700, 460);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* menu = new QMenuBar(this);
    auto* toolbar = new QToolBar(this);
    layout->setMenuBar(menu);
    layout->addWidget(toolbar);
    // The actions exist before the menus and the toolbar that list them.
    buildActions();
    QMenu* file = menu->addMenu(QStringLiteral("File"));
    file->addActions({NewAction, OpenAction, SaveAction, SaveAsAction});
    file->addSeparator();
    file->addAction(ExitAction);
    QMenu* edit = menu->addMenu(QStringLiteral("Edit"));
    edit->addActions({InsertAction, DeleteAction, ClearAction});
    edit->addSeparator();
    edit->addActions({CutAction, CopyAction, PasteAction, InsAction});
    menu->addMenu(QStringLiteral("Run"))->addAction(RunAction);
    toolbar->addActions({NewAction, OpenAction, SaveAction, InsertAction, DeleteAction, RunAction});
    TimeIsRunTime = new QCheckBox(QStringLiteral("Run at time"), this);
    toolbar->addWidget(TimeIsRunTime);
    OnAir = new QLabel(this);
    OnAir->setFixedSize(85, 22);
    toolbar->addWidget(OnAir);
    connect(TimeIsRunTime, &QCheckBox::clicked, this, &TPlayList::TimeIsRunTimeClick);

    // The grid is built after the toolbar so it sits below it in the layout, and starts with one
    // empty row.
    buildGrid();
    layout->addWidget(Seka, 1);
    Status = new QLabel(this);
    layout->addWidget(Status);
    // The label starts grey, as when no run is going.
    drawOnAir(false);
    updateCaption();
}

TPlayList::~TPlayList()
{
    // Stops and joins: every wait of the thread watches the stop, so this is short.
    runThread_.reset();
}

void TPlayList::buildActions()
{
    // Every action is added to the dialog as well, so its shortcut works anywhere in this window
    // (WindowShortcut) and not beyond it.
    auto make = [this](const char* text, const char* hint, QKeySequence key, std::function<void()> slot) {
        auto* action = new QAction(QString::fromLatin1(text), this);
        if (hint)
            action->setToolTip(QString::fromLatin1(hint));
        if (!key.isEmpty()) {
            action->setShortcut(key);
            action->setShortcutContext(Qt::WindowShortcut);
        }
        connect(action, &QAction::triggered, this, slot);
        addAction(action);
        return action;
    };
    NewAction = make("New", "New", {}, [this] { NewActionExecute(); });
    OpenAction = make("Open...", "Open", QKeySequence(Qt::Key_F4), [this] { OpenActionExecute(); });
    SaveAction = make("Save", "Save", QKeySequence(Qt::Key_F2), [this] { SaveActionExecute(); });
    SaveAsAction = make("Save As...", "Save As", {}, [this] { SaveAsActionExecute(); });
    ExitAction = make("Exit", "Exit", QKeySequence(Qt::ALT | Qt::Key_X), [this] { close(); });
    InsertAction = make("Insert", "Insert Line", QKeySequence(Qt::CTRL | Qt::Key_Insert), [this] { InsertActionExecute(); });
    DeleteAction = make("Delete", "Delete Line", QKeySequence(Qt::CTRL | Qt::Key_Delete), [this] { DeleteActionExecute(); });
    ClearAction = make("Clear", nullptr, {}, [this] { ClearActionExecute(); });
    RunAction = make("Run", "Run", QKeySequence(Qt::Key_F8), [this] { RunActionExecute(); });
    CutAction = make("Cut", nullptr, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_X), [this] { CutActionExecute(); });
    CopyAction = make("Copy", nullptr, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), [this] { CopyActionExecute(); });
    PasteAction = make("Paste", nullptr, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V), [this] { PasteActionExecute(); });
    InsAction = make("Insert Copied Cells", nullptr, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L), [this] { InsActionExecute(); });
    // Save waits for a change, Delete for a second row, Paste and Insert Copied Cells for a Copy.
    SaveAction->setEnabled(false);
    DeleteAction->setEnabled(false);
    PasteAction->setEnabled(false);
    InsAction->setEnabled(false);

    // Cut and Copy have entries of their own here; Paste and Insert Copied Cells share the
    // actions, so their enabled state follows the menu's.
    popup_ = new QMenu(this);
    popup_->addAction(QStringLiteral("Cut Event"), this, &TPlayList::CutActionExecute);
    popup_->addAction(QStringLiteral("Copy Event"), this, &TPlayList::CopyActionExecute);
    popup_->addAction(PasteAction);
    popup_->addAction(InsAction);
}

void TPlayList::buildGrid()
{
    // Five columns, the first ("Num") showing the 1-based row number and never editable.
    Seka = new QTableWidget(1, 5, this);
    Seka->setObjectName(QStringLiteral("Seka"));
    Seka->setHorizontalHeaderLabels({QStringLiteral("Num"), QStringLiteral("Run Time"), QStringLiteral("File Name"),
        QStringLiteral("Effect"), QStringLiteral("Parameter")});
    const int widths[] = {40, 80, 336, 100, 100};
    for (int c = 0; c < 5; ++c)
        Seka->setColumnWidth(c, widths[c]);
    Seka->verticalHeader()->hide();
    Seka->verticalHeader()->setDefaultSectionSize(20);
    Seka->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Seka->setSelectionMode(QAbstractItemView::SingleSelection);
    Seka->setTabKeyNavigation(true);
    // An editor opens as soon as a cell becomes current; selectCell switches this off for a moment
    // when it must select without editing.
    Seka->setEditTriggers(QAbstractItemView::AllEditTriggers);
    Seka->setStyleSheet(QStringLiteral("QTableWidget { selection-background-color: #b0ffb0; selection-color: black; }"));
    // Only rows after the running row can be edited; with no run (runRow_ 0) every row can.
    Seka->setItemDelegate(new CellDelegate(
        Seka, [this](int row) { return row > runRow_; },
        [this](const QString& current) {
            // Starts at the cell's file when that exists, else at the folder last used for
            // pictures, and remembers the folder of a choice.
            const QString chosen = QFileDialog::getOpenFileName(
                this, QStringLiteral("Open"), startFolder(current, PictureDialog), QString::fromLatin1(PictureFilter));
            if (!chosen.isEmpty())
                ombrix::rememberDialogFolder(QString::fromLatin1(PictureDialog), chosen);
            return chosen;
        }));
    Seka->setContextMenuPolicy(Qt::CustomContextMenu);
    // The viewport's mouse presses and releases are watched to drag rows by their number.
    Seka->viewport()->installEventFilter(this);
    // The grid counts rows from 0; every handler here gets them from 1.
    connect(Seka, &QTableWidget::currentCellChanged, this, [this](int row, int column) { SekaSelectCell(row + 1, column); });
    connect(Seka, &QTableWidget::cellChanged, this, [this](int row, int column) { SekaCellChanged(row + 1, column); });
    connect(Seka, &QWidget::customContextMenuRequested, this, &TPlayList::SekaContextMenu);
    // An empty list still shows one row with the empty run time.
    fillGrid({});
}

void TPlayList::Exec(const QString& FileName, TTitlePanel* CurrentLogo, bool RunAtTime,
    std::function<void(QObject*)> Take)
{
    // The file name and mode are set before the modal loop starts.
    Setup(FileName, CurrentLogo, RunAtTime);
    OnTake = std::move(Take);
    exec();
}

void TPlayList::Setup(const QString& FileName, TTitlePanel* LogoPanel, bool RunAtTime)
{
    fileName_ = FileName;
    logoPanel_ = LogoPanel;
    TimeIsRunTime->setChecked(RunAtTime);
    updateCaption();
}

bool TPlayList::RunAtTime() const
{
    return TimeIsRunTime->isChecked();
}

void TPlayList::FormActivate()
{
    // Only when Claim succeeds is the list file loaded and the first cell selected.
    if (!firstActivation_.Claim())
        return;
    // The stored name is turned into a local path and loaded only when that is an existing file.
    if (!fileName_.isEmpty() && QFileInfo(ombrix::localPathFromStored(fileName_)).isFile())
        OpenFile(fileName_);
    selectCell(1, ColRunTime, true);
    // Delete needs at least two rows, so the last row cannot be removed.
    DeleteAction->setEnabled(dataRows() >= 2);
}

// ---- grid -----------------------------------------------------------------------------------

int TPlayList::dataRows() const
{
    // fillGrid keeps at least one row, so this is 1 or more after construction.
    return Seka->rowCount();
}

int TPlayList::selectedRow() const
{
    // 0 when no cell is current (the grid gives -1).
    return Seka->currentRow() + 1;
}

SequencerRow TPlayList::gridRow(int Row) const
{
    // Cells without an item read as empty; text is trimmed as the file reader trims it.
    auto text = [this, Row](int column) {
        const QTableWidgetItem* item = Seka->item(Row - 1, column);
        return item ? item->text().trimmed() : QString();
    };
    return {text(ColRunTime), text(ColFileName), text(ColEffect), text(ColParameter)};
}

SequencerRows TPlayList::GridRows() const
{
    SequencerRows rows;
    for (int r = 1; r <= dataRows(); ++r)
        rows.push_back(gridRow(r));
    return rows;
}

void TPlayList::setGridRow(int Row, const SequencerRow& Value)
{
    // While filling_ is set, the cellChanged raised by setText neither writes back to the list nor
    // enables Save; the old value is restored so that a fill inside fillGrid keeps it set.
    const bool wasFilling = filling_;
    filling_ = true;
    const QString cells[5] = {QString::number(Row), Value.RunTime, Value.FileName, Value.Effect, Value.Parameter};
    for (int c = 0; c < 5; ++c) {
        QTableWidgetItem* item = Seka->item(Row - 1, c);
        if (!item) {
            item = new QTableWidgetItem;
            // The number cell is enabled only: not selectable, not editable.
            if (c == ColNum)
                item->setFlags(Qt::ItemIsEnabled);
            Seka->setItem(Row - 1, c, item);
        }
        item->setText(cells[c]);
        item->setBackground(Row == runRow_ ? QBrush(RunRowColour) : QBrush());
    }
    filling_ = wasFilling;
}

void TPlayList::fillGrid(const SequencerRows& Rows)
{
    filling_ = true;
    // An empty list becomes one row with the empty run time, and the shared list gets the same
    // rows, so grid and list always agree in row count.
    SequencerRows rows = Rows;
    if (rows.empty())
        rows.push_back({QString::fromLatin1(EmptyTime), {}, {}, {}});
    // Extra rows are dropped, new ones created; items of kept rows are reused and their text
    // replaced.
    Seka->setRowCount(int(rows.size()));
    for (int r = 1; r <= int(rows.size()); ++r)
        setGridRow(r, rows[std::size_t(r - 1)]);
    list_.SetRows(rows);
    filling_ = false;
}

void TPlayList::resetToOneRow()
{
    // Leaves the current cell first, which ends an open editor before the rows are replaced.
    Seka->setCurrentCell(-1, -1);
    fillGrid({});
}

void TPlayList::selectCell(int Row, int Column, bool Edit)
{
    // A row outside the grid is ignored.
    if (Row < 1 || Row > dataRows())
        return;
    // The grid opens the editor of a cell that becomes current (its edit triggers); without Edit
    // the cell is selected with no editor open.
    const auto triggers = Seka->editTriggers();
    // Without Edit, the edit triggers are off while the cell becomes current and restored right
    // after.
    if (!Edit)
        Seka->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Seka->setCurrentCell(Row - 1, Column);
    Seka->setEditTriggers(triggers);
}

void TPlayList::finishCellEdit()
{
    // Moving the current cell away commits an open editor's text into its cell.
    const int row = Seka->currentRow();
    const int column = Seka->currentColumn();
    // With no cell current (row -1) the grid is only left without a current cell.
    Seka->setCurrentCell(-1, -1);
    if (row >= 0)
        Seka->setCurrentCell(row, column);
}

void TPlayList::SekaSelectCell(int Row, int Column)
{
    // Clicks in the Num column (column 0) change nothing here.
    if (Row < 1 || Column < 1)
        return;
    // Insert and Delete work only below the running row.
    const bool after = runRow_ < Row;
    InsertAction->setEnabled(after);
    DeleteAction->setEnabled(after);
    const QTableWidgetItem* item = Seka->item(Row - 1, Column);
    // The text before editing, compared in SekaCellChanged to tell a real change.
    editStartText_ = item ? item->text() : QString();
}

void TPlayList::SekaCellChanged(int Row, int Column)
{
    // Changes made while filling, and the number column, are not edits.
    if (filling_ || Column == ColNum || Row < 1)
        return;
    const SequencerRow value = gridRow(Row);
    list_.SetRow(Row, value);
    const QTableWidgetItem* item = Seka->item(Row - 1, Column);
    // Retyping the same text copies the row to the list but leaves Save as it was.
    if (item && item->text() != editStartText_)
        SaveAction->setEnabled(true);
}

void TPlayList::MoveRow(int From, int To)
{
    // The running row and those before it stay where they are.
    if (From == To || (runRow_ > 0 && (From <= runRow_ || To <= runRow_)))
        return;
    // The rows come from the grid and go back through fillGrid, which renumbers them and copies
    // them into the shared list.
    SequencerRows rows = GridRows();
    if (From < 1 || To < 1 || From > int(rows.size()) || To > int(rows.size()))
        return;
    // Example: From 5, To 2: row 5 is taken out and put at index 1, so it becomes row 2 and old
    // rows 2..4 become 3..5.
    const SequencerRow moved = rows[std::size_t(From - 1)];
    rows.erase(rows.begin() + (From - 1));
    rows.insert(rows.begin() + (To - 1), moved);
    fillGrid(rows);
    // The moved row is selected at its new place without opening an editor.
    selectCell(To, ColFileName, false);
    SaveAction->setEnabled(true);
}

bool TPlayList::eventFilter(QObject* Watched, QEvent* Event)
{
    // A row is dragged by its number: pressed in the "Num" column and released over another row.
    if (Watched == Seka->viewport()
        && (Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::MouseButtonRelease)) {
        // Every press clears the drag start; only a left press on a number while no run goes
        // starts a drag.
        auto* mouse = static_cast<QMouseEvent*>(Event);
        const QModelIndex index = Seka->indexAt(mouse->position().toPoint());
        const int row = index.isValid() ? index.row() + 1 : 0;
        if (Event->type() == QEvent::MouseButtonPress) {
            dragFrom_ = 0;
            if (row > 0 && index.column() == ColNum) {
                if (mouse->button() == Qt::LeftButton && !IsRunning())
                    dragFrom_ = row;
                // A right press on a number of an editable row selects its file name, so the
                // context menu acts on that row.
                if (mouse->button() == Qt::RightButton && row > runRow_)
                    selectCell(row, ColFileName, false);
            }
        } else {
            const int from = dragFrom_;
            dragFrom_ = 0;
            // A release over another row moves the dragged row there, and the release is consumed
            // so the grid does not act on it.
            if (from > 0 && row > 0 && row != from) {
                MoveRow(from, row);
                return true;
            }
            // A click on the number of an editable row selects its file-name cell with no editor
            // open.
            if (row > runRow_ && index.column() == ColNum)
                selectCell(row, ColFileName, false);
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

void TPlayList::SekaContextMenu(const QPoint& Pos)
{
    const QModelIndex index = Seka->indexAt(Pos);
    // The menu opens only over the number of a row after the running row.
    if (!index.isValid() || index.column() != ColNum || index.row() + 1 <= runRow_)
        return;
    Seka->setCurrentCell(index.row(), ColFileName);
    popup_->popup(Seka->viewport()->mapToGlobal(Pos));
}

void TPlayList::paintRunRow()
{
    const bool wasFilling = filling_;
    // Setting a background raises cellChanged as well; filling_ keeps that from counting as an
    // edit.
    filling_ = true;
    for (int r = 1; r <= dataRows(); ++r)
        for (int c = 0; c < 5; ++c)
            if (QTableWidgetItem* item = Seka->item(r - 1, c))
                item->setBackground(r == runRow_ ? QBrush(RunRowColour) : QBrush());
    filling_ = wasFilling;
}

void TPlayList::SetRunRow(int Row)
{
    runRow_ = Row;
    const int selected = selectedRow();
    // Insert and Delete stay enabled only when the selected row lies below the running row.
    InsertAction->setEnabled(Row < selected);
    DeleteAction->setEnabled(Row < selected);
    // When the selection is at or above the running row and a row follows it, the current cell
    // moves to the next row: the 0-based index Row is the 1-based row Row + 1; the column stays
    // off Num.
    if (Row > 0 && selected <= Row && Row < dataRows())
        Seka->setCurrentCell(Row, std::max(1, Seka->currentColumn()));
    paintRunRow();
}

// ---- file actions ---------------------------------------------------------------------------

void TPlayList::updateCaption()
{
    // The caption ends with the stored file name, empty for a new list.
    setWindowTitle(QStringLiteral("Play List.  ") + fileName_);
}

QString TPlayList::startFolder(const QString& Current, const char* Dialog) const
{
    // An existing file is given to the dialog as its start; otherwise the folder remembered under
    // Dialog is.
    const QString local = ombrix::localPathFromStored(Current);
    if (!Current.isEmpty() && QFileInfo(local).isFile())
        return local;
    return ombrix::dialogStartFolder(QString::fromLatin1(Dialog));
}

bool TPlayList::ConfirmSave()
{
    // An enabled Save action is the sign of unsaved changes; without them nothing is asked.
    if (!SaveAction->isEnabled())
        return true;
    const int answer = ShowMessageForm(
        QStringLiteral("Save changes to ") + QFileInfo(fileName_).fileName() + QStringLiteral(" ?"), mbYesNoCancel,
        QStringLiteral("Warning"), Qt::AlignHCenter, -1, -1, this);
    // Yes goes on only when the save succeeds, No goes on without saving, Cancel (any other
    // answer) stops.
    if (answer == mrYes)
        return SaveActionExecute();
    return answer == mrNo;
}

void TPlayList::NewActionExecute()
{
    if (!ConfirmSave())
        return;
    // Unsaved changes are settled before the name and the rows are cleared.
    fileName_.clear();
    updateCaption();
    ClearActionExecute();
}

void TPlayList::OpenActionExecute()
{
    if (!ConfirmSave())
        return;
    const QString chosen
        = QFileDialog::getOpenFileName(this, QStringLiteral("Open"), startFolder(fileName_, ListDialog), seqFilter());
    if (chosen.isEmpty())
        return;
    // The folder of the chosen list is remembered for the next Open or Save As.
    ombrix::rememberDialogFolder(QString::fromLatin1(ListDialog), chosen);
    OpenFile(chosen);
}

bool TPlayList::OpenFile(const QString& FileName)
{
    // A list cannot be replaced while it runs.
    if (IsRunning())
        return false;
    Seka->setCurrentCell(-1, -1); // ends the cell edit in progress
    const SequencerFile::LoadResult loaded = SequencerFile::Load(ombrix::localPathFromStored(FileName));
    // A failed load keeps the current rows and file name.
    if (!loaded.Ok) {
        ShowMessageForm(loaded.Error, mbOk, QStringLiteral("Warning"), Qt::AlignHCenter, -1, -1, this);
        return false;
    }
    fileName_ = FileName;
    updateCaption();
    // An empty file gives the single empty row, since fillGrid is then not called with its rows.
    resetToOneRow();
    if (!loaded.Rows.empty())
        fillGrid(loaded.Rows);
    if (loaded.Truncated)
        Status->setText(QStringLiteral("Only the first %1 rows of %2 were loaded").arg(SequencerFile::MaxRows).arg(FileName));
    selectCell(1, ColFileName, true);
    // The grid now matches the file, so there is nothing to save.
    SaveAction->setEnabled(false);
    DeleteAction->setEnabled(dataRows() >= 2);
    return true;
}

bool TPlayList::SaveActionExecute()
{
    if (fileName_.isEmpty()) {
        SaveAsActionExecute();
        // A list without a name goes through Save As; success is read from the Save action, which
        // SaveToFile disables, so a cancelled dialog gives false.
        return !SaveAction->isEnabled();
    }
    return SaveToFile(fileName_);
}

bool TPlayList::SaveToFile(const QString& FileName)
{
    // An open editor's text is put in the grid before the grid's rows are written.
    finishCellEdit();
    QString error;
    if (!SequencerFile::Save(ombrix::localPathFromStored(FileName), GridRows(), &error)) {
        ShowMessageForm(error, mbOk, QStringLiteral("Warning"), Qt::AlignHCenter, -1, -1, this);
        return false;
    }
    // The name changes only after a successful save.
    fileName_ = FileName;
    updateCaption();
    SaveAction->setEnabled(false);
    return true;
}

void TPlayList::SaveAsActionExecute()
{
    QString chosen
        = QFileDialog::getSaveFileName(this, QStringLiteral("Save As"), startFolder(fileName_, ListDialog), seqFilter());
    if (chosen.isEmpty())
        return;
    // A name with no suffix gets ".seq": "list" becomes "list.seq".
    if (QFileInfo(chosen).suffix().isEmpty())
        chosen += QStringLiteral(".") + QString::fromLatin1(SequencerFile::Extension);
    ombrix::rememberDialogFolder(QString::fromLatin1(ListDialog), chosen);
    SaveToFile(chosen);
}

// ---- edit actions ---------------------------------------------------------------------------

void TPlayList::InsertActionExecute()
{
    // The new row goes below the selected row, or below the running row when that comes later:
    // selected 2 and running row 4 insert row 5.
    const int after = std::max(selectedRow(), runRow_);
    if (after < runRow_ || dataRows() >= SequencerFile::MaxRows)
        return;
    SequencerRows rows = GridRows();
    SequencerRow empty;
    empty.RunTime = QString::fromLatin1(EmptyTime);
    // The index is capped at the row count, so the row is appended when after is the last row.
    rows.insert(rows.begin() + std::min<int>(after, int(rows.size())), empty);
    fillGrid(rows);
    selectCell(after + 1, ColRunTime, true);
    SaveAction->setEnabled(true);
    DeleteAction->setEnabled(true);
}

void TPlayList::DeleteActionExecute()
{
    const int selected = selectedRow();
    // Nothing at or before the running row goes.
    if (selected <= runRow_)
        return;
    SequencerRows rows = GridRows();
    // With two or more rows after the running row the selected one is removed; otherwise the one
    // row after the running row is blanked, so the grid keeps a row to edit.
    if (dataRows() > runRow_ + 1 && selected >= 1 && selected <= dataRows()) {
        rows.erase(rows.begin() + (selected - 1));
        fillGrid(rows);
        // The selection stays at the same number, or moves to the new last row when the last was
        // removed.
        selectCell(std::min(selected, dataRows()), std::max(1, Seka->currentColumn()), false);
    } else {
        const int row = runRow_ + 1;
        if (row <= int(rows.size()))
            rows[std::size_t(row - 1)] = {QString::fromLatin1(EmptyTime), {}, {}, {}};
        fillGrid(rows);
    }
    SaveAction->setEnabled(true);
}

void TPlayList::ClearActionExecute()
{
    // Clearing is refused while a run reads the rows.
    if (IsRunning())
        return;
    resetToOneRow();
    selectCell(1, ColFileName, true);
    SaveAction->setEnabled(false);
    DeleteAction->setEnabled(false);
}

void TPlayList::CopyActionExecute()
{
    const int row = selectedRow();
    if (row < 1 || row > dataRows())
        return;
    // A copy of the row, kept until the next Copy or Cut.
    eventRow_ = gridRow(row);
    hasEventRow_ = true;
    PasteAction->setEnabled(true);
    InsAction->setEnabled(true);
}

void TPlayList::PasteActionExecute()
{
    const int row = selectedRow();
    // Only a row after the running row can be overwritten.
    if (!hasEventRow_ || row <= runRow_ || row > dataRows())
        return;
    setGridRow(row, eventRow_);
    // setGridRow fills under filling_, so the shared list is updated here directly.
    list_.SetRow(row, eventRow_);
}

void TPlayList::CutActionExecute()
{
    // The row is copied first, so Paste can put it back even when Delete only blanks it.
    CopyActionExecute();
    DeleteActionExecute();
}

void TPlayList::InsActionExecute()
{
    // Insert selects the new empty row, so Paste fills that row.
    InsertActionExecute();
    PasteActionExecute();
}

void TPlayList::TimeIsRunTimeClick()
{
    // Only the header changes; the mode is read from the check box when Run is pressed.
    Seka->setHorizontalHeaderItem(
        ColRunTime, new QTableWidgetItem(TimeIsRunTime->isChecked() ? QStringLiteral("Run at time") : QStringLiteral("Run time")));
}

// ---- run ------------------------------------------------------------------------------------

bool TPlayList::IsRunning() const
{
    // Running from Run until runFinished resets the thread.
    return runThread_ != nullptr;
}

void TPlayList::drawOnAir(bool Running)
{
    QPixmap picture(85, 22);
    // Red with white text while running, grey with light grey text otherwise.
    picture.fill(Running ? QColor(Qt::red) : QColor(Qt::gray));
    QPainter painter(&picture);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(16);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Running ? QColor(Qt::white) : QColor(0xC0, 0xC0, 0xC0));
    painter.drawText(QRect(15, -1, 70, 23), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("OnAir"));
    painter.end();
    OnAir->setPixmap(picture);
}

void TPlayList::setRunning(bool Running)
{
    RunAction->setText(Running ? QStringLiteral("Stop") : QStringLiteral("Run"));
    RunAction->setToolTip(Running ? QStringLiteral("Stop") : QStringLiteral("Run"));
    // Open, Exit, New and Clear would replace the rows or close the window, so they wait for the
    // end of the run.
    for (QAction* action : {OpenAction, ExitAction, NewAction, ClearAction})
        action->setEnabled(!Running);
    drawOnAir(Running);
}

void TPlayList::RunActionExecute()
{
    // An open editor's text reaches the grid before the rows are handed to the run.
    finishCellEdit();
    if (runThread_) {
        // Stop: the thread ends within one wait step and reports through runFinished.
        // Until the end of the run arrives a second press has nothing to stop.
        RunAction->setEnabled(false);
        runThread_->Stop();
        return;
    }
    Status->clear();
    // The run thread reads the shared list, not the grid, so it gets the grid's rows now.
    list_.SetRows(GridRows());
    TRunThread::Settings settings;
    settings.RunAtTime = TimeIsRunTime->isChecked();
    settings.Layer = layer_;
    settings.Queue = queue_;
    // Width, height and aspect are taken only from a valid layer; otherwise the defaults of
    // Settings stay.
    if (layer_ && layer_->IsValid()) {
        settings.Width = layer_->GetWidth();
        settings.Height = layer_->GetHeight();
        settings.Wide16x9 = layer_->GetAspectRatio() != 0;
    }
    if (logoPanel_) {
        settings.LogoFile = logoPanel_->Settings().FileName();
        settings.LogoX = logoPanel_->Settings().X();
        settings.LogoY = logoPanel_->Settings().Y();
    }
    TRunThread::Hooks hooks;
    hooks.Take = [this](const QString& file) { takeFile(file); };
    hooks.Gpi = [this](int gpi) { takeGpi(gpi); };
    hooks.Crawl = [this](const QString& file, int speed) { crawl(file, speed); };
    hooks.RowStarted = [this](int row) {
        // A row start that arrives after runFinished has reset the thread no longer moves the run
        // row.
        if (runThread_)
            SetRunRow(row);
    };
    hooks.RowsChanged = [this] {
        // Only the run-time cells are copied back from the list (a Go To moves them), under
        // filling_ so that this counts as no edit.
        const SequencerRows rows = list_.Rows();
        for (int r = 1; r <= std::min<int>(int(rows.size()), dataRows()); ++r) {
            const bool was = filling_;
            filling_ = true;
            if (QTableWidgetItem* item = Seka->item(r - 1, ColRunTime))
                item->setText(rows[std::size_t(r - 1)].RunTime);
            filling_ = was;
        }
    };
    hooks.Ended = [this](const QString& error) { runFinished(error); };
    // The run was started by the operator but goes on by itself: a row that did not air is told
    // in a notice that closes itself (kept by the main window, so it stays when the list is
    // closed), and stays in the status line.
    hooks.NotOnAir = [this](const QString& text) {
        Status->setText(text);
        ShowTimedNotice(text, TimedNoticeMs, parentWidget() ? parentWidget() : this);
    };
    // The thread is created with all hooks set and started only after the buttons show the running
    // state.
    runThread_ = std::make_unique<TRunThread>(list_, std::move(settings), std::move(hooks), this);
    setRunning(true);
    runThread_->Start();
}

void TPlayList::runFinished(const QString& Error)
{
    runThread_.reset(); // the thread has left its loop: the join is immediate
    // Run was disabled by the Stop press; it is usable again now.
    RunAction->setEnabled(true);
    // Row 0 clears the highlight and makes every row editable again.
    SetRunRow(0);
    setRunning(false);
    if (!Error.isEmpty())
        Status->setText(QStringLiteral("The run ended: ") + Error);
    // Any error is given on with the signal; an empty error is a normal end.
    emit runEnded(Error);
}

void TPlayList::takeFile(const QString& File)
{
    if (!OnTake)
        return;
    // A hidden panel on layer 0 stands for the row; the main window takes it like a store panel.
    auto* panel = new TTitlePanel(nullptr, 142, 107, false, 0, QString(), QString(), false, IsOutputSD16x9());
    // The panel is never shown; it only carries the file and the on-air flag to the take.
    panel->setAttribute(Qt::WA_DontShowOnScreen);
    auto* unchecked = new QCheckBox(panel);
    unchecked->setChecked(false);
    panel->SetConfirmBox(unchecked);
    panel->Settings().SetFileName(File);
    panel->Settings().SetOnAir(true);
    // The players open before the take are noted, so that those the take opened can be told apart.
    const std::vector<TPlayerWindow*> before = OpenPlayers();
    OnTake(panel);
    std::vector<TPlayerWindow*> opened;
    for (TPlayerWindow* player : OpenPlayers())
        if (std::find(before.begin(), before.end(), player) == before.end())
            opened.push_back(player);
    // The panel and the players its take opened go to the panel keeper.
    panels_->Keep(panel, std::move(opened));
}

void TPlayList::takeGpi(int Gpi)
{
    // OnTake receives the window itself, whose Tag property carries the GPI number.
    setProperty("Tag", Gpi);
    if (OnTake)
        OnTake(this);
}

void TPlayList::crawl(const QString& File, int Speed)
{
    // A crawl that does not open is only logged; the run goes on.
    if (!OpenCrawlPlayer(File, -1, 0, Speed, false))
        qCWarning(lcSequencer, "%s: the crawl could not be opened", qUtf8Printable(File));
}

// ---- closing --------------------------------------------------------------------------------

void TPlayList::reject()
{
    // The program ends for a stop request: nobody answers, so unsaved changes go into a recovery
    // copy and the list closes, running or not.
    if (ombrix::dialogsRefused()) {
        // Unsaved changes are saved into a recovery copy before the window closes.
        keepRecoveryCopy();
        QDialog::reject();
        return;
    }
    // Exit, Escape and the title bar's close all end here (a dialog's close is a reject): a
    // running list cannot be closed, and unsaved changes are asked about first.
    if (IsRunning() || !ConfirmSave())
        return;
    // Reached only when no run goes and any unsaved changes were saved or dropped.
    QDialog::reject();
}

void TPlayList::keepRecoveryCopy()
{
    // Only unsaved changes are kept, and only once.
    if (!SaveAction->isEnabled() || recoveryKept_)
        return;
    recoveryKept_ = true;
    finishCellEdit();
    const QString shown = fileName_.isEmpty() ? QStringLiteral("Untitled") : fileName_;
    // The copy's name is derived from the list's own path, the folder remembered for lists and
    // "Untitled.seq" for a list with no name.
    const QString copy = ombrix::recoveryCopyPath(ombrix::localPathFromStored(fileName_),
        ombrix::dialogStartFolder(QString::fromLatin1(ListDialog)),
        QStringLiteral("Untitled.") + QString::fromLatin1(SequencerFile::Extension));
    // This message stands when no recovery name is free, since Save is then not tried and does not
    // set the error.
    QString error = QStringLiteral("every recovery copy's name is taken");
    if (!copy.isEmpty() && SequencerFile::Save(copy, GridRows(), &error))
        qCWarning(lcSequencer, "the program stops; the unsaved changes to %s are kept in %s", qUtf8Printable(shown),
            qUtf8Printable(copy));
    else
        qCWarning(lcSequencer, "the program stops; the unsaved changes to %s could not be kept: %s",
            qUtf8Printable(shown), qUtf8Printable(error));
}
