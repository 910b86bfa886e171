// Page files on disk: every sample page reads and writes back byte for byte; truncated files
// fail and leave the page as it was; saving replaces the old file only when the new one is
// complete. Randomly damaged pages are read and rendered by the render tests.
#include "medialib/media/TAviSource.h"
#include "page/model/TFailas.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"
#include "platform/ipc/MessageBus.h"
#include "platform/ipc/NamedMutex.h"
#include "tests/page/SampleFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include <sys/resource.h>

namespace {

// An unopenable file gives an empty array, so a missing copy fails as a byte mismatch in the test
// rather than here.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Succeeds only when the file opens and every byte is written, so a short write counts as failure.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

class Samples : public SampleFolder {
protected:
    // The page, as a page stream, so a change shows as a difference.
    static QByteArray snapshot(TTitle& page)
    {
        QByteArray s;
        page.SaveToStream(s);
        return s;
    }
};

} // namespace

TEST_F(Samples, EveryPageKindIsThere)
{
    // The sample set must be exactly seven pages, which together have to cover every object kind
    // and page type checked below.
    const QStringList list = pages();
    ASSERT_EQ(list.size(), 7);
    QSet<int> kinds;
    QSet<int> types;
    bool wide = false;
    for (const QString& path : list) {
        TFailas file;
        // Keeps load failures out of message boxes, so they come back only as the return value and
        // LastError.
        file.ShowMessages = false;
        ASSERT_TRUE(file.LoadPage(path)) << qPrintable(path);
        for (TGrafika* o : file.Title->Objects())
            kinds.insert(o->Kind());
        types.insert(file.Title->PageType);
        // A sample counts as wide only by its file header text. A wide page gets the v1.1 header
        // when built.
        wide |= readFile(path).startsWith("Ombrix Page v1.1");
    }
    EXPECT_EQ(kinds, (QSet<int> {gkPicture, gkVideo, gkClock, gkField, gkRoundedRectangle}));
    // Page types 0, 1 and 2 must all occur. The trailer test shows RollPage stored as 1.
    EXPECT_EQ(types, (QSet<int> {0, 1, 2}));
    EXPECT_TRUE(wide);
}

