// The other program in message-bus tests. It runs in the test's world (inherited environment).
//   bus_helper id <name>                       prints the message id of <name>
//   bus_helper send <name> <wParam> <lParam> <count>
//                                              broadcasts <count> times, exits 0 when all went out
//   bus_helper wait <name> <timeoutMs>         prints "ready", then "got <count> <wParam> <lParam>"
//                                              once <name> arrived (counting copies for a moment
//                                              longer), or "timeout"
#include "platform/ipc/MessageBus.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

using ombrix::MessageBus;

namespace {

int waitFor(const QString& name, int timeoutMs)
{
    MessageBus& bus = MessageBus::instance();
    if (bus.socketPath().isEmpty())
        return 3;
    int count = 0;
    quintptr lastW = 0;
    qintptr lastL = 0;
    QObject::connect(&bus, &MessageBus::messageReceived, [&](quint32, const QString& got, quintptr w, qintptr l) {
        if (got != name)
            return;
        lastW = w;
        lastL = l;
        if (++count == 1)
            QTimer::singleShot(300, qApp, [] { QCoreApplication::exit(0); });
    });
    QTimer::singleShot(timeoutMs, qApp, [] { QCoreApplication::exit(2); });
    std::printf("ready\n");
    std::fflush(stdout);
    const int rc = QCoreApplication::exec();
    if (rc == 0)
        std::printf("got %d %llu %lld\n", count, static_cast<unsigned long long>(lastW),
                    static_cast<long long>(lastL));
    else
        std::printf("timeout\n");
    std::fflush(stdout);
    return rc;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args[0] == "id") {
        std::printf("%u\n", ombrix::RegisterWindowMessage(args[1]));
        return 0;
    }
    if (args.size() == 5 && args[0] == "send") {
        const quintptr w = args[2].toULongLong();
        const qintptr l = args[3].toLongLong();
        bool ok = true;
        for (int i = 0, n = args[4].toInt(); i < n; ++i)
            ok = MessageBus::PostBroadcast(args[1], w, l) && ok;
        return ok ? 0 : 1;
    }
    if (args.size() == 3 && args[0] == "wait")
        return waitFor(args[1], args[2].toInt());
    std::fprintf(stderr, "usage: bus_helper id|send|wait ...\n");
    return 64;
}
