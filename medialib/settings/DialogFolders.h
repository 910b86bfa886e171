// Where a program's file dialogs start. Each dialog has a name and starts in the folder last
// chosen in it, kept across restarts in the program's settings key (subkey "Dialogs", one value a
// dialog); a dialog never used, or whose folder is gone, starts in the show's pages folder, never
// in the folder the program happens to lie in.
//
//     const QString file = QFileDialog::getOpenFileName(this, caption, dialogStartFolder("PlayList"), filter);
//     if (!file.isEmpty())
//         rememberDialogFolder("PlayList", file);
//
// GUI thread only.
#pragma once

#include <QString>

namespace ombrix {

// The program's own settings key ("\Software\Ombrix\Ombrix Air"), set by its main window. Until it
// is set the folders are kept for this run only.
void setDialogFolderKey(const QString& programKey);

// The show's pages folder: "pages" beside the settings folder (the layout of scripts/run's show)
// when it exists, else the user's home folder.
QString showPagesFolder();

// The folder the dialog starts in: the one last chosen in it when that is still a folder, else
// showPagesFolder().
QString dialogStartFolder(const QString& dialog);

// The user chose `chosen` (a file, or a folder for a folder dialog) in the dialog: its folder is
// where the dialog starts next time. An empty or relative answer is ignored.
void rememberDialogFolder(const QString& dialog, const QString& chosen);

} // namespace ombrix
