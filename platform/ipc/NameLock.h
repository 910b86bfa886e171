// An exclusive lock that processes find by name: a lock file in the private runtime folder,
// locked with flock for the lifetime of the object. It serialises steps that touch several
// named objects, or create and remove one, so no other process sees them half done. A holder
// that dies releases it with its file descriptors.
#pragma once

#include <QByteArray>
#include <QString>

namespace ombrix {

class NameLock {
public:
    // Blocks until this object holds the lock of path; error() tells when it could not (an
    // empty path: the runtime folder is not usable). Two objects lock each other out also within
    // one process, so a thread must not take the same lock twice.
    explicit NameLock(const QByteArray& path);
    ~NameLock();
    NameLock(const NameLock&) = delete;
    NameLock& operator=(const NameLock&) = delete;

    int error() const { return error_; }

    // The lock file for a name of the given kind ("shm", "layer"): the runtime folder, the kind
    // and the name as it appears in /dev/shm (IPC prefix included). Empty when either cannot be
    // had. The file stays: removing it would let two processes lock two different files.
    static QByteArray pathFor(const char* kind, const QString& name);

private:
    int fd_ = -1;
    int error_ = 0;
};

} // namespace ombrix
