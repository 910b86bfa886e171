// The ".shp" file dialogs of the clock; the reading and writing itself is in TClock.cpp.
#include "page/objects/TClock.h"

#include "medialib/settings/DialogFolders.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {

const QString ShapeFilter = QStringLiteral("Clock Hand (*.shp)");

} // namespace

// Asks for a file only when saveAs is set or the clock has no HandFile yet; otherwise it saves
// straight to HandFile. Cancelling, or accepting with no file selected, returns false without
// writing. A chosen file's folder is remembered under HandDialog before SaveShapeToFile runs.
bool TClock::SaveShape(bool saveAs, QWidget* parent)
{
    QString fileName = HandFile;
    if (saveAs || fileName.isEmpty()) {
        QFileDialog dialog(parent);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(ShapeFilter);
        dialog.setDefaultSuffix(QStringLiteral("shp"));
        // The dialog opens beside the current shape file, with its name preselected, only while
        // that file still exists; otherwise it opens in the folder remembered for HandDialog.
        if (!HandFile.isEmpty() && QFileInfo::exists(HandFile)) {
            dialog.setDirectory(QFileInfo(HandFile).absolutePath());
            dialog.selectFile(QFileInfo(HandFile).fileName());
        } else {
            dialog.setDirectory(ombrix::dialogStartFolder(HandDialog));
        }
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        fileName = dialog.selectedFiles().constFirst();
        ombrix::rememberDialogFolder(HandDialog, fileName);
    }
    return SaveShapeToFile(fileName);
}

// Always asks for a file, starting in the current shape file's folder if that file exists. The
// folder is remembered before LoadShapeFromFile runs, so it is kept even when the load fails.
bool TClock::LoadShape(QWidget* parent)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(ShapeFilter);
    dialog.setDefaultSuffix(QStringLiteral("shp"));
    dialog.setDirectory(!HandFile.isEmpty() && QFileInfo::exists(HandFile) ? QFileInfo(HandFile).absolutePath()
                                                                           : ombrix::dialogStartFolder(HandDialog));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    ombrix::rememberDialogFolder(HandDialog, dialog.selectedFiles().constFirst());
    return LoadShapeFromFile(dialog.selectedFiles().constFirst());
}
