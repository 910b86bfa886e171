// The registry on INI files. Layout under registryRoot(): the key A\B\C is the file A/B/C.ini
// (its values, as top-level INI entries) and the folder A/B/C/ (its subkeys). Every stored
// value carries its kind as a prefix ("str:", "int:", "bin:" + hex) so that the file stays
// readable and a string that looks like a number keeps its kind; an entry without a prefix,
// written by hand, reads as a string, and as a whole number where a number is asked for
// ("KeyerPort=47311"). A hand-written entry asked for as a number that holds none is logged once
// with its key, name and file, and reads as missing, so the caller's default applies.
//
// Writers serialise on a lock over the whole config folder: finding a name's existing spelling,
// creating the file and writing the value happen as one step. A write reads the key's values,
// changes one and writes the whole file anew (writeFileWhole): it lands whole, or the file keeps
// every value it had and the failure is logged. QSettings only reads here: its own writing left
// a failed sync to the disk unchecked, so on a full disk it renamed an empty file over the old one,
// and the next write kept nothing but its own value. QSettings re-reads a file only when
// its size or modification time (in milliseconds) changed since it last read it, so each write
// also moves the time forward by at least a millisecond: two versions of a file never look alike,
// and no process merges into a stale copy.
#include "platform/system/Registry.h"

#include "platform/system/WholeFile.h"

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
#include <functional>
#include <mutex>
#include <utility>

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
    bool madeFile = false; // ensureKey created the value file just now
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
    // Created empty before the first write, which keeps an existing file's mode.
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
        location->madeFile = true;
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

bool isHexDigit(char16_t u)
{
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

std::optional<QByteArray> parseHex(QStringView hex)
{
    if (hex.size() % 2 != 0)
        return std::nullopt;
    for (QChar c : hex)
        if (!isHexDigit(c.unicode()))
            return std::nullopt;
    return QByteArray::fromHex(hex.toLatin1());
}

// A stored value's text as QSettings reads it: entries with commas come back as lists, joined
// back into one text here.
QString variantText(const QVariant& variant)
{
    return variant.typeId() == QMetaType::QStringList ? variant.toStringList().join(u',') : variant.toString();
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
    const QString text = variantText(variant);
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

// ---- writing a key's file ----------------------------------------------------------------------
//
// The file is written in the INI form QSettings reads: the values under [General], a name with
// every character but letters, digits, '_', '-' and '.' as %XX (%UXXXX beyond Latin-1), a value
// with '"' and '\\' escaped, control characters as \xXX (and a hex digit right behind one as
// well, which the reader would take into the number), everything else as UTF-8, and in quotes
// where it holds ';', ',' or '=' or begins or ends with a blank.

constexpr char HexDigits[] = "0123456789ABCDEF";

void appendIniName(QByteArray& out, const QString& name)
{
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_' || u == u'-'
            || u == u'.') {
            out += char(u);
        } else if (u <= 0xFF) {
            out += '%';
            out += HexDigits[u >> 4];
            out += HexDigits[u & 0xF];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += HexDigits[(u >> shift) & 0xF];
        }
    }
}

