// The keys of a moving player (roll, crawl, timed crawl, animated page): F8 stops it and moves it
// again, PgUp and PgDn step its speed. The actions are the window's own, so they act while the
// window has the focus.
#pragma once

#include <QString>

#include <functional>

class QAction;
class QWidget;

struct TPlayerKeys {
    QAction* StopMove = nullptr;
    QAction* SpeedUp = nullptr;
    QAction* SpeedDown = nullptr;

    // Made on Window and added to it: StopMove (text StopText) calls Stop, SpeedUp and SpeedDown
    // call Step with +1 and -1.
    static TPlayerKeys Make(QWidget& Window, const QString& StopText, std::function<void()> Stop,
        std::function<void(int Step)> Step);
};
