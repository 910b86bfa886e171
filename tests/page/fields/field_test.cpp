// The data field's body stream: golden bytes of a new field, a full round trip, older bodies
// without the effect tail, the text block's UTF-16 and ANSI forms, single-byte settings, and cut
// or damaged bodies that must fail without touching the field.
#include "medialib/text/TNewFontDialog.h"
#include "page/io/ByteStream.h"
#include "page/fields/FieldType.h"
#include "page/model/PageContent.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"
#include "platform/system/AnsiText.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Turns hex digits into raw bytes, so expected bodies can be written as adjacent literals split at
// item borders.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Offset of the text block's length in a body whose name and source are empty-or-given.
qsizetype textBlockAt(const QByteArray& body)
{
    ByteReader r(body);
    std::uint32_t n = 0;
    // Walks past a length-prefixed name, a length-prefixed style, two single bytes and one more
    // length-prefixed item. For a new field that is 4+8, 4+style size, 2 and 4+0 bytes, so the
    // text block starts at 22 plus the style size.
    r.U32(n);
    r.Skip(n);
    r.U32(n);
    r.Skip(n);
    r.Skip(2);
    r.U32(n);
    r.Skip(n);
    return r.Position();
}

// Adds the block's 4-byte length and the byte count it holds to the block's start, so the default
// block 02000000fffe ends 6 bytes after it.
qsizetype textBlockEnd(const QByteArray& body)
{
    const qsizetype at = textBlockAt(body);
    ByteReader r(body);
    r.Skip(at);
    std::uint32_t t = 0;
    r.U32(t);
    return at + 4 + t;
}

// A field with every setting away from its default.
void setEverything(FieldType& f)
{
    f.Name = "Headline";
    f.GetFontDialog().Font().SetName(QStringLiteral("DejaVu Sans"));
    f.GetFontDialog().Font().SetSize(31);
    f.GetFontDialog().SetShadowSize(5);
    // Combines the chat type with the loop flag and a motion value of 2 in the bits above
    // ModeMotionShift, so the round trip checks every part of Mode at once.
    f.Mode = FieldType::ftChat | FieldType::ModeLoop | (2 << FieldType::ModeMotionShift);
    f.SetWordWrap(true);
    f.Source = "news.txt";
    // Gives the text characters outside ASCII, CJK among them, and a CR LF line break.
    f.SetText(QString::fromUtf8("Žinios € 日本\r\nline 2"));
    f.PictureFit = 3;
    f.PictureSource = "logo###.tga";
    f.SeparationImage = "sep.png";
    f.ActivePage = 1;
    f.SetKerning(-20);
    f.SetLeading(-50);
    f.SetAlignment(2);
    f.SetVerticalAlignment(3);
    f.ShowName = 0;
    f.Direction = 3;
    f.Locked = 1;
    f.PictureValue = "75%";
    f.TextVisible = 0;
    f.PictureVisible = 1;
    f.Speed = 9;
    f.RecordNumber = 65535;
    f.ShowTime = 250;
    f.InEffect = "Wipe";
    f.InSpeed = 12;
    f.OutEffect = "Fade";
    f.OutSpeed = -7;
    f.StartTime = 40;
    // Auto kerning comes on after word wrap was set; the round trip shows the reader keeps word
    // wrap in the text box while GetWordWrap reports it off.
    f.SetAutoKerning(true);
    // The format is 9 UTF-16 units, which is where the 2 * 9 and 18 byte counts in the tail tests
    // come from.
    f.SetFormat(QStringLiteral("upper(%s)"));
}

} // namespace

