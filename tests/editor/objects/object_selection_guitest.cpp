// The main window's page objects: insertion selects the new object in the focus frame with its
// kind's menu, the frame moves and resizes the object at the release (never a locked field),
// the layer-order items follow the object's place, and the Objects window stays in step.
#include "editor/canvas/TCanvasView.h"
#include "editor/canvas/TKursor32.h"
#include "editor/canvas/TRubberbandLayer.h"
#include "editor/forms/TForm1.h"
#include "editor/layers/TLayerManager.h"
#include "editor/objects/FocusFrameGeometry.h"
#include "medialib/layers/TMemoryLayer.h"
#include "medialib/pictures/PictureLoader.h"
#include "page/fields/FieldType.h"
#include "page/model/TFailas.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"
#include "page/objects/TClock.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class ObjectSelection : public ::testing::Test {
protected:
    void SetUp() override
    {
        ombrix::test::freshConfigDir();
        form = std::make_unique<TForm1>(nullptr);
        form->LoadSettings(ParseEditorCommandLine({}));
        form->Canvas()->SetScale({1.0, 1.0});
        page().Modified = false;
    }
    TTitle& page() { return *form->Failas()->Title; }
    TGrafika* insertRectangle(const QRect& Rect)
    {
        form->StartInsertByMarking(2);
        EXPECT_TRUE(form->InsertByMarking(Rect));
        return form->SelectedObject();
    }
    // Image pixels to the canvas viewport's pixels at scale 1.
    QPointF view(const QPointF& Image) const { return Image - form->Canvas()->ViewToImage(QPointF(0, 0)); }
    void mouse(QEvent::Type Type, const QPointF& Image, Qt::MouseButtons Buttons,
               Qt::KeyboardModifiers Keys = Qt::NoModifier)
    {
        QWidget* viewport = form->Canvas()->viewport();
        const QPointF at = view(Image);
        QMouseEvent event(Type, at, viewport->mapToGlobal(at), Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          Buttons, Keys);
        QApplication::sendEvent(viewport, &event);
    }
    // A drag of the focus frame from one image point to another, released there.
    void drag(const QPointF& From, const QPointF& To, Qt::KeyboardModifiers Keys = Qt::NoModifier)
    {
        mouse(QEvent::MouseButtonPress, From, Qt::LeftButton, Keys);
        mouse(QEvent::MouseMove, (From + To) / 2, Qt::LeftButton, Keys);
        mouse(QEvent::MouseMove, To, Qt::LeftButton, Keys);
        mouse(QEvent::MouseButtonRelease, To, Qt::NoButton, Keys);
    }

    std::unique_ptr<TForm1> form;
};

TEST_F(ObjectSelection, InsertedObjectIsSelectedInTheFocusFrameWithItsMenu)
{
    form->btLayerWindowClick();
    TLayerManagerModel& list = form->LayerForm()->Manager->Model;

    // A click-sized marking makes nothing.
    form->StartInsertByMarking(2);
    EXPECT_FALSE(form->InsertByMarking(QRect(QPoint(10, 10), QPoint(15, 15))));
    EXPECT_EQ(page().ObjectCount(), 0);

    TGrafika* box = insertRectangle(QRect(QPoint(100, 100), QPoint(199, 149)));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Kind(), gkRoundedRectangle);
    EXPECT_EQ(box->Selected(), 1);
    EXPECT_TRUE(page().Modified);
    TResize32* frame = form->FocusFrame();
    EXPECT_TRUE(frame->Visible);
    EXPECT_EQ(frame->Location, box->Location);
    ASSERT_NE(frame->PopupMenu, nullptr);
    EXPECT_EQ(frame->PopupMenu->objectName(), "BoxMenu");
    EXPECT_EQ(list.Selected(), list.RowOf(box));

    form->StartInsertByMarking(6);
    TGrafika* field = nullptr;
    ASSERT_TRUE(form->InsertByMarking(QRect(QPoint(300, 300), QPoint(399, 339))));
    field = form->SelectedObject();
    EXPECT_EQ(field->Kind(), gkField);
    EXPECT_EQ(frame->PopupMenu->objectName(), "FieldMenu");
    EXPECT_EQ(box->Selected(), 0);
    EXPECT_EQ(list.Rows().size(), 2u);

    // A row of the Objects window selects its object on the canvas.
    list.SelectRow(list.RowOf(box));
    EXPECT_EQ(form->SelectedObject(), box);

    // A click on the page picks the object under it, or none.
    form->SetTool(2);
    form->SelectObjectAt(QPoint(310, 310));
    EXPECT_EQ(form->SelectedObject(), field);
    form->SelectObjectAt(QPoint(650, 10));
    EXPECT_EQ(form->SelectedObject(), nullptr);
    EXPECT_FALSE(frame->Visible);
    EXPECT_EQ(frame->PopupMenu, nullptr);
    EXPECT_EQ(frame->Location, QRectF(QPointF(-1, -1), QPointF(-1, -1)));
    EXPECT_EQ(list.Selected(), -1);

    // Hiding the selected object in the Objects window deselects it.
    form->SelectObject(box);
    list.ToggleVisible(list.RowOf(box));
    EXPECT_EQ(form->SelectedObject(), nullptr);

    // Deleting from the Objects window frees the object and parks the frame.
    form->SelectObject(field);
    form->LayerForm()->Manager->ConfirmDelete = [] { return true; };
    list.Delete(form->LayerForm()->Manager->ConfirmDelete);
    EXPECT_EQ(page().ObjectCount(), 1);
    EXPECT_EQ(form->SelectedObject(), nullptr);
    EXPECT_FALSE(frame->Visible);
    EXPECT_EQ(list.Rows().size(), 1u);
}

