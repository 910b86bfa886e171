// Inline text tags: the table (built in, from the ini file), colour values, and recognising tags
// in strings and streams, including "<path>" pictures that must name an existing regular file.
#include "page/text/TextTags.h"

#include "medialib/text/TNewFontDialog.h"
#include "platform/system/AnsiText.h"
#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

#include <sys/stat.h>

namespace {

// Writes the bytes to the named file, replacing any earlier content; the file is closed when the
// QFile goes out of scope. A failed open records a failure and returns from this helper only, so
// the calling test carries on.
void writeFile(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
    file.write(bytes);
}

// Builds little-endian UTF-16 bytes, low byte first, to match a stream read with character size 2.
// For example "A" (0x0041) becomes 0x41 then 0x00. A character outside the basic plane comes out
// as its two UTF-16 units, each written this way.
QByteArray utf16(const QString& text)
{
    QByteArray bytes;
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

std::uint32_t faceTop(const TNewFontDialog& style) { return style.ColorForegroundT().GetValue(); }
std::uint32_t faceBottom(const TNewFontDialog& style) { return style.ColorForegroundB().GetValue(); }
// Packs one byte per channel with red in the lowest byte and alpha in the highest, so rgba(220, 0,
// 0, 255) is 0xFF0000DC. The face values read back from the style are compared against this
// packing.
constexpr std::uint32_t rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a)
{
    return r | (g << 8) | (b << 16) | (a << 24);
}

// Each test gets a fresh temporary folder holding a regular file whose bytes are never decoded, a
// sub-folder and a named pipe. These let picture recognition be checked against a file that
// exists, a folder and a pipe. The folder and its contents are removed when the fixture is
// destroyed.
class TextTagsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        picture_ = dir_.filePath(QStringLiteral("smile.png"));
        writeFile(picture_, QByteArray("not decoded here"));
        folder_ = dir_.filePath(QStringLiteral("folder"));
        ASSERT_TRUE(QDir().mkpath(folder_));
        fifo_ = dir_.filePath(QStringLiteral("pipe"));
        // Opening a named pipe for reading blocks until a writer appears, so any test that opened
        // this path would hang instead of failing.
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo_).constData(), 0600), 0);

        // Codes and values are parallel lists matched by index. "^X" clamps 300 to 255, "^3" holds
        // only three numbers, ":-)" and ":)" both name the picture, and "^N" is neither a picture
        // nor a colour. ":-)" sits before ":)" in the list.
        table_.TextTagCodes = {QStringLiteral("^R"), QStringLiteral("^G"), QStringLiteral("^X"), QStringLiteral("^3"),
            QStringLiteral(":-)"), QStringLiteral(":)"), QStringLiteral("^N")};
        table_.TextTagValues = {QStringLiteral("RGBA(220,0,0,255)"), QStringLiteral("rgba(0,220,0,128)"),
            QStringLiteral("RGBA(300,5,6,7)"), QStringLiteral("RGBA(1,2,3)"), picture_, picture_,
            QStringLiteral("nothing at all")};
    }

    QTemporaryDir dir_;
    QString picture_;
    QString folder_;
    QString fifo_;
    TTextTagTable table_;
};

TEST(TextTagTable, BuiltInTableKeepsLongerCodesFirst)
{
    const TTextTagTable t = TextTags::BuiltInTable();
    // The longer smiley code ":-)" comes before ":)", as in the fixture table.
    EXPECT_EQ(t.TextTagCodes, (QStringList {"^R", "^G", "^B", "^W", ":-)", ":)", "<*>"}));
    ASSERT_EQ(t.TextTagValues.size(), 7);
    EXPECT_EQ(t.TextTagValues.at(0), QStringLiteral("RGBA(220,0,0,255)"));
    EXPECT_EQ(t.TextTagValues.at(3), QStringLiteral("RGBA(220,220,220,255)"));
    EXPECT_EQ(t.TextTagValues.at(4), QStringLiteral("C:\\Ombrix\\Picture\\S1.TGA"));
    EXPECT_EQ(t.TextTagValues.at(6), QStringLiteral("C:\\Ombrix\\Picture\\zv.tga"));
}

