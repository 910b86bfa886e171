/*
 * Loads and saves page files and runs the file dialogs around them. PageFile frames a payload as a
 * fixed-size header chosen by the wide-screen flag, then a 32-bit length, then the payload.
 * TFailas owns the TTitle that produces and consumes that payload. Loading caps the file size,
 * unwraps the frame and hands the payload to the title; saving serializes the title, checks free
 * space and writes the whole file. lastError_ keeps the text of the last failure, and ShowMessages
 * decides whether failures are also shown in a message form.
 */
#include "page/model/TFailas.h"

#include "medialib/layers/TMemoryLayer.h"
#include "medialib/forms/TMessageForm.h"
#include "medialib/settings/DialogFolders.h"
#include "page/io/ByteStream.h"
#include "page/model/TTitle.h"
#include "platform/ipc/MessageBus.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/system/RecoveryCopy.h"
#include "platform/system/WholeFile.h"
#include "platform/system/Registry.h"
#include "platform/system/WindowsPath.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>
#include <utility>

#include <sys/statvfs.h>

namespace {

const QString Filter = QStringLiteral("Ombrix Page (*.pgw)");

// Free bytes on the file system that holds folder; -1 when it cannot be told.
qint64 freeSpace(const QString& folder)
{
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(folder).constData(), &info) != 0)
        return -1;
    // Free space is the blocks available to unprivileged users times the fragment size.
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

// The name the page dialogs keep their folder under (DialogFolders.h).
const QString PageDialog = QStringLiteral("Page");

void configure(QFileDialog& dialog, const QString& current)
{
    dialog.setDefaultSuffix(QStringLiteral("pgw"));
    dialog.setNameFilter(Filter);
    dialog.setSizeGripEnabled(true);
    dialog.setOption(QFileDialog::ReadOnly, false);
    // The folder of the page being edited, with the page picked in it.
    const QString local = ombrix::localPathFromStored(current);
    if (!local.isEmpty() && QFileInfo::exists(local)) {
        const QFileInfo page(local);
        dialog.setDirectory(page.absolutePath());
        dialog.selectFile(page.fileName());
    } else {
        dialog.setDirectory(ombrix::dialogStartFolder(PageDialog));
    }
}

// The dialog's answer, remembered as the folder the next dialog starts in.
QString chosenFile(const QFileDialog& dialog)
{
    // Callers check that selectedFiles is not empty before calling this.
    const QString name = dialog.selectedFiles().constFirst();
    ombrix::rememberDialogFolder(PageDialog, name);
    return name;
}

} // namespace

QByteArray PageFile::Build(const QByteArray& payload, bool wideScreen)
{
    // The header is copied at HeaderSize bytes, and the writer appends the length and the payload
    // after it.
    QByteArray file(wideScreen ? Header11 : Header10, HeaderSize);
    ByteWriter w(file);
    w.U32(std::uint32_t(payload.size()));
    w.Bytes(payload);
    return file;
}

bool PageFile::Payload(const QByteArray& file, QByteArray& payload)
{
    ByteReader r(file);
    QByteArray header;
    std::uint32_t length = 0;
    if (!r.Bytes(HeaderSize, header) || (header != Header10 && header != Header11))
        return false;
    // A zero length is refused, and any bytes after the payload are ignored.
    return r.U32(length) && length != 0 && r.Bytes(length, payload);
}

TFailas::TFailas(TNewFontDialog* FontDialog, TLayeredImage* Image, TMemoryLayer* Layer)
    : Title(std::make_unique<TTitle>(Layer, FontDialog, Image))
{
    // Without an output layer, the title keeps its own wide-screen setting.
    if (Title->OutputLayer)
        Title->SetWideScreen(Title->OutputLayer->GetAspectRatio() != 0);
}

TFailas::~TFailas() = default;

bool TFailas::GetWideScreen() const
{
    return Title->WideScreen();
}

void TFailas::SetWideScreen(bool on)
{
    Title->SetWideScreen(on);
}

void TFailas::showError(const QString& text, const QString& caption)
{
    lastError_ = text;
    if (ShowMessages)
        ShowMessageForm(text, mbOk, caption);
}

