// The registry side of a panel's settings, shared by the playout program's page panels and the
// editor's layer panels: every panel keeps its values in one key, each named by the setting
// followed by the panel's index ("FileName2" for panel 2). Only what differs from a default is
// kept: a value back at its default is deleted rather than written.
//
// While a panel reads its own values back, writing is off (they are stored already). ReadScope
// turns it back on however the reading ends, so a reading cut short by a damaged value or a
// failing side effect never leaves the panel unable to store its later changes.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

class PanelValueStore {
public:
    // Key: the full registry key of the panel's values; Index: the suffix of every value name.
    PanelValueStore(const QString& Key, const QString& Index);

    const QString& Key() const { return key_; }
    const QString& Index() const { return index_; }
    void SetIndex(const QString& Index) { index_ = Index; }
    QString ValueName(const char* Name) const;

    bool Writable() const { return writable_; }
    void SetWritable(bool Writable) { writable_ = Writable; }

    // While writable: deleted when IsDefault, else written. Failures are logged and otherwise
    // ignored: the panel keeps its value in memory and the next change writes again.
    void StoreInteger(const char* Name, std::int32_t Value, bool IsDefault);
    void StoreBool(const char* Name, bool Value, bool IsDefault);
    // An empty text is the default of every string setting.
    void StoreString(const char* Name, const QString& Value);
    void StoreBinary(const char* Name, const QByteArray& Value, bool IsDefault);

    // The panel's stored values: nothing when absent or of another kind. A Boolean is any
    // integer (0 false); a byte is an integer 0..255 only.
    bool KeyExists() const;
    bool Has(const char* Name) const;
    std::optional<std::int32_t> ReadInteger(const char* Name) const;
    std::optional<bool> ReadBool(const char* Name) const;
    std::optional<std::uint8_t> ReadByte(const char* Name) const;
    std::optional<QString> ReadString(const char* Name) const;
    std::optional<QByteArray> ReadBinary(const char* Name) const;

    // Writing off for as long as the scope lives, then on again (also when the reading throws).
    class ReadScope {
    public:
        explicit ReadScope(PanelValueStore& Store) : store_(Store) { store_.writable_ = false; }
        ~ReadScope() { store_.writable_ = true; }
        ReadScope(const ReadScope&) = delete;
        ReadScope& operator=(const ReadScope&) = delete;

    private:
        PanelValueStore& store_;
    };

private:
    void remove(const char* name);
    void warn(const char* what, const QString& value) const;

    QString key_;
    QString index_;
    bool writable_ = true;
};
