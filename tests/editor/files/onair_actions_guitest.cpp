// The editor's on-air actions on real layers: Alt+A takes a still page at once and the menu's
// "Cut..." asks first, Alt+G and the toolbar button take the layer off, F9 flips layer 0's
// output switch, "All Layer OnAir" leaves layers already on air alone, and the refresh keeps the
// buttons in step with the layers.
#include "FilesTestSupport.h"
#include "support/AudioTestSupport.h"
#include "editor/canvas/TCanvasView.h"
#include "editor/forms/TForm1.h"
#include "editor/files/TRefreshThread.h"
#include "editor/panels/TPlayerButton.h"
#include "editor/panels/TTitlePanel.h"
#include "page/fields/FieldType.h"
#include "page/model/TGrafika.h"
#include "players/core/TPlayerWindow.h"
#include "page/model/TTitle.h"
#include "platform/system/Registry.h"
#include "platform/system/StoredText.h"
#include "medialib/layers/OutputFrameRate.h"
#include "support/LayerReader.h"
#include "support/Marker.h"
#include "support/LayerMixes.h"
#include "support/MutexHolder.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QApplication>
#include <QKeyEvent>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using editor::test::BoxAnswerer;
using editor::test::savePage;
using ombrix::test::waitForLayerMixes;

const Color32 PageColour = Color32Of(200, 40, 120);

// The frame written last into a layer's ring.
Color32 lastWrittenPixel(const TMemoryLayer& layer, int x, int y)
{
    const int count = layer.CachedFrameCount();
    TBitmap32 frame;
    layer.ReadFrame(std::uint8_t((layer.GetWriteIndex() + count - 1) % count), frame);
    return frame.Pixel(x, y);
}

QAction* menuItem(TForm1& form, const QString& menu, const QString& textStart)
{
    for (QAction* top : form.menuBar()->actions())
        if (top->menu() && top->text() == menu)
            for (QAction* item : top->menu()->actions())
                if (item->text().startsWith(textStart))
                    return item;
    return nullptr;
}

// An Alt key pressed where the designer types.
void pressAlt(TForm1& form, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::AltModifier);
    QApplication::sendEvent(form.Canvas(), &press);
}

class OnAirActions : public editor::test::WithLayers {
protected:
    void SetUp() override
    {
        WithLayers::SetUp();
        page_ = dir_.filePath("still.pgw");
        savePage(page_, 200, 40, 120);
    }
    QString page_;
};

TEST_F(OnAirActions, KeyboardCutIsAtOnceMenuCutAsksAndOffAirFadesOut)
{
    TForm1 form(OutputLayers[0].get());
    form.LoadSettings(ParseEditorCommandLine({"EDIT", page_}));
    form.show();
    TMemoryLayer& layer = *OutputLayers[0];

    // Alt+A: no question, the composed page in the ring and the layer on air.
    {
        BoxAnswerer no(mrNo);
        pressAlt(form, Qt::Key_A);
        ASSERT_TRUE(waitForLayerMixes(form.OnAirQueue()));
        EXPECT_TRUE(no.Texts.isEmpty()) << no.Texts.join('|').toStdString();
    }
    EXPECT_EQ(layer.GetOnAir(), 1);
    EXPECT_EQ(lastWrittenPixel(layer, 360, 288), PageColour);
    EXPECT_FALSE(form.TakeWithoutAsking);
    // The refresh thread presses the toolbar's button for the layer.
    EXPECT_TRUE(ombrix::test::waitFor([&] { return form.OnAirButton()->isChecked(); }));

    // Alt+G fades it out.
    QAction* altG = form.findChild<QAction*>("AltG");
    ASSERT_NE(altG, nullptr);
    EXPECT_EQ(altG->shortcut(), QKeySequence(Qt::ALT | Qt::Key_G));
    altG->trigger();
    ASSERT_TRUE(waitForLayerMixes(form.OnAirQueue()));
    EXPECT_EQ(layer.GetOnAir(), 0);
    EXPECT_TRUE(ombrix::test::waitFor([&] { return !form.OnAirButton()->isChecked(); }));

    // The menu asks; No writes nothing, Yes takes it.
    QAction* cut = menuItem(form, "&OnAir", "Cut...");
    ASSERT_NE(cut, nullptr);
    const std::uint8_t writeIndex = layer.GetWriteIndex();
    {
        BoxAnswerer no(mrNo);
        cut->trigger();
        ASSERT_TRUE(waitForLayerMixes(form.OnAirQueue()));
        EXPECT_EQ(no.Texts, QStringList {" E X E C U T E  ?"});
    }
    EXPECT_EQ(layer.GetOnAir(), 0);
    EXPECT_EQ(layer.GetWriteIndex(), writeIndex);
    {
        BoxAnswerer yes(mrYes);
        cut->trigger();
        ASSERT_TRUE(waitForLayerMixes(form.OnAirQueue()));
        EXPECT_EQ(yes.Texts.size(), 1);
    }
    EXPECT_EQ(layer.GetOnAir(), 1);

    // The toolbar's button on an on-air layer takes it off; pressed again it cuts without asking.
    form.OnAirButton()->click();
    ASSERT_TRUE(waitForLayerMixes(form.OnAirQueue()));
    EXPECT_EQ(layer.GetOnAir(), 0);
    {
        BoxAnswerer no(mrNo);
        form.OnAirButton()->click();
        ASSERT_TRUE(waitForLayerMixes(form.OnAirQueue()));
        EXPECT_TRUE(no.Texts.isEmpty());
    }
    EXPECT_EQ(layer.GetOnAir(), 1);

    // A page without a clock has nothing for "Clock...".
    {
        BoxAnswerer ok(mrOk);
        form.ClockExecute(true);
        EXPECT_EQ(ok.Texts, QStringList {"Clock not found!"});
    }
    EXPECT_EQ(form.ClockPlayer(), nullptr);
}

