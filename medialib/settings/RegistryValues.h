// One-call typed access to a registry value, with a default: the type of the default decides the
// kind of value read or written (an integer, a Boolean stored as the integer 1 or 0, an ANSI
// string, or a wide string). A read that fails for any reason gives the default; a failed write
// is ignored.
//
//     bool mirror = ReadRegistryValue(Key, "Mirror", false);
//     QString format = ReadRegistryValue(Key, "Format", "0");            // a string value
//     QString device = ReadRegistryValue(Key, "VideoDeviceName", WideString{first});
#pragma once

#include <QString>

#include <concepts>
#include <optional>

namespace ombrix {

// Marks a value as a wide string: read also from binary data, written only into a key that exists.
struct WideString {
    QString text;
};

template <typename T>
concept RegistryInteger = std::integral<T> && !std::same_as<T, bool>;

// The integer value, or nothing when the key, the value or an integer of that name is missing.
std::optional<qint32> readRegistryInteger(const QString& Key, const QString& Name);

} // namespace ombrix

// The value as text when it is a string or binary data (binary bytes as UTF-16 LE, without a
// final zero character); Default otherwise.
QString ReadRegistryWideString(const QString& Key, const QString& Name, const QString& Default);
// Stores Value as a string, only when Key already exists.
void WriteRegistryWideString(const QString& Key, const QString& Name, const QString& Value);

qint32 ReadRegistryValue(const QString& Key, const QString& Name, qint32 Default);
bool ReadRegistryValue(const QString& Key, const QString& Name, bool Default);
QString ReadRegistryValue(const QString& Key, const QString& Name, const QString& Default);
QString ReadRegistryValue(const QString& Key, const QString& Name, const char* Default);
QString ReadRegistryValue(const QString& Key, const QString& Name, const ombrix::WideString& Default);

// Byte, word and unsigned defaults read the 32-bit integer and keep its low bits.
template <ombrix::RegistryInteger T>
T ReadRegistryValue(const QString& Key, const QString& Name, T Default)
{
    const std::optional<qint32> value = ombrix::readRegistryInteger(Key, Name);
    return value ? static_cast<T>(*value) : Default;
}

// A fractional default has no registry kind; without this it would quietly read as a Boolean.
template <std::floating_point T>
T ReadRegistryValue(const QString& Key, const QString& Name, T Default) = delete;

// Writes create the key when it is missing (wide strings excepted).
void WriteRegistryValue(const QString& Key, const QString& Name, qint32 Value);
void WriteRegistryValue(const QString& Key, const QString& Name, bool Value);
void WriteRegistryValue(const QString& Key, const QString& Name, const QString& Value);
void WriteRegistryValue(const QString& Key, const QString& Name, const char* Value);
void WriteRegistryValue(const QString& Key, const QString& Name, const ombrix::WideString& Value);

template <ombrix::RegistryInteger T>
void WriteRegistryValue(const QString& Key, const QString& Name, T Value)
{
    WriteRegistryValue(Key, Name, static_cast<qint32>(Value)); // unsigned values keep their bits
}

template <std::floating_point T>
void WriteRegistryValue(const QString& Key, const QString& Name, T Value) = delete;

// Deletes the value when the key and the value exist; never creates the key.
void DeleteRegistryValue(const QString& Key, const QString& Name);
