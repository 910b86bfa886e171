// Typed registry reads and writes with defaults.
#include "medialib/settings/RegistryValues.h"

#include "medialib/settings/NtRegistry.h"

namespace {

// Binary data read as text: UTF-16 LE units, an odd last byte dropped, one final zero unit
// (the terminator a string written as binary carries) removed.
QString binaryAsText(const QByteArray& bytes)
{
    // Seven bytes give three units: the odd last byte is dropped.
    const qsizetype units = bytes.size() / 2;
    // Leaving the text uninitialized is fine because the loop below writes every unit.
    QString text(units, Qt::Uninitialized);
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    for (qsizetype i = 0; i < units; ++i)
        text[i] = QChar(char16_t(b[2 * i] | (b[2 * i + 1] << 8)));
    // Only one trailing zero is removed, so "AB" followed by two zero units keeps one of them.
    if (text.endsWith(QChar(u'\0')))
        text.chop(1);
    return text;
}

std::optional<QString> readString(const QString& Key, const QString& Name)
{
    TNtRegistry registry;
    // The leading "\" makes TNtRegistry resolve Key from the root and not from an open key.
    // Opening read-only never creates a missing key.
    if (!registry.OpenKeyReadOnly(QStringLiteral("\\") + Key))
        return std::nullopt;
    return registry.ReadString(Name);
}

void writeValue(const QString& Key, auto write)
{
    TNtRegistry registry;
    // CanCreate is true, so a missing key is created first. If the open fails, the write is
    // silently skipped.
    if (registry.OpenKey(QStringLiteral("\\") + Key, true))
        write(registry);
}

} // namespace

namespace ombrix {

std::optional<qint32> readRegistryInteger(const QString& Key, const QString& Name)
{
    TNtRegistry registry;
    if (!registry.OpenKeyReadOnly(QStringLiteral("\\") + Key))
        return std::nullopt;
    return registry.ReadInteger(Name);
}

} // namespace ombrix

QString ReadRegistryWideString(const QString& Key, const QString& Name, const QString& Default)
{
    TNtRegistry registry;
    if (!registry.OpenKeyReadOnly(QStringLiteral("\\") + Key))
        return Default;
    // The kind is checked first so that binary data can be decoded as text. An integer value, or a
    // missing one, gives Default.
    switch (registry.GetDataType(Name)) {
    case ombrix::RegistryKind::String:
        return registry.ReadString(Name).value_or(Default);
    case ombrix::RegistryKind::Binary:
        if (const auto bytes = registry.ReadBinaryData(Name))
            return binaryAsText(*bytes);
        return Default;
    default:
        return Default;
    }
}

void WriteRegistryWideString(const QString& Key, const QString& Name, const QString& Value)
{
    TNtRegistry registry;
    // CanCreate is false, so a missing key means nothing is written, unlike WriteRegistryValue.
    if (registry.OpenKey(QStringLiteral("\\") + Key, false))
        registry.WriteString(Name, Value);
}

qint32 ReadRegistryValue(const QString& Key, const QString& Name, qint32 Default)
{
    return ombrix::readRegistryInteger(Key, Name).value_or(Default);
}

bool ReadRegistryValue(const QString& Key, const QString& Name, bool Default)
{
    const std::optional<qint32> value = ombrix::readRegistryInteger(Key, Name);
    // Only a missing value falls back to Default. Any integer other than 0, such as 5, reads as
    // true.
    return value ? *value != 0 : Default;
}

QString ReadRegistryValue(const QString& Key, const QString& Name, const QString& Default)
{
    return readString(Key, Name).value_or(Default);
}

QString ReadRegistryValue(const QString& Key, const QString& Name, const char* Default)
{
    // Without this overload, a string literal default would convert to bool before QString, and an
    // integer would be read instead of a string.
    return ReadRegistryValue(Key, Name, QString::fromUtf8(Default));
}

QString ReadRegistryValue(const QString& Key, const QString& Name, const ombrix::WideString& Default)
{
    return ReadRegistryWideString(Key, Name, Default.text);
}

void WriteRegistryValue(const QString& Key, const QString& Name, qint32 Value)
{
    writeValue(Key, [&](TNtRegistry& registry) { registry.WriteInteger(Name, Value); });
}

void WriteRegistryValue(const QString& Key, const QString& Name, bool Value)
{
    writeValue(Key, [&](TNtRegistry& registry) { registry.WriteBool(Name, Value); });
}

void WriteRegistryValue(const QString& Key, const QString& Name, const QString& Value)
{
    writeValue(Key, [&](TNtRegistry& registry) { registry.WriteString(Name, Value); });
}

void WriteRegistryValue(const QString& Key, const QString& Name, const char* Value)
{
    WriteRegistryValue(Key, Name, QString::fromUtf8(Value));
}

void WriteRegistryValue(const QString& Key, const QString& Name, const ombrix::WideString& Value)
{
    WriteRegistryWideString(Key, Name, Value.text);
}

void DeleteRegistryValue(const QString& Key, const QString& Name)
{
    TNtRegistry registry;
    // A missing key or a missing value makes this call do nothing. DeleteValue is only reached
    // when both exist.
    if (registry.OpenKey(QStringLiteral("\\") + Key, false) && registry.ValueExists(Name))
        registry.DeleteValue(Name);
}
