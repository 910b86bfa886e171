// Client limits of the servers.
#include "platform/system/ClientLimit.h"

#include <QTimer>

#include <sys/resource.h>

#include <algorithm>

namespace ombrix {

int clientLimit(int Most)
{
    rlimit limit {};
    int cap = std::max(Most, 1);
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        cap = int(std::min<rlim_t>(rlim_t(cap), limit.rlim_cur / 4));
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
    if (Connected < limit_)
        return true;
    refused_.Warn(QStringLiteral("%1: %2 clients are connected, the most it keeps; a new connection was closed")
                      .arg(what_)
                      .arg(Connected));
    return false;
}

void ClientLimit::AcceptFailed(QObject* Context, const QString& Error, std::function<void()> Resume)
{
    failed_.Warn(QStringLiteral("%1: cannot accept a connection (%2); accepting again in %3 ms")
                     .arg(what_, Error)
                     .arg(RetryMs));
    QTimer::singleShot(RetryMs, Context, std::move(Resume));
}

void ClientLimit::Flush(bool Force)
{
    refused_.Flush(Force);
    failed_.Flush(Force);
}

} // namespace ombrix
