// Text style and colour: the colour's three 32-bit forms and notifications, the tagged style
// record (exact bytes, damaged records) and the "Font" XML element.
#include "medialib/text/TColor32.h"
#include "medialib/text/TNewFontDialog.h"

#include <QBuffer>
#include <QDomDocument>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each int is cut to its low byte, which lets tables be written as decimal values from 0 to 255.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(std::uint8_t(v)));
    return out;
}

// A field is a two-character tag, one length byte and the data. For example, field("SS", {0}) is 4
// bytes, and a length above 255 wraps in the length byte.
QByteArray field(const char* tag, const QByteArray& data)
{
    return QByteArray(tag, 2) + char(std::uint8_t(data.size())) + data;
}

// A style that differs from the defaults in every field.
void makeDistinct(TNewFontDialog& s)
{
    s.ColorBackgroundT().SetRGBA(1, 2, 3, 4);
    s.ColorForegroundT().SetRGBA(5, 6, 7, 8);
    s.ColorBorder().SetRGBA(9, 10, 11, 12);
    s.ColorShadow().SetRGBA(13, 14, 15, 16);
    s.ColorBackgroundB().SetRGBA(17, 18, 19, 20);
    s.ColorForegroundB().SetRGBA(21, 22, 23, 24);
    s.ColorBorderB().SetRGBA(25, 26, 27, 28);
    s.ColorShadowB().SetRGBA(29, 30, 31, 32);
    s.SetShadowSize(7);
    s.SetBorderSize(9);
    s.SetAttributes(TAtributas::Shadow | TAtributas::Block);
    s.Font().SetName(QStringLiteral("DejaVu Serif"));
    s.Font().SetSize(300);
    s.Font().SetStyle(fsItalic | fsUnderline);
    s.Font().SetCharset(204);
    s.Font().SetColor(0x00123456);
}

TEST(Color32, ThreeFormsOfOneColour)
{
    TColor32 c(10, 20, 30, 40);
    EXPECT_EQ(c.GetValue(), 0x281E140Au);   // bytes 10, 20, 30, 40 from the lowest up
    EXPECT_EQ(c.GetColor32(), 0x280A141Eu); // bytes 30, 20, 10, 40
    // GetColor drops alpha and keeps red in the low byte: 0x1E140A is blue 30, green 20 and red
    // 10.
    EXPECT_EQ(c.GetColor(), 0x001E140Au);

    c.SetColor(0x00FF0000); // pure blue as a Windows colour keeps alpha
    EXPECT_EQ(c.Red(), 0);
    EXPECT_EQ(c.Green(), 0);
    EXPECT_EQ(c.Blue(), 255);
    EXPECT_EQ(c.Alpha(), 40);

    // SetColor32 reads 0xAARRGGBB, so the top byte is alpha and the low byte is blue.
    c.SetColor32(0x80112233);
    EXPECT_EQ(c.Red(), 0x11);
    EXPECT_EQ(c.Green(), 0x22);
    EXPECT_EQ(c.Blue(), 0x33);
    EXPECT_EQ(c.Alpha(), 0x80);
    EXPECT_EQ(c.GetColor32(), 0x80112233u);

    // SetValue stores the raw value, with red in the low byte (4) and alpha in the top byte (1).
    c.SetValue(0x01020304);
    EXPECT_EQ(c.GetValue(), 0x01020304u);
    EXPECT_EQ(c.Red(), 4);
    EXPECT_EQ(c.Alpha(), 1);
}

