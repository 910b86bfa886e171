// Starting the other Ombrix programs by the names they are known by ("OmbrixControlPanel.exe"):
// the binary of that name without ".exe", beside the running program first, then on PATH,
// started detached with its arguments passed as they are, never through a shell.
#pragma once

#include <QString>
#include <QStringList>

namespace ombrix {

// The folder of the running program's binary (the application's folder once Qt runs).
QString programFolder();

// Full path of the program's binary, or empty when the name is not a bare file name (it may
// not hold '/' or '\\') or no such executable is found.
QString findProgram(const QString& programName);

// Starts the program detached. On failure returns false and, when asked, gives
// programName + ": " + the reason in error.
bool startProgram(const QString& programName, const QStringList& arguments, QString* error = nullptr);

// Runs the program found by findProgram and waits for it, for a helper whose answer is worth no
// risk to the caller: arguments passed as they are (never through a shell), standard input and
// error on /dev/null, standard output collected into output. A program still running after
// timeoutMs, or writing more than maxOutputBytes, is killed. True only when it exited by itself
// with status 0 within both bounds; otherwise false, output empty, and the reason in error.
bool runProgram(const QString& programName, const QStringList& arguments, int timeoutMs, qint64 maxOutputBytes,
                QByteArray& output, QString* error = nullptr);

} // namespace ombrix
