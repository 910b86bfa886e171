// Paths stored by the Windows programs in pages, playlists and settings ("C:\Ombrix\Page\a.pgw",
// "\\server\share\clip.avi") turned into local paths when a file is opened. The stored text itself
// is kept as it was, so pages move between machines unchanged.
#pragma once

#include <QString>

namespace ombrix {

// Drive letters map to folders through the settings key "\Software\Ombrix\Drives" (value "C" =
// local folder); a letter without an entry maps to $OMBRIX_DRIVE_ROOT, or "/" when that is unset.
// When the exact name does not exist, each component is looked up without regard to case, as
// Windows file systems do. A path with neither a drive letter nor a backslash is already local
// and comes back unchanged.
QString localPathFromStored(const QString& stored);

// Whether a stored name names a file (not a folder) that is there; a blank name names none.
bool storedFileExists(const QString& stored);

} // namespace ombrix
