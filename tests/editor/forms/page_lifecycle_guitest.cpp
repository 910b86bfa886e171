// The editor's page as a designer replaces, clears, scrolls and fills it, through the window's
// keys, menus and clicks: the Objects window never keeps a row of an object the page has freed,
// a new page type and Clear bring the page back unscrolled, a resized clock stays centred,
// pictures, sequences and clips show on the canvas as they go on air, and the smaller window
// details (warnings that close themselves, the clock's row, the recent list, the alpha box, the
// canvas menu's "Redraw", a rectangle's live changes, the page dialogs' folder).
#include "editor/canvas/TKursor32.h"
#include "editor/dialogs/TForm2.h"
#include "editor/files/FilesTestSupport.h"
#include "editor/forms/DesignerSupport.h"
#include "editor/layers/TLayerManager.h"
#include "editor/layers/TLayerManagerModel.h"
#include "editor/panels/TPanelBorder.h"
#include "editor/panels/TTitlePanel.h"
#include "editor/startup/EditorSettings.h"
#include "medialib/forms/TMSG_Window.h"
#include "medialib/layers/ProgramLayers.h"
#include "medialib/layers/TMemoryLayer.h"
#include "medialib/text/TNewFontDialog.h"
#include "page/fields/FieldType.h"
#include "page/objects/TClock.h"
#include "page/objects/TRoundedRectangle.h"
#include "players/core/TPlayerWindow.h"
#include "platform/system/Registry.h"
#include "platform/system/StoredText.h"
#include "platform/system/WindowPlaces.h"
#include "support/ClipWriter.h"
#include "support/FileDialogAnswer.h"
#include "support/LayerMixes.h"
#include "support/Marker.h"
#include "support/OutputLayers.h"
#include "support/PlacesKept.h"
#include "support/StoredNames.h"
#include "support/TgaHeader.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace editor::test;
using ombrix::test::answerFileDialog;
using ombrix::test::waitForLayerMixes;

// A page with Count rectangles side by side.
QString pageWithBoxes(const QTemporaryDir& Dir, const char* Name, int Count)
{
    TFailas file;
    file.ShowMessages = false;
    for (int i = 0; i < Count; ++i)
        file.Title->InsertShape(QRect(QPoint(20 + 60 * i, 20), QPoint(70 + 60 * i, 60)), nullptr);
    const QString path = Dir.filePath(QString::fromLatin1(Name) + ".pgw");
    EXPECT_TRUE(file.SavePage(path)) << qPrintable(file.LastError());
    return path;
}

// The rows the Objects window shows (those still to be freed are hidden).
QList<QFrame*> shownRows(TLayerManager& List)
{
    QCoreApplication::processEvents();
    QList<QFrame*> rows;
    for (QFrame* row : List.Box->findChildren<QFrame*>(Qt::FindDirectChildrenOnly))
        if (row->isVisible())
            rows << row;
    std::sort(rows.begin(), rows.end(), [](QFrame* a, QFrame* b) { return a->y() < b->y(); });
    return rows;
}

// Every row names an object of the page, one row each; a click on each row selects its object
// on the canvas, and two clicks on its eye leave the object as visible as it was.
void clickEveryRow(Designer& D)
{
    TLayerManager& list = *D.form.LayerForm()->Manager;
    const QList<TGrafika*> objects = D.page().Objects();
    const QList<QFrame*> rows = shownRows(list);
    ASSERT_EQ(rows.size(), objects.size());
    ASSERT_EQ(list.Model.Rows().size(), std::size_t(objects.size()));
    for (int i = 0; i < rows.size(); ++i) {
        TGrafika* object = list.Model.Rows()[std::size_t(i)].Grafika;
        ASSERT_TRUE(objects.contains(object)) << "row " << i;
        // The row may be rebuilt by the click: look it up again each time.
        // Clicks reach the Objects window as the window system gives them: to what is under
        // the pointer.
        QWindow* window = D.form.LayerForm()->windowHandle();
        QWidget* form = D.form.LayerForm();
        QFrame* row = shownRows(list).at(i);
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, row->mapTo(form, QPoint(row->width() - 10, row->height() / 2)));
        EXPECT_EQ(D.form.SelectedObject(), object) << "row " << i;
        const bool visible = object->Visible;
        for (int click = 0; click < 2; ++click) {
            row = shownRows(list).at(i);
            const QList<QLabel*> labels = row->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
            ASSERT_GE(labels.size(), 2);
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, row->mapTo(form, labels.at(1)->geometry().center()));
        }
        EXPECT_EQ(object->Visible, visible) << "row " << i;
    }
}

// The main window active again, as after a click on its title: its keys reach it again.
void backToThePage(Designer& D)
{
    D.form.activateWindow();
    QApplication::setActiveWindow(&D.form);
}

class PageLifecycle : public WithLayers {
protected:
    void TearDown() override
    {
        const auto players = OpenPlayers();
        for (TPlayerWindow* player : players)
            player->Close();
        waitFor([] { return OpenPlayers().empty(); }, 5000);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TMSG_Window*>(w))
                w->close();
        WithLayers::TearDown();
    }
};

TEST_F(PageLifecycle, ObjectsWindowFollowsEveryPageThatReplacesOrClearsTheLast)
{
    // Two folders, so the dialog's folder tells which rule chose it.
    ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("sub")));
    const QString two = pageWithBoxes(dir_, "sub/two", 2);
    const QString three = pageWithBoxes(dir_, "three", 3);
    ASSERT_TRUE(
        ombrix::RegistryKey(QStringLiteral("\\Software\\Ombrix\\Editor\\Layer")).writeString("FileName1", three));
    Designer d(OutputLayers[0].get());
    ASSERT_NE(d.form.LayerForm(), nullptr);
    ASSERT_TRUE(d.form.LayerForm()->isVisible());
    QString folder;
    bool seen = false;

    struct Step {
        const char* what;
        std::function<void()> act;
        int objects;
    };
    const Step steps[] = {
        { "Open... (F4)",
            [&] {
                answerFileDialog(two, &folder, &seen);
                d.key(Qt::Key_F4);
                EXPECT_TRUE(waitFor([&] { return seen; }));
            },
            2 },
        { "a layer panel's click",
            [&] {
                editor::TTitlePanel* panel = d.form.LayerPanel(1);
                QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, panel->rect().center());
            },
            3 },
        { "a recent file", [&] { d.form.RecentItem(2)->trigger(); }, 2 },
        { "Edit > Clear", [&] { menuItem(d.menu(QStringLiteral("&Edit")), QStringLiteral("Clear"))->trigger(); }, 0 },
        { "a recent file again", [&] { d.form.RecentItem(2)->trigger(); }, 3 },
        { "New (F6)", [&] { d.key(Qt::Key_F6); }, 0 },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Back from the Objects window to the page, as the designer clicks into the main window.
        backToThePage(d);
        {
            // The eye clicks of the step before changed the page: its changes are dropped.
            BoxAnswerer no(mrNo);
            step.act();
        }
        EXPECT_EQ(d.page().ObjectCount(), step.objects);
        clickEveryRow(d);
    }

    // New with a changed page asks first: Cancel keeps the page and its rows, No drops both.
    backToThePage(d);
    ASSERT_TRUE(d.drawRectangle({ 100, 100 }, { 200, 160 }));
    {
        BoxAnswerer cancel(mrCancel);
        d.key(Qt::Key_F6);
        EXPECT_EQ(cancel.Texts.size(), 1);
    }
    EXPECT_EQ(d.page().ObjectCount(), 1);
    clickEveryRow(d);
    backToThePage(d);
    {
        BoxAnswerer no(mrNo);
        d.key(Qt::Key_F6);
        EXPECT_EQ(no.Texts.size(), 1);
    }
    EXPECT_EQ(d.page().ObjectCount(), 0);
    clickEveryRow(d);
    backToThePage(d);

    // The page dialog starts where the edited page is; for an untitled page, in the folder used
    // last.
    ASSERT_EQ(d.form.RecentFiles()[0], three);
    d.form.RecentItem(1)->trigger();
    ASSERT_EQ(d.form.Failas()->FileName, three);
    seen = false;
    answerFileDialog(two, &folder, &seen);
    d.key(Qt::Key_F4);
    ASSERT_TRUE(waitFor([&] { return seen; }));
    EXPECT_EQ(folder.toStdString(), QFileInfo(three).absolutePath().toStdString());
    EXPECT_EQ(d.form.Failas()->FileName, two);
    backToThePage(d);
    {
        BoxAnswerer no(mrNo);
        d.key(Qt::Key_F6);
    }
    ASSERT_TRUE(d.form.Failas()->FileName.isEmpty());
    seen = false;
    answerFileDialog(three, &folder, &seen);
    backToThePage(d);
    d.key(Qt::Key_F4);
    ASSERT_TRUE(waitFor([&] { return seen; }));
    EXPECT_EQ(folder.toStdString(), QFileInfo(two).absolutePath().toStdString());
    EXPECT_EQ(d.page().ObjectCount(), 3);
    clickEveryRow(d);
}