TEST_F(OnAirActions, StartUpCutTakesWithoutAQuestionOnlyOnce)
{
    TForm1 form(OutputLayers[0].get());
    form.LoadSettings(ParseEditorCommandLine({"/c", page_}));
    {
        BoxAnswerer no(mrNo);
        form.show();
        ASSERT_TRUE(ombrix::test::waitFor([&] { return OutputLayers[0]->GetOnAir() == 1; }));
        ASSERT_TRUE(waitForLayerMixes(form.OnAirQueue()));
        EXPECT_TRUE(no.Texts.isEmpty());
    }
    EXPECT_FALSE(form.TakeWithoutAsking);
    QAction* cut = menuItem(form, "&OnAir", "Cut...");
    ASSERT_NE(cut, nullptr);
    BoxAnswerer no(mrNo);
    cut->trigger();
    EXPECT_EQ(no.Texts, QStringList {" E X E C U T E  ?"});
}

TEST_F(OnAirActions, RollAndClockPagesGoToTheirPlayers)
{
    TForm1 form(OutputLayers[0].get());
    form.LoadSettings(ParseEditorCommandLine({"EDIT", page_}));
    form.show();
    form.TitleTypeClick(1);
    ASSERT_TRUE(OpenPlayers().empty());

    // Alt+A on a roll page: a roll player on the layer, running at once.
    pressAlt(form, Qt::Key_A);
    ASSERT_EQ(OpenPlayers().size(), 1u);
    TPlayerWindow* roll = OpenPlayers().front();
    EXPECT_EQ(roll->Kind(), TPlayerKind::Roll);
    EXPECT_EQ(roll->Layer(), 0);
    EXPECT_FALSE(roll->HeldAtStart);
    // Alt+G stops it and takes the layer off air.
    form.findChild<QAction*>("AltG")->trigger();
    EXPECT_TRUE(ombrix::test::waitFor([] { return OpenPlayers().empty(); }));
    ASSERT_TRUE(waitForLayerMixes(form.OnAirQueue()));
    EXPECT_TRUE(ombrix::test::waitFor([&] { return OutputLayers[0]->GetOnAir() == 0; }));

    // Alt+O plays it in the roll player at once; "Roll..." from the menu opens it held, without
    // a box.
    pressAlt(form, Qt::Key_O);
    ASSERT_EQ(OpenPlayers().size(), 1u);
    EXPECT_EQ(OpenPlayers().front()->Kind(), TPlayerKind::Roll);
    EXPECT_FALSE(OpenPlayers().front()->HeldAtStart);
    form.AltGExecute();
    ASSERT_TRUE(ombrix::test::waitFor([] { return OpenPlayers().empty(); }));

    {
        BoxAnswerer no(mrNo);
        menuItem(form, "&OnAir", "Roll...")->trigger();
        EXPECT_TRUE(no.Texts.isEmpty());
    }
    ASSERT_EQ(OpenPlayers().size(), 1u);
    EXPECT_TRUE(OpenPlayers().front()->HeldAtStart);
    // A take on the layer stops the player first: two writers never share a layer.
    form.TitleTypeClick(0);
    pressAlt(form, Qt::Key_A);
    EXPECT_TRUE(ombrix::test::waitFor([] { return OpenPlayers().empty(); }));
    EXPECT_TRUE(ombrix::test::waitFor([] { return OutputLayers[0]->GetOnAir() == 1; }));
    ASSERT_TRUE(waitForLayerMixes(form.OnAirQueue()));

    // A clock page: the toolbar's clock runs without its window; pressed again it stops.
    TGrafika* field = form.Failas()->Title->InsertField(QRect(10, 10, 200, 40), nullptr);
    ASSERT_NE(field->Field(), nullptr);
    field->Field()->Source = "^hh:mm:ss";
    ASSERT_NE(form.Failas()->Title->ISClock(), nullptr);
    form.ClockExecute(false);
    ASSERT_NE(form.ClockPlayer(), nullptr);
    EXPECT_FALSE(form.ClockPlayer()->isVisible());
    EXPECT_FALSE(dynamic_cast<TPlayerWindow*>(form.ClockPlayer())->HeldAtStart);
    // The clock question guards a cut onto its layer; No leaves everything as it was.
    {
        BoxAnswerer no(mrNo);
        pressAlt(form, Qt::Key_A);
        EXPECT_EQ(no.Texts, QStringList {"Clock on Air !\rContinue?"});
    }
    EXPECT_NE(form.ClockPlayer(), nullptr);
    form.ClockExecute(false);
    EXPECT_EQ(form.ClockPlayer(), nullptr);
    EXPECT_TRUE(ombrix::test::waitFor([&] { return OpenPlayers().empty(); }));

    // From the menu it opens its window, held.
    form.ClockExecute(true);
    ASSERT_NE(form.ClockPlayer(), nullptr);
    EXPECT_TRUE(form.ClockPlayer()->isVisible());
    EXPECT_TRUE(dynamic_cast<TPlayerWindow*>(form.ClockPlayer())->HeldAtStart);
    form.ClockExecute(true);
    EXPECT_TRUE(ombrix::test::waitFor([&] { return OpenPlayers().empty(); }));
}

