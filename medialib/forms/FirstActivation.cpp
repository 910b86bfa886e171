#include "medialib/forms/FirstActivation.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

FirstActivation::FirstActivation(QWidget& Window, std::function<void()> Activate, OnShow When)
    : window_(Window)
    , activate_(std::move(Activate))
    , when_(When)
{
    window_.installEventFilter(this);
}

bool FirstActivation::Claim()
{
    if (done_)
        return false;
    done_ = true;
    return true;
}

bool FirstActivation::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == &window_ && !done_) {
        if (Event->type() == QEvent::Show && when_ == OnShow::AtOnce)
            activate_();
        else if (Event->type() == QEvent::Show)
            QTimer::singleShot(0, this, [this] {
                if (!done_)
                    activate_();
            });
        else if (Event->type() == QEvent::ActivationChange && window_.isActiveWindow())
            activate_();
    }
    return QObject::eventFilter(Watched, Event);
}
