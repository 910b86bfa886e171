// The console rescaler run as a program in a folder of pictures, its answers typed on stdin.
#include "tools/Scalegate.h"

#include "ToolsTestSupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using toolstest::readFile;
using toolstest::writeFile;

namespace {

struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

ProgramRun runScalegate(const QString& folder, const QByteArray& answers, const QStringList& arguments = {})
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral(SCALEGATE_PROGRAM), arguments);
    ProgramRun run;
    if (!process.waitForStarted(10000))
        return run;
    process.write(answers);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        process.kill();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

const QString Prompts = QStringLiteral("X Size koef.(1.875) Y Size koef.(1.875) ");
constexpr Color32 Fill = 0x80C04020;

} // namespace

TEST(Scalegate, FactorsAsTyped)
{
    struct Case { const char* line; double factor; };
    const Case cases[] = {{"", 1.875}, {"abc", 1.875}, {"0", 1.875}, {"2", 2.0}, {"0.5", 0.5},
                          {"-1", -1.0}, {"1,5", 1.875}, {"nan", 1.875}, {"inf", 1.875}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Scalegate::parseFactor(QString::fromLatin1(c.line)), c.factor);
    }
    struct Side { int side; double factor; qint64 result; };
    const Side sides[] = {{720, 1.875, 1350}, {576, 1.875, 1080}, {5, 0.5, 2}, {7, 0.5, 4}, {720, -1, 0}, {0, 2, 0}};
    for (const Side& s : sides) {
        SCOPED_TRACE(testing::Message() << s.side << " x " << s.factor);
        EXPECT_EQ(Scalegate::scaledSide(s.side, s.factor), s.result);
    }
}

TEST(Scalegate, RescalesEveryPictureIntoHd)
{
    struct Case { const char* name; QByteArray answers; int width; int height; };
    const Case cases[] = {
        {"defaults", "\n\n", 1350, 1080},
        {"two and a half", "2\n0.5\n", 1440, 288},
        {"a word", "many\n1\n", 1350, 576},
        {"no answers at all", "", 1350, 1080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        TBitmap32 picture(720, 576);
        picture.Clear(Fill);
        toolstest::saveTga(dir.filePath("title.tga"), picture);
        QDir(dir.path()).mkdir(QStringLiteral("HD"));
        writeFile(dir.filePath("HD/title.tga"), QByteArray(100, 'x'));   // replaced

        const ProgramRun run = runScalegate(dir.path(), c.answers);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.out, Prompts + "Open file : title.tga\nSaved To File : HD\\title.tga\n");
        TBitmap32 scaled;
        ASSERT_TRUE(ExportUnit::LoadTGAFile(dir.filePath("HD/title.tga"), scaled).ok());
        EXPECT_EQ(scaled.Width(), c.width);
        EXPECT_EQ(scaled.Height(), c.height);
        // A flat picture stays flat, its alpha included, right to the edges.
        for (const QPoint p : {QPoint(0, 0), QPoint(c.width - 1, c.height - 1), QPoint(c.width / 2, c.height / 3)})
            EXPECT_EQ(scaled.Pixel(p.x(), p.y()), Fill);
        // Written as run-length 32-bit with the top row first.
        const QByteArray written = readFile(dir.filePath("HD/title.tga"));
        EXPECT_EQ(written[2], char(10));
        EXPECT_EQ(written[16], char(32));
        EXPECT_EQ(written[17], char(0x28));
    }
}

TEST(Scalegate, EnlargingReplicatesPixels)
{
    // A lone pixel must come out as a sharp block, not smeared into its neighbours: at 2 x it is
    // exactly a 2 x 2 block and everything else stays transparent black.
    QTemporaryDir dir;
    constexpr Color32 Red = 0xFFFF0000;
    TBitmap32 picture(5, 4);
    picture.SetPixel(1, 2, Red);
    picture.SetPixel(4, 0, Fill);
    toolstest::saveTga(dir.filePath("dot.tga"), picture);

    const ProgramRun run = runScalegate(dir.path(), "2\n2\n");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    TBitmap32 scaled;
    ASSERT_TRUE(ExportUnit::LoadTGAFile(dir.filePath("HD/dot.tga"), scaled).ok());
    ASSERT_EQ(scaled.Width(), 10);
    ASSERT_EQ(scaled.Height(), 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            const Color32 want = picture.Pixel(x / 2, y / 2);
            EXPECT_EQ(scaled.Pixel(x, y), want) << x << "," << y;
        }
}

