// The one rule every program follows with the places of its windows.
//
// A run without a display (the offscreen or minimal platform) lays windows out on a screen nobody
// sees: it never changes a stored place, so the next start under a desktop finds the places the
// operator left. A stored place is used only where a screen shows enough of the window's title
// strip to see and take it. The show's main windows (control panel, playout, editor) also note
// where they lie, each under its program's name; a stored place that would put a main window half
// or more under another of them is not used at start, and the program takes its first place
// instead. A first place covers none of the other programs' main windows where the screen has room.
// The main windows of the other shows running on the desktop (each with a settings folder of its
// own) count as well, as long as their programs run (RunningWindows.h).
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

namespace ombrix::WindowPlaces {

// The names the main windows are noted under.
constexpr const char* ControlPanel = "Control Panel";
constexpr const char* Playout = "Playout";
constexpr const char* Editor = "Editor";

// True when the windows are on a screen someone sees, so their places may be stored.
bool Kept();
// For a program or a test that lays out its offscreen windows on purpose: Kept() answers Value
// (unset: from the platform again).
void SetKept(std::optional<bool> Value);

// A window's outer frame from its frame geometry and its geometry: until the window manager has
// reported the frame, a usual border and title bar around the client area.
QRect OuterFrame(const QRect& FrameGeometry, const QRect& Geometry);

// The height of the title strip an outer frame begins with (as OuterFrame assumes it).
constexpr int TitleStrip = 28;
// How much of the title strip a screen must show for a stored place to be used: a piece this wide
// (the whole width of a narrower window) and half the strip high.
constexpr int TitleGrip = 100;

// The available area of the screen among Screens that shows the most of Frame's title strip, when
// one shows enough of it to see and take the window (a TitleGrip wide piece, half the strip high).
std::optional<QRect> ShowingScreen(const QRect& Frame, const std::vector<QRect>& Screens);
// The same among the desktop's screens.
std::optional<QRect> ShowingScreen(const QRect& Frame);

// Declares the program this process runs (one of the names below), so that OthersOfThisProgram
// leaves its own note out.
void SetThisProgram(const QString& Program);

// Notes where the main window of Program lies now (its outer frame), in the show's notes and in
// the store of running windows every show reads; nothing without a display.
void Note(const QString& Program, const QRect& Frame);
// Where the other main windows were last noted, each limited to sane values: the show's own
// others and every main window of the other shows that run now.
std::vector<QRect> Others(const QString& Program);
// Where the main windows of the other shows that run now lie (limited as above).
std::vector<QRect> OtherShows();
// Where the main windows of the programs other than this process's were last noted (all of them
// when no program was declared).
std::vector<QRect> OthersOfThisProgram();

// Whether a stored place with the outer frame Frame may be used by Program's main window: not
// when no screen shows enough of it (ShowingScreen), nor when half or more of it lies under
// another main window.
bool StoredPlaceUsable(const QString& Program, const QRect& Frame);
// The same rule for a frame against the given windows.
bool MostlyUnder(const QRect& Frame, const std::vector<QRect>& Others);

// Where the other main windows that stay on top of the rest (the control panel) were last noted.
std::vector<QRect> OthersOnTop(const QString& Program);

// Every part of Available that overlaps none of Keep, each as large as it can be (no larger free
// rectangle holds it), largest first.
std::vector<QRect> FreeParts(const QRect& Available, const std::vector<QRect>& Keep);

// A first place for a window of outer size Frame inside Available that overlaps none of Keep: the
// nearest to Near when given, else the first in the screen's reading order (top to bottom, left
// to right). Where every place overlaps, the one that hides least of Keep among those that leave
// OnTop whole (windows that would cover it), else the one that hides least of OnTop.
QPoint FreePlace(const QRect& Available, const QSize& Frame, const std::vector<QRect>& Keep,
    std::optional<QPoint> Near = std::nullopt, const std::vector<QRect>& OnTop = {});

} // namespace ombrix::WindowPlaces
