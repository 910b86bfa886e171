// The play-list window over its file and its run: what opening and saving do to the grid, the
// take a row without effect hands to the main window, and a window that cannot be closed or
// reloaded while its list runs.
#include "air/sequencer/TPlayList.h"

#include "air/panels/TTitlePanel.h"
#include "medialib/forms/TMessageForm.h"
#include "medialib/layers/LayerQueue.h"
#include "medialib/layers/TMemoryLayer.h"
#include "medialib/settings/DialogFolders.h"
#include "platform/system/SettingsKeys.h"
#include "medialib/forms/OpenDialogs.h"
#include "support/FileDialogAnswer.h"
#include "support/Marker.h"
#include "support/ShortWrites.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class PlayListTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString file(const char* name, const QByteArray& bytes)
    {
        const QString path = dir_.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QTemporaryDir dir_;
};

TEST_F(PlayListTest, OpeningReplacesTheGridAndSavingWritesItBack)
{
    TPlayList list(nullptr);
    list.show();
    const QString seq = file("a.seq", "00:00:05\tnews.pgw\tMosaic\t20;50\r\n00:00:01\t\tCut\r\n");
    ASSERT_TRUE(list.OpenFile(seq));
    EXPECT_EQ(list.windowTitle(), "Play List.  " + seq);
    const SequencerRows rows = {{"00:00:05", "news.pgw", "Mosaic", "20;50"}, {"00:00:01", "Cut", "", ""}};
    EXPECT_EQ(list.GridRows(), rows);
    EXPECT_EQ(list.List().Rows(), rows);
    EXPECT_EQ(list.Seka->item(1, TPlayList::ColNum)->text(), "2");
    EXPECT_FALSE(list.SaveAction->isEnabled());
    EXPECT_TRUE(list.DeleteAction->isEnabled());

    const QString copy = dir_.filePath("b.seq");
    ASSERT_TRUE(list.SaveToFile(copy));
    QFile written(copy);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("00:00:05\tnews.pgw\tMosaic\t20;50\r\n00:00:01\tCut\t \t \r\n"));

    // An empty file leaves one empty row.
    ASSERT_TRUE(list.OpenFile(file("empty.seq", "")));
    EXPECT_EQ(list.GridRows(), (SequencerRows {{"00:00:00", "", "", ""}}));
    EXPECT_FALSE(list.DeleteAction->isEnabled());
}

TEST_F(PlayListTest, EditingInsertingAndPastingKeepGridAndRunRowsAlike)
{
    TPlayList list(nullptr);
    list.show();
    ASSERT_TRUE(list.OpenFile(file("a.seq", "00:00:01\ta.png\tCut\t\r\n00:00:02\tb.png\tWipe In\t10\r\n")));
    list.Seka->setCurrentCell(0, TPlayList::ColFileName);
    list.CopyActionExecute();
    EXPECT_TRUE(list.PasteAction->isEnabled());
    list.Seka->setCurrentCell(1, TPlayList::ColFileName);
    list.InsActionExecute(); // a new row 3, pasted over
    EXPECT_EQ(list.GridRows().size(), 3u);
    EXPECT_EQ(list.GridRows()[2], (SequencerRow {"00:00:01", "a.png", "Cut", ""}));
    EXPECT_EQ(list.List().Rows(), list.GridRows());
    EXPECT_TRUE(list.SaveAction->isEnabled());

    list.Seka->item(0, TPlayList::ColParameter)->setText("7");
    EXPECT_EQ(list.List().Rows()[0].Parameter, "7");

    list.MoveRow(3, 1); // dragged by its number
    EXPECT_EQ(list.GridRows()[0].FileName, "a.png");
    EXPECT_EQ(list.GridRows()[1].FileName, "a.png");
    EXPECT_EQ(list.GridRows()[2].FileName, "b.png");
    EXPECT_EQ(list.List().Rows(), list.GridRows());

    list.Seka->setCurrentCell(0, TPlayList::ColFileName);
    list.DeleteActionExecute();
    EXPECT_EQ(list.GridRows().size(), 2u);
    EXPECT_EQ(list.GridRows()[1].FileName, "b.png");
    EXPECT_EQ(list.Seka->item(0, TPlayList::ColNum)->text(), "1");
}