// What the pages name is there: the field page's clip plays three seconds of pictures of the
// video object's size, and the play list takes three sample pages, each with its own effect.
TEST_F(Samples, TheClipAndThePlayListArePlayable)
{
    TFailas field;
    field.ShowMessages = false;
    ASSERT_TRUE(field.LoadPage(dir_->filePath("field.pgw")));
    const QList<TGrafika*> objects = field.Title->Objects();
    const auto video = std::find_if(objects.begin(), objects.end(), [](TGrafika* o) { return o->Kind() == gkVideo; });
    ASSERT_NE(video, objects.end());
    // The object keeps its file name as bytes, so decodeName turns it into a path that can be
    // compared with the sample folder.
    const QString clip = QFile::decodeName((*video)->FileName);
    EXPECT_EQ(clip, dir_->filePath("clip.avi"));
    const std::unique_ptr<TAviSource> source = TAviSource::Create(clip, false, 0, 0, false, false, false, 0, 4);
    ASSERT_TRUE(source);
    // 75 frames over the three seconds the clip plays is 25 frames a second.
    EXPECT_EQ(source->FrameCount(), 75);
    EXPECT_EQ(source->Width(), (*video)->Bounds().width());
    EXPECT_EQ(source->Height(), (*video)->Bounds().height());
    // Buffering finishes before the first frame is taken, so GetNextFrame has a frame to give and
    // returns a non-negative value.
    source->WaitBuffered();
    TBitmap32 frame;
    EXPECT_GE(source->GetNextFrame(&frame), 0);
    EXPECT_EQ(frame.Width(), source->Width());

    QFile list(dir_->filePath("samples.seq"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = list.readAll().split('\n');
    // Splitting three rows that each end in CR LF on '\n' gives the three rows plus an empty piece
    // after the last one, so four pieces.
    ASSERT_EQ(lines.size(), 4) << "three rows, each ended by CR LF";
    QSet<QByteArray> effects;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(lines[i].endsWith('\r'));
        // chopped(1) removes the CR. Cells 0 to 2 are the duration, the page path and the effect
        // name. The fourth cell is only counted.
        const QList<QByteArray> cells = lines[i].chopped(1).split('\t');
        ASSERT_EQ(cells.size(), 4);
        EXPECT_EQ(cells[0], "00:00:03");
        TFailas page;
        page.ShowMessages = false;
        EXPECT_TRUE(page.LoadPage(QFile::decodeName(cells[1])));
        EXPECT_EQ(page.Title->PageType, 0) << "a still page";
        effects.insert(cells[2]);
    }
    EXPECT_EQ(effects, (QSet<QByteArray> {"Cut", "Mosaic", "Wipe In"}));
}

TEST_F(Samples, RoundTripByteForByte)
{
    QTemporaryDir out;
    for (const QString& path : pages()) {
        SCOPED_TRACE(path.toStdString());
        TFailas file;
        file.ShowMessages = false;
        ASSERT_TRUE(file.LoadPage(path));
        // A successful load takes the loaded path as FileName and leaves the page unmodified.
        EXPECT_EQ(file.FileName, path);
        EXPECT_FALSE(file.Title->Modified);
        // The page file does not carry the wide-screen flag: the page keeps its own.
        file.SetWideScreen(readFile(path).startsWith("Ombrix Page v1.1"));
        const QString copy = out.filePath(QFileInfo(path).fileName());
        ASSERT_TRUE(file.SavePage(copy)) << qPrintable(file.LastError());
        // The bytes are compared as hex, so a mismatch prints readably.
        EXPECT_EQ(readFile(copy).toHex(), readFile(path).toHex());
    }
}

TEST_F(Samples, TruncatedFilesAndStreamsFailAndLeaveThePage)
{
    for (const QString& path : pages()) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray image = readFile(path);
        QByteArray payload;
        // First the whole file must yield its payload, which the second loop cuts.
        ASSERT_TRUE(PageFile::Payload(image, payload));
        TTitle page;
        // This one-shape, modified page differs from every sample, so any change made by a failed
        // load shows in the snapshot.
        page.InsertShape(QRect(QPoint(1, 2), QPoint(30, 40)), nullptr);
        page.Modified = true;
        const QByteArray before = snapshot(page);
        // Every strict prefix of the file, from empty up to one byte short, must be refused by
        // Payload.
        for (int n = 0; n < image.size(); ++n) {
            QByteArray cut;
            EXPECT_FALSE(PageFile::Payload(image.left(n), cut)) << n;
        }
        // Inside the payload a cut may fall between records, which the reader takes as the end
        // of a list; anywhere else it must refuse and keep the page.
        for (int n = 0; n < payload.size(); ++n) {
            // A prefix that loads has replaced the page, so the same shape and Modified mark are
            // rebuilt. That way the stored before snapshot still applies to the next cut.
            if (page.LoadFromStream(payload.left(n))) {
                page.Clear();
                page.InsertShape(QRect(QPoint(1, 2), QPoint(30, 40)), nullptr);
                page.Modified = true;
                continue;
            }
            // A refused prefix must leave both the page stream and the Modified mark unchanged.
            ASSERT_EQ(snapshot(page), before) << n;
            ASSERT_TRUE(page.Modified);
        }
    }
}

TEST_F(Samples, DamagedFileKeepsPageNameAndModifiedMark)
{
    QTemporaryDir dir;
    const QString damaged = dir.filePath(QStringLiteral("damaged.pgw"));
    QByteArray image = readFile(pages().constFirst());
    // Dropping the last three bytes leaves fewer bytes than the header's payload length, so
    // loading has to fail.
    ASSERT_TRUE(writeFile(damaged, image.left(image.size() - 3)));

    TFailas file;
    file.ShowMessages = false;
    file.FileName = QStringLiteral("mine.pgw");
    file.Title->InsertShape(QRect(QPoint(0, 0), QPoint(9, 9)), nullptr);
    const QByteArray before = snapshot(*file.Title);
    EXPECT_FALSE(file.LoadPage(damaged));
    EXPECT_FALSE(file.LastError().isEmpty());
    // A file that does not exist must fail the same way, again keeping the page, its Modified mark
    // and FileName.
    EXPECT_FALSE(file.LoadPage(dir.filePath(QStringLiteral("missing.pgw"))));
    EXPECT_EQ(snapshot(*file.Title), before);
    EXPECT_TRUE(file.Title->Modified);
    EXPECT_EQ(file.FileName, QStringLiteral("mine.pgw"));
    // Open differs from LoadPage here: after the failure FileName is empty rather than the old
    // name.
    EXPECT_FALSE(file.Open(damaged, false));
    EXPECT_TRUE(file.FileName.isEmpty());
}

