// The main window's object commands, field changes and small dialogs. The arithmetic of each
// command lives in editor/commands and the dialogs' values in editor/dialogs and page/dialogs;
// this file opens the dialogs and hands their results to the page.
#include "editor/forms/TForm1.h"

#include "editor/canvas/AlphaPatterns.h"
#include "editor/commands/FieldCommands.h"
#include "editor/commands/ObjectCommands.h"
#include "editor/dialogs/TFieldSource.h"
#include "editor/dialogs/TForm2.h"
#include "editor/dialogs/TForm20.h"
#include "editor/dialogs/TForm5.h"
#include "editor/dialogs/TKeyHelp.h"
#include "editor/dialogs/TOptions.h"
#include "editor/dialogs/TSetSpeed.h"
#include "editor/dialogs/TdSetup.h"
#include "editor/forms/ActionTable.h"
#include "editor/layers/TLayerManager.h"
#include "medialib/layers/TMemoryLayer.h"
#include "medialib/settings/DialogFolders.h"
#include "page/dialogs/FieldChangeValues.h"
#include "page/dialogs/FieldSetupValues.h"
#include "page/dialogs/TChangeFieldForm.h"
#include "page/dialogs/TClockForm.h"
#include "page/dialogs/TFieldSetup.h"
#include "page/dialogs/TRectangleSetup.h"
#include "page/fields/FieldType.h"
#include "page/model/TFailas.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"
#include "page/model/TUndo.h"
#include "page/objects/TClock.h"
#include "page/objects/TRoundedRectangle.h"
#include "platform/system/StoredText.h"
#include "platform/system/ProgramStart.h"
#include "platform/system/Registry.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QCursor>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