// A page with a time field goes to the animated page player; a field on it that hides its text
// airs the picture its source names, as the canvas shows it.
TEST_F(OnAirActions, AFieldWithItsTextHiddenAirsItsPictureOnAPageWithATimeField)
{
    QImage logo(80, 60, QImage::Format_ARGB32);
    logo.fill(QColor(255, 0, 0));
    const QString picture = dir_.filePath("logo.png");
    ASSERT_TRUE(logo.save(picture));
    const QString ini = ombrix::test::writeTestFile(dir_.path(), QStringLiteral("logo.ini"), "[LOGO]\r\nValue=" + picture.toUtf8() + "\r\n");
    const QRect box(400, 300, 80, 60);
    const QString timed = dir_.filePath("timed.pgw");
    {
        TFailas file;
        file.ShowMessages = false;
        ASSERT_TRUE(file.LoadPage(page_));
        FieldType* time = file.Title->InsertField(QRect(20, 20, 300, 60), nullptr)->Field();
        time->Source = "@TIME";
        time->ShowName = 0;
        FieldType* field = file.Title->InsertField(box, nullptr)->Field();
        field->Name = "LOGO";
        field->Source = ombrix::unicodeToStored(ini);
        field->ShowName = 0;
        field->TextVisible = 0;
        field->PictureVisible = 1;
        ASSERT_TRUE(file.SavePage(timed)) << file.LastError().toStdString();
    }
    TForm1 form(OutputLayers[0].get());
    form.LoadSettings(ParseEditorCommandLine({"EDIT", timed}));
    form.show();
    ombrix::test::LayerReader reader(*OutputLayers[0], std::vector<QPoint> {box.center()});
    pressAlt(form, Qt::Key_A);
    ASSERT_EQ(OpenPlayers().size(), 1u);
    EXPECT_EQ(OpenPlayers().front()->Kind(), TPlayerKind::Animation);
    const auto shown = [&] {
        const std::vector<Color32> probes = reader.firstProbes();
        return probes.empty() ? 0u : probes.back();
    };
    EXPECT_TRUE(ombrix::test::waitFor([&] { return shown() == 0xFFFF0000u; }, 10000))
        << "the layer shows " << std::hex << shown() << " where the picture lies";
    form.AltGExecute();
    EXPECT_TRUE(ombrix::test::waitFor([] { return OpenPlayers().empty(); }));
    ASSERT_TRUE(waitForLayerMixes(form.OnAirQueue()));
}

