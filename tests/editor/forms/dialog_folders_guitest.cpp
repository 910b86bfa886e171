// The editor's file dialogs start where the designer works: Insert > Picture opens in the
// show's pages folder at first, then where the last picture was chosen, also after a restart; a
// folder that has gone sends it back to the pages folder.
#include "editor/files/FilesTestSupport.h"
#include "editor/forms/DesignerSupport.h"
#include "support/FileDialogAnswer.h"

#include <QDir>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace editor::test;
using ombrix::test::answerFileDialog;

class EditorDialogFolders : public WithLayers {
protected:
    void SetUp() override
    {
        WithLayers::SetUp();
        // The show's layout: its pages beside its settings folder.
        const QDir config(QString::fromLocal8Bit(qgetenv("OMBRIX_CONFIG_DIR")));
        ASSERT_TRUE(QDir(config.absoluteFilePath(QStringLiteral(".."))).mkpath(QStringLiteral("pages")));
        pages_ = QDir::cleanPath(config.absoluteFilePath(QStringLiteral("../pages")));
    }
    void TearDown() override
    {
        QDir(pages_).removeRecursively();
        WithLayers::TearDown();
    }
    // Edit > Insert > Picture... picked with the mouse, the dialog answered with Name (empty:
    // Cancel); the folder it opened in.
    static QString insertPicture(Designer& D, const QString& Name)
    {
        QMenuBar* bar = D.form.menuBar();
        QMenu* edit = D.menu(QStringLiteral("&Edit"));
        auto* insert = D.form.findChild<QMenu*>(QStringLiteral("InsertMenu"));
        auto* picture = D.form.findChild<QAction*>(QStringLiteral("GetTarga"));
        if (!edit || !insert || !picture) {
            ADD_FAILURE() << "no Edit > Insert > Picture...";
            return {};
        }
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(edit->menuAction()).center());
        EXPECT_TRUE(waitFor([edit] { return edit->isVisible(); }));
        QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, edit->actionGeometry(insert->menuAction()).center());
        EXPECT_TRUE(waitFor([insert] { return insert->isVisible(); }));
        QString folder;
        bool seen = false;
        answerFileDialog(Name, &folder, &seen);
        QTest::mouseClick(insert, Qt::LeftButton, Qt::NoModifier, insert->actionGeometry(picture).center());
        EXPECT_TRUE(waitFor([&] { return seen; })) << "no file dialog";
        QCoreApplication::processEvents();
        return folder;
    }
    QString pages_;
};

TEST_F(EditorDialogFolders, InsertPictureStartsInThePagesFolderThenWhereTheLastPictureWasAcrossRestarts)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString logo = elsewhere.filePath(QStringLiteral("logo.png"));
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(logo));
    {
        Designer d;
        EXPECT_EQ(insertPicture(d, QString()), pages_);
        EXPECT_EQ(d.page().ObjectCount(), 0) << "Cancel inserts nothing";
        EXPECT_EQ(insertPicture(d, logo), pages_) << "a cancelled dialog chose no folder";
        EXPECT_EQ(d.page().ObjectCount(), 1);
        EXPECT_EQ(insertPicture(d, QString()), elsewhere.path());
        d.page().Modified = false;
    }
    {
        Designer d;   // the editor started again
        EXPECT_EQ(insertPicture(d, QString()), elsewhere.path());
        d.page().Modified = false;
    }
    ASSERT_TRUE(elsewhere.remove());
    {
        Designer d;
        EXPECT_EQ(insertPicture(d, QString()), pages_);
        d.page().Modified = false;
    }
}

} // namespace
