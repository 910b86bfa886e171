// Folder watcher on inotify. The watching thread sleeps in poll() on two descriptors: the inotify
// instance and an eventfd the owner writes to when the folder changes, the watcher is switched
// off, or it is being destroyed.
#include "medialib/settings/TNotifyFolder.h"

#include "medialib/settings/WideStrings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcNotify, "ombrix.notify")

// Content and name changes in the folder itself, not in its subfolders.
constexpr uint32_t WatchMask =
    IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_ATTRIB;
// The folder itself went away: watch its path again once it is back.
constexpr uint32_t SelfGoneMask = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

constexpr int RetryMs = 1000;
// A file being written by another program may be briefly unopenable; try for about 100 ms.
constexpr int OpenTries = 101;

} // namespace

class TNotifyThread {
public:
    explicit TNotifyThread(TNotifyFolder* owner)
        : owner_(owner)
    {
        wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wakeFd_ < 0)
            qCWarning(lcNotify, "notify: eventfd failed: %s", strerror(errno));
    }

    ~TNotifyThread()
    {
        {
            std::lock_guard lock(mutex_);
            onChange_ = nullptr;
            onChangeNoSync_ = nullptr;
            stop_ = true;
        }
        wake();
        if (thread_.joinable())
            thread_.join();
        if (wakeFd_ >= 0)
            ::close(wakeFd_);
    }

    void setEnabled(bool enabled)
    {
        {
            std::lock_guard lock(mutex_);
            enabled_ = enabled;
        }
        if (enabled && !thread_.joinable() && wakeFd_ >= 0)
            thread_ = std::thread([this] { run(); });
        wake();
    }

    void watch(const QString& folder, const QString& name, qint64 lastWrite)
    {
        {
            std::lock_guard lock(mutex_);
            watchFolder_ = folder;
            watchName_ = name;
            lastWrite_ = lastWrite;
        }
        fileTime_ = lastWrite;
        wake();
    }

    void setOnChange(TNotifyFolder::TNotifyEvent handler)
    {
        std::lock_guard lock(mutex_);
        onChange_ = std::move(handler);
    }

    void setOnChangeNoSync(TNotifyFolder::TNotifyEvent handler)
    {
        std::lock_guard lock(mutex_);
        onChangeNoSync_ = std::move(handler);
    }

    TNotifyFolder::TNotifyEvent onChange() const
    {
        std::lock_guard lock(mutex_);
        return onChange_;
    }

    qint64 fileTime() const { return fileTime_; }

