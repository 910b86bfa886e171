/*
 * Holds an exclusive flock on a lock file, opened or created, until destruction; failures leave an
 * errno in error_.
 */
#include "platform/ipc/NameLock.h"

#include "platform/ipc/IpcName.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ombrix {

NameLock::NameLock(const QByteArray& path)
{
    // An empty path, as pathFor returns one, is reported as EACCES without touching the file
    // system.
    if (path.isEmpty()) {
        error_ = EACCES;
        return;
    }
    fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    int result;
    do {
        result = ::flock(fd_, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        error_ = errno;
        ::close(fd_);
        // Reset so the destructor does not close the descriptor a second time.
        fd_ = -1;
    }
}

NameLock::~NameLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

QByteArray NameLock::pathFor(const char* kind, const QString& name)
{
    const std::string objectName = shmObjectName(name);
    const QString folder = runtimeFolder();
    if (objectName.empty() || folder.isEmpty())
        return {};
    // substr(1) drops the leading '/': kind "shm", prefix "t" and name "x" give
    // <folder>shm-tx.lock.
    return folder.toUtf8() + kind + '-' + QByteArray::fromStdString(objectName.substr(1)) + ".lock";
}

} // namespace ombrix
