// The viewer's work without its window: sequence names, the used-area search and its report,
// and cutting every frame to the crop rectangle.
#include "tools/FramescopeModel.h"

#include "ToolsTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using framescope::CropRect;
using framescope::FramescopeModel;
using framescope::TVideo;
using toolstest::frameWithArea;
using toolstest::saveTga;
using toolstest::writeFile;

namespace {

constexpr Color32 Title = 0xC0204060;

// Frames prefix0005.tga, prefix0006.tga, ... each used only in its rectangle (empty = none).
void writeSequence(const QString& prefix, int first, const std::vector<CropRect>& areas, int width = 400,
                   int height = 100)
{
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const CropRect& a = areas[i];
        const QString name = prefix + QStringLiteral("%1.tga").arg(first + int(i), 4, 10, QLatin1Char('0'));
        saveTga(name, a.width() > 0 ? frameWithArea(width, height, a.left, a.top, a.right, a.bottom, Title)
                                    : TBitmap32(width, height));
    }
}

} // namespace

TEST(TVideo, NamesAndFrameCount)
{
    QTemporaryDir dir;
    TBitmap32 frame(2, 2);
    for (int i = 5; i <= 104; ++i)
        saveTga(dir.filePath(QStringLiteral("title%1.tga").arg(i, 4, 10, QLatin1Char('0'))), frame);
    ASSERT_TRUE(ExportUnit::SavePNGFile(dir.filePath("logo.png"), frame).ok());
    QDir(dir.path()).mkdir(QStringLiteral("v1.2"));
    saveTga(dir.filePath("v1.2/clip"), frame);
    saveTga(dir.filePath("x99999999999.tga"), frame);

    struct Case { const char* file; QString name; QString ext; int digits; int first; int count; bool png; QString frame1; };
    const Case cases[] = {
        {"title0005.tga", dir.filePath("title"), ".tga", 4, 5, 100, false, dir.filePath("title0006.tga")},
        {"title0104.tga", dir.filePath("title"), ".tga", 4, 104, 1, false, dir.filePath("title0105.tga")},
        {"logo.png", dir.filePath("logo"), ".png", 0, 0, 1, true, dir.filePath("logo.png")},
        // A dot in a folder's name is not the extension.
        {"v1.2/clip", dir.filePath("v1.2/clip"), "", 0, 0, 1, false, dir.filePath("v1.2/clip")},
        // More digits than a 32-bit number holds.
        {"x99999999999.tga", dir.filePath("x"), ".tga", 11, 255, 1, false, dir.filePath("x00000000256.tga")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TVideo video(dir.filePath(QString::fromLatin1(c.file)));
        EXPECT_EQ(video.TGAName, c.name);
        EXPECT_EQ(video.TGAExt, c.ext);
        EXPECT_EQ(video.TGANr, c.digits);
        EXPECT_EQ(video.TGAFirst, c.first);
        EXPECT_EQ(video.Count, c.count);
        EXPECT_EQ(video.fPNG, c.png);
        EXPECT_EQ(video.TGAFileName(1), c.frame1);
        EXPECT_EQ(video.Position, 0);
        if (c.first != 255) {
            ASSERT_TRUE(video.Bitmap);
            EXPECT_EQ(video.Bitmap->Width(), 2);
        }
    }

    // Next runs to the end and starts again.
    TVideo video(dir.filePath("title0103.tga"));
    ASSERT_EQ(video.Count, 2);
    EXPECT_TRUE(video.Next().ok());
    EXPECT_EQ(video.Position, 1);
    EXPECT_TRUE(video.Next().ok());
    EXPECT_EQ(video.Position, 0);
}

TEST(FramescopeModel, UsedAreaOverAllFrames)
{
    struct Case {
        const char* name;
        std::vector<CropRect> areas;
        CropRect expected;
        const char* percent;
    };
    const Case cases[] = {
        {"two titles, each widened by a pixel", {{100, 50, 199, 59}, {120, 50, 300, 59}, {0, 0, -1, -1}},
         {99, 49, 301, 60}, "93.91"},
        {"opaque frames", {{0, 0, 399, 99}}, {0, 0, 399, 99}, "0"},
        {"nothing used", {{0, 0, -1, -1}, {0, 0, -1, -1}}, {0, 0, 399, 99}, "0"},
        {"a corner pixel", {{399, 99, 399, 99}}, {398, 98, 399, 99}, "99.99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        writeSequence(dir.filePath("t"), 0, c.areas);
        FramescopeModel model;
        ASSERT_TRUE(model.OpenSequence(dir.filePath("t0000.tga")));
        std::vector<int> shown;
        ASSERT_TRUE(model.MeasureSequence([&](const TBitmap32&, int position) { shown.push_back(position); }).ok);
        EXPECT_EQ(int(shown.size()), int(c.areas.size()));
        EXPECT_EQ(model.fR(), c.expected);
        const QStringList& report = model.Report();
        ASSERT_EQ(report.size(), 6);
        const CropRect& r = c.expected;
        EXPECT_EQ(report[0], "Video Width : 400   Video Height : 100");
        EXPECT_EQ(report[1], QStringLiteral("Title Area (Left:%1 Top:%2 Right:%3 Bottom:%4)")
                                 .arg(r.left).arg(r.top).arg(r.right).arg(r.bottom));
        EXPECT_EQ(report[2], QStringLiteral("Optimized Width : %1   Height : %2").arg(r.width()).arg(r.height()));
        EXPECT_EQ(report[3], QStringLiteral("Percent :") + QLatin1String(c.percent));
        EXPECT_TRUE(report[4].startsWith("Load Time : ") && report[4].endsWith(" ms")) << report[4].toStdString();
        EXPECT_TRUE(report[5].startsWith("Load FPS : ")) << report[5].toStdString();
    }
}

TEST(FramescopeModel, FramesThatCannotBeRead)
{
    QTemporaryDir dir;
    FramescopeModel model;
    EXPECT_FALSE(model.OpenSequence(dir.filePath("missing0001.tga")));
    EXPECT_EQ(model.Video(), nullptr);
    EXPECT_TRUE(model.Report().isEmpty());

    // A first frame without pixels is no sequence either.
    saveTga(dir.filePath("empty.tga"), TBitmap32());
    EXPECT_FALSE(model.OpenSequence(dir.filePath("empty.tga")));

    // A broken frame in the middle ends the search and closes the sequence.
    writeSequence(dir.filePath("s"), 1, {{1, 1, 2, 2}, {1, 1, 2, 2}, {1, 1, 2, 2}}, 8, 8);
    QByteArray cut(18, '\0');
    cut[2] = 2;
    cut[12] = 8;
    cut[14] = 8;
    cut[16] = 32;
    writeFile(dir.filePath("s0002.tga"), cut + QByteArray(20, 'x'));
    ASSERT_TRUE(model.OpenSequence(dir.filePath("s0001.tga")));
    EXPECT_EQ(model.Video()->Count, 3);
    const FramescopeModel::Result result = model.MeasureSequence({});
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains("s0002.tga")) << result.error.toStdString();
    EXPECT_EQ(model.Video(), nullptr);
}

TEST(FramescopeModel, CropAndSaveWritesEveryFrameCut)
{
    QTemporaryDir dir;
    // Frame i has a distinct pixel inside the rectangle, so a mixed-up frame order shows.
    for (int i = 0; i < 3; ++i) {
        TBitmap32 frame(40, 30);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                frame.SetPixel(x, y, Color32((x << 16) | (y << 8) | i) | 0x40000000u);
        saveTga(dir.filePath(QStringLiteral("title%1.tga").arg(5 + i, 4, 10, QLatin1Char('0'))), frame);
    }
    FramescopeModel model;
    ASSERT_TRUE(model.OpenSequence(dir.filePath("title0005.tga")));
    ASSERT_TRUE(model.MeasureSequence({}).ok);
    model.SetCropRect({10, 10, 19, 19});

    struct Case { const char* name; QString templ; bool png; QString first; QString third; };
    const Case cases[] = {
        {"default template", "[F]Crop_[N][C].tga", false, dir.filePath("Crop_title0005.tga"), dir.filePath("Crop_title0007.tga")},
        {"PNG into a new folder", "[F]cut/[N]_[C].png", true, dir.filePath("cut/title_0005.png"), dir.filePath("cut/title_0007.png")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FramescopeModel::CropSettings settings;
        settings.Template = c.templ;
        settings.StartAt = 5;
        settings.Digits = 4;
        settings.Png = c.png;
        QString first;
        const FramescopeModel::Result result = model.CropAndSave(settings, {}, &first);
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        EXPECT_EQ(first, c.first);
        TBitmap32 cut;
        const ExportUnit::FileResult read = c.png ? ExportUnit::LoadPNGFile(c.third, cut) : ExportUnit::LoadTGAFile(c.third, cut);
        ASSERT_TRUE(read.ok()) << read.error.toStdString();
        ASSERT_EQ(cut.Width(), 10);
        ASSERT_EQ(cut.Height(), 10);
        // Both edges included, pixels unchanged, and frame 2 in the third file.
        EXPECT_EQ(cut.Pixel(0, 0), 0x400A0A02u);
        EXPECT_EQ(cut.Pixel(9, 9), 0x40131302u);
    }
}

// Frames title0005.tga on, frame i with a pixel (x, y) of 0xFF, x, y, 0x10 + i; the model open on
// them, measured and set to cut (2, 3)-(5, 7), ready to be written onto the source names.
struct SourceNamedCut {
    QTemporaryDir dir;
    FramescopeModel model;
    FramescopeModel::CropSettings settings;

    static QString name(const QTemporaryDir& dir, int number)
    {
        return dir.filePath(QStringLiteral("title%1.tga").arg(number, 4, 10, QLatin1Char('0')));
    }
    explicit SourceNamedCut(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            TBitmap32 frame(12, 12);
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 12; ++x)
                    frame.SetPixel(x, y, Color32((x << 16) | (y << 8) | (0x10 + i)) | 0xFF000000u);
            saveTga(name(dir, 5 + i), frame);
        }
        EXPECT_TRUE(model.OpenSequence(name(dir, 5)));
        EXPECT_TRUE(model.MeasureSequence({}).ok);
        model.SetCropRect({2, 3, 5, 7});
        settings.Template = QStringLiteral("[F][N][C].tga");
    }
    QStringList temporaries() const { return QDir(dir.path()).entryList({"*.part"}, QDir::Files); }
};

