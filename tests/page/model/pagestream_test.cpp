// The page stream and page file formats: golden bytes, header coding, legacy records, trailer
// defaults, selection streams, and a damaged stream that leaves the page as it was.
#include "medialib/text/TNewFontDialog.h"
#include "page/io/ByteStream.h"
#include "page/objects/TClock.h"
#include "page/model/TFailas.h"
#include "page/model/TGrafika.h"
#include "page/objects/TRoundedRectangle.h"
#include "page/model/TTitle.h"

#include <gtest/gtest.h>

namespace {

// Turns hex text into bytes, so expected streams can be written as byte groups.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// A page stream with one object record of the given header fields and body, then the rest.
QByteArray streamWithObject(std::uint16_t kind, std::uint8_t mark, std::uint8_t hidden, QRect r, std::int32_t p1,
                            std::int32_t p2, std::uint32_t flags, const QByteArray& body, bool trailer = true)
{
    // Two 32-bit background colours come first. Then 1 marks an object record, followed by its
    // 32-byte header: kind 2, mark 1, hidden 1, rectangle 16, two parameters 8 and flags 4. After
    // that come the body length, the body, and 0 ending objects and 0 ending letters.
    QByteArray s;
    ByteWriter w(s);
    w.U32(0);
    w.U32(0);
    w.U8(1);
    w.U16(kind);
    w.U8(mark);
    w.U8(hidden);
    w.I32(r.left());
    w.I32(r.top());
    w.I32(r.right());
    w.I32(r.bottom());
    w.I32(p1);
    w.I32(p2);
    w.U32(flags);
    w.I32(std::int32_t(body.size()));
    w.Bytes(body);
    w.U8(0);
    w.U8(0);
    // Without the trailer the stream stops after the two list ends, which the reader must accept
    // with defaults.
    if (trailer)
        s += hex("00000000" "00" "03" "ffffffff" "ffffffff" "00" "00" "00000000" "00");
    return s;
}

// QRect corners are inclusive, so 10..109 by 20..69 is a 100 by 50 rectangle.
const QRect SomeRect(QPoint(10, 20), QPoint(109, 69));

} // namespace

TEST(PageStream, EmptyPageIsFiftyOneBytes)
{
    TTitle page;
    QByteArray stream;
    // The 31 bytes here are 8 bytes of colours, two list ends and a 21-byte trailer.
    page.SaveToStream(stream);
    const QByteArray expected = hex("00000000" "00000000"    // background colours
                                    "00" "00"                // end of objects, end of letters
                                    "00000000" "00" "03" "ffffffff" "ffffffff" "00" "00" "00000000" "00");
    EXPECT_EQ(stream.toHex(), expected.toHex());
    // Build puts 16 header characters and a little-endian 32-bit payload length (0x1f = 31) before
    // the stream: 16 + 4 + 31 = 51.
    const QByteArray file = PageFile::Build(stream, false);
    ASSERT_EQ(file.size(), 51);
    EXPECT_EQ(file.left(20), QByteArray("Ombrix Page v1.0") + hex("1f000000"));
}

TEST(PageStream, WideScreenPageGetsTheNewerHeaderButLoadingKeepsTheFlag)
{
    TTitle page;
    page.SetWideScreen(true);
    QByteArray stream;
    page.SaveToStream(stream);
    // Build takes the wide flag only to choose the v1.1 header text. Payload and LoadFromStream do
    // not read it back, so a new page loading this file stays narrow.
    const QByteArray file = PageFile::Build(stream, page.WideScreen());
    EXPECT_EQ(file.left(16), QByteArray("Ombrix Page v1.1"));

    TTitle narrow;
    QByteArray payload;
    ASSERT_TRUE(PageFile::Payload(file, payload));
    ASSERT_TRUE(narrow.LoadFromStream(payload));
    EXPECT_FALSE(narrow.WideScreen());
}