namespace {

// Filter for the video open dialog; Qt's ";;" separates two entries, so the second still lets any
// file be picked.
constexpr const char* VideoFilesFilter = "Video (*.avi *.mov *.mp4 *.mpg *.mpeg *.mkv *.tga *.png);;Any File (*)";

// Converts the object's stored FileName to a QString through ombrix::storedToUnicode; the open
// dialogs use it as their start path and ExploreClick passes it to the external program.
QString storedName(const TGrafika& object)
{
    return ombrix::storedToUnicode(object.FileName);
}

// "Mixing Level": a track bar over the master alpha that acts at once, as a percentage.
bool runMixingLevel(QWidget* parent, std::uint8_t start, const std::function<void(std::uint8_t)>& onChange)
{
    // The dialog lives on the stack and is the parent of every widget made below, so all of them
    // are freed when the function returns.
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Mixing Level"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(&dialog);
    auto* bar = new QSlider(Qt::Horizontal, &dialog);
    bar->setRange(0, 255);
    bar->setValue(start);
    // Shows the level as a rounded percentage of 255: 255 gives 100 %, 128 gives lrint(50.2) = 50
    // %, and std::min keeps the text at 100 or less.
    const auto show = [label](int level) {
        label->setText(QStringLiteral("%1 %").arg(std::min(100, int(std::lrint(level * 100.0 / 255)))));
    };
    show(start);
    // Each move of the bar calls onChange at once, so the caller sees every level before OK or
    // Cancel; putting the old level back on Cancel is left to the caller.
    QObject::connect(bar, &QSlider::valueChanged, &dialog, [show, onChange](int level) {
        show(level);
        onChange(std::uint8_t(level));
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(label);
    layout->addWidget(bar);
    layout->addWidget(buttons);
    dialog.adjustSize();
    // adjustSize runs first so width and height are final, then the dialog is centred on the mouse
    // pointer.
    dialog.move(QCursor::pos() - QPoint(dialog.width() / 2, dialog.height() / 2));
    // True only for OK; Cancel or closing the window gives false.
    return dialog.exec() == QDialog::Accepted;
}

} // namespace

// Builds the popup and main-menu actions and wires each to a handler below; state shown in menus
// (checks, visibility, enabling) is set in aboutToShow handlers each time a menu opens, not kept
// in sync as it changes.
void TForm1::CreateCommandActions()
{
    using editor::AddActions;
    QMenu* objects = PopupMenu(QStringLiteral("ObjectsMenu"));
    QMenu* box = PopupMenu(QStringLiteral("BoxMenu"));
    QMenu* video = PopupMenu(QStringLiteral("VideoMenu"));
    QMenu* clock = PopupMenu(QStringLiteral("ClockMenu"));
    QMenu* field = PopupMenu(QStringLiteral("FieldMenu"));
    QMenu* sel = PopupMenu(QStringLiteral("SelMenu"));

    // One action object is added to both the Objects and Video menus, so its check state is set
    // from the selection whenever either menu opens.
    action16x9_ = new QAction(QStringLiteral("Aspect Ratio 16x9"), this);
    action16x9_->setObjectName(QStringLiteral("Action16x9"));
    action16x9_->setCheckable(true);
    connect(action16x9_, &QAction::triggered, this, [this] { Action16x9Execute(); });

    // These rows are reused in several menus; each AddActions call makes its own actions from
    // them.
    const editor::ActionRow sizePosition {"", "Size && Position...", {}, [this] { SizePositionClick(); }};
    const editor::ActionRow mixingLevel {"", "Mixing Level...", {}, [this] { MixingLevelClick(); }};
    const editor::ActionRow objectOptions {"", "&Options...", {}, [this] { ObjectOptionsClick(); }};

    AddActions(this, objects, {{"", "&Load...", {}, [this] { ObjectLoadClick(); }}, sizePosition});
    QMenu* drawMode = objects->addMenu(QStringLiteral("Draw Mode"));
    drawMode->setObjectName(QStringLiteral("DrawModeMenu"));
    auto* fits = new QActionGroup(drawMode);
    // The loop index is the tag handed to DrawModeClick, so these names map to 0 to 3, the only
    // range DrawModeClick accepts.
    const char* const fitNames[] = {"None", "Center", "Tile", "Stretch"};
    for (int tag = 0; tag < 4; ++tag) {
        QAction* item =
            drawMode->addAction(QString::fromLatin1(fitNames[tag]), this, [this, tag] { DrawModeClick(tag); });
        item->setCheckable(true);
        item->setData(tag);
        fits->addAction(item);
    }
    // Checks the item whose tag equals the selected object's picture fit; with nothing selected
    // the fit is -1 and no item is checked.
    connect(drawMode, &QMenu::aboutToShow, this, [this, drawMode] {
        const int fit = selected_ ? selected_->GetPictureFit() : -1;
        for (QAction* item : drawMode->actions())
            item->setChecked(item->data().toInt() == fit);
    });
    AddActions(this, objects, {mixingLevel});
    objects->addAction(action16x9_);

    AddActions(this, box, {sizePosition, {"", "&Options...", {}, [this] { BoxOptionsClick(); }}});

    AddActions(this, video, {{"", "Load...", {}, [this] { VideoLoadClick(); }}, sizePosition, mixingLevel});
    video->addAction(action16x9_);
    AddActions(this, video, {objectOptions, {"", "Explore...", {}, [this] { ExploreClick(); }}});

    AddActions(this, clock,
               {sizePosition,
                {"", "&Edit...", {}, [this] { ClockEditClick(); }},
                {"", "Set Time...", {}, [this] { ClockSetTimeClick(); }},
                {"", "Align to &Center", {}, [this] { ClockAlignCenterClick(); }}});

    AddActions(this, field, {sizePosition, objectOptions});

    for (QMenu* menu : {objects, video})
        connect(menu, &QMenu::aboutToShow, this, [this] {
            // Checked means the selected object is not anamorphic; with no selection the item is
            // unchecked.
            action16x9_->setChecked(selected_ && !selected_->GetAnamorphic());
        });

    QMenu* align = sel->addMenu(QStringLiteral("Align Field"));
    align->setObjectName(QStringLiteral("AlignFieldMenu"));
    // The index of each name is the int that AlignFieldClick casts to editor::AlignField, so this
    // order must match that enum.
    const char* const alignNames[] = {"Left", "Horizontal Center", "Right", "Top", "Vertical Center", "Bottom"};
    for (int how = 0; how < 6; ++how)
        align->addAction(QString::fromLatin1(alignNames[how]), this, [this, how] { AlignFieldClick(how); });
    // Align Field is enabled only while a text block rectangle exists and CanAlignFields accepts
    // the page's objects for it.
    connect(sel, &QMenu::aboutToShow, this, [this, align] {
        QRectF block;
        align->setEnabled(TextBlockRect(block) && editor::CanAlignFields(failas_->Title->Objects(), block));
    });

    AddActions(this, EditorMenu(QStringLiteral("&Edit")),
               {{"PakeistiFaila", "Change Field's Source...", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_B),
                 [this] { PakeistiFailaExecute(); }},
                {"ChangeFieldAction", "Change Fields...", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C),
                 [this] { ChangeFieldActionExecute(); }}});

