// The main window's page files, recent files and projects. The list rules and the project format
// live in editor/files/; the on-air actions are in TForm1OnAir.cpp.
#include "editor/forms/TForm1.h"

#include "editor/canvas/TCanvasView.h"
#include "editor/canvas/TKursor32.h"
#include "editor/canvas/TRubberbandLayer.h"
#include "editor/files/LayerProject.h"
#include "editor/files/OnAirPlan.h"
#include "editor/files/RecentFiles.h"
#include "editor/forms/ActionTable.h"
#include "editor/layers/TLayerManager.h"
#include "editor/panels/TTitlePanel.h"
#include "medialib/forms/TMessageForm.h"
#include "medialib/layers/TMemoryLayer.h"
#include "medialib/pictures/PictureLoader.h"
#include "medialib/settings/DialogFolders.h"
#include "page/model/TFailas.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"
#include "page/model/TUndo.h"
#include "page/render/PageRender.h"
#include "platform/system/StoredText.h"
#include "platform/system/WindowsPath.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QStatusBar>

#include <algorithm>
#include <cstdio>

namespace {

// The filter shared by the project Open and Save dialogs. SaveProjectExecute adds the ".Layer"
// suffix itself when the typed name has none.
const QString ProjectFilter = QStringLiteral("Ombrix Layer File(*.Layer)");

} // namespace

// Builds the File menu's page, project and recent-file items, then Edit's "Clear" and the Options
// "Layer Panel" toggle. Every File item is inserted before exitItem, so the items keep the order
// in which they are inserted and all stand above "Exit".
void TForm1::CreateFileActions()
{
    // The File menu's own items come before "Exit", which the window made first.
    QMenu* file = EditorMenu(QStringLiteral("&File"));
    // On an empty menu exitItem is null, and Qt's insertAction and insertSeparator then append at
    // the end, so the menu is still built.
    QAction* exitItem = file->actions().isEmpty() ? nullptr : file->actions().constFirst();
    using editor::AddActions;
    AddActions(this, file,
               {{"NewFile", "New", QKeySequence(Qt::Key_F6), [this] { NewFileExecute(); }},
                {"LoadFile", "Open...", QKeySequence(Qt::Key_F4), [this] { OpenFileExecute(); }},
                {"SaveFile", "Save...", QKeySequence(Qt::Key_F2), [this] { SaveFileExecute(); }},
                {"SaveFileAs", "Save As...", QKeySequence(Qt::CTRL | Qt::Key_F2), [this] { SaveFileAsExecute(); }}},
               exitItem);
    file->insertSeparator(exitItem);
    AddActions(this, file,
               {{"NewProjectAction", "New Project", {}, [this] { NewProjectExecute(); }},
                {"OpenProjectAction", "Open Project...", {}, [this] { OpenProjectExecute(); }},
                {"SaveProjectAction", "Save Project...", {}, [this] { SaveProjectExecute(); }}},
               exitItem);
    // The separator above the recent items is kept so that SetMenuName can hide it when no recent
    // entry has a caption.
    recentSeparator_ = file->insertSeparator(exitItem);
    recentSeparator_->setObjectName(QStringLiteral("N1"));
    // Makes one action per slot in recentItems_, with tags 1..N. The tag is the 1-based index into
    // settings_.RecentFiles that FileClick reads, so slot k opens entry k-1. The items are made
    // without text; SetMenuName fills them in.
    for (int tag = 1; tag <= int(recentItems_.size()); ++tag) {
        auto* item = new QAction(this);
        connect(item, &QAction::triggered, this, [this, tag] { FileClick(tag); });
        file->insertAction(exitItem, item);
        item->setObjectName(QStringLiteral("File%1").arg(tag));
        item->setData(tag);
        recentItems_[std::size_t(tag - 1)] = item;
    }
    // The closing separator is only added when "Exit" exists. In an appended menu there is nothing
    // below it to separate.
    if (exitItem)
        file->insertSeparator(exitItem);
    // The list comes from the settings, read after the window is made: the menu follows them when
    // it opens.
    connect(file, &QMenu::aboutToShow, this, [this] { SetMenuName(QString()); });
    // An empty name is passed, so the captions are rebuilt from settings_.RecentFiles as they
    // stand. The same call runs again on every aboutToShow.
    SetMenuName(QString());

    EditorMenu(QStringLiteral("&Edit"))->addAction(QStringLiteral("Clear"), this, [this] { MenuClearClick(); });

    // The item starts checked. SetLayerPanelShown keeps the item, the panel and
    // settings_.LayerPanelHidden in step.
    layerPanelItem_ = EditorMenu(QStringLiteral("&Options"))->addAction(QStringLiteral("Layer Panel"));
    layerPanelItem_->setCheckable(true);
    layerPanelItem_->setChecked(true);
    connect(layerPanelItem_, &QAction::triggered, this, [this](bool Checked) { SetLayerPanelShown(Checked); });
}