// A new page type and Clear put the page back where no scroll bar shows an offset: what the
// canvas shows unscrolled is what goes on air.
TEST_F(PageLifecycle, PageTypeAndClearBringThePageBackUnscrolled)
{
    Designer d;
    TGrafika* box = d.drawRectangle({ 100, 100 }, { 200, 160 });
    ASSERT_TRUE(box);
    const QRect home = box->Bounds();

    const struct {
        const char* what;
        int from;
        int to;
    } cases[] = { { "roll to still", 1, 0 }, { "crawl to roll", 2, 1 }, { "roll to crawl", 1, 2 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        d.pageType(c.from);
        d.key(Qt::Key_PageDown);
        ASSERT_NE(box->Bounds(), home);
        d.pageType(c.to);
        EXPECT_EQ(d.page().RollOffset(), 0);
        EXPECT_EQ(d.page().CrawlOffset(), 0);
        EXPECT_EQ(d.form.VScroll()->value(), 0);
        EXPECT_EQ(d.form.HScroll()->value(), 0);
        EXPECT_EQ(box->Bounds(), home);
    }

    // Clear: the bars show the cleared page's offsets.
    d.pageType(1);
    d.key(Qt::Key_PageDown);
    ASSERT_GT(d.form.VScroll()->value(), 0);
    menuItem(d.menu(QStringLiteral("&Edit")), QStringLiteral("Clear"))->trigger();
    EXPECT_EQ(d.form.VScroll()->value(), 0);
    EXPECT_EQ(d.form.VHPos()->text(), QStringLiteral("Position: 0"));
    EXPECT_EQ(d.page().RollOffset(), 0);
}

TEST_F(PageLifecycle, ClockFitsThePageStaysCentredAndShowsInItsRow)
{
    Designer d;
    d.form.ChooseClock = [](const QString&) {
        auto clock = std::make_unique<TClock>();
        clock->FaceKind = TClock::GradientFace;
        clock->FaceColour1.SetRGBA(255, 0, 0, 255);
        clock->FaceColour2.SetRGBA(255, 0, 0, 255);
        return clock;
    };
    menuItem(d.form.findChild<QMenu*>(QStringLiteral("InsertMenu")), QStringLiteral("Clock..."))->trigger();
    TGrafika* clock = d.form.SelectedObject();
    ASSERT_TRUE(clock && clock->Clock());
    EXPECT_TRUE(QRect(0, 0, OutputWidth(), OutputHeight()).contains(clock->Bounds()));

    // "Size & Position": a new size, and the face is drawn round the new middle.
    bool seen = false;
    whenModal(
        [](QWidget* dialog) {
            auto* size = qobject_cast<TForm2*>(dialog);
            ASSERT_NE(size, nullptr);
            for (auto [box, value] : { std::pair { size->nWidth, "200" }, std::pair { size->nHeight, "100" } }) {
                // Ctrl+A takes the old value, the typed one replaces it.
                QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(box, QString::fromLatin1(value));
            }
            QTest::keyClick(size->nHeight, Qt::Key_Return);
        },
        &seen);
    QTest::mouseClick(d.form.LayerForm()->Manager->btProperties, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return seen; }));
    EXPECT_EQ(clock->BoundsWidth(), 200);
    EXPECT_EQ(clock->BoundsHeight(), 100);
    EXPECT_EQ(clock->Clock()->CentreX, 100);
    EXPECT_EQ(clock->Clock()->CentreY, 50);

    // Its row's thumbnail shows the whole face, scaled: red round the middle of the thumbnail,
    // where a face drawn at its own size shows only checkerboard. The hands may cover a point.
    const QList<QFrame*> rows = shownRows(*d.form.LayerForm()->Manager);
    ASSERT_EQ(rows.size(), 1);
    const QImage image = rows.front()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly).at(0)->pixmap().toImage();
    ASSERT_EQ(image.size(), QSize(TLayerManager::ThumbnailSize, TLayerManager::ThumbnailSize));
    int red = 0;
    for (const QPoint p : { QPoint(9, 9), QPoint(23, 9), QPoint(9, 23) })
        red += image.pixelColor(p) == QColor(255, 0, 0) ? 1 : 0;
    EXPECT_GE(red, 1);
}

// A 32-bit TGA of one colour, run-length encoded, without the footer most writers leave out.
QByteArray runLengthTga(int Width, int Height, Color32 Colour)
{
    QByteArray file = ombrix::test::tgaHeader(10, Width, Height, 32, 0x28);
    for (int left = Width * Height; left > 0; left -= 128) {
        const int run = std::min(left, 128);
        file.append(char(0x80 | (run - 1)));
        file.append(reinterpret_cast<const char*>(&Colour), 4);
    }
    return file;
}

bool writeFile(const QString& Path, const QByteArray& Bytes)
{
    QFile file(Path);
    return file.open(QIODevice::WriteOnly) && file.write(Bytes) == Bytes.size();
}

Color32 frameColour(int Frame)
{
    return Color32Of(std::uint8_t(20 * Frame), 40, 60);
}

