// Where unsaved work goes when a program must end without asking about it (a stop signal, the end
// of the session): a recovery copy beside its file, never the file itself, so the last saved
// version stays as it was and the operator chooses later which one to keep.
#pragma once

#include <QString>

namespace ombrix {

// A free name for the recovery copy of File: "<name>.recovery.<ext>" beside it, or
// "<name>.recovery-2.<ext>" up to MaxRecoveryCopies when those are taken (an older copy is never
// replaced). A file without a name (never saved) takes Untitled as its name in Folder. Empty when
// every name is taken.
QString recoveryCopyPath(const QString& File, const QString& Folder, const QString& Untitled);

inline constexpr int MaxRecoveryCopies = 99;

} // namespace ombrix