TEST_F(ObjectSelection, PictureGoesInAtTheCaretInItsOwnSizeAndTheDialogRemembersItsFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("logo.png"));
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(file));

    QStringList folders;
    QString answer;
    form->ChooseObjectFile = [&](const QString&, const QString& Folder, const QString&) {
        folders << Folder;
        return answer;
    };
    form->InsertPictureClick(false);   // cancelled
    EXPECT_EQ(page().ObjectCount(), 0);
    EXPECT_FALSE(page().Modified);

    answer = file;
    form->Caret()->MoveTo(60, 70);
    form->InsertPictureClick(false);
    TGrafika* picture = form->SelectedObject();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Kind(), gkPicture);
    EXPECT_EQ(picture->Bounds(), QRect(QPoint(60, 70), QSize(40, 30)));
    EXPECT_EQ(form->FocusFrame()->PopupMenu->objectName(), "ObjectsMenu");
    EXPECT_TRUE(page().Modified);

    // The next dialog opens where the last picture was; "Set Picture..." needs a text block.
    form->InsertPictureClick(true);
    form->InsertPictureClick(false);
    ASSERT_EQ(folders.size(), 3);
    // The first one in the show's pages folder (here none: the home folder), never the program's.
    EXPECT_EQ(folders[0], QDir::homePath());
    EXPECT_EQ(folders[2], dir.path());
    EXPECT_EQ(page().ObjectCount(), 2);
}

// A picture whose file has gone (a name typed into the file dialog, a logo moved away) goes in at
// the size of the loader's failure picture, and the canvas shows that picture, naming the file,
// in the object's box.
TEST_F(ObjectSelection, AMissingPictureGoesInAsTheFailurePictureNamingTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("moved-logo.png"));
    form->ChooseObjectFile = [&](const QString&, const QString&, const QString&) { return file; };
    form->Caret()->MoveTo(60, 70);
    auto* insert = form->findChild<QAction*>(QStringLiteral("GetTarga"));
    ASSERT_NE(insert, nullptr);
    insert->trigger();
    TGrafika* picture = form->SelectedObject();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Kind(), gkPicture);
    EXPECT_EQ(picture->Bounds(), QRect(QPoint(60, 70), QSize(240, 240)));

    TBitmap32 failure;
    DrawImageLoadFailure(240, 240, failure, file);
    const auto shown = [&] {
        const TBitmap32& b = picture->Bitmap();
        if (b.Width() != failure.Width() || b.Height() != failure.Height())
            return false;
        for (int y = 0; y < b.Height(); ++y)
            if (!std::equal(b.ScanLine(y), b.ScanLine(y) + b.Width(), failure.ScanLine(y)))
                return false;
        return true;
    };
    EXPECT_TRUE(ombrix::test::waitFor(shown)) << "the canvas shows the failure picture in the box";
}

