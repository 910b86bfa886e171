// The editor's keys on a page's free text, free of widgets: where the caret goes for each key,
// which letters a key changes and how far a scroll bar follows. The main window feeds it the
// caret, the caret font's measures and the scroll bars, runs a key, then puts the results on the
// screen. Caret points are canvas pixels (page pixels less the crawl and roll offsets); letters
// keep unscrolled page pixels.
#pragma once

#include <QPoint>
#include <QString>

#include <functional>

class TRaide;
class TTitle;

namespace text {

// A scroll bar as the rules see it; Position drives the page's crawl (H) or roll (V) offset.
struct ScrollBar {
    bool Shown = false;
    int Position = 0;
    int Maximum = 0;
};

// A step in empty space, where there is no letter to go to.
constexpr int EmptyStep = 12;
// Tab stops stand every this many page pixels.
constexpr int TabStop = 100;

class TextEditing {
public:
    explicit TextEditing(TTitle& Page);

    TTitle& Page;
    QPoint Caret;            // canvas pixels
    int LineHeight = 48;     // the caret's height
    int CharStep = 24;       // the width of "A" in the page font
    int OutputWidth = 720;
    int OutputHeight = 576;
    int SafeX = 0;
    ScrollBar HScroll;       // crawl offset
    ScrollBar VScroll;       // roll offset
    // Takes an undo level; called before a key changes the page.
    std::function<void()> StoreUndo;

    // The caret to the letter at the caret's own point (or none there).
    void LocateCaret();

    // Arrow keys with the caret. False when nothing moved.
    bool Left();
    bool Right();
    bool Up();
    bool Down();
    bool Home();
    bool End();
    // Shift + arrows: the caret, and the letter under it, one pixel further.
    bool Nudge(int Dx, int Dy);
    bool Tab();
    // Enter: the caret's line split at the caret, or the lines below pushed down.
    bool NewLine();

    enum class Typed { Nothing, Refused, LineEnd, Letter };
    // Inserts every code point of Text at the caret (a surrogate pair is one letter). Refused
    // when the caret is at the right edge of a still or roll page.
    Typed Type(const QString& Text);

    // The Delete key at the caret; true when the page changed.
    bool Delete();
    // Backspace: the letter before the caret, a step left, or the line joined to the one above.
    bool Backspace();
    bool DeleteLine();
    // Italic of the word at the caret turned over, on the page font too.
    bool WordItalic();
    // Centres the row whose letters have Top; true when it moved.
    bool CentreLine(int Top);
    bool CentreCurrentLine();
    bool CentreAllLines();

    // The page's crawl and roll offsets follow the bars (the window's bars follow these after).
    void ApplyScrolls();
    // The row tops of the page, each once, in increasing order, above After.
    bool NextLineTop(int After, int& Top) const;

private:
    QPoint offsets() const;
    QPoint pagePoint() const { return Caret + offsets(); }
    void caretTo(const TRaide* Letter);
    // Where an arrow lands: the letter the list step reached (Moved), else the letter at Probe,
    // else Empty in empty space.
    QPoint landing(bool Moved, QPoint Probe, QPoint Empty);
    void scrollH(int Delta);
    void scrollV(int Delta);
    void moveRows(int FromTop, int Dx, int Dy, bool Inclusive);
    bool removeRow(int Top);
    void storeUndo();
};

} // namespace text
