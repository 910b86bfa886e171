// The registry on INI files. Layout under registryRoot(): the key A\B\C is the file A/B/C.ini
// (its values, as top-level INI entries) and the folder A/B/C/ (its subkeys). Every stored
// value carries its kind as a prefix ("str:", "int:", "bin:" + hex) so that the file stays
// readable and a string that looks like a number keeps its kind; an entry without a prefix,
// written by hand, reads as a string, and as a whole number where a number is asked for
// ("KeyerPort=47311"). A hand-written entry asked for as a number that holds none is logged once
// with its key, name and file, and reads as missing, so the caller's default applies.
//
// Writers serialise on a lock over the whole config folder: finding a name's existing spelling,
// creating the file and writing the value happen as one step. QSettings re-reads the file before
// merging only when its size or modification time (in milliseconds) changed since it last read
// it, so each write also moves the time forward by at least a millisecond: two versions of a
// file never look alike, and no process merges into a stale copy.
#include "platform/system/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>
#include <QSettings>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace ombrix {

namespace {

Q_LOGGING_CATEGORY(lcRegistry, "ombrix.registry")

const QString IniSuffix = QStringLiteral(".ini");
const QString StringTag = QStringLiteral("str:");
const QString IntegerTag = QStringLiteral("int:");
const QString BinaryTag = QStringLiteral("bin:");

// A key component becomes a file and folder name: it must not leave its parent folder, and it
// must not end in ".ini", where it would collide with a sibling key's value file.
bool validComponent(const QString& part)
{
    return !part.isEmpty() && part != QLatin1String(".") && part != QLatin1String("..") && !part.contains(u'/')
        && !part.contains(QChar(0)) && !part.endsWith(IniSuffix, Qt::CaseInsensitive);
}

// Value names become INI keys, where '/' and '\' would open groups.
bool validValueName(const QString& name)
{
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0));
}

std::optional<QStringList> splitKey(const QString& key)
{
    QString path = key;
    if (path.startsWith(u'\\'))
        path.remove(0, 1);
    if (path.endsWith(u'\\'))
        path.chop(1);
    if (path.isEmpty())
        return std::nullopt;
    const QStringList parts = path.split(u'\\');
    for (const QString& part : parts) {
        if (!validComponent(part))
            return std::nullopt;
    }
    return parts;
}

QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(path);
}

// The entry of dir named name without regard to case: the exact spelling when present, else the
// first in name order.
QString matchEntry(const QString& dir, const QString& name, QDir::Filters kind)
{
    const QFileInfo exact(dir + u'/' + name);
    if ((kind & QDir::Dirs) ? exact.isDir() : exact.isFile())
        return name;
    const QStringList entries
        = QDir(dir).entryList(kind | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return {};
}

QString matchName(const QStringList& names, const QString& name)
{
    if (names.contains(name))
        return name;
    for (const QString& candidate : names) {
        if (candidate.compare(name, Qt::CaseInsensitive) == 0)
            return candidate;
    }
    return {};
}

struct Location {
    QString parent; // folder holding the key's file and folder
    QString iniPath; // empty when the key has no value file
    QString dirPath; // empty when the key has no subkey folder
    bool exists() const { return !iniPath.isEmpty() || !dirPath.isEmpty(); }
};

// Finds the key as it is spelled on disk; nullopt when the key name is invalid or a parent is
// missing.
std::optional<Location> locate(const QStringList& parts)
{
    QString dir = registryRoot();
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const QString sub = matchEntry(dir, parts[i], QDir::Dirs);
        if (sub.isEmpty())
            return std::nullopt;
        dir += u'/' + sub;
    }
    Location location;
    location.parent = dir;
    const QString ini = matchEntry(dir, parts.last() + IniSuffix, QDir::Files);
    if (!ini.isEmpty())
        location.iniPath = dir + u'/' + ini;
    const QString sub = matchEntry(dir, parts.last(), QDir::Dirs);
    if (!sub.isEmpty())
        location.dirPath = dir + u'/' + sub;
    return location;
}

bool makeFolder(const QString& path)
{
    if (::mkdir(nativePath(path).constData(), 0700) == 0)
        return true;
    return errno == EEXIST && QFileInfo(path).isDir();
}

