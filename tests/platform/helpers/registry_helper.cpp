// The other process in registry tests; it runs in the test's world (inherited config folder).
//   registry_helper write <key> <prefix> <count>
//       prints "ready", waits for a line on stdin, then writes the integers <prefix>0..<prefix>N-1
//       (value i) and after each one rewrites <prefix>Counter with the same-length text "c<i>"
//       (zero-padded), then reads all its own values back; exits 0 when every write and read
//       succeeded.
#include "platform/system/Registry.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

QString counterText(int i)
{
    return QStringLiteral("c%1").arg(i, 6, 10, QLatin1Char('0'));
}

int writeMany(const QString& key, const QString& prefix, int count)
{
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);

    ombrix::RegistryKey registry(key);
    for (int i = 0; i < count; ++i) {
        if (!registry.writeInteger(prefix + QString::number(i), i))
            return 2;
        if (!registry.writeString(prefix + QStringLiteral("Counter"), counterText(i)))
            return 2;
    }
    for (int i = 0; i < count; ++i) {
        if (registry.readInteger(prefix + QString::number(i)) != i)
            return 3;
    }
    return registry.readString(prefix + QStringLiteral("Counter")) == counterText(count - 1) ? 0 : 3;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == QLatin1String("write"))
        return writeMany(args[2], args[3], args[4].toInt());
    std::fprintf(stderr, "usage: registry_helper write <key> <prefix> <count>\n");
    return 64;
}
