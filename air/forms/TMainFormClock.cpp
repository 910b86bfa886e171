// The main window's on-air clock: the clock button, the six presets, the timer panel and the
// window's step of each clock pass. The clock itself is drawn by TTimeThread; every touch of its
// clock or stopwatch here holds the thread's lock.
#include "air/forms/TMainForm.h"

#include "air/clock/TTimeThread.h"
#include "air/remote/RemoteControl.h"
#include "medialib/forms/TMessageForm.h"
#include "medialib/layers/TMemoryLayer.h"
#include "medialib/settings/VersionText.h"
#include "players/TTimeSet.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>

namespace air {

namespace {

Q_LOGGING_CATEGORY(lcClock, "ombrix.air.clock")

double timerStartValue(const TClockTimer& clock)
{
    double value = 0;
    // When TimerTime does not parse, the stopwatch starts from 0 rather than from whatever value
    // the parse left.
    return ombrix::parseClockTime(clock.TimerTime, value) ? value : 0;
}

// Bold marks the active state: the clock on air, or the chosen preset.
void setBold(QPushButton* button, bool bold)
{
    QFont font = button->font();
    font.setBold(bold);
    button->setFont(font);
}

} // namespace

// Preset N lives under the playout base key with "\Clock" and N appended, so N = 3 gives the base
// followed by \Clock3.
QString TMainForm::ClockKey(int N)
{
    return QString::fromLatin1(RegistryBase) + QStringLiteral("\\Clock") + QString::number(N);
}

void TMainForm::buildClockControls(QGridLayout* Grid, int Row)
{
    // ClockStep replaces this caption on every clock pass.
    TimeButton = new QPushButton(QStringLiteral("00:00:00"), Panel6);
    TimeButton->setCheckable(true);
    // "Options..." is reached by a right click on the clock button, through the button's own
    // actions.
    TimeButton->setContextMenuPolicy(Qt::ActionsContextMenu);
    Settings1 = new QAction(QStringLiteral("Options..."), TimeButton);
    TimeButton->addAction(Settings1);
    Grid->addWidget(TimeButton, Row, 0, 1, 2);
    // On and off air follow the clock, not the click's own toggle.
    connect(TimeButton, &QPushButton::clicked, this, [this](bool checked) {
        {
            // Qt has already flipped the check state. Putting it back without emitting a signal
            // lets TimeButtonClick set it from the clock's real state, so a refused confirmation
            // leaves the button up.
            QSignalBlocker block(TimeButton);
            TimeButton->setChecked(!checked);
        }
        TimeButtonClick();
    });
    connect(Settings1, &QAction::triggered, this, &TMainForm::Settings1Click);

    auto* presets = new QWidget(Panel6);
    auto* presetRow = new QHBoxLayout(presets);
    presetRow->setContentsMargins(0, 0, 0, 0);
    for (int n = 1; n <= ClockPresets; ++n) {
        QPushButton* button = new QPushButton(QStringLiteral("Time %1").arg(n), presets);
        TimeBtns[std::size_t(n - 1)] = button;
        presetRow->addWidget(button);
        // Each button captures its own number, 1 to 6, matching ClockKey and TimeBtnClick.
        connect(button, &QPushButton::clicked, this, [this, n] { TimeBtnClick(n); });
    }
    Grid->addWidget(presets, Row, 2, 1, 3);

    TimerPanel = new QWidget(Panel6);
    auto* timerRow = new QHBoxLayout(TimerPanel);
    timerRow->setContentsMargins(0, 0, 0, 0);
    // Returns the button so the Stop button can be kept for its tooltip.
    const auto addTimerButton = [&](const QString& text, void (TMainForm::*handler)()) {
        QPushButton* button = new QPushButton(text, TimerPanel);
        timerRow->addWidget(button);
        connect(button, &QPushButton::clicked, this, handler);
        return button;
    };
    addTimerButton(QStringLiteral("Reset"), &TMainForm::TimerResetButtonClick);
    addTimerButton(QStringLiteral("Back"), &TMainForm::TimerBackButtonClick);
    addTimerButton(QStringLiteral("Forward"), &TMainForm::TimerForwardButtonClick);
    addTimerButton(QStringLiteral("Run"), &TMainForm::TimerRunButtonClick);
    TimerStopButton = addTimerButton(QStringLiteral("Stop"), &TMainForm::TimerStopButtonClick);
    // The panel is shown only when a loaded clock has TimerMode set (AfterClockLoad).
    TimerPanel->hide();
    Grid->addWidget(TimerPanel, Row, 5);
}

void TMainForm::createClock(int Preset)
{
    // The hooks are set before the first load, so that load already runs AfterClockLoad. That step
    // needs TimerPanel and TimerStopButton, so buildClockControls must run first.
    timeThread_ = new TTimeThread(nullptr, this);
    timeThread_->Clock().OnLoad = [this](TClockTimer& clock) { AfterClockLoad(clock); };
    timeThread_->MainStep = [this](const QString& caption) { ClockStep(caption); };
    {
        // Preset 1 is loaded first, so the clock has settings even when the chosen preset is not
        // stored.
        auto guard = timeThread_->Lock();
        timeThread_->Clock().LoadFromRegistry(ClockKey(1));
    }
    // A stored preset out of range, such as 0 or 9, gives 1 or 6.
    TimeBtnClick(std::clamp(Preset, 1, ClockPresets));
}

void TMainForm::ClockStep(const QString& Caption)
{
    // Once destroyed_ is set, a late clock pass touches no control.
    if (destroyed_)
        return;
    if (TimeButton->text() != Caption)
        TimeButton->setText(Caption);
    // Each alpha box mirrors its output layer's alpha output; a layer that does not exist leaves
    // its box as it is.
    for (int n = 0; n < ProgramLayers::Count; ++n) {
        const TMemoryLayer* layer = OutputLayers[std::size_t(n)].get();
        if (layer)
            cbLayerAlpha[std::size_t(n)]->setChecked(layer->GetAlphaOutput() != 0);
    }
    // The version text's second argument is true only for an output 1920 wide.
    const QString title = QStringLiteral("Ombrix Air. ") + GetVersionText(1, OutputWidth() == 1920);
    if (windowTitle() != title)
        setWindowTitle(title);
    // The keyer link's reconnection is attempted from here, once per clock pass.
    if (remote_)
        remote_->ReconnectWhenDue();
}

void TMainForm::TimeButtonClick()
{
    // An on-air clock goes off without a question; an off-air clock goes on, after a confirmation
    // when Query is checked.
    if (timeThread_->ClockOnAir()) {
        setBold(TimeButton, false);
        timeThread_->SetClockOnAir(false);
        TimeButton->setChecked(false);
        // Options is enabled only while the clock is off air, and Settings1Click checks the same.
        Settings1->setEnabled(true);
        return;
    }
    setBold(TimeButton, true);
    if (Query->isChecked()) {
        bool yes = false;
        // While the program stops, no dialog opens, so a needed confirmation counts as no.
        if (closingForSession_)
            qCWarning(lcClock) << "clock not put on air: confirmation refused while the program stops";
        else
            yes = ShowMessageForm(QStringLiteral("Time OnAir ?"), mbYesNo, QStringLiteral("Warning"), Qt::AlignHCenter,
                      -1, -1, this) == mrYes;
        if (!yes) {
            setBold(TimeButton, false);
            TimeButton->setChecked(false);
            return;
        }
    }
    timeThread_->SetClockOnAir(true);
    TimeButton->setChecked(true);
    Settings1->setEnabled(false);
}

// Goes through TimeButtonClick so the button, its bold and Options follow the clock; only the
// off-air branch runs, so it never asks.
void TMainForm::clockOff()
{
    if (timeThread_ && timeThread_->ClockOnAir())
        TimeButtonClick();
}

bool TMainForm::clockCloseQuery()
{
    if (!timeThread_ || !timeThread_->ClockOnAir())
        return true;
    // At a session end the clock goes off without a question. Otherwise No keeps the window open,
    // unless the session ended while the dialog was showing.
    if (closingForSession_) {
        qCWarning(lcClock) << "the program stops: the clock goes off air without a question";
    } else if (ShowMessageForm(QStringLiteral("Clock on Air !\rTerminate ?"), mbYesNo, QStringLiteral("Warning"),
                   Qt::AlignHCenter, -1, -1, this) != mrYes) {
        // The session ended while the question was open: that is the answer.
        if (!closingForSession_)
            return false;
        qCWarning(lcClock) << "the program stops: the clock goes off air, the question unanswered";
    }
    // Every path that reaches here lets the close go on, with the clock already off air.
    clockOff();
    return true;
}

void TMainForm::TimeBtnClick(int N)
{
    // The preset is clamped like in createClock, so N = 0 selects preset 1.
    N = std::clamp(N, 1, ClockPresets);
    for (int n = 1; n <= ClockPresets; ++n) {
        QPushButton* button = TimeBtns[std::size_t(n - 1)];
        // The chosen preset is shown bold and blue, the others plain and black.
        setBold(button, n == N);
        button->setStyleSheet(n == N ? QStringLiteral("color: blue") : QStringLiteral("color: black"));
    }
    // The clock goes off air for the load and back on afterwards through TimeButtonClick, which
    // asks again when Query is checked.
    const bool wasOnAir = timeThread_->ClockOnAir();
    clockOff();
    {
        auto guard = timeThread_->Lock();
        // A missing preset leaves the previous settings in the clock, but the selection still
        // moves to N.
        if (!timeThread_->Clock().LoadFromRegistry(ClockKey(N)))
            qCInfo(lcClock) << "clock preset" << N << "is not stored; the clock keeps its settings";
    }
    clockPreset_ = N;
    // The preset is stored zero-based: preset 1 is written as 0.
    writeStoreValue(QStringLiteral("TimeButton"), N - 1);
    if (wasOnAir)
        TimeButtonClick();
}

// Called from each clock load and from an accepted Options dialog. It stops the stopwatch first,
// then sets its direction and value, then starts it or leaves it stopped according to TimerStop.
void TMainForm::AfterClockLoad(TClockTimer& Clock)
{
    TimerPanel->setVisible(Clock.TimerMode != 0);
    TTaimeris& stopwatch = timeThread_->Stopwatch();
    stopwatch.Stop();
    stopwatch.SetCountDown(Clock.TimerRevers);
    stopwatch.SetValue(timerStartValue(Clock));
    setTimerStoppedLocked(Clock.TimerStop != 0);
}

// Takes no lock itself; SetTimerStopped wraps it with one.
void TMainForm::setTimerStoppedLocked(bool Value)
{
    TimerStopped = Value;
    if (Value)
        timeThread_->Stopwatch().Stop();
    else
        timeThread_->Stopwatch().Start();
    // The tooltip names the button's next action: "Move" while stopped, "Stop" while running.
    TimerStopButton->setToolTip(Value ? QStringLiteral("Move") : QStringLiteral("Stop"));
}

void TMainForm::SetTimerStopped(bool Value)
{
    auto guard = timeThread_->Lock();
    setTimerStoppedLocked(Value);
}

void TMainForm::TimerResetButtonClick()
{
    auto guard = timeThread_->Lock();
    TClockTimer& clock = timeThread_->Clock();
    // Only a clock with a start time is restarted from now and saved to the current preset. In
    // both cases the stopwatch is reset to the stored timer time.
    if (clock.GetStartTime() > 0) {
        clock.SetStartTime(ombrix::SystemClock().Now());
        timeThread_->ClockValue = 0;
        clock.SaveToRegistry(ClockKey(clockPreset_));
    }
    timeThread_->Stopwatch().SetValue(timerStartValue(clock));
}

void TMainForm::TimerBackButtonClick()
{
    auto guard = timeThread_->Lock();
    // 1 makes the stopwatch count down; Forward's 0 makes it count up.
    timeThread_->Stopwatch().SetCountDown(1);
}

void TMainForm::TimerForwardButtonClick()
{
    auto guard = timeThread_->Lock();
    timeThread_->Stopwatch().SetCountDown(0);
}

void TMainForm::TimerRunButtonClick()
{
    SetTimerStopped(false);
}

void TMainForm::TimerStopButtonClick()
{
    // The Stop button toggles, so a second click starts the stopwatch again.
    SetTimerStopped(!TimerStopped);
}

void TMainForm::Settings1Click()
{
    // The clock's settings change only while it is off air.
    if (timeThread_->ClockOnAir())
        return;
    TClockTimer& clock = timeThread_->Clock();
    // Every path after this point reaches Hold(false) at the end, whether the dialog is accepted
    // or cancelled.
    timeThread_->Hold(true);
    bool accepted = false;
    {
        // The dialog edits clock in place and is destroyed at the end of this block, before the
        // settings are applied.
        TTimeSet dialog(this, clock);
        accepted = dialog.exec() == QDialog::Accepted;
    }
    if (accepted) {
        const double start = clock.GetStartTime();
        // For a clock in timer mode with a start time, ClockValue becomes the time elapsed since
        // that start, and then the timer settings are applied again.
        if (start > 0 && clock.TimerMode)
            timeThread_->ClockValue = ombrix::SystemClock().Now() - start;
        AfterClockLoad(clock);
    }
    timeThread_->Hold(false);
}

} // namespace air