TEST(FieldBody, NewFieldGoldenBytes)
{
    FieldType f(nullptr);
    const QByteArray body = f.WriteToBytes();
    // The whole body is compared first, then its pieces below, so a failure points at the item
    // that moved.
    EXPECT_EQ(body.toHex(), DefaultFieldBody().toHex());

    const QByteArray style = f.GetFontDialog().SaveToBytes();
    // The head is a u32 length of 8 and the 8 name bytes, then the style's u32 length. Building
    // that length from style.size() as one low byte and three zero bytes holds only while the
    // style is under 256 bytes.
    const QByteArray head = hex("080000004e65774669656c64") + QByteArray(1, char(style.size())) + hex("000000");
    EXPECT_EQ(body.left(16).toHex(), head.toHex());
    // After the style come two single bytes, an empty length-prefixed item, and the text block
    // holding just the FF FE mark. Then come the settings, and the tail: two 3-byte effect names
    // each followed by a speed of -1, a zero start time, the auto-kerning byte and an empty format
    // count.
    const QByteArray rest = hex("00" "00" "00000000" "02000000fffe" "00" "00000000" "00000000" "00" "00" "00" "00"
                                "01" "01" "00" "00000000" "01" "00" "02" "0100" "ffffff7f"
                                "03000000437574" "ffffffff" "030000004f6666" "ffffffff" "00000000" "00" "00000000");
    EXPECT_EQ(body.mid(16 + style.size()).toHex(), rest.toHex());
}

TEST(FieldBody, EmptyFieldReadsBackEqual)
{
    FieldType f(nullptr);
    f.Name.clear();
    const QByteArray body = f.WriteToBytes();
    // With an empty name the text block is still written as the bare FF FE mark, not as a zero
    // length.
    EXPECT_EQ(body.mid(textBlockAt(body), 6).toHex(), "02000000fffe");

    FieldType g(nullptr);
    // g starts with a name and text, so the test sees the empty values overwrite them.
    g.Name = "Other";
    g.SetText(QStringLiteral("x"));
    ASSERT_TRUE(g.ReadFromStream(body));
    EXPECT_EQ(g.Name, QByteArray());
    EXPECT_EQ(g.GetText(), QString());
    EXPECT_EQ(g.WriteToBytes().toHex(), body.toHex());
}

TEST(FieldBody, EverySettingRoundTrips)
{
    FieldType f(nullptr);
    setEverything(f);
    const QByteArray body = f.WriteToBytes();

    FieldType g(nullptr);
    ASSERT_TRUE(g.ReadFromStream(body));
    EXPECT_EQ(g.WriteToBytes().toHex(), body.toHex());
    EXPECT_TRUE(g.GetFontDialog().SameAs(f.GetFontDialog()));
    EXPECT_EQ(g.Name, "Headline");
    EXPECT_EQ(g.Mode, f.Mode);
    EXPECT_EQ(g.GetText(), f.GetText());
    EXPECT_EQ(g.GetKerning(), -20);
    EXPECT_EQ(g.GetLeading(), -50);
    EXPECT_EQ(g.GetAlignment(), 2);
    EXPECT_EQ(g.GetVerticalAlignment(), 3);
    EXPECT_EQ(g.Locked, 1);
    EXPECT_EQ(g.RecordNumber, 65535);
    EXPECT_EQ(g.ShowTime, 250);
    EXPECT_EQ(g.InEffect, "Wipe");
    EXPECT_EQ(g.OutSpeed, -7);
    EXPECT_EQ(g.StartTime, 40);
    EXPECT_TRUE(g.GetAutoKerning());
    EXPECT_FALSE(g.GetWordWrap());                // off while auto kerning is on...
    EXPECT_TRUE(g.TextBox().WordWrap());          // ...but kept
    EXPECT_EQ(g.GetFormat(), "upper(%s)");
}

