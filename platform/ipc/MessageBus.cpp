// The message bus: Unix datagram sockets, one per program, in a folder only the user can enter.
// Sending opens a throw-away socket and walks the folder, so it needs no shared state beyond the
// process's sender id and sequence counter and may run on any thread. Receiving happens on the main
// thread through a socket notifier; every datagram is checked before anyone sees it.
#include "platform/ipc/MessageBus.h"

#include "platform/ipc/IpcName.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QSet>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <QThread>
#include <QtEndian>

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>

namespace ombrix {

namespace {

Q_LOGGING_CATEGORY(lcBus, "ombrix.platform.bus")

constexpr quint32 Magic = 0x58424D4F; // "OMBX" in memory order
constexpr quint16 Version = 1;
constexpr quint32 FirstRegisteredId = 0xC000;
constexpr quint32 RegisteredIdCount = 0x4000;
// Enough to hold the largest valid datagram with room to spare; anything bigger is cut off by the
// kernel and recognised through MSG_TRUNC.
constexpr int ReceiveBufferSize = 2048;
// A wake-up reads at most this many datagrams so a flood cannot starve the event loop; the
// notifier fires again for the rest.
constexpr int MaxDatagramsPerWake = 256;
// How many sends per sender and how many senders are remembered for spotting a repeat.
constexpr int SeenPerSender = 512;
constexpr int SeenSenders = 64;

quint64 processSenderId()
{
    static const quint64 id = QRandomGenerator::system()->generate64();
    return id;
}

std::atomic<quint64> nextSequence{1};

// Take errno into a local before logging: the first use of the log category may change it.
QByteArray errorText(int error)
{
    return systemErrorMessage(error).toUtf8();
}

// Makes (or accepts) a folder that only this user can enter. A folder that is not ours, or a
// symbolic link in its place, is refused rather than used.
bool ensurePrivateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        const QByteArray error = errorText(errno);
        qCWarning(lcBus, "bus: cannot create %s: %s", native.constData(), error.constData());
        return false;
    }
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        qCWarning(lcBus, "bus: %s is not a private folder of this user; not used", native.constData());
        return false;
    }
    if ((st.st_mode & 0077) != 0 && ::chmod(native.constData(), 0700) != 0) {
        const QByteArray error = errorText(errno);
        qCWarning(lcBus, "bus: cannot restrict %s: %s", native.constData(), error.constData());
        return false;
    }
    return true;
}

bool fillAddress(sockaddr_un& address, const QByteArray& path)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return true;
}

void putU16(char* at, quint16 v) { qToLittleEndian(v, at); }
void putU32(char* at, quint32 v) { qToLittleEndian(v, at); }
void putU64(char* at, quint64 v) { qToLittleEndian(v, at); }
quint16 getU16(const char* at) { return qFromLittleEndian<quint16>(at); }
quint32 getU32(const char* at) { return qFromLittleEndian<quint32>(at); }
quint64 getU64(const char* at) { return qFromLittleEndian<quint64>(at); }

// Sends one datagram to every socket in the bus folder. A socket file nobody listens on any more
// (its program died) is removed; a receiver whose queue is full misses this one message.
bool sendToAll(const QByteArray& datagram, const QString& name)
{
    const QString folder = busFolder();
    if (folder.isEmpty())
        return false;
    const QByteArray nativeFolder = QFile::encodeName(folder);
    DIR* dir = ::opendir(nativeFolder.constData());
    if (!dir) {
        const QByteArray error = errorText(errno);
        qCWarning(lcBus, "bus: cannot read %s: %s", nativeFolder.constData(), error.constData());
        return false;
    }
    const int sender = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sender < 0) {
        const QByteArray error = errorText(errno);
        qCWarning(lcBus, "bus: cannot open a socket: %s", error.constData());
        ::closedir(dir);
        return false;
    }
    bool ok = true;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray file(entry->d_name);
        if (!file.endsWith(".sock"))
            continue;
        struct stat st {};
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISSOCK(st.st_mode))
            continue;
        sockaddr_un address;
        if (!fillAddress(address, nativeFolder + '/' + file)) {
            qCWarning(lcBus, "bus: socket path too long: %s/%s", nativeFolder.constData(), entry->d_name);
            ok = false;
            continue;
        }
        ssize_t sent;
        do {
            sent = ::sendto(sender, datagram.constData(), size_t(datagram.size()), MSG_DONTWAIT | MSG_NOSIGNAL,
                            reinterpret_cast<const sockaddr*>(&address), sizeof address);
        } while (sent < 0 && errno == EINTR);
        if (sent >= 0)
            continue;
        const int error = errno;
        switch (error) {
        case ECONNREFUSED:
            ::unlinkat(dirFd, entry->d_name, 0);
            qCDebug(lcBus, "bus: removed %s, its program is gone", entry->d_name);
            break;
        case ENOENT: // its program ended while we were sending
            break;
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
            qCWarning(lcBus, "bus: %s is not reading; \"%s\" dropped for it", entry->d_name, qUtf8Printable(name));
            ok = false;
            break;
        default:
            qCWarning(lcBus, "bus: cannot send \"%s\" to %s: %s", qUtf8Printable(name), entry->d_name,
                      errorText(error).constData());
            ok = false;
            break;
        }
    }
    ::close(sender);
    ::closedir(dir);
    return ok;
}

