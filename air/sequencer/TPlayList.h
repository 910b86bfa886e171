// The play-list window: a grid of timed events (run time, file, effect, parameter) that the
// operator edits, saves as a ".seq" file and runs. The rows live in a SequencerList, which the
// grid edits and the run thread reads; the run thread (TRunThread) waits for each row's time,
// writes cuts and transitions into layer 0 and hands takes, GPI takes and crawls back to this
// window, which passes them to the main window's take.
//
// While a run goes on, the rows up to the running one cannot be edited, and the window cannot be
// closed (Exit, New, Open and Clear are disabled). Stop returns at once; the run ends within one
// wait step and the window is told through the end of the run.
#pragma once

#include "air/sequencer/IPlayList.h"
#include "air/sequencer/SequencerList.h"
#include "medialib/forms/FirstActivation.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QTableWidget;
class QTableWidgetItem;
class TMemoryLayer;
class TemporaryPanels;
class LayerQueue;
class TRunThread;
class TTitlePanel;

class TPlayList : public QDialog, public IPlayList {
    Q_OBJECT
public:
    static constexpr int ColNum = 0;
    static constexpr int ColRunTime = 1;
    static constexpr int ColFileName = 2;
    static constexpr int ColEffect = 3;
    static constexpr int ColParameter = 4;
    static constexpr const char* EmptyTime = "00:00:00";
    // The names its file dialogs keep their folders under (DialogFolders.h): "Open..." and
    // "Save As..." of the list, and a row's picture.
    static constexpr const char* ListDialog = "PlayList";
    static constexpr const char* PictureDialog = "PlayListPicture";

    // Queue: the take's layer queue (null: the run thread writes the layer itself).
    // Panels: keeps the hidden panels of row takes past this window (null: this window keeps them).
    TPlayList(QWidget* parent, LayerQueue* Queue = nullptr, TemporaryPanels* Panels = nullptr);
    ~TPlayList() override;

    // IPlayList: sets the list up and shows it modally.
    void Exec(const QString& FileName, TTitlePanel* CurrentLogo, bool RunAtTime,
        std::function<void(QObject*)> Take) override;
    QString FileName() const override { return fileName_; }
    bool RunAtTime() const override;

    // The construction's state without showing the window (Exec calls it).
    void Setup(const QString& FileName, TTitlePanel* LogoPanel, bool RunAtTime);
    std::function<void(QObject*)> OnTake;
    // The output layer the run writes (layer 0 of the program unless a test sets another).
    void SetLayer(TMemoryLayer* Layer) { layer_ = Layer; }

    // Actions.
    void NewActionExecute();
    bool OpenFile(const QString& FileName);
    bool SaveActionExecute();
    bool SaveToFile(const QString& FileName);
    void InsertActionExecute();
    void DeleteActionExecute();
    void ClearActionExecute();
    void RunActionExecute();
    void CopyActionExecute();
    void PasteActionExecute();
    void CutActionExecute();
    void InsActionExecute();
    // A row dragged by its number: data row From moves to row To (1-based); the running row and
    // those before it stay where they are.
    void MoveRow(int From, int To);
    // True when the window may close: nothing unsaved, or the operator chose.
    bool ConfirmSave();

    // State for the window's owner and tests.
    bool IsRunning() const;
    int RunRow() const { return runRow_; }
    const SequencerList& List() const { return list_; }
    SequencerRows GridRows() const;
    QTableWidget* Seka = nullptr;
    QCheckBox* TimeIsRunTime = nullptr;
    QLabel* OnAir = nullptr;
    QLabel* Status = nullptr;
    QAction* NewAction = nullptr;
    QAction* OpenAction = nullptr;
    QAction* SaveAction = nullptr;
    QAction* SaveAsAction = nullptr;
    QAction* ExitAction = nullptr;
    QAction* InsertAction = nullptr;
    QAction* DeleteAction = nullptr;
    QAction* ClearAction = nullptr;
    QAction* RunAction = nullptr;
    QAction* CutAction = nullptr;
    QAction* CopyAction = nullptr;
    QAction* PasteAction = nullptr;
    QAction* InsAction = nullptr;

signals:
    // The run has ended (by itself, by Stop or by an error: Error is then its reason).
    void runEnded(const QString& Error);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void reject() override;

private:
    void buildActions();
    void buildGrid();
    void FormActivate();
    void OpenActionExecute();
    void SaveAsActionExecute();
    void TimeIsRunTimeClick();
    void SekaSelectCell(int Row, int Column);
    void SekaCellChanged(int Row, int Column);
    void SekaContextMenu(const QPoint& Pos);
    void SetRunRow(int Row);
    void runFinished(const QString& Error);
    void setRunning(bool Running);
    void updateCaption();
    void drawOnAir(bool Running);
    void fillGrid(const SequencerRows& Rows);
    void setGridRow(int Row, const SequencerRow& Value);
    SequencerRow gridRow(int Row) const;
    void resetToOneRow();
    void selectCell(int Row, int Column, bool Edit);
    void finishCellEdit();
    int selectedRow() const;
    int dataRows() const;
    void takeFile(const QString& File);
    void takeGpi(int Gpi);
    void crawl(const QString& File, int Speed);
    void paintRunRow();
    // A dialog starts at the current file when it exists, else where the named dialog was last
    // answered (DialogFolders.h).
    QString startFolder(const QString& Current, const char* Dialog) const;
    // Unsaved changes into a recovery copy beside the list's file (once), named in the log.
    void keepRecoveryCopy();

    SequencerList list_;
    std::unique_ptr<TRunThread> runThread_;
    QPointer<TTitlePanel> logoPanel_;
    QPointer<TemporaryPanels> panels_;
    LayerQueue* queue_ = nullptr;
    TMemoryLayer* layer_ = nullptr;
    QString fileName_;
    SequencerRow eventRow_;
    bool hasEventRow_ = false;
    bool recoveryKept_ = false;
    QString editStartText_;
    int runRow_ = 0;
    FirstActivation firstActivation_ {*this, [this] { FormActivate(); }, FirstActivation::OnShow::AtOnce};
    bool filling_ = false;
    int dragFrom_ = 0;
    QMenu* popup_ = nullptr;
};
