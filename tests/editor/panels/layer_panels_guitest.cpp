// The editor's layer panels in a window: a panel shows its page's thumbnail and the right hints,
// clearing leaves a flat grey panel and no stored values, the on-air badge gives the layer's name
// back when it goes, and in the main window a panel's click makes its layer the canvas's layer
// while its toggle takes the page on and off that layer.
#include "editor/forms/TForm1.h"
#include "editor/panels/TPlayerButton.h"
#include "editor/panels/TTitlePanel.h"
#include "medialib/layers/TMemoryLayer.h"
#include "page/model/TFailas.h"
#include "page/model/TTitle.h"
#include "platform/system/Registry.h"
#include "support/BoxAnswerer.h"
#include "support/ClickPanel.h"
#include "support/OutputLayers.h"
#include "support/RawMapping.h"
#include "support/LayerMixes.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QFile>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using editor::TPlayerButton;
using editor::TTitlePanel;
using ombrix::test::waitForLayerMixes;

constexpr Color32 Grey = 0xFFB8BAB6;

// A page of one opaque colour.
void savePage(const QString& path, int r, int g, int b)
{
    TFailas failas;
    failas.ShowMessages = false;
    failas.Title->TopFonas.SetRGBA(r, g, b, 255);
    failas.Title->BottomFonas.SetRGBA(r, g, b, 255);
    ASSERT_TRUE(failas.SavePage(path)) << failas.LastError().toStdString();
}

bool near(Color32 a, Color32 b, int tolerance = 3)
{
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

void sendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

class LayerPanels : public ::testing::Test {
protected:
    void SetUp() override
    {
        ombrix::test::freshConfigDir();
        ASSERT_TRUE(dir_.isValid());
    }
    QTemporaryDir dir_;
};

} // namespace

TEST_F(LayerPanels, ThumbnailHintsAndClearing)
{
    const QString page = dir_.filePath(QStringLiteral("blue.pgw"));
    savePage(page, 0, 0, 255);
    TTitlePanel panel(nullptr, nullptr, 1, QStringLiteral("Layer"), QStringLiteral("1"));
    panel.resize(240, 135);
    panel.show();

    // A file that does not exist: an empty page and no thumbnail drawn.
    panel.SetFileName(dir_.filePath(QStringLiteral("missing.pgw")));
    EXPECT_EQ(panel.toolTip(), QStringLiteral("Press button to Load picture"));
    EXPECT_EQ(panel.Button()->toolTip(), QStringLiteral("Load picture"));
    panel.LoadImage();
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_FALSE(panel.ThumbnailLoaded());
    EXPECT_EQ(panel.Picture().Pixel(120, 100), Grey);

    panel.SetFileName(page);
    EXPECT_EQ(panel.toolTip(), QStringLiteral("blue.pgw\nClick mouse to Take"));
    EXPECT_EQ(panel.PageFile().Title->TopFonas.GetColor32() & 0xFFFFFF, 0x0000FFu);
    panel.LoadImage();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return panel.ThumbnailLoaded(); }));
    EXPECT_TRUE(near(panel.Picture().Pixel(120, 100), 0xFF0000FF)) << std::hex << panel.Picture().Pixel(120, 100);

    // A damaged file does not leave the previous page behind.
    const QString damaged = dir_.filePath(QStringLiteral("damaged.pgw"));
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Ombrix Page v1.1 and nothing after it");
    }
    panel.SetFileName(damaged);
    EXPECT_NE(panel.PageFile().Title->TopFonas.GetColor32() & 0xFFFFFF, 0x0000FFu);

    panel.SetGpiNumber(4);
    panel.SetNotes(QStringLiteral("Evening news"));
    panel.ClearSettings();
    const ombrix::RegistryKey key(QStringLiteral("\\Software\\Ombrix\\Editor\\Layer"));
    EXPECT_TRUE(key.valueNames().isEmpty()) << key.valueNames().join(u',').toStdString();
    for (const QPoint p : {QPoint(0, 0), QPoint(120, 100), QPoint(239, 134)})
        EXPECT_EQ(panel.Picture().Pixel(p.x(), p.y()), Grey);
}

