// A private X server (Xvfb) for tests that drive another program's windows as a person would:
// the program runs on it with the xcb platform (useFor), and the test looks at and acts on its
// windows through the X11Desktop this is (finds them by title, presses a close box, clicks), and
// asks whether the program still serves its windows (answersPing).
// Without Xvfb or the X client library the display is not valid and such tests skip.
#pragma once

#include "support/X11Desktop.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>

namespace ombrix::test {

class XDisplay : public X11Desktop {
public:
    explicit XDisplay(QSize Screen = QSize(1280, 1024))
    {
#if OMBRIX_HAS_XCB
        // The server names its display once it listens; no fixed number can clash with another.
        server_.start(QStringLiteral("Xvfb"), { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                  QStringLiteral("0"),
                                                  QStringLiteral("%1x%2x24").arg(Screen.width()).arg(Screen.height()), QStringLiteral("-dpi"),
                                                  QStringLiteral("96"), QStringLiteral("-nolisten"), QStringLiteral("tcp") });
        if (!server_.waitForStarted(5000))
            return;
        QByteArray number;
        QDeadlineTimer deadline(15000);
        while (!number.endsWith('\n') && !deadline.hasExpired() && server_.state() == QProcess::Running) {
            server_.waitForReadyRead(100);
            number += server_.readAllStandardOutput();
        }
        if (!number.endsWith('\n'))
            return;
        name_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        xcb_connection_t* connection = xcb_connect(name_.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            return;
        }
        attach(connection);
#endif
    }
    ~XDisplay()
    {
#if OMBRIX_HAS_XCB
        if (connection_)
            xcb_disconnect(connection_);
#endif
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            if (!server_.waitForFinished(5000)) {
                server_.kill();
                server_.waitForFinished(5000);
            }
        }
    }

    // Whether the program that shows Window answers the window manager's ping within TimeoutMs:
    // it runs and has read every X event sent to it before (see X11Desktop::ping).
    bool answersPing(Window window, int TimeoutMs = DefaultWaitMs) const
    {
#if OMBRIX_HAS_XCB
        return ping(window, TimeoutMs);
#else
        Q_UNUSED(window);
        Q_UNUSED(TimeoutMs);
        return false;
#endif
    }

    // ":n", for DISPLAY.
    QString name() const { return name_; }

    // The environment of a program that is to show its windows here.
    void useFor(QProcessEnvironment& Environment) const
    {
        Environment.insert(QStringLiteral("DISPLAY"), name_);
        Environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Core pointer events, which click() sends, instead of the input extension's.
        Environment.insert(QStringLiteral("QT_XCB_NO_XI2"), QStringLiteral("1"));
        Environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    }

private:
    QProcess server_;
    QString name_;
};

} // namespace ombrix::test
