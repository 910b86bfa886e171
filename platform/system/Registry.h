// The machine-wide settings registry: keys such as "\Software\Ombrix\DecklinkCard" holding named
// string, integer and binary values. Each key is an INI file under the config folder
// (Software/Ombrix/DecklinkCard.ini), its subkeys live in the folder of the same name beside it.
// Key and value names ignore case as the Windows registry does; a name keeps the spelling it was
// first written with. A value written by hand into a file ("KeyerPort=47311") is a string that
// reads as a number where a number is asked for. Files are private to the user (0600, folders 0700), and each write is
// merged into the file under a lock, so processes writing one key at once lose nothing.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace ombrix {

enum class RegistryKind { None, String, Integer, Binary };

class RegistryKey {
public:
    explicit RegistryKey(const QString& key); // refers to the key; never creates it

    static bool exists(const QString& key);
    static bool create(const QString& key); // the key and missing parents; true when it exists afterwards
    static bool remove(const QString& key); // the key, its values and its subkeys
    static QStringList subKeys(const QString& key); // names as first written

    bool exists() const;
    QStringList valueNames() const;
    RegistryKind kind(const QString& name) const; // None when the value is absent
    std::optional<QString> readString(const QString& name) const; // String kind only
    // Integer kind, or a string written by hand without a kind prefix that holds a whole decimal
    // number (blanks around it allowed); such a string that holds none is logged once, with the
    // key, the name and the file, and reads as missing.
    std::optional<qint32> readInteger(const QString& name) const;
    std::optional<QByteArray> readBinary(const QString& name) const; // Binary kind only
    bool writeString(const QString& name, const QString& value); // writes create the key when missing
    bool writeInteger(const QString& name, qint32 value);
    bool writeBinary(const QString& name, const QByteArray& value);
    bool deleteValue(const QString& name);

    const QString& key() const { return key_; }

private:
    QString key_;
};

// Several values of one key changed as one write of its file: they all land, or the file keeps
// every value it had (and the failure is logged). For a program's values at exit, which belong
// together.
class RegistryChange {
public:
    explicit RegistryChange(const QString& key);

    RegistryChange& writeString(const QString& name, const QString& value);
    RegistryChange& writeInteger(const QString& name, qint32 value);
    RegistryChange& writeBinary(const QString& name, const QByteArray& value);
    RegistryChange& deleteValue(const QString& name); // a missing value is no failure here

    // Creates the key when missing. False when a name is invalid or the file was not written.
    bool commit();

private:
    struct Step {
        QString name;
        std::optional<QString> stored; // none: delete
    };
    QString key_;
    QList<Step> steps_;
};

// The config folder in use: $OMBRIX_CONFIG_DIR, else $XDG_CONFIG_HOME/ombrix, else ~/.config/ombrix.
QString registryRoot();

// Grows with every change this process made to the registry: a value kept from it is read again
// when the count moved.
quint64 registryChangeCount();

} // namespace ombrix
