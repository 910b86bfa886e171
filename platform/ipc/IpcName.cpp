#include "platform/ipc/IpcName.h"

#include "platform/system/RuntimeDirectory.h"

#include <cstring>

namespace ombrix {

namespace {

// Leaves room under NAME_MAX for the lock file that guards each object ("shm-" + name + ".lock").
constexpr std::size_t MaxObjectNameBytes = 240;

bool isPlainName(const QByteArray& bytes)
{
    return !bytes.contains('/') && !bytes.contains('\0');
}

} // namespace

QString ipcPrefix()
{
    return qEnvironmentVariable("OMBRIX_IPC_PREFIX");
}

std::string shmObjectName(const QString& name)
{
    const QByteArray prefix = ipcPrefix().toUtf8();
    const QByteArray bytes = name.toUtf8();
    if (bytes.isEmpty() || !isPlainName(bytes) || !isPlainName(prefix))
        return {};
    const QByteArray full = prefix + bytes;
    if (full == "." || full == ".." || std::size_t(full.size()) > MaxObjectNameBytes)
        return {};
    return "/" + full.toStdString();
}

QString systemErrorMessage(int errnoValue)
{
    char buffer[256];
    // GNU strerror_r: returns the text, which may or may not live in the buffer.
    const char* text = ::strerror_r(errnoValue, buffer, sizeof buffer);
    return QString::fromLocal8Bit(text);
}

QString runtimeFolder()
{
    const QByteArray prefix = ipcPrefix().toUtf8();
    if (!isPlainName(prefix))
        return {};
    return privateRuntimeFolder("ombrix" + prefix);
}

} // namespace ombrix