TEST(Color32, NotifiesOnlyRealChanges)
{
    TColor32 c(10, 20, 30, 40);
    std::vector<void*> senders;
    c.OnChange = [&](void* sender) { senders.push_back(sender); };

    struct Step {
        const char* name;
        std::function<void()> act;
        int calls;
    };
    TColor32 same(10, 20, 30, 41);
    // The steps run in order on the same colour, so each step's count depends on the state the
    // previous steps left. SetColor with an alpha byte of 0xFF still gives 0 calls, because
    // SetColor ignores the top byte and keeps alpha at 41. One SetRGBA that changes two channels
    // still makes a single call.
    const Step steps[] = {
        {"SetRed with the current value", [&] { c.SetRed(10); }, 0},
        {"SetValue differing only in alpha", [&] { c.SetValue(0x291E140A); }, 1},
        {"SetRGBA changing two channels", [&] { c.SetRGBA(11, 21, 30, 41); }, 1},
        {"SetRGBA with the current values", [&] { c.SetRGBA(11, 21, 30, 41); }, 0},
        {"SetColor changing alpha-less part", [&] { c.SetColor(0x001E140A); }, 1},
        {"SetColor with the current colour", [&] { c.SetColor(0xFF1E140A); }, 0},
        {"Assign of an equal colour", [&] { c.Assign(same); }, 0},
        {"Assign of another colour", [&] { c.Assign(TColor32(1, 2, 3, 4)); }, 1},
        {"SetAlpha", [&] { c.SetAlpha(99); }, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        senders.clear();
        s.act();
        // ASSERT ends the loop at the first wrong count, so later steps do not run from an
        // unexpected state.
        ASSERT_EQ(int(senders.size()), s.calls);
        for (void* sender : senders)
            EXPECT_EQ(sender, &c);
    }
}

TEST(Color32, XmlKeepsAbsentChannelsAndRejectsBadValues)
{
    QDomDocument doc;
    QDomElement root = doc.createElement("Root");
    doc.appendChild(root);
    TColor32(1, 2, 3, 4).SaveToXML(root, "Top");
    const QDomElement top = root.firstChildElement("Top");
    EXPECT_EQ(top.attribute("Red"), "1");
    EXPECT_EQ(top.attribute("Alpha"), "4");

    QDomElement partial = doc.createElement("Partial");
    partial.setAttribute("Green", 200);
    root.appendChild(partial);
    QDomElement bad = doc.createElement("Bad");
    bad.setAttribute("Red", "x");
    bad.setAttribute("Green", 256);
    bad.setAttribute("Blue", 7);
    root.appendChild(bad);

    TColor32 c(10, 20, 30, 40);
    int calls = 0;
    c.OnChange = [&](void*) { ++calls; };
    // An absent element counts as success and leaves every channel as it was.
    EXPECT_TRUE(c.LoadFromXML(root, "Missing"));
    EXPECT_EQ(c.GetValue(), TColor32(10, 20, 30, 40).GetValue());
    EXPECT_TRUE(c.LoadFromXML(root, "Partial"));
    EXPECT_EQ(c.GetValue(), TColor32(10, 200, 30, 40).GetValue());
    QString error;
    // "x" is not a number and 256 is out of range, so red and green are skipped while blue 7 is
    // still applied. The call reports failure with a message.
    EXPECT_FALSE(c.LoadFromXML(root, "Bad", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(c.GetValue(), TColor32(10, 200, 7, 40).GetValue()); // the good attribute still applies
    EXPECT_TRUE(c.LoadFromXML(root, "Top"));
    EXPECT_EQ(c.GetValue(), TColor32(1, 2, 3, 4).GetValue());
    // Loading from XML notifies once per changed channel: 1 for Partial (green), 1 for Bad (blue)
    // and 4 for Top, where every channel differs.
    EXPECT_EQ(calls, 1 + 1 + 4);
}

TEST(StyleRecord, DefaultStyleBytes)
{
    // Eight colour fields of 7 bytes make 56. SS, BB, ST, CS and AT add 4 each, FN adds 9 (its
    // data starts with a length byte), FS adds 5 and CL adds 7, for 97 in all.
    const QByteArray expected = field("C0", bytes({0, 0, 0, 128})) + field("C1", bytes({255, 255, 255, 255}))
        + field("C2", bytes({0, 0, 0, 255})) + field("C3", bytes({0, 0, 0, 255})) + field("A0", bytes({0, 0, 0, 128}))
        + field("A1", bytes({255, 255, 255, 255})) + field("A2", bytes({0, 0, 0, 255}))
        + field("A3", bytes({0, 0, 0, 255})) + field("SS", bytes({0})) + field("BB", bytes({3}))
        + field("FN", QByteArray("\x05" "Arial")) + field("FS", bytes({24, 0})) + field("ST", bytes({1}))
        + field("CS", bytes({186})) + field("CL", bytes({0x08, 0, 0, 0xFF})) + field("AT", bytes({4}));
    TNewFontDialog style;
    const QByteArray record = style.SaveToBytes();
    EXPECT_EQ(record.size(), 97);
    // The two records are compared as spaced hex text, so a failure shows the differing bytes.
    EXPECT_EQ(record.toHex(' '), expected.toHex(' '));
}

TEST(StyleRecord, RoundTripThroughStreams)
{
    TNewFontDialog source;
    makeDistinct(source);
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    stream.write(QByteArray(300, 'x')); // a stream with old content is emptied first
    source.SaveToStream(stream);
    // Saving truncates the old 300 bytes and leaves the stream rewound to 0.
    EXPECT_EQ(stream.pos(), 0);
    EXPECT_EQ(stream.size(), source.SaveToBytes().size());

    TNewFontDialog target;
    EXPECT_FALSE(target.SameAs(source));
    stream.seek(5);
    // Loading begins at the start of the stream even from position 5. It returns the full size and
    // rewinds the stream again.
    EXPECT_EQ(target.LoadFromStream(&stream), int(stream.size()));
    EXPECT_EQ(stream.pos(), 0);
    EXPECT_TRUE(target.SameAs(source));
    EXPECT_EQ(target.Font().Name(), "DejaVu Serif");
    EXPECT_EQ(target.Attributes(), TAtributas::Shadow | TAtributas::Block);

    TNewFontDialog defaults;
    TNewFontDialog again;
    EXPECT_EQ(again.LoadFromBytes(defaults.SaveToBytes()), 97);
    EXPECT_TRUE(again.SameAs(defaults));

    // A null stream reads nothing and leaves the style unchanged.
    EXPECT_EQ(target.LoadFromStream(nullptr), 0);
    EXPECT_TRUE(target.SameAs(source));
}

TEST(StyleRecord, BytesAfterTheRecordAreNotCounted)
{
    TNewFontDialog source;
    makeDistinct(source);
    const QByteArray record = source.SaveToBytes();
    TNewFontDialog target;
    EXPECT_EQ(target.LoadFromBytes(record + QByteArray("\x01\x02\x03\x04\x05\x06\x07", 7)), record.size());
    EXPECT_TRUE(target.SameAs(source));
}

TEST(StyleRecord, DamagedAndOlderRecords)
{
    TNewFontDialog defaults;
    const QByteArray good = defaults.SaveToBytes();
    const QByteArray c1 = field("C1", bytes({1, 2, 3, 4}));

    struct Case {
        const char* name;
        QByteArray record;
        int result;
        std::function<void(const TNewFontDialog&)> check;
    };
    // Result is the count that LoadFromBytes reports. For example, a 9-byte C0 field plus a 7-byte
    // C1 field gives 16, while a repeated C1 gives 7 because only the first is taken. A colour
    // field reads at most four bytes into the low end and keeps the default high bytes: 0x0809
    // over a default alpha of 128 gives 0x80000809. FS is a little-endian unsigned 16-bit value,
    // so 0x2C, 0x01 gives 300; 0 and 0xFFE8 are refused. A field whose declared length runs past
    // the end stops all reading and gives 0.
    const Case cases[] = {
        {"empty", QByteArray(), 0, [&](const TNewFontDialog& s) { EXPECT_TRUE(s.SameAs(defaults)); }},
        {"only a partial header", QByteArray("C0"), 0,
            [&](const TNewFontDialog& s) { EXPECT_TRUE(s.SameAs(defaults)); }},
        {"old single size", field("BS", bytes({5})), 4,
            [](const TNewFontDialog& s) {
                EXPECT_EQ(s.ShadowSize(), 5);
                EXPECT_EQ(s.BorderSize(), 5);
            }},
        {"old size beside a new one", field("SS", bytes({2})) + field("BS", bytes({5})), 8,
            [](const TNewFontDialog& s) {
                EXPECT_EQ(s.ShadowSize(), 2);
                EXPECT_EQ(s.BorderSize(), 5);
            }},
        {"longer colour field", field("C0", bytes({9, 8, 7, 6, 5, 4})) + c1, 16,
            [](const TNewFontDialog& s) {
                EXPECT_EQ(s.ColorBackgroundT().GetValue(), 0x06070809u);
                EXPECT_EQ(s.ColorForegroundT().GetValue(), 0x04030201u);
            }},
        {"shorter colour field fills its first bytes", field("C0", bytes({9, 8})), 5,
            [](const TNewFontDialog& s) { EXPECT_EQ(s.ColorBackgroundT().GetValue(), 0x80000809u); }},
        {"empty colour field", field("C0", QByteArray()), 3,
            [&](const TNewFontDialog& s) { EXPECT_TRUE(s.SameAs(defaults)); }},
        {"first matching tag wins", c1 + field("C1", bytes({9, 9, 9, 9})), 7,
            [](const TNewFontDialog& s) { EXPECT_EQ(s.ColorForegroundT().GetValue(), 0x04030201u); }},
        {"tags are case-sensitive", field("c1", bytes({1, 2, 3, 4})), 0,
            [&](const TNewFontDialog& s) { EXPECT_TRUE(s.SameAs(defaults)); }},
        {"missing colour keeps its value", field("C0", bytes({1, 1, 1, 1})), 7,
            [](const TNewFontDialog& s) { EXPECT_EQ(s.ColorForegroundT().GetValue(), 0xFFFFFFFFu); }},
        {"declared length past the end", field("C1", bytes({1, 2, 3, 4})).left(5), 5,
            [](const TNewFontDialog& s) { EXPECT_EQ(s.ColorForegroundT().GetValue(), 0xFFFF0201u); }},
        {"skipped field runs past the end", field("XX", QByteArray(10, 'z')).left(6) + c1, 0,
            [&](const TNewFontDialog& s) { EXPECT_TRUE(s.SameAs(defaults)); }},
        {"name longer than its field", field("FN", QByteArray("\x40" "Tahoma")), 10,
            [](const TNewFontDialog& s) { EXPECT_EQ(s.Font().Name(), "Tahoma"); }},
        {"empty name keeps the face", field("FN", bytes({0})), 4,
            [](const TNewFontDialog& s) { EXPECT_EQ(s.Font().Name(), "Arial"); }},
        {"zero size keeps the size", field("FS", bytes({0, 0})), 5,
            [](const TNewFontDialog& s) { EXPECT_EQ(s.Font().Size(), 24); }},
        {"huge size keeps the size", field("FS", bytes({0xE8, 0xFF})), 5,
            [](const TNewFontDialog& s) { EXPECT_EQ(s.Font().Size(), 24); }},
        {"size as unsigned 16 bits", field("FS", bytes({0x2C, 0x01, 0x77})), 6,
            [](const TNewFontDialog& s) { EXPECT_EQ(s.Font().Size(), 300); }},
        {"unknown style and attribute bits dropped", field("ST", bytes({0xF2})) + field("AT", bytes({0xF9})), 8,
            [](const TNewFontDialog& s) {
                EXPECT_EQ(s.Font().Style(), fsItalic);
                EXPECT_EQ(s.Attributes(), TAtributas::Shadow | TAtributas::Solid);
            }},
        {"record followed by foreign bytes", good + QByteArray(40, '\xFF'), 97,
            [&](const TNewFontDialog& s) { EXPECT_TRUE(s.SameAs(defaults)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TNewFontDialog style;
        EXPECT_EQ(style.LoadFromBytes(c.record), c.result);
        c.check(style);
    }
}

TEST(StyleRecord, EveryTruncationLoadsWhatIsThere)
{
    TNewFontDialog source;
    makeDistinct(source);
    const QByteArray record = source.SaveToBytes();
    // Field boundaries of the record: a field wholly inside a prefix must arrive intact.
    std::vector<int> ends;
    // Each field takes 3 bytes plus its length byte, so ends holds the offset at which each field
    // finishes.
    for (int pos = 0; pos < record.size();) {
        pos += 3 + std::uint8_t(record[pos + 2]);
        ends.push_back(pos);
    }
    for (int cut = 0; cut <= record.size(); ++cut) {
        SCOPED_TRACE(cut);
        TNewFontDialog target;
        const int result = target.LoadFromBytes(record.left(cut));
        EXPECT_LE(result, cut);
        EXPECT_GE(result, 0);
        // Field 0 is C0, field 9 is BB, field 10 is FN and field 15 is AT, in the order the record
        // is written.
        if (cut >= ends[0]) {
            EXPECT_EQ(target.ColorBackgroundT().GetValue(), source.ColorBackgroundT().GetValue());
        }
        if (cut >= ends[9]) {
            EXPECT_EQ(target.BorderSize(), source.BorderSize());
        }
        if (cut >= ends[10]) {
            EXPECT_EQ(target.Font().Name(), source.Font().Name());
        }
        if (cut < ends[15]) {
            // Until the AT field is complete, the attributes keep their default value of Border.
            EXPECT_EQ(target.Attributes(), TAtributai(TAtributas::Border));
        }
        if (cut == record.size()) {
            EXPECT_TRUE(target.SameAs(source));
        }
    }
}

TEST(StyleRecord, LongFaceNameStillFitsItsField)
{
    TNewFontDialog source;
    source.Font().SetName(QString(300, QLatin1Char('N')));
    const QByteArray record = source.SaveToBytes();
    TNewFontDialog target;
    EXPECT_EQ(target.LoadFromBytes(record), record.size());
    // The FN field can hold at most 255 data bytes, and one of them is the name's own length byte,
    // which leaves 254 characters.
    EXPECT_EQ(target.Font().Name(), QString(254, QLatin1Char('N')));
    EXPECT_EQ(target.Font().Charset(), source.Font().Charset()); // fields after the name still read
    EXPECT_EQ(target.Attributes(), source.Attributes());
}

TEST(Style, OneHandlerHearsEveryChange)
{
    TNewFontDialog style;
    std::vector<void*> senders;
    // The handler receives the object that changed, so a colour change reports the colour and a
    // font change reports the font.
    style.SetOnChange([&](void* sender) { senders.push_back(sender); });

    style.ColorShadow().SetRed(5);
    style.Font().SetSize(30);
    // Setting the border size to its current value of 3 makes no call.
    style.SetBorderSize(3); // unchanged
    style.SetBorderSize(4);
    style.SetAttributes(TAtributas::Solid);
    ASSERT_EQ(senders.size(), 4u);
    EXPECT_EQ(senders[0], &style.ColorShadow());
    EXPECT_EQ(senders[1], &style.Font());
    EXPECT_EQ(senders[2], &style);
    EXPECT_EQ(senders[3], &style);
}

TEST(Style, AssignStyleCallsItsOwnHandlerOnceAtTheEnd)
{
    TNewFontDialog source;
    makeDistinct(source);
    TNewFontDialog target;
    std::vector<void*> senders;
    target.SetOnChange([&](void* sender) { senders.push_back(sender); });

    target.AssignStyle(nullptr);
    // A null source and the style itself are both ignored without any notification.
    target.AssignStyle(&target);
    EXPECT_TRUE(senders.empty());

    target.AssignStyle(&source);
    EXPECT_TRUE(target.SameAs(source));
    // the font once, each of the eight colours, then the style itself
    ASSERT_EQ(senders.size(), 10u);
    EXPECT_EQ(senders.front(), &target.Font());
    EXPECT_EQ(senders.back(), &target);

    senders.clear();
    // Assigning an equal style again changes nothing and so makes no call.
    target.AssignStyle(&source);
    EXPECT_TRUE(senders.empty());
    EXPECT_TRUE(target.SameFont(source.Font()));
    // SameFont compares the font colour as well, so changing only the colour breaks the match.
    target.Font().SetColor(1);
    EXPECT_FALSE(target.SameFont(source.Font()));
}

TEST(Style, LoadingARecordAppliesSizesAndAttributesSilently)
{
    TNewFontDialog source;
    makeDistinct(source);
    TNewFontDialog target;
    std::vector<void*> senders;
    target.SetOnChange([&](void* sender) { senders.push_back(sender); });
    target.LoadFromBytes(source.SaveToBytes());
    for (void* sender : senders)
        EXPECT_NE(sender, &target);
    // Sizes and attributes are applied without calling the style's own handler. Only the eight
    // colours and five font properties report.
    EXPECT_EQ(senders.size(), 8u + 5u); // eight colours, then colour, size, style, name, charset
}

// The style writes its element as a child of the "Setup" root, and callers look it up as "Font".
QDomDocument xmlOf(const TNewFontDialog& style)
{
    QDomDocument doc;
    QDomElement root = doc.createElement("Setup");
    doc.appendChild(root);
    style.SaveToXML(root);
    return doc;
}

TEST(StyleXml, WritesTheElementsInOrder)
{
    TNewFontDialog style;
    const QDomElement font = xmlOf(style).documentElement().firstChildElement("Font");
    ASSERT_FALSE(font.isNull());
    QStringList names;
    for (QDomElement e = font.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        names << e.tagName();
    EXPECT_EQ(names.join(','),
        "Name,Size,BackgroundTop,BackgroundBottom,ForegroundTop,ForegroundBottom,BorderTop,BorderBottom,ShadowTop,"
        "ShadowBottom,ShadowSize,BorderSize,Style,CharSet");
    EXPECT_EQ(font.firstChildElement("Name").text(), "Arial");
    EXPECT_EQ(font.firstChildElement("Size").text(), "24");
    EXPECT_EQ(font.firstChildElement("BackgroundTop").attribute("Alpha"), "128");
    EXPECT_EQ(font.firstChildElement("CharSet").text(), "186");
    const QDomElement s = font.firstChildElement("Style");
    EXPECT_TRUE(s.hasAttribute("Border"));
    EXPECT_TRUE(s.hasAttribute("Bold"));
    // Style carries one attribute per set flag: Border from the attributes and Bold from the font
    // style, 2 in all.
    EXPECT_EQ(s.attributes().count(), 2);

    TNewFontDialog plain;
    plain.SetAttributes({});
    plain.Font().SetStyle(0);
    // With no attribute and no font style set, no Style element is written at all.
    EXPECT_TRUE(xmlOf(plain).documentElement().firstChildElement("Font").firstChildElement("Style").isNull());
}

TEST(StyleXml, RoundTripLosesOnlySolid)
{
    TNewFontDialog source;
    makeDistinct(source);
    source.SetAttributes(TAtributas::Shadow | TAtributas::Block | TAtributas::Border | TAtributas::Solid);
    source.Font().SetStyle(fsBold | fsItalic | fsUnderline | fsStrikeOut);
    source.Font().SetColor(clWindowText); // the font colour is not part of this form
    const QString text = xmlOf(source).toString();

    QDomDocument parsed;
    // The document is parsed back from text, so the values must survive serialisation and not just
    // live in the DOM.
    ASSERT_TRUE(parsed.setContent(text));
    TNewFontDialog target;
    EXPECT_TRUE(target.LoadFromXML(parsed.documentElement().firstChildElement("Font")));
    EXPECT_EQ(target.Attributes(), TAtributas::Shadow | TAtributas::Block | TAtributas::Border);
    source.SetAttributes(TAtributas::Shadow | TAtributas::Block | TAtributas::Border);
    EXPECT_TRUE(target.SameAs(source));
}

TEST(StyleXml, SolidAloneWritesAnEmptyStyle)
{
    TNewFontDialog source;
    source.SetAttributes(TAtributas::Solid);
    source.Font().SetStyle(0);
    const QDomElement font = xmlOf(source).documentElement().firstChildElement("Font");
    const QDomElement s = font.firstChildElement("Style");
    ASSERT_FALSE(s.isNull());
    EXPECT_EQ(s.attributes().count(), 0);

    TNewFontDialog target;
    target.SetAttributes(TAtributas::Solid | TAtributas::Border);
    EXPECT_TRUE(target.LoadFromXML(font));
    // An empty Style element clears both the attributes and the font style, including the Solid
    // and Border that were set before the load.
    EXPECT_EQ(target.Attributes(), TAtributai());
    EXPECT_EQ(target.Font().Style(), 0);
}

TEST(StyleXml, AbsentItemsKeepTheirValuesAndBadNumbersAreSkipped)
{
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(QStringLiteral("<Font><Name>Tahoma</Name><Size>big</Size>"
                                              "<ShadowSize>300</ShadowSize><BorderSize>6</BorderSize>"
                                              "<ForegroundTop Red=\"1\"/><CharSet>-1</CharSet></Font>")));
    TNewFontDialog style;
    style.SetAttributes(TAtributas::Solid);
    style.Font().SetStyle(fsItalic);
    QString error;
    EXPECT_FALSE(style.LoadFromXML(doc.documentElement(), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(style.Font().Name(), "Tahoma");
    // The size "big" is skipped and keeps 24, and the shadow size 300 does not fit a byte and
    // keeps 0. The charset −1 keeps 186, ForegroundTop changes only red, and the load still
    // reports failure with a message.
    EXPECT_EQ(style.Font().Size(), 24);
    EXPECT_EQ(style.ShadowSize(), 0);
    EXPECT_EQ(style.BorderSize(), 6);
    EXPECT_EQ(style.ColorForegroundT().GetValue(), TColor32(1, 255, 255, 255).GetValue());
    EXPECT_EQ(style.Font().Charset(), 186);
    EXPECT_EQ(style.Attributes(), TAtributas::Solid); // no "Style": attributes and font style kept
    EXPECT_EQ(style.Font().Style(), fsItalic);
}

} // namespace
