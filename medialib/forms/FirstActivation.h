// A window's first activation: its work runs once, when the window is first activated or,
// where no window manager activates windows, from the event loop right after its first show (a
// dialog that fills itself before it is first painted runs it in that show instead). The window's
// own activation routine starts with Claim, so a direct call (a test, a restart of the work by
// hand) runs it once as well.
#pragma once

#include <QObject>

#include <functional>

class QWidget;

class FirstActivation : public QObject {
public:
    enum class OnShow { Deferred, AtOnce };

    // Watches Window; Activate is the window's activation routine.
    FirstActivation(QWidget& Window, std::function<void()> Activate, OnShow When = OnShow::Deferred);

    // True the first time only: the caller does the first activation's work.
    bool Claim();
    bool Done() const { return done_; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QWidget& window_;
    std::function<void()> activate_;
    OnShow when_;
    bool done_ = false;
};