TEST(PageStream, PageFileHeaderChecks)
{
    const QByteArray payload = hex("00");
    struct Case {
        const char* name;
        QByteArray file;
        bool ok;
    };
    // The length field must be non-zero and covered by the bytes that follow. Bytes past the
    // payload are ignored. The header text must match exactly, case included.
    const Case cases[] = {
        {"v1.0", QByteArray("Ombrix Page v1.0") + hex("01000000") + payload, true},
        {"v1.1", QByteArray("Ombrix Page v1.1") + hex("01000000") + payload, true},
        {"trailing bytes ignored", QByteArray("Ombrix Page v1.0") + hex("01000000") + payload + "junk", true},
        {"lower case", QByteArray("ombrix Page v1.0") + hex("01000000") + payload, false},
        {"other version", QByteArray("Ombrix Page v1.2") + hex("01000000") + payload, false},
        {"short header", QByteArray("Ombrix Page v1."), false},
        {"no length", QByteArray("Ombrix Page v1.0") + hex("0100"), false},
        {"zero length", QByteArray("Ombrix Page v1.0") + hex("00000000"), false},
        {"payload short", QByteArray("Ombrix Page v1.0") + hex("02000000") + payload, false},
        {"huge length", QByteArray("Ombrix Page v1.0") + hex("ffffffff") + payload, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray out;
        EXPECT_EQ(PageFile::Payload(c.file, out), c.ok);
    }
}

TEST(PageStream, HeaderFlagsAndMasterAlphaCoding)
{
    struct Case {
        std::uint8_t alpha;     // master alpha before writing
        std::uint8_t stored;    // bits 8-15 written
        std::uint8_t readBack;
    };
    // The stored byte equals alpha except that 0 is written as 1, because a stored 0 reads as
    // opaque (as in older files). A stored 1 reads back as 0, so alpha 1 and alpha 0 both return
    // as 0.
    const Case cases[] = {{255, 255, 255}, {128, 128, 128}, {2, 2, 2}, {1, 1, 0}, {0, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.alpha));
        TTitle page;
        TGrafika* o = page.InsertShape(SomeRect, nullptr);
        // These flags leave bits 8-15 clear for the alpha byte. The rest of the bits must come
        // back unchanged through write and read.
        o->Flags = 0xABC10000u | 0xF0u;   // start time, 4:3 bit and unused bits must survive
        o->Bitmap().SetMasterAlpha(c.alpha);
        const QByteArray header = o->WriteHeader();
        ASSERT_EQ(header.size(), 32);
        // The flags are the header's last four bytes, from offset 28, and are little-endian. So
        // byte 29 holds bits 8-15.
        EXPECT_EQ(std::uint8_t(header[29]), c.stored);
        std::uint32_t flags = 0;
        ByteReader r(header);
        ASSERT_TRUE(r.Skip(28) && r.U32(flags));
        EXPECT_EQ(flags, 0xABC100F0u | (std::uint32_t(c.stored) << 8));
        TGrafika* copy = page.InsertShape(SomeRect, nullptr);
        // The header is read into a second shape, so the alpha that comes back is decoded from the
        // header rather than kept from the written object.
        ASSERT_TRUE(copy->ReadHeader(header));
        EXPECT_EQ(copy->Bitmap().MasterAlpha(), c.readBack);
        EXPECT_EQ(copy->Flags, 0xABC10000u | 0xF0u | (std::uint32_t(c.stored) << 8));
    }
    // Bits 8-15 at 0 (older files) read as opaque.
    TTitle page;
    ASSERT_TRUE(page.LoadFromStream(streamWithObject(gkPicture, 0, 0, SomeRect, 0, 0, 0, "a.png")));
    EXPECT_EQ(page.Objects().at(0)->Bitmap().MasterAlpha(), 255);
}

TEST(PageStream, HeaderMarksAndVisibilityOnReading)
{
    struct Case {
        std::uint8_t mark;
        std::uint8_t hidden;
        bool visible;
    };
    // By these cases only the low bit of the hidden byte hides an object: 2 shows, 3 hides. A set
    // mark byte never comes back as a selection.
    const Case cases[] = {{1, 0, true}, {0, 1, false}, {0, 2, true}, {0, 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mark) << "/" << int(c.hidden));
        TTitle page;
        ASSERT_TRUE(page.LoadFromStream(streamWithObject(gkPicture, c.mark, c.hidden, SomeRect, 0, 0, 0, "p.png")));
        const TGrafika* o = page.Objects().at(0);
        EXPECT_EQ(o->Selected(), 0);
        EXPECT_EQ(o->Visible, c.visible);
        EXPECT_EQ(o->Bounds(), SomeRect);
        EXPECT_EQ(o->FileName, QByteArray("p.png"));
    }
}

