// The set-up XML that carries single stores of panels between installations:
//     <Application Name="Ombrix Air Setup" Version="1.0"><Setup>
//         <Sheet Name="caption"><Title Index="n">...</Title>...</Sheet>...
//     </Setup></Application>
// Files come from other machines, so the reader checks the whole file before anything is built
// from it: every number a panel would take must be in its range, and a file that fails anywhere
// is refused whole. The writer saves through a temporary file, so a failed save leaves the old
// file as it was.
#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

class TPanelSettings;

namespace SetupXml {

constexpr const char* ApplicationName = "Ombrix Air Setup";
constexpr const char* FileFilter = "Ombrix Air Setup File (*.xml)";
constexpr qint64 MaxFileBytes = 16 * 1024 * 1024;
constexpr int MaxSheets = 100;
constexpr int PanelsPerSheet = 25;

struct Sheet {
    std::optional<QString> Name;
    // The "Title" elements, each checked; they keep their document alive.
    QList<QDomElement> Titles;
};

struct LoadResult {
    enum class Status {
        Loaded, // Sheets holds every "Sheet" (possibly none)
        Missing, // no such file: nothing to say
        Invalid, // not XML, or a value out of range; Error says where
        Unnamed, // the root has no "Name": refused without a message
        Incompatible, // another program's file
    };
    Status status = Status::Missing;
    QString Error; // the text for the "Warning" box; empty for Missing and Unnamed
    std::vector<Sheet> Sheets;
    bool ok() const { return status == Status::Loaded; }
};

LoadResult Read(const QByteArray& Bytes);
LoadResult Load(const QString& FileName);

// The place of a panel on its store tab, from its Index (1 when it is not a number).
int IndexOf(const QDomElement& Title);

// The document of one store: its caption and its panels in order.
QByteArray Write(const QString& SheetName, const std::vector<const TPanelSettings*>& Panels);
// Writes the document atomically; false with Error set on failure.
bool Save(const QString& FileName, const QString& SheetName, const std::vector<const TPanelSettings*>& Panels,
    QString* Error = nullptr);

} // namespace SetupXml
