// Feeds arbitrary bytes to the settings store as the content of a key's file (a file edited by
// hand or damaged): every value it names is read as each kind. No crash, no hang, and a value
// read as one kind is that kind.
#include "platform/system/Registry.h"

#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    ombrix::test::enterTestWorld();   // a private settings folder: never the user's
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString folder = ombrix::registryRoot() + QStringLiteral("/Software");
    QDir().mkpath(folder);
    {
        QFile file(folder + QStringLiteral("/Fuzz.ini"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const ombrix::RegistryKey key(QStringLiteral("\\Software\\Fuzz"));
    const QStringList names = key.valueNames();
    for (const QString& name : names.mid(0, 64)) {
        const ombrix::RegistryKind kind = key.kind(name);
        if (key.readString(name).has_value() != (kind == ombrix::RegistryKind::String)
            || key.readBinary(name).has_value() != (kind == ombrix::RegistryKind::Binary))
            std::abort();
        // An integer reads as one; a string only when it holds the same whole number.
        const auto number = key.readInteger(name);
        if (kind == ombrix::RegistryKind::Integer && !number)
            std::abort();
        if (number && kind != ombrix::RegistryKind::Integer) {
            bool ok = false;
            const int written = key.readString(name).value_or(QString()).trimmed().toInt(&ok, 10);
            if (kind != ombrix::RegistryKind::String || !ok || written != *number)
                std::abort();
        }
    }
    return 0;
}
