// How many clients a server of this process keeps, and how it accepts them. The limit is a fixed
// number, and never more than a quarter of the descriptors the process may open: a flood of idle
// connections then leaves descriptors for page files, pictures, players and the other links. A
// connection over the limit is accepted and closed at once (the peer sees the close, not a
// connection that hangs unanswered); the refusals are counted into a log line per interval. The
// accepting is done here rather than by the socket library, which tries a failing accept again at
// every wake-up: an accept that fails for want of descriptors (used up elsewhere) stops the
// accepting for RetryMs.
#pragma once

#include "platform/system/RepeatedWarning.h"

#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QString>

#include <functional>

namespace ombrix {

// Most, or a quarter of the process's descriptor limit when that is smaller; at least 1.
int clientLimit(int Most);

class ClientLimit {
public:
    static constexpr int RetryMs = 1000;

    // What names the server in the log ("automation", "keyer server").
    ClientLimit(const QLoggingCategory& (*Category)(), const QString& What, int Most);

    int Limit() const { return limit_; }
    // Whether one more client may stay beside the Connected ones; a refusal is counted for the log.
    bool Admit(int Connected);
    // Accepts the connections of the listening socket ListeningSocket (non-blocking, its owner
    // no longer accepting) on Context's thread while Context lives. Each that Admit lets in beside
    // the Connected() clients is handed to Accepted as a non-blocking descriptor, which Accepted
    // owns from then on; the others are closed.
    void Watch(QObject* Context, qintptr ListeningSocket, std::function<int()> Connected,
        std::function<void(int Descriptor)> Accepted);
    // Logs the counts whose interval has passed (all with Force).
    void Flush(bool Force = false);

private:
    void acceptAll();

    const QString what_;
    const int limit_;
    RepeatedWarning refused_;
    RepeatedWarning failed_;
    QPointer<QSocketNotifier> notifier_;
    qintptr listening_ = -1;
    std::function<int()> connected_;
    std::function<void(int)> accepted_;
};

} // namespace ombrix
