// A data field whose text is hidden shows the picture its source names (an ini file, an XML
// document, a spreadsheet cell, a .DBF table, a web page) on air whatever kind of page the operator
// takes: a still page, or one the animated page player plays (a page with a time field, with fields
// that mix in, with a clip, with a web field). Each page is taken with a click on its panel and
// its pictures are read off the layer as the output takes it.
#include "air/forms/TMainForm.h"
#include "air/panels/PageRoutines.h"
#include "air/panels/TTitlePanel.h"
#include "air/take/TTake.h"
#include "medialib/layers/ProgramLayers.h"
#include "medialib/layers/TMemoryLayer.h"
#include "page/fields/FieldType.h"
#include "page/model/TFailas.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"
#include "players/animation/TPlayAnimation.h"
#include "players/core/TPlayerWindow.h"
#include "platform/system/StoredText.h"
#include "support/ClickPanel.h"
#include "support/LayerReader.h"
#include "support/OutputLayers.h"
#include "support/SourceFixtures.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using air::TMainForm;

namespace {

constexpr int W = 720;
constexpr int H = 576;
constexpr int LayerNumber = 0;
// Every field and its picture.
constexpr int FieldWidth = 100;
constexpr int FieldHeight = 80;
// Long enough for a first reading of every source and a mix to its end on a loaded machine.
constexpr int PicturesShownMs = 10000;

// A picture field: where it lies, the colour of the picture its source names, and the point read
// off the layer (the bottom right corner, clear of a shown text).
struct PictureField {
    QByteArray name;
    QByteArray source;
    Color32 colour;
    QRect rect;
    QPoint probe() const { return rect.bottomRight() - QPoint(5, 5); }
};

std::string hex(Color32 c) { return QByteArray::number(c, 16).rightJustified(8, '0').toStdString(); }

class FieldPictureTakeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(ombrix::test::openOutputLayers(W, H)); }
    static void TearDownTestSuite() { CloseOutputLayers(); }

    void SetUp() override
    {
        ombrix::test::freshConfigDir();
        ASSERT_TRUE(dir_.isValid());
        RegisterAnimationPlayer();
        OutputLayers[LayerNumber]->SetOnAir(0);
        form_ = std::make_unique<TMainForm>();
        form_->show();
        ASSERT_TRUE(ombrix::test::waitFor([&] { return form_->IsActivated(); }));
    }
    void TearDown() override
    {
        if (form_)
            form_->Take().ReleaseLayer(LayerNumber, true, nullptr);
        EXPECT_TRUE(ombrix::test::waitFor([] { return OpenPlayers().empty(); }, 10000));
        form_.reset();
        RegisterPlayerCreator(TPlayerKind::Animation, {});
    }

    QString write(const QString& name, const QByteArray& bytes)
    {
        return ombrix::test::writeTestFile(dir_.path(), name, bytes);
    }
    QByteArray picture(const QString& name, Color32 colour, int width = FieldWidth, int height = FieldHeight)
    {
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(QColor::fromRgba(colour));
        const QString path = dir_.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path.toUtf8();
    }

    // The page, saved as a page file: every picture field with its text hidden unless named in
    // Shown; Extra adds what makes the page the kind it is.
    QString page(const QString& name, const std::vector<PictureField>& fields, const QByteArray& inEffect,
                 const QByteArray& shown, const std::function<void(TTitle&)>& extra)
    {
        TFailas file;
        file.ShowMessages = false;
        for (const PictureField& f : fields) {
            TGrafika* object = file.Title->InsertField(f.rect, nullptr);
            EXPECT_TRUE(object && object->Field());
            FieldType& field = *object->Field();
            field.Name = f.name;
            field.Source = ombrix::unicodeToStored(QString::fromUtf8(f.source));
            field.ShowName = 0;
            field.PictureVisible = 1;
            field.TextVisible = f.name == shown ? 1 : 0;
            field.InEffect = inEffect;
            field.InSpeed = 10;
        }
        if (extra)
            extra(*file.Title);
        const QString path = dir_.filePath(name);
        EXPECT_TRUE(file.SavePage(path)) << file.LastError().toStdString();
        return path;
    }

    // Takes File with a click on panel N.
    ::testing::AssertionResult take(int n, const QString& file)
    {
        TTitlePanel* panel = form_->StorePanels(0).at(std::size_t(n));
        panel->Settings().SetFileName(file);
        return ombrix::test::clickPanel(panel);
    }

    QTemporaryDir dir_;
    std::unique_ptr<TMainForm> form_;
};

} // namespace

