// The main window's on-air clock against stored presets: a preset switch while on air takes the
// clock off, loads the other preset, remembers it and puts the clock back on air; a timer preset
// shows the timer panel and the stop button's hint follows the stopwatch; the clear command and
// the session's end take the clock off; the clock's window step reconnects the keyer link once its
// retry is due.
#include "air/clock/TTimeThread.h"
#include "air/forms/TMainForm.h"
#include "air/remote/RemoteControl.h"
#include "air/remote/PanelCommand.h"
#include "air/remote/TMainClientSocket.h"
#include "medialib/layers/ProgramLayers.h"
#include "medialib/layers/TMemoryLayer.h"
#include "platform/system/Registry.h"
#include "platform/system/ThreadRules.h"
#include "support/OutputLayers.h"
#include "support/TestEnvironment.h"

#include <QFont>
#include <QHostAddress>
#include <QPushButton>
#include <QTcpServer>

#include <gtest/gtest.h>

using air::TMainForm;

namespace {

using Result = TTimeThread::PassResult;

class ClockFormTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(ombrix::test::openOutputLayers(720, 576));
    }
    static void TearDownTestSuite() { CloseOutputLayers(); }

    void SetUp() override
    {
        ombrix::test::freshConfigDir();
        ombrix::RegistryKey base(QString::fromLatin1(TMainForm::RegistryBase));
        base.writeInteger(QString::fromLatin1(TMainForm::AutomationPortValue), 0);
        QTcpServer unused;
        ASSERT_TRUE(unused.listen(QHostAddress::LocalHost));
        keyerPort_ = unused.serverPort();
        base.writeInteger(QString::fromLatin1(TMainForm::KeyerPortValue), keyerPort_);
        for (const auto& layer : OutputLayers)
            layer->SetOnAir(0);
        freeLayer();
    }

    static void freeLayer()
    {
        for (int i = 0; i < LayerLayout::SlotCount; ++i)
            OutputLayers[3]->SetSlotReady(i, 0);
    }

    // Preset N stored with its box at Left and the given mode.
    static void storePreset(int n, int left, std::uint8_t timerMode = 0)
    {
        TClockTimer clock;
        clock.Left = left;
        clock.Right = left + 300;
        clock.TimerMode = timerMode;
        clock.TimerTime = QStringLiteral("00:10:00");
        clock.TimerRevers = 1;
        clock.TimerStop = 1;
        clock.SaveToRegistry(TMainForm::ClockKey(n));
    }

    quint16 keyerPort_ = 0;
};

} // namespace

TEST_F(ClockFormTest, PresetSwitchWhileOnAirComesBackOnAirWithTheOtherPreset)
{
    storePreset(1, 100);
    storePreset(2, 200);
    // The test makes the clock thread's passes itself, standing in for that thread.
    const ombrix::WaitOnWindowThreadAllowed waits;
    TMainForm form;
    TTimeThread& thread = *form.TimeThread();
    EXPECT_EQ(thread.Clock().RegistryKey, TMainForm::ClockKey(1));
    EXPECT_EQ(thread.Clock().Left, 100);

    form.TimeButtonClick();
    ASSERT_TRUE(thread.ClockOnAir());
    EXPECT_TRUE(form.TimeButton->isChecked());
    EXPECT_FALSE(form.Settings1->isEnabled());
    ASSERT_EQ(thread.Pass(), Result::Written);
    EXPECT_EQ(OutputLayers[3]->GetOnAir(), 1);

    form.TimeBtnClick(2);
    EXPECT_TRUE(thread.ClockOnAir());
    EXPECT_TRUE(form.TimeButton->isChecked());
    EXPECT_EQ(thread.Clock().RegistryKey, TMainForm::ClockKey(2));
    EXPECT_EQ(thread.Clock().Left, 200);
    EXPECT_EQ(ombrix::RegistryKey(QString::fromLatin1(TMainForm::RegistryBase)).readInteger("TimeButton"), 1);
    EXPECT_TRUE(form.TimeBtns[1]->font().bold());
    EXPECT_FALSE(form.TimeBtns[0]->font().bold());
    freeLayer();
    EXPECT_EQ(thread.Pass(), Result::Written);
    EXPECT_EQ(OutputLayers[3]->GetOnAir(), 1);

    // Off by its button: the layer goes off, and the next window starts with preset 2.
    form.TimeButtonClick();
    EXPECT_FALSE(thread.ClockOnAir());
    EXPECT_EQ(OutputLayers[3]->GetOnAir(), 0);
    EXPECT_TRUE(form.Settings1->isEnabled());
    TMainForm next;
    EXPECT_EQ(next.TimeThread()->Clock().Left, 200);
}