TEST_F(PlayListTest, ARowWithoutEffectIsTakenThroughAHiddenPanelOnLayerZero)
{
    TPlayList list(nullptr);
    list.SetLayer(nullptr);
    list.show();
    ASSERT_TRUE(list.OpenFile(file("a.seq", "00:00:00\tC:\\Pages\\news.pgw\t \t \r\n00:00:00\t \tGPI\t12\r\n")));
    QStringList taken;
    list.OnTake = [&](QObject* sender) {
        if (auto* panel = qobject_cast<TTitlePanel*>(sender)) {
            taken << panel->Settings().FileName();
            EXPECT_EQ(panel->Settings().OutputLayerNumber(), 0);
            EXPECT_FALSE(panel->isVisible());
        } else {
            taken << "gpi " + sender->property("Tag").toString();
        }
    };
    bool ended = false;
    QObject::connect(&list, &TPlayList::runEnded, [&] { ended = true; });
    list.RunActionExecute();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return ended; }, 10000));
    EXPECT_EQ(taken, QStringList({"C:\\Pages\\news.pgw", "gpi 12"}));
    EXPECT_EQ(list.RunRow(), 0);
    EXPECT_FALSE(list.IsRunning());
}

TEST_F(PlayListTest, ARunningListCannotBeClosedOrReplaced)
{
    TPlayList list(nullptr);
    list.SetLayer(nullptr);
    list.show();
    ASSERT_TRUE(list.OpenFile(file("a.seq", "00:10:00\tx.png\tCut\t\r\n00:00:01\ty.png\tCut\t\r\n")));
    bool ended = false;
    QObject::connect(&list, &TPlayList::runEnded, [&] { ended = true; });
    list.RunActionExecute();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return list.RunRow() == 1; }, 5000));
    EXPECT_FALSE(list.ExitAction->isEnabled());
    EXPECT_FALSE(list.OpenAction->isEnabled());
    EXPECT_EQ(list.RunAction->text(), "Stop");
    list.close();
    EXPECT_TRUE(list.isVisible());
    EXPECT_FALSE(list.OpenFile(file("b.seq", "")));
    list.MoveRow(1, 2); // the running row stays
    EXPECT_EQ(list.GridRows()[0].FileName, "x.png");

    list.RunActionExecute(); // Stop
    ASSERT_TRUE(ombrix::test::waitFor([&] { return ended; }, 3000));
    EXPECT_TRUE(list.ExitAction->isEnabled());
    EXPECT_EQ(list.RunAction->text(), "Run");
    list.close();
    EXPECT_FALSE(list.isVisible());
}

TEST_F(PlayListTest, UnsavedChangesAreAskedAboutBeforeClosing)
{
    TPlayList list(nullptr);
    list.show();
    ASSERT_TRUE(list.OpenFile(file("a.seq", "00:00:01\ta.png\tCut\t\r\n")));
    list.Seka->setCurrentCell(0, TPlayList::ColFileName);
    list.InsertActionExecute();
    ASSERT_TRUE(list.SaveAction->isEnabled());

    QStringList asked;
    int answer = mrCancel;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        for (TMessageForm* box : TMessageForm::openForms()) {
            asked << box->text();
            box->answer(answer);
        }
    });
    timer.start(20);
    list.close();
    EXPECT_TRUE(list.isVisible());
    EXPECT_EQ(asked, QStringList({"Save changes to a.seq ?"}));

    answer = mrYes; // saved, then closed
    list.close();
    EXPECT_FALSE(list.isVisible());
    EXPECT_FALSE(list.SaveAction->isEnabled());
    EXPECT_EQ(SequencerFile::Load(dir_.filePath("a.seq")).Rows.size(), 2u);
}

// The key goes to the widget that has the focus, as a person's press does.
void press(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == &window ? focus : &window, key, modifiers);
}

// A list of two rows, shown with the first row cut, unsaved, before the disk fills.
class PlayListOnAFullDisk : public PlayListTest {
protected:
    void SetUp() override
    {
        PlayListTest::SetUp();
        if (!ombrix::test::ShortWritesNeedOffscreen())
            GTEST_SKIP() << "short writes are forced in a forked child, which may share no display connection";
    }
    // Writes the list's file (Seq) and opens it in List with its first row cut.
    void openAndCutARow(TPlayList& list, QString& seq)
    {
        seq = file("a.seq", TwoRowList);
        list.show();
        ASSERT_TRUE(ombrix::test::waitFor([&] { return list.isActiveWindow(); }));
        ASSERT_TRUE(list.OpenFile(seq));
        press(list, Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier); // cuts the row
        ASSERT_TRUE(list.SaveAction->isEnabled());
    }
    static inline const QByteArray TwoRowList {"00:00:01\ta.png\tCut\t \r\n00:00:02\tb.png\tCut\t \r\n"};
};

