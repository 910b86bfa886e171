// Answers the program's own message boxes in tests: a box is modal, so the answer comes from a
// timer that runs inside the box's loop.
#pragma once

#include "medialib/forms/TMessageForm.h"

#include <QStringList>
#include <QTimer>

namespace ombrix::test {

// Answers every message box that opens while it lives with Result and keeps their texts.
class BoxAnswerer {
public:
    explicit BoxAnswerer(int Result)
    {
        QObject::connect(&timer_, &QTimer::timeout, [this, Result] {
            for (TMessageForm* form : TMessageForm::openForms()) {
                Texts << form->text();
                form->answer(Result);
            }
        });
        timer_.start(10);
    }
    QStringList Texts;

private:
    QTimer timer_;
};

} // namespace ombrix::test