TEST_F(PageLifecycle, PicturesSequencesAndClipsShowAsTheyGoOnAir)
{
    const QString picture = dir_.filePath("logo.tga");
    ASSERT_TRUE(writeFile(picture, runLengthTga(40, 20, Color32Of(10, 200, 30))));
    // Ten frames: the preview frame 12 is past the end, so the middle frame shows.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(writeFile(dir_.filePath(QStringLiteral("seq_%1.tga").arg(i, 4, 10, QLatin1Char('0'))),
            runLengthTga(64, 48, frameColour(i))));
    ASSERT_TRUE(InitMedia());
    const QString clip = dir_.filePath("shot.avi");
    ASSERT_TRUE(ombrix::test::writeSolidClip(clip, 10, 64, 48, frameColour));
    ASSERT_TRUE(ombrix::test::writeSolidClip(
        dir_.filePath("shot.matte.avi"), 10, 64, 48, [](int) { return Color32Of(0, 100, 0); }));

    Designer d;
    QString answer;
    d.form.ChooseObjectFile = [&](const QString&, const QString&, const QString&) { return answer; };
    const struct {
        const char* what;
        QString file;
        std::function<void()> insert;
        QSize size;
        QPoint at;
        Color32 shown;
    } cases[] = {
        { "run-length TGA picture (F5)", picture, [&] { d.key(Qt::Key_F5); }, QSize(40, 20), QPoint(20, 10),
            Color32Of(10, 200, 30) },
        { "TGA sequence", dir_.filePath("seq_0000.tga"),
            [&] {
                menuItem(d.form.findChild<QMenu*>(QStringLiteral("InsertMenu")), QStringLiteral("Video..."))->trigger();
            },
            QSize(64, 48), QPoint(40, 30), frameColour(5) },
        { "clip with a matte", clip,
            [&] {
                menuItem(d.form.findChild<QMenu*>(QStringLiteral("InsertMenu")), QStringLiteral("Video..."))->trigger();
            },
            QSize(64, 48), QPoint(40, 30), (frameColour(5) & 0x00FFFFFFu) | 0x64000000u },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        answer = c.file;
        d.form.Caret()->MoveTo(300, 300);
        const int before = d.page().ObjectCount();
        c.insert();
        ASSERT_EQ(d.page().ObjectCount(), before + 1);
        TGrafika* object = d.form.SelectedObject();
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(QSize(object->BoundsWidth(), object->BoundsHeight()), c.size);
        EXPECT_EQ(object->Bitmap().Pixel(c.at.x(), c.at.y()), c.shown);
    }
}

// The still page as the playout composes it from the saved file.
TBitmap32 airedPicture(const QString& PageFile)
{
    TFailas air;
    air.ShowMessages = false;
    TBitmap32 frame;
    EXPECT_TRUE(air.LoadPage(PageFile)) << qPrintable(air.LastError());
    air.Title->Render(false, false, true, false, false);
    air.Title->ComposeToBitmap(frame);
    return frame;
}

// A picture or clip named in letters outside the configured code page keeps its name: inserted
// (F5), loaded over an object ("Load..." of a picture and of a clip), named in the Objects
// window, and on air.
TEST_F(PageLifecycle, NamesInAnyLettersAreKeptAndAir)
{
    const Color32 green = Color32Of(10, 200, 30);
    const QString eglePng = dir_.filePath(QString::fromUtf8("\xc4\x97gl\xc4\x97.png"));
    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(QColor::fromRgba(green));
    ASSERT_TRUE(image.save(eglePng, "PNG"));
    ASSERT_TRUE(InitMedia());
    const QString egleClip = dir_.filePath(QString::fromUtf8("\xc4\x97gl\xc4\x97.avi"));
    ASSERT_TRUE(ombrix::test::writeSolidClip(egleClip, 10, 64, 48, frameColour));
    const QString plain = dir_.filePath("plain.tga");
    ASSERT_TRUE(writeFile(plain, runLengthTga(40, 20, Color32Of(200, 10, 30))));

    Designer d;
    TLayerManagerModel& rows = d.form.LayerForm()->Manager->Model;
    const auto caption = [&](const TGrafika* Object) {
        QCoreApplication::processEvents();
        for (const auto& row : rows.Rows())
            if (row.Grafika == Object)
                return row.Caption;
        return QStringLiteral("<no row>");
    };

    // Insert > Picture (F5), the file dialog answered through its window.
    QString folder;
    bool seen = false;
    answerFileDialog(eglePng, &folder, &seen);
    d.form.Caret()->MoveTo(300, 300);
    d.key(Qt::Key_F5);
    ASSERT_TRUE(waitFor([&] { return seen && d.page().ObjectCount() == 1; }));
    TGrafika* picture = d.form.SelectedObject();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(ombrix::storedToUnicode(picture->FileName), eglePng);
    EXPECT_EQ(picture->Bitmap().Pixel(20, 10), green);
    EXPECT_EQ(caption(picture), QString::fromUtf8("Bitmap : \xc4\x97gl\xc4\x97.png"));
    const QString pageFile = dir_.filePath("names.pgw");
    ASSERT_TRUE(d.form.Failas()->SavePage(pageFile));
    const QPoint at = picture->Bounds().topLeft() + QPoint(20, 10);
    EXPECT_EQ(airedPicture(pageFile).Pixel(at.x(), at.y()), green) << "the picture airs";

    // "Load..." of a picture: another picture, then the same one again.
    QMenu* objectsMenu = d.form.PopupMenu(QStringLiteral("ObjectsMenu"));
    for (const QString& file : {plain, eglePng}) {
        SCOPED_TRACE(file.toStdString());
        seen = false;
        answerFileDialog(file, &folder, &seen);
        menuItem(objectsMenu, QStringLiteral("&Load..."))->trigger();
        ASSERT_TRUE(waitFor([&] { return seen; }));
        picture = d.form.SelectedObject();
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(ombrix::storedToUnicode(picture->FileName), file);
        EXPECT_EQ(caption(picture), QStringLiteral("Bitmap : ") + QFileInfo(file).fileName());
    }
    ASSERT_TRUE(d.form.Failas()->SavePage(pageFile));
    EXPECT_EQ(airedPicture(pageFile).Pixel(at.x(), at.y()), green) << "the loaded picture airs";

    // "Load..." of a clip.
    const QString seqFirst = dir_.filePath("seq_0000.tga");
    ASSERT_TRUE(writeFile(seqFirst, runLengthTga(64, 48, frameColour(0))));
    d.form.ChooseObjectFile = [&](const QString&, const QString&, const QString&) { return seqFirst; };
    d.form.Caret()->MoveTo(100, 100);
    menuItem(d.form.findChild<QMenu*>(QStringLiteral("InsertMenu")), QStringLiteral("Video..."))->trigger();
    ASSERT_EQ(d.page().ObjectCount(), 2);
    TGrafika* clip = d.form.SelectedObject();
    ASSERT_NE(clip, nullptr);
    seen = false;
    answerFileDialog(egleClip, &folder, &seen);
    menuItem(d.form.PopupMenu(QStringLiteral("VideoMenu")), QStringLiteral("Load..."))->trigger();
    ASSERT_TRUE(waitFor([&] { return seen; }));
    EXPECT_EQ(ombrix::storedToUnicode(clip->FileName), egleClip);
    EXPECT_EQ(caption(clip), QString::fromUtf8("Video : \xc4\x97gl\xc4\x97.avi"));
}