TEST_F(FieldPictureTakeTest, AHiddenTextFieldAirsThePictureItsSourceNamesOnEveryKindOfPage)
{
    const auto at = [](int column) { return QRect(20 + column * 115, 60, FieldWidth, FieldHeight); };
    const QByteArray red = picture("red.png", 0xFFFF0000);
    const QByteArray green = picture("green.png", 0xFF00FF00);
    const QByteArray blue = picture("blue.png", 0xFF0000FF);
    const QByteArray yellow = picture("yellow.png", 0xFFFFFF00);
    const QByteArray magenta = picture("magenta.png", 0xFFFF00FF);
    const QByteArray cyan = picture("cyan.png", 0xFF00FFFF);

    // One ini file for two fields: one shows its text and names its picture under its own key, the
    // other hides its text and its value is the picture.
    const QByteArray ini = write("pictures.ini",
        "[HIDDEN]\r\nValue=" + red + "\r\n[SHOWN]\r\nValue=1\r\nPictureValue=" + cyan + "\r\n").toUtf8();
    const QByteArray xml = write("pictures.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss><channel><picture>" + green + "</picture></channel></rss>")
        .toUtf8() + "#$channel->picture";
    const QByteArray book = write("pictures.ods", ombrix::test::odsWith(
        "<table:table table:name=\"Sheet1\"><table:table-row><table:table-cell><text:p>" + blue
        + "</text:p></table:table-cell></table:table-row></table:table>")).toUtf8() + "#$Sheet1.A1";
    const QByteArray table = write("pictures.dbf", ombrix::test::makeDbf({{"PICTURE", 'C', 250, 0}}, {{yellow}})).toUtf8();
    ombrix::test::HttpResponder server({
        {"/pictures", [&](const QByteArray&) { return ombrix::test::HttpResponder::Ok("<p>WEB=" + magenta + "</p>"); }},
    });

    const std::vector<PictureField> sources = {
        {"HIDDEN", ini, 0xFFFF0000, at(0)},
        {"XML", xml, 0xFF00FF00, at(1)},
        {"SHEET", book, 0xFF0000FF, at(2)},
        {"PICTURE", table, 0xFFFFFF00, at(3)},
    };
    // A web page's value makes any page a web field page: it is that row.
    const PictureField web {"WEB", server.url("/pictures"), 0xFFFF00FF, at(4)};
    // The text-shown twin on the same ini file.
    const PictureField shown {"SHOWN", ini, 0xFF00FFFF, at(5)};
    const auto with = [&](std::vector<PictureField> more) {
        std::vector<PictureField> all = sources;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const QByteArray clip = picture("clip0001.png", 0xFF808080, 64, 48);
    picture("clip0002.png", 0xFF404040, 64, 48);

    const struct Row {
        const char* kind;
        std::vector<PictureField> fields;
        QByteArray inEffect;
        QByteArray shown;
        std::function<void(TTitle&)> extra;
        std::uint8_t playType;
    } rows[] = {
        {"a still page", sources, "Cut", {}, {}, PagePlayType::Still},
        {"the same page with a time field", sources, "Cut", {},
         [](TTitle& page) {
             TGrafika* time = page.InsertField(QRect(20, 300, 300, 60), nullptr);
             time->Field()->Source = "@TIME";
             time->Field()->ShowName = 0;
         },
         PagePlayType::Animated},
        {"fields that mix in, one of them showing its text", with({shown}), "Mixing", "SHOWN", {},
         PagePlayType::Animated},
        {"a page with a clip", sources, "Cut", {},
         [&](TTitle& page) { page.InsertVideo(QPoint(400, 300), clip); }, PagePlayType::Animated},
        {"a page with a web field", with({web}), "Cut", {}, {}, PagePlayType::WebField},
    };

    ombrix::test::LayerReader::Options options;
    options.Probes.clear();
    for (const PictureField& f : with({web, shown}))
        options.Probes.push_back(f.probe());
    ombrix::test::LayerReader reader(*OutputLayers[LayerNumber], options);
    const auto lastProbes = [&] {
        const std::vector<ombrix::test::LayerReader::Frame> frames = reader.shown();
        return frames.empty() ? std::vector<Color32>() : frames.back().probes;
    };
    const QString blank = page("blank.pgw", {}, "Cut", {}, {});

    int n = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        // A blank page first: the pictures that follow are this row's.
        ASSERT_TRUE(take(0, blank));
        ASSERT_TRUE(ombrix::test::waitUntil("the blank page", [&] {
            const std::vector<Color32> probes = lastProbes();
            return !probes.empty() && std::all_of(probes.begin(), probes.end(), [](Color32 c) { return c == 0; });
        }));
        const QString file = page(QStringLiteral("row%1.pgw").arg(n), row.fields, row.inEffect, row.shown, row.extra);
        EXPECT_EQ(ClassifyPageFile(file, OutputLayers[LayerNumber].get(), true), row.playType);
        ASSERT_TRUE(take(n++, file));
        std::vector<Color32> expected(options.Probes.size(), 0);
        const std::vector<PictureField> all = with({web, shown});
        for (const PictureField& f : row.fields) {
            const auto found = std::find_if(all.begin(), all.end(), [&](const PictureField& a) { return a.name == f.name; });
            expected[std::size_t(found - all.begin())] = f.colour;
        }
        const bool aired = ombrix::test::waitFor([&] { return lastProbes() == expected; }, PicturesShownMs);
        const std::vector<Color32> seen = lastProbes();
        for (std::size_t i = 0; i < all.size(); ++i)
            EXPECT_EQ(hex(i < seen.size() ? seen[i] : 0u), hex(expected[i])) << "field " << all[i].name.constData();
        EXPECT_TRUE(aired);
    }
}
