// The text of text items: one-byte, UTF-8 and UTF-16 text files, ".docx" paragraphs, ".doc"
// through catdoc without a shell, and files that are none of these.
#include "page/text/DocumentText.h"

#include "medialib/text/TextDecoding.h"

#include "support/StoredZip.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

using ombrix::test::storedZip;

// A two-paragraph body: the first paragraph splits "Breaking news" over two runs, and the second
// puts a tab element between Greek text and "2". DocxParagraphs expects the runs joined with
// nothing between them, the tab as "\t" and every paragraph ended by "\r".
const QByteArray DocumentXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
    "<w:p><w:r><w:t>Breaking</w:t></w:r><w:r><w:t xml:space=\"preserve\"> news</w:t></w:r></w:p>"
    "<w:p><w:r><w:t>Ελλάδα</w:t><w:tab/><w:t>2</w:t></w:r></w:p>"
    "</w:body></w:document>";

// Writes the bytes into the temporary directory and returns the full path. A failed open is
// recorded as a test failure, but the test still goes on with the returned path.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // The QFile is closed when it goes out of scope, so the bytes are written before the caller
    // opens the path.
    return file.fileName();
}

} // namespace

TEST(DocumentText, PlainTextEncodings)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        int codePage;
        QString text;
    };
    const QString cyrillic = QStringLiteral("Привет");
    // The FF FE mark comes first, then each code unit low byte first; for example U+041F becomes
    // 1F 04.
    QByteArray utf16le("\xFF\xFE", 2);
    for (const QChar c : cyrillic) {
        utf16le.append(char(c.unicode() & 0xFF));
        utf16le.append(char(c.unicode() >> 8));
    }
    // "Hello" with a zero byte after each letter makes 10 bytes and no mark, yet it is expected to
    // decode to "Hello".
    QByteArray noBomLatin;
    for (const char c : QByteArray("Hello")) {
        noBomLatin.append(c);
        noBomLatin.append('\0');
    }
    // Only the Windows-1251 row passes a code page; its six bytes must give the same word as the
    // UTF-8 row.
    const Case cases[] = {
        {"UTF-16LE with a mark", utf16le, 0, cyrillic},
        {"UTF-16LE without a mark", noBomLatin, 0, QStringLiteral("Hello")},
        {"UTF-8", cyrillic.toUtf8(), 0, cyrillic},
        {"UTF-8 with a mark", QByteArray("\xEF\xBB\xBFok"), 0, QStringLiteral("ok")},
        {"Windows-1251", QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2"), 1251, cyrillic},
        {"ASCII", QByteArray("plain\r\ntext"), 0, QStringLiteral("plain\r\ntext")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ombrix::PlainTextFromBytes(c.bytes, c.codePage), c.text);
    }
    // Neither a three-byte nor a four-byte ASCII string counts as UTF-16, so an even length alone
    // is not enough.
    EXPECT_FALSE(ombrix::LooksLikeUtf16(QByteArray("odd")));
    EXPECT_FALSE(ombrix::LooksLikeUtf16(QByteArray("even")));
}

TEST(DocumentText, DocxParagraphs)
{
    QString text;
    ASSERT_TRUE(ombrix::DocxText(storedZip("word/document.xml", DocumentXml), text));
    EXPECT_EQ(text, QStringLiteral("Breaking news\rΕλλάδα\t2\r"));

    // Failure cases: an archive without word/document.xml, XML cut off mid-element, and a ZIP
    // signature followed by junk. Only the first checks that an error message is filled in.
    QString error;
    EXPECT_FALSE(ombrix::DocxText(storedZip("word/other.xml", DocumentXml), text, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(ombrix::DocxText(storedZip("word/document.xml", "<w:document><w:p>"), text, &error));
    EXPECT_FALSE(ombrix::DocxText(QByteArray("PK\3\4 not really"), text, &error));
}

TEST(DocumentText, ReadByExtension)
{
    QTemporaryDir dir;
    QString text;
    // The extension is matched regardless of case, so ".TXT" is read as plain text.
    EXPECT_TRUE(ombrix::ReadDocumentText(writeFile(dir, "a.TXT", "crawl me"), 0, text));
    EXPECT_EQ(text, QStringLiteral("crawl me"));
    EXPECT_TRUE(ombrix::ReadDocumentText(writeFile(dir, "b.docx", storedZip("word/document.xml", DocumentXml)), 0, text));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Breaking news\r")));
    QString error;
    // A missing file fails with a message, and a ".png" file is refused.
    EXPECT_FALSE(ombrix::ReadDocumentText(dir.filePath("missing.txt"), 0, text, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(ombrix::ReadDocumentText(writeFile(dir, "c.png", "x"), 0, text));
}

TEST(DocumentText, DocThroughCatdocWithoutAShell)
{
    // When catdoc is absent the test fails rather than being skipped.
    ASSERT_FALSE(QStandardPaths::findExecutable("catdoc").isEmpty()) << "catdoc is not installed (scripts/setup installs it)";
    QTemporaryDir dir;
    // A name a shell would act on: it must reach catdoc as one argument.
    const QString marker = QStringLiteral("ombrix-catdoc-marker-%1").arg(QCoreApplication::applicationPid());
    // The name holds ";" and "$(...)". If it ran through a shell it would create the marker file
    // in the working directory, which the check below rules out.
    const QString name = QStringLiteral("x;touch %1;'$(id)'.doc").arg(marker);
    QString text;
    QString error;
    // catdoc passes a file that is not a Word document through as text.
    const bool ok = ombrix::ReadDocumentText(writeFile(dir, name, "plain words"), 0, text, &error);
    EXPECT_TRUE(ok) << error.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("plain words"))) << text.toStdString();
    EXPECT_FALSE(QFile::exists(marker));
    // A ".doc" that does not exist must fail even though catdoc is present.
    EXPECT_FALSE(ombrix::ReadDocumentText(dir.filePath("missing.doc"), 0, text, &error));
}
