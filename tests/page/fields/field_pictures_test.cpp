// Field pictures: which file a value picks, how much of the picture a value shows and where, the
// animation frames of a running value cycle, the picture a time expression numbers, and the
// length of a value cycle that ends an animation.
#include "page/fields/FieldPictures.h"
#include "page/fields/FieldType.h"

#include "page/fields/TimeCodes.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"
#include "support/Marker.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <limits>

namespace {

constexpr Color32 Blue = 0xFF0000FFu;
constexpr Color32 Green = 0xFF00FF00u;

// Columns (or rows) of a bitmap that hold any alpha.
int inkedColumns(const TBitmap32& b)
{
    int n = 0;
    for (int x = 0; x < b.Width(); ++x) {
        bool any = false;
        for (int y = 0; y < b.Height() && !any; ++y)
            any = AlphaOf(b.Pixel(x, y)) != 0;
        n += any;
    }
    return n;
}

int inkedRows(const TBitmap32& b)
{
    int n = 0;
    for (int y = 0; y < b.Height(); ++y) {
        bool any = false;
        for (int x = 0; x < b.Width() && !any; ++x)
            any = AlphaOf(b.Pixel(x, y)) != 0;
        n += any;
    }
    return n;
}

TBitmap32 solid(int w, int h, Color32 c)
{
    TBitmap32 b(w, h);
    b.Clear(c);
    return b;
}

TEST(FieldPictureNames, NumberedNames)
{
    struct Case {
        const char* pattern;
        std::int64_t number;
        const char* name;
    } cases[] = {
        {"C:\\Bars\\bar000.png", 45, "C:\\Bars\\bar045.png"},
        {"C:\\Bars\\bar000.png", 12345, "C:\\Bars\\bar12345.png"},
        {"logo.png", 7, "logo7.png"},
        {"anim0000", 3, "anim0003"},
        {"v1.2/frames/f09.tga", 0, "v1.2/frames/f00.tga"},   // a dot in a folder is no extension
        {"C:\\0123\\pic.png", 5, "C:\\0123\\pic5.png"},      // digits of a folder are not the number
        {"99.png", 1, "01.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(NumberedName(QString::fromLatin1(c.pattern), c.number), QString::fromLatin1(c.name));
    }
}

TEST(FieldPictureNames, PictureShares)
{
    struct Case {
        const char* value;
        double share;
    } cases[] = {
        {"75%", 0.75},
        {" 75 % ", 0.75},
        {"12.5", 0.125},
        {"", 1},
        {" % ", 1},
        {"150%", 1},       // more than the whole picture is the whole picture
        {"-20%", 0},
        {"abc", 0},
        {"75%%", 0},
        {"1e308", 1},
        {"1e999", 0},      // not a finite number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_DOUBLE_EQ(PictureShare(QString::fromLatin1(c.value)), c.share);
    }
}

TEST(FieldPictureDrawing, FitsDirectionsAndShares)
{
    struct Case {
        const char* name;
        int fit, direction;
        double share;
        int columns, rows;
        QPoint inked, clear;   // one pixel that must show the picture, one that must not (-1: none)
    } cases[] = {
        {"stretch up 25%", pfStretch, fdUp, 0.25, 20, 2, {0, 6}, {0, 5}},
        {"stretch down 25%", pfStretch, fdDown, 0.25, 20, 2, {0, 1}, {0, 2}},
        {"stretch left half", pfStretch, fdLeft, 0.5, 10, 8, {10, 0}, {9, 0}},
        {"stretch right half", pfStretch, fdRight, 0.5, 10, 8, {9, 0}, {10, 0}},
        {"stretch nothing", pfStretch, fdRight, 0, 0, 0, {-1, -1}, {0, 0}},
        {"stretch 150%", pfStretch, fdRight, 1.5, 20, 8, {19, 7}, {-1, -1}},
        {"tile right 75%", pfTile, fdRight, 0.75, 15, 8, {14, 7}, {15, 0}},
        {"tile left 75%", pfTile, fdLeft, 0.75, 15, 8, {5, 0}, {4, 0}},
        {"tile up half", pfTile, fdUp, 0.5, 20, 4, {0, 4}, {0, 3}},
        {"tile none", pfTile, fdDown, 0, 0, 0, {-1, -1}, {0, 0}},
        {"tile nan", pfTile, fdDown, std::numeric_limits<double>::quiet_NaN(), 0, 0, {-1, -1}, {0, 0}},
        {"centre whole", pfCenter, fdRight, 1, 4, 2, {8, 3}, {7, 3}},
        {"odd direction", pfTile, 7, 0.25, 20, 8, {19, 7}, {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap32 target(20, 8);
        TBitmap32 picture = solid(4, 2, Blue);
        DrawFieldPicture(target, picture, c.fit, c.direction, c.share);
        EXPECT_EQ(inkedColumns(target), c.columns);
        EXPECT_EQ(inkedRows(target), c.rows);
        if (c.inked.x() >= 0)
            EXPECT_EQ(target.Pixel(c.inked.x(), c.inked.y()), Blue);
        if (c.clear.x() >= 0)
            EXPECT_EQ(target.Pixel(c.clear.x(), c.clear.y()), 0u);
    }
}

TEST(FieldPictureDrawing, EmptyPicturesAndPlacement)
{
    TBitmap32 target(20, 8);
    TBitmap32 empty;
    TBitmap32 flat(0, 5);
    for (int fit : {pfNone, pfCenter, pfTile, pfStretch}) {
        DrawFieldPicture(target, empty, fit, fdRight, 1);
        DrawFieldPicture(target, flat, fit, fdRight, 1);
    }
    EXPECT_EQ(inkedColumns(target), 0);

    // A picture smaller than the object sits at the edge its bar starts from.
    const TBitmap32 small = solid(4, 2, Green);
    const TBitmap32 down = PlaceFieldPicture(small, 20, 8, fdDown);
    EXPECT_EQ(down.Pixel(0, 6), Green);
    EXPECT_EQ(down.Pixel(0, 5), 0u);
    const TBitmap32 right = PlaceFieldPicture(small, 20, 8, fdRight);
    EXPECT_EQ(right.Pixel(16, 0), Green);
    EXPECT_EQ(right.Pixel(15, 0), 0u);
    const TBitmap32 up = PlaceFieldPicture(small, 20, 8, fdUp);
    EXPECT_EQ(up.Pixel(0, 0), Green);
    // A picture larger than the object is cut, never placed at a negative position.
    const TBitmap32 big = PlaceFieldPicture(solid(30, 12, Green), 20, 8, fdDown);
    EXPECT_EQ(big.Width(), 20);
    EXPECT_EQ(big.Pixel(0, 0), Green);
}

// A field on a page with picture files in a temporary folder; text off, picture on.
class FieldPicture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        object_ = page_.InsertField(QRect(QPoint(0, 0), QPoint(19, 7)), nullptr);
        ASSERT_NE(object_, nullptr);
        field_ = object_->Field();
        field_->TextVisible = 0;
        field_->PictureVisible = 1;
    }

    QByteArray write(const QString& name, int w, int h, Color32 c)
    {
        const QString path = dir_.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(c);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path.toLocal8Bit();
    }
    QString path(const QString& name) const { return dir_.filePath(name); }
    const TBitmap32& object() const { return object_->Bitmap(); }
    void refresh() { field_->UpdateAt(TimeToDays(10, 0, 7)); }

    QTemporaryDir dir_;
    TTitle page_;
    TGrafika* object_ = nullptr;
    FieldType* field_ = nullptr;
};

TEST_F(FieldPicture, NumberedPictureNames)
{
    const QString bar = QString::fromLocal8Bit(write("bar000.png", 1, 1, Blue));
    write("bar045.png", 1, 1, Blue);
    const QString gb = QString::fromLocal8Bit(write("flags/gb.png", 1, 1, Blue));
    write("flags/fr.png", 1, 1, Blue);
    struct Case {
        QString source, value, name;
        double share;
    } cases[] = {
        {bar, "45%", path("bar045.png"), 1},
        {bar, "45.7 %", path("bar045.png"), 1},
        {bar, "045", path("bar045.png"), 1},
        {bar, "46%", bar, 0},   // no such picture: the reference picture, as a bar
        {bar, "", bar, 0},
        {bar, "99999999999999999999", bar, 0},
        {gb, "fr", path("flags/fr.png"), 1},
        {gb, "fr.jpg", path("flags/fr.png"), 1},
        {gb, "de", gb, 0},
        {gb, "../bar000", gb, 0},   // cut at its first "."
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        double share = 0;
        EXPECT_EQ(NumberedPictureName(c.source, c.value, share), c.name);
        EXPECT_EQ(share, c.share);
    }
}

TEST_F(FieldPicture, BarsAndNumberedPicturesInTheRefresh)
{
    field_->PictureSource = write("bar000.png", 20, 8, Blue);
    write("bar045.png", 20, 8, Green);
    struct Case {
        const char* value;
        int fit, direction;
        int columns;
        Color32 colour;
    } cases[] = {
        {"50%", pfNone, fdRight, 10, Blue},
        {"25%", pfNone, fdLeft, 5, Blue},
        {"150%", pfNone, fdRight, 20, Blue},
        {"abc", pfNone, fdRight, 0, 0},           // not a number and no file: nothing shows
        {"45%", pfStretch, fdRight, 20, Green},   // the numbered picture, whole
        {"30", pfStretch, fdLeft, 6, Blue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        field_->PictureValue = c.value;
        field_->PictureFit = std::uint8_t(c.fit);
        field_->Direction = std::uint8_t(c.direction);
        refresh();
        EXPECT_EQ(inkedColumns(object()), c.columns);
        if (c.columns > 0)
            EXPECT_EQ(object().Pixel(c.direction == fdLeft ? 19 : 0, 0), c.colour);
        // The refreshed picture is also the field's own, which effects start from.
        EXPECT_EQ(field_->Pixel(0, 0), object().Pixel(0, 0));
    }

    // A smaller picture without a fit is placed at the bottom edge for a downward bar.
    field_->PictureSource = write("low000.png", 20, 4, Blue);
    field_->PictureValue = "";
    field_->PictureFit = pfNone;
    field_->Direction = fdDown;
    refresh();
    EXPECT_EQ(object().Pixel(0, 4), Blue);
    EXPECT_EQ(object().Pixel(0, 3), 0u);

    // Hidden pictures are not drawn.
    field_->PictureVisible = 0;
    refresh();
    EXPECT_EQ(inkedColumns(object()), 0);
}

TEST_F(FieldPicture, AnimationFramesFollowTheCycle)
{
    const Color32 colours[] = {0xFF000010u, 0xFF000011u, 0xFF000012u};
    field_->PictureValue = write("anim0000.png", 20, 8, colours[0]);
    write("anim0001.png", 20, 8, colours[1]);
    write("anim0002.png", 20, 8, colours[2]);
    field_->StartTime = 5;
    field_->ShowTime = 5;   // "Cut" in, "Off" out: the cycle is 5 frames long
    field_->SetEffectActive(true);
    struct Case {
        int frame;
        Color32 shown;
        bool visible;
    } cases[] = {
        {4, 0, true},
        {5, colours[0], true},
        {6, colours[1], true},
        {7, colours[2], true},
        {8, colours[0], true},    // no anim0003.png: the value's own picture
        {10, colours[0], true},
        {11, 0, false},           // past the cycle: nothing, and without text the object hides
        {6, colours[1], true},    // a new cycle shows it again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        field_->FrameCount = c.frame;
        refresh();
        EXPECT_EQ(object().Pixel(3, 3), c.shown);
        EXPECT_EQ(object_->Visible, c.visible);
    }

    // Outside a cycle the value's picture is shown as it is.
    field_->SetEffectActive(false);
    field_->FrameCount = 7;
    refresh();
    EXPECT_EQ(object().Pixel(3, 3), colours[0]);
}

TEST_F(FieldPicture, TimePictures)
{
    const QByteArray pattern = write("digit00.png", 20, 8, Blue);
    write("digit07.png", 20, 8, Green);
    write("digit03.png", 20, 8, 0xFF777777u);
    field_->PictureSource = pattern;
    struct Case {
        const char* source;
        int frameCount;
        Color32 shown;
    } cases[] = {
        {"^SS", 0, Green},             // second 7 of 10:00:07
        {"^ss", 0, Green},
        {"^FF", 3, 0xFF777777u},
        {"^SS-4", 0, 0xFF777777u},
        {"^SS+1", 0, 0},               // no digit08.png
        {"^MM:SS", 0, 0},              // no number
        {"^SS-9", 0, Blue},            // a negative result counts as 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        field_->Source = c.source;
        field_->FrameCount = c.frameCount;
        refresh();
        EXPECT_EQ(object().Pixel(0, 0), c.shown);
        // The stored pattern stays, so every refresh numbers from the same name.
        EXPECT_EQ(field_->PictureSource, pattern);
    }
}

// A picture file that cannot be read shows the loader's failure picture to the designer only: on
// air the field's box stays empty and the file is named in the log once, however often the field
// is drawn again.
TEST_F(FieldPicture, APictureThatCannotBeReadIsEmptyOnAirAndNamedOnce)
{
    for (const char* name : {"broken.png", "broken07.png"}) {
        QFile broken(path(name));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not a picture");
    }
    struct Case {
        const char* what;
        QByteArray value, source, pictureSource;
    } cases[] = {
        {"value picture", path("broken.png").toLocal8Bit(), "", ""},
        {"time picture", "", "^SS", path("broken00.png").toLocal8Bit()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        field_->PictureValue = c.value;
        field_->Source = c.source;
        field_->PictureSource = c.pictureSource;
        ombrix::test::LogWatch log(QStringLiteral("broken"));
        object_->EditMarks = 0;
        refresh();
        EXPECT_EQ(inkedColumns(object()), 0);
        refresh();
        EXPECT_EQ(inkedColumns(object()), 0);
        EXPECT_EQ(log.Count(), 1);
        object_->EditMarks = 1;
        refresh();
        EXPECT_EQ(inkedColumns(object()), 20) << "the designer sees the failure picture";
    }
}

TEST_F(FieldPicture, CycleLengths)
{
    field_->SetText(QStringLiteral("abcd"));
    object_->SetBounds(QRect(QPoint(0, 0), QPoint(99, 49)));
    struct Case {
        const char* in;
        std::int32_t inSpeed;
        std::int32_t show;
        const char* out;
        std::int32_t outSpeed;
        std::int64_t length;
    } cases[] = {
        {"Cut", -1, FieldType::Wait, "Off", -1, -1},
        {"Mixing", 10, -3, "Off", -1, -1},
        {"Cut", -1, 20, "Off", -1, 20},
        {"Cut", -1, 20, "Cut", -1, 20},
        {"Mixing", 10, 20, "Wipe Left", 5, 35},
        {"Split Vertical In", 4, 0, "Mixing", 2, 6},
        {"Crawl Left", 3, 10, "Roll Up", 4, 16 + 10 + 6},
        {"TeleType", 2, 1, "Off", -1, 8 + 1},
        {"Mixing", -1, 1, "Wipe Up", 0, 3},            // parameters below 1 count as 1
        {"Crawl Right", 0, 0, "Roll Down", -1, 50 + 25},
        {"Mixing", INT_MAX, INT_MAX - 1, "Mixing", INT_MAX, 3 * std::int64_t(INT_MAX) - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(c.in).arg(c.show).arg(c.out).toStdString());
        field_->InEffect = c.in;
        field_->InSpeed = c.inSpeed;
        field_->ShowTime = c.show;
        field_->OutEffect = c.out;
        field_->OutSpeed = c.outSpeed;
        EXPECT_EQ(field_->GetCycleLength(), c.length);
    }
}

} // namespace