TEST_F(OnAirActions, PageSoundStartsWithTheTakeAndTheBoxEditsThePage)
{
    ASSERT_TRUE(audiotest::initMedia());
    // A name with a letter outside the configured code page.
    const QString wav = dir_.filePath(QString::fromUtf8("jingle-\xc4\x97.wav"));
    ASSERT_FALSE(audiotest::writeWav(wav, 48000).isEmpty());
    TForm1 form(OutputLayers[0].get());
    form.LoadSettings(ParseEditorCommandLine({"EDIT", page_}));
    TMemoryLayer& layer = *OutputLayers[0];
    TTitle& page = *form.Failas()->Title;

    // The box shows the start page's settings once the window runs.
    page.SoundEnabled = true;
    page.SoundFile = "/sounds/start.wav";
    ASSERT_TRUE(ombrix::test::waitFor([&] { return form.SoundEnableBox()->isChecked(); }));
    EXPECT_EQ(form.SoundFileEdit()->text(), "/sounds/start.wav");
    page.SoundEnabled = false;
    form.MenuClearClick();
    EXPECT_FALSE(form.SoundEnableBox()->isChecked());

    // The box edits the page's sound settings and marks it changed.
    EXPECT_FALSE(form.SoundFileEdit()->isEnabled());
    form.SoundEnableBox()->click();
    EXPECT_TRUE(page.SoundEnabled);
    EXPECT_TRUE(page.Modified);
    EXPECT_TRUE(form.SoundFileEdit()->isEnabled());
    form.SoundFileEdit()->setText(wav);
    emit form.SoundFileEdit()->textEdited(wav);
    EXPECT_EQ(ombrix::storedToUnicode(page.SoundFile), wav);

    // A declined take stays silent; a confirmed one starts the sound on the layer's second slot.
    {
        BoxAnswerer no(mrNo);
        menuItem(form, "&OnAir", "Cut...")->trigger();
        ASSERT_EQ(no.Texts.size(), 1);
    }
    EXPECT_FALSE(layer.IsAudioOpen(2));
    {
        BoxAnswerer yes(mrYes);
        menuItem(form, "&OnAir", "Cut...")->trigger();
    }
    ASSERT_TRUE(waitForLayerMixes(form.OnAirQueue()));
    EXPECT_TRUE(layer.IsAudioOpen(2));
    EXPECT_EQ(layer.GetOnAir(), 1);

    // "Enable" switched off closes the slot.
    form.SoundEnableBox()->click();
    EXPECT_FALSE(page.SoundEnabled);
    EXPECT_FALSE(layer.IsAudioOpen(2));
    EXPECT_FALSE(form.SoundTestButton()->isEnabled());
}

TEST_F(OnAirActions, DisableOutputFlipsLayerZerosSwitchWhateverTheCurrentLayer)
{
    TForm1 form(OutputLayers[0].get());
    form.LoadSettings(ParseEditorCommandLine({}));
    form.cbLayerChange(2);
    QAction* item = menuItem(form, "&OnAir", "Disable Output");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::Key_F9));
    item->trigger();
    EXPECT_EQ(OutputLayers[0]->GetOutputDisabled(), 1);
    EXPECT_EQ(OutputLayers[2]->GetOutputDisabled(), 0);
    QMenu* menu = qobject_cast<QMenu*>(item->parent());
    ASSERT_NE(menu, nullptr);
    emit menu->aboutToShow();
    EXPECT_EQ(item->text(), "Enable Output");
    item->trigger();
    EXPECT_EQ(OutputLayers[0]->GetOutputDisabled(), 0);
    emit menu->aboutToShow();
    EXPECT_EQ(item->text(), "Disable Output");
}

