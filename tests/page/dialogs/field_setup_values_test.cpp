// The field dialog's values without a window: what a field shows (the Mode bits, "Wait" times),
// what Apply writes back (the default size, the style's attributes, every value in its range),
// the effects' parameter lists and what a source offers the name box.
#include "medialib/text/TNewFontDialog.h"
#include "medialib/text/TextDecoding.h"
#include "page/dialogs/FieldSetupValues.h"
#include "page/fields/FieldType.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Inserts a field whose rectangle runs from (10,20) to (109,69). QRect counts both corners, so the
// field is 100 wide and 50 high, as the next tests expect.
TGrafika* newField(TTitle& page)
{
    return page.InsertField(QRect(QPoint(10, 20), QPoint(109, 69)), nullptr);
}

TEST(FieldSetupValues, ModeUnpacksIntoTypeMotionAndLoopAndPacksBack)
{
    struct Case {
        std::uint8_t mode;
        int type, motion;
        bool loop;
        std::uint8_t packed; // what Apply stores again
    };
    const Case cases[] = {
        {0x00, 0, 0, false, 0x00},
        {0x91, 1, 2, true, 0x91},  // Numeric, Loop, Crawl
        {0x42, 2, 1, false, 0x42}, // Chat, Roll
        {0xC4, 4, 2, true, 0x94},  // both motion bits: shown as a looping crawl
        {0x0F, 4, 0, false, 0x04}, // no such type: the last one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        TTitle page;
        TGrafika* object = newField(page);
        object->Field()->Mode = c.mode;
        // The byte is rebuilt from Type, Motion and Loop alone, so bits those values do not cover
        // are dropped, as 0x0F coming back as 0x04 shows.
        const FieldSetupValues v = FieldSetupValues::FromObject(*object, false);
        EXPECT_EQ(v.Type, c.type);
        EXPECT_EQ(v.Motion, c.motion);
        EXPECT_EQ(v.Loop, c.loop);
        v.ApplyTo(*object, false);
        EXPECT_EQ(object->Field()->Mode, c.packed);
    }
}

TEST(FieldSetupValues, TimeBoxesShowWaitAndStoreTheEndlessTime)
{
    EXPECT_EQ(FieldTimeText(FieldType::Wait), QStringLiteral("Wait"));
    // Any negative time shows as "Wait", not only the Wait constant.
    EXPECT_EQ(FieldTimeText(-1), QStringLiteral("Wait"));
    EXPECT_EQ(FieldTimeText(25), QStringLiteral("25"));
    const struct {
        const char* text;
        std::int32_t time, parameter;
    } cases[] = {{"Wait", FieldType::Wait, -1}, {"w", FieldType::Wait, -1}, {"", FieldType::Wait, -1},
                 {"150", 150, 150}, {" 7 ", 7, 7}, {"99999999999", FieldType::Wait, -1}, {"1e3", FieldType::Wait, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FieldTimeValue(QString::fromLatin1(c.text)), c.time);
        EXPECT_EQ(FieldParameterValue(QString::fromLatin1(c.text)), c.parameter);
    }
}

TEST(FieldSetupValues, TimeCodesAndTheStaticTotal)
{
    const struct {
        qint64 ms;
        const char* code;
    } codes[] = {{0, "00:00:00:00"}, {3840, "00:00:03:21"}, {3599999, "00:59:59:24"}, {36000000, "10:00:00:00"}, {-5, "00:00:00:00"}};
    for (const auto& c : codes)
        EXPECT_EQ(FieldTimeCode(c.ms), QString::fromLatin1(c.code)) << c.ms;

    FieldSetupValues v;
    v.InEffect = "Mixing";
    v.InSpeed = QStringLiteral("10");
    v.ShowTime = QStringLiteral("50");
    v.OutEffect = "Wipe Left";
    v.OutSpeed = QStringLiteral("25");
    // The total adds the in-speed, the show time and the out-speed: 10 + 50 + 25 = 85.
    EXPECT_EQ(v.TotalTimeText(), QStringLiteral("Time : 85"));
    v.ShowTime = QStringLiteral("Wait"); // no number: counts nothing
    v.OutSpeed = QStringLiteral("x");
    // "Wait" and "x" are not numbers and add nothing, which leaves the in-speed's 10.
    EXPECT_EQ(v.TotalTimeText(), QStringLiteral("Time : 10"));
}