// Every name under every configured code page through Insert > Picture (F5): kept, drawn and
// named in the Objects window as written.
TEST_F(PageLifecycle, InsertedPicturesKeepTheirNamesUnderEveryCodePage)
{
    const Color32 colour = Color32Of(10, 200, 30);
    Designer d;
    QString answer;
    d.form.ChooseObjectFile = [&](const QString&, const QString&, const QString&) { return answer; };
    TLayerManagerModel& rows = d.form.LayerForm()->Manager->Model;
    ombrix::test::forEachStoredName([&](int, const QString& Stem) {
        answer = dir_.filePath(Stem + QStringLiteral(".tga"));
        if (!QFileInfo::exists(answer))
            ASSERT_TRUE(writeFile(answer, runLengthTga(40, 20, colour)));
        d.form.Caret()->MoveTo(300, 300);
        d.key(Qt::Key_F5);
        TGrafika* object = d.form.SelectedObject();
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(ombrix::storedToUnicode(object->FileName), answer);
        EXPECT_EQ(object->Bitmap().Pixel(20, 10), colour);
        QCoreApplication::processEvents();
        QString shown;
        for (const auto& row : rows.Rows())
            if (row.Grafika == object)
                shown = row.Caption;
        EXPECT_EQ(shown, QStringLiteral("Bitmap : ") + Stem + QStringLiteral(".tga"));
    });
}

// ---- the page as it airs

// The editor opens Path at its start, as the page it edited last.
void openAtStart(const QString& Path)
{
    ombrix::RegistryKey key(QString::fromLatin1(EditorSettings::Key));
    key.writeString(QStringLiteral("TitleFile"), Path);
}

// A picture whose alpha runs from 0 at the left to 255 at the right, in Colour.
QString alphaRamp(const QTemporaryDir& Dir, const char* Name, QColor Colour)
{
    QImage image(64, 40, QImage::Format_ARGB32);
    for (int x = 0; x < image.width(); ++x) {
        Colour.setAlpha(x * 255 / (image.width() - 1));
        for (int y = 0; y < image.height(); ++y)
            image.setPixelColor(x, y, Colour);
    }
    const QString path = Dir.filePath(QString::fromLatin1(Name));
    EXPECT_TRUE(image.save(path));
    return path;
}

// The frame written last into Layer.
TBitmap32 lastAired(TMemoryLayer& Layer)
{
    const int count = Layer.CachedFrameCount();
    TBitmap32 aired;
    Layer.ReadFrame(std::uint8_t((Layer.GetWriteIndex() + count - 1) % count), aired);
    return aired;
}

// Half-transparent letter faces and shadows over an opaque box, a half-transparent box over
// nothing, and pictures whose alpha runs from 0 to 255, over the box and over nothing: the
// canvas shows each pixel as it airs, laid over the transparency pattern. Where air is opaque
// the canvas has air's very pixel; elsewhere air's colour over the pattern's, and the canvas is
// opaque everywhere, so nothing of the view behind it shows through.
TEST_F(PageLifecycle, CanvasShowsEveryPixelInTheColourItAirs)
{
    const QString pagePath = dir_.filePath("colours.pgw");
    {
        TFailas file;
        file.ShowMessages = false;
        TTitle& page = *file.Title;
        TGrafika* solid = page.InsertShape(QRect(QPoint(40, 40), QPoint(359, 239)), nullptr);
        TGrafika* glass = page.InsertShape(QRect(QPoint(400, 40), QPoint(599, 239)), nullptr);
        ASSERT_TRUE(solid && glass && solid->Rectangle() && glass->Rectangle());
        solid->Rectangle()->SetColour1(0xFF2050A0u);
        solid->Rectangle()->SetColour2(0xFF2050A0u);
        glass->Rectangle()->SetColour1(0x80C02020u);
        glass->Rectangle()->SetColour2(0x6020C020u);
        ASSERT_TRUE(page.InsertPicture(QPoint(280, 180), alphaRamp(dir_, "ramp.png", QColor(250, 200, 10)).toLocal8Bit()));
        ASSERT_TRUE(page.InsertPicture(QPoint(420, 300), alphaRamp(dir_, "ramp2.png", QColor(10, 220, 240)).toLocal8Bit()));
        TNewFontDialog& style = *page.FontDialog;
        style.ColorForegroundT().SetRGBA(255, 255, 0, 128);
        style.ColorForegroundB().SetRGBA(255, 255, 0, 200);
        style.ColorShadow().SetRGBA(0, 0, 0, 160);
        style.ColorShadowB().SetRGBA(0, 0, 0, 160);
        style.ColorBackgroundT().SetRGBA(0, 0, 0, 0);
        style.ColorBackgroundB().SetRGBA(0, 0, 0, 0);
        style.Font().SetSize(72);
        style.SetAttributes(TAtributas::Shadow);
        page.Insert(QPoint(60, 60), u'W');
        page.Insert(QPoint(160, 60), u'g');
        page.Insert(QPoint(440, 300), u'M');
        ASSERT_TRUE(file.SavePage(pagePath)) << qPrintable(file.LastError());
    }
    openAtStart(pagePath);
    Designer d(OutputLayers[0].get());
    ASSERT_EQ(d.form.Failas()->FileName, pagePath);
    ASSERT_EQ(d.page().ObjectCount(), 4);

    d.key(Qt::Key_A, Qt::AltModifier);
    ASSERT_TRUE(waitForLayerMixes(d.form.OnAirQueue()));
    TMemoryLayer& layer = *OutputLayers[0];
    ASSERT_EQ(layer.GetOnAir(), 1);
    const TBitmap32 aired = lastAired(layer);
    QCoreApplication::processEvents();
    const TBitmap32& shown = d.form.Canvas()->Picture();
    const TBitmap32& pattern = d.page().VideoLayer->Bitmap();
    ASSERT_EQ(shown.BoundsRect(), aired.BoundsRect());
    ASSERT_EQ(pattern.BoundsRect(), aired.BoundsRect());
    const QRect caret = d.form.Caret()->Location.toAlignedRect();

    int opaque = 0;
    int seeThrough = 0;
    int wrong = 0;
    QString first;
    for (int y = 0; y < aired.Height(); ++y)
        for (int x = 0; x < aired.Width(); ++x) {
            if (caret.contains(x, y))
                continue;
            const Color32 air = aired.Pixel(x, y);
            const Color32 canvas = shown.Pixel(x, y);
            const int a = AlphaOf(air);
            bool same = AlphaOf(canvas) == 255;
            if (a == 255) {
                ++opaque;
                same = same && canvas == air;
            } else {
                seeThrough += a > 0;
                const Color32 under = pattern.Pixel(x, y);
                const auto over = [a](int s, int d) { return (s * a + d * (255 - a)) / 255.0; };
                same = same && std::abs(RedOf(canvas) - over(RedOf(air), RedOf(under))) <= 2
                    && std::abs(GreenOf(canvas) - over(GreenOf(air), GreenOf(under))) <= 2
                    && std::abs(BlueOf(canvas) - over(BlueOf(air), BlueOf(under))) <= 2;
            }
            if (!same && wrong++ == 0)
                first = QStringLiteral("at %1,%2 the canvas shows %3, air has %4 over the pattern's %5")
                            .arg(x).arg(y).arg(canvas, 8, 16, QLatin1Char('0')).arg(air, 8, 16, QLatin1Char('0'))
                            .arg(pattern.Pixel(x, y), 8, 16, QLatin1Char('0'));
        }
    EXPECT_GT(opaque, 50000) << "the opaque box and what lies on it";
    EXPECT_GT(seeThrough, 30000) << "the half-transparent box, pictures and letters";
    EXPECT_EQ(wrong, 0) << first.toStdString();
}