TEST(FieldBody, BodiesWithoutTheFullTail)
{
    FieldType full(nullptr);
    setEverything(full);
    // The sum is 4+4 for "Wipe", 4 for the in speed, 4+4 for "Fade", 4 for the out speed, 4 for
    // the start time, 1 auto-kerning byte, then a 4-byte count and 18 format bytes: 51 bytes.
    // Removing them leaves the body ending at the show time.
    const qsizetype tail = 4 + 4 + 4 + 4 + 4 + 4 + 4 + 1 + 4 + 2 * 9;   // "Wipe", "Fade", format of 9 units
    struct Case {
        const char* name;
        std::uint8_t type;
        std::int32_t showTime;
        qsizetype cut;                  // bytes removed from the end
        std::int32_t expectedShowTime;
        bool tailRead;
        bool autoKerning;
        bool formatRead;
    };
    // The cuts end the body at the show time, at the start time, after the auto-kerning byte, or
    // two bytes into the format count. Without the tail, a text field reads Wait whatever was
    // stored, while a chat field keeps 250 but turns -1 or Wait into 25. With the tail, 250 is
    // kept and -1 becomes Wait for text and 25 for chat.
    const Case cases[] = {
        {"no tail, text", FieldType::ftText, 250, tail, FieldType::Wait, false, false, false},
        {"no tail, chat keeps its time", FieldType::ftChat, 250, tail, 250, false, false, false},
        {"no tail, chat waiting", FieldType::ftChat, -1, tail, 25, false, false, false},
        {"no tail, chat at wait", FieldType::ftChat, FieldType::Wait, tail, 25, false, false, false},
        {"tail, text at -1", FieldType::ftText, -1, 0, FieldType::Wait, true, true, true},
        {"tail, chat at -1", FieldType::ftChat, -1, 0, 25, true, true, true},
        {"ends at the start time", FieldType::ftText, 250, 1 + 4 + 18, 250, true, false, false},
        {"ends after auto kerning", FieldType::ftText, 250, 4 + 18, 250, true, true, false},
        {"format count cut", FieldType::ftText, 250, 2 + 18, 250, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        full.Mode = c.type;
        full.ShowTime = c.showTime;
        const QByteArray body = full.WriteToBytes();
        FieldType g(nullptr);
        ASSERT_TRUE(g.ReadFromStream(body.left(body.size() - c.cut)));
        EXPECT_EQ(g.ShowTime, c.expectedShowTime);
        EXPECT_EQ(g.InEffect, c.tailRead ? "Wipe" : "Cut");
        EXPECT_EQ(g.InSpeed, c.tailRead ? 12 : -1);
        EXPECT_EQ(g.OutEffect, c.tailRead ? "Fade" : "Off");
        EXPECT_EQ(g.OutSpeed, c.tailRead ? -7 : -1);
        EXPECT_EQ(g.StartTime, c.tailRead ? 40 : 0);
        EXPECT_EQ(g.GetAutoKerning(), c.autoKerning);
        EXPECT_EQ(g.GetFormat(), c.formatRead ? "upper(%s)" : "");
        EXPECT_EQ(g.Speed, 9);                    // items before the tail are all there
    }
}

TEST(FieldBody, TailLessBodyKeepsWhatItDoesNotCarry)
{
    FieldType source(nullptr);
    QByteArray body = source.WriteToBytes();
    // These 31 bytes are the default tail: two length-prefixed 3-byte effect names with their
    // speeds, the start time, the auto-kerning byte and the empty format count.
    body.chop(4 + 3 + 4 + 4 + 3 + 4 + 4 + 1 + 4);
    FieldType g(nullptr);
    // Tail values are set before reading, so the test sees a tail-less body leave them alone.
    g.InEffect = "Wipe";
    g.SetAutoKerning(true);
    g.SetFormat(QStringLiteral("%d"));
    ASSERT_TRUE(g.ReadFromStream(body));
    EXPECT_EQ(g.InEffect, "Wipe");
    EXPECT_TRUE(g.GetAutoKerning());
    EXPECT_EQ(g.GetFormat(), "%d");
}

TEST(FieldBody, TextBlockForms)
{
    struct Case {
        const char* name;
        QByteArray block;
        QString expected;
        QString rewritten;      // what the writer stores afterwards, as UTF-16
    };
    // A block whose first two bytes are FF FE is read as UTF-16 after that mark, and a trailing
    // odd byte is dropped. Any other block, FE FF included, goes through ansiToUnicode. The length
    // counts the mark, so one unit gives 4.
    const Case cases[] = {
        {"empty ANSI", hex("00000000"), QString(), QString()},
        {"one ANSI byte", hex("0100000041"), "A", "A"},
        {"five ANSI bytes, no mark", hex("050000004142434445"), "ABCDE", "ABCDE"},
        {"ANSI high byte", hex("02000000e961"), ombrix::ansiToUnicode(hex("e961")), ombrix::ansiToUnicode(hex("e961"))},
        {"mark alone", hex("02000000fffe"), QString(), QString()},
        {"one unit", hex("04000000fffe4100"), "A", "A"},
        {"odd length drops the half unit", hex("05000000fffe410042"), "A", "A"},
        {"surrogate pair", hex("06000000fffe3dd800de"), QString::fromUtf8("\xF0\x9F\x98\x80"),
         QString::fromUtf8("\xF0\x9F\x98\x80")},
        {"mark with the bytes swapped is ANSI", hex("02000000feff"), ombrix::ansiToUnicode(hex("feff")),
         ombrix::ansiToUnicode(hex("feff"))},
    };
    FieldType f(nullptr);
    const QByteArray body = f.WriteToBytes();
    const qsizetype at = textBlockAt(body);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray spliced = body;
        // This replaces the default 6-byte block. A block of another size shifts every later item,
        // which the Speed and InEffect checks catch if the reader loses its place.
        spliced.replace(at, 6, c.block);
        FieldType g(nullptr);
        // Starting from "old" shows that an empty block clears the text.
        g.SetText(QStringLiteral("old"));
        ASSERT_TRUE(g.ReadFromStream(spliced));
        EXPECT_EQ(g.GetText(), c.expected);
        EXPECT_EQ(g.Speed, 2);                   // the items after the text were found where they belong
        EXPECT_EQ(g.InEffect, "Cut");
        const QByteArray again = g.WriteToBytes();
        const qsizetype gAt = textBlockAt(again);
        QByteArray expectedBlock;
        ByteWriter w(expectedBlock);
        // The writer stores UTF-16 with the mark whatever form was read: 2 bytes per unit plus 2
        // for the mark. So "A" becomes 04000000 fffe 4100 and the surrogate pair a length of 6.
        w.U32(std::uint32_t(c.rewritten.size() * 2 + 2));
        w.U16(0xFEFF);
        for (QChar ch : c.rewritten)
            w.U16(ch.unicode());
        EXPECT_EQ(again.mid(gAt, textBlockEnd(again) - gAt).toHex(), expectedBlock.toHex());
    }
}

