// The clock dialog on the offscreen platform: handle drags reshape the hand and marks being
// edited, every control writes its clock field, "Ok" applies the working clock and the other
// ways out leave the edited clock alone, ".shp" files and the close question.
#include "DialogUser.h"
#include "support/WhenShown.h"
#include "support/AudioTestSupport.h"
#include "medialib/media/MediaGraph.h"
#include "medialib/media/TAudioGraph.h"
#include "medialib/media/TAudioThread.h"
#include "medialib/forms/TColorForm.h"
#include "medialib/forms/TFrame1.h"
#include "medialib/forms/TMessageForm.h"
#include "page/objects/TClock.h"
#include "page/dialogs/TClockForm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

using ombrix::test::whenShown;

// Answers the next message box with result once it shows, keeping its text.
void answerMessage(int result, QString* text = nullptr, int attempts = 500)
{
    // Polls every 10 ms. Each try answers the first visible message form and keeps its text.
    // Otherwise it re-arms with one attempt fewer, so by default it gives up silently after 501
    // tries. It is set up before the call that shows the box, so the timer is already pending when
    // that call runs.
    QTimer::singleShot(10, [result, text, attempts] {
        const auto forms = TMessageForm::openForms();
        for (TMessageForm* form : forms) {
            if (form->isVisible()) {
                if (text)
                    *text = form->text();
                form->answer(result);
                return;
            }
        }
        // Retrying through a new single-shot timer, rather than a loop, lets the event loop run
        // between tries so the box can appear.
        if (attempts > 0)
            answerMessage(result, text, attempts - 1);
    });
}

void mouse(QWidget* widget, QEvent::Type type, QPoint pos)
{
    // Press and move report the left button held, and release reports no button held, as in a real
    // press, drag and release.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(pos), widget->mapToGlobal(QPointF(pos)), Qt::LeftButton, buttons, Qt::NoModifier);
    // sendEvent hands the event straight to the widget and returns after it is handled, with no
    // window system in between, unlike clickOn.
    QApplication::sendEvent(widget, &event);
}

void drag(TClockForm& form, int tag, int x, int y)
{
    // The drop follows the drag because the shape is only written when the drag ends;
    // MouseDragsAHandle shows the hub unchanged during the move.
    form.HandleDrag(tag, x, y);
    form.HandleDrop(tag);
}

} // namespace

TEST(ClockForm, OpensOnACopyOfTheClock)
{
    // Each field gets a value other than the default, so every check below proves the form read
    // that field from the given clock.
    TClock clock;
    clock.HourHand.Length = 120;
    clock.FaceKind = TClock::GradientFace;
    clock.FaceAngle = 45;
    clock.SoundLoopStart = -500;
    clock.MinuteMarks.Shown = 0;
    // The third argument is the clock to edit; the form works on its own copy, reached through
    // form.Clock.
    TClockForm form(QStringLiteral("Speakers"), nullptr, &clock);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Clock"));
    EXPECT_EQ(form.DeviceLabel->text(), QStringLiteral("Device : Speakers"));
    EXPECT_EQ(form.Clock->CentreX, 100);
    EXPECT_EQ(form.Clock->CentreY, 100);
    EXPECT_EQ(form.Clock->HourHand.Length, 120);
    // The first hand point is the tip, on the vertical axis through x 256: 256 - 120 = 136.
    EXPECT_EQ(form.HandPoints[0], QPoint(256, 136));
    EXPECT_TRUE(form.CheckBox1->isChecked());
    EXPECT_TRUE(form.rbColor->isChecked());
    EXPECT_TRUE(form.A[3]->isChecked()); // A4 is 45 degrees
    EXPECT_EQ(form.LoopAt->value(), -500);
    EXPECT_FALSE(form.MPoints->isChecked());
    EXPECT_TRUE(form.HHand->isChecked());
    // Loading the copy is no edit, so Modified stays false and Save stays disabled.
    EXPECT_FALSE(form.Clock->Modified);
    EXPECT_FALSE(form.btSave->isEnabled());
    EXPECT_EQ(form.PreviewImage().size(), QSize(200, 200));
}