// A page with two pictures whose files are gone, and a rectangle.
QString pageWithMissingPictures(const QTemporaryDir& Dir)
{
    TFailas file;
    file.ShowMessages = false;
    TTitle& page = *file.Title;
    EXPECT_TRUE(page.InsertPicture(QPoint(300, 200), Dir.filePath("gone-one.png").toLocal8Bit()));
    EXPECT_TRUE(page.InsertPicture(QPoint(40, 300), Dir.filePath("gone-two.png").toLocal8Bit()));
    EXPECT_TRUE(page.InsertShape(QRect(QPoint(400, 40), QPoint(499, 99)), nullptr));
    const QString path = Dir.filePath("missing.pgw");
    EXPECT_TRUE(file.SavePage(path)) << qPrintable(file.LastError());
    return path;
}

// How often the log named each of the two missing pictures.
std::pair<int, int> timesNamed(const ombrix::test::LogWatch& Log)
{
    const QStringList lines = Log.Lines();
    return {int(lines.filter(QStringLiteral("gone-one.png")).size()), int(lines.filter(QStringLiteral("gone-two.png")).size())};
}

// With Direct Show on, a picture that cannot be loaded shows its failure picture on the canvas,
// but its box stays empty on the layer, and the log names the file once.
TEST_F(PageLifecycle, DirectShowLeavesAMissingPicturesBoxEmptyOnAir)
{
    openAtStart(pageWithMissingPictures(dir_));
    Designer d(OutputLayers[0].get());
    ASSERT_EQ(d.page().ObjectCount(), 3);
    TGrafika* missing = d.page().Objects().front();
    ASSERT_EQ(missing->Kind(), gkPicture);
    const QRect box = missing->Bounds();
    ASSERT_GE(box.width(), 100);
    const TBitmap32& shown = d.form.Canvas()->Picture();
    const TBitmap32& pattern = d.page().VideoLayer->Bitmap();
    int failureShown = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            failureShown += shown.Pixel(x, y) != pattern.Pixel(x, y);
    ASSERT_GT(failureShown, 1000) << "the canvas shows the failure picture";

    ombrix::test::LogWatch log(QStringLiteral("gone-"));
    QMenu* onAir = d.menu(QStringLiteral("&OnAir"));
    ASSERT_TRUE(onAir);
    {
        BoxAnswerer yes(mrYes);
        menuItem(onAir, QStringLiteral("Direct Show"))->trigger();
        EXPECT_EQ(yes.Texts, QStringList {"Enable direct show on Air ?"});
    }
    ASSERT_TRUE(waitForLayerMixes(d.form.OnAirQueue()));
    backToThePage(d);
    TMemoryLayer& layer = *OutputLayers[0];
    // Each letter typed changes the page, and Direct Show sends it to the layer.
    for (const QString letter : {QStringLiteral("A"), QStringLiteral("B")}) {
        SCOPED_TRACE(letter.toStdString());
        const int before = layer.GetWriteIndex();
        d.type(letter);
        ASSERT_TRUE(waitFor([&] { return layer.GetWriteIndex() != before; }, 10000)) << "nothing reached the layer";
        ASSERT_TRUE(waitForLayerMixes(d.form.OnAirQueue()));
        const TBitmap32 aired = lastAired(layer);
        int inBox = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                inBox += aired.Pixel(x, y) != 0;
        EXPECT_EQ(inBox, 0) << "pixels of the failure picture on air";
        EXPECT_EQ(timesNamed(log), std::make_pair(1, 1));
    }
}

// The Objects window keeps its rows while the designer clicks them and their eyes: a missing
// picture is named in the log once when the page opens and once for each take, not at every
// click.
TEST_F(PageLifecycle, ObjectsWindowRebuildsOnlyWhatChanged)
{
    openAtStart(pageWithMissingPictures(dir_));
    ombrix::test::LogWatch log(QStringLiteral("gone-"));
    Designer d(OutputLayers[0].get());
    ASSERT_EQ(d.page().ObjectCount(), 3);
    TLayerManager& list = *d.form.LayerForm()->Manager;
    ASSERT_TRUE(waitFor([&] { return shownRows(list).size() == 3; }));
    EXPECT_EQ(timesNamed(log), std::make_pair(1, 1)) << "when the page opened";

    QList<QPointer<QFrame>> rows;
    for (QFrame* row : shownRows(list))
        rows << row;
    clickEveryRow(d);
    clickEveryRow(d);
    EXPECT_EQ(timesNamed(log), std::make_pair(1, 1)) << "after clicks on the rows and their eyes";
    const QList<QFrame*> after = shownRows(list);
    ASSERT_EQ(after.size(), rows.size());
    for (int i = 0; i < rows.size(); ++i)
        EXPECT_EQ(after[i], rows[i].data()) << "row " << i << " was made again";

    for (int take = 1; take <= 2; ++take) {
        backToThePage(d);
        d.key(Qt::Key_A, Qt::AltModifier);
        ASSERT_TRUE(waitForLayerMixes(d.form.OnAirQueue()));
        ASSERT_EQ(OutputLayers[0]->GetOnAir(), 1);
        EXPECT_EQ(timesNamed(log), std::make_pair(1 + take, 1 + take)) << "after take " << take;
    }
    clickEveryRow(d);
    EXPECT_EQ(timesNamed(log), std::make_pair(3, 3)) << "after the takes and more clicks";

    // A new object gets a row of its own; the others stay as they were.
    backToThePage(d);
    ASSERT_TRUE(d.drawRectangle({ 100, 400 }, { 200, 460 }));
    ASSERT_TRUE(waitFor([&] { return shownRows(list).size() == 4; }));
    for (const QPointer<QFrame>& row : rows)
        EXPECT_TRUE(row && shownRows(list).contains(row.data()));
    EXPECT_EQ(timesNamed(log), std::make_pair(3, 3));
}

// An item of a menu of the bar chosen with the mouse: the bar's title clicked, then the item.
void chooseFromMenu(Designer& D, const QString& Title, const QString& Item)
{
    QMenuBar* bar = D.form.menuBar();
    QMenu* menu = D.menu(Title);
    ASSERT_TRUE(menu);
    QAction* item = menuItem(menu, Item);
    ASSERT_TRUE(item);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(menu->menuAction()).center());
    ASSERT_TRUE(waitFor([menu] { return menu->isVisible(); }));
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
    EXPECT_TRUE(waitFor([menu] { return !menu->isVisible(); }));
}

// A page with an opaque red box at 100..199 x 100..179 and a half-transparent blue one at
// 300..399 x 100..179, over a transparent background.
QString pageWithRedAndHalfBlueBoxes(const QTemporaryDir& Dir)
{
    TFailas file;
    file.ShowMessages = false;
    TTitle& page = *file.Title;
    const auto box = [&page](QRect Rect, Color32 Colour) {
        TGrafika* shape = page.InsertShape(Rect, nullptr);
        ASSERT_TRUE(shape && shape->Rectangle());
        shape->Rectangle()->SetColour1(Colour);
        shape->Rectangle()->SetColour2(Colour);
    };
    box(QRect(QPoint(100, 100), QPoint(199, 179)), 0xFFFF0000u);
    box(QRect(QPoint(300, 100), QPoint(399, 179)), 0x800000FFu);
    const QString path = Dir.filePath("boxes.pgw");
    EXPECT_TRUE(file.SavePage(path)) << qPrintable(file.LastError());
    return path;
}