TEST_F(LayerPanels, GpiCaptionAndOnAirBadge)
{
    TTitlePanel panel(nullptr, nullptr, 3, QStringLiteral("Layer"), QStringLiteral("3"));
    panel.resize(240, 135);
    struct Case {
        int gpi;
        const char* caption;
    };
    const Case cases[] = {{1, "1"}, {0, ""}, {32, "32"}, {-2, ""}, {33, ""}, {7, "7"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gpi);
        panel.SetGpiNumber(c.gpi);
        EXPECT_EQ(panel.GPIButton()->text(), QLatin1String(c.caption));
    }

    // The name badge sits where the air badge goes; after air the name is back.
    const Color32 nameBadge = panel.InfoLayer().Pixel(4, 19);
    EXPECT_EQ(nameBadge, 0xFF0000FFu);
    panel.SetOnAir(true);
    EXPECT_EQ(panel.InfoLayer().Pixel(4, 19), 0xFFFF0000u);
    panel.SetOnAir(false);
    EXPECT_EQ(panel.InfoLayer().Pixel(4, 19), nameBadge);
    EXPECT_EQ(panel.InfoLayer().Pixel(50, 19), 0xFF0000FFu);
}

TEST_F(LayerPanels, PlayerButtonFrames)
{
    // Frame k spans a fifth of the glyph; the last one takes the remainder.
    struct Case {
        int width, frame, left, right;
    };
    const Case cases[] = {{200, 0, 0, 39}, {200, 3, 120, 159}, {200, 4, 160, 199}, {203, 4, 160, 202}, {203, 1, 40, 79}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " frame " << c.frame);
        const QRect r = TPlayerButton::FrameRect(QSize(c.width, 18), c.frame);
        EXPECT_EQ(r.left(), c.left);
        EXPECT_EQ(r.right(), c.right);
    }
    EXPECT_TRUE(TPlayerButton::FrameRect(QSize(4, 18), 0).isEmpty());

    // Transparent painting skips the frame's key colour and draws nothing on a smaller button.
    QImage glyph(10, 2, QImage::Format_ARGB32);
    glyph.fill(0xFF00FF00);
    glyph.setPixel(3, 1, 0xFFFF0000);   // frame 1, column 1, row 1
    QImage target(4, 4, QImage::Format_ARGB32);
    target.fill(0xFF123456);
    TPlayerButton::PaintFrame(target, glyph, 1, true);
    EXPECT_EQ(target.pixel(1, 1), 0xFFFF0000u);
    EXPECT_EQ(target.pixel(0, 0), 0xFF123456u);
    QImage small(1, 1, QImage::Format_ARGB32);
    small.fill(0xFF123456);
    TPlayerButton::PaintFrame(small, glyph, 1, true);
    EXPECT_EQ(small.pixel(0, 0), 0xFF123456u);

    TPlayerButton button;
    button.SetGlyph(TPlayerButton::LayerOnAirGlyph());
    button.setFixedSize(40, 18);
    button.show();
    EXPECT_EQ(button.CurrentFrame(), TPlayerButton::FrameUp);
    button.setChecked(true);
    EXPECT_EQ(button.CurrentFrame(), TPlayerButton::FrameLatched);
    // Held down on the latched button: the pressed frame while inside, latched outside.
    sendMouse(&button, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
    EXPECT_EQ(button.CurrentFrame(), TPlayerButton::FramePressed);
    sendMouse(&button, QEvent::MouseMove, QPoint(60, 5), Qt::LeftButton);
    EXPECT_EQ(button.CurrentFrame(), TPlayerButton::FrameLatched);
    sendMouse(&button, QEvent::MouseMove, QPoint(39, 17), Qt::LeftButton);
    EXPECT_EQ(button.CurrentFrame(), TPlayerButton::FramePressed);
    sendMouse(&button, QEvent::MouseMove, QPoint(40, 17), Qt::LeftButton);
    EXPECT_EQ(button.CurrentFrame(), TPlayerButton::FrameLatched);
    sendMouse(&button, QEvent::MouseButtonRelease, QPoint(60, 5), Qt::NoButton);
    EXPECT_FALSE(button.Pressed());
    EXPECT_TRUE(button.isChecked()) << "released outside: still on air";
    // Disabled shows its own frame and enabling returns to the one before.
    button.setEnabled(false);
    EXPECT_EQ(button.CurrentFrame(), TPlayerButton::FrameDisabled);
    button.setEnabled(true);
    EXPECT_EQ(button.CurrentFrame(), TPlayerButton::FrameLatched);
}