    QMenu* options = EditorMenu(QStringLiteral("&Options"));
    // The last member of the speed and crawl rows receives the created action, which is how
    // speedAction_ and crawlPosition_ are set for the aboutToShow handler below.
    AddActions(this, options,
               {{"", "Setup...", {}, [this] { SetupClick(); }},
                {"", "Roll Speed...", {}, [this] { SpeedClick(); }, &speedAction_},
                {"", "Crawl Position...", {}, [this] { CrawlPositionClick(); }, &crawlPosition_}});
    // The speed item and the crawl band follow the page type, which may change from anywhere.
    connect(options, &QMenu::aboutToShow, this, [this] {
        const int type = failas_->Title->PageType;
        speedAction_->setVisible(type == TTitle::RollPage || type == TTitle::CrawlPage);
        speedAction_->setText(type == TTitle::CrawlPage ? QStringLiteral("Crawl Speed...")
                                                        : QStringLiteral("Roll Speed..."));
        crawlPosition_->setEnabled(type == TTitle::CrawlPage);
    });
}

void TForm1::refreshObjectRow(TGrafika* Object)
{
    // Without the layer window or an object there is no row to refresh.
    if (!layerForm_ || !Object)
        return;
    TLayerManagerModel& list = layerForm_->Manager->Model;
    const int row = list.RowOf(Object);
    // A negative row means the object is not in the list; ShowRows still runs.
    if (row >= 0)
        list.RefreshRow(row);
    layerForm_->Manager->ShowRows();
}

// Common ending of the commands: repaint the object, refresh its layer row, mark the page modified
// when asked, and redraw the canvas; a null Object skips the first two but still redraws.
void TForm1::commandDone(TGrafika* Object, bool Modified)
{
    if (Object)
        Object->Repaint();
    refreshObjectRow(Object);
    if (Modified)
        failas_->Title->Modified = true;
    Redraw1Click();
}

void TForm1::ObjectLoadClick()
{
    TGrafika* object = selected_;
    if (!object)
        return;
    // The same key is used to read the start folder and to remember the chosen file's folder, so
    // the next picture dialog opens where this one ended.
    const QString dialog = QString::fromLatin1(PictureDialog);
    const QString file = QFileDialog::getOpenFileName(this, QString(),
        DialogStartPath(storedName(*object), ombrix::dialogStartFolder(dialog)), FieldPictureFileFilter());
    if (file.isEmpty())
        return;
    ombrix::rememberDialogFolder(dialog, file);
    // Undo is stored only after a file was chosen, so cancelling the file dialog adds no undo
    // step.
    StoreUndoState();
    // Selection and commandDone use the pointer ChangePicture returns, not the one passed in; a
    // null result ends the command with the undo step above already stored.
    TGrafika* replaced = failas_->Title->ChangePicture(object, ombrix::unicodeToStored(file), false);
    if (!replaced)
        return;
    SelectObject(replaced);
    commandDone(replaced, true);
}

void TForm1::VideoLoadClick()
{
    TGrafika* object = selected_;
    if (!object)
        return;
    const QString dialog = QString::fromLatin1(VideoDialog);
    const QString file = QFileDialog::getOpenFileName(this, QString(),
        DialogStartPath(storedName(*object), ombrix::dialogStartFolder(dialog)), QString::fromLatin1(VideoFilesFilter));
    if (file.isEmpty())
        return;
    ombrix::rememberDialogFolder(dialog, file);
    StoreUndoState();
    // For video only the file name changes here; ObjectPropertiesChanged then reselects the object
    // and reapplies its bounds.
    object->FileName = ombrix::unicodeToStored(file);
    ObjectPropertiesChanged();
}

