// The per-user runtime folder when the session did not name one. Without XDG_RUNTIME_DIR, Qt
// prints a warning at every start and each library picks a folder of its own; a program calls
// useRuntimeDirectory() first thing, so everything it starts agrees on one private folder.
#pragma once

#include <QString>

namespace ombrix {

// /tmp/runtime-<uid>: the folder used when XDG_RUNTIME_DIR is unset or empty.
QString fallbackRuntimeDirectory();

// Makes the fallback folder (0700) when it is missing and checks that it is a real directory of
// ours that nobody else can enter. Returns it with no trailing '/', or an empty string when it
// cannot be used (then the caller has no safe private folder).
QString makeFallbackRuntimeDirectory();

// When XDG_RUNTIME_DIR is unset or empty, points it at makeFallbackRuntimeDirectory() for this
// process and its children. A usable XDG_RUNTIME_DIR is never changed. Returns the folder in use,
// or an empty string when none could be made (the variable then stays unset).
QString useRuntimeDirectory();

// $XDG_RUNTIME_DIR/Name/ (the fallback folder's when XDG_RUNTIME_DIR is unset), made 0700 when
// missing. The result ends with '/'. Empty when Name is no plain file name, or the folder cannot
// be made or is not safe to use: not a directory of our own, or open to the group or others.
QString privateRuntimeFolder(const QByteArray& Name);

} // namespace ombrix