class LayerPanelsInTheWindow : public LayerPanels {
protected:
    void SetUp() override
    {
        LayerPanels::SetUp();
        ASSERT_TRUE(ombrix::test::openOutputLayers(720, 576));
        for (auto& layer : OutputLayers)
            layer->SetOnAir(0);
    }
    void TearDown() override
    {
        CloseOutputLayers();
        ombrix::test::removeLayerObjects(ProgramLayers::Count);
    }
};

TEST_F(LayerPanelsInTheWindow, ClickOpensThePageForItsLayerAndTheToggleTakesIt)
{
    const QString page = dir_.filePath(QStringLiteral("red.pgw"));
    savePage(page, 255, 0, 0);
    // Panel 2's file is stored from an earlier run.
    ASSERT_TRUE(ombrix::RegistryKey(QStringLiteral("\\Software\\Ombrix\\Editor\\Layer")).writeString("FileName2", page));

    TForm1 form(OutputLayers[0].get());
    form.LoadSettings(ParseEditorCommandLine({}));
    form.show();
    for (int n = 0; n < TForm1::LayerPanelCount; ++n) {
        const TTitlePanel* panel = form.LayerPanel(n);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->objectName(), QStringLiteral("LayerPanel%1").arg(n));
        EXPECT_EQ(panel->Layer(), OutputLayers[std::size_t(n)].get());
        EXPECT_EQ(panel->size(), QSize(184 - 4, 144)) << "an SD 4:3 output has the narrow column";
    }
    TTitlePanel* panel = form.LayerPanel(2);
    EXPECT_EQ(panel->Settings().FileName(), page);
    ASSERT_TRUE(ombrix::test::waitFor([&] { return panel->ThumbnailLoaded(); }));

    // A click: the canvas edits the panel's page, and a cut now goes to the panel's layer.
    sendMouse(panel, QEvent::MouseButtonPress, QPoint(100, 80), Qt::LeftButton);
    EXPECT_EQ(form.Failas()->FileName, page);
    EXPECT_EQ(form.CurrentLayer(), OutputLayers[2].get());
    EXPECT_EQ(form.Failas()->Title->OutputLayer, OutputLayers[2].get());

    // The toggle fades the page on: the layer goes on air and the toggles follow the layers.
    panel->OnAirButton()->click();
    ASSERT_TRUE(waitForLayerMixes(form.OnAirQueue()));
    EXPECT_EQ(OutputLayers[2]->GetOnAir(), 1);
    EXPECT_EQ(OutputLayers[1]->GetOnAir(), 0);
    form.RefreshPanelsOnAir();
    EXPECT_TRUE(panel->OnAirButton()->isChecked());
    EXPECT_FALSE(form.LayerPanel(1)->OnAirButton()->isChecked());

    panel->OnAirButton()->click();
    ASSERT_TRUE(waitForLayerMixes(form.OnAirQueue()));
    EXPECT_EQ(OutputLayers[2]->GetOnAir(), 0);

    // Something else takes layer 3 on air: its toggle follows by itself.
    OutputLayers[3]->SetOnAir(1);
    ASSERT_TRUE(ombrix::test::waitFor([&] { return form.LayerPanel(3)->OnAirButton()->isChecked(); }));

    // The panel's menu clears it, and its stored file with it.
    ASSERT_EQ(panel->actions().size(), 1);
    EXPECT_EQ(panel->actions().constFirst()->text(), QStringLiteral("Clear"));
    panel->actions().constFirst()->trigger();
    EXPECT_TRUE(panel->Settings().FileName().isEmpty());
    EXPECT_EQ(ombrix::RegistryKey(QStringLiteral("\\Software\\Ombrix\\Editor\\Layer")).kind("FileName2"),
              ombrix::RegistryKind::None);
}

