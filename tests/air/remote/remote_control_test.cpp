// The remote control against a recording window, without the playout window: what one "clear"
// takes off and in which order, that an automation clear never asks the operator, what "all off"
// leaves on the buttons, and that nothing runs once it is closed.
#include "air/remote/IPlayoutWindow.h"
#include "air/remote/PanelCommand.h"
#include "air/remote/RemoteControl.h"
#include "air/take/TTake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records what the remote control asks of the window; the state it reads is set by the test.
class RecordingWindow : public IPlayoutWindow {
public:
    TTake& Take() override { return take; }
    QWidget* Window() override { return nullptr; }
    std::vector<TTitlePanel*> AllStorePanels() const override { return {}; }
    std::vector<TTitlePanel*> AllLogoPanels() const override { return {}; }
    void ImageClick(TTitlePanel*) override { calls.push_back("take panel"); }
    bool TitlesOnAir() const override { return titlesOnAir; }
    bool LogoOnAir() const override { return logoOnAir; }
    void TitlesOff(bool Ask) override { calls.push_back(Ask ? "titles off, asking" : "titles off, not asking"); }
    void LogoOff() override { calls.push_back("logo off"); }
    void TitleButtonsUp() override { calls.push_back("buttons up"); }
    bool ClockOnAir() const override { return clockOnAir; }
    void TakeClockOff() override { calls.push_back("clock off"); }
    void ShowKeyerStatus(const QString&) override { }
    void KeyerDefaultLearnt(std::uint8_t) override { }
    void ShowAutomationStatus(const QString&) override { }

    TTake take;
    bool clockOnAir = false;
    bool titlesOnAir = false;
    bool logoOnAir = false;
    std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

TEST(RemoteControlTest, ClearTakesOneThingOffFromTheTop)
{
    // No player is open, so the clock comes first, then the still titles, then the logo.
    struct Case {
        const char* name;
        bool clock, titles, logo;
        Calls expected;
    };
    const Case cases[] = {
        { "everything on air", true, true, true, { "clock off" } },
        { "titles and logo", false, true, true, { "titles off, asking" } },
        { "logo alone", false, false, true, { "logo off" } },
        { "nothing on air", false, false, false, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingWindow window;
        window.clockOnAir = c.clock;
        window.titlesOnAir = c.titles;
        window.logoOnAir = c.logo;
        RemoteControl remote(window);
        remote.RunPanelCommand(PanelCommand::Of(PanelCommand::Kind::Clear));
        EXPECT_EQ(window.calls, c.expected);
    }
}

TEST(RemoteControlTest, AutomationClearAndAllOffNeverAsk)
{
    RecordingWindow window;
    window.titlesOnAir = true;
    window.clockOnAir = true;
    RemoteControl remote(window);
    // Nobody is at the window to answer for the automation: the titles go without the question.
    remote.ClearLayer(-1);
    EXPECT_EQ(window.calls, Calls({ "titles off, not asking" }));

    window.calls.clear();
    remote.RunPanelCommand(PanelCommand::Of(PanelCommand::Kind::AllOff));
    EXPECT_EQ(window.calls, Calls({ "clock off", "buttons up" }));
}

TEST(RemoteControlTest, NothingRunsOnceClosed)
{
    RecordingWindow window;
    window.titlesOnAir = true;
    window.logoOnAir = true;
    RemoteControl remote(window);
    remote.Close();
    remote.RunPanelCommand(PanelCommand::Of(PanelCommand::Kind::Clear));
    remote.RunPanelCommand(PanelCommand::Of(PanelCommand::Kind::ExecuteOrRetakeLogo));
    remote.ClearLayer(-1);
    remote.TakePageFile(QStringLiteral("/nowhere/page.pgw"), 0);
    EXPECT_TRUE(window.calls.empty());
    EXPECT_EQ(remote.AutomationServer(), nullptr);
    EXPECT_EQ(remote.KeyerClient(), nullptr);
}

} // namespace
