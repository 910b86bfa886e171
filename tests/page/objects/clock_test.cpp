// The clock: its stream (layout, older short forms, damage), ".shp" files, hand angles and time
// code shifts, and drawing checked by geometry (where pixels land), not by exact values.
#include "page/objects/Bmp32.h"
#include "page/objects/TClock.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

// Converts a clock time to a fraction of a day, the unit that the time arguments and TimeOffset
// use here: timeOf(3, 0, 0) is 10800000 / 86400000 = 0.125, and timeOf(12, 0, 0) is 0.5.
double timeOf(int h, int m, int s, int ms = 0)
{
    return (((h * 60.0 + m) * 60.0 + s) * 1000.0 + ms) / 86400000.0;
}

// Reads four stream bytes as a 32-bit value in host byte order; memcpy avoids an unaligned read
// through a cast pointer.
std::uint32_t u32At(const QByteArray& b, int at)
{
    std::uint32_t v;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}

// A 3 x 2 face picture whose six pixels cover full, half, zero and small alpha, so a round trip
// that dropped or premultiplied alpha would show in the byte comparison.
TBitmap32 samplePicture()
{
    TBitmap32 picture(3, 2);
    const Color32 pixels[] = {Color32Of(255, 0, 0, 255), Color32Of(0, 255, 0, 128), Color32Of(0, 0, 255, 0),
        Color32Of(10, 20, 30, 40), Color32Of(200, 100, 50, 1), Color32Of(255, 255, 255, 255)};
    // The six values fill the pixel memory in order, so the first three become row 0 and the last
    // three row 1.
    std::memcpy(picture.Bits(), pixels, sizeof(pixels));
    return picture;
}

// A clock with every field away from its default, a face picture and a sound name.
void customise(TClock& clock)
{
    // The fifth value of each hand is its Tail, which is read back later; -12 and 300 both lie
    // outside 0..255, so only a wider signed field keeps them.
    clock.SecondHand = {230, 100, 3, 4, -12, 9, 7};
    clock.MinuteHand = {190, 170, 5, 6, 300, 1, 8};
    clock.HourHand = {150, 140, 9, 11, 20, 2, 12};
    clock.Reach = 231;
    clock.SecondHandShown = 0;
    clock.SecondHandColour.SetRGBA(255, 0, 0, 255);
    clock.MinuteHandColour.SetRGBA(0, 255, 0, 200);
    clock.HourHandColour.SetRGBA(0, 0, 255, 100);
    clock.QuarterMarks = {1, 240, 8, 250, 5, 220, 4, 1};
    clock.HourMarks = {0, 1, 2, 3, 4, 5, 6, 0};
    clock.MinuteMarksColour.SetRGBA(1, 2, 3, 4);
    clock.FaceColour1.SetRGBA(10, 20, 30, 40);
    clock.FaceColour2.SetRGBA(50, 60, 70, 80);
    clock.FaceKind = TClock::PictureFace;
    clock.FaceAngle = -45;
    // SetFacePicture keeps the picture as encoded bytes in FacePicture; the tests size the stream
    // with FacePicture.size() and decode it back with FacePictureBitmap.
    clock.SetFacePicture(samplePicture());
    // -0.125 of a day is three hours back.
    clock.TimeOffset = -0.125;
    clock.SoundEnabled = 1;
    clock.SoundLoopStart = 2500;
    // Non-ASCII letters make the round trip prove the name is kept as 16-bit units; each unit adds
    // two bytes to the stream.
    clock.SoundFile = QStringLiteral("C:\\Zvuk\\Laikrodis ąčę.wav");
}

// Counts pixels with any alpha; the tests treat a fresh bitmap as transparent, so this counts what
// drawing touched.
int paintedCount(const TBitmap32& b)
{
    int count = 0;
    for (int y = 0; y < b.Height(); ++y) {
        for (int x = 0; x < b.Width(); ++x)
            count += AlphaOf(b.Pixel(x, y)) > 0;
    }
    return count;
}

} // namespace