TEST(TextTagTable, IniSectionRules)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray file;
        QStringList codes;
        QStringList values;
    };
    // Worked examples: the key "  ^Y  " trims to "^Y" while the value keeps its two trailing
    // blanks. In "=)=a=b" the key before the first '=' is empty, so the line is dropped. In ":o)=
    // x=y" the key is ":o)" and the value is "x=y". The section name is case-sensitive, so
    // "[text]" yields nothing. The binary case gives its length explicitly so the zero bytes stay
    // in the array.
    const Case cases[] = {
        {"keys trimmed, values left-trimmed with their trailing blanks",
            "[Text]\r\n  ^Y  =   RGBA(1,2,3,4)  \r\n", {"^Y"}, {"RGBA(1,2,3,4)  "}},
        {"one-character keys dropped", "[Text]\nX=RGBA(1,1,1,1)\n", {}, {}},
        {"value after the first '='; a key cannot hold one", "[Text]\n=)=a=b\n:o)= x=y\n", {":o)"}, {"x=y"}},
        {"duplicates and case-different keys keep their own lines' values",
            "[Text]\n^r=RGBA(1,0,0,255)\n^R=RGBA(2,0,0,255)\n^r=RGBA(3,0,0,255)\n", {"^r", "^R", "^r"},
            {"RGBA(1,0,0,255)", "RGBA(2,0,0,255)", "RGBA(3,0,0,255)"}},
        {"lines without '=' and other sections ignored",
            "[Other]\n^A=RGBA(9,9,9,9)\n[Text]\njunk line\n^B=v\n[After]\n^C=w\n", {"^B"}, {"v"}},
        {"no section Text", "[text]\n^A=RGBA(9,9,9,9)\n", {}, {}},
        {"empty file", "", {}, {}},
        {"binary junk", QByteArray("\xff\xfe\x00[\x00T\x00", 8) + QByteArray(64, '\0'), {}, {}},
    };
    // Each case gets its own numbered file, so a case can never read the file written for the one
    // before it.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = dir.filePath(QStringLiteral("t%1.ini").arg(++n));
        writeFile(name, c.file);
        const TTextTagTable t = TextTags::LoadTable(name);
        EXPECT_EQ(t.TextTagCodes, c.codes);
        EXPECT_EQ(t.TextTagValues, c.values);
    }
    // A missing file gives an empty table, not the built-in one; the built-in fallback belongs to
    // reloading, not to LoadTable.
    EXPECT_TRUE(TextTags::LoadTable(dir.filePath(QStringLiteral("missing.ini"))).TextTagCodes.isEmpty());
}

// The ini file in the config folder wins once it exists; before that, the name beside the
// executable is reported and the built-in table is used. The test reloads after each change to the
// file, because the table is checked only after ReloadTable has run.
TEST(TextTagTable, ProgramIniFromTheConfigFolderElseBuiltIn)
{
    const QString config = ombrix::test::freshConfigDir();
    const QString base = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    const QString ini = QDir(config).filePath(base + QStringLiteral(".ini"));

    // Without any ini file: the built-in table, read from beside the program.
    EXPECT_EQ(TextTags::ProgramIniFileName(),
        QDir(QCoreApplication::applicationDirPath()).filePath(base + QStringLiteral(".ini")));
    // The reload happens while no ini file exists yet, so the built-in codes are expected.
    TextTags::ReloadTable();
    EXPECT_EQ(TextTags::CurrentTable()->TextTagCodes, TextTags::BuiltInTable().TextTagCodes);

    // Keys outside the "[Text]" section, such as "A" under "[Setup]", contribute no codes.
    writeFile(ini, "[Setup]\nA=1\n[Text]\n^Q=RGBA(1,2,3,4)\n");
    EXPECT_EQ(TextTags::ProgramIniFileName(), ini);
    TextTags::ReloadTable();
    EXPECT_EQ(TextTags::CurrentTable()->TextTagCodes, QStringList {"^Q"});

    // An ini file without the section gives no tags at all, not the built-in ones.
    writeFile(ini, "[Setup]\nA=1\n");
    TextTags::ReloadTable();
    EXPECT_TRUE(TextTags::CurrentTable()->TextTagCodes.isEmpty());

    // A table in use survives a reload.
    const auto held = TextTags::CurrentTable();
    // With the file gone, the next reload falls back to the seven built-in codes. The handle taken
    // earlier still shows the empty table.
    QFile::remove(ini);
    TextTags::ReloadTable();
    EXPECT_TRUE(held->TextTagCodes.isEmpty());
    EXPECT_EQ(TextTags::CurrentTable()->TextTagCodes.size(), 7);
}