TEST(FieldSetupValues, ApplyWritesTheFieldAndLimitsEveryValue)
{
    TTitle page;
    TGrafika* object = newField(page);
    FieldSetupValues v = FieldSetupValues::FromObject(*object, false);
    EXPECT_EQ(v.Left, 10);
    EXPECT_EQ(v.Width, 100);
    EXPECT_EQ(v.Height, 50);
    v.Width = 0;
    v.Height = -5;
    // Values far out of range; each one is checked below at the limit Apply holds it to.
    v.Left = 1 << 30;
    v.Top = -(1 << 30);
    v.Kerning = 500;
    v.Leading = -500;
    v.SpeedIndex = 77;
    v.RecordNumber = 70000;
    v.Direction = 9;
    v.PictureFit = -3;
    v.StartTime = QStringLiteral("Wait");
    v.ShowTime = QStringLiteral("250");
    v.InEffect = "Wipe Up";
    v.InSpeed = QStringLiteral("x");
    v.Name = QStringLiteral("Score");
    v.Source = QStringLiteral("C:\\feed\\score.txt");
    v.ApplyTo(*object, false);
    const FieldType& f = *object->Field();
    // Left and Top are clamped to ±32000. A width of 0 and a height of -5 each fall back to 100,
    // so the rectangle runs from 32000 to 32099 and from -32000 to -31901.
    EXPECT_EQ(object->Bounds(), QRect(QPoint(32000, -32000), QPoint(32099, -31901)));
    EXPECT_EQ(f.GetKerning(), 20);
    EXPECT_EQ(f.GetLeading(), -50);
    // Apply holds each setting to its range: kerning 500 becomes 20, leading -500 becomes -50,
    // speed 77 becomes 9, record 70000 becomes 4000, direction 9 becomes 3 and fit -3 becomes 0.
    EXPECT_EQ(f.Speed, 9);
    EXPECT_EQ(f.RecordNumber, 4000);
    EXPECT_EQ(f.Direction, 3);
    EXPECT_EQ(f.PictureFit, 0);
    EXPECT_EQ(f.StartTime, FieldType::Wait);
    EXPECT_EQ(f.ShowTime, 250);
    EXPECT_EQ(f.InEffect, QByteArray("Wipe Up"));
    // An in-speed that is not a number stores -1.
    EXPECT_EQ(f.InSpeed, -1);
    EXPECT_EQ(f.Name, QByteArray("Score"));
    EXPECT_EQ(f.Source, QByteArray("C:\\feed\\score.txt"));
}

TEST(FieldSetupValues, AttributesFollowTheSizesAndSolidIsKept)
{
    struct Case {
        const char* name;
        int border, shadow;
        bool drop, solidBefore;
        TAtributai expected;
    };
    const Case cases[] = {
        {"nothing", 0, 0, false, false, {}},
        {"border and offset shadow", 2, 3, false, false, TAtributas::Border | TAtributas::Shadow},
        {"drop shadow", 0, 4, true, false, TAtributai(TAtributas::Block)},
        {"solid kept", 0, 0, false, true, TAtributai(TAtributas::Solid)},
        {"solid kept beside border", 5, 0, true, true, TAtributas::Solid | TAtributas::Border},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTitle page;
        TGrafika* object = newField(page);
        // Every case starts with Shadow set. With a shadow size of 0 the flag is dropped, which
        // shows the attributes come from the sizes and not from what the style held.
        object->Field()->GetFontDialog().SetAttributes(c.solidBefore ? TAtributai(TAtributas::Solid | TAtributas::Shadow)
                                                                     : TAtributai(TAtributas::Shadow));
        FieldSetupValues v = FieldSetupValues::FromObject(*object, false);
        v.BorderSize = c.border;
        v.ShadowSize = c.shadow;
        v.ShadowDrop = c.drop;
        v.ApplyTo(*object, false);
        const TNewFontDialog& style = object->Field()->GetFontDialog();
        EXPECT_EQ(style.Attributes(), c.expected);
        EXPECT_EQ(style.BorderSize(), c.border);
        EXPECT_EQ(style.ShadowSize(), c.shadow);
    }
}

TEST(FieldSetupValues, WideScreenFollowsTheBoxOnlyOnAnSd169Output)
{
    TTitle page;
    TGrafika* object = newField(page);
    object->SetWideScreen(true);
    FieldSetupValues v = FieldSetupValues::FromObject(*object, true);
    // On this output the box reads the inverse of the object's flag: a wide-screen object shows
    // the box clear, and ticking the box clears the flag.
    EXPECT_FALSE(v.AspectRatio16x9);
    v.AspectRatio16x9 = true;
    v.ApplyTo(*object, true);
    EXPECT_FALSE(object->GetWideScreen());
    v.AspectRatio16x9 = false;
    v.ApplyTo(*object, true);
    EXPECT_TRUE(object->GetWideScreen());
    // Passing false for the output leaves the flag off even with the box clear.
    v.ApplyTo(*object, false);
    EXPECT_FALSE(object->GetWideScreen());
}

