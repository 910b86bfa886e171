// Where file dialogs start: the folder last chosen in each, kept in the program's key, else the
// show's pages folder; whatever the stored value holds, a dialog starts in a folder that exists.
#include "medialib/settings/DialogFolders.h"

#include "platform/system/Registry.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using ombrix::RegistryKey;

namespace {

const QString ProgramKey = QStringLiteral("\\Software\\Ombrix\\Ombrix Air");
const QString FoldersKey = ProgramKey + QStringLiteral("\\Dialogs");

class DialogFoldersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        config_ = QDir(ombrix::test::freshConfigDir());
        ombrix::setDialogFolderKey(ProgramKey);
        ASSERT_TRUE(QDir(config_.absoluteFilePath(QStringLiteral(".."))).mkpath(QStringLiteral("pages/sub")));
        pages_ = QDir::cleanPath(config_.absoluteFilePath(QStringLiteral("../pages")));
    }
    void TearDown() override
    {
        ombrix::setDialogFolderKey(QString());
        QDir(pages_).removeRecursively();
    }
    QDir config_;
    QString pages_;
};

TEST_F(DialogFoldersTest, EachDialogStartsWhereItWasLastAnsweredElseInThePagesFolder)
{
    EXPECT_EQ(ombrix::showPagesFolder(), pages_);
    EXPECT_EQ(ombrix::dialogStartFolder(QStringLiteral("PlayList")), pages_);

    const QString sub = pages_ + QStringLiteral("/sub");
    ombrix::rememberDialogFolder(QStringLiteral("PlayList"), sub + QStringLiteral("/samples.seq"));
    EXPECT_EQ(ombrix::dialogStartFolder(QStringLiteral("PlayList")), sub);
    EXPECT_EQ(RegistryKey(FoldersKey).readString(QStringLiteral("PlayList")), sub);
    // Another dialog keeps its own.
    EXPECT_EQ(ombrix::dialogStartFolder(QStringLiteral("Panel")), pages_);
    // A folder chosen in a folder dialog is itself the next start.
    ombrix::rememberDialogFolder(QStringLiteral("FieldSource"), sub);
    EXPECT_EQ(ombrix::dialogStartFolder(QStringLiteral("FieldSource")), sub);
    // An answer that names no place is not remembered.
    ombrix::rememberDialogFolder(QStringLiteral("PlayList"), QString());
    ombrix::rememberDialogFolder(QStringLiteral("PlayList"), QStringLiteral("relative/a.seq"));
    EXPECT_EQ(ombrix::dialogStartFolder(QStringLiteral("PlayList")), sub);

    // Without the show's pages folder: the home folder, never the program's.
    QDir(pages_).removeRecursively();
    EXPECT_EQ(ombrix::showPagesFolder(), QDir::homePath());
    EXPECT_EQ(ombrix::dialogStartFolder(QStringLiteral("PlayList")), QDir::homePath());
}

TEST_F(DialogFoldersTest, AStoredFolderThatIsNoFolderStartsInThePagesFolder)
{
    QFile file(pages_ + QStringLiteral("/a.pgw"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const struct {
        const char* name;
        QString stored;
    } cases[] = {
        {"empty", QString()},
        {"relative", QStringLiteral("pages/sub")},
        {"gone", pages_ + QStringLiteral("/gone")},
        {"a file", pages_ + QStringLiteral("/a.pgw")},
        {"a zero character", pages_ + QChar(0) + QStringLiteral("/sub")},
        {"longer than any path", QStringLiteral("/") + QString(70000, QLatin1Char('a'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(RegistryKey(FoldersKey).writeString(QStringLiteral("Panel"), c.stored));
        EXPECT_EQ(ombrix::dialogStartFolder(QStringLiteral("Panel")), pages_);
    }
    // A number where a folder belongs reads as missing.
    ASSERT_TRUE(RegistryKey(FoldersKey).writeInteger(QStringLiteral("Panel"), 7));
    EXPECT_EQ(ombrix::dialogStartFolder(QStringLiteral("Panel")), pages_);
}

// Until a program names its key, the folders last for the run only and nothing is written.
TEST_F(DialogFoldersTest, WithoutAProgramKeyNothingIsStored)
{
    ombrix::setDialogFolderKey(QString());
    const QString sub = pages_ + QStringLiteral("/sub");
    ombrix::rememberDialogFolder(QStringLiteral("Picture"), sub + QStringLiteral("/logo.png"));
    EXPECT_EQ(ombrix::dialogStartFolder(QStringLiteral("Picture")), sub);
    EXPECT_FALSE(RegistryKey::exists(FoldersKey));
}

} // namespace