TEST_F(ObjectSelection, ClockDialogInsertsACentredClockAndCancelInsertsNothing)
{
    form->ChooseClock = [](const QString&) { return std::unique_ptr<TClock>(); };
    form->InsertClockClick(false);
    EXPECT_EQ(page().ObjectCount(), 0);
    EXPECT_FALSE(page().Modified);

    form->ChooseClock = [](const QString&) { return std::make_unique<TClock>(); };
    form->InsertClockClick(false);
    TGrafika* clock = form->SelectedObject();
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->Kind(), gkClock);
    EXPECT_EQ(clock->Bounds(), objects::ClockRect(OutputWidth(), OutputHeight(), form->SafeY(), IsOutputSD16x9()));
    EXPECT_EQ(form->FocusFrame()->PopupMenu->objectName(), "ClockMenu");
    EXPECT_TRUE(page().Modified);

    // The block commands need a text block; without one they do nothing.
    form->InsertClockClick(true);
    form->InsertOnTextBlock(2);
    EXPECT_EQ(page().ObjectCount(), 1);

    // Resized by the frame, the clock's centre follows its new size.
    const QRectF location = clock->Location;
    drag(location.bottomRight(), location.bottomRight() + QPointF(-100, -100));
    EXPECT_EQ(clock->Clock()->CentreX, clock->BoundsWidth() / 2);
    EXPECT_EQ(clock->Clock()->CentreY, clock->BoundsHeight() / 2);
    EXPECT_LT(clock->BoundsWidth(), location.width());
}

TEST_F(ObjectSelection, FrameMovesAndResizesAtTheReleaseButNeverALockedField)
{
    form->StartInsertByMarking(6);
    ASSERT_TRUE(form->InsertByMarking(QRect(QPoint(100, 100), QPoint(199, 149))));
    TGrafika* field = form->SelectedObject();
    const QRect start = field->Bounds();
    page().Modified = false;

    field->Field()->Locked = 1;
    drag(QPointF(150, 125), QPointF(180, 145));
    EXPECT_EQ(field->Bounds(), start);
    EXPECT_EQ(form->FocusFrame()->Location, field->Location);
    EXPECT_FALSE(page().Modified);

    field->Field()->Locked = 0;
    drag(QPointF(150, 125), QPointF(180, 145));
    EXPECT_EQ(field->Bounds(), start.translated(30, 20));
    EXPECT_EQ(form->FocusFrame()->Location, field->Location);
    EXPECT_TRUE(page().Modified);

    // Shift on the bottom-right corner, dragged mostly sideways: square on a 4:3 or HD output,
    // the SD 16:9 shape otherwise.
    const QRect moved = field->Bounds();
    const QPointF corner = field->Location.bottomRight();
    drag(corner, corner + QPointF(60, 10), Qt::ShiftModifier);
    EXPECT_EQ(field->Bounds().topLeft(), moved.topLeft());
    EXPECT_EQ(field->BoundsWidth(), 160);
    EXPECT_EQ(field->BoundsHeight(), IsOutputSD16x9() ? 228 : 160);

    // Ctrl keeps the ratio of the rectangle the drag started from.
    const QPointF corner2 = field->Location.bottomRight();
    drag(corner2, corner2 + QPointF(-80, -5), Qt::ControlModifier);
    EXPECT_EQ(field->BoundsWidth(), 80);
    EXPECT_EQ(field->BoundsHeight(), IsOutputSD16x9() ? 114 : 80);
}

