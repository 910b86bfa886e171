// How many clients a server of this process keeps, and what it does with the others. The limit is
// a fixed number, and never more than a quarter of the descriptors the process may open: a flood
// of idle connections then leaves descriptors for page files, pictures, players and the other
// links. A connection over the limit is accepted and closed at once (the peer sees the close, not
// a connection that hangs unanswered); the refusals are counted into a log line per interval. An
// accept that fails all the same (descriptors used up elsewhere) stops the server from accepting
// for RetryMs instead of failing again at every wake-up.
#pragma once

#include "platform/system/RepeatedWarning.h"

#include <QLoggingCategory>
#include <QObject>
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
    // An accept failed (Error says why) and the server has stopped accepting: it is logged, and
    // Resume runs on Context's thread after RetryMs, unless Context has gone.
    void AcceptFailed(QObject* Context, const QString& Error, std::function<void()> Resume);
    // Logs the counts whose interval has passed (all with Force).
    void Flush(bool Force = false);

private:
    const QString what_;
    const int limit_;
    RepeatedWarning refused_;
    RepeatedWarning failed_;
};

} // namespace ombrix
