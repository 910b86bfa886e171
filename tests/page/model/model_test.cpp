// The page model: layer order, object flags and parameters, scrolling, insertions and the
// page's questions about its data fields.
#include "medialib/text/TNewFontDialog.h"
#include "page/fields/FieldType.h"
#include "page/model/TGrafika.h"
#include "page/objects/TClock.h"
#include "page/objects/TRoundedRectangle.h"
#include "page/model/TTitle.h"
#include "page/objects/TVideo.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A box from (10, 10) to (49, 29) inclusive, so 40 wide and 20 high, shared by every test that
// only needs somewhere to put an object.
const QRect R(QPoint(10, 10), QPoint(49, 29));

// A data field whose body says mode and source (the field body's first items).
TGrafika* fieldWith(TTitle& page, std::uint8_t mode, const QByteArray& source)
{
    TGrafika* field = page.InsertField(R, nullptr);
    QByteArray body = field->FieldBody();
    // The style record's length is stored little-endian in bytes 12 and 13, and the mode byte
    // comes 16 bytes plus that length into the body.
    const int styleLength = std::uint8_t(body[12]) | std::uint8_t(body[13]) << 8;
    const int modeAt = 16 + styleLength;
    body[modeAt] = char(mode);
    // The four bytes two past the mode become the source length, with only the low byte set, so
    // sources given here must stay under 256 bytes.
    body.replace(modeAt + 2, 4, QByteArray(1, char(source.size())) + QByteArray(3, '\0'));
    // The source text goes straight after its four-byte length.
    body.insert(modeAt + 6, source);
    field->SetFieldBody(body);
    return field;
}

} // namespace

TEST(PageModel, LayerOrderAfterArrange)
{
    TTitle page;
    TGrafika* field = page.InsertField(R, nullptr);
    // A new field sits above the letters' layer; only ArrangeLayers puts it in its place.
    EXPECT_GT(field->Index(), page.RaidesLayer->Index());     // above the text until arranged
    TGrafika* top1 = page.InsertVideo(QPoint(0, 0), "a.avi");
    TGrafika* shape = page.InsertShape(R, nullptr);
    EXPECT_EQ(shape->Index() + 1, page.TextLayer->Index());   // directly below the text
    TGrafika* top2 = page.InsertVideo(QPoint(0, 0), "b.avi");
    top1->SetStayOnTop(true);
    top2->SetStayOnTop(true);
    // After arranging, the fixed background layers come first, then shape and field in insertion
    // order, then the text and letter layers, and last the stay-on-top objects in the order they
    // were inserted.
    page.ArrangeLayers();
    const TLayerCollection& layers = page.Image32->Layers;
    const std::vector<TBitmapLayer*> expected = {page.FirstLayer, page.VideoLayer, page.ScreenLayer, shape, field,
                                                 page.TextLayer, page.RaidesLayer, top1, top2};
    ASSERT_EQ(layers.Count(), int(expected.size()));
    for (int i = 0; i < layers.Count(); ++i)
        EXPECT_EQ(layers.Items(i), expected[size_t(i)]) << i;
    EXPECT_EQ(page.FirstLayer->Bitmap().DrawMode(), DrawMode::Opaque);
    EXPECT_EQ(page.TextLayer->Bitmap().DrawMode(), DrawMode::Blend);
}

TEST(PageModel, WideScreenToggleChangesOnlyBit16)
{
    TTitle page;
    TGrafika* o = page.InsertShape(R, nullptr);
    // With every bit set, a toggle that touched any bit other than 16 would show in the result.
    o->Flags = 0xFFFFFFFFu;
    page.SetWideScreen(true);
    // Wide screen on clears bit 16 (0x00010000), and off sets it again.
    EXPECT_EQ(o->Flags, 0xFFFEFFFFu);
    page.SetWideScreen(false);
    EXPECT_EQ(o->Flags, 0xFFFFFFFFu);
}

TEST(PageModel, FlagAndParameterAccessors)
{
    TTitle page;
    TGrafika* o = page.InsertVideo(QPoint(0, 0), "clip.avi");
    EXPECT_EQ(o->GetShowFrame(), 12);
    EXPECT_EQ(o->GetMixingTime(), 0);
    EXPECT_FALSE(o->GetOpaque());
    EXPECT_FALSE(o->GetStayOnTop());
    o->SetStartTime(5000);
    // The start time is kept modulo 4096, so 5000 reads back as 904.
    EXPECT_EQ(o->GetStartTime(), 5000 % 4096);
    o->SetLastFrameTime(-1);
    o->SetTitleFrom(65535);
    EXPECT_EQ(o->GetLastFrameTime(), -1);
    EXPECT_EQ(o->GetTitleFrom(), 65535);
    o->SetPictureFit(7);
    // Picture fit keeps two bits, so 7 reads back as 3.
    EXPECT_EQ(o->GetPictureFit(), 3);
    o->SetOpaque(true);
    EXPECT_TRUE(o->GetOpaque());
    EXPECT_EQ(o->Bitmap().DrawMode(), DrawMode::Opaque);
    o->SetOpaque(false);
    // Turning opaque off changes the flag only; the bitmap keeps the Opaque draw mode it was
    // given.
    EXPECT_EQ(o->Bitmap().DrawMode(), DrawMode::Opaque);        // off leaves the draw mode
    // The earlier values survive the later setters, which shows each setter leaves its neighbours'
    // bits alone.
    EXPECT_EQ(o->GetStartTime(), 5000 % 4096);
    EXPECT_EQ(o->GetShowFrame(), 12);
}

