// A warning that closes itself after a while: the animated page player says what went wrong
// without holding the output up until somebody answers.
#pragma once

#include <QDialog>

class QLabel;
class QTimer;

class TMSG_Window : public QDialog {
    Q_OBJECT
public:
    TMSG_Window(const QString& Text, int Milliseconds, QWidget* parent = nullptr);

    // A label up to 160 pixels wide sits centred in 200; a wider one gets 20 pixels each side.
    static int ClientWidthFor(int LabelWidth);

    QLabel* Label = nullptr;
    QTimer* Timer = nullptr; // closes the window
};

// Shows Text in a "Warning" window for Milliseconds (held to 1 ms .. 10 minutes), modally.
void ShowTimedMessage(const QString& Text, int Milliseconds, QWidget* parent = nullptr);

// How long a program shows a notice of a failure nobody was asked about.
inline constexpr int TimedNoticeMs = 5000;

// Shows Text in the same window, but without waiting: the call returns at once and the window
// closes itself after Milliseconds. There is one such notice at a time: a new one replaces the
// text of the one on screen and starts its time again, so a failure repeated by automation
// never piles up windows. Returns the window on screen.
TMSG_Window* ShowTimedNotice(const QString& Text, int Milliseconds, QWidget* parent = nullptr);
