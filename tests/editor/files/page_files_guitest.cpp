// The editor's page files in the window: the recent list follows what is opened and saved, a
// missing recent file is reported, Save redraws the panels showing the file, Clear keeps the
// name, New asks before it drops changes, the current layer choice carries the page with it, and
// a project saves and restores the panels' files.
#include "FilesTestSupport.h"
#include "medialib/layers/ProgramLayers.h"
#include "editor/forms/TForm1.h"
#include "editor/panels/TTitlePanel.h"
#include "page/model/TFailas.h"
#include "page/model/TTitle.h"
#include "platform/system/Registry.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using editor::test::BoxAnswerer;
using editor::test::savePage;

std::uint32_t topColour(const TFailas& file)
{
    return file.Title->TopFonas.GetColor32() & 0xFFFFFF;
}

class PageFiles : public editor::test::WithLayers {
protected:
    void SetUp() override
    {
        WithLayers::SetUp();
        for (const char* name : {"a", "b", "c", "d", "e"})
            savePage(path(name), 10, 20, 30);
    }
    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name) + ".pgw"); }
};

TEST_F(PageFiles, RecentListFollowsOpensAndReportsMissingFiles)
{
    TForm1 form(OutputLayers[0].get());
    form.LoadSettings(ParseEditorCommandLine({}));
    for (const char* name : {"a", "b", "c", "d", "e"})
        ASSERT_TRUE(form.OpenPageFile(path(name)));
    EXPECT_EQ(form.RecentFiles(), (std::array<QString, 4> {path("e"), path("d"), path("c"), path("b")}));
    EXPECT_EQ(form.RecentItem(1)->text(), "&1 e.pgw");
    EXPECT_TRUE(form.RecentItem(4)->isVisible());

    // The third item: its file becomes the first and the first takes its place.
    form.FileClick(3);
    EXPECT_EQ(form.Failas()->FileName, path("c"));
    EXPECT_EQ(form.RecentFiles(), (std::array<QString, 4> {path("c"), path("d"), path("e"), path("b")}));

    // A file gone from the disk: reported, hidden from the menu, the page stays.
    ASSERT_TRUE(QFile::remove(path("b")));
    {
        BoxAnswerer ok(mrOk);
        form.FileClick(4);
        EXPECT_EQ(ok.Texts, QStringList {"File " + path("b") + " not found!"});
    }
    EXPECT_EQ(form.Failas()->FileName, path("c"));
    form.SetMenuName(QString());
    EXPECT_FALSE(form.RecentItem(4)->isVisible());
    EXPECT_EQ(form.RecentItem(3)->text(), "&3 e.pgw");

    // The list is kept with the settings.
    form.SaveSettings();
    EXPECT_EQ(EditorSettings::Load().RecentFiles[0], path("c"));
}

TEST_F(PageFiles, SaveRedrawsPanelsClearKeepsTheNameNewAsksFirst)
{
    ASSERT_TRUE(ombrix::RegistryKey(QStringLiteral("\\Software\\Ombrix\\Editor\\Layer")).writeString("FileName2", path("a")));
    TForm1 form(OutputLayers[0].get());
    form.LoadSettings(ParseEditorCommandLine({}));
    ASSERT_TRUE(form.OpenPageFile(path("a")));
    EXPECT_FALSE(form.Failas()->Title->Modified);

    // Saving a page that panel 2 also shows gives the panel the saved page.
    form.Failas()->Title->TopFonas.SetRGBA(0, 255, 0, 255);
    form.Failas()->Title->Modified = true;
    form.SaveFileExecute();
    EXPECT_EQ(topColour(form.LayerPanel(2)->PageFile()), 0x00FF00u);
    EXPECT_FALSE(form.Failas()->Title->Modified);

    // Clear keeps the name, so a later Save writes the empty page over the file.
    form.MenuClearClick();
    EXPECT_EQ(form.Failas()->FileName, path("a"));
    EXPECT_FALSE(form.Failas()->Title->Modified);
    form.SaveFileExecute();
    TFailas reread;
    reread.ShowMessages = false;
    ASSERT_TRUE(reread.LoadPage(path("a")));
    EXPECT_NE(topColour(reread), 0x00FF00u);

    // New with changes asks; Cancel keeps everything, No drops the changes.
    form.Failas()->Title->Modified = true;
    {
        BoxAnswerer cancel(mrCancel);
        form.NewFileExecute();
        EXPECT_EQ(cancel.Texts, QStringList {"Save changes to a.pgw ?"});
    }
    EXPECT_EQ(form.Failas()->FileName, path("a"));
    {
        BoxAnswerer no(mrNo);
        form.NewFileExecute();
    }
    EXPECT_TRUE(form.Failas()->FileName.isEmpty());
    EXPECT_TRUE(form.windowTitle().endsWith("Untitled"));
    EXPECT_FALSE(form.Failas()->Title->Modified);
}