// ---- Page files ----

void TForm1::warn(const QString& Text)
{
    // While the window is closing for the session, warnings go to stderr and no modal form is
    // opened.
    if (closingForSession_) {
        std::fprintf(stderr, "OmbrixEditor: %s\n", qPrintable(Text));
        return;
    }
    ShowMessageForm(Text, mbOk, QStringLiteral("Warning"), Qt::AlignHCenter, -1, -1, this);
}

// Copies the page's sound fields into the sound controls. The file, browse, loop and test controls
// and the label are enabled only while the page's sound is on.
void TForm1::showSoundSettings()
{
    const TTitle& page = *failas_->Title;
    soundEnable_->setChecked(page.SoundEnabled);
    soundFile_->setText(editor::PageSoundFile(page));
    soundLoop_->setChecked(page.SoundLoop);
    for (QWidget* widget : std::initializer_list<QWidget*> {soundFile_, soundGetFile_, soundLoop_, soundTest_, soundLabel_})
        widget->setEnabled(page.SoundEnabled);
}

// Makes the layer number that a loaded page names the current layer. It returns without a change
// for a number outside ProgramLayers or a slot with no output layer, so the editor stays on its
// current layer. It also returns when that layer is already current.
void TForm1::selectPageLayer(int Number)
{
    // A page names its layer in one byte; only a layer the table has is taken.
    if (!ProgramLayers::isValid(Number) || !OutputLayers[std::size_t(Number)])
        return;
    if (layer_ && layer_->Number() == Number)
        return;
    // cbLayerChange is called directly, so the switch happens whether or not the combo emits a
    // change for this index.
    cbLayer_->setCurrentIndex(Number);
    cbLayerChange(Number);
}

// Brings the editor in line with the page that failas_ has just loaded: layer, caption, sound
// controls, page type, caret, selection, redraw, recent list and undo. Both open paths call it
// only after a successful open.
void TForm1::loadedIntoEditor()
{
    TTitle& page = *failas_->Title;
    selectPageLayer(page.LayerNumber);
    // If selectPageLayer refused the page's number, the page is bound to the layer that is already
    // current.
    page.OutputLayer = layer_;
    SetFileCaption(failas_->FileName);
    showSoundSettings();
    // The clamp keeps the combo's index inside StillPage..CrawlPage. A stored type beyond either
    // end selects that end.
    typeCombo_->setCurrentIndex(std::clamp<int>(page.PageType, TTitle::StillPage, TTitle::CrawlPage));
    QPoint first;
    // The caret starts at the position that LocateCharAt reports for character 0, 0.
    page.LocateCharAt(0, 0, first);
    caret_->MoveTo(first);
    TitleTypeClick(-1);
    // Modified is cleared after the setup steps above, so the freshly opened page counts as
    // unchanged even if one of them touched it.
    page.Modified = false;
    canvas_->setFocus();
    SelectObject(nullptr);
    DropTextBlock();
    missingPicturesNamed_.clear();
    Redraw1Click();
    SetMenuName(failas_->FileName);
    // The undo history is cleared, so no undo level can bring back the page that was there before
    // the open.
    undo_->Clear();
    refreshObjectsWindow();
}

// Opens a named page; the recent list uses it. It returns false when the save question is declined
// or when Open fails. After the question has been answered, the thumbnails are refreshed with the
// earlier file name, whether or not the load succeeded.
bool TForm1::OpenPageFile(const QString& Name)
{
    if (!failas_->AskSaveChanges())
        return false;
    const QString previous = failas_->FileName;
    const bool loaded = failas_->Open(Name, false);
    if (loaded)
        loadedIntoEditor();
    RefreshLayerThumbnails(previous);
    return loaded;
}

// The Open... action. It takes the same steps as OpenPageFile, but hands Open the current file
// name and true.
void TForm1::OpenFileExecute()
{
    if (!failas_->AskSaveChanges())
        return;
    const QString previous = failas_->FileName;
    if (failas_->Open(failas_->FileName, true))
        loadedIntoEditor();
    RefreshLayerThumbnails(previous);
}