// Name is stored in FileName as given; only file access uses its local form.
bool TFailas::LoadPage(const QString& Name)
{
    const QString path = ombrix::localPathFromStored(Name);
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        lastError_ = QStringLiteral("File not found: ") + Name;
        return false;
    }
    const qint64 size = QFileInfo(path).size();
    // The size is checked before anything is read, so an oversized file is refused without
    // allocating for it.
    if (size > PageFile::MaxFileBytes) {
        lastError_ = QStringLiteral("Not a page file: %1 is %2 MB, larger than any page")
                         .arg(Name)
                         .arg(size / (1024 * 1024));
        return false;
    }
    QFile file(path);
    QByteArray image;
    if (file.open(QIODevice::ReadOnly)) {
        // The file may have grown since its size was looked at: never read past the cap.
        image = file.read(std::min(size, PageFile::MaxFileBytes) + 1);
        if (image.size() > PageFile::MaxFileBytes) {
            lastError_ = QStringLiteral("Not a page file: %1 is larger than any page").arg(Name);
            return false;
        }
    }
    // When the open fails, image stays empty and the payload check below fails as well. The
    // disk-error text in lastError_ is then kept, because the file reports an error.
    if (!file.isOpen() || file.error() != QFileDevice::NoError)
        showError(QStringLiteral("Disk read error !"), QStringLiteral("Warning"));
    QByteArray payload;
    if (!PageFile::Payload(image, payload) || !Title->LoadFromStream(payload)) {
        if (lastError_.isEmpty() || file.error() == QFileDevice::NoError)
            lastError_ = QStringLiteral("Not a page file or the file is damaged: ") + Name;
        return false;
    }
    // Editing state is reset for the new page: no current character and no unsaved changes.
    FileName = Name;
    Title->FindFont();
    Title->CurrentChar = nullptr;
    Title->Modified = false;
    lastError_.clear();
    return true;
}

bool TFailas::SavePage(const QString& Name)
{
    QByteArray payload;
    Title->SaveToStream(payload);
    const QByteArray image = PageFile::Build(payload, Title->WideScreen());

    const QString path = QFileInfo(ombrix::localPathFromStored(Name)).absoluteFilePath();
    const QString folder = QFileInfo(path).absolutePath();
    // A temporary file of the same size sits beside the old one until the rename.
    const qint64 free = freeSpace(folder);
    // A failed statvfs gives -1, which is below any image size, so the save is refused in that
    // case too.
    if (free < image.size()) {
        showError(QStringLiteral("The disk is full trying to write to ") + folder + QStringLiteral(".") +
                      QChar(13) + QStringLiteral("Free some space on this drive, or save the title on another disk."),
                  QStringLiteral("Error"));
        return false;
    }
    if (const QString error = ombrix::writeFileWhole(path, image); !error.isEmpty()) {
        showError(QStringLiteral("Cannot save %1: %2").arg(path, error), QStringLiteral("Error"));
        return false;
    }
    if (ombrix::NamedMutex::exists(QStringLiteral("OmbrixTHM")))
        ombrix::MessageBus::PostBroadcast(QStringLiteral("RedrawTHM"), 0, 0);
    Title->Modified = false;
    lastError_.clear();
    return true;
}

QString TFailas::KeepRecoveryCopy()
{
    const QString path =
        ombrix::recoveryCopyPath(ombrix::localPathFromStored(FileName), ombrix::dialogStartFolder(PageDialog),
                                 QStringLiteral("Untitled.pgw"));
    if (path.isEmpty()) {
        lastError_ = QStringLiteral("every recovery copy's name beside %1 is taken").arg(FileName);
        return {};
    }
    // SavePage clears Modified and may show messages, so both are restored afterward. The copy
    // therefore leaves the page's unsaved state and message setting as they were. FileName still
    // names the page's own file, since SavePage does not change it.
    const bool modified = Title->Modified;
    const bool show = std::exchange(ShowMessages, false);
    const bool written = SavePage(path);
    ShowMessages = show;
    Title->Modified = modified;
    return written ? path : QString();
}

bool TFailas::Save()
{
    // A page that was never saved has no name, so it goes through the dialog.
    return FileName.isEmpty() ? SaveAs() : SavePage(FileName);
}

bool TFailas::SaveAs()
{
    QFileDialog dialog;
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    configure(dialog, FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    const QString name = chosenFile(dialog);
    // FileName changes only after the save has succeeded.
    if (!SavePage(name))
        return false;
    FileName = name;
    return true;
}

bool TFailas::Open(const QString& Name, bool ShowDialog)
{
    QString name = Name;
    if (ShowDialog) {
        QFileDialog dialog;
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        configure(dialog, name);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        name = chosenFile(dialog);
    }
    if (name.isEmpty())
        return false;
    // A name that no longer exists clears FileName without setting an error text.
    if (!QFileInfo::exists(ombrix::localPathFromStored(name))) {
        FileName.clear();
        return false;
    }
    if (LoadPage(name)) {
        FileName = name;
        return true;
    }
    // After a failed load FileName is cleared, and lastError_ holds the reason.
    FileName.clear();
    return false;
}

bool TFailas::AskSaveChanges()
{
    if (!Title->Modified)
        return true;
    const QString shown = QFileInfo(FileName).fileName();
    // True lets the caller go on: no changes, No, or a save that succeeded. Cancel or a closed
    // form gives false.
    switch (ShowMessageForm(QStringLiteral("Save changes to ") + shown + QStringLiteral(" ?"), mbYesNoCancel,
                            QStringLiteral("Warning"))) {
    case mrYes: return Save();
    case mrNo: return true;
    default: return false;
    }
}