TEST_F(ClockFormTest, TimerPresetDrivesTheStopwatch)
{
    storePreset(1, 100);
    storePreset(3, 100, 1);
    TMainForm form;
    EXPECT_FALSE(form.TimerPanel->isVisibleTo(&form));
    form.TimeBtnClick(3);
    EXPECT_TRUE(form.TimerPanel->isVisibleTo(&form));
    TTimeThread& thread = *form.TimeThread();
    EXPECT_TRUE(form.TimerStopped);
    EXPECT_EQ(form.TimerStopButton->toolTip(), "Move");
    thread.Pass();
    EXPECT_EQ(thread.Caption(), "00:10:00");
    EXPECT_EQ(thread.Stopwatch().CountDown, 1);

    form.TimerRunButtonClick();
    EXPECT_FALSE(form.TimerStopped);
    EXPECT_EQ(form.TimerStopButton->toolTip(), "Stop");
    EXPECT_EQ(thread.Stopwatch().Stopped, 0);
    form.TimerStopButtonClick();
    EXPECT_EQ(form.TimerStopButton->toolTip(), "Move");
    EXPECT_EQ(thread.Stopwatch().Stopped, 1);
    form.TimerForwardButtonClick();
    EXPECT_EQ(thread.Stopwatch().CountDown, 0);
    form.TimerResetButtonClick();
    thread.Pass();
    EXPECT_EQ(thread.Caption(), "00:10:00");
}

TEST_F(ClockFormTest, ClearAndSessionEndTakeTheClockOff)
{
    storePreset(1, 100);
    {
        TMainForm form;
        form.TimeButtonClick();
        ASSERT_TRUE(form.TimeThread()->ClockOnAir());
        form.Remote().RunPanelCommand(PanelCommand::Of(PanelCommand::Kind::Clear));
        EXPECT_FALSE(form.TimeThread()->ClockOnAir());
    }
    TMainForm form;
    form.show();
    form.TimeButtonClick();
    ASSERT_TRUE(form.TimeThread()->ClockOnAir());
    // No question while the session ends: the clock goes off and the window closes.
    form.EndSession();
    EXPECT_FALSE(form.TimeThread()->ClockOnAir());
    EXPECT_FALSE(form.TimeThread()->Running());
}

// The keyer link's retries are timed on the test's clock, so the step is seen both before the retry
// is due and once it is.
TEST_F(ClockFormTest, TheClockStepReconnectsTheKeyerLinkWhenTheRetryIsDue)
{
    ombrix::ManualClock clock;
    TMainForm form(nullptr, &clock);
    ASSERT_TRUE(ombrix::test::waitUntil("the failed first attempt", [&] { return form.Remote().KeyerClient()->RetryPending(); }));
    QTcpServer panel;
    ASSERT_TRUE(panel.listen(QHostAddress::LocalHost, keyerPort_));

    // The clock's passes begin with the first activation; the first window step names the window.
    clock.AdvanceMs(TMainClientSocket::RetryDelayMs - 1);
    form.show();
    ASSERT_TRUE(ombrix::test::waitUntil("the first window step",
        [&] { return form.windowTitle().startsWith("Ombrix Air. Version "); }));
    EXPECT_TRUE(form.Remote().KeyerClient()->RetryPending()) << "an attempt before the retry was due";

    clock.AdvanceMs(1);
    EXPECT_TRUE(ombrix::test::waitUntil("the attempt of a later step", [&] { return panel.hasPendingConnections(); }));
}
