// The values behind the editor's small dialogs, without widgets: each dialog fills its controls
// from one of these and reads them back into it, and the ranges, defaults and the arithmetic of
// what OK does live here, where they are checked without a window. Every setter limits its value
// to the control's range, so a caller cannot pass a value the control could not show.
#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

class TGrafika;

namespace editor {

// "Setup": the safe-area margins, its visibility and the video transparency pattern.
struct SetupValues {
    static constexpr int SafeLeftMax = 235;
    static constexpr int SafeTopMax = 140;
    int SafeLeft = 0;
    int SafeTop = 0;
    bool Visible = true;
    int Pattern = 0;
    // Values limited to their ranges; patternCount is the number of patterns the editor has.
    void Limit(int patternCount);
};

// "Setup" for the page speed: 1 up to the page type's maximum (10 roll, 20 crawl).
int LimitSpeed(int speed, int maximum);
constexpr int RollSpeedMax = 10;
constexpr int CrawlSpeedMax = 20;

// "Size & Position": the rectangle as left, top, width and height.
struct SizePosition {
    static constexpr int Limit = 32000;
    static constexpr int DefaultExtent = 101; // a width or height of 0 or less gives this size
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    static SizePosition FromRect(const QRect& rect);
    // The inclusive rectangle OK writes back.
    QRect Rect() const;
};

// "Video Options" of a video object.
struct VideoOptions {
    static constexpr int PositionLimit = 32000;
    static constexpr int StartTimeMax = 4095;
    static constexpr int FrameMax = 32000;
    static constexpr int TitleMax = 32767;
    int X = 0;
    int Y = 0;
    int StartTime = 0;
    bool Loop = false;
    bool LoopToEnd = false;
    bool StayOnTop = false;
    bool Opaque = false;
    bool Revers = false;
    bool WaitCrawlTextEnd = false; // the last frame stays until the crawl's text has passed
    int LastFrame = 0;
    int TitleFrom = 0;
    int MixingTime = 0;
    int ShowFrame = 0;

    static VideoOptions FromObject(const TGrafika& object);
    // Writes the values into the object, moving it to (X, Y) with its size kept.
    void ApplyTo(TGrafika& object) const;
    // The preview frame a picked file names: its trailing number minus the object file's.
    static int PreviewFrame(const QString& picked, const QString& objectFile);
};

// "Set Clock": the offset added to the time of day, a day fraction, as "hh:mm".
QString ClockOffsetText(double offset);
// "hh:mm" as a day fraction; none for a text that is not a time of day (hours 0-23, minutes 0-59).
std::optional<double> ParseClockOffset(const QString& text);

// "Crawl Position": the band's top and height (0..1080 each).
struct CrawlPosition {
    static constexpr int Limit = 1080;
    int Top = 0;
    int Height = 0;
    static CrawlPosition FromBand(int top, int bottom);
    int BandTop() const;
    int BandBottom() const;
};

// "Keyboard shortcuts": the list of the editor's language (0 English, 1 Russian).
QStringList KeyHelpLines(int language);

} // namespace editor
