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
    const QString name = "ombrix_probe_" + QString::number(::getpid());
    QTemporaryDir onPath;
    ASSERT_TRUE(onPath.isValid());
    ScopedPath path(onPath.path());
    ScopedExecutable pathCopy(onPath.path() + "/" + name);
    {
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
    const QStringList passed = { "two words", "$(touch " + trap + ")", "`touch " + trap + "`", "; touch " + trap, "*",
        "'\"\\", "", "EDITHD" };

    QString error;
    ASSERT_TRUE(startProgram("shm_helper.exe", QStringList {"args", out} + passed, &error)) << error.toStdString();

    QDeadlineTimer deadline(20000);
    while (!QFile::exists(out) && !deadline.hasExpired())
        QThread::msleep(20);
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the started program did not report";
    const QStringList received = QString::fromLocal8Bit(file.readAll()).split('\n');
    EXPECT_EQ(received.mid(0, received.size() - 1), passed);
    EXPECT_FALSE(QFile::exists(trap));
}

TEST(ProgramStart, ReportsWhatCouldNotBeStarted)
{
    struct Case {
        const char* name;
        const char* error;
    };
    const Case cases[] = {
        {"NoSuchOmbrixProgram.exe", "NoSuchOmbrixProgram.exe: No such file or directory"},
        {"../escape", "../escape: Invalid argument"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(startProgram(QString::fromLatin1(c.name), {}, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(startProgram(QString::fromLatin1(c.name), {})) << "no error text wanted";
    }
}