TEST(PageStream, LegacyRectangleBecomesRoundedRectangle)
{
    struct Case {
        std::uint32_t flags;
        int angle;
    };
    // Flags 1 reads as angle 0 and flags 0 as angle 270. The two parameters become the two
    // colours, and the corner radius is 0.
    const Case cases[] = {{1, 0}, {0, 270}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        TTitle page;
        ASSERT_TRUE(page.LoadFromStream(
            streamWithObject(gkLegacyRectangle, 0, 0, SomeRect, std::int32_t(0xFF112233u), std::int32_t(0x80445566u),
                             c.flags, {})));
        const TGrafika* o = page.Objects().at(0);
        EXPECT_EQ(o->Kind(), gkRoundedRectangle);
        ASSERT_NE(o->Rectangle(), nullptr);
        EXPECT_EQ(o->Rectangle()->GetColour1(), 0xFF112233u);
        EXPECT_EQ(o->Rectangle()->GetColour2(), 0x80445566u);
        EXPECT_EQ(o->Rectangle()->GetCornerRadius(), 0);
        EXPECT_EQ(o->Rectangle()->GetAngle(), c.angle);
    }
}

TEST(PageStream, BodylessClockFieldAndRectangleGetDefaultContent)
{
    // Each of these kinds, stored with an empty body, must still get content and a non-empty body
    // after loading.
    for (std::uint16_t kind : {gkClock, gkField, gkRoundedRectangle}) {
        SCOPED_TRACE(kind);
        TTitle page;
        ASSERT_TRUE(page.LoadFromStream(streamWithObject(kind, 0, 0, SomeRect, 0, 0, 0, {})));
        TGrafika* o = page.Objects().at(0);
        EXPECT_TRUE(o->HasContent());
        EXPECT_FALSE(o->ContentBody().isEmpty());
    }
    TTitle page;
    ASSERT_TRUE(page.LoadFromStream(streamWithObject(gkClock, 0, 0, SomeRect, 0, 0, 0, {})));
    // The bodyless clock's centre comes out as 50, 25 on the 100 by 50 rectangle.
    EXPECT_EQ(page.Objects().at(0)->Clock()->CentreX, 50);
    EXPECT_EQ(page.Objects().at(0)->Clock()->CentreY, 25);
}

TEST(PageStream, FieldBodyIsKeptByteForByte)
{
    // The body is arbitrary bytes that the reader must keep and the writer give back unchanged.
    const QByteArray body = hex("0400000041424344") + QByteArray(40, '\x7f');
    TTitle page;
    // Flags 0x0000FF00 put 255 in the alpha byte, which is the byte written for an opaque object.
    // That keeps the rewritten header equal to this one.
    const QByteArray stream = streamWithObject(gkField, 0, 0, SomeRect, 0, 0, 0x0000FF00u, body);
    ASSERT_TRUE(page.LoadFromStream(stream));
    QByteArray out;
    page.SaveToStream(out);
    EXPECT_EQ(out.toHex(), stream.toHex());
}

TEST(PageStream, LegacyLetterBytes)
{
    TNewFontDialog cyrillic;
    // The style carries charset 204, the one the test names Cyrillic, and its saved bytes are
    // appended to the styled cases.
    cyrillic.Font().SetCharset(204);
    const QByteArray style = cyrillic.SaveToBytes();
    struct Case {
        const char* name;
        std::uint8_t legacy;
        std::uint16_t unit;
        bool styled;
        char16_t expected;
    };
    // The legacy byte decides the character when it is non-zero. 13 and 1 become line ends (10),
    // and other bytes win over the 16-bit unit. A high byte maps through the style's charset only
    // when a style is stored.
    const Case cases[] = {
        {"none", 0, 0x263A, false, 0x263A},   {"13 is a line end", 13, 'x', false, 10},
        {"1 is a line end", 1, 'x', false, 10}, {"65 wins over the unit", 65, 'x', false, 'A'},
        {"high byte without style", 0xC0, 'x', false, 0xC0}, {"high byte in a Cyrillic style", 0xC0, 'x', true, 0x0410},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two zero colours and no objects, then 1 announcing one letter record.
        QByteArray s = hex("0000000000000000" "00" "01");
        ByteWriter w(s);
        w.U8(c.legacy);
        // The letter's rectangle comes first (corners 5, 6 and 24, 40), then two zero values.
        for (int v : {5, 6, 24, 40, 0, 0})
            w.I32(v);
        w.U16(c.unit);
        // Five zero bytes fill the rest of the record before the style length and the style bytes.
        // The final 0 ends the letters.
        s += QByteArray(5, '\0');
        w.U16(std::uint16_t(c.styled ? style.size() : 0));
        if (c.styled)
            w.Bytes(style);
        w.U8(0);
        TTitle page;
        ASSERT_TRUE(page.LoadFromStream(s));
        ASSERT_NE(page.FirstChar, nullptr);
        EXPECT_EQ(page.FirstChar->Char, c.expected);
        EXPECT_EQ(page.FirstChar->Rect, QRect(QPoint(5, 6), QPoint(24, 40)));
        // After loading, the caret sits on the first letter.
        EXPECT_EQ(page.CurrentChar, page.FirstChar);
    }
}

