// The frame file routines on real files: what "cannot open" leaves behind, replacing files,
// and PNG frames that keep straight alpha exactly.
#include "tools/ExportUnit.h"

#include "ToolsTestSupport.h"
#include "support/ShortWrites.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace ExportUnit;
using toolstest::readFile;
using toolstest::writeFile;

namespace {

QByteArray tgaHeader(int type, int width, int height, int depth)
{
    QByteArray h(ombrix::TgaHeaderSize, '\0');
    h[2] = char(type);
    h[12] = char(width);
    h[14] = char(height);
    h[16] = char(depth);
    return h;
}

TBitmap32 translucent()
{
    TBitmap32 bitmap(3, 2);
    const Color32 pixels[] = {0x40FF8000, 0x00123456, 0xFF000000, 0x01FFFFFF, 0x80808080, 0xC0102030};
    for (int i = 0; i < 6; ++i)
        bitmap.SetPixel(i % 3, i / 3, pixels[i]);
    return bitmap;
}

} // namespace

TEST(ExportUnit, FilesThatCannotBeLoadedLeaveTheBitmap)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("folder.tga"));
    writeFile(dir.filePath("short.tga"), tgaHeader(2, 2, 2, 32) + QByteArray(8, 'x'));
    writeFile(dir.filePath("deep16.tga"), tgaHeader(2, 1, 1, 16) + QByteArray(2, 'x'));
    writeFile(dir.filePath("broken.png"), QByteArray("\x89PNG\r\n\x1a\n but nothing else"));

    struct Case { const char* name; bool png; FileStatus status; };
    const Case cases[] = {
        {"missing.tga", false, FileStatus::Unreadable},
        {"folder.tga", false, FileStatus::Unreadable},
        {"short.tga", false, FileStatus::Error},
        {"deep16.tga", false, FileStatus::Ok},   // a depth it does not read: done, nothing changed
        {"missing.png", true, FileStatus::Unreadable},
        {"broken.png", true, FileStatus::Error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap32 bitmap(4, 3);
        bitmap.Clear(0x12345678);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        const FileResult result = c.png ? LoadPNGFile(path, bitmap) : LoadTGAFile(path, bitmap);
        EXPECT_EQ(result.status, c.status) << result.error.toStdString();
        EXPECT_EQ(result.ok(), result.error.isEmpty());
        EXPECT_EQ(bitmap.Width(), 4);
        EXPECT_EQ(bitmap.Height(), 3);
        EXPECT_EQ(bitmap.Pixel(3, 2), 0x12345678u);
    }
}

TEST(ExportUnit, SavedFramesReadBackExactly)
{
    QTemporaryDir dir;
    const TBitmap32 original = translucent();
    struct Case { const char* name; bool png; bool runLength; };
    const Case cases[] = {{"a.tga", false, true}, {"b.tga", false, false}, {"c.png", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        writeFile(path, QByteArray(5000, 'o'));   // an older, longer file is replaced
        const FileResult saved = c.png ? SavePNGFile(path, original) : SaveTGAFile(path, original, c.runLength);
        ASSERT_TRUE(saved.ok()) << saved.error.toStdString();
        TBitmap32 loaded;
        const FileResult read = c.png ? LoadPNGFile(path, loaded) : LoadTGAFile(path, loaded);
        ASSERT_TRUE(read.ok()) << read.error.toStdString();
        ASSERT_EQ(loaded.Width(), 3);
        ASSERT_EQ(loaded.Height(), 2);
        // Straight alpha: colours under low alpha come back unchanged, not premultiplied.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(loaded.Pixel(x, y), original.Pixel(x, y)) << x << ", " << y;
    }
    EXPECT_EQ(readFile(dir.filePath("b.tga")).size(), 18 + 3 * 2 * 4);
}

TEST(ExportUnit, WriteFailuresAreReported)
{
    QTemporaryDir dir;
    const TBitmap32 frame = translucent();
    const QString nowhere = dir.filePath("no/such/folder/x.tga");
    EXPECT_FALSE(SaveTGAFile(nowhere, frame, true).ok());
    EXPECT_FALSE(SavePNGFile(dir.filePath("no/such/folder/x.png"), frame).ok());
    EXPECT_FALSE(SavePNGFile(dir.filePath("empty.png"), TBitmap32()).ok());
    EXPECT_FALSE(QFile::exists(dir.filePath("empty.png")));
    // An empty frame is still a valid TGA: the header alone.
    ASSERT_TRUE(SaveTGAFile(dir.filePath("empty.tga"), TBitmap32(), true).ok());
    EXPECT_EQ(readFile(dir.filePath("empty.tga")).size(), 18);
}

// Frames written on a full disk: the old frame file stays byte for byte and the error says why.
TEST(ExportUnit, AFrameCutShortKeepsTheOldFile)
{
    QTemporaryDir dir;
    TBitmap32 frame(40, 30);
    frame.Clear(0x80FF4020);
    struct Case {
        const char* what;
        const char* name;
        std::function<FileResult(const QString&)> save;
    };
    const Case cases[] = {
        {"TGA", "frame.tga", [&](const QString& path) { return SaveTGAFile(path, frame, false); }},
        {"PNG", "frame.png", [&](const QString& path) { return SavePNGFile(path, frame); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QLatin1String(c.name));
        ASSERT_TRUE(SaveTGAFile(path, translucent(), false).ok());
        const QByteArray before = readFile(path);
        const ombrix::test::ShortWriteRun run = ombrix::test::runWithShortWrites([&] {
            const FileResult saved = c.save(path);
            return saved.ok() ? QStringLiteral("saved") : saved.error;
        });
        ASSERT_TRUE(run.Finished) << run.Report.toStdString();
        EXPECT_EQ(run.Report, path + QStringLiteral(": ") + ombrix::test::ShortWriteError());
        EXPECT_EQ(readFile(path), before);
        EXPECT_TRUE(c.save(path).ok()) << "with room on the disk it lands";
        EXPECT_NE(readFile(path), before);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"frame.png", "frame.tga"}));
}