TEST(PageModel, CrawlOffsetMovesObjectsAndBack)
{
    TTitle page;
    // Every letter is measured as 10 by 10, so the test needs no font.
    page.MeasureChar = [](const TNewFontDialog&, char16_t, bool) { return QSize(10, 10); };
    TGrafika* o = page.InsertShape(R, nullptr);
    page.Insert(QPoint(5, 5), 'x');
    page.SetCrawlOffset(100);
    // Crawl offset 100 moves objects 100 pixels left in both Bounds and Location, while letters
    // keep their page position.
    EXPECT_EQ(o->Bounds(), R.translated(-100, 0));
    EXPECT_EQ(o->Location.left(), R.left() - 100);
    EXPECT_EQ(page.FirstChar->Rect.left(), 5);
    page.SetCrawlOffset(0);
    EXPECT_EQ(o->Bounds(), R);
}

TEST(PageModel, InsertShapeTakesTheStyleBackground)
{
    TTitle page;
    TNewFontDialog clear;
    clear.ColorBackgroundT().SetRGBA(1, 2, 3, 0);
    clear.ColorBackgroundB().SetRGBA(4, 5, 6, 0);
    // The rectangle is dragged backwards and comes out with its corners sorted.
    TGrafika* o = page.InsertShape(QRect(QPoint(50, 60), QPoint(10, 20)), &clear);
    EXPECT_EQ(o->Bounds(), QRect(QPoint(10, 20), QPoint(50, 60)));          // sorted
    // With a transparent style background the shape's colour stays black, and the two background
    // colours go to Param1 and Param2 with alpha forced to 0xFF, so (1, 2, 3) becomes 0xFF010203.
    EXPECT_EQ(o->Rectangle()->GetColour1(), 0xFF000000u);                   // default black
    EXPECT_EQ(std::uint32_t(o->Param1), 0xFF010203u);
    EXPECT_EQ(std::uint32_t(o->Param2), 0xFF040506u);
    TNewFontDialog solid;
    solid.ColorBackgroundT().SetRGBA(10, 20, 30, 200);
    TGrafika* p = page.InsertShape(R, &solid);
    // Alpha 200 is 0xC8, so the top background colour (10, 20, 30) becomes the shape colour
    // 0xC80A141E, and Param1 stays 0.
    EXPECT_EQ(p->Rectangle()->GetColour1(), 0xC80A141Eu);
    EXPECT_EQ(p->Param1, 0);
    EXPECT_TRUE(page.Modified);
}