// Turning Direct Show on puts the page on the layer at once, as the canvas shows it; "Redraw"
// (Alt+Z) sends it again.
TEST_F(PageLifecycle, DirectShowSendsThePageAtOnceAndAgainAtARedraw)
{
    openAtStart(pageWithRedAndHalfBlueBoxes(dir_));
    Designer d(OutputLayers[0].get());
    ASSERT_EQ(d.page().ObjectCount(), 2);
    TMemoryLayer& layer = *OutputLayers[0];
    const auto expectThePage = [&layer] {
        const TBitmap32 aired = lastAired(layer);
        ASSERT_EQ(aired.Width(), 720);
        EXPECT_EQ(aired.Pixel(150, 140), Color32Of(255, 0, 0, 255)) << "the red box";
        EXPECT_EQ(AlphaOf(aired.Pixel(350, 140)), 128) << "the half-transparent box";
        EXPECT_EQ(BlueOf(aired.Pixel(350, 140)), 255);
        EXPECT_EQ(AlphaOf(aired.Pixel(600, 400)), 0) << "the background";
    };
    {
        BoxAnswerer yes(mrYes);
        chooseFromMenu(d, QStringLiteral("&OnAir"), QStringLiteral("Direct Show"));
        EXPECT_EQ(yes.Texts, QStringList {"Enable direct show on Air ?"});
    }
    ASSERT_TRUE(waitForLayerMixes(d.form.OnAirQueue()));
    EXPECT_EQ(layer.GetOnAir(), 1);
    expectThePage();

    backToThePage(d);
    const int before = layer.GetWriteIndex();
    d.key(Qt::Key_Z, Qt::AltModifier);
    ASSERT_TRUE(waitForLayerMixes(d.form.OnAirQueue()));
    EXPECT_NE(layer.GetWriteIndex(), before) << "the redraw sent nothing";
    expectThePage();
}

// Undo and redo bring the page's objects back, but a picture that cannot be loaded was named in
// the log when the page opened and is not named again.
TEST_F(PageLifecycle, UndoAndRedoDoNotNameAMissingPictureAgain)
{
    openAtStart(pageWithMissingPictures(dir_));
    ombrix::test::LogWatch log(QStringLiteral("gone-"));
    Designer d;
    ASSERT_EQ(d.page().ObjectCount(), 3);
    EXPECT_EQ(timesNamed(log), std::make_pair(1, 1)) << "when the page opened";
    d.type(QStringLiteral("AB"));
    ASSERT_EQ(letters(d.page()), QStringLiteral("AB"));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        d.key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(letters(d.page()), QStringLiteral("A")) << "undone";
        d.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(letters(d.page()), QStringLiteral("AB")) << "redone";
        ASSERT_EQ(d.page().ObjectCount(), 3);
    }
    EXPECT_EQ(timesNamed(log), std::make_pair(1, 1)) << "after undo and redo";
}

// The alpha view shows the page's key as grey levels: black where the page is transparent,
// white where it is opaque, the grey of its alpha between; nothing of the view behind it.
TEST_F(PageLifecycle, AlphaViewShowsTheKeyBlackWhereThePageIsTransparent)
{
    openAtStart(pageWithRedAndHalfBlueBoxes(dir_));
    Designer d;
    QPushButton* alphaButton = nullptr;
    for (QPushButton* button : d.form.findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Alpha"))
            alphaButton = button;
    ASSERT_TRUE(alphaButton);
    d.clickOn(alphaButton);
    TCanvasView* view = d.form.AlphaView();
    ASSERT_TRUE(waitFor([view] { return view->isVisible(); }));
    const QImage shown = view->viewport()->grab().toImage();
    const QPoint origin = view->ImageToView(QRect(0, 0, 1000, 1000)).topLeft();
    const struct {
        const char* where;
        QPoint point;
        int grey;
    } cases[] = {
        {"the transparent background", {600, 400}, 0},
        {"another transparent place", {250, 300}, 0},
        {"the opaque box", {150, 140}, 255},
        {"the half-transparent box", {350, 140}, 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const QColor pixel = shown.pixelColor(origin + c.point);
        EXPECT_EQ(pixel.alpha(), 255);
        EXPECT_NEAR(pixel.red(), c.grey, 1);
        EXPECT_NEAR(pixel.green(), c.grey, 1);
        EXPECT_NEAR(pixel.blue(), c.grey, 1);
    }
}

// ---- smaller details of the window

TEST_F(PageLifecycle, CrawlWithoutItsSourceSaysSoInAWarningThatClosesItself)
{
    const QString gone = dir_.filePath("gone.txt");
    TFailas file;
    file.ShowMessages = false;
    TGrafika* field = file.Title->InsertField(QRect(0, 300, 720, 60), nullptr);
    field->Field()->Source = QFile::encodeName(gone);
    field->Field()->Mode = 144; // a crawl
    const QString page = dir_.filePath("crawl.pgw");
    ASSERT_TRUE(file.SavePage(page));

    TForm1 form(OutputLayers[0].get());
    form.LoadSettings(ParseEditorCommandLine({ "EDIT", page }));
    form.show();
    const auto messages = [] {
        QStringList texts;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* message = qobject_cast<TMSG_Window*>(w); message && message->isVisible())
                texts << message->Label->text();
        return texts;
    };
    {
        BoxAnswerer none(mrNo);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::AltModifier);
        QApplication::sendEvent(form.Canvas(), &press);
        EXPECT_TRUE(none.Texts.isEmpty()) << qPrintable(none.Texts.join('|'));
    }
    const QString expected = QStringLiteral("Crawl source file ") + gone + QStringLiteral(" not found!");
    EXPECT_TRUE(waitFor([&] { return messages().contains(expected); })) << qPrintable(messages().join('|'));
    EXPECT_TRUE(waitFor([&] { return messages().isEmpty(); }, 10000));

    // The start page heads the recent list.
    EXPECT_EQ(form.RecentFiles()[0], page);
    EXPECT_TRUE(form.RecentItem(1)->isVisible());
}

TEST_F(PageLifecycle, AlphaBoxOnlyWhereLayerZeroComposesByAlpha)
{
    for (const int alpha : { 0, 1 }) {
        SCOPED_TRACE(alpha);
        OutputLayers[0]->SetAlphaOutput(std::uint8_t(alpha));
        TForm1 form(OutputLayers[0].get());
        form.LoadSettings(ParseEditorCommandLine({}));
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        EXPECT_EQ(form.AlphaLayerBox()->isVisible(), alpha != 0);
    }
}