// Nothing selected, no text block, an empty page that counts as unchanged; with "Direct Show" the
// layer shows it at once.
void TForm1::clearEditedPage()
{
    // The selection and the text block are dropped before page.Clear() empties the page.
    SelectObject(nullptr);
    DropTextBlock();
    TTitle& page = *failas_->Title;
    page.Clear();
    missingPicturesNamed_.clear();
    // The Objects window's rows pointed at the freed objects.
    refreshObjectsWindow();
    showSoundSettings();
    page.Modified = false;
    ComposeDirectShow();
}

// New page: after the save question it empties the file name and caption, clears the page, puts
// the caret at the safe-area corner (settings_.SafeX, settings_.SafeY) and drops the undo history.
// Declining the question leaves everything as it was.
void TForm1::NewFileExecute()
{
    if (!failas_->AskSaveChanges())
        return;
    const QString previous = failas_->FileName;
    failas_->SetFileName(QString());
    SetFileCaption(QString());
    clearEditedPage();
    // The scroll bars go to 0 and the crawl band follows the cleared page.
    TitleTypeClick(-1);
    caret_->MoveTo(settings_.SafeX, settings_.SafeY);
    Redraw1Click();
    undo_->Clear();
    RefreshLayerThumbnails(previous);
}

// Unlike NewFileExecute, it asks no save question, keeps the undo history and puts the caret at 0,
// 0 rather than at the safe-area corner.
void TForm1::MenuClearClick()
{
    // The file name stays (a later Save overwrites the file with the empty page) and no undo
    // level is taken.
    canvas_->setFocus();
    clearEditedPage();
    // The cleared page is unscrolled: the bars show it.
    resetScrollBars();
    caret_->MoveTo(0, 0);
    Redraw1Click();
}

// After a save: the caption names the file, the panels showing it load it again, and it heads
// the recent list.
void TForm1::pageSaved()
{
    SetFileCaption(failas_->FileName);
    // An empty previous name is passed, since the file name has not changed; only its contents
    // have.
    RefreshLayerThumbnails(QString());
    SetMenuName(failas_->FileName);
}

// The caption, thumbnails and recent list are updated only when the save reports success. The same
// holds for Save As below.
void TForm1::SaveFileExecute()
{
    if (failas_->Save())
        pageSaved();
}

void TForm1::SaveFileAsExecute()
{
    if (failas_->SaveAs())
        pageSaved();
}

// Opens the Tag-th recent file; tags are 1-based. A tag outside the list is ignored. A name that
// no longer exists gives a warning and leaves the page as it is.
void TForm1::FileClick(int Tag)
{
    if (Tag < 1 || Tag > int(settings_.RecentFiles.size()))
        return;
    const QString name = settings_.RecentFiles[std::size_t(Tag - 1)];
    // The check comes before OpenPageFile's save question, so a missing file never leads to the
    // question being asked.
    if (!ombrix::storedFileExists(name)) {
        warn(QStringLiteral("File ") + name + QStringLiteral(" not found!"));
        return;
    }
    // The selection is dropped before the save question. A declined question still leaves nothing
    // selected.
    SelectObject(nullptr);
    OpenPageFile(name);
}

// Puts Name into the recent list through RecentFiles::Add, then rebuilds every recent item from
// the captions. An item with an empty caption is hidden, and the separator shows only when at
// least one item has a caption. captions is indexed for every slot, so Captions must return at
// least recentItems_.size() entries.
void TForm1::SetMenuName(const QString& Name)
{
    editor::RecentFiles::Add(settings_.RecentFiles, Name);
    const auto captions = editor::RecentFiles::Captions(settings_.RecentFiles, ombrix::storedFileExists);
    bool any = false;
    for (std::size_t j = 0; j < recentItems_.size(); ++j) {
        recentItems_[j]->setText(captions[j]);
        recentItems_[j]->setVisible(!captions[j].isEmpty());
        any |= !captions[j].isEmpty();
    }
    recentSeparator_->setVisible(any);
}

// Uses the same 1-based tags as FileClick, and returns null outside 1..size.
QAction* TForm1::RecentItem(int Tag) const
{
    return Tag >= 1 && Tag <= int(recentItems_.size()) ? recentItems_[std::size_t(Tag - 1)] : nullptr;
}

// ---- Projects ----

bool TForm1::SaveProject(const QString& FileName)
{
    // An empty name returns false without writing anything. The project holds one entry per panel
    // whose file exists, giving its layer number and file name; panels without a file are left
    // out. A failed write shows Save's error text through warn and returns false.
    if (FileName.isEmpty())
        return false;
    std::vector<editor::LayerProject::Entry> entries;
    for (const editor::TTitlePanel* panel : panels_)
        if (panel->FileExists())
            entries.push_back({panel->LayerNumber(), panel->Settings().FileName()});
    QString error;
    if (!editor::LayerProject::Save(FileName, entries, &error)) {
        warn(error);
        return false;
    }
    return true;
}

