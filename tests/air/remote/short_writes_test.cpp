// The playout's files on a full disk: the play list, a store's set-up file and the settings
// written at exit either land whole or the old file stays byte for byte, and the failure is said
// (the returned error for the window to show, the log for what happens at exit).
#include "air/remote/PlayoutSettings.h"
#include "air/remote/SetupXml.h"
#include "air/sequencer/SequencerFile.h"

#include "air/panels/TPanelSettings.h"
#include "platform/system/Registry.h"

#include "support/Marker.h"
#include "support/ShortWrites.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace ombrix::test;

namespace {

TEST(AirShortWrites, EveryWriterKeepsTheOldFileAndSaysWhy)
{
    const QString config = freshConfigDir();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    const SequencerRows oldRows = {{"00:00:05", "news.pgw", "Mosaic", "20;50"}, {"00:00:03", "weather.pgw", "Cut", ""}};
    SequencerRows newRows = oldRows;
    newRows.push_back({"00:00:10", "sport.pgw", "Wipe In", "25"});

    TPanelSettings panel(QStringLiteral("Store0"), QStringLiteral("0"), false, false);
    panel.SetFileName(QStringLiteral("/shows/news.pgw"));

    PlayoutSettings stored;
    stored.Transition = 6;
    stored.CutTime = 50;
    stored.DefMemory = QByteArray(200, 'd');
    PlayoutSettings atExit = stored;
    atExit.Transition = 3;
    atExit.DefMemory = QByteArray(300, 'e');

    const std::vector<ShortWriteCase> writers{
        {"the play list", dir.filePath("show.seq"),
         [&] { return SequencerFile::Save(dir.filePath("show.seq"), oldRows); },
         [&] {
             QString error;
             return SequencerFile::Save(dir.filePath("show.seq"), newRows, &error) ? QStringLiteral("saved") : error;
         },
         ShortWriteError()},
        {"a store's set-up file", dir.filePath("store.xml"),
         [&] { return SetupXml::Save(dir.filePath("store.xml"), QStringLiteral("Evening"), {&panel}); },
         [&] {
             QString error;
             return SetupXml::Save(dir.filePath("store.xml"), QStringLiteral("Late Evening"), {&panel}, &error)
                 ? QStringLiteral("saved")
                 : error;
         },
         ShortWriteError()},
        {"the settings at exit", config + QStringLiteral("/Software/Ombrix/Ombrix Air.ini"),
         [&] {
             return stored.WriteRegistry()
                 && ombrix::RegistryKey(QString::fromLatin1(PlayoutSettings::RegistryKey))
                        .writeInteger(QStringLiteral("Port"), 47310);
         },
         [&] {
             LogWatch log(QStringLiteral("settings:"));
             const bool written = atExit.WriteRegistry();
             return (written ? QStringLiteral("saved\n") : QStringLiteral("refused\n")) + log.Lines().join(u'\n');
         },
         QStringLiteral("at exit could not be written; those of the last exit are kept")},
    };
    expectEachWriterKeepsItsOldFile(writers);

    // The next start finds the settings of the last exit that landed, the port among them.
    const PlayoutSettings read = PlayoutSettings::ReadRegistry();
    EXPECT_EQ(read.Transition, 6);
    EXPECT_EQ(read.CutTime, 50);
    EXPECT_EQ(read.DefMemory, stored.DefMemory);
    EXPECT_EQ(ombrix::RegistryKey(QString::fromLatin1(PlayoutSettings::RegistryKey)).readInteger(QStringLiteral("Port")),
              47310);

    expectEachWriterLands(writers);
    EXPECT_EQ(SequencerFile::Load(dir.filePath("show.seq")).Rows, newRows);
    EXPECT_EQ(PlayoutSettings::ReadRegistry().Transition, 3);
}

} // namespace