// ParseColour takes "rgba" in either case, blanks around the numbers and trailing text after ")".
// Values above 255, however many digits, are clamped to 255. Three or five numbers, a missing ")",
// a minus sign, an empty field or a non-digit all fail.
TEST(TextTagColour, Parsing)
{
    struct Case {
        const char* value;
        bool ok;
        std::uint8_t r = 0, g = 0, b = 0, a = 0;
    };
    const Case cases[] = {
        {"RGBA(220,0,0,255)", true, 220, 0, 0, 255},
        {"rgba( 1 , 2 ,3, 4 ) trailing", true, 1, 2, 3, 4},
        {"RGBA(300,256,99999999999999,255)", true, 255, 255, 255, 255},
        {"RGBA(1,2,3)", false, 0, 0, 0, 0},
        {"RGBA(1,2,3,4,5)", false, 0, 0, 0, 0},
        {"RGBA(1,2,3,4", false, 0, 0, 0, 0},
        {"RGBA(-1,2,3,4)", false, 0, 0, 0, 0},
        {"RGBA(1,,3,4)", false, 0, 0, 0, 0},
        {"RGBA(1,2,3,x)", false, 0, 0, 0, 0},
        {"RGBA", false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Every slot starts at 7, so a failing parse can be seen to leave the output alone.
        std::uint8_t v[4] = {7, 7, 7, 7};
        EXPECT_EQ(TextTags::ParseColour(QString::fromLatin1(c.value), v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v[0], c.r);
            EXPECT_EQ(v[1], c.g);
            EXPECT_EQ(v[2], c.b);
            EXPECT_EQ(v[3], c.a);
        } else {
            EXPECT_EQ(v[0], 7);   // untouched
        }
    }
}

TEST_F(TextTagsTest, ValueKinds)
{
    EXPECT_EQ(TextTags::KindOf(picture_), TextTags::ValueKind::Picture);
    EXPECT_EQ(TextTags::KindOf(QStringLiteral("RGBA(1,2,3,4)")), TextTags::ValueKind::Colour);
    // The kind check is looser than parsing: "xrgbax" counts as a colour even though ParseColour
    // would refuse it.
    EXPECT_EQ(TextTags::KindOf(QStringLiteral("xrgbax")), TextTags::ValueKind::Colour);
    EXPECT_EQ(TextTags::KindOf(dir_.filePath(QStringLiteral("missing.png"))), TextTags::ValueKind::Other);
    // Only regular files are pictures: a folder, a pipe or a device never gets opened.
    EXPECT_EQ(TextTags::KindOf(folder_), TextTags::ValueKind::Other);
    EXPECT_EQ(TextTags::KindOf(fifo_), TextTags::ValueKind::Other);
    EXPECT_FALSE(TextTags::IsPictureFile(QStringLiteral("/dev/zero")));
    EXPECT_FALSE(TextTags::IsPictureFile(QString()));
    // A name carrying a NUL character is refused rather than cut at the NUL, which would otherwise
    // reach the existing picture file.
    EXPECT_FALSE(TextTags::IsPictureFile(picture_ + QChar(0) + QStringLiteral("x")));
}

// ReadTextCodeString reports whether a tag took effect, how many characters the tag spans and the
// picture path. A matched colour tag is written to both faces of the style.
TEST_F(TextTagsTest, RecognitionInStrings)
{
    struct Case {
        QString text;
        bool found;
        int length;
        QString path;
        std::uint32_t colour;   // faces afterwards, 0 = unchanged
    };
    const std::uint32_t unchanged = 0;
    // "^3" and "^N" match a code, so their length is 2 even though nothing is found. A picture in
    // angle brackets spans its path plus the two brackets. Unterminated, missing, folder, pipe,
    // nested and mid-text forms give length 0.
    const Case cases[] = {
        {"^Rabc", true, 2, {}, rgba(220, 0, 0, 255)},
        {"^Gx", true, 2, {}, rgba(0, 220, 0, 128)},
        {"^X", true, 2, {}, rgba(255, 5, 6, 7)},
        {"^3x", false, 2, {}, unchanged},            // three numbers: not a tag here
        {"^Nx", false, 2, {}, unchanged},            // a value that is neither picture nor colour
        {"^r", false, 0, {}, unchanged},             // codes are case-sensitive
        {"^", false, 0, {}, unchanged},              // never reads past the end
        {":-)!", true, 3, picture_, unchanged},
        {":)", true, 2, picture_, unchanged},
        {"<" + picture_ + ">tail", true, int(picture_.size()) + 2, picture_, unchanged},
        {"<" + picture_, false, 0, {}, unchanged},   // unterminated
        {"<" + dir_.filePath("missing.png") + ">", false, 0, {}, unchanged},
        {"<" + folder_ + ">", false, 0, {}, unchanged},
        {"<" + fifo_ + ">", false, 0, {}, unchanged},
        {"<<" + picture_ + ">>", false, 0, {}, unchanged},   // nested: the outer "<" is text
        {"x<" + picture_ + ">", false, 0, {}, unchanged},    // only at the start
        {"<>", false, 0, {}, unchanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // A fresh style for each case keeps an earlier case's colour out of the "before" value.
        TNewFontDialog style;
        const std::uint32_t before = faceTop(style);
        // The length starts at -1 and the path at "stale", so each case proves both outputs are
        // overwritten, including when nothing is found.
        int length = -1;
        QString path = QStringLiteral("stale");
        EXPECT_EQ(ReadTextCodeString(table_, c.text, length, path, &style), c.found);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(faceTop(style), c.colour ? c.colour : before);
        EXPECT_EQ(faceBottom(style), c.colour ? c.colour : before);
    }
    // Without a colour target a colour is still recognised.
    int length = 0;
    QString path;
    EXPECT_TRUE(ReadTextCodeString(table_, u"^Rx", length, path, nullptr));
}

TEST_F(TextTagsTest, ApplyForDrawingAndRemoveForMeasuring)
{
    TNewFontDialog style;
    QString text = QStringLiteral("^R^Gb");
    QString path;
    // Leading colour codes are applied in turn and removed from the text, so the last one wins:
    // after "^R^G" the faces hold ^G's green with alpha 128. The style carries over between the
    // steps below.
    EXPECT_FALSE(ApplyTextCodes(table_, text, path, &style));
    EXPECT_EQ(text, QStringLiteral("b"));
    EXPECT_EQ(faceTop(style), rgba(0, 220, 0, 128));

    // A colour with three numbers is consumed without effect.
    text = QStringLiteral("^3c");
    EXPECT_FALSE(ApplyTextCodes(table_, text, path, &style));
    EXPECT_EQ(text, QStringLiteral("c"));
    EXPECT_EQ(faceTop(style), rgba(0, 220, 0, 128));

    // The colour is applied, then the picture code is rewritten in its "<path>" form at the front
    // of the text, and true is returned.
    text = QStringLiteral("^R:)d");
    EXPECT_TRUE(ApplyTextCodes(table_, text, path, &style));
    EXPECT_EQ(path, picture_);
    EXPECT_EQ(text, "<" + picture_ + ">d");
    EXPECT_EQ(faceTop(style), rgba(220, 0, 0, 255));

    // Unlike the stream form, where "^N" is consumed, the string form leaves this tag in the text.
    text = QStringLiteral("^Ne");   // a do-nothing tag stays as text
    EXPECT_FALSE(ApplyTextCodes(table_, text, path, &style));
    EXPECT_EQ(text, QStringLiteral("^Ne"));

    // A bracketed name of a missing file leaves the text as it was and clears the path.
    text = "<" + dir_.filePath("missing.png") + ">";
    const QString missing = text;
    EXPECT_FALSE(ApplyTextCodes(table_, text, path, &style));
    EXPECT_TRUE(path.isEmpty());
    EXPECT_EQ(text, missing);

    // Measuring removes the colour codes up to the picture.
    text = QStringLiteral("^R^G:-)z");
    // PictureCodeAt strips colour codes as ApplyTextCodes does, but with no style to colour.
    EXPECT_TRUE(PictureCodeAt(table_, text, path));
    EXPECT_EQ(text, "<" + picture_ + ">z");
    text = QStringLiteral("^Rq");
    EXPECT_FALSE(PictureCodeAt(table_, text, path));
    EXPECT_EQ(text, QStringLiteral("q"));

    // The positional forms stop where the string forms leave their text.
    const QString line = "^R^G<" + picture_ + ">x";
    // The positional forms move pos past the colour codes and the whole bracketed picture. The
    // string forms instead keep "<path>" at the front of the text.
    qsizetype pos = 0;
    EXPECT_TRUE(ApplyTextCodesAt(table_, line, pos, path, &style));
    EXPECT_EQ(path, picture_);
    EXPECT_EQ(line.mid(pos), QStringLiteral("x"));
    pos = 0;
    EXPECT_TRUE(PictureCodeAtPos(table_, line, pos, path));
    EXPECT_EQ(line.mid(pos), QStringLiteral("x"));
}

TEST_F(TextTagsTest, StreamsOfBothCharacterSizes)
{
    for (const int size : {1, 2}) {
        SCOPED_TRACE(size);
        // Character size 1 uses the platform's ANSI bytes, size 2 the little-endian UTF-16 built
        // above.
        auto bytesOf = [size](const QString& text) { return size == 2 ? utf16(text) : ombrix::unicodeToAnsi(text); };
        auto check = [&](const QString& text, bool found, const QString& path, const QString& rest) {
            SCOPED_TRACE(text.toStdString());
            QByteArray data = bytesOf(text);
            QBuffer buffer(&data);
            buffer.open(QIODevice::ReadOnly);
            TNewFontDialog style;
            QString got;
            // After the call, whatever the buffer still holds is compared with the expected rest,
            // which shows exactly how much ReadTextCode consumed.
            EXPECT_EQ(ReadTextCode(table_, buffer, size, got, &style), found);
            EXPECT_EQ(got, path);
            EXPECT_EQ(buffer.readAll(), bytesOf(rest));
            return faceTop(style);
        };
        // Several colour tags in a row are all consumed; the last one wins.
        EXPECT_EQ(check(QStringLiteral("^R^Gx"), false, {}, QStringLiteral("x")), rgba(0, 220, 0, 128));
        check(QStringLiteral("^R:-)x"), true, picture_, QStringLiteral("x"));
        // In a stream a tag that does nothing is still consumed, unlike in ApplyTextCodes.
        check(QStringLiteral("^Nx"), false, {}, QStringLiteral("x"));   // consumed, ignored
        check("<" + picture_ + ">y", true, picture_, QStringLiteral("y"));
        // In a stream an unterminated "<" runs to the end of the data and still names the picture,
        // whereas the string form treats it as plain text.
        check("<" + picture_, true, picture_, {});   // to the end of the stream
        // A pipe or a missing file in brackets is not a tag, and the stream is left at the
        // position where reading began.
        check("<" + fifo_ + ">y", false, {}, "<" + fifo_ + ">y");
        check("<" + dir_.filePath("gone.png") + ">", false, {}, "<" + dir_.filePath("gone.png") + ">");
        check(QStringLiteral("plain"), false, {}, QStringLiteral("plain"));
        check({}, false, {}, {});

        // Skipping steps over one tag and applies nothing.
        auto skip = [&](const QString& text, bool result, const QString& rest) {
            SCOPED_TRACE(text.toStdString());
            QByteArray data = bytesOf(text);
            QBuffer buffer(&data);
            buffer.open(QIODevice::ReadOnly);
            // SkipTextCode returns true after passing one tag that has an effect. "^R" alone is
            // such a tag, so "^Gz" remains.
            EXPECT_EQ(SkipTextCode(table_, buffer, size), result);
            EXPECT_EQ(buffer.readAll(), bytesOf(rest));
        };
        skip(QStringLiteral("^R^Gz"), true, QStringLiteral("^Gz"));
        // The two "^3" tags, whose colours cannot be parsed, are consumed without ending the skip;
        // skipping goes on until ":)" ends it with true. "^N" is likewise consumed, and the plain
        // "w" then ends the skip with false.
        skip(QStringLiteral("^3^3:)w"), true, QStringLiteral("w"));
        skip(QStringLiteral("^Nw"), false, QStringLiteral("w"));
        skip(QStringLiteral("w"), false, QStringLiteral("w"));
    }
}

TEST_F(TextTagsTest, DamagedStreamsNeverReadPastTheEnd)
{
    // Five characters of two bytes each make 10 bytes, so only the full stream holds the complete
    // ":-)". At 9 bytes the ")" is half a character and must not count.
    const QByteArray whole = utf16(QStringLiteral("^R:-)"));
    // Every truncation of a UTF-16 stream, odd byte counts included.
    for (int n = 0; n <= whole.size(); ++n) {
        SCOPED_TRACE(n);
        QByteArray data = whole.left(n);
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        QString path;
        const bool found = ReadTextCode(table_, buffer, 2, path, nullptr);
        EXPECT_EQ(found, n >= 10);
        EXPECT_LE(buffer.pos(), data.size());
    }
    // Bad character sizes and unreadable devices answer false.
    QByteArray data = utf16(QStringLiteral("^R"));
    QBuffer buffer(&data);
    QString path;
    // The buffer is not open yet, so the first call must fail without reading anything.
    EXPECT_FALSE(ReadTextCode(table_, buffer, 2, path, nullptr));   // not open
    buffer.open(QIODevice::ReadOnly);
    // Character sizes other than 1 and 2 are refused, and the position stays at 0.
    EXPECT_FALSE(ReadTextCode(table_, buffer, 3, path, nullptr));
    EXPECT_FALSE(ReadTextCode(table_, buffer, 0, path, nullptr));
    EXPECT_EQ(buffer.pos(), 0);

    // A very long run of colour tags is consumed without deep recursion.
    QString run;
    // 200000 "^R" codes make 400000 characters ahead of the final "x"; all of them must be
    // consumed.
    for (int i = 0; i < 200000; ++i)
        run += QStringLiteral("^R");
    QByteArray big = ombrix::unicodeToAnsi(run + QStringLiteral("x"));
    QBuffer bigBuffer(&big);
    bigBuffer.open(QIODevice::ReadOnly);
    EXPECT_FALSE(ReadTextCode(table_, bigBuffer, 1, path, nullptr));
    EXPECT_EQ(bigBuffer.readAll(), QByteArray("x"));
    QString text = run + QStringLiteral("x");
    EXPECT_FALSE(ApplyTextCodes(table_, text, path, nullptr));
    EXPECT_EQ(text, QStringLiteral("x"));

    // "<" without ">" over a long text is not a tag and costs no more than one scan.
    QString lt(100000, u'<');
    // The text holds only "<" characters with no ">", so neither a string tag nor any length is
    // expected.
    int length = 0;
    EXPECT_FALSE(ReadTextCodeString(table_, lt, length, path, nullptr));
}

TEST_F(TextTagsTest, RandomTextsKeepEveryRoutineInBounds)
{
    // Texts built from the pieces tags are made of, so partial and overlapping tags are common.
    const QStringList pieces = {"^", "R", "G", "3", "N", ":", "-", ")", "<", ">", "a", " ", picture_, fifo_, "<>"};
    // A fixed seed makes every round reproducible from the traced text. Each text is 0 to 11
    // pieces long.
    std::mt19937 random(1234);
    for (int round = 0; round < 2000; ++round) {
        QString text;
        const int count = int(random() % 12);
        for (int i = 0; i < count; ++i)
            text += pieces.at(int(random() % pieces.size()));
        SCOPED_TRACE(text.toStdString());

        int length = -1;
        QString path;
        const bool found = ReadTextCodeString(table_, text, length, path, nullptr);
        // Whatever the text, the reported length stays within the text, and a found tag always
        // spans at least one character.
        EXPECT_GE(length, 0);
        EXPECT_LE(length, text.size());
        EXPECT_TRUE(!found || length > 0);

        qsizetype pos = 0;
        ApplyTextCodesAt(table_, text, pos, path, nullptr);
        EXPECT_LE(pos, text.size());
        pos = 0;
        PictureCodeAtPos(table_, text, pos, path);
        EXPECT_LE(pos, text.size());

        // The string form and the positional form agree on what is left to draw.
        QString copy = text;
        QString stringPath;
        const bool stringFound = ApplyTextCodes(table_, copy, stringPath, nullptr);
        pos = 0;
        QString positionalPath;
        const bool positionalFound = ApplyTextCodesAt(table_, text, pos, positionalPath, nullptr);
        // Both forms must agree on whether a picture was found and on its path.
        EXPECT_EQ(stringFound, positionalFound);
        EXPECT_EQ(stringPath, positionalPath);
        if (stringFound) {
            // The string form keeps "<path>" at the front, so skipping the path plus two brackets
            // reaches the same rest. For example "<P>x" with path "P" gives mid(3) = "x".
            EXPECT_EQ(copy.mid(stringPath.size() + 2), text.mid(pos));
        } else {
            EXPECT_EQ(copy, text.mid(pos));
        }

        for (const int size : {1, 2}) {
            QByteArray data = size == 2 ? utf16(text) : ombrix::unicodeToAnsi(text);
            // Dropping one byte leaves half a UTF-16 character for size 2; for size 1 it just
            // shortens the text.
            data.chop(int(random() % 2));   // sometimes half a character at the end
            QBuffer buffer(&data);
            buffer.open(QIODevice::ReadOnly);
            ReadTextCode(table_, buffer, size, path, nullptr);
            EXPECT_LE(buffer.pos(), data.size());
            // Rewinding lets SkipTextCode start from the same beginning that ReadTextCode saw.
            buffer.seek(0);
            SkipTextCode(table_, buffer, size);
            EXPECT_LE(buffer.pos(), data.size());
        }
    }
}

TEST_F(TextTagsTest, BuiltInPicturesFollowTheDriveMapping)
{
    // The built-in table names installation paths; they count as pictures once the file is there.
    const QByteArray oldRoot = qgetenv("OMBRIX_DRIVE_ROOT");
    // The drive root is pointed at the temporary folder, so the built-in "C:\Ombrix\..." paths
    // resolve beneath it.
    qputenv("OMBRIX_DRIVE_ROOT", QFile::encodeName(dir_.path()));
    const TTextTagTable builtIn = TextTags::BuiltInTable();
    int length = 0;
    QString path;
    // Before the picture file exists under the mapped root, ":-)" is not a tag.
    EXPECT_FALSE(ReadTextCodeString(builtIn, u":-)", length, path, nullptr));
    ASSERT_TRUE(QDir().mkpath(dir_.filePath(QStringLiteral("Ombrix/Picture"))));
    writeFile(dir_.filePath(QStringLiteral("Ombrix/Picture/S1.TGA")), "x");
    EXPECT_TRUE(ReadTextCodeString(builtIn, u":-)", length, path, nullptr));
    // The reported path keeps the table's own drive-letter form, not the mapped location on disk.
    EXPECT_EQ(path, QStringLiteral("C:\\Ombrix\\Picture\\S1.TGA"));
    EXPECT_EQ(length, 3);
    // With the built-in table, "^R" then "^G" leaves the faces green.
    TNewFontDialog style;
    QString text = QStringLiteral("^R^Ga");
    EXPECT_FALSE(ApplyTextCodes(builtIn, text, path, &style));
    EXPECT_EQ(text, QStringLiteral("a"));
    // The built-in green is fully opaque, unlike the fixture table's alpha of 128.
    EXPECT_EQ(faceTop(style), rgba(0, 220, 0, 255));
    // qgetenv gives a null array when the variable was unset, so an unset variable is removed
    // again while an empty one is restored.
    if (oldRoot.isNull())
        qunsetenv("OMBRIX_DRIVE_ROOT");
    else
        qputenv("OMBRIX_DRIVE_ROOT", oldRoot);
}

} // namespace
