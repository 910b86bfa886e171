// Client limits of the servers.
#include "platform/system/ClientLimit.h"

#include <QTimer>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ombrix {

int clientLimit(int Most)
{
    rlimit limit {};
    // Most below 1 is raised to 1 first; with a soft limit of 1024 descriptors and Most 500, the
    // cap is min(500, 1024 / 4) = 256.
    int cap = std::max(Most, 1);
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        cap = int(std::min<rlim_t>(rlim_t(cap), limit.rlim_cur / 4));
    // A soft limit under 4 descriptors divides to 0; this keeps at least one client.
    return std::max(cap, 1);
}

ClientLimit::ClientLimit(const QLoggingCategory& (*Category)(), const QString& What, int Most)
    : what_(What)
    , limit_(clientLimit(Most))
    , refused_(Category)
    , failed_(Category)
{
}

bool ClientLimit::Admit(int Connected)
{
    // Connected counts the clients already kept, so with a limit of 256 the 256th is admitted
    // beside 255 and a new one beside 256 is refused.
    if (Connected < limit_)
        return true;
    refused_.Warn(QStringLiteral("%1: %2 clients are connected, the most it keeps; a new connection was closed")
                      .arg(what_)
                      .arg(Connected));
    return false;
}

void ClientLimit::Watch(QObject* Context, qintptr ListeningSocket, std::function<int()> Connected,
    std::function<void(int Descriptor)> Accepted)
{
    // A second Watch replaces the first notifier; QPointer yields null if Context already deleted
    // it, making this delete a no-op.
    delete notifier_.data();
    listening_ = ListeningSocket;
    connected_ = std::move(Connected);
    accepted_ = std::move(Accepted);
    notifier_ = new QSocketNotifier(ListeningSocket, QSocketNotifier::Read, Context);
    // The connection's context is the notifier, so it ends with it; this ClientLimit must outlive
    // the notifier because the lambda holds this.
    QObject::connect(notifier_.data(), &QSocketNotifier::activated, notifier_.data(), [this] { acceptAll(); });
}

void ClientLimit::acceptAll()
{
    for (;;) {
        // Accepts until the queue is empty, since one wake-up may stand for several waiting
        // connections.
        const int descriptor = ::accept4(int(listening_), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor >= 0) {
            failed_.Flush();
            if (Admit(connected_()))
                accepted_(descriptor);
            else
                ::close(descriptor);
            continue;
        }
        // An interrupted call, or a peer that gave up before being accepted, is retried at once.
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return;
        // Descriptors or memory used up, or worse: the connection stays in the queue, and the
        // accepting rests for a while rather than fail again at once.
        failed_.Warn(QStringLiteral("%1: cannot accept a connection (%2); accepting again in %3 ms")
                         .arg(what_, QString::fromLocal8Bit(std::strerror(errno)))
                         .arg(RetryMs));
        notifier_->setEnabled(false);
        // The timer's context is the notifier and it captures a QPointer, so a notifier deleted by
        // a later Watch or by Context is never re-enabled.
        QTimer::singleShot(RetryMs, notifier_.data(), [notifier = notifier_] {
            if (notifier)
                notifier->setEnabled(true);
        });
        return;
    }
}

void ClientLimit::Flush(bool Force)
{
    refused_.Flush(Force);
    failed_.Flush(Force);
}

} // namespace ombrix
