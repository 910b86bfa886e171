// One named member of a zip archive held in memory: enough to read the XML parts of office
// documents. Stored and deflated members only; no zip64, no encryption.
#pragma once

#include <QByteArray>
#include <QString>

namespace ombrix {

// Members larger than this once inflated are refused: a document part never is, a zip bomb is.
inline constexpr qsizetype MaxZipEntryBytes = 64 * 1024 * 1024;

// False when the archive is damaged, the member is missing, or it cannot be inflated whole.
bool ReadZipEntry(const QByteArray& archive, const QString& name, QByteArray& contents);

} // namespace ombrix