TEST_F(PageFiles, CurrentLayerCarriesThePageAndTheAlphaBox)
{
    TForm1 form(OutputLayers[0].get());
    form.LoadSettings(ParseEditorCommandLine({}));
    OutputLayers[2]->SetAlphaOutput(1);
    form.cbLayerChange(2);
    EXPECT_EQ(form.CurrentLayer(), OutputLayers[2].get());
    EXPECT_EQ(form.Failas()->Title->OutputLayer, OutputLayers[2].get());
    EXPECT_TRUE(form.AlphaLayerBox()->isChecked());
    form.cbAlphaLayerClick(false);
    EXPECT_EQ(OutputLayers[2]->GetAlphaOutput(), 0);
    // Out of the table: nothing changes.
    for (int bad : {-1, 4, 255})
        form.cbLayerChange(bad);
    EXPECT_EQ(form.CurrentLayer(), OutputLayers[2].get());

    // A page names its layer: opening it picks that layer; a page naming no layer we have keeps
    // the current one.
    TFailas onThree(nullptr, nullptr, OutputLayers[3].get());
    onThree.ShowMessages = false;
    onThree.Title->LayerNumber = 3;
    ASSERT_TRUE(onThree.SavePage(path("three")));
    ASSERT_TRUE(form.OpenPageFile(path("three")));
    EXPECT_EQ(form.CurrentLayer(), OutputLayers[3].get());
    {
        // The start page from the command line picks its layer too.
        TForm1 started(OutputLayers[0].get());
        started.LoadSettings(ParseEditorCommandLine({path("three")}));
        EXPECT_EQ(started.CurrentLayer(), OutputLayers[3].get());
    }
    onThree.Title->LayerNumber = 200;
    ASSERT_TRUE(onThree.SavePage(path("three")));
    ASSERT_TRUE(form.OpenPageFile(path("three")));
    EXPECT_EQ(form.CurrentLayer(), OutputLayers[3].get());
}

TEST_F(PageFiles, PanelColumnHidesAndShowsAndIsRemembered)
{
    TForm1 form(OutputLayers[0].get());
    form.LoadSettings(ParseEditorCommandLine({}));
    form.show();
    auto* hide = form.findChild<QPushButton*>("btHidePanel");
    ASSERT_NE(hide, nullptr);
    hide->click();
    EXPECT_FALSE(form.LayerPanelColumn()->isVisible());
    form.SaveSettings();
    EXPECT_TRUE(EditorSettings::Load().LayerPanelHidden);
    {
        // The next start opens with the column hidden.
        TForm1 next(OutputLayers[0].get());
        next.LoadSettings(ParseEditorCommandLine({}));
        next.show();
        EXPECT_FALSE(next.LayerPanelColumn()->isVisible());
    }
    form.SetLayerPanelShown(true);
    EXPECT_TRUE(form.LayerPanelColumn()->isVisible());
    form.SaveSettings();
    EXPECT_FALSE(EditorSettings::Load().LayerPanelHidden);
}

TEST_F(PageFiles, ProjectSavesAndRestoresThePanelsFiles)
{
    TForm1 form(OutputLayers[0].get());
    form.LoadSettings(ParseEditorCommandLine({}));
    form.LayerPanel(0)->SetFileName(path("a"));
    form.LayerPanel(2)->SetFileName(path("c"));
    form.LayerPanel(3)->SetFileName(dir_.filePath("missing.pgw"));
    const QString project = dir_.filePath("show.Layer");
    ASSERT_TRUE(form.SaveProject(project));
    QFile raw(project);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_TRUE(raw.read(2) == QByteArray("\xFF\xFE", 2));
    raw.close();

    form.NewProjectExecute();
    for (int n = 0; n < ProgramLayers::Count; ++n)
        EXPECT_TRUE(form.LayerPanel(n)->Settings().FileName().isEmpty()) << n;

    form.LayerPanel(1)->SetFileName(path("b"));
    ASSERT_TRUE(form.LoadProject(project, true));
    EXPECT_EQ(form.LayerPanel(0)->Settings().FileName(), path("a"));
    EXPECT_EQ(form.LayerPanel(1)->Settings().FileName(), path("b")) << "a panel the project leaves out keeps its file";
    EXPECT_EQ(form.LayerPanel(2)->Settings().FileName(), path("c"));
    EXPECT_TRUE(form.LayerPanel(3)->Settings().FileName().isEmpty()) << "a missing file is not saved";

    // Another program's project changes nothing.
    QFile foreign(dir_.filePath("other.Layer"));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write(R"(<Application Name="Other"><Layer Index="1"><FileName>/x.pgw</FileName></Layer></Application>)");
    foreign.close();
    EXPECT_FALSE(form.LoadProject(foreign.fileName(), true));
    EXPECT_EQ(form.LayerPanel(1)->Settings().FileName(), path("b"));
}

} // namespace
