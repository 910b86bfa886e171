// How fast the output shows frames: the display mode the control panel runs the card in, as it
// stores it in the settings ("1080i59.94 1920x1080 29.97 FPS"). Everything that turns frames into
// time (time codes, fade waits, transition lengths) asks here instead of assuming 25.
#pragma once

#include <QString>

#include <cstdint>

struct TFrameRate {
    // Frames / Seconds frames a second: 25 / 1, or 30000 / 1001 for 29.97.
    std::int64_t Frames = 25;
    std::int64_t Seconds = 1;

    // The frames a time code numbers in one second (0 .. PerSecond - 1): 25, 30 for 29.97, 60 for 59.94.
    int PerSecond() const;
    // How long one frame is shown.
    double FrameMs() const;
    // The frame of a time code within its second at Millisecond (0..999), and back: the first
    // millisecond of a frame.
    int FrameAt(int Millisecond) const;
    int MillisecondOf(int Frame) const;

    friend bool operator==(const TFrameRate&, const TFrameRate&) = default;
};

// The rate a display mode's list text ends with ("... 29.97 FPS"); 25 when the text names no rate.
TFrameRate FrameRateOfModeText(const QString& Text);

// The output's frame rate, read from the control panel's settings on each call (a file read: ask
// once when a play starts, not every frame). 25 while no mode is set.
TFrameRate OutputFrameRate();