TEST(ClockStream, DefaultLayout)
{
    TClock clock;
    const QByteArray b = clock.SaveToBytes();
    // 110 bytes is the fixed part; a picture adds its own length, and a sound name adds two bytes
    // per character.
    ASSERT_EQ(b.size(), 110); // no picture, no sound name
    // Second hand shape, the tail as int16.
    EXPECT_EQ(b.left(8), QByteArray::fromHex("f0ac050528000b05"));
    // The 25-byte form carries the hands and the reach, so this byte at 24 is the last one that
    // such a stream holds.
    EXPECT_EQ(quint8(b[24]), 240);
    EXPECT_EQ(b.mid(25, 3), QByteArray::fromHex("010101"));
    EXPECT_EQ(u32At(b, 28), 0xFFFFFFFFu);
    EXPECT_EQ(b.mid(40, 8), QByteArray::fromHex("00f906ff06d70601"));
    EXPECT_EQ(u32At(b, 76), 0u);
    EXPECT_EQ(quint8(b[84]), 0);
    EXPECT_EQ(u32At(b, 85), 90u);
    // The face picture length sits at 89 (the damage cases overwrite it there); 0 means no picture
    // bytes follow.
    EXPECT_EQ(u32At(b, 89), 0u);
    EXPECT_EQ(b.mid(93, 8), QByteArray(8, '\0')); // time offset 0.0
    EXPECT_EQ(quint8(b[101]), 0);
    EXPECT_EQ(u32At(b, 102), 10000u);
    // With no picture, the sound name length is at 106, which is afterOffset + 5 in the damage
    // cases; 0 means no name characters follow.
    EXPECT_EQ(u32At(b, 106), 0u);
}

TEST(ClockStream, PackedColourIsRgbaInMemory)
{
    TClock clock;
    clock.HourHandColour.SetRGBA(1, 2, 3, 4);
    // Bytes 36 to 39 hold the hour hand colour with red first and alpha last, whatever the
    // platform's integer byte order.
    EXPECT_EQ(clock.SaveToBytes().mid(36, 4), QByteArray::fromHex("01020304"));
}

TEST(ClockStream, RoundTripKeepsEveryField)
{
    TClock source;
    customise(source);
    const QByteArray bytes = source.SaveToBytes();
    const int p = int(source.FacePicture.size());
    // QString::size() counts UTF-16 units: the 25-unit sound name after a picture of p bytes gives
    // 110 + p + 50.
    ASSERT_EQ(bytes.size(), 110 + p + 2 * source.SoundFile.size());

    TClock copy;
    ASSERT_TRUE(copy.LoadFromBytes(bytes));
    // Saving the copy to the same bytes checks every field at once; the checks after it pick out
    // the values most likely to be narrowed or lost.
    EXPECT_EQ(copy.SaveToBytes(), bytes);
    EXPECT_EQ(copy.MinuteHand.Tail, 300);
    EXPECT_EQ(copy.SecondHand.Tail, -12);
    EXPECT_EQ(copy.SoundFile, source.SoundFile);
    EXPECT_DOUBLE_EQ(copy.TimeOffset, -0.125);
    // A load leaves the clock unmodified.
    EXPECT_FALSE(copy.Modified);

    TBitmap32 picture;
    // FacePictureBitmap decodes the stored bytes back into pixels; the memcmp below shows alpha
    // came through unchanged.
    ASSERT_TRUE(copy.FacePictureBitmap(picture));
    const TBitmap32 expected = samplePicture();
    ASSERT_EQ(picture.ByteSize(), expected.ByteSize());
    EXPECT_EQ(std::memcmp(picture.Bits(), expected.Bits(), expected.ByteSize()), 0);

    TClock assigned;
    source.HandFile = QStringLiteral("/tmp/x.shp");
    // Assign copies every stream field and also HandFile, which the equal bytes show is not part
    // of the stream.
    assigned.Assign(source);
    EXPECT_EQ(assigned.SaveToBytes(), bytes);
    EXPECT_EQ(assigned.HandFile, source.HandFile);
}