TEST(PageModel, FieldQuestions)
{
    struct Case {
        const char* name;
        std::uint8_t mode;
        QByteArray source;
        bool crawl, roll, time, network, html, clock;
    };
    const Case cases[] = {
        {"static text", 0, "data.txt", false, false, false, false, false, false},
        {"roll", 64 + 16, "", false, true, false, false, false, false},
        {"crawl", 128, "", true, false, false, false, false, false},
        {"clock mask", 0, "^hh:mm", false, false, true, false, false, true},
        {"time code", 0, "x@time", false, false, true, false, false, false},
        {"live feed", 0, "tcp://@host:5000", false, false, false, true, false, false},
        {"web page", 0, "https://example.org/news", false, false, false, false, true, false},
        // Schemes in capitals are the same web page and feed the readers see.
        {"web page in capitals", 0, "HTTP://example.org/news", false, false, false, false, true, false},
        {"live feed in capitals", 0, "TCP://@host:5000", false, false, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTitle page;
        TGrafika* f = fieldWith(page, c.mode, c.source);
        EXPECT_EQ(page.ISFieldCrawl(), c.crawl);
        EXPECT_EQ(page.ISFieldRoll(), c.roll);
        EXPECT_EQ(page.ISFieldTime(), c.time);
        EXPECT_EQ(page.ISNetworkData(), c.network);
        EXPECT_EQ(page.ISFieldHTML(), c.html);
        // ISClock returns the clock field's object, or null when the page has none.
        EXPECT_EQ(page.ISClock() == f, c.clock);
        // ISField finds the field whatever its kind.
        EXPECT_EQ(page.ISField(), f);
    }
}

// The questions read the field the page draws: settings changed on the field count at once, and
// a body the field could not read (kept only to be written back) counts for nothing, whatever
// its bytes say.
TEST(PageModel, FieldQuestionsReadTheParsedField)
{
    TTitle page;
    TGrafika* f = fieldWith(page, 0, "^hh:mm");
    ASSERT_NE(f->Field(), nullptr);
    f->Field()->Locked = 1;
    EXPECT_EQ(page.ISClock(), f);
    EXPECT_TRUE(f->IsLocked());

    f->Field()->Source = "TCP://@host:1";
    // Changes made through Field() count without writing the body back.
    f->Field()->Mode = FieldType::ModeRoll;
    EXPECT_EQ(page.ISClock(), nullptr);
    EXPECT_TRUE(page.ISNetworkData());
    EXPECT_TRUE(page.ISFieldRoll());

    // Cut before its tail: the field refuses the body, though it still says "^" and locked.
    f->Field()->Source = "^hh:mm";
    const QByteArray body = f->FieldBody();
    // Dropping the last 20 bytes makes the field reject the body. Field() becomes null and every
    // question answers no, though ISField still finds the object.
    f->SetFieldBody(body.left(body.size() - 20));
    ASSERT_EQ(f->Field(), nullptr);
    EXPECT_EQ(page.ISClock(), nullptr);
    EXPECT_FALSE(f->IsLocked());
    EXPECT_FALSE(page.ISFieldTime());
    EXPECT_FALSE(page.ISFieldRoll());
    EXPECT_EQ(page.ISField(), f) << "still a field object";
}

TEST(PageModel, InsertClockSortsItsRectangle)
{
    TTitle page;
    // Dragged from the bottom-right corner to the top-left one.
    TGrafika* o = page.InsertClock(QRect(QPoint(299, 199), QPoint(100, 100)), nullptr);
    // The sorted box is 200 by 100; the clock's centre is half of each side, (100, 50), and its
    // bitmap spans the full width.
    EXPECT_EQ(o->Bounds(), QRect(QPoint(100, 100), QPoint(299, 199)));
    ASSERT_NE(o->Clock(), nullptr);
    EXPECT_EQ(o->Clock()->CentreX, 100);
    EXPECT_EQ(o->Clock()->CentreY, 50);
    EXPECT_EQ(o->Bitmap().Width(), 200);
}

TEST(PageModel, ClearEmptiesButKeepsSettings)
{
    TTitle page;
    page.InsertShape(R, nullptr);
    page.PageType = TTitle::CrawlPage;
    page.SetSpeed(8);
    page.SetWideScreen(true);
    page.SetCrawlTop(5);
    page.TopFonas.SetRGBA(1, 1, 1, 1);
    // Clear removes the objects, resets the crawl top to -1 and the background colour to 0, and
    // clears Modified. It keeps the page type, speed and wide-screen setting.
    page.Clear();
    EXPECT_EQ(page.ObjectCount(), 0);
    EXPECT_EQ(page.CrawlTop(), -1);
    EXPECT_EQ(page.TopFonas.GetValue(), 0u);
    // CrawlPage compares equal to 2.
    EXPECT_EQ(page.PageType, 2);
    EXPECT_EQ(page.Speed(), 8);
    EXPECT_TRUE(page.WideScreen());
    EXPECT_FALSE(page.Modified);
}

TEST(PageModel, VideoOfAMissingFileHasNoFrame)
{
    TVideo video("/no/such/clip.avi", false, 0);
    EXPECT_EQ(video.GetBitmap(), nullptr);
    // The number at the end of the file name is advanced by the step and keeps its four digits, so
    // 0010 plus 5 gives 0015.
    EXPECT_EQ(TVideo::SequenceFrameFile(QStringLiteral("C:/Anim/logo_0010.tga"), 5),
              QStringLiteral("C:/Anim/logo_0015.tga"));
}

// A picture goes in at its own size; a file that is missing or cannot be read goes in at the size
// of the failure picture that stands in for it, so the designer sees the box and what it names.
TEST(PageModel, InsertedPictureTakesItsOwnSizeOrTheFailurePicturesSize)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(dir.filePath(QStringLiteral("logo.png"))));
    QFile broken(dir.filePath(QStringLiteral("broken.png")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    const struct {
        const char* file;
        QSize size;
    } cases[] = {{"logo.png", QSize(40, 30)}, {"missing.png", QSize(240, 240)}, {"broken.png", QSize(240, 240)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TTitle page;
        const QByteArray stored = QFile::encodeName(dir.filePath(QString::fromLatin1(c.file)));
        // The path is passed as encoded bytes and must be stored unchanged in FileName.
        TGrafika* picture = page.InsertPicture(QPoint(5, 7), stored);
        ASSERT_NE(picture, nullptr);
        // The picture's top-left corner is the insertion point, and its size comes from the case.
        EXPECT_EQ(picture->Bounds(), QRect(QPoint(5, 7), c.size));
        EXPECT_EQ(picture->FileName, stored);
        EXPECT_TRUE(page.Modified);
    }
}