TEST(ClockForm, HourHandDrags)
{
    // The default hour hand: length 160, widest row 144, widths 10, tail 28, no hub; its tip
    // sits at (256, 96), the widest row at y 112 and the tail end at y 284.
    struct Case {
        const char* name;
        int tag, x, y;
        std::function<int(const THandShape&)> field;
        int expected;
    };
    // Expectations are distances from the centre at (256, 256). A tip at y 50 gives 256 - 50 =
    // 206, an outer width at x 230 gives 256 - 230 = 26, and a tail at y 300 gives 300 - 256 = 44.
    // The limits are the widest row (144), the box edge (255), a smallest width of 2, and a tail
    // of -144 that stops at the widest row.
    const Case cases[] = {
        {"tip up", 1, 0, 50, [](auto& h) { return h.Length; }, 206},
        {"tip below the widest row stays on it", 1, 0, 200, [](auto& h) { return h.Length; }, 144},
        {"tip dragged out of the box stops at its edge", 1, 0, -40, [](auto& h) { return h.Length; }, 255},
        {"outer width", 2, 230, 0, [](auto& h) { return h.OuterWidth; }, 26},
        {"outer width never crosses the axis", 2, 300, 0, [](auto& h) { return h.OuterWidth; }, 2},
        {"widest row", 3, 0, 150, [](auto& h) { return h.Widest; }, 106},
        {"widest row above the tip stops at the tip", 3, 0, 10, [](auto& h) { return h.Widest; }, 160},
        {"inner width", 4, 280, 0, [](auto& h) { return h.InnerWidth; }, 24},
        {"tail width", 5, 270, 0, [](auto& h) { return h.TailWidth; }, 14},
        {"tail", 6, 0, 300, [](auto& h) { return h.Tail; }, 44},
        {"tail above the widest row stops there", 6, 0, 50, [](auto& h) { return h.Tail; }, -144},
        {"hub", 7, 270, 0, [](auto& h) { return h.Hub; }, 14},
        {"hub left of the centre is none", 7, 200, 0, [](auto& h) { return h.Hub; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TClockForm form(QStringLiteral("Speakers"));
        // Shape button 0 is the hour hand, so the drag goes to it; HandChoiceAndReach uses button
        // 2 for the second hand.
        ASSERT_EQ(form.Shape->checkedId(), 0);
        // The snapshot shows that the drag leaves every other hand as it was.
        const THandShape minute = form.Clock->MinuteHand;
        // Mid-drag, the clock already counts as modified and every handle is hidden; the handles
        // come back once the drop is done.
        form.HandleDrag(c.tag, c.x, c.y);
        EXPECT_TRUE(form.Clock->Modified);
        for (const auto& h : form.HandBox->Handles)
            EXPECT_FALSE(h.Shown);
        form.HandleDrop(c.tag);
        EXPECT_EQ(c.field(form.Clock->HourHand), c.expected);
        EXPECT_EQ(form.Clock->MinuteHand, minute);
        for (const auto& h : form.HandBox->Handles)
            EXPECT_TRUE(h.Shown);
    }
}

TEST(ClockForm, HandChoiceAndReach)
{
    TClockForm form(QStringLiteral("Speakers"));
    // Choosing the second hand moves the handles onto its shape: the tip 240 above the centre at y
    // 16, and the hub handle 11 pixels right of the centre.
    form.Shape->button(2)->click(); // "Second"
    EXPECT_EQ(form.HandPoints[0], QPoint(256, 256 - 240));
    EXPECT_EQ(form.HandBox->handle(7)->Point, QPoint(256 + 11, 256));
    // The tip dragged to y 60 gives 256 - 60 = 196.
    drag(form, 1, 0, 60);
    EXPECT_EQ(form.Clock->SecondHand.Length, 196);
    // Reach is recomputed from all hands after each drop; with the second hand at 196, it reads
    // 200.
    EXPECT_EQ(form.Clock->Reach, 200) << "the minute hand is now the longest";
    // The tail dragged to y 500 measures 500 - 256 = 244. That beats 200, so Reach becomes 244.
    drag(form, 6, 0, 500);
    EXPECT_EQ(form.Clock->SecondHand.Tail, 244);
    EXPECT_EQ(form.Clock->Reach, 244) << "a tail counts as well";
    // Only the hand chosen in Shape is edited, so the hour hand keeps its default 160.
    EXPECT_EQ(form.Clock->HourHand.Length, 160);
}

TEST(ClockForm, QuarterMarkDrags)
{
    // The default quarter mark: outer end 255, inner end 215, half-widths 6, dot at 249 radius 6,
    // so Q0 = (250, 1), Q1 = (250, 41), the dot centre (256, 7).
    struct Case {
        const char* name;
        int tag, x, y;
        std::function<int(const TMarkShape&)> field;
        int expected;
    };
    // From the centre row 256: the outer end at y 20 gives 236, the inner end at y 100 gives 156,
    // and the dot at y 30 gives 226. Widths and the radius come from x: 270 gives 14, 280 gives
    // 24, and 263 gives 7. A refused drag keeps the default value.
    const Case cases[] = {
        {"outer end", 11, 0, 20, [](auto& m) { return m.BarOuter; }, 236},
        {"outer end below the inner end is refused", 11, 0, 50, [](auto& m) { return m.BarOuter; }, 255},
        {"outer width", 12, 270, 0, [](auto& m) { return m.BarOuterWidth; }, 14},
        {"outer width left of the axis is none", 12, 200, 0, [](auto& m) { return m.BarOuterWidth; }, 0},
        {"inner end", 13, 0, 100, [](auto& m) { return m.BarInner; }, 156},
        {"inner end at row 255 is refused", 13, 0, 255, [](auto& m) { return m.BarInner; }, 215},
        {"inner end above the outer end is refused", 13, 0, 1, [](auto& m) { return m.BarInner; }, 215},
        {"inner width", 14, 280, 0, [](auto& m) { return m.BarInnerWidth; }, 24},
        {"dot distance", 15, 0, 30, [](auto& m) { return m.DotDistance; }, 226},
        {"dot leaving the box is refused", 15, 0, 3, [](auto& m) { return m.DotDistance; }, 249},
        {"dot radius", 16, 263, 0, [](auto& m) { return m.DotRadius; }, 7},
        {"dot radius past the box edge is refused", 16, 300, 0, [](auto& m) { return m.DotRadius; }, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TClockForm form(QStringLiteral("Speakers"));
        // With the default Points choice the quarter marks are edited, so the hour marks must stay
        // byte-equal.
        const TMarkShape hours = form.Clock->HourMarks;
        drag(form, c.tag, c.x, c.y);
        EXPECT_EQ(c.field(form.Clock->QuarterMarks), c.expected);
        EXPECT_EQ(form.Clock->HourMarks, hours);
    }
}

TEST(ClockForm, MarkTypeSwitchesHandles)
{
    TClockForm form(QStringLiteral("Speakers"));
    // Button 1 selects the hour marks. With shape 0 the bar handles 11 to 14 show, and the dot
    // handles 15 and 16 do not.
    form.Points->button(1)->click(); // "Hours"
    auto shown = [&form](int tag) { return form.PointBox->handle(tag)->Shown; };
    EXPECT_TRUE(shown(11) && shown(14));
    EXPECT_FALSE(shown(15) || shown(16));
    // Mark type 1 switches to the dot handles. It only changes the shape of the selected mark
    // kind, and it counts as an edit.
    form.PointType->button(1)->click();
    EXPECT_EQ(form.Clock->HourMarks.Shape, 1);
    EXPECT_EQ(form.Clock->QuarterMarks.Shape, 0);
    EXPECT_TRUE(form.Clock->Modified);
    EXPECT_TRUE(shown(15) && shown(16));
    EXPECT_FALSE(shown(11) || shown(14));
    // Returning to the quarter marks shows their own type, 0, so PointType follows the selected
    // mark kind.
    form.Points->button(0)->click();
    EXPECT_EQ(form.PointType->checkedId(), 0);
}

TEST(ClockForm, PaintChoiceStaysEqualOnBothPages)
{
    TClockForm form(QStringLiteral("Speakers"));
    // The two paint-type groups sit on different pages and are kept in step in both directions.
    form.PTYpe2->button(1)->click();
    EXPECT_EQ(form.PType->checkedId(), 1);
    form.PType->button(0)->click();
    EXPECT_EQ(form.PTYpe2->checkedId(), 0);
}

TEST(ClockForm, ControlsWriteTheirFields)
{
    struct Case {
        const char* name;
        std::function<void(TClockForm&)> act;
        std::function<bool(const TClock&)> check;
    };
    // Each case runs on a fresh form and must set its field, mark the clock modified and enable
    // Save. A picture face needs the face box ticked first, and ticking it twice gives no face
    // again. The angle values shown fall 45 degrees per button, with A5 at 0 and A6 wrapping to
    // 315. A loop start of 40000 is clamped by the spin box, and 30000 is what gets stored.
    const Case cases[] = {
        {"hour hand hidden", [](auto& f) { f.HHand->click(); }, [](auto& c) { return c.HourHandShown == 0; }},
        {"minute hand hidden", [](auto& f) { f.MHand->click(); }, [](auto& c) { return c.MinuteHandShown == 0; }},
        {"second hand hidden", [](auto& f) { f.SHand->click(); }, [](auto& c) { return c.SecondHandShown == 0; }},
        {"quarter marks hidden", [](auto& f) { f.QPoints->click(); },
            [](auto& c) { return c.QuarterMarks.Shown == 0 && c.HourMarks.Shown == 1; }},
        {"hour marks hidden", [](auto& f) { f.HPoints->click(); }, [](auto& c) { return c.HourMarks.Shown == 0; }},
        {"minute marks hidden", [](auto& f) { f.MPoints->click(); },
            [](auto& c) { return c.MinuteMarks.Shown == 0; }},
        {"gradient face", [](auto& f) { f.CheckBox1->click(); },
            [](auto& c) { return c.FaceKind == TClock::GradientFace; }},
        {"picture face",
            [](auto& f) {
                f.CheckBox1->click();
                f.rbPicture->click();
            },
            [](auto& c) { return c.FaceKind == TClock::PictureFace; }},
        {"face off again",
            [](auto& f) {
                f.CheckBox1->click();
                f.CheckBox1->click();
            },
            [](auto& c) { return c.FaceKind == TClock::NoFace; }},
        {"angle A5", [](auto& f) { f.A[4]->click(); }, [](auto& c) { return c.FaceAngle == 0; }},
        {"angle A1", [](auto& f) { f.A[0]->click(); }, [](auto& c) { return c.FaceAngle == 180; }},
        {"angle A6", [](auto& f) { f.A[5]->click(); }, [](auto& c) { return c.FaceAngle == 315; }},
        {"sound enabled", [](auto& f) { f.SoundEnable->click(); }, [](auto& c) { return c.SoundEnabled == 1; }},
        {"sound file", [](auto& f) { f.SoundFile->setText(QStringLiteral("/tmp/tick.wav")); },
            [](auto& c) { return c.SoundFile == QStringLiteral("/tmp/tick.wav"); }},
        {"loop start", [](auto& f) { f.LoopAt->setValue(-30000); },
            [](auto& c) { return c.SoundLoopStart == -30000; }},
        {"loop start beyond the range", [](auto& f) { f.LoopAt->setValue(40000); },
            [](auto& c) { return c.SoundLoopStart == 30000; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TClockForm form(QStringLiteral("Speakers"));
        c.act(form);
        EXPECT_TRUE(c.check(*form.Clock));
        EXPECT_TRUE(form.Clock->Modified);
        EXPECT_TRUE(form.btSave->isEnabled());
    }
}

TEST(ClockForm, FaceKindShowsAnglesOrPicture)
{
    TClockForm form(QStringLiteral("Speakers"));
    form.show();
    // Page 2 is the Attribute page. The form is shown because isVisible is only true when the
    // widget's windows are shown.
    form.Pages->setCurrentIndex(2);
    form.CheckBox1->click();
    EXPECT_TRUE(form.A[2]->isVisible());
    EXPECT_FALSE(form.SelPict->isVisible());
    // A picture face hides the angle buttons and shows the picture selector instead.
    form.rbPicture->click();
    EXPECT_FALSE(form.A[2]->isVisible());
    EXPECT_TRUE(form.SelPict->isVisible());
}

TEST(ClockForm, ColourChoiceEditsItsColour)
{
    struct Case {
        int item;
        std::function<std::uint32_t(const TClock&)> top;
        std::function<std::uint32_t(const TClock&)> bottom;
    };
    // Items 0 to 5 carry one colour each; item 6, the face, has a top and a bottom colour.
    const Case cases[] = {
        {0, [](auto& c) { return c.HourHandColour.GetColor32(); }, nullptr},
        {1, [](auto& c) { return c.MinuteHandColour.GetColor32(); }, nullptr},
        {2, [](auto& c) { return c.SecondHandColour.GetColor32(); }, nullptr},
        {3, [](auto& c) { return c.QuarterMarksColour.GetColor32(); }, nullptr},
        {4, [](auto& c) { return c.HourMarksColour.GetColor32(); }, nullptr},
        {5, [](auto& c) { return c.MinuteMarksColour.GetColor32(); }, nullptr},
        {6, [](auto& c) { return c.FaceColour1.GetColor32(); }, [](auto& c) { return c.FaceColour2.GetColor32(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        TClockForm form(QStringLiteral("Speakers"));
        // The serialized clock before the edit, so the bytes that change can be counted.
        const QByteArray before = form.Clock->SaveToBytes();
        form.RadioGroup1->button(c.item)->click();
        // Choosing which colour to edit changes nothing in the clock.
        EXPECT_FALSE(form.Clock->Modified) << "choosing a colour is no edit";
        // A hand or mark colour takes only the first value; the face takes both.
        form.SetFrameColors(0x80123456, 0xff654321);
        EXPECT_EQ(c.top(*form.Clock), 0x80123456u);
        if (c.bottom) {
            EXPECT_EQ(c.bottom(*form.Clock), 0xff654321u);
        }
        EXPECT_TRUE(form.Clock->Modified);
        // Nothing but the chosen colour changed: one or two 4-byte fields differ.
        const QByteArray after = form.Clock->SaveToBytes();
        ASSERT_EQ(after.size(), before.size());
        int differing = 0;
        for (int i = 0; i < after.size(); ++i)
            differing += after[i] != before[i];
        // A changed 4-byte colour differs in at most 4 bytes, or 8 for the two face colours. The
        // check is at-most because a byte that happens to be equal before and after does not
        // count.
        EXPECT_LE(differing, c.bottom ? 8 : 4);
    }
}

TEST(ClockForm, PaletteColours)
{
    // The palette values are ARGB; entry 13 is fully transparent.
    EXPECT_EQ(TClockForm::PaletteColor(0).GetColor32(), 0xffffffffu);
    EXPECT_EQ(TClockForm::PaletteColor(1).GetColor32(), 0xff00ffffu);
    EXPECT_EQ(TClockForm::PaletteColor(7).GetColor32(), 0xffc0c0c0u);
    EXPECT_EQ(TClockForm::PaletteColor(13).GetColor32(), 0x00000000u);
}

TEST(ClockForm, OkAppliesOtherClosesDoNot)
{
    struct Case {
        const char* name;
        std::function<void(TClockForm&)> close;
        bool applied;
    };
    const Case cases[] = {
        {"Ok", [](auto& f) { f.btOk->click(); }, true},
        {"Exit", [](auto& f) { f.btExit->click(); }, false},
        {"window closed", [](auto& f) { f.close(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A centre other than the default shows that Ok writes the shape back without moving or
        // resizing the object.
        TClock clock;
        clock.CentreX = 40;
        clock.CentreY = 30;
        const QByteArray original = clock.SaveToBytes();
        TClockForm form(QStringLiteral("Speakers"), nullptr, &clock);
        form.show();
        // Two edits: the hour tip to y 50, which gives 206, and the hour hand hidden.
        drag(form, 1, 0, 50);
        form.HHand->click();
        c.close(form);
        // Without a shape file, a modified clock closes by every way out without asking.
        EXPECT_FALSE(form.isVisible()) << "a modified clock without a file closes without a question";
        if (c.applied) {
            EXPECT_EQ(form.result(), QDialog::Accepted);
            EXPECT_EQ(clock.HourHand.Length, 206);
            EXPECT_EQ(clock.HourHandShown, 0);
            EXPECT_EQ(clock.CentreX, 40) << "the object keeps its size";
        } else {
            // Exit and a plain close leave the source clock byte-equal to what it was.
            EXPECT_EQ(clock.SaveToBytes(), original);
        }
    }
}

TEST(ClockForm, ShapeFilesSaveAndOpen)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("long.shp"));
    TClockForm form(QStringLiteral("Speakers"));
    // The hour tip dragged to y 30 gives 256 - 30 = 226.
    drag(form, 1, 0, 30);
    form.SoundFile->setText(QStringLiteral("tick.wav"));
    // Saving clears Modified, disables Save and records the file as the clock's HandFile.
    ASSERT_TRUE(form.SaveShape(true, file));
    EXPECT_FALSE(form.Clock->Modified);
    EXPECT_FALSE(form.btSave->isEnabled());
    EXPECT_EQ(form.Clock->HandFile, file);

    // NewClock returns to the default clock, with a 160 hour hand and no HandFile, and moves the
    // editor's handles with it.
    ASSERT_TRUE(form.NewClock()) << "an unmodified clock needs no question";
    EXPECT_EQ(form.Clock->HourHand.Length, 160);
    EXPECT_TRUE(form.Clock->HandFile.isEmpty());
    EXPECT_EQ(form.HandPoints[0].y(), 96) << "the editor shows the new hand";

    ASSERT_TRUE(form.OpenShape(file));
    // Reopening restores the hand and the sound file without counting as an edit. The working
    // copy's centre stays at 100.
    EXPECT_EQ(form.Clock->HourHand.Length, 226);
    EXPECT_EQ(form.HandPoints[0].y(), 30);
    EXPECT_EQ(form.SoundFile->text(), QStringLiteral("tick.wav"));
    EXPECT_FALSE(form.Clock->Modified);
    EXPECT_EQ(form.Clock->CentreX, 100);
}

TEST(ClockForm, DamagedShapeFileIsReportedAndChangesNothing)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.shp"));
    TClock saved;
    saved.HourHand.Length = 100;
    // A valid file whose bytes are cut short for the damaged cases below.
    ASSERT_TRUE(saved.SaveShapeToFile(good));
    QFile in(good);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();

    struct Case {
        const char* name;
        QByteArray content;
        bool exists;
    };
    // A missing file, an empty one and two truncated ones must each raise a message and leave the
    // working clock byte-equal.
    const Case cases[] = {
        {"missing", {}, false},
        {"empty", {}, true},
        {"cut in the hands", bytes.left(10), true},
        {"cut in the time offset", bytes.left(95), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QStringLiteral("bad.shp"));
        QFile::remove(file);
        if (c.exists) {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(c.content);
        }
        TClockForm form(QStringLiteral("Speakers"));
        const QByteArray before = form.Clock->SaveToBytes();
        QString message;
        // The answer is arranged before OpenShape, which shows the error box.
        answerMessage(mrOk, &message);
        EXPECT_FALSE(form.OpenShape(file));
        EXPECT_FALSE(message.isEmpty());
        EXPECT_EQ(form.Clock->SaveToBytes(), before);
    }
}

TEST(ClockForm, CloseQuestionForAModifiedFile)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        int answer;
        bool closes;
        bool saved;
    };
    const Case cases[] = {
        {"Cancel keeps the dialog", mrCancel, false, false},
        {"No closes unsaved", mrNo, true, false},
        {"Yes saves and closes", mrYes, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each answer gets its own file, so the cases share nothing on disk.
        const QString file = dir.filePath(QStringLiteral("%1.shp").arg(c.answer));
        TClock clock;
        TClockForm form(QStringLiteral("Speakers"), nullptr, &clock);
        form.show();
        // Once the clock has a file, a later edit makes Ok ask before closing.
        ASSERT_TRUE(form.SaveShape(true, file));
        // The hub dragged to x 280 gives 280 - 256 = 24.
        drag(form, 7, 280, 0);
        QString question;
        answerMessage(c.answer, &question);
        // Cancel keeps the dialog open and applies nothing. No closes and applies without saving.
        // Yes saves as well.
        form.btOk->click();
        EXPECT_EQ(question, QStringLiteral("Clock is changed. Save?"));
        EXPECT_EQ(!form.isVisible(), c.closes);
        // The source clock only receives the hub of 24 when the dialog closes.
        EXPECT_EQ(clock.HourHand.Hub == 24, c.closes) << "Ok applies once the dialog closes";
        TClock onDisk;
        ASSERT_TRUE(onDisk.LoadShapeFromFile(file));
        // The file on disk holds the hub of 24 only after the Yes answer.
        EXPECT_EQ(onDisk.HourHand.Hub == 24, c.saved);
        if (c.closes) {
            // After closing, neither the working copy nor the source keeps the shape file name.
            EXPECT_TRUE(form.Clock->HandFile.isEmpty());
            EXPECT_TRUE(clock.HandFile.isEmpty());
        }
    }
}

TEST(ClockForm, FacePictureFromFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("face.png"));
    // A small opaque 8 by 6 picture saved as PNG, whose size is checked after loading.
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(0xff2040ff);
    ASSERT_TRUE(image.save(file));

    TClockForm form(QStringLiteral("Speakers"));
    ASSERT_TRUE(form.SelectPicture(file));
    EXPECT_TRUE(form.Clock->Modified);
    TBitmap32 face;
    ASSERT_TRUE(form.Clock->FacePictureBitmap(face));
    EXPECT_EQ(face.Width(), 8);
    EXPECT_EQ(face.Height(), 6);

    // A file that does not load keeps the picture there is.
    const QByteArray before = form.Clock->FacePicture;
    answerMessage(mrOk);
    // The missing file raises a box, answered with Ok, and the stored picture bytes stay the same.
    EXPECT_FALSE(form.SelectPicture(dir.filePath(QStringLiteral("none.png"))));
    EXPECT_EQ(form.Clock->FacePicture, before);
}

TEST(ClockForm, SoundTestWithoutAFileDoesNotStart)
{
    TClockForm form(QStringLiteral("Speakers"));
    form.SoundEnable->click();
    form.SoundFile->setText(QStringLiteral("/nonexistent/tick.wav"));
    // With no readable sound file the test does not start, and its toggle button pops back up.
    form.SoundTest->click();
    EXPECT_FALSE(form.SoundTest->isChecked());
    EXPECT_FALSE(form.SoundTestRunning());
}

TEST(ClockForm, MouseDragsAHandle)
{
    TClockForm form(QStringLiteral("Speakers"));
    TClockEditBox* box = form.HandBox;
    // Handle 7 (the hub) sits at (256, 256); its circle covers 3 pixels up and left of that.
    mouse(box, QEvent::MouseButtonPress, QPoint(255, 255));
    // The press at (255, 255) falls inside the circle of the hub handle at (256, 256).
    EXPECT_EQ(box->draggedTag(), 7);
    mouse(box, QEvent::MouseMove, QPoint(290, 300));
    EXPECT_FALSE(box->handle(1)->Shown) << "handles hide during a drag";
    EXPECT_EQ(form.Clock->HourHand.Hub, 0) << "the shape is written when the drag ends";
    // The release writes the hub as 290 - 256 = 34. The handle then sits on the axis at (290,
    // 256), since only x counts for the hub.
    mouse(box, QEvent::MouseButtonRelease, QPoint(290, 300));
    EXPECT_EQ(box->draggedTag(), 0);
    EXPECT_EQ(form.Clock->HourHand.Hub, 34);
    EXPECT_TRUE(box->handle(1)->Shown);
    EXPECT_EQ(box->handle(7)->Point, QPoint(290, 256));

    // A press beside every handle drags nothing.
    mouse(box, QEvent::MouseButtonPress, QPoint(400, 400));
    // A press away from every handle starts no drag, so the move and release that follow change
    // nothing.
    EXPECT_EQ(box->draggedTag(), 0);
    mouse(box, QEvent::MouseMove, QPoint(10, 10));
    mouse(box, QEvent::MouseButtonRelease, QPoint(10, 10));
    EXPECT_EQ(form.Clock->HourHand.Hub, 34);
    EXPECT_EQ(form.Clock->HourHand.Length, 160);
}

// The form shown and its "Attribute" page, where the colour frame lies, picked with the mouse.
void openAttributePage(TClockForm& form)
{
    ASSERT_TRUE(ombrix::test::showActive(form));
    QTabBar* tabs = form.Pages->tabBar();
    // The tab is clicked through the window system at the centre of its rectangle, as a user would
    // click it.
    ombrix::test::clickOn(tabs, tabs->tabRect(2).center());
    // The page only changes once the window system has delivered the click, so the test waits for
    // it.
    ASSERT_TRUE(ombrix::test::waitUntil("the Attribute page", [&form] { return form.Pages->currentIndex() == 2; }));
}

// Replaces the whole text of a channel edit by digits typed as keys: a click into the edit, Ctrl+A
// and the digits, on the focused edit.
void typeDigits(QLineEdit* edit, const char* digits)
{
    // Ctrl+A makes the typed digits replace the edit's whole text instead of adding to it.
    ombrix::test::retype(edit, QString::fromLatin1(digits));
}

QRgb swatchPixel(const TClockForm& form, int y)
{
    // Reads the swatch pixel at x 5 on row y; rows nearer the top show the top colour.
    return form.FrameSwatch->pixmap().toImage().pixel(5, y);
}

TEST(ClockForm, ColourFrameEditsTheChosenColour)
{
    struct Case {
        int item;
        TColor32 TClock::*colour;
    };
    const Case cases[] = {{0, &TClock::HourHandColour}, {1, &TClock::MinuteHandColour}, {2, &TClock::SecondHandColour},
        {3, &TClock::QuarterMarksColour}, {4, &TClock::HourMarksColour}, {5, &TClock::MinuteMarksColour}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        TClockForm form(QStringLiteral("Speakers"));
        openAttributePage(form);
        TFrame1* frame = form.FrameColor;
        form.RadioGroup1->button(c.item)->click();
        // Pair items belong to two-colour styles, so they are hidden while a hand or mark colour
        // is edited.
        EXPECT_FALSE(frame->ColorItem(0)->isVisibleTo(frame)) << "the style's pair items mean nothing here";
        EXPECT_EQ(frame->Part(), styles::PartSolid);
        // A click on the preview's bottom third cannot pick a bottom colour a hand does not have.
        mouse(frame->ImagePreview, QEvent::MouseButtonPress, QPoint(40, 100));
        // A single colour has no bottom part, so the click on the lower preview keeps the frame on
        // the solid part.
        EXPECT_EQ(frame->Part(), styles::PartSolid);
        const QByteArray before = form.Clock->SaveToBytes();
        typeDigits(frame->ChannelEdit(styles::ChannelR), "17");
        EXPECT_EQ(((*form.Clock).*c.colour).Red(), 17);
        EXPECT_TRUE(form.Clock->Modified);
        EXPECT_EQ(qRed(swatchPixel(form, 12)), 17) << "the swatch follows the frame";
        const QByteArray after = form.Clock->SaveToBytes();
        ASSERT_EQ(after.size(), before.size());
        int differing = 0;
        for (int i = 0; i < after.size(); ++i)
            differing += after[i] != before[i];
        // Typing 17 into red must change exactly one byte: that colour's red channel.
        EXPECT_EQ(differing, 1) << "only the chosen colour's red changed";
    }
}

TEST(ClockForm, ColourFrameEditsBothFaceColoursForBackground)
{
    TClockForm form(QStringLiteral("Speakers"));
    openAttributePage(form);
    TFrame1* frame = form.FrameColor;
    TClock& clock = *form.Clock;

    // Two different face colours: the top is edited first, a click low on the preview picks the bottom.
    form.RadioGroup1->button(6)->click();
    // Two different face colours start the frame on the top part.
    form.SetFrameColors(0xff000000, 0xffffffff);
    EXPECT_EQ(frame->Part(), styles::PartTop);
    typeDigits(frame->ChannelEdit(styles::ChannelG), "40");
    EXPECT_EQ(clock.FaceColour1.Green(), 40);
    EXPECT_EQ(clock.FaceColour2.Green(), 255);
    // A press low on the preview switches to the bottom part, and the channel edits then show the
    // bottom colour, whose green is 255.
    mouse(frame->ImagePreview, QEvent::MouseButtonPress, QPoint(40, 100));
    ASSERT_EQ(frame->Part(), styles::PartBottom);
    EXPECT_EQ(frame->ChannelEdit(styles::ChannelG)->text(), QStringLiteral("255"));
    typeDigits(frame->ChannelEdit(styles::ChannelB), "90");
    EXPECT_EQ(clock.FaceColour2.Blue(), 90);
    EXPECT_EQ(clock.FaceColour1.Blue(), 0);
    EXPECT_EQ(qBlue(swatchPixel(form, 20)), 90) << "the swatch's lower half is the bottom colour";

    // Equal face colours start as one: every change goes into both.
    form.SetFrameColors(0xff102030, 0xff102030);
    // Equal face colours open as one solid part, so each typed value goes into both colours.
    EXPECT_EQ(frame->Part(), styles::PartSolid);
    typeDigits(frame->ChannelEdit(styles::ChannelR), "200");
    EXPECT_EQ(clock.FaceColour1.Red(), 200);
    EXPECT_EQ(clock.FaceColour2.Red(), 200);

    // Back to a hand: the frame edits that hand, the face stays.
    form.RadioGroup1->button(0)->click();
    typeDigits(frame->ChannelEdit(styles::ChannelR), "5");
    EXPECT_EQ(clock.HourHandColour.Red(), 5);
    EXPECT_EQ(clock.FaceColour1.Red(), 200);
}

TEST(ClockForm, ClockPaletteStandsInForTheCustomColoursWhileOpen)
{
    // Run-wide custom colours set before the form opens. While the form exists, the slots hold the
    // clock palette, and they come back when it is destroyed.
    TColorForm::CustomColor(1).SetValue(0x01020304);
    TColorForm::CustomColor(2).SetValue(0x05060708);
    {
        TClockForm form(QStringLiteral("Speakers"));
        EXPECT_EQ(TColorForm::CustomColor(1).GetColor32(), 0xff00ffffu) << "the clock palette offers aqua second";
        form.RadioGroup1->button(3)->click(); // "Quarter Points"
        // Clicking palette swatch 1 sets the chosen colour to that entry, and the channel edits
        // show it.
        form.FrameColor->Swatch(1)->click();
        EXPECT_EQ(form.Clock->QuarterMarksColour.GetColor32(), 0xff00ffffu);
        EXPECT_EQ(form.FrameColor->ChannelEdit(styles::ChannelG)->text(), QStringLiteral("255"));
        // What "Set" stores goes into the clock's palette only.
        TColorForm::CustomColor(2).Assign(form.Clock->HourHandColour);
    }
    // Leaving the scope destroyed the form, which restores the earlier custom colours.
    EXPECT_EQ(TColorForm::CustomColor(1).GetValue(), 0x01020304u) << "the run's custom colours come back";
    EXPECT_EQ(TColorForm::CustomColor(2).GetValue(), 0x05060708u);
}

TEST(ClockForm, PreviewFollowsTheClock)
{
    TClockForm form(QStringLiteral("Speakers"));
    const QImage before = form.PreviewImage();
    // Hands hidden: where they point depends on the time of day.
    for (QToolButton* hand : {form.HHand, form.MHand, form.SHand})
        hand->click();
    // The face is turned on and item 6 is chosen, so the next call paints both face colours solid
    // blue.
    form.CheckBox1->click();
    form.RadioGroup1->button(6)->click();
    form.SetFrameColors(0xff0000ff, 0xff0000ff);
    const QImage after = form.PreviewImage();
    // The preview is redrawn from the working clock, so the edits change its image.
    EXPECT_NE(before, after);
    // The face is blue where no mark or time text lies.
    EXPECT_EQ(QColor(after.pixel(100, 150)).rgb() & 0xffffff, 0x0000ffu);
}

TEST(ClockForm, OpenAsksFirstForAModifiedFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.shp"));
    TClockForm form(QStringLiteral("Speakers"));
    ASSERT_TRUE(form.SaveShape(true, file));
    // The tip dragged to y 40 gives 216 and makes the saved file out of date.
    drag(form, 1, 0, 40);
    answerMessage(mrCancel);
    EXPECT_FALSE(form.OpenShape(file));
    EXPECT_EQ(form.Clock->HourHand.Length, 216);
    // No discards the edit and opens the file, which brings back the saved 160.
    answerMessage(mrNo);
    EXPECT_TRUE(form.OpenShape(file));
    EXPECT_EQ(form.Clock->HourHand.Length, 160);
}

TEST(ClockForm, SoundTestGoesToTheDeviceOrTheStreamingLayer)
{
    // Media setup comes before the audio cases, which play a real WAV file.
    ASSERT_TRUE(audiotest::initMedia());
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("tick.wav"));
    audiotest::writeWav(wav, 4800);
    struct Case {
        QString device;
        bool onLayer;
    };
    // The default device is expected to play through a graph, and any other device through a
    // streaming thread.
    const Case cases[] = {{DefaultAudioDeviceName, false}, {QStringLiteral("StreamLabs Audio"), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device.toStdString());
        TClockForm form(c.device);
        form.SoundEnable->click();
        form.SoundFile->setText(wav);
        form.SoundTest->click();
        ASSERT_TRUE(form.SoundTestRunning());
        EXPECT_TRUE(form.SoundTest->isChecked());
        // Exactly one of the two players exists for a running test.
        EXPECT_EQ(form.TestThread() != nullptr, c.onLayer);
        EXPECT_EQ(form.TestGraph() != nullptr, !c.onLayer);
        if (form.TestGraph()) {
            EXPECT_TRUE(form.TestGraph()->Loop());
        }
        // Turning the sound off stops the test.
        form.SoundEnable->click();
        EXPECT_FALSE(form.SoundTestRunning());
        EXPECT_FALSE(form.SoundTest->isChecked());
        // Pressed again and released again.
        form.SoundEnable->click();
        // With sound enabled again, the test button starts and stops the test on alternate clicks.
        form.SoundTest->click();
        EXPECT_TRUE(form.SoundTestRunning());
        form.SoundTest->click();
        EXPECT_FALSE(form.SoundTestRunning());
    }
}

TEST(ClockForm, PictureFaceIsShownOnOpening)
{
    TClock clock;
    // A 12 by 9 picture stored in the clock before the form opens on it.
    TBitmap32 face(12, 9);
    clock.SetFacePicture(face);
    clock.FaceKind = TClock::PictureFace;
    TClockForm form(QStringLiteral("Speakers"), nullptr, &clock);
    EXPECT_TRUE(form.rbPicture->isChecked());
    ASSERT_FALSE(form.Picture->pixmap().isNull());
    // The picture is shown at its own size, and opening the form neither modifies the clock nor
    // alters the picture bytes.
    EXPECT_EQ(form.Picture->pixmap().size(), QSize(12, 9));
    EXPECT_FALSE(form.Clock->Modified);
    EXPECT_EQ(form.Clock->FacePicture, clock.FacePicture);
}