TEST(FieldBody, SingleByteSettings)
{
    FieldType f(nullptr);
    const QByteArray body = f.WriteToBytes();
    const qsizetype end = textBlockEnd(body);
    // A byte, two 4-byte items and three more bytes lie between the text block and the alignment
    // byte, putting it 12 bytes past the block's end.
    const qsizetype alignmentAt = end + 1 + 4 + 4 + 1 + 1 + 1;
    // Two single bytes sit between alignment and Locked, so Locked is 15 bytes past the text
    // block's end.
    const qsizetype lockedAt = alignmentAt + 3;
    struct Case {
        const char* name;
        qsizetype at;
        std::uint8_t value;
        int horizontal, vertical, locked, wordWrap;
    };
    // Word wrap is the byte just before the 4-byte length of the empty item ahead of the text
    // block. This offset holds only while that item is empty, as in a new field.
    const qsizetype wordWrapAt = textBlockAt(body) - 5;
    // The low nibble is horizontal and the high nibble vertical: 0x21 gives 1 and 2, and 0x32
    // gives 2 and 3. In 0x79, 9 maps to 3 and 7 to 0, as the accessors do for codes out of range.
    const Case cases[] = {
        {"centre, centre", alignmentAt, 0x21, 1, 2, 0, 0},
        {"none, none", alignmentAt, 0x03, 3, 0, 0, 0},
        {"right, bottom", alignmentAt, 0x32, 2, 3, 0, 0},
        {"out of range nibbles", alignmentAt, 0x79, 3, 0, 0, 0},
        {"locked 1", lockedAt, 1, 0, 0, 1, 0},
        {"locked 2 is not locked", lockedAt, 2, 0, 0, 0, 0},
        {"any non-zero wraps", wordWrapAt, 7, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray b = body;
        b[c.at] = char(c.value);
        FieldType g(nullptr);
        ASSERT_TRUE(g.ReadFromStream(b));
        EXPECT_EQ(g.GetAlignment(), c.horizontal);
        EXPECT_EQ(g.GetVerticalAlignment(), c.vertical);
        EXPECT_EQ(g.Locked, c.locked);
        EXPECT_EQ(g.GetWordWrap(), c.wordWrap != 0);
    }
}

TEST(FieldBody, AlignmentAccessorsMapTheTextBoxCodes)
{
    FieldType f(nullptr);
    EXPECT_EQ(f.GetAlignment(), 0);
    EXPECT_EQ(f.GetVerticalAlignment(), 0);
    // Horizontal 0..2 read back as set, and 3..5 read 3. Vertical 1..3 are stored in the text box
    // as 0..2 and every other value as 3, which reads back as 0: v=5 gives TextBox 3 and
    // GetVerticalAlignment 0.
    for (int v = 0; v < 6; ++v) {
        SCOPED_TRACE(v);
        f.SetAlignment(std::uint8_t(v));
        EXPECT_EQ(f.GetAlignment(), v <= 2 ? v : 3);
        f.SetVerticalAlignment(std::uint8_t(v));
        EXPECT_EQ(f.GetVerticalAlignment(), v >= 1 && v <= 3 ? v : 0);
        EXPECT_EQ(f.TextBox().VerticalAlignment(), v >= 1 && v <= 3 ? v - 1 : 3);
    }
}

TEST(FieldBody, EveryTruncationFailsOrIsALegalEnd)
{
    FieldType full(nullptr);
    setEverything(full);
    const QByteArray body = full.WriteToBytes();
    // formatAt is where the format's count starts. Stepping back over the auto-kerning byte, both
    // effect names with their speeds, and the start time gives the show time's end, 51 bytes
    // before the body's end.
    const qsizetype formatAt = body.size() - 4 - 18;
    const qsizetype showTimeEnd = formatAt - 1 - (4 + 4) - 4 - (4 + 4) - 4 - 4;   // "Wipe", "Fade"
    for (qsizetype n = 0; n < body.size(); ++n) {
        SCOPED_TRACE(n);
        FieldType g(nullptr);
        g.Name = "Before";
        g.SetText(QStringLiteral("kept"));
        const QByteArray before = g.WriteToBytes();
        // Only the prefix ending at the show time is accepted, plus lengths formatAt-1 through
        // formatAt+3: those end at the start time, after the auto-kerning byte, or inside the
        // format count. Any cut inside the format's text must fail, and the full body is never
        // tried here.
        const bool legal = n == showTimeEnd || (n >= formatAt - 1 && n < formatAt + 4);
        EXPECT_EQ(g.ReadFromStream(body.left(n)), legal);
        if (!legal) {
            // g carries a name and text, so a failed read that changed any item shows in its
            // rewritten bytes.
            EXPECT_EQ(g.WriteToBytes().toHex().toStdString(), before.toHex().toStdString());
        }
    }
}

TEST(FieldBody, DamagedBodiesNeverCrashAndFailCleanly)
{
    FieldType full(nullptr);
    setEverything(full);
    const QByteArray body = full.WriteToBytes();
    // A fixed seed damages the same bytes on every run, so a failure can be replayed.
    std::mt19937 random(20261213);
    int failures = 0;
    for (int i = 0; i < 1000; ++i) {
        QByteArray damaged = body;
        // One to four changes are made per body, each setting a byte to 0xFF about a third of the
        // time or else flipping one of its bits.
        const int flips = 1 + int(random() % 4);
        for (int k = 0; k < flips; ++k) {
            const qsizetype at = qsizetype(random() % std::uint32_t(damaged.size()));
            damaged[at] = (random() % 3 == 0) ? char(0xFF) : char(damaged[at] ^ char(1u << (random() % 8)));
        }
        // About a quarter of the bodies are also cut to a random shorter length, possibly zero.
        if (random() % 4 == 0)
            damaged.truncate(qsizetype(random() % std::uint32_t(damaged.size())));
        FieldType g(nullptr);
        g.Name = "Before";
        const QByteArray before = g.WriteToBytes();
        // A rejected body must leave g writing exactly its earlier bytes; the damaged bytes are
        // printed to reproduce a failure.
        if (!g.ReadFromStream(damaged)) {
            ++failures;
            ASSERT_EQ(g.WriteToBytes().toHex().toStdString(), before.toHex().toStdString()) << damaged.toHex().constData();
        } else {
            // Whatever was accepted writes a body that reads back to itself.
            const QByteArray written = g.WriteToBytes();
            FieldType h(nullptr);
            ASSERT_TRUE(h.ReadFromStream(written));
            ASSERT_EQ(h.WriteToBytes().toHex().toStdString(), written.toHex().toStdString());
        }
    }
    // At least one of the 1000 bodies must be rejected, so a reader that accepts everything cannot
    // pass.
    EXPECT_GT(failures, 0);
}

TEST(FieldObject, PageObjectHoldsAFieldOrItsUnreadBytes)
{
    TTitle page;
    // Both corners are inclusive: 10..109 and 20..59 give the 100 by 40 text box checked below.
    TGrafika* object = page.InsertField(QRect(QPoint(10, 20), QPoint(109, 59)), nullptr);
    ASSERT_NE(object->Field(), nullptr);
    EXPECT_EQ(object->Field()->Owner(), object);
    EXPECT_EQ(object->Field()->TextBox().Width(), 100);
    EXPECT_EQ(object->Field()->TextBox().Height(), 40);

    FieldType full(nullptr);
    setEverything(full);
    const QByteArray body = full.WriteToBytes();
    // A readable body gives the object a field read from it, while ContentBody keeps the same
    // bytes. The Locked of 1 from setEverything shows through IsLocked.
    object->SetFieldBody(body);
    ASSERT_NE(object->Field(), nullptr);
    EXPECT_EQ(object->ContentBody().toHex(), body.toHex());
    EXPECT_TRUE(object->IsLocked());

    // A deep copy owns a field of its own.
    TGrafika* copy = page.InsertField(QRect(QPoint(0, 0), QPoint(9, 9)), nullptr);
    // AssignObject gives the copy a separate field, so renaming the copy leaves the original's
    // "Headline" alone.
    copy->AssignObject(*object);
    ASSERT_NE(copy->Field(), nullptr);
    ASSERT_NE(copy->Field(), object->Field());
    copy->Field()->Name = "Copy";
    EXPECT_EQ(object->Field()->Name, "Headline");
    EXPECT_EQ(copy->FieldBody().size(), body.size() - 4);

    // A body the field cannot read is kept as it came, and the object has no field.
    const QByteArray unread = body.left(body.size() / 2);
    // Half this body is no legal end, so the read fails; the object then drops its field but keeps
    // the bytes as its content.
    object->SetFieldBody(unread);
    EXPECT_EQ(object->Field(), nullptr);
    EXPECT_TRUE(object->HasContent());
    EXPECT_EQ(object->ContentBody().toHex(), unread.toHex());
}