TEST_F(ObjectSelection, DoubleClickRunsTheObjectsOwnFirstCommandNeverASharedItem)
{
    // The object's own commands are added to its menu after the shared clipboard and layer-order
    // items, as the group that owns them is made later. A counting command stands first among
    // them (the real first command opens a dialog).
    QMenu* menu = form->PopupMenu("BoxMenu");
    int runs = 0;
    QAction* options = new QAction(QStringLiteral("&Options..."), menu);
    const QList<QAction*> before = menu->actions();
    const auto firstOwn = std::find_if(before.begin(), before.end(), [](QAction* Action) {
        return !Action->isSeparator() && Action->text() != "Copy" && Action->text() != "Cut" &&
               Action->text() != "Paste" && !Action->text().contains("&Front") && !Action->text().contains("&Back");
    });
    menu->insertAction(firstOwn == before.end() ? nullptr : *firstOwn, options);
    QObject::connect(options, &QAction::triggered, [&runs] { ++runs; });
    TGrafika* box = insertRectangle(QRect(QPoint(100, 100), QPoint(199, 149)));
    const QRect start = box->Bounds();
    page().Modified = false;

    mouse(QEvent::MouseButtonPress, QPointF(150, 125), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, QPointF(150, 125), Qt::NoButton);
    EXPECT_EQ(runs, 0);
    mouse(QEvent::MouseButtonDblClick, QPointF(150, 125), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, QPointF(150, 125), Qt::NoButton);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(page().ObjectCount(), 1);
    EXPECT_EQ(box->Bounds(), start);
    EXPECT_FALSE(page().Modified);

    // A right click on the frame opens the object's menu, elsewhere not.
    QWidget* viewport = form->Canvas()->viewport();
    const QPoint awayPoint = view(QPointF(400, 400)).toPoint();
    QContextMenuEvent away(QContextMenuEvent::Mouse, awayPoint, viewport->mapToGlobal(awayPoint));
    QApplication::sendEvent(viewport, &away);
    EXPECT_FALSE(menu->isVisible());
    QContextMenuEvent onFrame(QContextMenuEvent::Mouse, view(QPointF(150, 125)).toPoint(),
                              viewport->mapToGlobal(view(QPointF(150, 125)).toPoint()));
    QApplication::sendEvent(viewport, &onFrame);
    EXPECT_TRUE(menu->isVisible());
    menu->hide();

    // Opened, the menu shows the object's commands first and the layer order last.
    emit menu->aboutToShow();
    EXPECT_EQ(menu->actions().front(), options);
    EXPECT_EQ(menu->actions().back()->text(), "Send to &Back");
}

TEST_F(ObjectSelection, LayerOrderItemsFollowThePlaceOfTheObject)
{
    form->btLayerWindowClick();
    TLayerManagerModel& list = form->LayerForm()->Manager->Model;
    TGrafika* a = insertRectangle(QRect(QPoint(0, 0), QPoint(99, 99)));
    TGrafika* b = insertRectangle(QRect(QPoint(50, 50), QPoint(149, 149)));
    TGrafika* c = insertRectangle(QRect(QPoint(80, 80), QPoint(179, 179)));
    QMenu* menu = form->PopupMenu("BoxMenu");
    const auto item = [menu](const char* text) {
        for (QAction* action : menu->actions())
            if (action->text() == QLatin1String(text))
                return action;
        return static_cast<QAction*>(nullptr);
    };
    ASSERT_NE(item("Bring to &Front"), nullptr);
    ASSERT_NE(item("Send to &Back"), nullptr);

    form->SelectObject(a);
    emit menu->aboutToShow();
    EXPECT_FALSE(item("Send to &Back")->isEnabled());
    EXPECT_TRUE(item("Bring to &Front")->isEnabled());
    EXPECT_TRUE(item("Copy")->isEnabled());
    EXPECT_FALSE(item("Paste")->isEnabled());

    item("Bring to &Front")->trigger();
    EXPECT_EQ(page().Objects(), (QList<TGrafika*> {b, c, a}));
    EXPECT_EQ(list.Rows().front().Grafika, a);
    EXPECT_EQ(list.Selected(), 0);
    emit menu->aboutToShow();
    EXPECT_FALSE(item("Bring to &Front")->isEnabled());

    item("Send to &Back")->trigger();
    EXPECT_EQ(page().Objects(), (QList<TGrafika*> {a, b, c}));
    EXPECT_EQ(list.Rows().back().Grafika, a);

    // The Objects window's up and down pass the next object.
    list.MoveUp();
    EXPECT_EQ(page().Objects(), (QList<TGrafika*> {b, a, c}));
    list.MoveDown();
    EXPECT_EQ(page().Objects(), (QList<TGrafika*> {a, b, c}));

    // Delete frees the selected object; a freed selection is never used again.
    form->DeleteObject();
    EXPECT_EQ(page().Objects(), (QList<TGrafika*> {b, c}));
    EXPECT_EQ(form->SelectedObject(), nullptr);
    form->DeleteObject(a);   // no longer on the page: nothing happens
    EXPECT_EQ(page().ObjectCount(), 2);
}

} // namespace
