// The traces a test or benchmark process leaves on the machine, and their removal. Such a process
// runs in a world of its own: an IPC prefix of its own (so its layers, audio rings and named
// mutexes, and those of every program it starts, which inherit the prefix, never meet another
// run's) and private folders. A layer is 33 MB of shared memory that outlives a process holding it
// at its end; left behind by every run, they would eat the machine's memory until a reboot. So the
// world is taken away when the process leaves it: at the end of its tests, at exit, on a watchdog's
// abort and on a fatal signal. Every trace carries the prefix in its name (the shared memory, the
// runtime folders, the private folders), so the removal needs no list of what was made, and a
// signal handler can do it. Only a kill leaves traces; the test suite sweeps those after its run.
#pragma once

#include <QByteArray>
#include <QString>

namespace ombrix::test {

// Makes this process the owner of a world: OMBRIX_IPC_PREFIX becomes stem + pid + "_". The
// world's traces go at leaveWorld(), at exit and on a fatal signal; processes started later
// inherit the prefix and leave theirs in the same world. Once per process.
void enterWorld(const char* stem);

// The prefix of the world this process owns; empty when it owns none (a helper started by a
// test lives in its parent's world and leaves the cleaning to it).
QByteArray worldPrefix();

// A fresh private folder (0700) that goes with the world. Its name carries the world's prefix,
// so a sweep finds it even when the process could not remove it.
QString makeWorldFolder(const char* tag);

// Removes the world's shared-memory objects and folders now. Safe to call more than once, and
// from any thread; in a process that does not own a world (a fork, a helper) it does nothing.
// Whatever still holds an object keeps its mapping; only the name goes. KeepEmpty leaves the
// folders in place, empty, for a process that goes on working in its world (tests run again).
enum class Folders { Remove, KeepEmpty };
void leaveWorld(Folders folders = Folders::Remove);

// Removes every shared-memory object whose name begins with prefix (never with an empty one);
// returns how many went.
int removeSharedMemory(const char* prefix);

// Called, as the world is entered, with the pattern of each place it may leave traces (a path
// ending in '*'): the test suite keeps a ledger of them for its final sweep. Set it first.
using TraceListener = void (*)(const QString& pattern);
void setTraceListener(TraceListener listener);

} // namespace ombrix::test