TEST(PageStream, MissingTrailerTakesDefaultsAndKeepsTheLayerNumber)
{
    TTitle page;
    page.LayerNumber = 3;
    page.PageType = TTitle::CrawlPage;
    page.SetSpeed(7);
    page.SoundFile = "x.wav";
    // The stream has colours and both list ends but no trailer. Page type, speed, crawl bounds and
    // sound reset to defaults, while the layer number set earlier survives.
    ASSERT_TRUE(page.LoadFromStream(hex("0000000000000000" "00" "00")));
    EXPECT_EQ(page.PageType, 0);
    EXPECT_EQ(page.Speed(), 3);
    EXPECT_EQ(page.CrawlTop(), -1);
    EXPECT_EQ(page.CrawlBottom(), -1);
    EXPECT_FALSE(page.SoundEnabled);
    EXPECT_TRUE(page.SoundFile.isEmpty());
    EXPECT_EQ(page.LayerNumber, 3);
    EXPECT_FALSE(page.Modified);
}

TEST(PageStream, TrailerFieldsRoundTrip)
{
    TTitle page;
    page.PageType = TTitle::RollPage;
    page.SetSpeed(9);
    page.SetCrawlTop(100);
    page.SetCrawlBottom(200);
    page.SoundEnabled = true;
    page.SoundLoop = true;
    // The sound file name holds non-ASCII bytes, which must survive the trailer unchanged.
    page.SoundFile = "C:\\Snd\\\xe9t\xe9.wav";
    page.LayerNumber = 2;
    QByteArray stream;
    page.SaveToStream(stream);
    TTitle copy;
    ASSERT_TRUE(copy.LoadFromStream(stream));
    EXPECT_EQ(copy.PageType, 1);
    EXPECT_EQ(copy.Speed(), 9);
    EXPECT_EQ(copy.CrawlTop(), 100);
    EXPECT_EQ(copy.CrawlBottom(), 200);
    EXPECT_TRUE(copy.SoundEnabled);
    EXPECT_TRUE(copy.SoundLoop);
    EXPECT_EQ(copy.SoundFile, page.SoundFile);
    EXPECT_EQ(copy.LayerNumber, 2);
}

TEST(PageStream, ScrolledObjectsAreStoredUnscrolled)
{
    TTitle page;
    TGrafika* o = page.InsertShape(SomeRect, nullptr);
    // A crawl offset of 100 moves objects 100 to the left, and a roll offset of -30 moves them 30
    // down, as the next check shows.
    page.SetCrawlOffset(100);
    page.SetRollOffset(-30);
    EXPECT_EQ(o->Bounds(), SomeRect.translated(-100, 30));
    QByteArray stream;
    // Saving writes the rectangles without the scroll and then puts the scroll back, so the page
    // on screen does not move.
    page.SaveToStream(stream);
    EXPECT_EQ(o->Bounds(), SomeRect.translated(-100, 30));   // the scroll is restored
    TTitle copy;
    ASSERT_TRUE(copy.LoadFromStream(stream));
    EXPECT_EQ(copy.Objects().at(0)->Bounds(), SomeRect);
}

