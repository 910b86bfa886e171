// A text file shows the same text wherever it goes: crawled by a one-field crawl page on a layer,
// read by the timed crawl, by a panel's thumbnail and by a field whose source it is. UTF-8 with or
// without its mark, one-byte text (in the station's code page, or in the code page of a style
// that names its own character set) and a ".docx" document all read as the text they hold,
// whatever letters the file's name holds.
#include "players/animation/TAnimatedPageRenderer.h"
#include "players/animation/TPlayAnimation.h"
#include "players/crawl/CrawlSettingsRecord.h"
#include "players/timecrawl/CrawlText.h"

#include "medialib/layers/TMemoryLayer.h"
#include "medialib/text/CodePages.h"
#include "medialib/text/TNewFontDialog.h"
#include "page/fields/FieldSources.h"
#include "page/fields/FieldType.h"
#include "page/model/TFailas.h"
#include "page/model/TTitle.h"
#include "page/text/DocumentText.h"
#include "platform/system/AnsiText.h"
#include "platform/system/Registry.h"
#include "platform/system/StoredText.h"
#include "support/LayerReader.h"
#include "support/StoredZip.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr int TextW = 720;
constexpr int TextH = 576;
// The crawl frame compared: the text has come in from the right by then.
constexpr int ComparedFrame = 14;

const QString News = QString::fromUtf8("ŽINIOS: Ąžuolas");

QByteArray utf16WithMark(const QString& text)
{
    QByteArray bytes("\xFF\xFE", 2);
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

QByteArray docx(const QString& paragraph)
{
    return ombrix::test::storedZip("word/document.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\"http://schemas."
        "openxmlformats.org/wordprocessingml/2006/main\"><w:body><w:p><w:r><w:t>"
            + paragraph.toUtf8() + "</w:t></w:r></w:p></w:body></w:document>");
}

class TextFileReading : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        layer_ = TMemoryLayer::CreateOrOpen(TextW, TextH, 0, QStringLiteral("TextRead%1_").arg(getpid()), 0);
        ASSERT_TRUE(layer_->IsValid());
    }

    QString write(const QString& name, const QByteArray& bytes)
    {
        return ombrix::test::writeTestFile(dir_.path(), name, bytes);
    }

    // Frame ComparedFrame of the crawl page of File, as the output takes it from the layer.
    std::vector<std::uint32_t> crawlFrame(const QString& file, const QByteArray& crawlData)
    {
        std::unique_ptr<TFailas> page = BuildTextCrawlPage(file, crawlData, 10, *layer_);
        std::vector<std::uint32_t> picture;
        std::mutex lock;
        int taken = 0;
        ombrix::test::LayerReader::Options options;
        options.OnSlot = [&](const std::uint8_t* slot) {
            std::lock_guard guard(lock);
            if (++taken != ComparedFrame)
                return;
            picture.resize(std::size_t(TextW) * TextH);
            for (int y = 0; y < TextH; ++y)
                std::memcpy(&picture[std::size_t(y) * TextW], slot + std::size_t(y) * LayerLayout::RowStride, TextW * 4);
        };
        ombrix::test::LayerReader reader(*layer_, options);
        TBitmap32 frame(TextW, TextH);
        {
            TAnimatedPageRenderer renderer(*page->Title, *layer_, frame);
            renderer.Start();
            EXPECT_TRUE(ombrix::test::waitUntil("the compared crawl frame", [&] {
                std::lock_guard guard(lock);
                return taken >= ComparedFrame;
            }));
            renderer.Stop(true);
            renderer.Join();
        }
        std::lock_guard guard(lock);
        return picture;
    }

    QTemporaryDir dir_;
    std::unique_ptr<TMemoryLayer> layer_;
};

TEST_F(TextFileReading, EveryReaderShowsTheSameText)
{
    const QString cyrillic = QString::fromUtf8("НОВОСТИ: Привет");
    const QString french = QString::fromUtf8("Crème brûlée à la française");
    const struct Case {
        const char* name;
        QString file;
        QByteArray bytes;
        std::uint8_t charset;
        QString text;
        int configured = 1257; // the station's code page
    } cases[] = {
        { "UTF-8 without a mark", "news.txt", News.toUtf8(), 186, News },
        { "UTF-8 with its mark", "marked.txt", "\xEF\xBB\xBF" + News.toUtf8(), 0, News },
        // One-byte text: in the station's code page while the style has the character set every
        // new style gets, else in the code page of the style's own character set.
        { "one-byte text of a Baltic station", "baltic.txt", ombrix::unicodeToAnsi(News, 1257), 186, News },
        { "one-byte text of a Western station", "western.txt", ombrix::unicodeToAnsi(french, 1252), 186, french, 1252 },
        { "one-byte text of a Cyrillic style", "cyrillic.txt", ombrix::unicodeToAnsi(cyrillic, 1251), 204, cyrillic, 1252 },
        { "a word-processor document", "news.docx", docx(News), 0, News + u'\r' },
        { "a document named in capitals", "NEWS.DOCX", docx(QStringLiteral("Breaking")), 0,
            QStringLiteral("Breaking\r") },
        // Names whose letters the page's one-byte code page has, and has not.
        { "a name with an accented letter", QString::fromUtf8("žinios.txt"), News.toUtf8(), 186, News },
        { "a name in letters of another code page", QString::fromUtf8("новости ėė.txt"), News.toUtf8(), 186, News },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ombrix::RegistryKey(QStringLiteral("\\Software\\Ombrix")).writeInteger(QStringLiteral("CodePage"), c.configured));
        const QString path = write(c.file, c.bytes);
        TNewFontDialog style;
        style.Font().SetCharset(c.charset);
        const int codePage = TextFileCodePage(style.Font());

        FieldType field(nullptr);
        field.TextBox().Style().Font().SetCharset(c.charset);
        EXPECT_EQ(FieldSources::ReadFieldTextFile(field, path, QStringLiteral("default")), c.text) << "a field";
        // A field whose source names the file, stored as a page stores it.
        FieldType sourced(nullptr);
        sourced.TextBox().Style().Font().SetCharset(c.charset);
        sourced.Source = ombrix::unicodeToStored(path);
        sourced.SetText(QStringLiteral("default"));
        FieldSources::ReloadSourceText(sourced);
        EXPECT_EQ(sourced.GetText(), c.text) << "a field reading its source";
        QString text;
        EXPECT_TRUE(ReadCrawlFileText(path, true, codePage, text));
        EXPECT_EQ(text, c.text) << "the timed crawl";
        text.clear();
        EXPECT_TRUE(ombrix::ReadDocumentText(path, codePage, text));
        EXPECT_EQ(text, c.text) << "a thumbnail";

        // The page crawl puts on the layer what the same text with a UTF-16 mark, which every
        // reader has always known, puts there.
        CrawlSettingsRecord record;
        record.Style = style.SaveToBytes();
        record.Position = 300;
        const std::vector<std::uint32_t> shown = crawlFrame(path, record.ToBytes());
        const std::vector<std::uint32_t> expected
            = crawlFrame(write("reference.txt", utf16WithMark(c.text)), record.ToBytes());
        ASSERT_EQ(shown.size(), std::size_t(TextW) * TextH);
        ASSERT_EQ(expected.size(), shown.size());
        const std::vector<std::uint32_t> blank
            = crawlFrame(write("blank.txt", utf16WithMark(QStringLiteral(" "))), record.ToBytes());
        EXPECT_NE(expected, blank) << "the text is in the compared frame";
        EXPECT_TRUE(shown == expected) << "the page crawl shows other letters";
    }
}

} // namespace