TEST(Scalegate, FoldersWithoutPicturesAndOddEntries)
{
    QTemporaryDir empty;
    ProgramRun run = runScalegate(empty.path(), "\n\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, Prompts);
    EXPECT_TRUE(QDir(empty.filePath("HD")).exists());

    // A folder named like a picture is skipped; a depth the reader does not take gives the bare
    // header; upper-case extensions count; a negative factor gives empty pictures.
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("dir.tga"));
    QByteArray deep(18, '\0');
    deep[2] = 2;
    deep[12] = 1;
    deep[14] = 1;
    deep[16] = 16;
    writeFile(dir.filePath("deep.tga"), deep + QByteArray(2, 'x'));
    TBitmap32 small(4, 4);
    small.Clear(Fill);
    toolstest::saveTga(dir.filePath("UPPER.TGA"), small);
    writeFile(dir.filePath("notes.txt"), "not a picture");

    run = runScalegate(dir.path(), "-1\n2\n");
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("Saved To File : HD\\deep.tga\n"));
    EXPECT_TRUE(run.out.contains("Saved To File : HD\\UPPER.TGA\n"));
    EXPECT_TRUE(run.out.contains("Open file : dir.tga\n"));
    EXPECT_FALSE(run.out.contains("Saved To File : HD\\dir.tga"));
    EXPECT_FALSE(run.out.contains("notes"));
    EXPECT_EQ(readFile(dir.filePath("HD/deep.tga")).size(), 18);
    EXPECT_EQ(readFile(dir.filePath("HD/UPPER.TGA")).size(), 18);
}

TEST(Scalegate, BrokenPicturesAndBadFoldersEndWithAnError)
{
    QTemporaryDir dir;
    QByteArray cut(18, '\0');
    cut[2] = 2;
    cut[12] = 2;
    cut[14] = 2;
    cut[16] = 32;
    writeFile(dir.filePath("cut.tga"), cut + QByteArray(9, 'x'));
    ProgramRun run = runScalegate(dir.path(), "\n\n");
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.err.contains("cut.tga")) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("HD/cut.tga")));

    // "HD" taken by a file: the folder cannot be made.
    QTemporaryDir blocked;
    writeFile(blocked.filePath("HD"), "a file");
    run = runScalegate(blocked.path(), "\n\n");
    EXPECT_NE(run.exitCode, 0);
    EXPECT_FALSE(run.err.isEmpty());

    // A factor that would make a picture beyond the allowed size.
    QTemporaryDir huge;
    TBitmap32 picture(100, 100);
    toolstest::saveTga(huge.filePath("a.tga"), picture);
    run = runScalegate(huge.path(), "1000\n1000\n");
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.err.contains("too large")) << run.err.toStdString();
}

TEST(Scalegate, CommandLineNeverStartsTheRescale)
{
    // The program takes no arguments: asking for help or mistyping one must leave the folder
    // exactly as it was, because a run rewrites every picture in it.
    struct Case { QStringList arguments; int exitCode; bool usageOnStdout; };
    const Case cases[] = {
        {{"--help"}, 0, true},
        {{"-h"}, 0, true},
        {{"--force"}, 2, false},
        {{"title.tga"}, 2, false},
        {{"--help", "title.tga"}, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QTemporaryDir dir;
        TBitmap32 picture(8, 8);
        picture.Clear(Fill);
        toolstest::saveTga(dir.filePath("title.tga"), picture);
        const QByteArray before = readFile(dir.filePath("title.tga"));

        const ProgramRun run = runScalegate(dir.path(), "\n\n", c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        const QString& usage = c.usageOnStdout ? run.out : run.err;
        EXPECT_TRUE(usage.startsWith("Usage: Scalegate") || usage.contains("\nUsage: Scalegate"))
            << usage.toStdString();
        EXPECT_FALSE(run.out.contains("koef")) << "asked for factors";
        if (!c.usageOnStdout)
            EXPECT_TRUE(run.err.contains(c.arguments.last())) << run.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("HD")));
        EXPECT_EQ(readFile(dir.filePath("title.tga")), before);
    }
}