TEST_F(OnAirActions, AllLayersOnAirSkipsLayersAlreadyOnAir)
{
    const QString blue = dir_.filePath("blue.pgw");
    savePage(blue, 0, 0, 255);
    ombrix::RegistryKey panels(QStringLiteral("\\Software\\Ombrix\\Editor\\Layer"));
    ASSERT_TRUE(panels.writeString("FileName1", page_));
    ASSERT_TRUE(panels.writeString("FileName2", blue));
    ASSERT_TRUE(panels.writeString("FileName3", blue));
    TForm1 form(OutputLayers[0].get());
    form.LoadSettings(ParseEditorCommandLine({}));
    // Layer 3 is on air with something else: it keeps it.
    OutputLayers[3]->SetOnAir(1);
    const std::uint8_t layer3Writes = OutputLayers[3]->GetWriteIndex();

    QPushButton* all = form.findChild<QPushButton*>("btAllOnAir");
    ASSERT_NE(all, nullptr);
    all->click();
    ASSERT_TRUE(waitForLayerMixes(form.OnAirQueue()));
    EXPECT_EQ(OutputLayers[1]->GetOnAir(), 1);
    EXPECT_EQ(lastWrittenPixel(*OutputLayers[1], 100, 100), PageColour);
    EXPECT_EQ(OutputLayers[2]->GetOnAir(), 1);
    EXPECT_EQ(lastWrittenPixel(*OutputLayers[2], 100, 100), Color32Of(0, 0, 255));
    EXPECT_EQ(OutputLayers[3]->GetWriteIndex(), layer3Writes);
    // Layer 0's panel has no page: nothing of it goes on air (a blank could black out the output).
    EXPECT_EQ(OutputLayers[0]->GetOnAir(), 0);

    // Releasing a panel's toggle fades its layer out.
    form.OnAirPanelPage(form.LayerPanel(2), false);
    ASSERT_TRUE(waitForLayerMixes(form.OnAirQueue()));
    EXPECT_EQ(OutputLayers[2]->GetOnAir(), 0);
    EXPECT_TRUE(ombrix::test::waitFor([&] { return !form.LayerPanel(2)->OnAirButton()->isChecked(); }));
}

TEST_F(OnAirActions, DirectShowAsksThenFollowsEveryChangeOfThePage)
{
    TForm1 form(OutputLayers[1].get());
    form.LoadSettings(ParseEditorCommandLine({"EDIT", page_}));
    form.cbLayerChange(1);
    TMemoryLayer& layer = *OutputLayers[1];
    QAction* item = menuItem(form, "&OnAir", "Direct Show");
    ASSERT_NE(item, nullptr);
    {
        BoxAnswerer no(mrNo);
        item->trigger();
        EXPECT_EQ(no.Texts, QStringList {"Enable direct show on Air ?"});
    }
    EXPECT_FALSE(item->isChecked());
    EXPECT_EQ(layer.GetOnAir(), 0);
    {
        BoxAnswerer yes(mrYes);
        item->trigger();
    }
    EXPECT_TRUE(item->isChecked());
    ASSERT_TRUE(waitForLayerMixes(form.OnAirQueue()));
    EXPECT_EQ(layer.GetOnAir(), 1);
    EXPECT_EQ(lastWrittenPixel(layer, 360, 288), PageColour) << "the page's background";

    // A change of the page reaches the layer without a take.
    form.Failas()->Title->TopFonas.SetRGBA(0, 200, 0, 255);
    form.Failas()->Title->BottomFonas.SetRGBA(0, 200, 0, 255);
    form.Redraw1Click();
    EXPECT_TRUE(ombrix::test::waitFor([&] { return lastWrittenPixel(layer, 360, 288) == Color32Of(0, 200, 0); }));

    // Unchecked, changes stay on the canvas.
    item->trigger();
    EXPECT_FALSE(item->isChecked());
    form.Failas()->Title->TopFonas.SetRGBA(0, 0, 200, 255);
    form.Failas()->Title->BottomFonas.SetRGBA(0, 0, 200, 255);
    form.Redraw1Click();
    // Direct Show looks for a change once an output frame of refresh steps: once that many steps
    // have run since the redraw, a change that went on air has been queued.
    const int stepsPerFrame = std::max(1, int(std::lround(OutputFrameRate().FrameMs() / editor::TRefreshThread::IntervalMs)));
    const int redrawnAt = form.RefreshSteps();
    ASSERT_TRUE(ombrix::test::waitUntil("an output frame of refresh steps after the redraw",
        [&] { return form.RefreshSteps() >= redrawnAt + stepsPerFrame; }));
    ASSERT_TRUE(waitForLayerMixes(form.OnAirQueue()));
    EXPECT_EQ(lastWrittenPixel(layer, 360, 288), Color32Of(0, 200, 0));
}

