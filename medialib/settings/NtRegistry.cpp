// Registry object over the settings store.
#include "medialib/settings/NtRegistry.h"

using ombrix::RegistryKey;
using ombrix::RegistryKind;

namespace {

// Strips every leading and trailing backslash, so "\SOFTWARE\Ombrix\" becomes "SOFTWARE\Ombrix". A
// key made only of backslashes becomes empty, which callers treat as failure.
QString trimSeparators(QString key)
{
    while (key.startsWith(u'\\'))
        key.remove(0, 1);
    while (key.endsWith(u'\\'))
        key.chop(1);
    return key;
}

// The comparison ignores case. Appending the separator keeps "A\Bc" from counting as inside "A\B".
bool isInside(const QString& path, const QString& parent)
{
    return path.compare(parent, Qt::CaseInsensitive) == 0
        || path.startsWith(parent + u'\\', Qt::CaseInsensitive);
}

// Copies the values first, then each subkey recursively. It stops at the first value or subkey
// that fails and returns false, leaving whatever was already copied in place under the target.
bool copyKey(const QString& from, const QString& to)
{
    if (!RegistryKey::create(to))
        return false;
    const RegistryKey source(from);
    RegistryKey target(to);
    for (const QString& name : source.valueNames()) {
        bool ok = false;
        switch (source.kind(name)) {
        case RegistryKind::String:
            if (const auto v = source.readString(name))
                ok = target.writeString(name, *v);
            break;
        case RegistryKind::Integer:
            if (const auto v = source.readInteger(name))
                ok = target.writeInteger(name, *v);
            break;
        case RegistryKind::Binary:
            if (const auto v = source.readBinary(name))
                ok = target.writeBinary(name, *v);
            break;
        case RegistryKind::None:
            ok = true; // vanished meanwhile
            break;
        }
        if (!ok)
            return false;
    }
    for (const QString& sub : RegistryKey::subKeys(from)) {
        if (!copyKey(from + u'\\' + sub, to + u'\\' + sub))
            return false;
    }
    return true;
}

} // namespace

// A leading backslash makes the key absolute. Otherwise it is relative to the open key: with
// "SOFTWARE\Ombrix" open, "Air" resolves to "SOFTWARE\Ombrix\Air", "\Air" to "Air", and "" to
// "SOFTWARE\Ombrix" itself.
QString TNtRegistry::resolve(const QString& Key) const
{
    const bool absolute = Key.startsWith(u'\\');
    const QString key = trimSeparators(Key);
    if (absolute || !open_ || currentPath_.isEmpty())
        return key;
    if (key.isEmpty())
        return currentPath_;
    return currentPath_ + u'\\' + key;
}

bool TNtRegistry::OpenKey(const QString& Key, bool CanCreate)
{
    const QString path = resolve(Key);
    if (path.isEmpty())
        return false;
    // The access mask is set only on a key created here, not on one that already existed. A key
    // opened this way is writable even if it was read-only before.
    bool found = RegistryKey::exists(path);
    if (!found && CanCreate) {
        found = RegistryKey::create(path);
        if (found)
            SetKeyAccessMask(path, FullKeyAccess);
    }
    if (!found)
        return false;
    currentPath_ = path;
    open_ = true;
    readOnly_ = false;
    return true;
}

bool TNtRegistry::OpenKeyReadOnly(const QString& Key)
{
    const QString path = resolve(Key);
    if (path.isEmpty() || !RegistryKey::exists(path))
        return false;
    currentPath_ = path;
    open_ = true;
    readOnly_ = true;
    return true;
}

void TNtRegistry::CloseKey()
{
    currentPath_.clear();
    open_ = false;
    readOnly_ = false;
}

bool TNtRegistry::OpenKeyAllAccess(const QString& Key)
{
    // Neither resolves against the open key nor changes it; the result only says whether the
    // trimmed path exists.
    const QString path = trimSeparators(Key);
    return !path.isEmpty() && RegistryKey::exists(path);
}

bool TNtRegistry::SetKeyAccessMask(const QString& Key, quint32 Mask)
{
    // The mask is not applied, so the result is just whether the key exists.
    Q_UNUSED(Mask);
    return OpenKeyAllAccess(Key);
}

