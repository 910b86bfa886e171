// What a page or panel file holds: the play type of page files, the image-sequence rule, the page
// sound, and the still picture of a panel placed in the output frame.
#include "air/panels/PageRoutines.h"

#include "medialib/layers/TMemoryLayer.h"
#include "page/fields/FieldType.h"
#include "page/model/TFailas.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"
#include "platform/system/StoredText.h"
#include "support/Marker.h"
#include "support/StoredNames.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <functional>

namespace {

// Fixture giving each test its own temporary folder, so pages written under the same name in
// different tests never meet.
class PageRoutines : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir_.filePath(name); }

    // Builds a page through the callback, saves it to a stream, wraps that stream as a page file
    // and writes it into the folder; returns the full path.
    QString writePage(const QString& name, const std::function<void(TTitle&)>& build)
    {
        TTitle page;
        build(page);
        QByteArray stream;
        page.SaveToStream(stream);
        return writeBytes(name, PageFile::Build(stream, false));
    }

    // QFile's WriteOnly open truncates, so writing a name again replaces the earlier file; a
    // failed open is reported but the path is still returned.
    QString writeBytes(const QString& name, const QByteArray& bytes)
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    QTemporaryDir dir_;
};

} // namespace

TEST_F(PageRoutines, ClassifyPageFileByTypeByteThenContent)
{
    // Each case builds one page and gives the expected result of ClassifyPageFile with its third
    // argument true (visibleOnly) and false (anyVideo).
    struct Case {
        const char* name;
        std::function<void(TTitle&)> build;
        std::uint8_t visibleOnly;   // the take's question
        std::uint8_t anyVideo;
    };
    // Only the invisible video differs between the two columns: 0 when only visible content
    // counts, 5 when any video counts.
    const Case cases[] = {
        {"empty still page", [](TTitle&) {}, 0, 0},
        {"type byte 1 wins over a field", [](TTitle& t) { t.PageType = 1; t.InsertField(QRect(0, 0, 50, 20), nullptr); }, 1, 1},
        {"type byte 2", [](TTitle& t) { t.PageType = 2; }, 2, 2},
        {"unknown type byte passes through", [](TTitle& t) { t.PageType = 9; }, 9, 9},
        {"plain data field is still", [](TTitle& t) { t.InsertField(QRect(0, 0, 50, 20), nullptr); }, 0, 0},
        {"time field", [](TTitle& t) { t.InsertField(QRect(0, 0, 50, 20), nullptr)->Field()->Source = "@TIME"; }, 5, 5},
        {"clock", [](TTitle& t) { t.InsertClock(QRect(0, 0, 100, 100), nullptr); }, 4, 4},
        {"visible video", [](TTitle& t) { t.InsertVideo(QPoint(0, 0), "clip.avi"); }, 5, 5},
        {"invisible video alone", [](TTitle& t) { t.InsertVideo(QPoint(0, 0), "clip.avi")->Visible = false; }, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case rewrites the same page.pgw, so each classification reads only that case's
        // page.
        const QString file = writePage(QStringLiteral("page.pgw"), c.build);
        EXPECT_EQ(ClassifyPageFile(file, nullptr, true), c.visibleOnly);
        EXPECT_EQ(ClassifyPageFile(file, nullptr, false), c.anyVideo);
    }
}

TEST_F(PageRoutines, UnreadablePagesAreNothingToPlay)
{
    // A missing file and a file whose header is followed by junk both classify as 0.
    EXPECT_EQ(ClassifyPageFile(path("missing.pgw"), nullptr, true), 0);
    const QString damaged = writeBytes("damaged.pgw", QByteArray("Ombrix Page v1.1\xff\xff\xff\x7f junk"));
    EXPECT_EQ(ClassifyPageFile(damaged, nullptr, true), 0);
    QString error;
    EXPECT_TRUE(RenderPageToBitmap(damaged, false, false, nullptr, &error).Empty());
    EXPECT_FALSE(error.isEmpty());
    // Outputs are preset to non-default values so the test shows a failed read clears the sound
    // and sets the layer to 0.
    QString sound = "old";
    bool loop = true;
    int layer = -1;
    EXPECT_FALSE(ReadPageSound(damaged, sound, loop, nullptr, layer));
    EXPECT_TRUE(sound.isEmpty());
    EXPECT_EQ(layer, 0);
}

TEST_F(PageRoutines, PageSoundComesFromThePage)
{
    // A sound name with backslashes is stored and read back unchanged, along with its loop flag.
    const QString file = writePage("sound.pgw", [](TTitle& t) {
        t.SoundEnabled = true;
        t.SoundFile = "C:\\Sounds\\sting.wav";
        t.SoundLoop = true;
    });
    QString sound;
    bool loop = false;
    int layer = -1;
    EXPECT_TRUE(ReadPageSound(file, sound, loop, nullptr, layer));
    EXPECT_EQ(sound, QStringLiteral("C:\\Sounds\\sting.wav"));
    EXPECT_TRUE(loop);
    EXPECT_EQ(layer, 0);
}

// The sound's name as the editor stores it reads back as written, under every code page.
TEST_F(PageRoutines, PageSoundNamesReadBackUnderEveryCodePage)
{
    // Starts from a new configuration folder so settings left by earlier tests do not reach these
    // reads.
    ombrix::test::freshConfigDir();
    ombrix::test::forEachStoredName([&](int, const QString& stem) {
        const QString name = QStringLiteral("/sounds/") + stem + QStringLiteral(".wav");
        const QString file = writePage("sound.pgw", [&](TTitle& t) {
            t.SoundEnabled = true;
            // The name is stored in the editor's encoding; both ReadPageSound and ReadPageForTake
            // must return the original Unicode name.
            t.SoundFile = ombrix::unicodeToStored(name);
        });
        QString sound;
        bool loop = false;
        int layer = -1;
        EXPECT_TRUE(ReadPageSound(file, sound, loop, nullptr, layer));
        EXPECT_EQ(sound, name);
        EXPECT_EQ(ReadPageForTake(file, nullptr, false).SoundFile, name);
    });
}

TEST_F(PageRoutines, RenderedPageHasTheOutputSizeAndItsBackground)
{
    const QString file = writePage("still.pgw", [](TTitle& t) {
        t.TopFonas.SetColor32(0xFF2040C0);
        t.BottomFonas.SetColor32(0xFF2040C0);
    });
    // The frame takes the output size, not the page's. Alpha is masked off, so only the background
    // colour is checked, at two opposite corners.
    const TBitmap32 frame = RenderPageToBitmap(file, false, false, nullptr);
    ASSERT_EQ(frame.Width(), OutputWidth());
    ASSERT_EQ(frame.Height(), OutputHeight());
    EXPECT_EQ(frame.Pixel(0, 0) & 0x00FFFFFF, 0x2040C0u);
    EXPECT_EQ(frame.Pixel(frame.Width() - 1, frame.Height() - 1) & 0x00FFFFFF, 0x2040C0u);
}

// Renders into a kept page object (the thumbnails' run shares one) show each page as a page
// object of its own shows it: nothing of the page before stays, whatever it held, and a page
// that cannot be loaded gives nothing rather than the page before it.
TEST_F(PageRoutines, AKeptPageObjectRendersEachPageAsAFreshOne)
{
    // Returns a page builder that paints both background halves in one colour.
    const auto fill = [](Color32 colour) {
        return [colour](TTitle& t) {
            t.TopFonas.SetColor32(colour);
            t.BottomFonas.SetColor32(colour);
        };
    };
    // A half-transparent top, an opaque green bottom and a visible text field, so a page rendered
    // after it has plenty that could be left over.
    const QString busy = writePage("busy.pgw", [](TTitle& t) {
        t.TopFonas.SetColor32(0x80FF0000);
        t.BottomFonas.SetColor32(0xFF00FF00);
        TGrafika* field = t.InsertField(QRect(40, 40, 400, 120), nullptr);
        field->Field()->TextVisible = 1;
        field->Field()->SetText(QStringLiteral("Headline"));
    });
    const QString plain = writePage("plain.pgw", fill(0xFF2040C0));
    const QString empty = writePage("empty.pgw", [](TTitle&) {});
    const QString damaged = writeBytes("damaged.pgw", QByteArray("Ombrix Page v1.1\xff\xff\xff\x7f junk"));
    const auto same = [](const TBitmap32& a, const TBitmap32& b) {
        return a.Width() == b.Width() && a.Height() == b.Height()
            && std::equal(a.Bits(), a.Bits() + std::size_t(a.Width()) * std::size_t(a.Height()), b.Bits());
    };
    std::unique_ptr<TFailas> kept;
    // The busy page is rendered just before each other page, so every render of a plain, empty or
    // damaged page into the kept object follows the busy one.
    for (const QString& file : {busy, plain, busy, empty, busy, damaged, plain}) {
        SCOPED_TRACE(QFileInfo(file).fileName().toStdString());
        QString keptError;
        QString freshError;
        const TBitmap32 fromKept = RenderPageToBitmap(kept, file, true, true, nullptr, &keptError);
        const TBitmap32 fresh = RenderPageToBitmap(file, true, true, nullptr, &freshError);
        // Only the damaged page renders empty. The kept object is created by the first call and
        // stays set even after a failed load.
        EXPECT_EQ(fromKept.Empty(), file == damaged);
        EXPECT_TRUE(same(fromKept, fresh)) << "a kept page object shows something of the page before";
        EXPECT_EQ(keptError.isEmpty(), freshError.isEmpty());
        EXPECT_NE(kept, nullptr);
    }
}

// A half-transparent page goes on air half transparent, for the keyer to mix: layers are laid
// over the cleared frame with the straight-alpha "over", never blended into transparent black.
TEST_F(PageRoutines, PageKeepsTheAlphaItsDesignerSet)
{
    // 0x80FF0000 is red at alpha 0x80; the pixel must come back exactly as stored, with no
    // premultiplying or mixing toward black.
    const QString file = writePage("half.pgw", [](TTitle& t) {
        t.TopFonas.SetColor32(0x80FF0000);
        t.BottomFonas.SetColor32(0x80FF0000);
    });
    const TBitmap32 frame = RenderPageToBitmap(file, false, false, nullptr);
    EXPECT_EQ(frame.Pixel(5, 5), 0x80FF0000u);
}

TEST_F(PageRoutines, IsImageSequenceNeedsTheNextNumberedFile)
{
    for (const char* name : {"clip0.tga", "clip1.tga", "clip2.tga", "logo0.PNG", "logo1.PNG", "a5.tga", "a6.tga"})
        writeBytes(name, "x");
    struct Case {
        const char* name;
        bool sequence;
    };
    const Case cases[] = {
        {"clip0.tga", true},      // clip1.tga exists
        {"clip1.tga", true},      // clip2.tga exists
        {"clip2.tga", false},     // only 0 and 1 start a sequence
        {"a5.tga", false},
        {"logo0.PNG", true},
        {"lone0.tga", false},     // nothing follows
        {"movie.AVI", true},      // clips always play in the sequence player
        {"clip0.bmp", false},
        {"0.tga", false},         // no "1.tga" follows it
        {".tga", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        // Empty and AVI names are passed as they are; the others are joined to the temporary
        // folder so their numbered neighbours can be found.
        EXPECT_EQ(IsImageSequence(name.isEmpty() || name.endsWith("AVI") ? name : path(name)), c.sequence);
    }
}

TEST_F(PageRoutines, PanelPicturePlacedAtItsPosition)
{
    // A 4x3 red picture placed at (5,7) covers x 5 to 8 and y 7 to 9. That makes (8,9) its last
    // pixel, while (4,7), (9,7) and (5,10) lie just outside it.
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(QColor(255, 0, 0, 255));
    ASSERT_TRUE(image.save(path("red.png")));

    const TBitmap32 frame = RenderPanelPicture(5, 7, path("red.png"), false, nullptr);
    ASSERT_EQ(frame.Width(), OutputWidth());
    EXPECT_EQ(frame.Pixel(5, 7), 0xFFFF0000u);
    EXPECT_EQ(frame.Pixel(8, 9), 0xFFFF0000u);
    EXPECT_EQ(frame.Pixel(4, 7), 0u);
    EXPECT_EQ(frame.Pixel(9, 7), 0u);
    EXPECT_EQ(frame.Pixel(5, 10), 0u);

    // Positions from stored settings may be anything: the picture is clipped or left out.
    for (const QPoint p : {QPoint(INT_MAX, 0), QPoint(0, INT_MIN), QPoint(-2, -1), QPoint(OutputWidth() - 1, 0)}) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(p.x()).arg(p.y()).toStdString());
        const TBitmap32 placed = RenderPanelPicture(p.x(), p.y(), path("red.png"), false, nullptr);
        ASSERT_EQ(placed.Width(), OutputWidth());
    }
    // At (-2,-1) the picture covers x -2 to 1 and y -1 to 1. Only (1,1) of these two checks falls
    // inside it, and (2,2) lies outside.
    EXPECT_EQ(RenderPanelPicture(-2, -1, path("red.png"), false, nullptr).Pixel(1, 1), 0xFFFF0000u);
    EXPECT_EQ(RenderPanelPicture(-2, -1, path("red.png"), false, nullptr).Pixel(2, 2), 0u);
}

// The loader's failure picture is never a panel's picture on air: a missing or undecodable
// picture gives an empty frame, and the log names the file.
TEST_F(PageRoutines, PanelPictureThatCannotBeLoadedGivesAnEmptyFrame)
{
    // Text saved under a picture name, so the file exists but cannot be decoded.
    QFile broken(path("broken.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    for (const char* name : {"nothing.png", "broken.png"}) {
        SCOPED_TRACE(name);
        // Counts log lines that name this file; each failure must log exactly one.
        ombrix::test::LogWatch log(QString::fromLatin1(name));
        const TBitmap32 frame = RenderPanelPicture(0, 0, path(name), false, nullptr);
        ASSERT_EQ(frame.Width(), OutputWidth());
        ASSERT_EQ(frame.Height(), OutputHeight());
        int shown = 0;
        // Counts every non-zero pixel; a frame with any picture in it, including a failure
        // picture, would give a count above zero.
        for (int y = 0; y < frame.Height(); ++y)
            for (int x = 0; x < frame.Width(); ++x)
                shown += frame.Pixel(x, y) != 0;
        EXPECT_EQ(shown, 0);
        EXPECT_EQ(log.Count(), 1);
    }
}