TEST(FramescopeModel, CropAndSaveOntoTheSourceNamesReadsEveryFrameFirst)
{
    // A template naming the source frames: with another start number, frame i's cut lands on a
    // file the loop has not read yet. Every new file must hold the cut of the frame it numbers.
    for (const int shift : {1, 0, -1}) {
        SCOPED_TRACE(shift);
        SourceNamedCut run(4);
        run.settings.StartAt = 5 + shift;
        const FramescopeModel::Result result = run.model.CropAndSave(run.settings, {}, nullptr);
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            TBitmap32 cut;
            ASSERT_TRUE(ExportUnit::LoadTGAFile(SourceNamedCut::name(run.dir, 5 + shift + i), cut).ok());
            ASSERT_EQ(cut.Width(), 4);
            EXPECT_EQ(cut.Pixel(0, 0), 0xFF020300u | Color32(0x10 + i));
        }
        EXPECT_EQ(run.temporaries(), QStringList());
    }

    // A frame that fails to read stops the run before any source frame is replaced.
    SourceNamedCut run(3);
    const QByteArray first = toolstest::readFile(SourceNamedCut::name(run.dir, 5));
    QByteArray cut = toolstest::readFile(SourceNamedCut::name(run.dir, 7));
    cut[2] = 2;   // uncompressed, and far too short for its size
    writeFile(SourceNamedCut::name(run.dir, 7), cut.left(30));
    run.settings.StartAt = 5;
    EXPECT_FALSE(run.model.CropAndSave(run.settings, {}, nullptr).ok);
    EXPECT_EQ(toolstest::readFile(SourceNamedCut::name(run.dir, 5)), first);
    EXPECT_EQ(run.temporaries(), QStringList());
}

