// Hands a widget's events to a function: the window's event handling is spread over the files
// of its groups, each watching the widgets it needs.
#pragma once

#include <QObject>

#include <functional>
#include <utility>

class QEvent;

class EventHook : public QObject {
public:
    EventHook(QObject* Parent, std::function<bool(QObject*, QEvent*)> Hook)
        : QObject(Parent)
        , hook_(std::move(Hook))
    {
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override { return hook_(Watched, Event); }

private:
    std::function<bool(QObject*, QEvent*)> hook_;
};