private:
    void wake()
    {
        if (wakeFd_ < 0)
            return;
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
    }

    void drainWake()
    {
        uint64_t value = 0;
        [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &value, sizeof value);
    }

    // Waits for the wake descriptor; true when it was signalled (and is now reset).
    bool waitForWake(int timeoutMs)
    {
        pollfd pfd {wakeFd_, POLLIN, 0};
        const int r = ::poll(&pfd, 1, timeoutMs);
        if (r > 0) {
            drainWake();
            return true;
        }
        return false;
    }

    void run()
    {
        int inotifyFd = -1;
        for (;;) {
            bool enabled;
            QString folder;
            {
                std::lock_guard lock(mutex_);
                if (stop_)
                    break;
                enabled = enabled_;
                folder = watchFolder_;
            }
            if (!enabled) {
                if (inotifyFd >= 0) { // a switched-off watcher holds no inotify instance
                    ::close(inotifyFd);
                    inotifyFd = -1;
                }
                waitForWake(-1);
                continue;
            }
            if (inotifyFd < 0)
                inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            const QByteArray path = QFile::encodeName(folder);
            const int wd = (inotifyFd >= 0 && !path.isEmpty() && !path.contains('\0'))
                ? ::inotify_add_watch(inotifyFd, path.constData(), WatchMask | IN_ONLYDIR)
                : -1;
            if (wd < 0) {
                waitForWake(RetryMs);
                continue;
            }
            // A watched file written while no watch was in place (its folder appeared and the
            // file with it, between two tries) is reported now, when its write time moved.
            if (watchingFile())
                notified();
            watchUntilWoken(inotifyFd, wd);
            ::inotify_rm_watch(inotifyFd, wd); // fails harmlessly when the folder is already gone
        }
        if (inotifyFd >= 0)
            ::close(inotifyFd);
    }

    // Reports changes in the watched folder until the owner wakes the thread or the folder
    // itself disappears.
    void watchUntilWoken(int inotifyFd, int wd)
    {
        alignas(inotify_event) char buffer[16 * 1024];
        for (;;) {
            pollfd pfds[2] = {{wakeFd_, POLLIN, 0}, {inotifyFd, POLLIN, 0}};
            if (::poll(pfds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (pfds[0].revents) {
                drainWake();
                return;
            }
            if (!pfds[1].revents)
                continue;
            bool changed = false;
            bool selfGone = false;
            ssize_t n;
            while ((n = ::read(inotifyFd, buffer, sizeof buffer)) > 0) {
                for (ssize_t pos = 0; pos < n;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer + pos);
                    pos += ssize_t(sizeof(inotify_event) + event->len);
                    if (event->mask & IN_Q_OVERFLOW)
                        changed = true;
                    else if (event->wd != wd) // left over from an earlier watch
                        continue;
                    else if (event->mask & SelfGoneMask)
                        selfGone = true;
                    else
                        changed = true;
                }
            }
            if (changed)
                notified();
            if (selfGone)
                return;
        }
    }

    bool watchingFile() const
    {
        std::lock_guard lock(mutex_);
        return !watchName_.isEmpty();
    }

    void notified()
    {
        QString folder;
        QString name;
        bool hasHandler;
        {
            std::lock_guard lock(mutex_);
            if (stop_ || !enabled_)
                return;
            folder = watchFolder_;
            name = watchName_;
            hasHandler = onChange_ || onChangeNoSync_;
        }
        if (name.isEmpty()) {
            callHandlers();
            return;
        }
        if (!hasHandler)
            return;
        const QString file = QDir(folder).filePath(name);
        if (!canOpen(file))
            return;
        qint64 time = 0;
        GetWideFileWriteTime(file, time);
        fileTime_ = time;
        {
            std::lock_guard lock(mutex_);
            if (time == lastWrite_ || name != watchName_ || folder != watchFolder_)
                return;
            lastWrite_ = time;
        }
        callHandlers();
    }

    static bool canOpen(const QString& file)
    {
        const QByteArray path = QFile::encodeName(file);
        if (path.contains('\0'))
            return false;
        for (int i = 0; i < OpenTries; ++i) {
            // O_NONBLOCK: a FIFO of that name must not hang the watcher.
            const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    void callHandlers()
    {
        TNotifyFolder::TNotifyEvent noSync;
        bool hasOnChange;
        {
            std::lock_guard lock(mutex_);
            if (stop_ || !enabled_)
                return;
            noSync = onChangeNoSync_;
            hasOnChange = bool(onChange_);
        }
        if (noSync) {
            try {
                noSync(owner_);
            } catch (...) {
                qCWarning(lcNotify, "notify: change handler failed");
            }
        }
        QCoreApplication* app = QCoreApplication::instance();
        if (!hasOnChange || !app)
            return;
        // The owner is alive here: its destructor joins this thread first. The guard covers a
        // call still queued when the owner is destroyed on the main thread.
        QPointer<TNotifyFolder> guard(owner_);
        QMetaObject::invokeMethod(
            app,
            [guard] {
                if (!guard)
                    return;
                if (TNotifyFolder::TNotifyEvent handler = guard->thread_->onChange())
                    handler(guard.data());
            },
            Qt::QueuedConnection);
    }

    TNotifyFolder* const owner_;
    int wakeFd_ = -1;
    std::thread thread_;
    std::atomic<qint64> fileTime_ {0};

    mutable std::mutex mutex_;
    bool stop_ = false;
    bool enabled_ = false;
    QString watchFolder_;
    QString watchName_;
    qint64 lastWrite_ = 0;
    TNotifyFolder::TNotifyEvent onChange_;
    TNotifyFolder::TNotifyEvent onChangeNoSync_;
};

TNotifyFolder::TNotifyFolder(QObject* Owner)
    : QObject(Owner)
    , folder_(QDir::rootPath())
    , thread_(std::make_unique<TNotifyThread>(this))
{
    thread_->watch(folder_, QString(), 0);
}

TNotifyFolder::~TNotifyFolder() = default;

void TNotifyFolder::SetEnabled(bool Value)
{
    enabled_ = Value;
    thread_->setEnabled(Value);
}

void TNotifyFolder::SetFolder(const QString& Value)
{
    if (Value == folder_)
        return;
    folder_ = Value;
    fileName_.clear();
    thread_->watch(Value, QString(), 0);
}

void TNotifyFolder::SetFileName(const QString& Value)
{
    if (Value == fileName_)
        return;
    fileName_ = Value;
    folder_.clear();
    if (Value.isEmpty()) {
        thread_->watch(QString(), QString(), 0); // nothing to watch
        return;
    }
    const QFileInfo info(Value);
    qint64 time = 0;
    GetWideFileWriteTime(Value, time);
    thread_->watch(info.absolutePath(), info.fileName(), time);
}

void TNotifyFolder::SetOnChange(TNotifyEvent Handler)
{
    thread_->setOnChange(std::move(Handler));
}

void TNotifyFolder::SetOnChangeNoSync(TNotifyEvent Handler)
{
    thread_->setOnChangeNoSync(std::move(Handler));
}

qint64 TNotifyFolder::FileTime() const
{
    return thread_->fileTime();
}