TEST_F(Samples, AFileLargerThanAnyPageIsRefusedAndOneAtTheCapIsRead)
{
    qint64 largest = 0;
    for (const QString& page : pages())
        largest = std::max(largest, QFileInfo(page).size());
    ASSERT_GT(largest, 0);
    // The cap must stay at least a hundred times the largest sample, so real pages never come near
    // it.
    EXPECT_LT(largest * 100, PageFile::MaxFileBytes) << "the cap sits far above every sample page";

    // A real page followed by zeros (the payload length says where the page ends). Sparse, so
    // the sizes cost no disk.
    QTemporaryDir dir;
    const QByteArray page = readFile(pages().constFirst());
    const struct {
        const char* name;
        qint64 size;
        bool loads;
    } cases[] = {
        {"at the cap", PageFile::MaxFileBytes, true},
        {"one byte over", PageFile::MaxFileBytes + 1, false},
        {"a gigabyte", qint64(1) << 30, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One path is reused, and Truncate on open drops the previous case's file before the new
        // one is written.
        const QString path = dir.filePath(QStringLiteral("padded.pgw"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(page), page.size());
        // resize extends the file with zeros past the real page, up to the case's size.
        ASSERT_TRUE(f.resize(c.size));
        f.close();
        TFailas file;
        file.ShowMessages = false;
        // At the cap the page loads, because bytes after the payload are ignored. One byte more
        // must be refused with the size message.
        EXPECT_EQ(file.LoadPage(path), c.loads) << qPrintable(file.LastError());
        if (!c.loads)
            EXPECT_TRUE(file.LastError().contains(QStringLiteral("larger than any page"))) << qPrintable(file.LastError());
    }
}

TEST(PageFile, FailedSaveKeepsTheOldFileAndTheModifiedMark)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.pgw"));
    ASSERT_TRUE(writeFile(path, "old page"));
    TFailas file;
    file.ShowMessages = false;
    file.Title->Modified = true;
    // A file-size limit below the page makes the write itself fail, also for root.
    struct rlimit saved {};
    // The current limit is kept so it can be put back right after the save.
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, writing past the limit fails with an error instead of ending the test
    // process.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved_ok = file.SavePage(path);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(saved_ok);
    EXPECT_FALSE(file.LastError().isEmpty());
    EXPECT_TRUE(file.Title->Modified);
    // The old contents must survive, and the folder must hold only page.pgw, so no partial or
    // temporary file is left behind.
    EXPECT_EQ(readFile(path), QByteArray("old page"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList {QStringLiteral("page.pgw")});
}

TEST(PageFile, SaveIntoAMissingFolderFails)
{
    QTemporaryDir dir;
    TFailas file;
    file.ShowMessages = false;
    file.Title->Modified = true;
    EXPECT_FALSE(file.SavePage(dir.filePath(QStringLiteral("no/such/folder/page.pgw"))));
    EXPECT_TRUE(file.Title->Modified);
}

TEST(PageFile, SaveReplacesTheFileAndTellsARunningPlayout)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.pgw"));
    // The 5000-byte old file is longer than the new page, so a final size of 51 shows the file was
    // replaced whole, not overwritten in place.
    ASSERT_TRUE(writeFile(path, QByteArray(5000, 'x')));
    ombrix::MessageBus& bus = ombrix::MessageBus::instance();
    QSignalSpy spy(&bus, &ombrix::MessageBus::messageReceived);

    TFailas file;
    file.ShowMessages = false;
    file.Title->Modified = true;
    ASSERT_TRUE(file.SavePage(path));
    EXPECT_FALSE(file.Title->Modified);
    EXPECT_EQ(readFile(path).size(), 51);
    // With no OmbrixTHM mutex in existence, nothing may arrive within 300 ms.
    spy.wait(300);
    EXPECT_EQ(spy.count(), 0);   // no playout program, no broadcast

    bool existed = false;
    int error = 0;
    // While this named mutex exists, a save must broadcast. thm keeps the mutex open until the
    // test ends.
    auto thm = ombrix::NamedMutex::createOrOpen(QStringLiteral("OmbrixTHM"), existed, error);
    ASSERT_TRUE(thm);
    ASSERT_TRUE(file.SavePage(path));
    ASSERT_TRUE(spy.wait(5000));
    // The broadcast's second argument must be the RedrawTHM message.
    EXPECT_EQ(spy.at(0).at(1).toString(), QStringLiteral("RedrawTHM"));
}

TEST(PageFile, SaveAndOpenKeepTheName)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.pgw"));
    TFailas file;
    file.ShowMessages = false;
    file.FileName = path;
    file.Title->Modified = true;
    // Save writes to the FileName already set and clears the Modified mark, which is why the next
    // question is skipped and true comes back.
    EXPECT_TRUE(file.Save());
    EXPECT_TRUE(file.AskSaveChanges());   // unmodified: no question

    TFailas other;
    other.ShowMessages = false;
    // An empty name fails to open; the real path then opens and becomes FileName.
    EXPECT_FALSE(other.Open(QString(), false));
    EXPECT_TRUE(other.Open(path, false));
    EXPECT_EQ(other.FileName, path);
}
