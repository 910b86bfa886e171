/*
 * Stores and reads one panel's settings, each in a value named by the setting plus the panel's
 * index. Every call opens its own ombrix::RegistryKey on key_, so nothing stays open between
 * calls. The Store methods write a changed value and delete one that is back at its default, and
 * do nothing while writable_ is off. The Read methods return an empty optional when a value is
 * missing or of another kind. Failed writes and deletes are only logged.
 */
#include "medialib/settings/PanelValueStore.h"

#include "platform/system/Registry.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPanelValues, "ombrix.medialib.panelvalues")

PanelValueStore::PanelValueStore(const QString& Key, const QString& Index) : key_(Key), index_(Index) {}

QString PanelValueStore::ValueName(const char* Name) const
{
    // The setting name is taken as Latin-1 and the index is appended unchanged: "FileName" with
    // index "2" gives "FileName2".
    return QLatin1String(Name) + index_;
}

void PanelValueStore::warn(const char* what, const QString& value) const
{
    qCWarning(lcPanelValues).noquote() << key_ << ": cannot" << what << value;
}

void PanelValueStore::StoreInteger(const char* Name, std::int32_t Value, bool IsDefault)
{
    // Returning here skips both the write and the deletion, so values read back inside a ReadScope
    // are never written again or removed.
    if (!writable_)
        return;
    if (IsDefault)
        remove(Name);
    else if (!ombrix::RegistryKey(key_).writeInteger(ValueName(Name), Value))
        warn("store", ValueName(Name));
}

void PanelValueStore::StoreBool(const char* Name, bool Value, bool IsDefault)
{
    // The Boolean is written through the integer path, so ReadBool and ReadInteger both read it
    // back.
    StoreInteger(Name, Value ? 1 : 0, IsDefault);
}

void PanelValueStore::StoreString(const char* Name, const QString& Value)
{
    if (!writable_)
        return;
    // String settings have no IsDefault flag: an empty text counts as the default, so it deletes
    // the value instead of writing it.
    if (Value.isEmpty())
        remove(Name);
    else if (!ombrix::RegistryKey(key_).writeString(ValueName(Name), Value))
        warn("store", ValueName(Name));
}

void PanelValueStore::StoreBinary(const char* Name, const QByteArray& Value, bool IsDefault)
{
    if (!writable_)
        return;
    if (IsDefault)
        remove(Name);
    else if (!ombrix::RegistryKey(key_).writeBinary(ValueName(Name), Value))
        warn("store", ValueName(Name));
}

void PanelValueStore::remove(const char* name)
{
    ombrix::RegistryKey key(key_);
    const QString value = ValueName(name);
    // A value that was never stored has kind None and is skipped, so resetting an unstored setting
    // to its default logs no failed delete.
    if (key.kind(value) != ombrix::RegistryKind::None && !key.deleteValue(value))
        warn("delete", value);
}

bool PanelValueStore::KeyExists() const
{
    return ombrix::RegistryKey(key_).exists();
}

bool PanelValueStore::Has(const char* Name) const
{
    return ombrix::RegistryKey(key_).kind(ValueName(Name)) != ombrix::RegistryKind::None;
}

std::optional<std::int32_t> PanelValueStore::ReadInteger(const char* Name) const
{
    return ombrix::RegistryKey(key_).readInteger(ValueName(Name));
}

std::optional<bool> PanelValueStore::ReadBool(const char* Name) const
{
    // Any integer other than 0 reads as true, so a stored 2 gives true.
    if (const auto v = ReadInteger(Name))
        return *v != 0;
    return std::nullopt;
}

std::optional<std::uint8_t> PanelValueStore::ReadByte(const char* Name) const
{
    // An out-of-range integer gives nothing rather than being truncated: 300 and -1 both read as
    // empty, not as 44 or 255.
    if (const auto v = ReadInteger(Name); v && *v >= 0 && *v <= 255)
        return std::uint8_t(*v);
    return std::nullopt;
}

std::optional<QString> PanelValueStore::ReadString(const char* Name) const
{
    return ombrix::RegistryKey(key_).readString(ValueName(Name));
}

std::optional<QByteArray> PanelValueStore::ReadBinary(const char* Name) const
{
    return ombrix::RegistryKey(key_).readBinary(ValueName(Name));
}
