#include "players/TTaimeris.h"

TTaimeris::TTaimeris(const ombrix::ClockSource* clock)
    : clock_(clock ? clock : &ombrix::SystemClock())
{
    SetValue(0);
}

double TTaimeris::foldedBase() const
{
    const double elapsed = now() - StartMoment;
    if (!CountDown)
        return Base + elapsed;
    const double left = Base - elapsed;
    return left > 0 ? left : 0;
}

void TTaimeris::Start()
{
    if (!Stopped)
        return;
    StartMoment = now();
    Stopped = 0;
}

void TTaimeris::Stop()
{
    // A second Stop would count the stretch since the last start again.
    if (Stopped)
        return;
    Stopped = 1;
    Base = foldedBase();
}

void TTaimeris::SetValue(double value)
{
    Value = value;
    Base = value;
    StartMoment = now();
}

void TTaimeris::Update()
{
    if (Stopped)
        return;
    if (!CountDown)
        Value = foldedBase();
    else if (Value > 0)
        Value = foldedBase();
}

void TTaimeris::SetCountDown(std::uint8_t countDown)
{
    if (countDown == CountDown)
        return;
    if (!Stopped) {
        Base = foldedBase();
        StartMoment = now();
    }
    CountDown = countDown;
}
