// Small wide-string helpers the programs share: a growable string list that answers out-of-range
// reads with an empty string, and file tests that take any Unicode name.
#pragma once

#include <QString>
#include <QStringList>

// A plain growable list of strings. Reading past the end gives an empty string instead of failing,
// which callers rely on when they walk lists of unknown length.
class TWideStringList {
public:
    TWideStringList() = default;

    void Clear() { Items.clear(); }
    void Add(const QString& Text) { Items.append(Text); }
    // The string at Index; empty when Index is outside the list.
    QString Get(int Index) const;
    int Count() const { return int(Items.size()); }

    QStringList Items;
};

// True when Name refers to something whose attributes can be read and which is not a directory.
bool FileExistsW(const QString& Name);

// The file's last-write time as 100 ns units since 1601-01-01 UTC (the form stored alongside
// thumbnails and compared between runs). Time is 0 and the result false for a directory, a
// missing file or any other failure.
bool GetWideFileWriteTime(const QString& Name, qint64& Time);