TEST(FramescopeModel, CropAndSaveRefusals)
{
    QTemporaryDir dir;
    writeSequence(dir.filePath("a"), 0, {{1, 1, 2, 2}}, 8, 8);
    FramescopeModel model;
    ASSERT_TRUE(model.OpenSequence(dir.filePath("a0000.tga")));
    ASSERT_TRUE(model.MeasureSequence({}).ok);
    FramescopeModel::CropSettings settings;

    model.SetCropRect({5, 1, 4, 3});   // right left of left
    EXPECT_FALSE(model.CropAndSave(settings, {}, nullptr).ok);
    EXPECT_FALSE(QFile::exists(dir.filePath("Crop_a0000.tga")));

    // Only one folder level is made.
    model.SetCropRect({0, 0, 3, 3});
    settings.Template = QStringLiteral("[F]one/two/[N][C].tga");
    const FramescopeModel::Result result = model.CropAndSave(settings, {}, nullptr);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_FALSE(QDir(dir.filePath("one")).exists());
}

TEST(FramescopeModel, TextHelpers)
{
    struct Ext { const char* text; const char* ext; const char* result; };
    const Ext exts[] = {{"[F]Crop_[N][C].tga", ".png", "[F]Crop_[N][C].png"},
                        {"noext", ".tga", "noext.tga"},
                        {"dir.v2/name", ".png", "dir.v2/name.png"}};
    for (const Ext& e : exts) {
        SCOPED_TRACE(e.text);
        EXPECT_EQ(FramescopeModel::ChangeFileExt(QString::fromLatin1(e.text), QString::fromLatin1(e.ext)),
                  QString::fromLatin1(e.result));
    }
    struct Percent { double value; const char* text; };
    const Percent percents[] = {{0, "0"}, {50, "50"}, {12.5, "12.5"}, {33.333333, "33.33"}, {99.999, "100"}};
    for (const Percent& p : percents) {
        SCOPED_TRACE(p.value);
        EXPECT_EQ(FramescopeModel::FormatPercent(p.value), QString::fromLatin1(p.text));
    }
    // Without "[C]" every frame goes to the same file; counters wider than the digits stay whole.
    EXPECT_EQ(FramescopeModel::CounterFileName("a[C]b[C]", 7, 3), "a007b[C]");
    EXPECT_EQ(FramescopeModel::CounterFileName("plain.tga", 7, 3), "plain.tga");
    EXPECT_EQ(FramescopeModel::CounterFileName("[C]", 12345, 2), "12345");
}

TEST(FramescopeModel, DraggedRectangleStaysInTheFrame)
{
    QTemporaryDir dir;
    writeSequence(dir.filePath("d"), 0, {{1, 1, 2, 2}}, 20, 10);
    FramescopeModel model;
    ASSERT_TRUE(model.OpenSequence(dir.filePath("d0000.tga")));
    EXPECT_EQ(model.ClampToFrame(-3.2, 2.6, 25, 10), (CropRect{0, 3, 19, 9}));
    EXPECT_EQ(model.ClampToFrame(4.4, 0, 19.5, 9.49), (CropRect{4, 0, 19, 9}));
}