bool makeValueFile(const QString& path)
{
    // Created here rather than by QSettings: its atomic writes keep an existing file's mode.
    const int fd = ::open(nativePath(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST && QFileInfo(path).isFile();
    ::fchmod(fd, 0600);
    ::close(fd);
    return true;
}

bool ensureRoot()
{
    const QString root = registryRoot();
    if (QFileInfo(root).isDir())
        return true;
    const QString parent = QFileInfo(root).absolutePath();
    if (!QDir().mkpath(parent))
        return false;
    return makeFolder(root);
}

// Creates the key's missing folders and its value file, keeping the spelling of any existing
// file or folder of the same name.
std::optional<Location> ensureKey(const QStringList& parts)
{
    QString dir = registryRoot();
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        QString sub = matchEntry(dir, parts[i], QDir::Dirs);
        if (sub.isEmpty()) {
            const QString ini = matchEntry(dir, parts[i] + IniSuffix, QDir::Files);
            sub = ini.isEmpty() ? parts[i] : ini.chopped(IniSuffix.size());
            if (!makeFolder(dir + u'/' + sub))
                return std::nullopt;
        }
        dir += u'/' + sub;
    }
    std::optional<Location> location = locate(parts);
    if (!location)
        return std::nullopt;
    if (location->iniPath.isEmpty()) {
        const QString spelling = location->dirPath.isEmpty() ? parts.last() : QFileInfo(location->dirPath).fileName();
        const QString path = dir + u'/' + spelling + IniSuffix;
        if (!makeValueFile(path))
            return std::nullopt;
        location->iniPath = path;
    }
    return location;
}

std::atomic<quint64> changesMade{0};

// Exclusive lock over the config folder for one write, across threads and processes. Every change
// of this process is made under one, so its release counts the change for readers that keep a
// value (registryChangeCount).
class WriteLock {
public:
    WriteLock()
    {
        if (!ensureRoot())
            return;
        fd_ = ::open(nativePath(registryRoot()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0)
            return;
        int rc;
        do {
            rc = ::flock(fd_, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        held_ = rc == 0;
    }
    ~WriteLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (held_)
            changesMade.fetch_add(1, std::memory_order_release);
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

qint64 modifiedMs(const QString& path)
{
    struct stat st;
    if (::stat(nativePath(path).constData(), &st) != 0)
        return -1;
    return qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

void advanceModified(const QString& path, qint64 beforeMs)
{
    if (beforeMs < 0 || modifiedMs(path) > beforeMs)
        return;
    const qint64 next = beforeMs + 1;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = next / 1000;
    times[1].tv_nsec = (next % 1000) * 1000000;
    ::utimensat(AT_FDCWD, nativePath(path).constData(), times, 0);
}

struct StoredValue {
    RegistryKind kind = RegistryKind::None;
    QString text;
    qint32 integer = 0;
    QByteArray bytes;
    bool tagged = true; // false: written by hand without a kind prefix, or with a broken one
    QString file; // the INI file it was read from
};

std::optional<QByteArray> parseHex(QStringView hex)
{
    if (hex.size() % 2 != 0)
        return std::nullopt;
    for (QChar c : hex) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')))
            return std::nullopt;
    }
    return QByteArray::fromHex(hex.toLatin1());
}

// A whole decimal number and nothing else. Qt's reading of a number ends at a NUL character, so
// "473\0 11" would read as 473: text with a NUL in it is no number.
std::optional<qint32> decimalNumber(QStringView text)
{
    if (text.contains(QChar(u'\0')))
        return std::nullopt;
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return number;
}

StoredValue decode(const QVariant& variant)
{
    StoredValue value;
    if (variant.typeId() == QMetaType::QByteArray) {
        value.kind = RegistryKind::Binary;
        value.bytes = variant.toByteArray();
        return value;
    }
    // Hand-written entries with commas come back as lists; join them back into one text.
    const QString text = variant.typeId() == QMetaType::QStringList ? variant.toStringList().join(u',')
                                                                     : variant.toString();
    value.kind = RegistryKind::String;
    value.text = text;
    value.tagged = false;
    if (text.startsWith(StringTag)) {
        value.tagged = true;
        value.text = text.mid(StringTag.size());
    } else if (text.startsWith(IntegerTag)) {
        if (const auto number = decimalNumber(QStringView(text).mid(IntegerTag.size()))) {
            value.kind = RegistryKind::Integer;
            value.integer = *number;
            value.tagged = true;
        }
    } else if (text.startsWith(BinaryTag)) {
        if (auto bytes = parseHex(QStringView(text).mid(BinaryTag.size()))) {
            value.kind = RegistryKind::Binary;
            value.bytes = *bytes;
            value.tagged = true;
        }
    }
    return value;
}

// Logs each unreadable entry once per process (the same file, name in any case and text), however
// often it is read: some settings are read again every second.
void warnUnreadable(const QString& key, const QString& name, const StoredValue& value, const char* wanted)
{
    static std::mutex mutex;
    static QSet<QString> logged;
    constexpr qsizetype MaxRemembered = 1000;
    constexpr qsizetype MaxShown = 80;
    QString text = value.text.size() > MaxShown ? value.text.left(MaxShown) + QStringLiteral("...") : value.text;
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control)
            c = u'?'; // one log line per entry, whatever the file holds
    }
    {
        std::lock_guard lock(mutex);
        const QString id = value.file + u'\n' + name.toCaseFolded() + u'\n' + value.text;
        if (logged.contains(id))
            return;
        if (logged.size() < MaxRemembered)
            logged.insert(id);
    }
    qCWarning(lcRegistry).noquote()
        << QStringLiteral("settings: \"%1\" under %2 in %3 is \"%4\", not %5; the default is used")
               .arg(name, key, value.file, text, QLatin1String(wanted));
}

// The whole decimal number of a hand-written entry (blanks around it allowed).
std::optional<qint32> handWrittenInteger(const StoredValue& value)
{
    return decimalNumber(QStringView(value.text).trimmed());
}

std::optional<StoredValue> readValue(const QString& key, const QString& name)
{
    if (!validValueName(name))
        return std::nullopt;
    const auto parts = splitKey(key);
    if (!parts)
        return std::nullopt;
    const auto location = locate(*parts);
    if (!location || location->iniPath.isEmpty())
        return std::nullopt;
    QSettings settings(location->iniPath, QSettings::IniFormat);
    const QString actual = matchName(settings.childKeys(), name);
    if (actual.isEmpty())
        return std::nullopt;
    StoredValue value = decode(settings.value(actual));
    value.file = location->iniPath;
    return value;
}

bool writeValue(const QString& key, const QString& name, const QString& stored)
{
    if (!validValueName(name))
        return false;
    const auto parts = splitKey(key);
    if (!parts)
        return false;
    WriteLock lock;
    if (!lock.held())
        return false;
    const auto location = ensureKey(*parts);
    if (!location)
        return false;
    const qint64 before = modifiedMs(location->iniPath);
    bool ok;
    {
        QSettings settings(location->iniPath, QSettings::IniFormat);
        const QString actual = matchName(settings.childKeys(), name);
        settings.setValue(actual.isEmpty() ? name : actual, stored);
        settings.sync();
        ok = settings.status() == QSettings::NoError;
    }
    advanceModified(location->iniPath, before);
    return ok;
}

} // namespace

quint64 registryChangeCount()
{
    return changesMade.load(std::memory_order_acquire);
}

QString registryRoot()
{
    const QString configured = qEnvironmentVariable("OMBRIX_CONFIG_DIR");
    if (!configured.isEmpty())
        return QDir::cleanPath(QDir(configured).absolutePath());
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(base + QStringLiteral("/ombrix"));
}

RegistryKey::RegistryKey(const QString& key) : key_(key) { }

bool RegistryKey::exists(const QString& key)
{
    const auto parts = splitKey(key);
    if (!parts)
        return false;
    const auto location = locate(*parts);
    return location && location->exists();
}

bool RegistryKey::create(const QString& key)
{
    const auto parts = splitKey(key);
    if (!parts)
        return false;
    WriteLock lock;
    if (!lock.held())
        return false;
    if (const auto location = locate(*parts); location && location->exists())
        return true;
    return ensureKey(*parts).has_value();
}

bool RegistryKey::remove(const QString& key)
{
    const auto parts = splitKey(key);
    if (!parts)
        return false;
    WriteLock lock;
    if (!lock.held())
        return false;
    const auto location = locate(*parts);
    if (!location || !location->exists())
        return false;
    bool ok = true;
    if (!location->dirPath.isEmpty())
        ok = QDir(location->dirPath).removeRecursively();
    if (ok && !location->iniPath.isEmpty())
        ok = QFile::remove(location->iniPath);
    return ok;
}

QStringList RegistryKey::subKeys(const QString& key)
{
    const auto parts = splitKey(key);
    if (!parts)
        return {};
    const auto location = locate(*parts);
    if (!location || location->dirPath.isEmpty())
        return {};
    QStringList names;
    const QFileInfoList entries = QDir(location->dirPath)
                                      .entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden
                                                         | QDir::System,
                                                     QDir::Name | QDir::IgnoreCase | QDir::DirsFirst);
    for (const QFileInfo& entry : entries) {
        QString name = entry.fileName();
        if (!entry.isDir()) {
            if (!name.endsWith(IniSuffix, Qt::CaseInsensitive))
                continue; // lock and temporary files of writes in progress
            name.chop(IniSuffix.size());
        }
        if (validComponent(name) && matchName(names, name).isEmpty())
            names.append(name);
    }
    names.sort(Qt::CaseInsensitive);
    return names;
}

bool RegistryKey::exists() const
{
    return exists(key_);
}

QStringList RegistryKey::valueNames() const
{
    const auto parts = splitKey(key_);
    if (!parts)
        return {};
    const auto location = locate(*parts);
    if (!location || location->iniPath.isEmpty())
        return {};
    QSettings settings(location->iniPath, QSettings::IniFormat);
    QStringList names = settings.childKeys();
    names.removeIf([](const QString& name) { return !validValueName(name); });
    return names;
}

RegistryKind RegistryKey::kind(const QString& name) const
{
    const auto value = readValue(key_, name);
    return value ? value->kind : RegistryKind::None;
}

std::optional<QString> RegistryKey::readString(const QString& name) const
{
    const auto value = readValue(key_, name);
    if (!value || value->kind != RegistryKind::String)
        return std::nullopt;
    return value->text;
}

std::optional<qint32> RegistryKey::readInteger(const QString& name) const
{
    const auto value = readValue(key_, name);
    if (!value)
        return std::nullopt;
    if (value->kind == RegistryKind::Integer)
        return value->integer;
    if (value->kind != RegistryKind::String || value->tagged)
        return std::nullopt;
    if (const auto number = handWrittenInteger(*value))
        return number;
    warnUnreadable(key_, name, *value, "a whole number");
    return std::nullopt;
}

std::optional<QByteArray> RegistryKey::readBinary(const QString& name) const
{
    const auto value = readValue(key_, name);
    if (!value || value->kind != RegistryKind::Binary)
        return std::nullopt;
    return value->bytes;
}

bool RegistryKey::writeString(const QString& name, const QString& value)
{
    return writeValue(key_, name, StringTag + value);
}

bool RegistryKey::writeInteger(const QString& name, qint32 value)
{
    return writeValue(key_, name, IntegerTag + QString::number(value));
}

bool RegistryKey::writeBinary(const QString& name, const QByteArray& value)
{
    return writeValue(key_, name, BinaryTag + QString::fromLatin1(value.toHex()));
}

bool RegistryKey::deleteValue(const QString& name)
{
    if (!validValueName(name))
        return false;
    const auto parts = splitKey(key_);
    if (!parts)
        return false;
    WriteLock lock;
    if (!lock.held())
        return false;
    const auto location = locate(*parts);
    if (!location || location->iniPath.isEmpty())
        return false;
    const qint64 before = modifiedMs(location->iniPath);
    bool ok;
    {
        QSettings settings(location->iniPath, QSettings::IniFormat);
        const QString actual = matchName(settings.childKeys(), name);
        if (actual.isEmpty())
            return false;
        settings.remove(actual);
        settings.sync();
        ok = settings.status() == QSettings::NoError;
    }
    advanceModified(location->iniPath, before);
    return ok;
}

} // namespace ombrix
