// Writes cut short as on a full disk. A full disk cannot be had at will, but a file-size limit
// (RLIMIT_FSIZE, with SIGXFSZ ignored) cuts a write short the same way and fails the next one
// (EFBIG where a full disk gives ENOSPC). The limit holds for a whole process, so the action runs
// in a forked child with the limit set, and the test process, its world and its log stay
// unlimited:
//     const ShortWriteRun run = runWithShortWrites([&] { return saveAndTellWhatWasSaid(); });
//     ASSERT_TRUE(run.Finished) << run.Report.toStdString();
//     EXPECT_TRUE(run.Report.contains(ShortWriteError()));
//     EXPECT_EQ(fileBytes(file), before);
// A table of writers goes through expectEachWriterKeepsItsOldFile, then expectEachWriterLands.
// The child works on a copy of the test's memory (its objects, windows, log watches) and ends
// with _exit, leaving the world to the parent; it paints nothing (NoPainting). It makes no assertions of its own: what it saw
// comes back as the action's report. A window test runs it on the offscreen platform only, where
// the child shares no display connection with the parent (ShortWritesNeedOffscreen).
#pragma once

#include "support/TestEnvironment.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QString>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ombrix::test {

// Every file the child writes is cut after so many bytes: less than any file a writer makes.
constexpr qint64 ShortWriteLimit = 16;

// Qt's raster painting hands parts of large fills to the threads of a pool, and waits for them: a
// forked child has none of them, so it would wait for ever. The child draws nothing instead; its
// windows and boxes still open, take keys and close.
class NoPainting : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        return type == QEvent::Paint || type == QEvent::UpdateRequest || type == QEvent::UpdateLater;
    }
};

// What a cut write is reported as ("File too large" in English): the limit's EFBIG, in the words of
// the system's language.
inline QString ShortWriteError()
{
    return qt_error_string(EFBIG);
}

struct ShortWriteRun {
    bool Finished = false; // the child ran the action to its end
    QString Report; // what the action returned
};

template <typename Action>
ShortWriteRun runWithShortWrites(Action action, qint64 limitBytes = ShortWriteLimit, int timeoutMs = DefaultWaitMs)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    std::fflush(nullptr); // else the child would write out the parent's buffered output again
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return {};
    }
    if (pid == 0) {
        ::close(fds[0]);
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{rlim_t(limitBytes), rlim_t(limitBytes)};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(3);
        NoPainting noPainting;
        if (QCoreApplication::instance())
            QCoreApplication::instance()->installEventFilter(&noPainting);
        const QByteArray report = QString(action()).toUtf8();
        for (qsizetype sent = 0; sent < report.size();) {
            const ssize_t n = ::write(fds[1], report.constData() + sent, size_t(report.size() - sent));
            if (n <= 0)
                ::_exit(4);
            sent += n;
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    QByteArray report;
    int status = 0;
    bool ended = false;
    const auto drain = [&] {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
            report.append(buffer, n);
    };
    const bool done = waitFor(
        [&] {
            drain();
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
            return ended;
        },
        timeoutMs);
    if (!done) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    drain();
    ::close(fds[0]);
    ShortWriteRun run;
    run.Finished = done && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.Report = QString::fromUtf8(report);
    return run;
}

// The bytes of a file as they are on the disk, "<missing>" when there is none.
inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// One row of a table of writers: the file it replaces, how the test makes the old file (in the test
// process), and how the writer writes it anew (in the child under short writes; with room on the
// disk too), returning "saved", followed by anything more it wants checked, or what it said of the
// failure.
struct ShortWriteCase {
    const char* what;
    QString file;
    std::function<bool()> before;
    std::function<QString()> write;
    QString said; // what the failure's report holds; the limit's error when empty
};

// Each writer in turn makes its old file, then writes with short writes: the write is reported as
// failed with what the row says, the old file stays byte for byte and no temporary file is left
// beside it.
inline void expectEachWriterKeepsItsOldFile(const std::vector<ShortWriteCase>& writers)
{
    for (const ShortWriteCase& w : writers) {
        SCOPED_TRACE(w.what);
        ASSERT_TRUE(w.before());
        const QByteArray before = fileBytes(w.file);
        ASSERT_GT(before.size(), ShortWriteLimit);
        const ShortWriteRun run = runWithShortWrites(w.write);
        ASSERT_TRUE(run.Finished) << run.Report.toStdString();
        EXPECT_TRUE(run.Report.contains(w.said.isEmpty() ? ShortWriteError() : w.said)) << run.Report.toStdString();
        EXPECT_FALSE(run.Report.startsWith(QLatin1String("saved"))) << run.Report.toStdString();
        EXPECT_EQ(fileBytes(w.file), before) << "the old file is kept byte for byte";
        const QFileInfo file(w.file);
        EXPECT_EQ(file.dir().entryList({file.fileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden),
                  QStringList())
            << "no temporary file is left";
    }
}

// With room on the disk every writer lands.
inline void expectEachWriterLands(const std::vector<ShortWriteCase>& writers)
{
    for (const ShortWriteCase& w : writers) {
        SCOPED_TRACE(w.what);
        const QString said = w.write();
        EXPECT_TRUE(said.startsWith(QLatin1String("saved"))) << "with room on the disk: " << said.toStdString();
    }
}

// A program the test starts and whose disk fills while it runs: started with ignoreFileSizeSignal
// as the QProcess's child process modifier, it gets short writes from the moment of
// limitFileSize on, as a full disk would give them:
//     process.setChildProcessModifier(ignoreFileSizeSignal);
//     ... process.start(...); wait until it runs ...
//     ASSERT_TRUE(limitFileSize(process.processId()));
inline void ignoreFileSizeSignal()
{
    ::signal(SIGXFSZ, SIG_IGN);
}

inline bool limitFileSize(qint64 pid, qint64 limitBytes = ShortWriteLimit)
{
    const rlimit limit{rlim_t(limitBytes), rlim_t(limitBytes)};
    return ::prlimit(pid_t(pid), RLIMIT_FSIZE, &limit, nullptr) == 0;
}

// A window test forks only where the child shares no display connection with the parent.
inline bool ShortWritesNeedOffscreen()
{
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}

} // namespace ombrix::test
