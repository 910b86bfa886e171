// The settings registry as the programs use it: one object opens one key under the machine root
// ("\Software\Ombrix\Editor") and reads and writes its typed values.
//
// A key starting with "\" is taken from the root; any other key is relative to the key that is
// open, or to the root when none is. Reads report a missing value, or one of another kind, as an
// empty optional; writes and deletes report failure as false and never throw.
#pragma once

#include "platform/system/Registry.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class TNtRegistry {
public:
    // The access mask that grants everything on a key.
    static constexpr quint32 FullKeyAccess = 0xF003F;

    TNtRegistry() = default;
    ~TNtRegistry() = default;
    TNtRegistry(const TNtRegistry&) = delete;
    TNtRegistry& operator=(const TNtRegistry&) = delete;

    // Opens the key when it exists; otherwise creates it first when CanCreate.
    bool OpenKey(const QString& Key, bool CanCreate);
    // Opens an existing key; writes through this object then fail.
    bool OpenKeyReadOnly(const QString& Key);
    void CloseKey();
    // Path of the open key without a leading "\"; empty when none is open.
    QString CurrentPath() const { return currentPath_; }

    // Settings files are created private to the user who owns them, so there is no access list
    // to widen for other users: these keep their place in the start-up sequence, change nothing,
    // and succeed when the key exists.
    bool OpenKeyAllAccess(const QString& Key);
    bool SetKeyAccessMask(const QString& Key, quint32 Mask);

    bool KeyExists(const QString& Key) const;
    // Deletes the key with its values and subkeys.
    bool DeleteKey(const QString& Key);
    // Copies OldName with its values and subkeys to NewName, which must not exist yet, then
    // deletes OldName when Delete is set and the copy succeeded.
    bool MoveKey(const QString& OldName, const QString& NewName, bool Delete);
    QStringList GetKeyNames() const;
    bool HasSubKeys() const { return !GetKeyNames().isEmpty(); }

    QStringList GetValueNames() const;
    bool ValueExists(const QString& Name) const;
    ombrix::RegistryKind GetDataType(const QString& Name) const;

    std::optional<QString> ReadString(const QString& Name) const;
    std::optional<qint32> ReadInteger(const QString& Name) const;
    std::optional<bool> ReadBool(const QString& Name) const; // an integer value, true when not 0
    std::optional<QByteArray> ReadBinaryData(const QString& Name) const;

    bool WriteString(const QString& Name, const QString& Value);
    bool WriteInteger(const QString& Name, qint32 Value);
    bool WriteBool(const QString& Name, bool Value); // as the integer 1 or 0
    bool WriteBinaryData(const QString& Name, const QByteArray& Value);
    bool DeleteValue(const QString& Name);

private:
    QString resolve(const QString& Key) const;
    bool writable() const { return open_ && !readOnly_; }

    QString currentPath_;
    bool open_ = false;
    bool readOnly_ = false;
};

namespace ombrix {

// Run once at every program's start: makes sure "\Software\Ombrix" exists.
bool initRegistry();

} // namespace ombrix