TEST_F(OnAirActions, ClosingTheWindowEndsEveryPlayerBeforeItGoes)
{
    auto form = std::make_unique<TForm1>(OutputLayers[0].get());
    form->LoadSettings(ParseEditorCommandLine({"EDIT", page_}));
    form->show();
    // A roll page with a clock plays on layer 0, and the toolbar's clock runs hidden beside it.
    TGrafika* field = form->Failas()->Title->InsertField(QRect(10, 10, 200, 40), nullptr);
    ASSERT_NE(field->Field(), nullptr);
    field->Field()->Source = "^hh:mm:ss";
    form->findChild<QAction*>(QStringLiteral("Roll1"))->trigger(); // Options > Title Type > Roll
    form->Failas()->Title->Modified = false;
    pressAlt(*form, Qt::Key_A);
    ASSERT_EQ(OpenPlayers().size(), 1u);
    pressAlt(*form, Qt::Key_L); // the clock, without its window
    ASSERT_NE(form->ClockPlayer(), nullptr);
    ASSERT_EQ(OpenPlayers().size(), 2u);
    ASSERT_TRUE(ombrix::test::waitFor([] { return OutputLayers[0]->GetOnAir() == 1; }));
    QAction* exit = menuItem(*form, "&File", "E&xit");
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(exit->shortcut(), QKeySequence(Qt::ALT | Qt::Key_X));

    // Alt+X, and No to the clock's question: the program goes on, and so do its players.
    {
        BoxAnswerer no(mrNo);
        exit->trigger();
        EXPECT_EQ(no.Texts, QStringList {"Clock on Air !\rContinue?"});
    }
    // A close the answer posted would run before a call posted behind it.
    ASSERT_TRUE(ombrix::test::passQueuedMarker("a call posted behind the answer", form.get()));
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(OpenPlayers().size(), 2u);
    for (TPlayerWindow* player : OpenPlayers())
        EXPECT_FALSE(player->IsClosing());

    // Yes: the window goes only once every player has ended its play, so nothing writes the
    // layers the program then frees.
    {
        BoxAnswerer yes(mrYes);
        exit->trigger();
        ASSERT_TRUE(ombrix::test::waitFor([&] { return !form->isVisible(); }));
        EXPECT_EQ(yes.Texts, QStringList {"Clock on Air !\rContinue?"});
    }
    for (TPlayerWindow* player : OpenPlayers())
        EXPECT_TRUE(player->IsFinished());
    EXPECT_EQ(OutputLayers[0]->GetOnAir(), 0);
    form.reset();
    EXPECT_TRUE(ombrix::test::waitFor([] { return OpenPlayers().empty(); }));
}

// A player whose close never ends (a graph stuck in its device, a thread that does not stop).
class StuckPlayer : public TPlayerWindow {
public:
    explicit StuckPlayer(int layer) : layer_(layer) {}
    TPlayerKind Kind() const override { return TPlayerKind::Roll; }
    int Layer() const override { return layer_; }
    void Close() override { ++Closes; }
    int Closes = 0;

private:
    int layer_;
};