// Remembers recent (sender, sequence) pairs. Sends from several threads of one sender may arrive
// out of order, so a window of single sequences is kept rather than a high-water mark; a pair
// that fell out of the window is delivered again rather than risk dropping a distinct message.
class SeenSends {
public:
    // True when this send was already delivered.
    bool checkAndRemember(quint64 sender, quint64 sequence)
    {
        auto it = senders_.find(sender);
        if (it == senders_.end()) {
            if (senders_.size() >= SeenSenders)
                forgetLeastRecent();
            it = senders_.insert(sender, Window{});
        }
        Window& window = it.value();
        window.lastUse = ++clock_;
        if (window.seen.contains(sequence))
            return true;
        window.seen.insert(sequence);
        window.order.push_back(sequence);
        if (window.order.size() > size_t(SeenPerSender)) {
            window.seen.remove(window.order.front());
            window.order.pop_front();
        }
        return false;
    }

private:
    struct Window {
        QSet<quint64> seen;
        std::deque<quint64> order;
        quint64 lastUse = 0;
    };

    void forgetLeastRecent()
    {
        auto oldest = senders_.begin();
        for (auto it = senders_.begin(); it != senders_.end(); ++it)
            if (it->lastUse < oldest->lastUse)
                oldest = it;
        senders_.erase(oldest);
    }

    QHash<quint64, Window> senders_;
    quint64 clock_ = 0;
};

QMutex instanceMutex;
MessageBus* theInstance = nullptr;

} // namespace

quint32 RegisterWindowMessage(const QString& name)
{
    if (name.isEmpty())
        return 0;
    // FNV-1a over the upper-cased UTF-8 name, folded to 14 bits: stable across processes, runs
    // and builds, which Qt's seeded qHash is not.
    const QByteArray bytes = name.toUpper().toUtf8();
    quint32 hash = 2166136261u;
    for (const char c : bytes) {
        hash ^= quint8(c);
        hash *= 16777619u;
    }
    return FirstRegisteredId + ((hash ^ (hash >> 14) ^ (hash >> 28)) % RegisteredIdCount);
}

QByteArray encodeBusDatagram(const BusDatagram& message)
{
    const QByteArray name = message.name.toUtf8();
    if (name.isEmpty() || name.size() > BusMaxNameBytes)
        return {};
    QByteArray out(BusHeaderSize + name.size(), Qt::Uninitialized);
    char* p = out.data();
    putU32(p + 0, Magic);
    putU16(p + 4, Version);
    putU16(p + 6, 0);
    putU64(p + 8, message.sender);
    putU64(p + 16, message.sequence);
    putU32(p + 24, message.id);
    putU32(p + 28, quint32(name.size()));
    putU64(p + 32, quint64(message.wParam));
    putU64(p + 40, quint64(message.lParam));
    std::memcpy(p + BusHeaderSize, name.constData(), size_t(name.size()));
    return out;
}

std::optional<BusDatagram> decodeBusDatagram(const char* data, qsizetype size)
{
    if (!data || size < BusHeaderSize)
        return std::nullopt;
    if (getU32(data + 0) != Magic || getU16(data + 4) != Version)
        return std::nullopt;
    const quint32 nameLength = getU32(data + 28);
    if (nameLength == 0 || nameLength > quint32(BusMaxNameBytes) || qsizetype(nameLength) != size - BusHeaderSize)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    BusDatagram message;
    message.name = utf8.decode(QByteArrayView(data + BusHeaderSize, nameLength));
    if (utf8.hasError())
        return std::nullopt;
    message.id = getU32(data + 24);
    if (message.id != RegisterWindowMessage(message.name))
        return std::nullopt;
    message.sender = getU64(data + 8);
    message.sequence = getU64(data + 16);
    message.wParam = quintptr(getU64(data + 32));
    message.lParam = qintptr(qint64(getU64(data + 40)));
    return message;
}