void TForm1::SizePositionClick()
{
    TGrafika* object = selected_;
    if (!object)
        return;
    // Depends on the kind enum's order: every kind from gkPicture to gkVideo inclusive counts as a
    // picture for the dialog.
    const bool picture = object->Kind() >= gkPicture && object->Kind() <= gkVideo;
    TForm2 dialog(picture, storedName(*object), object->Bounds(), object->GetAnamorphic(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    StoreUndoState();
    object->SetBounds(dialog.Values().Rect());
    object->CentreClock();
    object->EditMarks = 1;
    // The focus frame is moved to the new bounds before the object is repainted.
    PlaceFocusFrame();
    commandDone(object, true);
}

void TForm1::DrawModeClick(int Fit)
{
    TGrafika* object = selected_;
    // Fits outside 0 to 3 are ignored, the same range the Draw Mode menu produces.
    if (!object || Fit < 0 || Fit > 3)
        return;
    StoreUndoState();
    object->SetPictureFit(Fit);
    commandDone(object, true);
}

void TForm1::MixingLevelClick()
{
    TGrafika* object = selected_;
    if (!object)
        return;
    const std::uint8_t before = object->Bitmap().MasterAlpha();
    const auto setLevel = [this, object](std::uint8_t level) {
        object->Bitmap().SetMasterAlpha(level);
        Redraw1Click();
    };
    // Cancel puts the starting level back through the same lambda, which also redraws.
    if (!runMixingLevel(this, before, setLevel)) {
        setLevel(before);
        return;
    }
    // The undo level holds the level from before the dialog, which the track bar has changed.
    const std::uint8_t after = object->Bitmap().MasterAlpha();
    // Undo must record the level from before the dialog. Example: start 200, bar moved to 100, OK:
    // after is 100, the level is set back to 200, undo records 200, then 100 is set again; without
    // this undo would record 100 and change nothing.
    object->Bitmap().SetMasterAlpha(before);
    StoreUndoState();
    object->Bitmap().SetMasterAlpha(after);
    commandDone(object, true);
}

void TForm1::Action16x9Execute()
{
    TGrafika* object = selected_;
    if (!object)
        return;
    // An editing command like any other: the saved page differs, and undo gives the shape back.
    StoreUndoState();
    // The new shape is taken from the current anamorphic flag, and the menu check is read back
    // from the object after the change rather than simply flipped.
    object->SetWideScreen(!object->GetAnamorphic());
    action16x9_->setChecked(!object->GetAnamorphic());
    commandDone(object, true);
}

void TForm1::BoxOptionsClick()
{
    TGrafika* object = selected_;
    if (!object || !object->Rectangle())
        return;
    // Undo is stored before the dialog opens because the dialog changes the object live; this is
    // the step Cancel takes back below.
    StoreUndoState();
    bool accepted = false;
    {
        TRectangleSetup dialog(object->Rectangle(), this);
        const QRect r = object->Bounds();
        // Width and height come from QRect's inclusive edges: left 10 and right 109 give a width
        // of 100.
        dialog.setPosition(r.left(), r.top(), r.right() - r.left() + 1, r.bottom() - r.top() + 1);
        // Each position change from the dialog moves the object, its focus frame and the drawn
        // rectangle at once.
        dialog.OnPositionChange = [this, object](const QRect& rect) {
            object->SetBounds(rect);
            PlaceFocusFrame();
            object->Rectangle()->Draw();
            Redraw1Click();
        };
        // Every change the dialog makes shows on the canvas at once, colours and shape included.
        TRoundedRectangle* rectangle = object->Rectangle();
        // The rectangle's own change handler is kept and put back after exec, so the live redraw
        // lasts only while the dialog is open.
        TNotifyEvent previous = rectangle->OnChange;
        rectangle->OnChange = [this](void*) { Redraw1Click(); };
        accepted = dialog.exec() == QDialog::Accepted;
        rectangle->OnChange = std::move(previous);
    }
    // On OK the undo step stored before the dialog stays and holds the state from before every
    // live edit.
    if (accepted) {
        commandDone(object, true);
        return;
    }
    // Cancel takes back every live change at once. The restore rebuilds the page's objects, so
    // the dialog (which points into the rectangle) is gone before it runs; the restore decides
    // what is selected.
    Undo()->Undo();
    Redraw1Click();
}

void TForm1::ObjectOptionsClick()
{
    TGrafika* object = selected_;
    if (!object)
        return;
    if (object->Kind() == gkVideo) {
        // For video the dialog edits nothing live, so undo is stored only after OK and the values
        // are applied afterwards; kinds other than video and field do nothing.
        TOptions dialog(*object, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        StoreUndoState();
        const editor::VideoOptions values = dialog.Values();
        values.ApplyTo(*object);
        // StayOnTop also moves the object to the front of the page's order.
        if (values.StayOnTop)
            object->BringToFront();
        ObjectPropertiesChanged();
    } else if (object->Kind() == gkField && object->Field()) {
        TFieldSetup dialog(object, IsOutputSD16x9(), this);
        // The field dialog may apply several times while open; each apply first stores an undo
        // step and then refreshes the object.
        dialog.OnBeforeApply = [this] { StoreUndoState(); };
        dialog.OnApplied = [this](QObject*) { ObjectPropertiesChanged(); };
        dialog.exec();
    }
}

void TForm1::ObjectPropertiesChanged()
{
    TGrafika* object = selected_;
    if (!object)
        return;
    // Clearing and restoring the selection rebuilds what the selection shows from the new
    // properties; passing the object's own bounds back through SetBounds makes it compute again
    // whatever it derives from them.
    SelectObject(nullptr);
    SelectObject(object);
    object->SetBounds(object->Bounds());
    commandDone(object, true);
}

void TForm1::ClockEditClick()
{
    TGrafika* object = selected_;
    if (!object || !object->Clock())
        return;
    // Without layer_ the clock dialog gets an empty device name.
    const QString device = layer_ ? layer_->GetAudioDevice() : QString();
    TClockForm dialog(device, this, nullptr);
    // The dialog edits its own clock, filled by Assign; the page's clock changes only on OK, right
    // after the undo step.
    dialog.Clock->Assign(*object->Clock());
    dialog.UpdateControls();
    if (dialog.exec() != QDialog::Accepted)
        return;
    StoreUndoState();
    object->Clock()->Assign(*dialog.Clock);
    // A new clock design is an edit of the page like any other: it must be saved.
    commandDone(object, true);
}

void TForm1::ClockSetTimeClick()
{
    TGrafika* object = selected_;
    if (!object || !object->Clock())
        return;
    // Same pattern as the clock editor: only an accepted offset is written, after the undo step.
    TForm20 dialog(object->Clock()->TimeOffset, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    StoreUndoState();
    object->Clock()->TimeOffset = dialog.Offset();
    commandDone(object, true);
}

void TForm1::ClockAlignCenterClick()
{
    TGrafika* object = selected_;
    if (!object || !object->Clock())
        return;
    StoreUndoState();
    // The object is deselected while it moves and reselected after, so the selection is built from
    // the new bounds computed from the output size.
    SelectObject(nullptr);
    object->SetBounds(editor::ClockCenterRect(object->Bounds(), OutputWidth(), OutputHeight()));
    object->CentreClock();
    SelectObject(object);
    commandDone(object, true);
}

void TForm1::ExploreClick()
{
    TGrafika* object = selected_;
    if (!object)
        return;
    QString error;
    // Starts the external program with the object's file; on failure its error text is shown as a
    // warning.
    if (!ombrix::startProgram(QStringLiteral("Framescope.exe"), {storedName(*object)}, &error))
        showWarning(error);
}

void TForm1::AlignFieldClick(int How)
{
    QRectF block;
    // How must be 0 to 5, the six Align Field entries, and a text block must exist.
    if (How < 0 || How > 5 || !TextBlockRect(block))
        return;
    const auto how = editor::AlignField(How);
    const editor::AlignFieldResult result =
        editor::AlignFields(failas_->Title->Objects(), block, how, [this] { StoreUndoState(); });
    const bool centring = how == editor::AlignField::HorizontalCenter || how == editor::AlignField::VerticalCenter;
    if (result.Moved)
        failas_->Title->Modified = true;
    // Centring redraws only when something moved; the edge alignments redraw whenever any field
    // was concerned. Example: Left with every field already at the block's left edge gives
    // Concerned but not Moved, so the canvas redraws but the page is not marked modified.
    if (centring ? result.Moved : result.Concerned)
        Redraw1Click();
}

void TForm1::PakeistiFailaExecute()
{
    // The last From value is the default, but a selected field's own source takes its place.
    QString from = sourceFrom_;
    if (selected_ && selected_->Field())
        from = ombrix::storedToUnicode(selected_->Field()->Source);
    TFieldSource dialog(from, sourceTo_, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Both names are remembered for the next opening even when nothing gets renamed.
    sourceFrom_ = dialog.FromFile->text();
    sourceTo_ = dialog.ToFile->text();
    const QList<TGrafika*> changed =
        editor::RenameFieldSources(failas_->Title->Objects(), sourceFrom_, sourceTo_, [this] { StoreUndoState(); });
    // An empty list means no field changed, so the page is not marked modified.
    if (changed.isEmpty())
        return;
    for (TGrafika* object : changed)
        refreshObjectRow(object);
    failas_->Title->Modified = true;
    Redraw1Click();
}

void TForm1::ChangeFieldActionExecute()
{
    TChangeFieldForm dialog(this);
    FieldChangeValues start;
    QRectF block;
    // Selected starts checked only when a text block rectangle exists.
    start.Selected = TextBlockRect(block);
    if (selected_ && selected_->Field())
        start.FillFrom(*selected_->Field());
    dialog.SetValues(start);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const FieldChangeValues values = dialog.Values();
    // "Selected" without a text block selects no field at all.
    if (values.Selected && !TextBlockRect(block))
        return;
    // The block was filled by the TextBlockRect call just above, after the dialog closed.
    const QList<TGrafika*> changed =
        editor::ChangeFields(failas_->Title->Objects(), values, block, [this] { StoreUndoState(); });
    if (changed.isEmpty())
        return;
    // Each changed object is repainted and its layer row refreshed before the single page redraw.
    for (TGrafika* object : changed) {
        object->Repaint();
        refreshObjectRow(object);
    }
    failas_->Title->Modified = true;
    Redraw1Click();
}

void TForm1::SetupClick()
{
    TdSetup dialog(settings_.AlphaPattern, GetSafeAreaVisible(), settings_.SafeX, settings_.SafeY, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const editor::SetupValues values = dialog.Values();
    // Safe margins and visibility are applied on every OK, changed or not.
    SetSafeMargins(values.SafeLeft, values.SafeTop);
    SetSafeAreaVisible(values.Visible);
    // A new pattern is stored under "AlphaPattern" in the editor's registry key; a failed write is
    // only reported on stderr, and the pattern is still used for this session.
    if (values.Pattern != settings_.AlphaPattern) {
        settings_.AlphaPattern = values.Pattern;
        ombrix::RegistryKey key(QString::fromLatin1(EditorSettings::Key));
        if (!key.writeInteger(QStringLiteral("AlphaPattern"), values.Pattern))
            std::fprintf(stderr, "OmbrixEditor: the video pattern could not be stored\n");
        // The new pattern is tiled into the video layer's bitmap before applyTilePattern and the
        // redraw.
        TileAlphaPattern(failas_->Title->VideoLayer->Bitmap(), values.Pattern, false);
        applyTilePattern();
        Redraw1Click();
    }
}

void TForm1::SpeedClick()
{
    TTitle& page = *failas_->Title;
    // Speed applies only to roll and crawl pages, the same rule that hides the menu item.
    if (page.PageType != TTitle::RollPage && page.PageType != TTitle::CrawlPage)
        return;
    // The allowed maximum depends on the page type: crawl pages use CrawlSpeedMax, roll pages
    // RollSpeedMax.
    const int speedMax = page.PageType == TTitle::CrawlPage ? editor::CrawlSpeedMax : editor::RollSpeedMax;
    TSetSpeed dialog(page.Speed(), speedMax, this);
    // An unchanged speed on OK leaves no undo step and does not mark the page modified.
    if (dialog.exec() != QDialog::Accepted || dialog.Speed() == page.Speed())
        return;
    StoreUndoState();
    page.SetSpeed(std::uint8_t(dialog.Speed()));
    page.Modified = true;
}

void TForm1::CrawlPositionClick()
{
    TTitle& page = *failas_->Title;
    if (page.PageType != TTitle::CrawlPage)
        return;
    TForm5 dialog(page.CrawlTop(), page.CrawlBottom(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const editor::CrawlPosition band = dialog.Values();
    // Both band edges are set after one undo step, so a single undo restores both; the crawl frame
    // is then placed for the new band.
    StoreUndoState();
    page.SetCrawlTop(band.BandTop());
    page.SetCrawlBottom(band.BandBottom());
    page.Modified = true;
    placeCrawlFrame();
}

void TForm1::KeyHelpClick()
{
    // Modal dialog shown in the current language; its result is not used.
    TKeyHelp dialog(settings_.Language, this);
    dialog.exec();
}