bool TNtRegistry::KeyExists(const QString& Key) const
{
    const QString path = resolve(Key);
    return !path.isEmpty() && RegistryKey::exists(path);
}

bool TNtRegistry::DeleteKey(const QString& Key)
{
    const QString path = resolve(Key);
    if (path.isEmpty() || !RegistryKey::exists(path))
        return false;
    return RegistryKey::remove(path);
}

bool TNtRegistry::MoveKey(const QString& OldName, const QString& NewName, bool Delete)
{
    const QString from = resolve(OldName);
    const QString to = resolve(NewName);
    // A key copied into its own subtree would copy itself without end.
    if (from.isEmpty() || to.isEmpty() || isInside(to, from) || isInside(from, to))
        return false;
    // The destination must not exist yet, so a move never merges two keys.
    if (!RegistryKey::exists(from) || RegistryKey::exists(to))
        return false;
    if (!copyKey(from, to))
        return false;
    // The source is removed only after a complete copy. With Delete false, both keys remain.
    return !Delete || RegistryKey::remove(from);
}

QStringList TNtRegistry::GetKeyNames() const
{
    // Every read returns an empty list, None or nullopt while no key is open.
    return open_ ? RegistryKey::subKeys(currentPath_) : QStringList();
}

QStringList TNtRegistry::GetValueNames() const
{
    return open_ ? RegistryKey(currentPath_).valueNames() : QStringList();
}

bool TNtRegistry::ValueExists(const QString& Name) const
{
    return GetDataType(Name) != RegistryKind::None;
}

RegistryKind TNtRegistry::GetDataType(const QString& Name) const
{
    return open_ ? RegistryKey(currentPath_).kind(Name) : RegistryKind::None;
}

std::optional<QString> TNtRegistry::ReadString(const QString& Name) const
{
    return open_ ? RegistryKey(currentPath_).readString(Name) : std::nullopt;
}

std::optional<qint32> TNtRegistry::ReadInteger(const QString& Name) const
{
    return open_ ? RegistryKey(currentPath_).readInteger(Name) : std::nullopt;
}

std::optional<bool> TNtRegistry::ReadBool(const QString& Name) const
{
    // Any nonzero integer reads as true; when ReadInteger gives nothing, the result is nullopt.
    if (const auto value = ReadInteger(Name))
        return *value != 0;
    return std::nullopt;
}

std::optional<QByteArray> TNtRegistry::ReadBinaryData(const QString& Name) const
{
    return open_ ? RegistryKey(currentPath_).readBinary(Name) : std::nullopt;
}

bool TNtRegistry::WriteString(const QString& Name, const QString& Value)
{
    if (!writable())
        return false;
    RegistryKey key(currentPath_);
    return key.writeString(Name, Value);
}

bool TNtRegistry::WriteInteger(const QString& Name, qint32 Value)
{
    if (!writable())
        return false;
    RegistryKey key(currentPath_);
    return key.writeInteger(Name, Value);
}

bool TNtRegistry::WriteBool(const QString& Name, bool Value)
{
    // Stored as the integer 1 or 0, which ReadBool reads back.
    return WriteInteger(Name, Value ? 1 : 0);
}

bool TNtRegistry::WriteBinaryData(const QString& Name, const QByteArray& Value)
{
    if (!writable())
        return false;
    RegistryKey key(currentPath_);
    return key.writeBinary(Name, Value);
}

bool TNtRegistry::DeleteValue(const QString& Name)
{
    if (!writable())
        return false;
    RegistryKey key(currentPath_);
    return key.deleteValue(Name);
}

namespace ombrix {

bool initRegistry()
{
    // A fresh object has no open key, so the path resolves as given. The key is created when it is
    // missing, and false is returned only when it can be neither found nor created.
    TNtRegistry registry;
    if (!registry.OpenKey(QStringLiteral("SOFTWARE\\Ombrix"), true))
        return false;
    registry.SetKeyAccessMask(QStringLiteral("SOFTWARE\\Ombrix"), TNtRegistry::FullKeyAccess);
    registry.CloseKey();
    return true;
}

} // namespace ombrix