TEST(ClockStream, ShortAndOlderForms)
{
    TClock source;
    customise(source);
    const QByteArray full = source.SaveToBytes();
    // The index just past the time offset: 101 with no picture and 101 + p with a picture of p
    // bytes, since the picture comes before the offset.
    const int afterOffset = 101 + int(source.FacePicture.size());

    TClock clock;
    customise(clock);
    clock.FaceKind = TClock::GradientFace;
    // A snapshot of a clock whose fields differ from the source, to show that a refused load
    // changes nothing.
    const QByteArray before = clock.SaveToBytes();

    // Fewer than 25 bytes: nothing changes.
    EXPECT_FALSE(clock.LoadFromBytes(full.left(24)));
    EXPECT_EQ(clock.SaveToBytes(), before);

    // Hands and reach only: defaults around them; the sound settings are not reset.
    TClock fresh;
    // A 25-byte stream is the oldest form: the hands and reach load, and the fields up to the
    // sound settings go back to their defaults.
    ASSERT_TRUE(clock.LoadFromBytes(full.left(25)));
    EXPECT_EQ(clock.SecondHand, source.SecondHand);
    EXPECT_EQ(clock.HourHand, source.HourHand);
    EXPECT_EQ(clock.Reach, 231);
    EXPECT_EQ(clock.FaceKind, TClock::NoFace);
    EXPECT_TRUE(clock.FacePicture.isEmpty());
    // The clock now has no picture, so both sides compare the 76 bytes from 25 up to 101, the
    // fields between the reach and the sound settings.
    EXPECT_EQ(clock.SaveToBytes().mid(25, afterOffset - 25 - int(source.FacePicture.size())),
        fresh.SaveToBytes().mid(25, 101 - 25));
    // A short load does not reset the sound name.
    EXPECT_EQ(clock.SoundFile, source.SoundFile);

    // One byte past the hands is a cut, not a form: refused, nothing changes.
    TClock other;
    const QByteArray otherBefore = other.SaveToBytes();
    QString error;
    // 26 bytes matches none of the accepted lengths, so the load is refused with a message.
    EXPECT_FALSE(other.LoadFromBytes(full.left(26), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(other.SaveToBytes(), otherBefore);

    // Ending after the time offset (or one stray byte later) keeps the clock's sound settings.
    for (int extra : {0, 1}) {
        SCOPED_TRACE(extra);
        TClock keeper;
        keeper.SoundEnabled = 0;
        keeper.SoundLoopStart = 777;
        keeper.SoundFile = QStringLiteral("mine.wav");
        ASSERT_TRUE(keeper.LoadFromBytes(full.left(afterOffset + extra)));
        EXPECT_EQ(keeper.FacePicture, source.FacePicture);
        EXPECT_DOUBLE_EQ(keeper.TimeOffset, source.TimeOffset);
        EXPECT_EQ(keeper.SoundLoopStart, 777);
        EXPECT_EQ(keeper.SoundFile, QStringLiteral("mine.wav"));
    }
}

TEST(ClockStream, DamagedStreamsFailCleanly)
{
    TClock source;
    customise(source);
    const QByteArray full = source.SaveToBytes();
    const int afterOffset = 101 + int(source.FacePicture.size());

    // Every cut: accepted only at the lengths that older clocks have, otherwise refused with
    // the clock unchanged.
    TClock reference;
    const QByteArray untouched = reference.SaveToBytes();
    // n runs up to and including the full length, the one cut that must load in full.
    for (int n = 0; n <= full.size(); ++n) {
        SCOPED_TRACE(n);
        TClock clock;
        const bool ok = clock.LoadFromBytes(full.left(n));
        // With the sample picture of p bytes, the accepted lengths are 25, 101 + p, 102 + p and
        // the whole stream.
        const bool expectOk = n == 25 || n == afterOffset || n == afterOffset + 1 || n == full.size();
        EXPECT_EQ(ok, expectOk);
        // Below 25 only the refusal is checked; from 25 up, a refused load must leave the defaults
        // untouched.
        if (!ok && n >= 25) {
            EXPECT_EQ(clock.SaveToBytes(), untouched);
        }
    }

    // Lengths that run past the end or are negative.
    struct Case {
        const char* name;
        int at;
        std::int32_t value;
    };
    // Offset 89 is the picture length, and afterOffset + 5 is the sound name length, 106 + p for a
    // picture of p bytes. 0x40000000 characters at two bytes each would need 2^31 bytes, more than
    // a signed 32-bit size holds.
    const Case cases[] = {
        {"picture past the end", 89, 1 << 20},
        {"negative picture", 89, -1},
        {"huge picture", 89, 0x7FFFFFFF},
        {"sound name past the end", afterOffset + 5, 1000},
        {"negative sound name", afterOffset + 5, -7},
        {"huge sound name", afterOffset + 5, 0x40000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bad = full;
        std::memcpy(bad.data() + c.at, &c.value, 4);
        TClock clock;
        QString error;
        EXPECT_FALSE(clock.LoadFromBytes(bad, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(clock.SaveToBytes(), untouched);
    }

    // Random damage: never a crash; whatever loads writes back and reloads to the same bytes.
    std::mt19937 random(20240605);
    for (int round = 0; round < 3000; ++round) {
        QByteArray bad = full;
        const int flips = 1 + int(random() % 4);
        for (int i = 0; i < flips; ++i)
            bad[int(random() % bad.size())] = char(random());
        // A third of the rounds also cut the stream, so damage and short forms mix.
        if (random() % 3 == 0)
            bad.truncate(int(random() % bad.size()));
        TClock clock;
        if (clock.LoadFromBytes(bad)) {
            const QByteArray saved = clock.SaveToBytes();
            TClock again;
            // A damaged stream may load odd values, but what it then saves must load and save
            // again to the same bytes.
            ASSERT_TRUE(again.LoadFromBytes(saved));
            ASSERT_EQ(again.SaveToBytes(), saved);
        }
    }
}

TEST(ClockStream, ResetKeepsSoundAndReportsChange)
{
    TClock clock;
    customise(clock);
    int changes = 0;
    bool lastModified = true;
    // The handler counts the changes reported and records the Modified flag as it stands when the
    // handler runs.
    clock.OnChange = [&](void* sender) {
        EXPECT_EQ(sender, &clock);
        ++changes;
        lastModified = clock.Modified;
    };
    // Setting the flag reports one change.
    clock.SetModified(true);
    EXPECT_EQ(changes, 1);
    // Reset reports one change and has already cleared Modified when the handler runs; it keeps
    // the sound settings and drops the face.
    clock.Reset();
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(lastModified);
    EXPECT_EQ(clock.SoundLoopStart, 2500);
    EXPECT_EQ(clock.SoundFile, QStringLiteral("C:\\Zvuk\\Laikrodis ąčę.wav"));
    EXPECT_EQ(clock.FaceKind, TClock::NoFace);
    EXPECT_TRUE(clock.FacePicture.isEmpty());
}

TEST(ClockShapeFile, RoundTripWithFacePicture)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("face.shp"));

    TClock source;
    customise(source);
    source.SetModified(true);
    QString error;
    // A successful save writes the stream, records the path as HandFile and clears Modified.
    ASSERT_TRUE(source.SaveShapeToFile(path, &error)) << error.toStdString();
    EXPECT_FALSE(source.Modified);
    EXPECT_EQ(source.HandFile, path);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file holds exactly the stream bytes, nothing before or after them.
    EXPECT_EQ(file.readAll(), source.SaveToBytes());

    TClock loaded;
    loaded.SetModified(true);
    // A load from a file also records the path and clears Modified.
    ASSERT_TRUE(loaded.LoadShapeFromFile(path, &error)) << error.toStdString();
    EXPECT_FALSE(loaded.Modified);
    EXPECT_EQ(loaded.HandFile, path);
    EXPECT_EQ(loaded.SaveToBytes(), source.SaveToBytes());
    TBitmap32 picture;
    EXPECT_TRUE(loaded.FacePictureBitmap(picture));
    EXPECT_EQ(picture.Width(), 3);

    // A damaged or missing file leaves the clock and its file name alone.
    const QString broken = dir.filePath(QStringLiteral("broken.shp"));
    QFile out(broken);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // 60 bytes is not one of the accepted lengths, so loading this file is refused.
    out.write(source.SaveToBytes().left(60));
    out.close();
    TClock other;
    const QByteArray before = other.SaveToBytes();
    EXPECT_FALSE(other.LoadShapeFromFile(broken, &error));
    EXPECT_FALSE(other.LoadShapeFromFile(dir.filePath(QStringLiteral("missing.shp")), &error));
    // The error names the missing file.
    EXPECT_TRUE(error.contains(QStringLiteral("missing.shp")));
    EXPECT_EQ(other.SaveToBytes(), before);
    // Neither failure sets HandFile.
    EXPECT_TRUE(other.HandFile.isEmpty());

    // Saving to the known file needs no dialog.
    loaded.MinuteHandShown = 0;
    loaded.SetModified(true);
    // SaveShape writes to HandFile, here the path recorded by the load.
    ASSERT_TRUE(loaded.SaveShape(false));
    EXPECT_FALSE(loaded.Modified);
    TClock reread;
    ASSERT_TRUE(reread.LoadShapeFromFile(path));
    EXPECT_EQ(reread.MinuteHandShown, 0);

    // A write into a folder that does not exist fails and keeps the modified mark.
    other.SetModified(true);
    // The folder does not exist, so the write fails and Modified stays set.
    EXPECT_FALSE(other.SaveShapeToFile(dir.filePath(QStringLiteral("no/such/folder.shp")), &error));
    EXPECT_TRUE(other.Modified);
}

TEST(ClockShapeFile, FacePictureWithShortInfoHeader)
{
    // A face whose BMP info header ends inside its colour masks, read from a ".shp" file and
    // drawn: the face is refused (the masks are not read past the stream), nothing else changes.
    // 14 + 44 bytes: the info header ends after the first (red) mask.
    QByteArray face = ombrix::writeBmp32(TBitmap32()) + QByteArray::fromHex("0000ff00");
    const auto put = [&face](int at, std::uint32_t v) { std::memcpy(face.data() + at, &v, 4); };
    // An info header size of 44 ends the stream at 14 + 44 = 58 bytes: the 54 header bytes plus
    // one 4-byte mask.
    put(14, 44);
    // Width 2, height 0 and bit-field compression 3, so a reader has to look for the colour masks.
    put(18, 2);
    put(22, 0);
    put(30, 3);
    TClock source;
    source.FaceKind = TClock::PictureFace;
    source.FacePicture = QByteArray(face.constData(), face.size());   // held in exactly its bytes
    source.CentreX = source.CentreY = 50;
    TBitmap32 drawn(100, 100);
    // Drawing straight from these bytes must return without reading past them; this bitmap is not
    // checked any further.
    source.DrawFaceOnBitmap(0, 0, &drawn);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("short.shp"));
    ASSERT_TRUE(source.SaveShapeToFile(path));

    TClock loaded;
    ASSERT_TRUE(loaded.LoadShapeFromFile(path));
    // The face bytes are kept exactly, even though they do not decode.
    EXPECT_EQ(loaded.FacePicture, face);
    TBitmap32 picture;
    // Decoding is refused.
    EXPECT_FALSE(loaded.FacePictureBitmap(picture));
    loaded.CentreX = loaded.CentreY = 50;
    // With all marks hidden, any painted pixel could only come from the face.
    loaded.QuarterMarks.Shown = loaded.HourMarks.Shown = loaded.MinuteMarks.Shown = 0;
    TBitmap32 bitmap(100, 100);
    loaded.DrawFaceOnBitmap(0, 0, &bitmap);
    EXPECT_EQ(paintedCount(bitmap), 0);
}

TEST(ClockTime, HandAngles)
{
    struct Case {
        const char* name;
        double time;
        double offset;
        double hour, minute, second;
    };
    // The expected values are in degrees with 90 at twelve, going down clockwise, and they fit 90
    // minus the whole degrees the hand has turned, wrapped into 0..359. At 15:30:45 the minute
    // hand has turned 184.5, which gives 184, and 90 - 184 + 360 = 266; the hour hand has turned
    // 105.375, which gives 345. Across midnight, 00:00:30 minus a minute is 23:59:30, so the
    // second hand is at 270.
    const Case cases[] = {
        {"15:30:45", timeOf(15, 30, 45), 0, 345, 266, 180},
        {"midnight", 0, 0, 90, 90, 90},
        {"noon stays at the top", timeOf(12, 0, 0), 0, 90, 90, 90},
        {"three o'clock", timeOf(3, 0, 0), 0, 0, 90, 90},
        {"23:59:59", timeOf(23, 59, 59), 0, 91, 91, 96},
        {"only the time of day counts", 45000 + timeOf(15, 30, 45), 0, 345, 266, 180},
        {"offset applied", timeOf(15, 0, 0), timeOf(0, 30, 45), 345, 266, 180},
        {"offset across midnight wraps", timeOf(0, 0, 30), -timeOf(0, 1, 0), 91, 93, 270},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TClock clock;
        clock.TimeOffset = c.offset;
        double h = -1, m = -1, s = -1;
        // The outputs start at -1, so one that is never assigned fails its check.
        clock.HandAngles(c.time, h, m, s);
        EXPECT_EQ(h, c.hour);
        EXPECT_EQ(m, c.minute);
        EXPECT_EQ(s, c.second);
    }
}

TEST(ClockTime, ShiftTimeCode)
{
    struct Case {
        const char* name;
        TTimeCode in;
        double offset;
        TTimeCode out;
    };
    // The frame case fits 25 frames a second: frame 24 is 0.96 s, and 0.04 s more makes one whole
    // second at frame 0. An offset of 3 whole days leaves the code as it was.
    const Case cases[] = {
        {"no offset", {10, 20, 30, 12}, 0, {10, 20, 30, 12}},
        {"one hour", {10, 0, 0, 0}, 1.0 / 24, {11, 0, 0, 0}},
        {"frame carries into the second", {0, 0, 0, 24}, 0.04 / 86400, {0, 0, 1, 0}},
        {"past midnight", {23, 59, 59, 0}, 2.0 / 86400, {0, 0, 1, 0}},
        {"back before midnight", {0, 0, 0, 0}, -1.0 / 86400, {23, 59, 59, 0}},
        {"whole days vanish", {8, 7, 6, 5}, 3, {8, 7, 6, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTimeCode out;
        // ShiftTimeCode is static and writes only to out.
        TClock::ShiftTimeCode(c.in, out, c.offset);
        EXPECT_EQ(out.Hour, c.out.Hour);
        EXPECT_EQ(out.Minute, c.out.Minute);
        EXPECT_EQ(out.Second, c.out.Second);
        EXPECT_EQ(out.Frame, c.out.Frame);
    }
}

TEST(ClockDrawing, HandsLandWhereTheTimeSays)
{
    TClock clock;
    clock.CentreX = clock.CentreY = 100;
    TBitmap32 bitmap(200, 200);
    double h, m, s;
    // At three o'clock the hour angle is 0, pointing right, and the minute and second angles are
    // 90, pointing up.
    clock.HandAngles(timeOf(3, 0, 0), h, m, s);
    clock.SecondHandShown = 0;
    // The angles are passed in second, minute, hour order.
    clock.DrawHandsOnBitmap(0, 0, &bitmap, s, m, h);

    // Hour hand to the right, minute hand up; nothing down or to the left beyond the tails.
    EXPECT_EQ(AlphaOf(bitmap.Pixel(140, 100)), 255);
    // The default hand colour is opaque white.
    EXPECT_EQ(bitmap.Pixel(140, 100), Color32Of(255, 255, 255, 255));
    EXPECT_EQ(AlphaOf(bitmap.Pixel(100, 40)), 255);
    EXPECT_EQ(AlphaOf(bitmap.Pixel(100, 160)), 0);
    EXPECT_EQ(AlphaOf(bitmap.Pixel(60, 100)), 0);
    // The hour hand's tip (160 design units) stops short of the minute hand's length.
    EXPECT_EQ(AlphaOf(bitmap.Pixel(170, 100)), 0);
    EXPECT_EQ(AlphaOf(bitmap.Pixel(100, 30)), 255);

    // With an offset, the hands are drawn where the caller's angles say.
    TBitmap32 shifted(220, 220);
    // The origin 20, 20 moves everything by the same amount: 140, 100 becomes 160, 120.
    clock.DrawHandsOnBitmap(20, 20, &shifted, s, m, h);
    EXPECT_EQ(AlphaOf(shifted.Pixel(160, 120)), 255);
    EXPECT_EQ(AlphaOf(shifted.Pixel(140, 100)), 0);
}

TEST(ClockDrawing, DirtyRectCoversEveryPaintedPixel)
{
    TClock clock;
    clock.CentreX = 120;
    clock.CentreY = 80;
    // Each hand is drawn alone at angles 0, 35 and so on up to 350, with origin 5, 7, into a
    // bitmap larger than the clock.
    for (TClock::Hand hand : {TClock::Hand::Second, TClock::Hand::Minute, TClock::Hand::Hour}) {
        for (int angle = 0; angle < 360; angle += 35) {
            SCOPED_TRACE(angle);
            TBitmap32 bitmap(260, 180);
            QImage image = bitmap.AsQImage();
            // The painter writes into the image, and the test reads the result from bitmap, so the
            // image has to share the bitmap's pixels.
            QPainter painter(&image);
            QRect dirty;
            // DrawHand widens dirty to cover what it paints.
            clock.DrawHand(5, 7, dirty, painter, hand, angle);
            painter.end();
            for (int y = 0; y < bitmap.Height(); ++y) {
                for (int x = 0; x < bitmap.Width(); ++x) {
                    if (AlphaOf(bitmap.Pixel(x, y)) == 0)
                        continue;
                    ASSERT_TRUE(x >= dirty.left() && x <= dirty.right() && y >= dirty.top() && y <= dirty.bottom())
                        << "pixel " << x << "," << y << " outside " << dirty.left() << "," << dirty.top() << ","
                        << dirty.right() << "," << dirty.bottom();
                }
            }
            // More than 100 painted pixels make sure the containment check had something to check.
            EXPECT_GT(paintedCount(bitmap), 100);
        }
    }

    // A hidden hand paints nothing and reports the empty marker rectangle.
    clock.MinuteHandShown = 0;
    TBitmap32 bitmap(50, 50);
    QImage image = bitmap.AsQImage();
    QPainter painter(&image);
    QRect dirty;
    clock.DrawHand(0, 0, dirty, painter, TClock::Hand::Minute, 90);
    painter.end();
    // A hidden hand leaves left and top at 999 and right and bottom at 1, a rectangle that is
    // empty because its right edge lies left of its left edge.
    EXPECT_EQ(dirty.left(), 999);
    EXPECT_EQ(dirty.top(), 999);
    EXPECT_EQ(dirty.right(), 1);
    EXPECT_EQ(dirty.bottom(), 1);
    EXPECT_EQ(paintedCount(bitmap), 0);
}

TEST(ClockDrawing, StretchedClockFollowsTheEllipse)
{
    TClock clock;
    clock.CentreX = 100;
    clock.CentreY = 50;
    TBitmap32 bitmap(200, 100);
    // Minute hand (200 design units): 78 pixels across, 39 up.
    clock.DrawHandsOnBitmap(0, 0, &bitmap, 0, 90, 0);
    // At CentreY 50 a unit is 50 / 256 pixels, so the 200-unit hand reaches about 39 pixels up: 33
    // is inside it and 44 beyond.
    EXPECT_EQ(AlphaOf(bitmap.Pixel(100, 50 - 33)), 255);
    EXPECT_EQ(AlphaOf(bitmap.Pixel(100, 50 - 44)), 0);
    TBitmap32 across(200, 100);
    clock.HourHandShown = clock.SecondHandShown = 0;
    // Only the minute hand, at angle 0, is shown; with CentreX 100 it reaches about 78 pixels
    // right, so 70 is inside it and 85 beyond.
    clock.DrawHandsOnBitmap(0, 0, &across, 90, 0, 90);
    EXPECT_EQ(AlphaOf(across.Pixel(100 + 70, 50)), 255);
    EXPECT_EQ(AlphaOf(across.Pixel(100 + 85, 50)), 0);
}

TEST(ClockDrawing, MarksChooseTheirClass)
{
    struct Case {
        const char* name;
        bool quarterShown;
        bool hourShown;
        Color32 atTwelve;  // mark at 12 o'clock (a quarter position)
        Color32 atOne;     // mark at 1 o'clock (an hour position)
    };
    const Color32 red = Color32Of(255, 0, 0), green = Color32Of(0, 255, 0), blue = Color32Of(0, 0, 255);
    const Case cases[] = {
        {"all shown", true, true, red, green},
        {"quarters hidden: hour marks there", false, true, green, green},
        {"quarters and hours hidden: minute marks", false, false, blue, blue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TClock clock;
        // With the centre at 256, one design unit is one pixel, so the sample at 245 lies inside
        // every bar.
        clock.CentreX = clock.CentreY = 256;
        clock.QuarterMarks.Shown = c.quarterShown;
        clock.HourMarks.Shown = c.hourShown;
        clock.QuarterMarksColour.SetRGBA(255, 0, 0, 255);
        clock.HourMarksColour.SetRGBA(0, 255, 0, 255);
        clock.MinuteMarksColour.SetRGBA(0, 0, 255, 255);
        TBitmap32 bitmap(512, 512);
        clock.DrawFaceOnBitmap(0, 0, &bitmap);
        // Bars reach from 215-235 to 255 design units from the centre; sample at 245.
        EXPECT_EQ(bitmap.Pixel(256, 256 - 245), c.atTwelve);
        // 60 degrees above the right-hand horizontal is one o'clock.
        const double a = 60 * 3.14159265358979 / 180;
        // int() truncates each coordinate toward the centre, so the sample lands on the mark.
        EXPECT_EQ(bitmap.Pixel(256 + int(245 * std::cos(a)), 256 - int(245 * std::sin(a))), c.atOne);
        EXPECT_EQ(AlphaOf(bitmap.Pixel(256, 256)), 0); // no face
    }

    // Dots sit on their circle.
    TClock dots;
    dots.CentreX = dots.CentreY = 256;
    dots.QuarterMarks = {1, 230, 10, 0, 0, 0, 0, 1};
    TBitmap32 bitmap(512, 512);
    dots.DrawFaceOnBitmap(0, 0, &bitmap);
    // The quarter mark at three o'clock sits 230 units, here 230 pixels, right of the centre.
    EXPECT_EQ(AlphaOf(bitmap.Pixel(256 + 230, 256)), 255);
    EXPECT_EQ(AlphaOf(bitmap.Pixel(256 + 230, 256 - 14)), 0);
}

TEST(ClockDrawing, Faces)
{
    // Gradient at 90: colour 1 at the top; nothing outside the ellipse.
    TClock clock;
    clock.CentreX = clock.CentreY = 100;
    clock.QuarterMarks.Shown = clock.HourMarks.Shown = clock.MinuteMarks.Shown = 0;
    clock.FaceKind = TClock::GradientFace;
    clock.FaceColour1.SetRGBA(255, 0, 0, 255);
    clock.FaceColour2.SetRGBA(0, 0, 255, 255);
    TBitmap32 bitmap(200, 200);
    clock.DrawFaceOnBitmap(0, 0, &bitmap);
    // Samples 5 pixels in from the top and the bottom on the vertical axis.
    const Color32 top = bitmap.Pixel(100, 5), bottom = bitmap.Pixel(100, 195);
    EXPECT_GT(RedOf(top), 230);
    EXPECT_LT(BlueOf(top), 25);
    EXPECT_GT(BlueOf(bottom), 230);
    // These corners lie outside the ellipse with radii 100 and 100.
    EXPECT_EQ(AlphaOf(bitmap.Pixel(2, 2)), 0);
    EXPECT_EQ(AlphaOf(bitmap.Pixel(197, 197)), 0);

    // A translucent picture keeps its colour and alpha (not premultiplied) inside the ellipse.
    TBitmap32 tile(4, 4);
    // One translucent colour fills the whole tile, so any point inside the face should show it.
    tile.Clear(Color32Of(200, 100, 50, 128));
    clock.FaceKind = TClock::PictureFace;
    clock.SetFacePicture(tile);
    TBitmap32 pictured(200, 200);
    clock.DrawFaceOnBitmap(0, 0, &pictured);
    const Color32 centre = pictured.Pixel(100, 100);
    // The tolerances allow for rounding in scaling, but not for premultiplication, which would
    // bring red near 100.
    EXPECT_NEAR(AlphaOf(centre), 128, 1);
    EXPECT_NEAR(RedOf(centre), 200, 2);
    EXPECT_NEAR(GreenOf(centre), 100, 2);
    EXPECT_NEAR(BlueOf(centre), 50, 2);
    EXPECT_EQ(AlphaOf(pictured.Pixel(2, 2)), 0);

    // A picture that does not decode draws no face, and a stretched clock still draws one.
    clock.FacePicture = QByteArray("BM garbage");
    TBitmap32 none(200, 200);
    clock.DrawFaceOnBitmap(0, 0, &none);
    EXPECT_EQ(AlphaOf(none.Pixel(100, 100)), 0);
    clock.SetFacePicture(tile);
    // CentreY 40 on an 80-pixel-high bitmap makes the ellipse 200 by 80.
    clock.CentreY = 40;
    TBitmap32 wide(200, 80);
    clock.DrawFaceOnBitmap(0, 0, &wide);
    EXPECT_NEAR(AlphaOf(wide.Pixel(100, 40)), 128, 1);

    // No bitmap, or an empty one: nothing happens.
    clock.DrawFaceOnBitmap(0, 0, nullptr);
    TBitmap32 empty;
    clock.DrawFaceOnBitmap(0, 0, &empty);
    clock.DrawHandsOnBitmap(0, 0, &empty, 0, 0, 0);
}