// A list saved on a full disk: the file stays as it was and a box says why; the changes stay
// unsaved in the window, so closing with Yes to saving keeps it open, and No closes it without
// writing anything.
TEST_F(PlayListOnAFullDisk, ASaveThatCannotLandKeepsTheListFileAndSaysWhy)
{
    TPlayList list(nullptr);
    QString seq;
    ASSERT_NO_FATAL_FAILURE(openAndCutARow(list, seq));

    const QString cannot = QStringLiteral("Cannot write %1: %2").arg(seq, ombrix::test::ShortWriteError());
    struct Case {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int answer;
        QStringList seen;
    };
    const Case cases[] = {
        {"Save (F2)", Qt::Key_F2, Qt::NoModifier, mrOk, {cannot, "open", "unsaved"}},
        {"Exit, Yes to saving", Qt::Key_X, Qt::AltModifier, mrYes, {"Save changes to a.seq ?", cannot, "open", "unsaved"}},
        {"Exit, No to saving", Qt::Key_X, Qt::AltModifier, mrNo, {"Save changes to a.seq ?", "closed", "unsaved"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ombrix::test::ShortWriteRun run = ombrix::test::runWithShortWrites([&] {
            // The question gets the case's answer, the error box its OK.
            QStringList seen;
            QTimer answerer;
            QObject::connect(&answerer, &QTimer::timeout, [&] {
                for (TMessageForm* box : TMessageForm::openForms()) {
                    seen << box->text();
                    if (!box->answer(c.answer))
                        box->answer(mrOk);
                }
            });
            answerer.start(10);
            press(list, c.key, c.modifiers);
            return (seen + QStringList{list.isVisible() ? "open" : "closed", list.SaveAction->isEnabled() ? "unsaved" : "saved"})
                .join(u'|');
        });
        ASSERT_TRUE(run.Finished) << run.Report.toStdString();
        EXPECT_EQ(run.Report, c.seen.join(u'|'));
        EXPECT_EQ(ombrix::test::fileBytes(seq), TwoRowList);
        EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.seq"});
    }

    // With room on the disk the same key saves.
    press(list, Qt::Key_F2);
    EXPECT_FALSE(list.SaveAction->isEnabled());
    EXPECT_EQ(SequencerFile::Load(seq).Rows.size(), 1u);
}

// A stop with unsaved changes on a full disk: no recovery copy is left, empty or cut, and the log
// says the changes could not be kept, instead of naming a copy that holds nothing.
TEST_F(PlayListOnAFullDisk, ARecoveryCopyThatCannotLandIsNotReportedAsKept)
{
    TPlayList list(nullptr);
    QString seq;
    ASSERT_NO_FATAL_FAILURE(openAndCutARow(list, seq));

    const ombrix::test::ShortWriteRun run = ombrix::test::runWithShortWrites([&] {
        ombrix::test::LogWatch log(QStringLiteral("the unsaved changes"));
        ombrix::refuseDialogs(&list); // as the program does for a stop signal
        list.close();
        return (log.Lines() + QStringList{list.isVisible() ? "open" : "closed"}).join(u'|');
    });
    ASSERT_TRUE(run.Finished) << run.Report.toStdString();
    const QString copy = dir_.filePath("a.recovery.seq");
    EXPECT_TRUE(run.Report.contains(QStringLiteral("the unsaved changes to %1 could not be kept: Cannot write %2: %3")
                                        .arg(seq, copy, ombrix::test::ShortWriteError())))
        << run.Report.toStdString();
    EXPECT_FALSE(run.Report.contains(QStringLiteral("are kept in"))) << run.Report.toStdString();
    EXPECT_TRUE(run.Report.endsWith(QStringLiteral("|closed"))) << run.Report.toStdString();
    EXPECT_EQ(ombrix::test::fileBytes(seq), TwoRowList);
    EXPECT_FALSE(QFile::exists(copy));
}

// A row whose picture does not reach the layer says so in the window's status line, with the layer
// and the reason, whether the run writes the layer itself or through the take's queue; a row
// that lands leaves the line empty.
TEST_F(PlayListTest, ARowWhosePictureDoesNotReachAirSaysSoInTheStatusLine)
{
    QImage red(720, 576, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(dir_.filePath("red.png")));
    const QByteArray rows = "00:00:00\t" + dir_.filePath("red.png").toUtf8() + "\tCut\t\r\n";
    const auto opened = TMemoryLayer::CreateOrOpen(720, 576, 0, QStringLiteral("PlayListLayer_"), 0);
    ASSERT_TRUE(opened->IsValid());
    const auto unopened = TMemoryLayer::OpenExisting(QStringLiteral("NoSuchMap"), 0);
    LayerQueue queue; // after the layers: it goes first
    const QString notOpen = "Layer 0: the play list's picture did not reach air: the layer is not open";
    struct Case {
        const char* name;
        TMemoryLayer* layer;
        LayerQueue* queue;
        QString status;
    };
    const Case cases[] = {
        {"lands, written by the run", opened.get(), nullptr, {}},
        {"lands, through the queue", opened.get(), &queue, {}},
        {"a layer not open, written by the run", unopened.get(), nullptr, notOpen},
        {"a layer not open, through the queue", unopened.get(), &queue, notOpen},
        {"no layer at all", nullptr, &queue, notOpen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPlayList list(nullptr, c.queue);
        list.SetLayer(c.layer);
        list.show();
        ASSERT_TRUE(list.OpenFile(file("a.seq", rows)));
        bool ended = false;
        QObject::connect(&list, &TPlayList::runEnded, [&] { ended = true; });
        list.RunActionExecute();
        ASSERT_TRUE(ombrix::test::waitFor([&] { return ended; }, 10000));
        EXPECT_EQ(list.Status->text().toStdString(), c.status.toStdString());
        if (c.status.isEmpty())
            EXPECT_EQ(opened->GetOnAir(), 1);
        opened->SetOnAir(0);
    }
}

// "Open..." (F4) starts in the show's pages folder, then where a list was last opened, also in
// the next run of the program; a list's own file, when it has one, is where it starts.
class PlayListFolders : public PlayListTest {
protected:
    void SetUp() override
    {
        PlayListTest::SetUp();
        const QDir config(ombrix::test::freshConfigDir());
        ASSERT_TRUE(QDir(config.absoluteFilePath(QStringLiteral(".."))).mkpath(QStringLiteral("pages")));
        pages_ = QDir::cleanPath(config.absoluteFilePath(QStringLiteral("../pages")));
        // As the playout program's window does at its start.
        ombrix::setDialogFolderKey(QString::fromLatin1(ombrix::SettingsKeys::Playout));
    }
    void TearDown() override
    {
        ombrix::setDialogFolderKey(QString());
        QDir(pages_).removeRecursively();
    }
    // F4 pressed where the keyboard is in the list's window, the dialog answered with Name
    // (empty: Cancel); the folder it opened in.
    static QString open(TPlayList& List, const QString& Name)
    {
        List.activateWindow();
        QApplication::setActiveWindow(&List);
        QString folder;
        bool seen = false;
        ombrix::test::answerFileDialog(Name, &folder, &seen);
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && focus->window() == &List ? focus : &List, Qt::Key_F4);
        EXPECT_TRUE(ombrix::test::waitFor([&] { return seen; })) << "no file dialog";
        return folder;
    }
    QString pages_;
};

TEST_F(PlayListFolders, OpenStartsInThePagesFolderThenWhereTheLastListWasAcrossRestarts)
{
    const QString seq = file("a.seq", "00:00:05\tnews.pgw\tMosaic\t20;50\r\n");
    {
        TPlayList list(nullptr);
        list.show();
        EXPECT_EQ(open(list, QString()), pages_);
        EXPECT_EQ(list.FileName(), QString()) << "Cancel opens nothing";
        EXPECT_EQ(open(list, seq), pages_);
        EXPECT_EQ(list.FileName(), seq);
        EXPECT_EQ(list.GridRows().size(), 1u);
        // With a list open, at its file.
        EXPECT_EQ(open(list, QString()), dir_.path());
    }
    {
        TPlayList list(nullptr);   // the program started again, no list open
        list.show();
        EXPECT_EQ(open(list, QString()), dir_.path());
    }
}

} // namespace
