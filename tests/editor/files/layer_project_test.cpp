// The ".Layer" project: written as UTF-16 with a byte-order mark, read back whatever its
// encoding, with damaged or foreign documents changing nothing and bad entries skipped.
#include "editor/files/LayerProject.h"

#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using editor::LayerProject;
using Entries = std::vector<LayerProject::Entry>;

// The saved file must start with the FF FE mark and then UTF-16LE text. The round trip keeps panel
// order 0, 2, 3, non-ASCII paths, and the &, < and > characters that the XML writer must escape.
TEST(LayerProject, RoundTripIsUtf16WithAMarkAndKeepsPanelOrder)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("show.Layer");
    const Entries entries {{0, "/pages/Ωmega news.pgw"}, {2, "/pages/a&b <c>.pgw"}, {3, "/pages/d.pgw"}};
    QString error;
    ASSERT_TRUE(LayerProject::Save(file, entries, &error)) << error.toStdString();

    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    ASSERT_GE(bytes.size(), 2);
    EXPECT_EQ(quint8(bytes[0]), 0xFF);
    EXPECT_EQ(quint8(bytes[1]), 0xFE);
    const QString text = QStringDecoder(QStringDecoder::Utf16LE).decode(bytes.mid(2));
    EXPECT_TRUE(text.startsWith(R"(<?xml version="1.0" encoding="UTF-16"?>)")) << text.toStdString();
    EXPECT_TRUE(text.contains(R"(<Application Name="Ombrix Editor" Version="5.0">)")) << text.toStdString();
    // Child elements are indented by four spaces on their own lines.
    EXPECT_TRUE(text.contains("\n    <Layer Index=\"2\">")) << "indented";

    Entries read;
    ASSERT_TRUE(LayerProject::Load(file, read));
    EXPECT_EQ(read, entries);

    // No panel files: a root with no children, which reads back as an empty project.
    ASSERT_TRUE(LayerProject::Save(file, {}, &error));
    ASSERT_TRUE(LayerProject::Load(file, read));
    EXPECT_TRUE(read.empty());
    // Build returns the file's bytes, so mid(2) skips the two-byte mark before decoding.
    const QString empty = QStringDecoder(QStringDecoder::Utf16LE).decode(LayerProject::Build({}).mid(2));
    EXPECT_FALSE(empty.contains("<Layer"));
}

TEST(LayerProject, ReadsUtf8AndSkipsLayersOutsideTheFourPanels)
{
    // Layers with index 4, -1, "x" or no index are skipped, as are an empty file name and the
    // non-Layer element. Whitespace around a file name is trimmed, other children are ignored, and
    // entries keep document order, so 1 comes before 0.
    const QByteArray utf8 = R"(<?xml version="1.0" encoding="UTF-8"?>
<Application Name="Ombrix Editor" Version="5.0">
  <Layer Index="4"><FileName>/p/four.pgw</FileName></Layer>
  <Layer Index="-1"><FileName>/p/minus.pgw</FileName></Layer>
  <Layer Index="x"><FileName>/p/text.pgw</FileName></Layer>
  <Layer><FileName>/p/none.pgw</FileName></Layer>
  <Layer Index="1"><Notes>x</Notes><FileName>
      /p/één.pgw
  </FileName></Layer>
  <Layer Index="3"><FileName></FileName></Layer>
  <Other Index="2"><FileName>/p/other.pgw</FileName></Other>
  <Layer Index="0"><FileName>/p/zero.pgw</FileName></Layer>
</Application>)";
    const Entries expected {{1, "/p/één.pgw"}, {0, "/p/zero.pgw"}};
    Entries read;
    ASSERT_TRUE(LayerProject::Parse(utf8, read));
    EXPECT_EQ(read, expected);
    // The same with a UTF-8 mark, and as UTF-16 without one.
    ASSERT_TRUE(LayerProject::Parse("\xEF\xBB\xBF" + utf8, read));
    EXPECT_EQ(read, expected);
    const QString text = QString::fromUtf8(utf8);
    // The raw QString code units give UTF-16 in host byte order with no mark, which Parse must
    // still recognise.
    const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    ASSERT_TRUE(LayerProject::Parse(utf16, read));
    EXPECT_EQ(read, expected);
}

TEST(LayerProject, ForeignDamagedOrHostileDocumentsGiveNothing)
{
    const QByteArray good = R"(<Application Name="Ombrix Editor"><Layer Index="0"><FileName>/p/a.pgw</FileName></Layer></Application>)";
    const struct {
        const char* what;
        QByteArray document;
    } cases[] = {
        {"another program's", R"(<Application Name="Other"><Layer Index="0"><FileName>/p/a.pgw</FileName></Layer></Application>)"},
        {"no name", R"(<Application><Layer Index="0"><FileName>/p/a.pgw</FileName></Layer></Application>)"},
        {"another root", R"(<Project Name="Ombrix Editor"><Layer Index="0"><FileName>/p/a.pgw</FileName></Layer></Project>)"},
        {"cut short", good.left(good.size() - 20)},
        {"not XML", "\x00\x01garbage"},
        {"empty", ""},
        {"oversized", good + QByteArray(LayerProject::MaxFileBytes, ' ')},
    };
    for (const auto& c : cases) {
        // Output is filled in advance to show that a failed parse clears it rather than leaving
        // old entries behind.
        Entries read {{3, "left over"}};
        EXPECT_FALSE(LayerProject::Parse(c.document, read)) << c.what;
        EXPECT_TRUE(read.empty()) << c.what;
    }

    // A path no file system takes is skipped; the rest of the project still loads.
    const QByteArray longPath = "<Application Name=\"Ombrix Editor\"><Layer Index=\"0\"><FileName>/" +
                                QByteArray(LayerProject::MaxPathChars, 'p') +
                                "</FileName></Layer><Layer Index=\"1\"><FileName>/p/b.pgw</FileName></Layer></Application>";
    Entries read;
    ASSERT_TRUE(LayerProject::Parse(longPath, read));
    EXPECT_EQ(read, (Entries {{1, "/p/b.pgw"}}));

    Entries none;
    // A missing file fails to load, and saving into a missing folder fails with a non-empty error
    // text.
    EXPECT_FALSE(LayerProject::Load("/nonexistent/show.Layer", none));
    QString error;
    EXPECT_FALSE(LayerProject::Save("/nonexistent/folder/show.Layer", {{0, "/p/a.pgw"}}, &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
