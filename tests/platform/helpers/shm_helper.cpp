// Second process for the shared-memory, named-mutex and program-start tests. Each sub-command
// prints what it saw on stdout, one word a line, and those that hold an object keep it until
// stdin closes (or the test kills them).
//
//   hold <name> <size> <fill>           create/open, fill a fresh object with <fill>, hold
//   race <name> <flagName>              wait for byte 0 of <flagName>, then create <name>, hold
//   lockhold <mutex>                    lock the mutex and hold it; "unlock" on stdin releases it
//   trylock <mutex> <timeoutMs>         exit code: 0 acquired, 1 abandoned, 2 timeout, 3 failed
//   count <mutex> <counter> <n>         n locked non-atomic increments of a shared counter
//   args <outFile> <arg>...             write the arguments received to <outFile>, one a line
//   world <end>                         in a private world, print its prefix, hold an object and a
//                                       mutex of it for good, with a file in a private folder, then
//                                       end: exit, abort, fault or term; or hang, in a test that the
//                                       hang watch gives one second
#include "platform/ipc/NamedMutex.h"
#include "platform/ipc/SharedMemory.h"

#include "support/HangWatch.h"
#include "support/PrivateWorld.h"
#include "support/SharedCounter.h"

#include <QFile>
#include <QString>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include <sched.h>
#include <unistd.h>

using namespace ombrix;

namespace {

void say(const char* word)
{
    std::cout << word << std::endl;
}

// Holds until the test closes stdin; "unlock" lines release one lock of the mutex given.
void waitForEof(NamedMutex* mutex = nullptr)
{
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "unlock" && mutex) {
            mutex->unlock();
            say("unlocked");
        }
    }
}

int hold(const QString& name, std::size_t size, int fill)
{
    bool existed = false;
    int error = 0;
    auto memory = SharedMemory::create(name, size, existed, error);
    if (!memory) {
        std::cout << "error " << error << std::endl;
        return 4;
    }
    if (!existed) {
        void* data = memory->map(size);
        if (!data)
            return 5;
        std::memset(data, fill, memory->mappedSize());
    }
    say(existed ? "existed" : "created");
    say("ready");
    waitForEof();
    return 0;
}

int race(const QString& name, const QString& flagName)
{
    int error = 0;
    auto flag = SharedMemory::open(flagName, error);
    if (!flag || !flag->map(1))
        return 4;
    say("waiting");
    auto* go = static_cast<volatile unsigned char*>(flag->data());
    while (*go == 0)
        sched_yield();
    bool existed = false;
    auto memory = SharedMemory::create(name, 4096, existed, error);
    if (!memory) {
        std::cout << "error " << error << std::endl;
        return 4;
    }
    say(existed ? "existed" : "created");
    waitForEof();
    return 0;
}

int lockHold(const QString& name)
{
    bool existed = false;
    int error = 0;
    auto mutex = NamedMutex::createOrOpen(name, existed, error);
    if (!mutex)
        return 4;
    say(existed ? "existed" : "created");
    const auto result = mutex->lock();
    if (result != NamedMutex::LockResult::Acquired && result != NamedMutex::LockResult::Abandoned)
        return 3;
    say("locked");
    waitForEof(mutex.get());
    return 0;
}

int tryLock(const QString& name, int timeoutMs)
{
    bool existed = false;
    int error = 0;
    auto mutex = NamedMutex::createOrOpen(name, existed, error);
    if (!mutex)
        return 4;
    switch (mutex->lock(timeoutMs)) {
    case NamedMutex::LockResult::Acquired:
        mutex->unlock();
        return 0;
    case NamedMutex::LockResult::Abandoned:
        mutex->unlock();
        return 1;
    case NamedMutex::LockResult::Timeout:
        return 2;
    case NamedMutex::LockResult::Failed:
        break;
    }
    return 3;
}

int count(const QString& mutexName, const QString& counterName, int iterations)
{
    bool existed = false;
    int error = 0;
    auto mutex = NamedMutex::createOrOpen(mutexName, existed, error);
    auto memory = SharedMemory::open(counterName, error);
    if (!mutex || !memory || !memory->map(sizeof(test::SharedCounter)))
        return 4;
    auto* shared = static_cast<test::SharedCounter*>(memory->data());
    ++shared->ready;
    while (shared->go.load() == 0)
        sched_yield();
    for (int i = 0; i < iterations; ++i) {
        NamedMutexLocker locker(mutex.get());
        if (!locker.isLocked())
            return 3;
        // Read, let the other process run, write back: without mutual exclusion updates get lost.
        const long value = shared->counter;
        sched_yield();
        shared->counter = value + 1;
    }
    return 0;
}

int writeArguments(int argc, char** argv)
{
    const QString path = QString::fromLocal8Bit(argv[2]);
    QFile file(path + ".part");
    if (!file.open(QIODevice::WriteOnly))
        return 4;
    for (int i = 3; i < argc; ++i) {
        file.write(argv[i]);
        file.write("\n");
    }
    file.close();
    // Appears whole or not at all for the test polling for it.
    return QFile::rename(path + ".part", path) ? 0 : 5;
}

// Ends the way a test program may end, holding what it made: its world must go all the same.
int endInWorld(const std::string& end)
{
    ombrix::test::enterWorld("w");
    const QString folder = ombrix::test::makeWorldFolder("config");
    QFile note(folder + "/note");
    if (!note.open(QIODevice::WriteOnly))
        return 3;
    bool existed = false;
    int error = 0;
    // Released never: the process ends holding them.
    if (!SharedMemory::create(QStringLiteral("Left"), 4096, existed, error).release()
        || !NamedMutex::createOrOpen(QStringLiteral("LeftMutex"), existed, error).release())
        return 3;
    std::cout << ombrix::test::worldPrefix().constData() << std::endl;
    if (end == "exit")
        std::exit(0);
    if (end == "abort")
        std::abort();
    if (end == "fault")
        *static_cast<volatile int*>(nullptr) = 1;
    if (end == "term")
        std::raise(SIGTERM);
    if (end == "hang") {
        ombrix::test::HangWatch watch(std::chrono::seconds(1));
        watch.Started("Helper.NeverEnds");
        for (;;)
            pause();
    }
    return 64;
}

} // namespace

int main(int argc, char** argv)
{
    // A regression must not leave helpers running for ever.
    alarm(60);
    if (argc < 2)
        return 64;
    const std::string command = argv[1];
    const auto arg = [&](int i) { return QString::fromLocal8Bit(argv[i]); };
    if (command == "hold" && argc == 5)
        return hold(arg(2), std::strtoul(argv[3], nullptr, 10), std::atoi(argv[4]));
    if (command == "race" && argc == 4)
        return race(arg(2), arg(3));
    if (command == "lockhold" && argc == 3)
        return lockHold(arg(2));
    if (command == "trylock" && argc == 4)
        return tryLock(arg(2), std::atoi(argv[3]));
    if (command == "count" && argc == 5)
        return count(arg(2), arg(3), std::atoi(argv[4]));
    if (command == "args" && argc >= 3)
        return writeArguments(argc, argv);
    if (command == "world" && argc == 3)
        return endInWorld(argv[2]);
    return 64;
}
