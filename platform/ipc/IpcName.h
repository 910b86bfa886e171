// Names and places shared by every program of one user: the prefix that keeps test runs and
// parallel installations apart, the shared-memory object name a kernel-object name maps to, the
// private runtime folder (sockets, lock files) and the system's text for an error number.
#pragma once

#include <QString>

#include <string>

namespace ombrix {

// OMBRIX_IPC_PREFIX from the environment; empty by default.
QString ipcPrefix();

// "/" + prefix + name as a shared-memory object name, or an empty string when the name (or the
// prefix) cannot be one: empty, ".", "..", longer than the system allows, or holding '/' or a NUL,
// which could otherwise reach another path.
std::string shmObjectName(const QString& name);

// The system's message for an errno value ("No such file or directory"), used in the
// "Name: message" failure texts.
QString systemErrorMessage(int errnoValue);

// $XDG_RUNTIME_DIR/ombrix<prefix>/ (/tmp/runtime-<uid>/ombrix<prefix>/ when XDG_RUNTIME_DIR is unset),
// created 0700 when missing. The result ends with '/'. Empty when the folder cannot be made or is
// not safe to use: not a directory of our own, or open to the group or others.
QString runtimeFolder();

} // namespace ombrix