// A panel whose file cannot be read as a page airs nothing: its layer keeps what it shows (here:
// nothing, off air), and the designer's click is answered with a box saying why. "All Layer
// OnAir" goes on with the other panels.
TEST_F(LayerPanelsInTheWindow, APageThatCannotBeReadAirsNothingAndTellsTheDesigner)
{
    const QString damaged = dir_.filePath(QStringLiteral("damaged.pgw"));
    {
        QFile out(damaged);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        QByteArray noise(8192, 0);
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 2654435761u) >> 13);
        out.write(noise);
    }
    const QString red = dir_.filePath(QStringLiteral("red.pgw"));
    savePage(red, 255, 0, 0);
    ombrix::RegistryKey stored(QStringLiteral("\\Software\\Ombrix\\Editor\\Layer"));
    ASSERT_TRUE(stored.writeString("FileName1", damaged));
    ASSERT_TRUE(stored.writeString("FileName2", red));

    TForm1 form(OutputLayers[0].get());
    form.LoadSettings(ParseEditorCommandLine({}));
    form.show();
    TTitlePanel* bad = form.LayerPanel(1);
    TTitlePanel* good = form.LayerPanel(2);
    ASSERT_TRUE(ombrix::test::waitFor([&] { return good->ThumbnailLoaded(); }));
    QPushButton* allOnAir = nullptr;
    for (QPushButton* button : form.findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("All Layer OnAir"))
            allOnAir = button;
    ASSERT_NE(allOnAir, nullptr);

    const struct {
        const char* what;
        QWidget* clicked;
    } ways[] = {
        {"the panel's toggle", bad->OnAirButton()},
        {"All Layer OnAir", allOnAir},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        const std::uint8_t written = OutputLayers[1]->GetWriteIndex();
        ombrix::test::BoxAnswerer ok(mrOk);
        ASSERT_TRUE(ombrix::test::clickPanel(way.clicked));
        ASSERT_TRUE(waitForLayerMixes(form.OnAirQueue()));
        ASSERT_EQ(ok.Texts.size(), 1) << qPrintable(ok.Texts.join(u'|'));
        EXPECT_TRUE(ok.Texts[0].startsWith(QStringLiteral("Cannot load ") + damaged)) << qPrintable(ok.Texts[0]);
        EXPECT_EQ(OutputLayers[1]->GetWriteIndex(), written) << "a frame was written";
        EXPECT_EQ(OutputLayers[1]->GetOnAir(), 0);
        form.RefreshPanelsOnAir();
        EXPECT_FALSE(bad->OnAirButton()->isChecked());
    }
    // All Layer OnAir took the readable page.
    EXPECT_EQ(OutputLayers[2]->GetOnAir(), 1);
}

// A window that starts with its panel column hidden: the panels take their size while hidden and
// load their thumbnails then, and shown later their name badges are drawn at that size, not
// stretched from the size they were made with.
TEST_F(LayerPanelsInTheWindow, PanelsShownLaterKeepTheirBadgesUnstretched)
{
    const QString page = dir_.filePath(QStringLiteral("red.pgw"));
    savePage(page, 255, 0, 0);
    ASSERT_TRUE(ombrix::RegistryKey(QStringLiteral("\\Software\\Ombrix\\Editor\\Layer")).writeString("FileName0", page));
    ASSERT_TRUE(ombrix::RegistryKey(QStringLiteral("\\Software\\Ombrix\\Editor")).writeInteger("LayerPanel", 0));

    TForm1 form(OutputLayers[0].get());
    form.LoadSettings(ParseEditorCommandLine({}));
    form.show();
    ASSERT_FALSE(form.LayerPanelColumn()->isVisible());
    TTitlePanel* panel = form.LayerPanel(0);
    ASSERT_TRUE(ombrix::test::waitFor([&] { return panel->ThumbnailLoaded(); }));

    QAction* show = nullptr;
    for (QAction* item : form.EditorMenu(QStringLiteral("&Options"))->actions())
        if (item->text() == QStringLiteral("Layer Panel"))
            show = item;
    ASSERT_TRUE(show);
    show->trigger();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return panel->isVisible(); }));
    EXPECT_EQ(panel->size(), QSize(184 - 4, 144));
    EXPECT_EQ(QSize(panel->InfoLayer().Width(), panel->InfoLayer().Height()), panel->size());
    EXPECT_EQ(QSize(panel->Picture().Width(), panel->Picture().Height()), panel->size());
    // The badge ends where it is drawn, at x 58.
    const QImage shown = panel->grab().toImage();
    EXPECT_FALSE(near(shown.pixel(62, 8), 0xFF0000FFu)) << std::hex << shown.pixel(62, 8);
}