TEST(PageStream, SelectionStreamsHoldWhatLiesInTheRectangle)
{
    TTitle page;
    // Every letter measures 10 by 20, so 'a' at x = 20 ends at 30, where its line end is placed.
    page.MeasureChar = [](const TNewFontDialog&, char16_t, bool) { return QSize(10, 20); };
    page.InsertShape(QRect(QPoint(10, 10), QPoint(50, 50)), nullptr);
    page.InsertShape(QRect(QPoint(300, 300), QPoint(350, 350)), nullptr);
    page.Insert(QPoint(20, 100), 'a');          // 'a' and its line end at x = 30
    page.CurrentChar = nullptr;
    // The caret is cleared first so that 'b' starts its own run at 400, 400 and is not added after
    // 'a'.
    page.Insert(QPoint(400, 400), 'b');
    const QRect block(QPoint(0, 0), QPoint(200, 200));
    QByteArray selection;
    page.WriteToStream(selection, block);
    // A selection stream begins with the block as four 32-bit values, 0, 0, 200 and 200 (0xc8). It
    // holds only the first shape and 'a' with its line end, since the other shape and 'b' lie
    // outside the block.
    EXPECT_EQ(selection.left(16).toHex(), hex("00000000" "00000000" "c8000000" "c8000000").toHex());

    TTitle pasted;
    QRect rect;
    // Loading hands back the rectangle stored at the head of the stream.
    ASSERT_TRUE(pasted.LoadFromStream(selection, &rect));
    EXPECT_EQ(rect, block);
    EXPECT_EQ(pasted.ObjectCount(), 1);
    EXPECT_EQ(pasted.LetterCount(), 2);

    QByteArray single;
    // A single-object stream carries that object's own bounds as its rectangle and no letters.
    page.WriteObjectToStream(single, page.Objects().at(1));
    QRect objectRect;
    ASSERT_TRUE(pasted.LoadFromStream(single, &objectRect));
    EXPECT_EQ(objectRect, QRect(QPoint(300, 300), QPoint(350, 350)));
    EXPECT_EQ(pasted.ObjectCount(), 1);
    EXPECT_EQ(pasted.LetterCount(), 0);
}

TEST(PageStream, DamagedStreamLeavesThePageAsItWas)
{
    TTitle page;
    page.InsertShape(SomeRect, nullptr);
    page.Modified = true;
    QByteArray before;
    page.SaveToStream(before);
    const QByteArray good = streamWithObject(gkPicture, 0, 0, SomeRect, 0, 0, 0, "abc");
    struct Case {
        const char* name;
        QByteArray stream;
    };
    QByteArray negativeLength = good;
    // Offset 41 is 8 bytes of colours, the 1-byte record marker and the 32-byte header, so these
    // four bytes are the body length.
    negativeLength.replace(8 + 1 + 32, 4, hex("ffffffff"));
    QByteArray longLength = good;
    longLength.replace(8 + 1 + 32, 4, hex("00000010"));
    // Each case is damaged only once the reader is past the colours: cut short, a length that is
    // negative or beyond the data, a rectangle that is too large or inverted, a body too short for
    // its kind, or a letter cut off.
    const Case cases[] = {
        {"no colours", hex("000000")},
        {"cut in a header", good.left(20)},
        {"cut in a body", good.left(8 + 1 + 32 + 4 + 1)},
        {"negative length", negativeLength},
        {"length beyond the data", longLength},
        {"huge rectangle", streamWithObject(gkPicture, 0, 0, QRect(QPoint(0, 0), QPoint(1 << 20, 10)), 0, 0, 0, {})},
        {"inverted rectangle", streamWithObject(gkPicture, 0, 0, QRect(QPoint(50, 0), QPoint(10, 10)), 0, 0, 0, {})},
        {"short clock body", streamWithObject(gkClock, 0, 0, SomeRect, 0, 0, 0, QByteArray(30, '\0'))},
        {"short rectangle body", streamWithObject(gkRoundedRectangle, 0, 0, SomeRect, 0, 0, 0, QByteArray(19, '\0'))},
        {"cut in a letter", hex("0000000000000000" "00" "01" "00" "05000000")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every refused stream must leave the page's stream bytes and its Modified mark exactly as
        // they were before.
        EXPECT_FALSE(page.LoadFromStream(c.stream));
        QByteArray after;
        page.SaveToStream(after);
        EXPECT_EQ(after, before);
        EXPECT_TRUE(page.Modified);
    }
}