void appendIniText(QByteArray& out, const QString& text)
{
    const qsizetype start = out.size();
    bool quoted = false; // a ';' would start a comment, a ',' a list, an '=' confuses hand editing
    bool afterHexEscape = false;
    qsizetype plain = 0; // start of the run not yet written
    const auto flush = [&](qsizetype end) {
        if (end > plain)
            out += QStringView(text).mid(plain, end - plain).toUtf8();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        quoted = quoted || u == u';' || u == u',' || u == u'=';
        const bool control = u < 0x20 || u == 0x7F;
        const bool escaped = control || u == u'"' || u == u'\\' || (afterHexEscape && isHexDigit(u));
        if (!escaped) {
            afterHexEscape = false;
            continue;
        }
        flush(i);
        plain = i + 1;
        if (u == u'"' || u == u'\\') {
            out += '\\';
            out += char(u);
            afterHexEscape = false;
        } else {
            out += "\\x";
            out += QByteArray::number(int(u), 16);
            afterHexEscape = true;
        }
    }
    flush(text.size());
    // Blanks around a value are dropped unless it is quoted.
    if (quoted || (out.size() > start && (out.at(start) == ' ' || out.back() == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

// A value as the registry reads it (decode), as the text that QSettings reads back as the same.
QString storedText(const QVariant& variant)
{
    if (variant.typeId() == QMetaType::QByteArray)
        return BinaryTag + QString::fromLatin1(variant.toByteArray().toHex());
    QString text = variantText(variant);
    // QSettings reads a leading '@' as the mark of a typed value, and "@@" as a plain '@'.
    if (text.startsWith(u'@'))
        text.prepend(u'@');
    return text;
}

using StoredEntries = QList<std::pair<QString, QString>>; // name as spelled, stored text

// The key's values in the file's order; nullopt when the file cannot be read, and so cannot be
// written anew without losing what it holds.
std::optional<StoredEntries> readEntries(const QString& iniPath)
{
    QFile file(iniPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    file.close();
    const QSettings settings(iniPath, QSettings::IniFormat);
    if (settings.status() == QSettings::AccessError)
        return std::nullopt;
    StoredEntries entries;
    for (const QString& name : settings.childKeys())
        entries.append({name, storedText(settings.value(name))});
    return entries;
}

QByteArray iniFile(const StoredEntries& entries)
{
    QByteArray out;
    if (entries.isEmpty())
        return out;
    out += "[General]\n";
    for (const auto& [name, text] : entries) {
        appendIniName(out, name);
        out += '=';
        appendIniText(out, text);
        out += '\n';
    }
    return out;
}

qsizetype entryIndex(const StoredEntries& entries, const QString& name)
{
    QStringList names;
    for (const auto& entry : entries)
        names.append(entry.first);
    const QString actual = matchName(names, name);
    return actual.isEmpty() ? -1 : names.indexOf(actual);
}

// Writes the key's file with the change made to its values; false, logged, when the file could
// not be read or written: it then holds every value it held before.
bool rewriteFile(const QString& key, const Location& location, const QString& name,
                 const std::function<bool(StoredEntries&)>& change)
{
    const qint64 before = modifiedMs(location.iniPath);
    std::optional<StoredEntries> entries = readEntries(location.iniPath);
    QString error;
    if (!entries)
        error = QStringLiteral("the file cannot be read");
    else if (!change(*entries))
        return false;
    else
        error = writeFileWhole(location.iniPath, iniFile(*entries));
    if (!error.isEmpty()) {
        qCWarning(lcRegistry).noquote()
            << QStringLiteral("settings: \"%1\" under %2 could not be written to %3 (%4); the file keeps the values it had")
                   .arg(name, key, location.iniPath, error);
        // A file made for this write and left empty would make the key look present.
        if (location.madeFile)
            QFile::remove(location.iniPath);
        return false;
    }
    advanceModified(location.iniPath, before);
    return true;
}

// Sets the value Name to Stored, adding it when the key has none of that name.
void setEntry(StoredEntries& entries, const QString& name, const QString& stored)
{
    const qsizetype index = entryIndex(entries, name);
    if (index < 0)
        entries.append({name, stored});
    else
        entries[index].second = stored;
}

// Under the store's lock: makes the key when it is missing, then writes its file with the change
// made (Names, for the log, says which values it changes).
bool changeKey(const QString& key, const QStringList& parts, const QString& names,
               const std::function<bool(StoredEntries&)>& change)
{
    WriteLock lock;
    if (!lock.held())
        return false;
    const auto location = ensureKey(parts);
    if (!location)
        return false;
    return rewriteFile(key, *location, names, change);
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
    return RegistryChange(key_).writeString(name, value).commit();
}

bool RegistryKey::writeInteger(const QString& name, qint32 value)
{
    return RegistryChange(key_).writeInteger(name, value).commit();
}

bool RegistryKey::writeBinary(const QString& name, const QByteArray& value)
{
    return RegistryChange(key_).writeBinary(name, value).commit();
}

RegistryChange::RegistryChange(const QString& key) : key_(key) { }

RegistryChange& RegistryChange::writeString(const QString& name, const QString& value)
{
    steps_.append({name, StringTag + value});
    return *this;
}

RegistryChange& RegistryChange::writeInteger(const QString& name, qint32 value)
{
    steps_.append({name, IntegerTag + QString::number(value)});
    return *this;
}

RegistryChange& RegistryChange::writeBinary(const QString& name, const QByteArray& value)
{
    steps_.append({name, BinaryTag + QString::fromLatin1(value.toHex())});
    return *this;
}

RegistryChange& RegistryChange::deleteValue(const QString& name)
{
    steps_.append({name, std::nullopt});
    return *this;
}

bool RegistryChange::commit()
{
    const auto parts = splitKey(key_);
    if (!parts)
        return false;
    QStringList names;
    for (const Step& step : steps_) {
        if (!validValueName(step.name))
            return false;
        names.append(step.name);
    }
    return changeKey(key_, *parts, names.join(QStringLiteral("\", \"")), [&](StoredEntries& entries) {
        for (const Step& step : steps_) {
            if (step.stored)
                setEntry(entries, step.name, *step.stored);
            else if (const qsizetype index = entryIndex(entries, step.name); index >= 0)
                entries.removeAt(index);
        }
        return true;
    });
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
    return rewriteFile(key_, *location, name, [&](StoredEntries& entries) {
        const qsizetype index = entryIndex(entries, name);
        if (index < 0)
            return false;
        entries.removeAt(index);
        return true;
    });
}

} // namespace ombrix
