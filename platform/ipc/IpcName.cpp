#include "platform/ipc/IpcName.h"

#include "platform/system/RuntimeDirectory.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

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
    // Without XDG_RUNTIME_DIR the programs point it at the fallback folder themselves; a process
    // that did not (a test, a media pipeline) must reach the same place.
    QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    if (xdg.isEmpty())
        xdg = makeFallbackRuntimeDirectory().toLocal8Bit();
    if (xdg.isEmpty())
        return {};
    const QByteArray path = xdg + "/ombrix" + prefix;

    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    // The folder may have been made by someone else first (in /tmp anyone can): use it only when it
    // is a real directory of ours that nobody else can enter.
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()
        || (st.st_mode & 077) != 0)
        return {};
    return QString::fromUtf8(path) + '/';
}

} // namespace ombrix