TEST_F(PageLifecycle, CanvasMenuRedrawsAndRectangleChangesShowWhileTheDialogIsOpen)
{
    Designer d;
    // "Redraw" from the canvas menu shows a change made behind the canvas' back.
    d.page().TopFonas.SetRGBA(0, 0, 255, 255);
    d.page().BottomFonas.SetRGBA(0, 0, 255, 255);
    d.rightClick({ 50, 500 });
    QMenu* canvasMenu = d.form.PopupMenu(QStringLiteral("CanvasMenu"));
    ASSERT_TRUE(waitFor([&] { return canvasMenu->isVisible(); }));
    QAction* redraw = menuItem(canvasMenu, QStringLiteral("Redraw"));
    ASSERT_NE(redraw, nullptr);
    canvasMenu->close();
    redraw->trigger();
    EXPECT_EQ(d.form.Canvas()->Picture().Pixel(50, 500) & 0x00FFFFFFu, 0x0000FFu);

    // A red rectangle: the edge width set in its dialog shows on the canvas before it closes.
    d.page().FontDialog->ColorBackgroundT().SetRGBA(255, 0, 0, 255);
    d.page().FontDialog->ColorBackgroundB().SetRGBA(255, 0, 0, 255);
    TGrafika* box = d.drawRectangle({ 300, 300 }, { 400, 380 });
    ASSERT_TRUE(box);
    // A point inside the rectangle's left edge, where the widest edge ring lies.
    const QPoint inside(306, 340);
    ASSERT_EQ(d.form.Canvas()->Picture().Pixel(inside.x(), inside.y()) & 0x00FFFFFFu, 0xFF0000u);
    Color32 during = 0;
    bool seen = false;
    whenModal(
        [&](QWidget* dialog) {
            auto* edge = dialog->findChild<QSlider*>(QStringLiteral("gbBorder"));
            ASSERT_NE(edge, nullptr);
            QTest::keyClick(edge, Qt::Key_End);
            during = d.form.Canvas()->Picture().Pixel(inside.x(), inside.y());
            for (QPushButton* button : dialog->findChildren<QPushButton*>())
                if (button->text() == QStringLiteral("Cancel"))
                    QTest::mouseClick(button, Qt::LeftButton);
        },
        &seen);
    menuItem(d.form.PopupMenu(QStringLiteral("BoxMenu")), QStringLiteral("&Options..."))->trigger();
    ASSERT_TRUE(waitFor([&] { return seen; }));
    EXPECT_NE(during & 0x00FFFFFFu, 0xFF0000u);
    // Cancel takes the change back.
    EXPECT_EQ(d.form.Canvas()->Picture().Pixel(inside.x(), inside.y()) & 0x00FFFFFFu, 0xFF0000u);
}

TEST_F(PageLifecycle, ToolbarPlacesAreKeptWithTheSettings)
{
    // Stored: the tools in the first row, the on-air bar in a row of its own, and a place for the
    // style bar from a layout that had it among the toolbars.
    {
        ombrix::RegistryKey key(QString::fromLatin1(EditorSettings::Key));
        const struct {
            const char* name;
            int value;
        } values[] = { { "ToolBar1Top", 0 }, { "ToolBar1Left", 0 }, { "ToolBar2Top", 40 }, { "ToolBar2Left", 0 },
            { "ToolBar3Top", 0 }, { "ToolBar3Left", 300 } };
        for (const auto& v : values)
            ASSERT_TRUE(key.writeInteger(QString::fromLatin1(v.name), v.value));
    }
    TForm1 form(OutputLayers[0].get());
    form.LoadSettings(ParseEditorCommandLine({}));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* tools = form.findChild<QToolBar*>(QStringLiteral("ToolBar"));
    auto* onAir = form.findChild<QToolBar*>(QStringLiteral("OnAirBar"));
    auto* styles = form.findChild<QWidget*>(QStringLiteral("TopPanel"));
    ASSERT_TRUE(tools && onAir && styles);
    EXPECT_TRUE(tools->isVisible() && onAir->isVisible() && styles->isVisible());
    EXPECT_GT(onAir->y(), tools->y());
    // The style bar stays under the page.
    EXPECT_GE(styles->mapTo(&form, QPoint(0, 0)).y(), form.Panele()->mapTo(&form, QPoint(0, form.Panele()->height())).y());

    // Saved where they stand; the style bar's old place is kept as it was stored.
    form.SaveSettings();
    const EditorSettings saved = EditorSettings::Load();
    const QToolBar* bars[] = { tools, onAir };
    for (int n = 0; n < 2; ++n) {
        EXPECT_EQ(saved.ToolBars[std::size_t(n)].Top, bars[n]->y()) << n;
        EXPECT_EQ(saved.ToolBars[std::size_t(n)].Left, bars[n]->x()) << n;
    }
    EXPECT_EQ(saved.ToolBars[2].Top, 0);
    EXPECT_EQ(saved.ToolBars[2].Left, 300);
}

// The window as the first start shows it on an HD output, before anything is stored.
class FirstStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        ombrix::test::freshConfigDir();
        ASSERT_TRUE(ombrix::test::openOutputLayers(1920, 1080));
    }
    void TearDown() override
    {
        CloseOutputLayers();
        ombrix::test::removeLayerObjects(ProgramLayers::Count);
    }
};

