// The page file (".pgw"): a 16-byte text header, the payload length and one page stream. The
// page file object owns one page and its file name and offers open, save, save as and the prompt
// to save changes; a successful save asks a running playout program to redraw its thumbnails.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class TTitle;
class TMemoryLayer;
class TNewFontDialog;
class TLayeredImage;

namespace PageFile {
constexpr char Header10[] = "Ombrix Page v1.0";
constexpr char Header11[] = "Ombrix Page v1.1";
constexpr int HeaderSize = 16;
// The page file image of a page stream.
QByteArray Build(const QByteArray& payload, bool wideScreen);
// The largest page file read. The biggest sample page (the roll written by make_samples) is
// 1,993 bytes, and real pages stay far below the cap: a page's size is its objects (a 32-byte
// header each, plus a file name or a small clock, rectangle or field record) and its letters
// (about 140 bytes each with the style record every letter carries: the sample's 14 letters
// take 1,969 bytes), so even a credit roll of 100,000 letters is about 14 MB. The cap is more
// than four times that; a file above it is no page anyone made, and reading it whole would hold
// the reader for seconds and take its size again in memory.
constexpr qint64 MaxFileBytes = 64 * 1024 * 1024;
// The payload of a page file image; false for a wrong or short header, a zero length or a
// payload shorter than its length.
bool Payload(const QByteArray& file, QByteArray& payload);
} // namespace PageFile

class TFailas {
public:
    TFailas(TNewFontDialog* FontDialog = nullptr, TLayeredImage* Image = nullptr, TMemoryLayer* Layer = nullptr);
    ~TFailas();
    TFailas(const TFailas&) = delete;
    TFailas& operator=(const TFailas&) = delete;

    bool GetWideScreen() const;
    void SetWideScreen(bool on);
    void SetFileName(const QString& Name) { FileName = Name; }

    // Reads a page file into the page. A missing, unreadable or damaged file, or one larger than
    // PageFile::MaxFileBytes (refused before it is read), gives false and leaves the page and its
    // modified mark as they were.
    bool LoadPage(const QString& FileName);
    // Writes the page through a temporary file in the target folder, renamed over the old file
    // only once complete; on any failure the old file stays and a message says why.
    bool SavePage(const QString& FileName);
    bool Save();
    bool SaveAs();
    bool Open(const QString& FileName, bool ShowDialog);
    bool AskSaveChanges();
    // Writes the page, changed or not, into a recovery copy beside its file (ombrix::recoveryCopyPath;
    // a page never saved goes to the folder the page dialogs start in): for unsaved work when the
    // program must end without asking. The file name and the modified mark stay. Returns the
    // copy's path; empty, with the reason in LastError, when it could not be written.
    QString KeepRecoveryCopy();

    // The text of the last failure of LoadPage or SavePage.
    const QString& LastError() const { return lastError_; }
    // Off: failures are only kept in LastError (programs without a screen, tests).
    bool ShowMessages = true;

    QString FileName;
    std::unique_ptr<TTitle> Title;

private:
    void showError(const QString& text, const QString& caption);

    QString lastError_;
};
