// Where the main windows of every show this user runs on the desktop lie now. Each show keeps its
// own notes in its settings folder; a second show, with a settings folder of its own, would not
// see the first one's windows there. So each process with a main window also notes its frame in a
// store all shows share, in the user's runtime folder ($XDG_RUNTIME_DIR/ombrix-windows/): one file
// per process, written whole, beside a lock file the process holds while it runs. A note whose
// lock nobody holds was left by a process that has gone: it is ignored and removed.
#pragma once

#include <QRect>
#include <QString>

#include <vector>

namespace ombrix::RunningWindows {

struct Window {
    QString Show; // the settings folder of the show the window belongs to
    QString Program; // the name its program notes it under
    QRect Frame; // its outer frame
};

// The store's folder, ending with '/'; empty when the runtime folder cannot be used.
QString Folder();

// Notes that this process's main window, of Program in the show whose settings folder is Show,
// lies at Frame; replaces this process's earlier note. The note goes when the process ends.
void Note(const QString& Show, const QString& Program, const QRect& Frame);

// Every window noted by a process that still runs, this process's own left out; at most MaxNotes.
std::vector<Window> Noted();
constexpr int MaxNotes = 64;

} // namespace ombrix::RunningWindows