bool TForm1::LoadProject(const QString& FileName, bool Quiet)
{
    std::vector<editor::LayerProject::Entry> entries;
    // Quiet only decides whether the stderr note is written; false is returned either way.
    if (!editor::LayerProject::Load(FileName, entries)) {
        // The open is silent on every error; an asked-for report goes to the log only.
        if (!Quiet)
            std::fprintf(stderr, "OmbrixEditor: %s is no layer project\n", qPrintable(FileName));
        return false;
    }
    // An entry whose Index has no panel is skipped. Panels that no entry names keep their current
    // file.
    for (const editor::LayerProject::Entry& entry : entries) {
        editor::TTitlePanel* panel = LayerPanel(entry.Index);
        if (!panel)
            continue;
        panel->SetFileName(entry.FileName);
        panel->LoadImage();
    }
    return true;
}

// Forgets the project path, both for this session and in the settings, and clears every panel's
// settings. No question is asked first.
void TForm1::NewProjectExecute()
{
    projectFile_.clear();
    settings_.Project.clear();
    for (editor::TTitlePanel* panel : panels_)
        panel->ClearSettings();
}

void TForm1::SaveProjectExecute()
{
    // The last project is the one used in this session, or else the one from the settings. The
    // dialog starts in that project's folder when the file still exists, and otherwise in the
    // folder remembered for ProjectDialog.
    const QString last = projectFile_.isEmpty() ? settings_.Project : projectFile_;
    const QString folder = ombrix::storedFileExists(last) ? QFileInfo(last).absolutePath()
                                        : ombrix::dialogStartFolder(QString::fromLatin1(ProjectDialog));
    QString name = QFileDialog::getSaveFileName(this, QString(), folder, ProjectFilter);
    if (name.isEmpty())
        return;
    // The folder is remembered before the write, so it is kept even if SaveProject then fails.
    ombrix::rememberDialogFolder(QString::fromLatin1(ProjectDialog), name);
    // The suffix is added only when the name has none, so "show" becomes "show.Layer" while
    // "show.txt" keeps its own suffix.
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".Layer");
    // The project path changes only after a successful write.
    if (SaveProject(name))
        projectFile_ = settings_.Project = name;
}

void TForm1::OpenProjectExecute()
{
    const QString last = projectFile_.isEmpty() ? settings_.Project : projectFile_;
    const QString folder = ombrix::storedFileExists(last) ? QFileInfo(last).absolutePath()
                                        : ombrix::dialogStartFolder(QString::fromLatin1(ProjectDialog));
    const QString name = QFileDialog::getOpenFileName(this, QString(), folder, ProjectFilter);
    if (name.isEmpty())
        return;
    ombrix::rememberDialogFolder(QString::fromLatin1(ProjectDialog), name);
    // LoadProject's result is not checked. The path is taken even when the file was no layer
    // project, and with Quiet set no stderr note is written.
    LoadProject(name, true);
    projectFile_ = settings_.Project = name;
}

// ---- The current layer and the panel column ----

void TForm1::cbLayerChange(int Index)
{
    // Returns for an invalid index or an empty slot, leaving the current layer in place.
    if (!ProgramLayers::isValid(Index) || !OutputLayers[std::size_t(Index)])
        return;
    layer_ = OutputLayers[std::size_t(Index)].get();
    // The combo is set only when it differs from Index, so a call that comes from the combo's own
    // change does not set it a second time.
    if (cbLayer_->currentIndex() != Index)
        cbLayer_->setCurrentIndex(Index);
    // The alpha box shows the layer's alpha output only for a valid layer; otherwise it is
    // unchecked.
    cbAlphaLayer_->setChecked(layer_->IsValid() && layer_->GetAlphaOutput() != 0);
    failas_->Title->OutputLayer = layer_;
}

void TForm1::cbAlphaLayerClick(bool Checked)
{
    // The box has no effect while there is no current layer or the current layer is invalid.
    if (layer_ && layer_->IsValid())
        layer_->SetAlphaOutput(Checked ? 1 : 0);
}

void TForm1::SetLayerPanelShown(bool Shown)
{
    // The canvas column takes the room in the window's layout.
    layerPanel_->setVisible(Shown);
    // Setting the check again keeps the menu item right when this is called from somewhere other
    // than the item itself. The hidden state is stored inverted in the settings.
    layerPanelItem_->setChecked(Shown);
    settings_.LayerPanelHidden = !Shown;
}
