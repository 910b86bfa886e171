// The ".Layer" project: which page file each of the layer panels (one per program layer) holds. An XML document
// written as UTF-16 little endian with a byte-order mark:
//
//   <?xml version="1.0" encoding="UTF-16"?>
//   <Application Name="Ombrix Editor" Version="5.0">
//       <Layer Index="2">
//           <FileName>/pages/news.pgw</FileName>
//       </Layer>
//   </Application>
//
// The reader also takes UTF-8 (with or without a mark), since projects are edited by hand.
#pragma once

#include "medialib/layers/ProgramLayers.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace editor {

class LayerProject {
public:
    static constexpr int LayerCount = ProgramLayers::Count;
    static constexpr const char* ApplicationName = "Ombrix Editor";
    static constexpr const char* Version = "5.0";
    // A project is a few hundred bytes; anything near this is not one of ours.
    static constexpr qint64 MaxFileBytes = 1024 * 1024;
    // A path longer than any file system takes is a damaged entry, not a file.
    static constexpr int MaxPathChars = 4096;

    struct Entry {
        int Index = 0;          // the panel: its program layer
        QString FileName;
        bool operator==(const Entry&) const = default;
    };

    // The document for Entries (panel order as given; entries with an index that names no program layer or an
    // empty name are left out).
    static QByteArray Build(const std::vector<Entry>& Entries);
    // Writes Build(Entries) through a temporary file renamed over FileName once complete, so a
    // failed write never leaves half a project. False with the reason in Error.
    static bool Save(const QString& FileName, const std::vector<Entry>& Entries, QString* Error);

    // The panels' files of a document, in document order (a later entry for a panel wins when
    // applied in order). False, with nothing in Entries, when the document cannot be parsed or its
    // root is not "Application" with Name "Ombrix Editor". A "Layer" whose Index is not a program
    // layer's number, and a "FileName" that is empty or longer than MaxPathChars, is skipped.
    static bool Parse(const QByteArray& Document, std::vector<Entry>& Entries);
    // Parse of the file; false also for a missing, unreadable or oversized file.
    static bool Load(const QString& FileName, std::vector<Entry>& Entries);
};

} // namespace editor