// Every tool, style tile and layer panel of the window is shown whole, and no toolbar hides a
// tool behind its chevron.
void expectEveryToolInSight(TForm1& form)
{
    // Every control a designer reaches from the window, by name.
    QList<QWidget*> controls;
    const auto named = [&](const QString& Name) {
        QWidget* widget = form.findChild<QWidget*>(Name);
        EXPECT_TRUE(widget) << Name.toStdString();
        if (widget)
            controls << widget;
    };
    for (const char* bar : { "ToolBar", "OnAirBar" }) {
        auto* toolBar = form.findChild<QToolBar*>(QString::fromLatin1(bar));
        ASSERT_TRUE(toolBar) << bar;
        for (QAction* action : toolBar->actions())
            if (action->isVisible() && !action->isSeparator())
                if (QWidget* widget = toolBar->widgetForAction(action))
                    controls << widget;
    }
    for (int tag = 1; tag <= TForm1::StyleTileCount; ++tag)
        named(QStringLiteral("Style%1").arg(tag));
    for (const char* name : { "Preview", "btShadowOffset", "btShadowDrop", "btBorder", "btItalic", "FontSizeBox",
             "ToolButton10", "ScaleCombo", "TypeComboBox", "btAllOnAir", "btHidePanel" })
        named(QString::fromLatin1(name));
    for (int n = 0; n < TForm1::LayerPanelCount; ++n)
        named(QStringLiteral("LayerPanel%1").arg(n));
    ASSERT_GE(controls.size(), 40);

    // Shown whole: visible, inside every widget it sits in and inside the window (the status bar
    // is no part of the central widget, so a control inside that is above it).
    const auto hidden = [&] {
        QStringList out;
        for (QWidget* widget : controls) {
            const QRect rect(widget->mapTo(&form, QPoint(0, 0)), widget->size());
            bool inside = widget->isVisible() && form.rect().contains(rect);
            for (QWidget* around = widget->parentWidget(); inside && around && around != &form;
                 around = around->parentWidget())
                inside = QRect(around->mapTo(&form, QPoint(0, 0)), around->size()).contains(rect);
            if (!inside)
                out << (widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                        : widget->objectName());
        }
        return out;
    };
    waitFor([&] { return hidden().isEmpty(); }, 2000);
    // The rows of the window, for a failure's message.
    QStringList rows;
    for (QWidget* part : form.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (part->isVisible())
            rows << QStringLiteral("%1 %2,%3 %4x%5")
                        .arg(QString::fromLatin1(part->metaObject()->className()) + u':' + part->objectName())
                        .arg(part->x()).arg(part->y()).arg(part->width()).arg(part->height())
             + QStringLiteral(" hint %1x%2").arg(part->sizeHint().width()).arg(part->sizeHint().height());
    if (QWidget* frame = form.findChild<QWidget*>(QStringLiteral("FrameColor")))
        rows << QStringLiteral("colour frame %1x%2 min %3").arg(frame->width()).arg(frame->height()).arg(frame->minimumSizeHint().width());
    EXPECT_EQ(hidden().join(u' ').toStdString(), "") << rows.join(QStringLiteral("; ")).toStdString();
    for (QToolButton* more : form.findChildren<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        EXPECT_FALSE(more->isVisible()) << "a toolbar hides some of its tools";
}

// The stored place wins unless another main window of the show was last seen over half of it:
// then the editor takes its first place, the free place nearest the screen's top left.
TEST_F(FirstStart, AStoredPlaceUnderAnotherMainWindowGivesWayToTheFirstPlace)
{
    ombrix::test::PlacesKept kept;
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint stored = available.topLeft() + QPoint(100, 50);
    {
        ombrix::RegistryKey key(QString::fromLatin1(EditorSettings::Key));
        key.writeInteger("WindowLeft", stored.x());
        key.writeInteger("WindowTop", stored.y());
    }
    const QString playout = QString::fromLatin1(ombrix::WindowPlaces::Playout);
    const struct Case {
        const char* What;
        QRect Playout;
        QPoint Expected;
    } cases[] = {
        {"the playout window elsewhere", QRect(available.topLeft() + QPoint(2000, 0), QSize(800, 600)), stored},
        // The screen here is smaller than the editor: no place is free, the top left hides least.
        {"the playout window over it", available, available.topLeft()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ombrix::WindowPlaces::Note(playout, c.Playout);
        TForm1 form(OutputLayers[0].get());
        form.LoadSettings(ParseEditorCommandLine({}));
        EXPECT_EQ(form.pos(), c.Expected);
    }
}

// A stored place hand-edited or left on a monitor that is gone opens neither the editor nor its
// Objects window off the screen: each takes the place it takes with nothing stored.
TEST_F(FirstStart, AStoredPlaceNoScreenShowsGivesWayToTheFirstPlace)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const auto forget = [] {
        ombrix::RegistryKey(QString::fromLatin1(EditorSettings::Key)).deleteValue(QStringLiteral("WindowLeft"));
        ombrix::RegistryKey(QString::fromLatin1(EditorSettings::Key)).deleteValue(QStringLiteral("WindowTop"));
        ombrix::RegistryKey::remove(QString::fromLatin1(TLayerForm::PlacementKey));
    };
    // Where each opens with nothing stored.
    const auto open = [](QPoint& Editor, QPoint& Objects) {
        TForm1 form(OutputLayers[0].get());
        form.LoadSettings(ParseEditorCommandLine({}));
        form.show();
        ASSERT_TRUE(ombrix::test::waitFor([&] { return form.LayerForm() && form.LayerForm()->isVisible(); }));
        Editor = form.pos();
        Objects = form.LayerForm()->pos();
    };
    QPoint firstEditor;
    QPoint firstObjects;
    forget();
    open(firstEditor, firstObjects);
    const QPoint onScreen = available.topLeft() + QPoint(60, 40);
    ASSERT_NE(firstEditor, onScreen);
    ASSERT_NE(firstObjects, onScreen);

    for (const ombrix::test::StoredPlaceCase& c : ombrix::test::storedPlacesOnAndOffScreen(onScreen)) {
        SCOPED_TRACE(c.What);
        forget();
        {
            ombrix::RegistryKey key(QString::fromLatin1(EditorSettings::Key));
            key.writeInteger("WindowLeft", c.Stored.x());
            key.writeInteger("WindowTop", c.Stored.y());
            ombrix::RegistryKey objects(QString::fromLatin1(TLayerForm::PlacementKey));
            objects.writeInteger("Left", c.Stored.x());
            objects.writeInteger("Top", c.Stored.y());
            objects.writeInteger("Width", 370);
            objects.writeInteger("Height", 250);
        }
        QPoint editor;
        QPoint objects;
        open(editor, objects);
        EXPECT_EQ(editor, c.Used ? c.Stored : firstEditor);
        EXPECT_EQ(objects, c.Used ? c.Stored : firstObjects);
    }
}

// With no free place for the editor at its stored size, its first place is the largest free part
// of the screen that holds it at a smaller size (never below its smallest, which keeps every tool
// in sight): beside the playout and clear of the control panel. Only on an X11 desktop (the
// offscreen screen is smaller than the editor).
TEST_F(FirstStart, AFirstPlaceIsClearOfTheOtherMainWindowsAtASmallerSizeWhereOnlyThatFits)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the xcb platform (run under Xvfb)";
    ombrix::test::PlacesKept kept;
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_GE(available.width(), 1920);
    ASSERT_GE(available.height(), 1080);
    const QRect playout(available.left(), available.bottom() + 1 - 300, available.width(), 300);
    const QRect panel(available.right() + 1 - 488, available.top(), 488, 440);
    ombrix::WindowPlaces::Note(QString::fromLatin1(ombrix::WindowPlaces::Playout), playout);
    ombrix::WindowPlaces::Note(QString::fromLatin1(ombrix::WindowPlaces::ControlPanel), panel);
    {
        ombrix::RegistryKey key(QString::fromLatin1(EditorSettings::Key));
        key.writeInteger("WindowWidth", 1400);
        key.writeInteger("WindowHeight", 900);
    }
    TForm1 form(OutputLayers[0].get());
    form.LoadSettings(ParseEditorCommandLine({}));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QRect frame = ombrix::WindowPlaces::OuterFrame(form.frameGeometry(), form.geometry());
    const auto text = [](const QRect& r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    };
    EXPECT_EQ(frame.topLeft(), available.topLeft()) << text(frame);
    EXPECT_FALSE(frame.intersects(playout)) << text(frame);
    EXPECT_FALSE(frame.intersects(panel)) << text(frame);
    EXPECT_EQ(form.width(), 1400);
    EXPECT_LT(form.height(), 900);
    EXPECT_GE(form.height(), EditorSettings::MinClientHeight);
    expectEveryToolInSight(form);
}

TEST_F(FirstStart, EveryToolTileAndLayerPanelIsInSight)
{
    TForm1 form(OutputLayers[0].get());
    form.LoadSettings(ParseEditorCommandLine({}));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_EQ(form.size(), QSize(EditorSettings::MinClientWidth, EditorSettings::MinClientHeight));
    expectEveryToolInSight(form);
}

// The first-start size is the smallest the window takes: dragged smaller, or started with a
// smaller size stored, it stays at 966 x 707 with every tool in sight.
TEST_F(FirstStart, WindowNeverShrinksBelowTheFirstStartSize)
{
    const QSize smallest(EditorSettings::MinClientWidth, EditorSettings::MinClientHeight);
    {
        ombrix::RegistryKey key(QStringLiteral("\\Software\\Ombrix\\Editor"));
        key.writeInteger(QStringLiteral("WindowWidth"), 500);
        key.writeInteger(QStringLiteral("WindowHeight"), 400);
    }
    TForm1 form(OutputLayers[0].get());
    form.LoadSettings(ParseEditorCommandLine({}));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.size(), smallest);
    for (const QSize dragged : {QSize(700, 500), QSize(965, 900), QSize(1200, 706)}) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(dragged.width()).arg(dragged.height()).toStdString());
        form.resize(dragged);
        QCoreApplication::processEvents();
        EXPECT_EQ(form.size(), dragged.expandedTo(smallest));
    }
    form.resize(700, 500);
    QCoreApplication::processEvents();
    expectEveryToolInSight(form);
}

} // namespace
