// Starting the other Ombrix programs by the names they are known by ("OmbrixControlPanel.exe"):
// the binary of that name without ".exe", beside the running program first, then on PATH,
// started detached with its arguments passed as they are, never through a shell.
#pragma once

#include <QString>
#include <QStringList>

namespace ombrix {

// Full path of the program's binary, or empty when the name is not a bare file name (it may
// not hold '/' or '\\') or no such executable is found.
QString findProgram(const QString& programName);

// Starts the program detached. On failure returns false and, when asked, gives
// programName + ": " + the reason in error.
bool startProgram(const QString& programName, const QStringList& arguments, QString* error = nullptr);

} // namespace ombrix