TEST(EffectParameters, ListsLabelsAndFirstChoicePerEffect)
{
    struct Case {
        const char* name;
        bool first;
        bool visible;
        const char* label;
        int count;
        const char* selected;
        const char* hint;
    };
    const Case cases[] = {
        {"Cut", true, false, "Speed", 9, "4", ""},
        {"Mixing", false, true, "Time", 25, "10", "Frame"},
        {"TeleType", false, true, "Delay", 25, "3", "Frame"},
        {"Wipe Up", false, true, "Time", 28, "25", "Frame"},
        {"Split Vertical In", false, true, "Time", 28, "25", "Frame"},
        {"Crawl Left", false, true, "Speed", 9, "4", ""},
        // A name no effect has plays as a cut and takes what a cut takes, whatever it holds.
        {"Split Diagonal", false, true, "Speed", 9, "4", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Selected is an index into Items; value() gives an empty string for a bad index, so a
        // wrong index fails the check on the text.
        const EffectParameterList list = EffectParameters(c.name, c.first);
        EXPECT_EQ(list.Visible, c.visible);
        EXPECT_EQ(list.Label, QString::fromLatin1(c.label));
        EXPECT_EQ(list.Items.size(), c.count);
        EXPECT_EQ(list.Items.value(list.Selected), QString::fromLatin1(c.selected));
        EXPECT_EQ(list.Hint, QString::fromLatin1(c.hint));
    }
    // A wipe's list ends with the three coarse steps 50, 75 and 100, at indices 25 to 27.
    EXPECT_EQ(EffectParameters("Wipe Up", false).Items.mid(25), (QStringList {"50", "75", "100"}));
}

TEST(FieldSourceNames, IniSectionsRecordsPlainTextAndFeeds)
{
    QTemporaryDir dir;
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const QString ini = write(QStringLiteral("teams.ini"), "[Home]\nValue=Reds\n[Away]\nCount=3\nValue1=Blues\n");
    // Each ini section becomes a name. The panel shows for "Away", which has a Count key, and not
    // for "Home", which holds one value.
    FieldSourceNames names = ReadFieldSourceNames(ini, QStringLiteral("Home"), ombrix::ConfiguredCodePage);
    EXPECT_EQ(names.Names, (QStringList {"Home", "Away"}));
    EXPECT_FALSE(names.RecordPanel);
    EXPECT_TRUE(ReadFieldSourceNames(ini, QStringLiteral("Away"), ombrix::ConfiguredCodePage).RecordPanel);

    const QString text = write(QStringLiteral("plain.txt"), "Just a line");
    // A plain text file offers no names, but its text is passed on whole.
    names = ReadFieldSourceNames(text, QString(), ombrix::ConfiguredCodePage);
    EXPECT_TRUE(names.Names.isEmpty());
    EXPECT_TRUE(names.HasText);
    EXPECT_EQ(names.Text, QStringLiteral("Just a line"));

    EXPECT_TRUE(
        ReadFieldSourceNames(QStringLiteral("https://example.org/feed.xml"), QString(), ombrix::ConfiguredCodePage)
            .RecordPanel);
    // A table that does not exist still shows the record panel, but it offers no names.
    names = ReadFieldSourceNames(dir.filePath(QStringLiteral("missing.dbf")), QString(), ombrix::ConfiguredCodePage);
    EXPECT_TRUE(names.RecordPanel);
    EXPECT_TRUE(names.Names.isEmpty());
    QByteArray many;
    // Writes 500 more sections than the limit allows; the reader stops at MaxSourceNames.
    for (int i = 0; i < MaxSourceNames + 500; ++i)
        many += "[S" + QByteArray::number(i) + "]\n";
    const QString manyFile = write(QStringLiteral("many.ini"), many);
    EXPECT_EQ(ReadFieldSourceNames(manyFile, QString(), ombrix::ConfiguredCodePage).Names.size(), MaxSourceNames);

    // A folder or device is no source file: nothing is read from it.
    EXPECT_FALSE(ReadFieldSourceNames(dir.path(), QString(), ombrix::ConfiguredCodePage).HasText);
}

// The record box shows for the kinds that have records (a table, a feed, a web page) as the
// readers classify the source: letters in any case, and a "#$" marker making a file of the rest.
TEST(FieldSourceNames, TheRecordBoxFollowsTheSourceKind)
{
    const struct {
        const char* source;
        bool records;
    } cases[] = {
        {"http://example.invalid/page", true},
        {"HTTP://example.invalid/page", true},
        {"TCP://@127.0.0.1:5000", true},
        {"tcp://@127.0.0.1:5000", true},
        {"missing.DBF", true},
        {"tcp://@127.0.0.1:5000#$x", false},            // a file named before the marker
        {"missing.dbf#$x", false},                       // read as an ini file, as the reader does
        {"http://example.invalid/rss.xml#$a->b", false}, // a document's element: one value
        {"udp://@127.0.0.1:5000", false},
        {"missing.ini", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const FieldSourceNames names
            = ReadFieldSourceNames(QString::fromLatin1(c.source), QString(), ombrix::ConfiguredCodePage);
        EXPECT_EQ(names.RecordPanel, c.records);
    }
}

TEST(FieldSourceNames, TableColumnsAreNamedInTitleCaseAndPreviewed)
{
    // A dBase III table with the character columns NAME and CITY and one record.
    QByteArray table(32, '\0');
    // This is a dBase III header. Byte 4 holds the record count, and byte 8 the header length: 32
    // + 2·32 + 1 = 97, which covers the header, two column descriptors and the 0x0D end mark. Byte
    // 10 holds the record length: 1 deletion byte plus columns of 10 and 12, which is 23.
    table[0] = 0x03;
    table[4] = 1;                    // one record
    table[8] = char(32 + 2 * 32 + 1); // header length
    table[10] = 1 + 10 + 12;         // record length
    for (const auto& [name, length] : {std::pair {"NAME", 10}, std::pair {"CITY", 12}}) {
        QByteArray column(32, '\0');
        column.replace(0, int(qstrlen(name)), name);
        // Each column descriptor holds its name at byte 0, the type 'C' at byte 11 and the length
        // at byte 16.
        column[11] = 'C';
        column[16] = char(length);
        table += column;
    }
    table += '\x0D';
    // The record starts with a space, which marks it as not deleted, and each value is padded to
    // its column's length.
    table += QByteArray(" Anna      Vilnius     ");
    table += '\x1A';
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("people.dbf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(table);
    file.close();

    const FieldSourceNames names = ReadFieldSourceNames(file.fileName(), QString(), ombrix::ConfiguredCodePage);
    // The upper-case column names are offered in title case.
    EXPECT_EQ(names.Names, (QStringList {"Name", "City"}));
    EXPECT_TRUE(names.RecordPanel);

    FieldSetupValues v;
    v.Source = file.fileName();
    v.Name = QStringLiteral("City");
    v.RecordNumber = 1;
    QString text, picture;
    EXPECT_TRUE(v.PreviewValue(text, picture));
    // The column value keeps its padding; only the trimmed text must be "Vilnius".
    EXPECT_EQ(text.trimmed(), QStringLiteral("Vilnius"));
}

TEST(FieldSourceNames, PreviewReadsLocalFilesOnly)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("score.ini")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Home]\nValue=42\n");
    file.close();
    FieldSetupValues v;
    v.Source = file.fileName();
    v.Name = QStringLiteral("Home");
    QString text, picture;
    EXPECT_TRUE(v.PreviewValue(text, picture));
    EXPECT_EQ(text, QStringLiteral("42"));

    for (const char* remote : {"http://example.invalid/score.txt", "tcp://@5000", "http://example.invalid/a.xml#$a/b"}) {
        v.Source = QString::fromLatin1(remote);
        QString kept = QStringLiteral("kept");
        // A remote source previews nothing: the call returns false and leaves the text as it was.
        EXPECT_FALSE(v.PreviewValue(kept, picture)) << remote;
        EXPECT_EQ(kept, QStringLiteral("kept"));
    }
}

TEST(FieldFilters, ListTheFormatsTheReadersTake)
{
    const QString source = FieldSourceFileFilter();
    for (const char* pattern : {"*.txt", "*.dbf", "*.xls", "*.xlsx", "*.ods", "*.sxc", "*.xml"})
        EXPECT_TRUE(source.contains(QString::fromLatin1(pattern))) << pattern;
    // Only formats the readers take are listed, so a text-document type must be absent.
    EXPECT_FALSE(source.contains(QStringLiteral("*.odt")));
    const QString pictures = FieldPictureFileFilter();
    for (const char* pattern : {"*.tga", "*.png", "*.jpg"})
        EXPECT_TRUE(pictures.contains(QString::fromLatin1(pattern))) << pattern;
}

} // namespace