QString busFolder()
{
    const QString runtime = runtimeFolder();
    if (runtime.isEmpty())
        return {};
    const QString folder = QDir(runtime).filePath("bus");
    return ensurePrivateFolder(folder) ? folder : QString();
}

struct MessageBus::Impl {
    int fd = -1;
    QString path;
    QSocketNotifier* notifier = nullptr;
    SeenSends seen;
};

MessageBus& MessageBus::instance()
{
    QMutexLocker lock(&instanceMutex);
    if (!theInstance)
        theInstance = new MessageBus();
    return *theInstance;
}

MessageBus::MessageBus() : d_(std::make_unique<Impl>())
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        qCWarning(lcBus, "bus: no application object; this process will not receive messages");
        return;
    }
    const QString folder = busFolder();
    if (folder.isEmpty())
        return;
    const QString file = QStringLiteral("%1-%2.sock")
                             .arg(::getpid())
                             .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    const QString path = QDir(folder).filePath(file);
    sockaddr_un address;
    if (!fillAddress(address, QFile::encodeName(path))) {
        qCWarning(lcBus, "bus: socket path too long: %s", qUtf8Printable(path));
        return;
    }
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        const QByteArray error = errorText(errno);
        qCWarning(lcBus, "bus: cannot open a socket: %s", error.constData());
        return;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const QByteArray error = errorText(errno);
        qCWarning(lcBus, "bus: cannot bind %s: %s", qUtf8Printable(path), error.constData());
        ::close(fd);
        return;
    }
    d_->fd = fd;
    d_->path = path;

    // Messages are handled on the main thread, whichever thread asked for the bus first.
    if (QThread::currentThread() == app->thread()) {
        startListening();
    } else {
        moveToThread(app->thread());
        QMetaObject::invokeMethod(this, &MessageBus::startListening, Qt::QueuedConnection);
    }
}

void MessageBus::startListening()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (d_->fd < 0 || !app)
        return;
    // Owned by the application so it goes before the event loop does.
    setParent(app);
    connect(app, &QCoreApplication::aboutToQuit, this, &MessageBus::shutdown);
    d_->notifier = new QSocketNotifier(d_->fd, QSocketNotifier::Read, this);
    connect(d_->notifier, &QSocketNotifier::activated, this, &MessageBus::readPending);
}

MessageBus::~MessageBus()
{
    shutdown();
    QMutexLocker lock(&instanceMutex);
    if (theInstance == this)
        theInstance = nullptr;
}

void MessageBus::shutdown()
{
    // Possibly inside the notifier's own signal (a handler that quits): disable now, delete later.
    if (d_->notifier) {
        d_->notifier->setEnabled(false);
        d_->notifier->deleteLater();
        d_->notifier = nullptr;
    }
    if (d_->fd >= 0) {
        ::close(d_->fd);
        d_->fd = -1;
    }
    if (!d_->path.isEmpty()) {
        ::unlink(QFile::encodeName(d_->path).constData());
        d_->path.clear();
    }
}

QString MessageBus::socketPath() const
{
    return d_->path;
}

void MessageBus::readPending()
{
    char buffer[ReceiveBufferSize];
    for (int i = 0; i < MaxDatagramsPerWake && d_->fd >= 0; ++i) {
        const ssize_t size = ::recv(d_->fd, buffer, sizeof buffer, MSG_DONTWAIT | MSG_TRUNC);
        if (size < 0) {
            const int error = errno;
            if (error == EINTR)
                continue;
            if (error != EAGAIN && error != EWOULDBLOCK)
                qCWarning(lcBus, "bus: receive failed: %s", errorText(error).constData());
            return;
        }
        if (size > ssize_t(sizeof buffer))
            continue; // larger than any message: not ours
        const std::optional<BusDatagram> message = decodeBusDatagram(buffer, size);
        if (!message || d_->seen.checkAndRemember(message->sender, message->sequence))
            continue;
        emit messageReceived(message->id, message->name, message->wParam, message->lParam);
    }
}

bool MessageBus::broadcast(const QString& name, quintptr wParam, qintptr lParam)
{
    return PostBroadcast(name, wParam, lParam);
}

bool MessageBus::PostBroadcast(const QString& name, quintptr wParam, qintptr lParam)
{
    BusDatagram message;
    message.sender = processSenderId();
    message.sequence = nextSequence.fetch_add(1, std::memory_order_relaxed);
    message.id = RegisterWindowMessage(name);
    message.wParam = wParam;
    message.lParam = lParam;
    message.name = name;
    const QByteArray datagram = encodeBusDatagram(message);
    if (datagram.isEmpty()) {
        qCWarning(lcBus, "bus: message name empty or too long; not sent");
        return false;
    }
    return sendToAll(datagram, name);
}

} // namespace ombrix