// The close asks every layer's players to go at once and gives up on one that has not gone
// within two seconds, so the program ends within three whatever its players do; a stop signal's
// close, with unsaved changes, asks nothing on the way. Exit from the menu does the same.
TEST_F(OnAirActions, TheCloseGivesUpOnPlayersThatDoNotEndAndStaysWithinThreeSeconds)
{
    constexpr qint64 QuitBoundMs = 3000;
    struct Case {
        const char* name;
        bool stopSignal; // else the menu's Exit
    };
    for (const Case c : {Case {"stop signal, page changed", true}, Case {"Exit from the menu", false}}) {
        SCOPED_TRACE(c.name);
        auto form = std::make_unique<TForm1>(OutputLayers[0].get());
        form->LoadSettings(ParseEditorCommandLine({"EDIT", page_}));
        form->show();
        ASSERT_TRUE(ombrix::test::waitFor([&] { return form->isVisible(); }));
        form->Failas()->Title->Modified = c.stopSignal;
        StuckPlayer onFirst(0);
        StuckPlayer onThird(2);
        BoxAnswerer anyBox(mrYes);

        QElapsedTimer timer;
        timer.start();
        if (c.stopSignal) {
            form->EndSession();
        } else {
            QAction* exit = menuItem(*form, "&File", "E&xit");
            ASSERT_NE(exit, nullptr);
            exit->trigger();
        }
        // Both asked at once: no layer waits for another's player to give up.
        EXPECT_EQ(onFirst.Closes, 1);
        EXPECT_EQ(onThird.Closes, 1);
        ASSERT_TRUE(ombrix::test::waitUntil("the window to close", [&] { return !form->isVisible(); }, 15000));
        EXPECT_LT(timer.elapsed(), QuitBoundMs);
        EXPECT_TRUE(anyBox.Texts.isEmpty()) << anyBox.Texts.join(QStringLiteral(" | ")).toStdString();
        form.reset();
    }
}

// A cut that does not reach its layer says so once in the status line, with the layer and the
// reason, and asks nothing: another program keeps the layer's mutex, or the layer could not be
// opened. A cut that lands leaves the status line alone.
TEST_F(OnAirActions, ACutThatDoesNotReachAirSaysSoOnceInTheStatusLine)
{
    const auto unopened = TMemoryLayer::OpenExisting(QStringLiteral("NoSuchMap"), 0);
    struct Case {
        const char* name;
        TMemoryLayer* layer;
        bool held; // another program keeps the layer's mutex
        QString expected;
    };
    const Case cases[] = {
        {"a cut that lands", OutputLayers[0].get(), false, {}},
        {"another program keeps the layer", OutputLayers[0].get(), true,
         "Layer 0: the cut did not reach air: another writer kept the layer busy"},
        {"a layer that could not be opened", unopened.get(), false,
         "Layer 0: the cut did not reach air: the layer is not open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TForm1 form(c.layer);
        form.LoadSettings(ParseEditorCommandLine({"EDIT", page_}));
        form.show();
        QStringList told;
        QObject::connect(form.statusBar(), &QStatusBar::messageChanged, [&](const QString& text) {
            if (text.startsWith("Layer"))
                told << text;
        });
        std::unique_ptr<ombrix::test::MutexHolder> holder;
        if (c.held) {
            holder = std::make_unique<ombrix::test::MutexHolder>(QStringLiteral("OmbrixMap"), 0, 20000);
            ASSERT_TRUE(holder->waitHeld());
        }
        BoxAnswerer no(mrNo);
        pressAlt(form, Qt::Key_A);
        ASSERT_TRUE(waitForLayerMixes(form.OnAirQueue()));
        // The queue's word on the cut reaches the window before this marker.
        ASSERT_TRUE(ombrix::test::passQueuedMarker("behind the cut's end", &form));
        EXPECT_EQ(told.join('|').toStdString(), c.expected.toStdString());
        EXPECT_EQ(form.statusBar()->currentMessage().toStdString(), c.expected.toStdString());
        EXPECT_TRUE(no.Texts.isEmpty()) << no.Texts.join('|').toStdString();
        EXPECT_EQ(OutputLayers[0]->GetOnAir(), c.expected.isEmpty() ? 1 : 0);
        OutputLayers[0]->SetOnAir(0);
    }
}

} // namespace
