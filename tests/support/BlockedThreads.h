// What the threads of this process are asleep in, as the kernel tells it
// (/proc/self/task/<tid>/syscall): a test that needs another thread parked in a given wait (a
// watcher in its poll, a writer at a layer's mutex) waits for exactly that, instead of sleeping
// and hoping the thread got there. A thread that runs, or waits to run, is asleep in nothing.
#pragma once

#include "platform/ipc/IpcName.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <sys/syscall.h>

#include <array>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace ombrix::test {

struct BlockedCall {
    long tid = 0;
    long number = -1; // the system call (SYS_poll, SYS_futex, ...)
    std::array<std::uintptr_t, 6> args {};
};

// The ids of this process's threads now.
inline std::set<long> threadIds()
{
    std::set<long> ids;
    for (const QString& entry : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        ids.insert(entry.toLong());
    return ids;
}

// The calls the given threads (every thread when empty) are asleep in now.
inline std::vector<BlockedCall> blockedCalls(const std::set<long>& only = {})
{
    std::vector<BlockedCall> calls;
    for (const long tid : only.empty() ? threadIds() : only) {
        QFile file(QStringLiteral("/proc/self/task/%1/syscall").arg(tid));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // "<number> <arg1> ... <arg6> <sp> <pc>", "running", or "-1 <sp> <pc>" outside a call.
        const QList<QByteArray> fields = file.readAll().simplified().split(' ');
        bool ok = false;
        const long number = fields.value(0).toLong(&ok);
        if (!ok || number < 0 || fields.size() < 7)
            continue;
        BlockedCall call;
        call.tid = tid;
        call.number = number;
        for (std::size_t i = 0; i < call.args.size(); ++i)
            call.args[i] = std::uintptr_t(fields[qsizetype(i) + 1].toULongLong(nullptr, 16));
        calls.push_back(call);
    }
    return calls;
}

// A wait in poll() on count descriptors, with a time limit (finite) or without.
inline bool isPollWait(const BlockedCall& call, std::uintptr_t count, bool finite)
{
#ifdef SYS_poll
    if (call.number == SYS_poll)
        return call.args[1] == count && (int(call.args[2]) >= 0) == finite;
#endif
    // Where poll() is ppoll(): the time limit is a pointer, null for none.
    return call.number == SYS_ppoll && call.args[1] == count && (call.args[2] != 0) == finite;
}

// True when a thread of this process sleeps on a futex inside the shared-memory object that
// holds the named process-shared mutex: it waits for that mutex.
inline bool someThreadWaitsForNamedMutex(const QString& name)
{
    const QByteArray path = "/dev/shm" + QByteArray::fromStdString(ombrix::shmObjectName(name));
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> ranges;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    // "<start>-<end> <perms> <offset> <dev> <inode>   <path>[ (deleted)]"
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields[5] != path)
            continue;
        const QList<QByteArray> range = fields[0].split('-');
        ranges.emplace_back(range.value(0).toULongLong(nullptr, 16), range.value(1).toULongLong(nullptr, 16));
    }
    for (const BlockedCall& call : blockedCalls())
        if (call.number == SYS_futex)
            for (const auto& [start, end] : ranges)
                if (call.args[0] >= start && call.args[0] < end)
                    return true;
    return false;
}

} // namespace ombrix::test
