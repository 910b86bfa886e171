/*
 * Tests findProgram, startProgram and runProgram. findProgram takes a bare name, with or without
 * ".exe" in any case, and prefers a copy beside the running program over one on PATH. startProgram
 * launches a program with its arguments passed literally. runProgram waits for a program, with a
 * timeout and a cap on its output. ScopedPath and ScopedExecutable change PATH and create
 * throwaway executables, and undo both when their scope ends. The program that gets started is
 * shm_helper; in "args" mode it writes each argument it receives on its own line to a file, which
 * the test polls for.
 */
#include "platform/system/ProgramStart.h"

#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace ombrix;

namespace {

// Puts folder in front of PATH for the test's duration.
class ScopedPath {
public:
    // The old PATH is saved before the folder is prepended with ':', the POSIX separator, so the
    // destructor can put back exactly what was there.
    explicit ScopedPath(const QString& folder)
        : old_(qgetenv("PATH"))
    {
        qputenv("PATH", folder.toLocal8Bit() + ":" + old_);
    }
    ~ScopedPath() {qputenv("PATH", old_);}

private:
    QByteArray old_;
};

// A small executable file that removes itself with the test.
class ScopedExecutable {
public:
    // A two-line shell script that exits 0, made executable for its owner only; that is enough for
    // findProgram to count it as a program in the cases below.
    explicit ScopedExecutable(const QString& path)
        : path_(path)
    {
        QFile file(path_);
        if (file.open(QIODevice::WriteOnly))
            file.write("#!/bin/sh\nexit 0\n");
        file.close();
        QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ~ScopedExecutable() {QFile::remove(path_);}

private:
    QString path_;
};

// The folder of the test helpers, prepended to PATH so that shm_helper resolves by its bare name.
QString helperFolder()
{
    return QFileInfo(test::helperPath("shm_helper")).absolutePath();
}

} // namespace

TEST(ProgramStart, FindsProgramsByTheirWindowsNames)
{
    ScopedPath path(helperFolder());
    const QString helper = QFileInfo(test::helperPath("shm_helper")).absoluteFilePath();
    struct Case {
        const char* name;
        QString expected;
    };
    // Every spelling of ".exe" finds the same helper because the suffix is dropped before the
    // lookup. An empty name, a bare ".exe", "..", an unknown name, or anything holding a slash or
    // backslash gives an empty string.
    const Case cases[] = {
        {"shm_helper", helper},
        {"shm_helper.exe", helper},
        {"shm_helper.EXE", helper},
        {"shm_helper.Exe", helper},
        {"", {}},
        {".exe", {}},
        {"..", {}},
        {"no_such_program_anywhere.exe", {}},
        // Only bare file names: a path could start anything.
        {"/bin/sh", {}},
        {"../test-helpers/shm_helper", {}},
        {"test-helpers\\shm_helper.exe", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(findProgram(QString::fromLatin1(c.name)), c.expected);
    }
}

TEST(ProgramStart, PrefersTheBinaryBesideTheRunningProgram)
{
    // The process id in the name keeps parallel test runs from finding each other's probes.
    const QString name = "ombrix_probe_" + QString::number(::getpid());
    QTemporaryDir onPath;
    ASSERT_TRUE(onPath.isValid());
    ScopedPath path(onPath.path());
    ScopedExecutable pathCopy(onPath.path() + "/" + name);
    {
        // Created in an inner scope, so the copy beside the test binary is gone before the second
        // lookup. While it exists, it wins over the copy on PATH.
        ScopedExecutable besideCopy(QCoreApplication::applicationDirPath() + "/" + name);
        EXPECT_EQ(findProgram(name + ".exe"), QCoreApplication::applicationDirPath() + "/" + name);
    }
    EXPECT_EQ(findProgram(name + ".exe"), onPath.path() + "/" + name);
}

TEST(ProgramStart, PassesArgumentsLiterallyWithoutAShell)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    ScopedPath path(helperFolder());
    const QString out = work.path() + "/args.txt";
    const QString trap = work.path() + "/shell-ran";
    // Each of these would create the trap file, split into words or expand as a glob if a shell
    // read the command line. The empty string checks that an empty argument is still passed.
    const QStringList passed = { "two words", "$(touch " + trap + ")", "`touch " + trap + "`", "; touch " + trap, "*",
        "'\"\\", "", "EDITHD" };

    QString error;
    ASSERT_TRUE(startProgram("shm_helper.exe", QStringList {"args", out} + passed, &error)) << error.toStdString();

    // The test does not wait for the started program, so it polls up to 20 seconds for the file
    // the helper writes.
    QDeadlineTimer deadline(20000);
    while (!QFile::exists(out) && !deadline.hasExpired())
        QThread::msleep(20);
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the started program did not report";
    const QStringList received = QString::fromLocal8Bit(file.readAll()).split('\n');
    // The helper ends every line with a newline, so split leaves an empty last element, which mid
    // drops.
    EXPECT_EQ(received.mid(0, received.size() - 1), passed);
    EXPECT_FALSE(QFile::exists(trap));
}

TEST(ProgramStart, ReportsWhatCouldNotBeStarted)
{
    struct Case {
        const char* name;
        const char* error;
    };
    // The error text is the name, a colon and the system's message. A relative path is refused as
    // an invalid argument rather than searched for.
    const Case cases[] = {
        {"NoSuchOmbrixProgram.exe", "NoSuchOmbrixProgram.exe: No such file or directory"},
        {"../escape", "../escape: Invalid argument"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(startProgram(QString::fromLatin1(c.name), {}, &error));
        EXPECT_EQ(error, c.error);
        // Without an error pointer, the failure must still show in the return value.
        EXPECT_FALSE(startProgram(QString::fromLatin1(c.name), {})) << "no error text wanted";
    }
}

TEST(ProgramRun, CollectsTheOutputOfAProgramThatSucceeds)
{
    QByteArray output;
    QString error;
    // Arguments reach the program as they are: no shell expands them.
    ASSERT_TRUE(runProgram("printf", {"%s|%s", "two words", "$(echo no)"}, 5000, 1024, output, &error))
        << error.toStdString();
    EXPECT_EQ(output, "two words|$(echo no)");
    // Standard input is empty, not the caller's.
    ASSERT_TRUE(runProgram("cat", {}, 5000, 1024, output, &error)) << error.toStdString();
    EXPECT_EQ(output, "");
}

TEST(ProgramRun, AnythingButACleanExitIsAFailure)
{
    struct Case {
        const char* label;
        const char* program;
        QStringList arguments;
        int timeoutMs;
        qint64 maxOutput;
        const char* reason;
    };
    // Each case must leave the output empty and name its reason. The "output closed" case shows
    // that closing standard output is not the end: the timeout still applies until the process
    // exits. Against a cap of 4096, yes never stops on its own, so the cap ends the run.
    const Case cases[] = {
        {"exit status", "sh", {"-c", "printf partial; exit 3"}, 5000, 1024, "exit status 3"},
        {"crash", "sh", {"-c", "printf partial; kill -SEGV $$"}, 5000, 1024, "signal 11"},
        {"output past the cap", "yes", {}, 5000, 4096, "more than 4096 bytes"},
        {"no answer in time", "sleep", {"30"}, 200, 1024, "no answer within 200 ms"},
        {"output closed, still running", "sh", {"-c", "exec >&-; sleep 30"}, 200, 1024, "no answer within"},
        {"not found", "NoSuchOmbrixProgram", {}, 5000, 1024, "No such file"},
        {"a path, not a name", "/bin/sh", {"-c", "exit 0"}, 5000, 1024, "Invalid argument"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // "stale" shows that runProgram clears the buffer on failure rather than leaving what was
        // there.
        QByteArray output = "stale";
        QString error;
        EXPECT_FALSE(runProgram(QString::fromLatin1(c.program), c.arguments, c.timeoutMs, c.maxOutput, output, &error));
        EXPECT_TRUE(output.isEmpty());
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.reason))) << error.toStdString();
    }
}
