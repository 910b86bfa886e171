// A named shared-memory object that lives as long as some process holds it, as the layers, the
// audio rings and the named mutexes need. Every holder keeps a shared flock on the object; an
// object nobody holds any more counts as absent: an opener is told it does not exist and the next
// creator makes it afresh. The last holder to let go removes it, so a 33 MB layer ring does not
// stay in memory after every program has ended; one left by holders that died is removed by the
// next creator or opener. Nothing held is ever removed.
//
// Creating, opening and removing a dead object happen under a per-name lock file in the runtime
// folder, so two processes creating the same name at once end with exactly one creator, and no
// process can open an object in the instant another finds it unheld and removes it.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace ombrix {

class SharedMemory {
public:
    // Creates a zero-filled object of size bytes (0600, storage reserved up front so a full
    // /dev/shm fails here rather than on first write). When the name is held by someone already,
    // opens that object instead, keeping its size and contents, and sets alreadyExisted. On
    // failure returns null with an errno value in error (EINVAL for a bad name or a size of 0).
    static std::unique_ptr<SharedMemory> create(const QString& name, std::size_t size, bool& alreadyExisted,
                                                int& error);
    // Opens an existing object; never creates one. ENOENT when absent or no longer held.
    static std::unique_ptr<SharedMemory> open(const QString& name, int& error);

    // Unmaps and closes; the object stays for its other holders and goes with the last one.
    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    const QString& name() const { return name_; }
    // The object's real size, which is the first creator's, whatever later creators asked for.
    std::size_t objectSize() const;

    // Maps min(length, objectSize()) bytes read/write from offset 0 (length 0 maps the whole
    // object). One mapping per object: a second call returns the first mapping. Null on failure,
    // with lastError() set.
    void* map(std::size_t length);
    void* data() const { return data_; }
    std::size_t mappedSize() const { return mappedSize_; }
    int lastError() const { return lastError_; }

private:
    friend class NamedMutex;

    // Runs on a fresh object's whole mapping before any other process can open it; returning
    // false abandons the creation.
    using Initialiser = std::function<bool(void* data, std::size_t size)>;

    static std::unique_ptr<SharedMemory> acquire(const QString& name, std::size_t size, bool allowCreate,
                                                 const Initialiser& initialise, bool& alreadyExisted, int& error);
    bool initialiseFresh(std::size_t size, const Initialiser& initialise, int& error);

    SharedMemory(QString name, std::string objectName, QByteArray guardPath, int fd);

    QString name_;
    // Kept from the start: the environment that gave them may change while the object is held.
    std::string objectName_;
    QByteArray guardPath_;
    int fd_ = -1;
    void* data_ = nullptr;
    std::size_t mappedSize_ = 0;
    int lastError_ = 0;
};

} // namespace ombrix
