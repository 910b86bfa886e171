// The shared store of the running main windows: a note and a held lock file per process.
#include "platform/system/RunningWindows.h"

#include "platform/system/RuntimeDirectory.h"
#include "platform/system/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QStringList>

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrix::RunningWindows {

namespace {

constexpr const char* NoteSuffix = ".window";
constexpr const char* LockSuffix = ".lock";
// More than any note this file writes; a larger file was not written here.
constexpr qint64 MaxNoteBytes = 4096;
// How many notes one look reads at most, live or gone, so a folder filled by someone else cannot
// hold a window's start up.
constexpr int MaxScanned = 1024;

QByteArray pathIn(const QString& Folder, qint64 Pid, const char* Suffix)
{
    return QFile::encodeName(Folder + QString::number(Pid) + QLatin1String(Suffix));
}

// This process's lock file, held from its first note to its end.
class OwnNote {
public:
    ~OwnNote() { forget(); }

    // Holds the lock in Folder; false when it cannot be had.
    bool hold(const QString& Folder)
    {
        if (fd_ >= 0 && pid_ != ::getpid()) {
            // A forked copy of a process that held it: the lock stays its parent's.
            ::close(fd_);
            fd_ = -1;
        }
        if (fd_ >= 0 && Folder == folder_)
            return true;
        forget();
        const QByteArray path = pathIn(Folder, ::getpid(), LockSuffix);
        // A look that found an old lock file of this pid free removes it while it holds it: the
        // file then locked here may be one that is no longer in the folder. A few tries, a moment
        // apart, outlast such a look.
        for (int attempt = 0; attempt < 20; ++attempt) {
            const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0)
                return false;
            struct stat held { };
            struct stat named { };
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && ::stat(path.constData(), &named) == 0
                && held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
                fd_ = fd;
                pid_ = ::getpid();
                folder_ = Folder;
                return true;
            }
            ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    void forget()
    {
        if (fd_ < 0 || pid_ != ::getpid())
            return;
        ::unlink(pathIn(folder_, ::getpid(), NoteSuffix).constData());
        ::unlink(pathIn(folder_, ::getpid(), LockSuffix).constData());
        ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    pid_t pid_ = 0; // the process that holds it
    QString folder_;
};

QMutex ownLock;
OwnNote own;

// Whether a process holds the lock file of Pid. One that nobody holds (or that is missing) was
// left by a process that has gone: its note and lock file are removed while the lock is held here.
bool running(const QString& Folder, qint64 Pid)
{
    const QByteArray lockPath = pathIn(Folder, Pid, LockSuffix);
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            ::unlink(pathIn(Folder, Pid, NoteSuffix).constData());
        return false;
    }
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (!held) {
        ::unlink(pathIn(Folder, Pid, NoteSuffix).constData());
        ::unlink(lockPath.constData());
    }
    ::close(fd);
    return held;
}

} // namespace

QString Folder()
{
    return privateRuntimeFolder("ombrix-windows");
}

void Note(const QString& Show, const QString& Program, const QRect& Frame)
{
    const QString folder = Folder();
    if (folder.isEmpty() || Frame.isEmpty())
        return;
    const QMutexLocker lock(&ownLock);
    if (!own.hold(folder))
        return;
    const QString text = Show + u'\n' + Program + u'\n'
        + QStringLiteral("%1 %2 %3 %4\n").arg(Frame.left()).arg(Frame.top()).arg(Frame.width()).arg(Frame.height());
    // A note that cannot land leaves the last one; the windows only open less well apart.
    writeFileWhole(QFile::decodeName(pathIn(folder, ::getpid(), NoteSuffix)), text.toUtf8());
}

std::vector<Window> Noted()
{
    std::vector<Window> found;
    const QString folder = Folder();
    if (folder.isEmpty())
        return found;
    const QStringList names
        = QDir(folder).entryList({QLatin1Char('*') + QLatin1String(NoteSuffix)}, QDir::Files | QDir::NoDotAndDotDot);
    int scanned = 0;
    for (const QString& name : names) {
        if (++scanned > MaxScanned || int(found.size()) >= MaxNotes)
            break;
        bool number = false;
        const qint64 pid = name.chopped(int(qstrlen(NoteSuffix))).toLongLong(&number);
        if (!number || pid <= 0 || pid == ::getpid() || !running(folder, pid))
            continue;
        QFile file(folder + name);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.read(MaxNoteBytes + 1);
        if (bytes.size() > MaxNoteBytes)
            continue;
        const QStringList lines = QString::fromUtf8(bytes).split(u'\n');
        if (lines.size() < 3)
            continue;
        const QStringList sides = lines[2].split(u' ');
        if (sides.size() != 4)
            continue;
        int values[4] = {};
        bool ok = true;
        for (int n = 0; n < 4 && ok; ++n)
            values[n] = sides[n].toInt(&ok);
        if (!ok || values[2] <= 0 || values[3] <= 0)
            continue;
        found.push_back({lines[0], lines[1], QRect(values[0], values[1], values[2], values[3])});
    }
    return found;
}

} // namespace ombrix::RunningWindows
