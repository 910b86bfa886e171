// The automation port over real TCP: greeting, who may connect, the line protocol as the main
// window sees it through a recording sink, field writes into page files, and clients that send
// too much. The line parser's corner cases are checked alone first.
#include "air/remote/AutomationLine.h"
#include "air/remote/IAutomationSink.h"
#include "air/remote/TAutomationServer.h"
#include "air/remote/TAutomationThread.h"

#include "page/fields/FieldType.h"
#include "page/model/TFailas.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"
#include "platform/system/AnsiText.h"
#include "platform/system/Registry.h"
#include "platform/system/StoredText.h"

#include "support/IdleConnections.h"
#include "support/Marker.h"
#include "support/ShortWrites.h"
#include "support/StoredNames.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <mutex>

namespace {

using ombrix::test::passMarker;
using ombrix::test::waitFor;
using ombrix::test::waitUntil;

void idle(int ms)
{
    waitFor([] { return false; }, ms);
}

TEST(AutomationLine, ParsesCommandsAsSent)
{
    using K = AutomationStep::Kind;
    struct Case {
        const char* line;
        std::vector<AutomationStep> steps;
    };
    auto panel = [](PanelCommand c) { return AutomationStep { K::Panel, c, {}, -1, {} }; };
    auto step = [](K kind, const char* text, int layer = -1, QList<QPair<QString, QString>> fields = {}) {
        return AutomationStep { kind, {}, QString::fromLatin1(text), layer, fields };
    };
    const Case cases[] = {
        { "LOGO0004 ON", { panel(PanelCommand::Take(5)) } },
        { "LOGO0000 LOAD", { panel(PanelCommand::Take(1, true)) } },
        { "LOGO0031 ON", { panel(PanelCommand::Take(32)) } }, { "LOGO0032 ON", {} }, // no GPI 33
        { "LOGO0260 ON", {} }, // not GPI 5 by its low byte
        { "LOGOabcd ON", {} }, { "LOGO-001 ON", {} }, { "LOGO0004 on", {} }, // verbs are exact
        { "LOGOxxxx OFF", { panel(PanelCommand::Of(PanelCommand::Kind::AllOff)) } },
        { "LOGO0001 EXECUTE", { panel(PanelCommand::Of(PanelCommand::Kind::Execute)) } }, { "*", {} },
        { "  \t T\\14\\C\\\\ \x01", { step(K::ClearLayer, "", 2) } },
        { "T\\14\\X\\\\", { step(K::ClearLayer, "", -1) } },
        { "M\\D:/Pages/News\\\\T\\7\\headline\\B\\\\",
            { step(K::SetFolder, "D:\\Pages\\News\\"), step(K::TakePage, "headline", 1) } },
        { "T\\7\\headline\\\\", { step(K::TakePage, "headline", -1) } },
        { "W\\1\\headline\\Title\\New text\\Pic\\a/b.png\\\\",
            { step(K::WriteFields, "headline", -1, { { "Title", "New text" }, { "Pic", "a\\b.png" } }) } },
        { "X\\1\\\\T\\14\\A\\\\", { step(K::ClearLayer, "", 0) } }, // unknown commands are skipped
        { "T\\14\\A\\", {} }, // no command without its end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto got = ParseAutomationLine(QString::fromLatin1(c.line));
        ASSERT_EQ(got.size(), c.steps.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(int(got[i].kind), int(c.steps[i].kind));
            EXPECT_EQ(got[i].Command, c.steps[i].Command);
            EXPECT_EQ(got[i].Text, c.steps[i].Text);
            EXPECT_EQ(got[i].Layer, c.steps[i].Layer);
            EXPECT_EQ(got[i].Fields, c.steps[i].Fields);
        }
    }
}

TEST(AutomationLine, LettersAToDNameLayersZeroToThreeAndAnyOtherThePagesOwn)
{
    const struct {
        char letter;
        int layer;
    } cases[] = { { '@', -1 }, { 'A', 0 }, { 'B', 1 }, { 'C', 2 }, { 'D', 3 }, { 'E', -1 }, { 'a', -1 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letter);
        const auto take = ParseAutomationLine(QStringLiteral("T\\7\\news\\%1\\\\").arg(QLatin1Char(c.letter)));
        ASSERT_EQ(take.size(), 1u);
        EXPECT_EQ(int(take[0].kind), int(AutomationStep::Kind::TakePage));
        EXPECT_EQ(take[0].Layer, c.layer);
        const auto clear = ParseAutomationLine(QStringLiteral("T\\14\\%1\\\\").arg(QLatin1Char(c.letter)));
        ASSERT_EQ(clear.size(), 1u);
        EXPECT_EQ(int(clear[0].kind), int(AutomationStep::Kind::ClearLayer));
        EXPECT_EQ(clear[0].Layer, c.layer);
    }
}

TEST(AutomationLine, PageNamesStayInTheFolder)
{
    for (const char* good : { "headline", "news/headline", "a..b", "..x", "x.." })
        EXPECT_TRUE(IsSafePageName(QString::fromLatin1(good))) << good;
    for (const char* bad :
        { "", "..", "../x", "news\\..\\..\\etc", "a/../../b", "/etc/passwd", "\\x", "C:x", ". .", "x/.. " })
        EXPECT_FALSE(IsSafePageName(QString::fromLatin1(bad))) << bad;
}

// Records what reaches the main window, and on which thread.
class RecordingSink : public IAutomationSink {
public:
    void RunPanelCommand(const PanelCommand& Command) override
    {
        onMain &= QThread::currentThread() == QCoreApplication::instance()->thread();
        commands.push_back(Command);
    }
    void TakePageFile(const QString& PageFile, int Layer) override
    {
        onMain &= QThread::currentThread() == QCoreApplication::instance()->thread();
        takes.append({ QFileInfo(PageFile).canonicalFilePath(), Layer });
        raw.append(PageFile);
        order.append(QStringLiteral("take %1 %2").arg(QFileInfo(PageFile).baseName()).arg(Layer));
    }
    void ClearLayer(int Layer) override
    {
        onMain &= QThread::currentThread() == QCoreApplication::instance()->thread();
        clears.append(Layer);
        order.append(QStringLiteral("clear %1").arg(Layer));
    }

    void ReportFailure(const QString& Text) override
    {
        onMain &= QThread::currentThread() == QCoreApplication::instance()->thread();
        failures.append(Text);
        order.append(QStringLiteral("failure"));
    }

    std::vector<PanelCommand> commands;
    QStringList failures; // what the operator was told
    QList<QPair<QString, int>> takes;
    QList<int> clears;
    QStringList raw;
    QStringList order; // takes and clears as they came
    bool onMain = true;
};

// The log lines that contain a text, gathered from every thread while the capture lives.
std::mutex capturedMutex;
QStringList capturedLines;
QString capturedText;

void keepCapturedLines(QtMsgType, const QMessageLogContext&, const QString& text)
{
    std::lock_guard lock(capturedMutex);
    if (text.contains(capturedText))
        capturedLines.append(text);
}

class LogCapture {
public:
    explicit LogCapture(const QString& Text)
    {
        {
            std::lock_guard lock(capturedMutex);
            capturedLines.clear();
            capturedText = Text;
        }
        previous_ = qInstallMessageHandler(keepCapturedLines);
    }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    static QStringList Lines()
    {
        std::lock_guard lock(capturedMutex);
        return capturedLines;
    }

private:
    QtMessageHandler previous_ = nullptr;
};

class AutomationServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ombrix::test::freshConfigDir();
        ASSERT_TRUE(dir.isValid());
        // Drive D: of the automation's folders is the test's folder.
        ombrix::RegistryKey(QStringLiteral("\\Software\\Ombrix\\Drives")).writeString(QStringLiteral("D"), dir.path());
        QDir(dir.path()).mkpath(QStringLiteral("Pages/News"));
        server = std::make_unique<TAutomationServer>(sink);
        ASSERT_TRUE(server->Listen(0)) << qPrintable(server->ErrorString());
    }
    void TearDown() override { EXPECT_TRUE(sink.onMain); }

    // A connected client; its greeting is read into greeting.
    std::unique_ptr<QTcpSocket> connectClient(QByteArray* greeting = nullptr)
    {
        auto client = std::make_unique<QTcpSocket>();
        client->connectToHost(QHostAddress::LocalHost, server->Port());
        QByteArray got;
        EXPECT_TRUE(waitFor([&] {
            got += client->readAll();
            return got.endsWith("\r\n");
        }));
        if (greeting)
            *greeting = got;
        return client;
    }
    // A page in D:\Pages\News with one text field.
    QString makePage(const QString& name, int layer, const QString& fieldName, const QString& text)
    {
        TFailas file;
        file.ShowMessages = false;
        file.Title->OutputLayer = nullptr;
        file.Title->LayerNumber = std::uint8_t(layer);
        TGrafika* object = file.Title->InsertField(QRect(10, 10, 200, 40), nullptr);
        object->Field()->Name = fieldName.toLatin1();
        object->Field()->TextVisible = 1;
        object->Field()->SetText(text);
        const QString path = QDir(dir.path()).filePath(QStringLiteral("Pages/News/") + name + QStringLiteral(".pgw"));
        EXPECT_TRUE(file.SavePage(path)) << qPrintable(file.LastError());
        return QFileInfo(path).canonicalFilePath();
    }
    static QString fieldText(const QString& path)
    {
        TFailas file;
        file.ShowMessages = false;
        if (!file.LoadPage(path))
            return QStringLiteral("<unreadable>");
        for (TGrafika* object : file.Title->Objects())
            if (object->Field())
                return object->Field()->GetText();
        return QStringLiteral("<no field>");
    }

    // Sends Lines, whose last is one release, waits for that release and stops the server, which
    // logs the counts it still held back: the log lines that contain Text.
    QStringList logOfLines(const QByteArray& lines, const QString& text)
    {
        LogCapture capture(text);
        auto client = connectClient();
        client->write(lines);
        EXPECT_TRUE(waitFor([&] { return sink.clears.size() == 1; })) << "the release after the lines never ran";
        server.reset();
        return LogCapture::Lines();
    }

    QTemporaryDir dir;
    RecordingSink sink;
    std::unique_ptr<TAutomationServer> server;
};

TEST_F(AutomationServerTest, GreetsWithZeroAndRunsPanelCommands)
{
    QByteArray greeting;
    auto client = connectClient(&greeting);
    EXPECT_EQ(greeting, QByteArray("0\r\n"));
    client->write("LOGOabcd ON\r\nLOGO0260 ON\r\nLOGO0004 ON\r\nLOGO0004 LOAD\r\n");
    // A client's lines run in order: once the release behind them has run, so have they.
    ASSERT_TRUE(passMarker("the release behind the lines", [&] { client->write("T\\14\\A\\\\\r\n"); },
        [&] { return sink.clears.size() == 1; }));
    EXPECT_EQ(sink.commands, (std::vector { PanelCommand::Take(5), PanelCommand::Take(5, true) }));
}

TEST_F(AutomationServerTest, TakesAndReleasesPagesOnTheMainThread)
{
    const QString headline = makePage(QStringLiteral("headline"), 2, QStringLiteral("Title"), QStringLiteral("Old"));
    const QString high = makePage(QStringLiteral("high"), 5, QStringLiteral("Title"), QStringLiteral("Old"));
    auto client = connectClient();
    client->write("M\\D:/Pages/News\\\\T\\7\\headline\\B\\\\\r\n"
                  "M\\D:/Pages/News\\\\T\\7\\headline\\\\T\\7\\missing\\A\\\\T\\7\\high\\\\T\\7\\high\\D\\\\\r\n"
                  "T\\14\\C\\\\T\\14\\X\\\\\r\n");
    ASSERT_TRUE(waitFor([&] { return sink.clears.size() >= 2; }));
    // Letter B is layer 1; without a letter the page's own layer 2; a page stored above layer 3
    // goes only where a letter puts it.
    EXPECT_EQ(sink.takes, (QList<QPair<QString, int>> { { headline, 1 }, { headline, 2 }, { high, 3 } }));
    EXPECT_EQ(sink.clears, (QList<int> { 2, -1 }));
}

TEST_F(AutomationServerTest, WritesFieldsAndSavesOnlyOnAChange)
{
    const QString page = makePage(QStringLiteral("headline"), 0, QStringLiteral("title"), QStringLiteral("Old"));
    auto client = connectClient();
    client->write("M\\D:/Pages/News\\\\W\\1\\headline\\Title\\New text\\\\\r\n");
    ASSERT_TRUE(waitFor([&] { return fieldText(page) == QStringLiteral("New text"); }));
    const QDateTime saved = QFileInfo(page).lastModified();
    const QByteArray before = [&] {
        QFile f(page);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    // The same text in another case is no change: the file is not written again. A marker
    // command after it shows when the line has run.
    idle(20);
    client->write("M\\D:/Pages/News\\\\W\\1\\headline\\TITLE\\NEW TEXT\\\\T\\14\\A\\\\\r\n");
    ASSERT_TRUE(waitFor([&] { return sink.clears.size() == 1; }));
    EXPECT_EQ(QFileInfo(page).lastModified(), saved);
    QFile f(page);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

// On a full disk a field change leaves the page byte for byte as it was, and the operator is told
// (the window shows it in its self-closing notice), not only the log; the next command still runs.
TEST_F(AutomationServerTest, AFieldChangeThatCannotBeSavedKeepsThePageAndTellsTheOperator)
{
    const QString page = makePage(QStringLiteral("headline"), 0, QStringLiteral("Title"), QStringLiteral("Old"));
    const QByteArray before = ombrix::test::fileBytes(page);
    ASSERT_GT(before.size(), ombrix::test::ShortWriteLimit);
    const ombrix::test::ShortWriteRun run = ombrix::test::runWithShortWrites([&] {
        auto client = connectClient();
        client->write("M\\D:/Pages/News\\\\W\\1\\headline\\Title\\New text\\\\T\\14\\A\\\\\r\n");
        if (!waitFor([&] { return sink.clears.size() == 1; }))
            return QStringLiteral("the release after the field change never ran");
        return sink.order.join(u' ') + u'\n' + sink.failures.join(u'\n');
    });
    ASSERT_TRUE(run.Finished) << run.Report.toStdString();
    EXPECT_TRUE(run.Report.startsWith(QStringLiteral("failure clear 0\n"))) << run.Report.toStdString();
    EXPECT_TRUE(run.Report.contains(ombrix::test::ShortWriteError())) << run.Report.toStdString();
    EXPECT_TRUE(run.Report.contains(QStringLiteral("headline.pgw"))) << run.Report.toStdString();
    EXPECT_EQ(ombrix::test::fileBytes(page), before) << "the old page is kept byte for byte";
    EXPECT_EQ(fieldText(page), QStringLiteral("Old"));
}

// A field's picture written by the automation is stored so that it reads back as the name sent,
// under every configured code page (the line itself comes in that code page, so only names it can
// carry are sent).
TEST_F(AutomationServerTest, WrittenPictureNamesReadBackAsSent)
{
    const QString page = makePage(QStringLiteral("logo"), 0, QStringLiteral("Logo"), QString());
    {
        TFailas file;
        file.ShowMessages = false;
        ASSERT_TRUE(file.LoadPage(page));
        FieldType& field = *file.Title->Objects().constFirst()->Field();
        field.TextVisible = 0;
        field.PictureVisible = 1;
        ASSERT_TRUE(file.SavePage(page));
    }
    auto client = connectClient();
    int sent = 0;
    ombrix::test::forEachStoredName([&](int codePage, const QString& stem) {
        const QString name = stem + QStringLiteral(".png");
        const QByteArray bytes = ombrix::unicodeToAnsi(name, codePage);
        if (ombrix::ansiToUnicode(bytes, codePage) != name)
            return;
        client->write("M\\D:/Pages/News\\\\W\\1\\logo\\Logo\\" + bytes + "\\\\T\\14\\A\\\\\r\n");
        ++sent;
        ASSERT_TRUE(waitFor([&] { return sink.clears.size() == sent; }));
        TFailas file;
        file.ShowMessages = false;
        ASSERT_TRUE(file.LoadPage(page));
        EXPECT_EQ(ombrix::storedToUnicode(file.Title->Objects().constFirst()->Field()->PictureSource), name);
    });
    // Plain under all five; each other name under the code pages that hold its letters, among them
    // "Ã©tat" under 1252, "片头" under 936 and "챕" under 949, whose bytes are also UTF-8.
    EXPECT_EQ(sent, 13);
}

TEST_F(AutomationServerTest, RefusesPageNamesOutsideTheFolder)
{
    // A page one level up, which a parent reference would reach.
    makePage(QStringLiteral("headline"), 0, QStringLiteral("Title"), QStringLiteral("Old"));
    const QString outside = QDir(dir.path()).filePath(QStringLiteral("Pages/secret.pgw"));
    ASSERT_TRUE(QFile::copy(QDir(dir.path()).filePath(QStringLiteral("Pages/News/headline.pgw")), outside));
    auto client = connectClient();
    client->write("M\\D:/Pages/News\\\\W\\1\\../secret\\Title\\Owned\\\\T\\7\\../secret\\A\\\\"
                  "T\\7\\/etc/passwd\\A\\\\T\\14\\A\\\\\r\n");
    ASSERT_TRUE(waitFor([&] { return sink.clears.size() == 1; }));
    EXPECT_TRUE(sink.takes.isEmpty());
    EXPECT_EQ(fieldText(outside), QStringLiteral("Old"));
}

TEST_F(AutomationServerTest, APartialLineWaitsForItsEnd)
{
    auto client = connectClient();
    client->write("LOGO00");
    client->flush();
    // The first data starts the command thread: the server has read the first piece.
    ASSERT_TRUE(waitFor([&] { return server->ThreadRunning(); }));
    client->write("04 ON");
    client->flush();
    // A second client connects once the second piece is with the server, which reads it no later
    // than it greets that client. Its two releases run after anything the first client had
    // waiting, which never waits longer than one command of another client.
    auto marker = connectClient();
    ASSERT_TRUE(passMarker("two releases of a second client", [&] { marker->write("T\\14\\A\\\\\r\nT\\14\\B\\\\\r\n"); },
        [&] { return sink.clears.size() == 2; }));
    EXPECT_TRUE(sink.commands.empty());
    client->write("\r\n");
    ASSERT_TRUE(waitFor([&] { return sink.commands.size() == 1; }));
    EXPECT_EQ(sink.commands[0], PanelCommand::Take(5));
}

TEST_F(AutomationServerTest, OnlyAllowedHostsAreServed)
{
    QStringList refused;
    QObject::connect(server.get(), &TAutomationServer::peerRefused, [&](const QString& a) { refused.append(a); });
    const QString key = QString::fromLatin1(TAutomationServer::RegistryKey);
    const QString value = QString::fromLatin1(TAutomationServer::AllowedHostsValue);

    ombrix::RegistryKey(key).writeString(value, QStringLiteral("10.1.2.3; bogus"));
    QTcpSocket stranger;
    stranger.connectToHost(QHostAddress::LocalHost, server->Port());
    ASSERT_TRUE(waitFor([&] { return stranger.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(stranger.readAll(), QByteArray());
    EXPECT_EQ(refused, QStringList { QStringLiteral("127.0.0.1") });
    EXPECT_EQ(server->ClientCount(), 0);

    // The operator adds the address; the next connection is served.
    ombrix::RegistryKey(key).writeString(value, QStringLiteral("10.1.2.3, 127.0.0.1"));
    QByteArray greeting;
    auto client = connectClient(&greeting);
    EXPECT_EQ(greeting, QByteArray("0\r\n"));

    const QList<QHostAddress> none;
    EXPECT_TRUE(TAutomationServer::IsAllowed(QHostAddress(QStringLiteral("::ffff:127.0.0.1")), none));
    EXPECT_TRUE(TAutomationServer::IsAllowed(QHostAddress::LocalHostIPv6, none));
    EXPECT_FALSE(TAutomationServer::IsAllowed(QHostAddress(QStringLiteral("192.168.0.5")), none));
}

TEST_F(AutomationServerTest, AClientWithoutLineEndsIsDroppedAndOthersKeepWorking)
{
    auto good = connectClient();
    auto flood = connectClient();
    const QByteArray chunk(1024 * 1024, 'x');
    for (int i = 0; i < 4 && flood->state() == QAbstractSocket::ConnectedState; ++i) {
        flood->write(chunk);
        waitFor([&] { return flood->bytesToWrite() == 0 || flood->state() != QAbstractSocket::ConnectedState; });
    }
    ASSERT_TRUE(waitFor([&] { return flood->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(server->ClientCount(), 1);
    good->write("LOGO0001 ON\r\n");
    ASSERT_TRUE(waitFor([&] { return sink.commands.size() == 1; }));
    EXPECT_EQ(sink.commands[0], PanelCommand::Take(2));
}

TEST_F(AutomationServerTest, AFloodingClientIsDroppedWithItsLinesAndTheOthersAreServedAtOnce)
{
    auto good = connectClient();
    auto flood = connectClient();
    // 100,000 releases in one write: far more than a client may have waiting.
    QByteArray lines;
    for (int i = 0; i < 100000; ++i)
        lines += "T\\14\\A\\\\\r\n";
    QStringList dropped;
    {
        LogCapture capture(QStringLiteral("waiting lines dropped"));
        flood->write(lines);
        ASSERT_TRUE(waitFor([&] { return flood->state() == QAbstractSocket::UnconnectedState; }, 10000))
            << "the flooding client was not dropped";
        dropped = LogCapture::Lines();
    }
    EXPECT_EQ(server->ClientCount(), 1);
    // The log says how much of the flood was thrown away: what its queue held when it overflowed.
    ASSERT_EQ(dropped.size(), 1) << qPrintable(dropped.join(u'|'));
    static const QRegularExpression count(QStringLiteral("closed, (\\d+) waiting lines dropped"));
    const QRegularExpressionMatch match = count.match(dropped.first());
    ASSERT_TRUE(match.hasMatch()) << qPrintable(dropped.first());
    EXPECT_GE(match.captured(1).toInt(), TAutomationServer::MaxClientQueuedLines - 10);
    EXPECT_LE(match.captured(1).toInt(), TAutomationServer::MaxClientQueuedLines);

    // Its lines went with it: the operator's release runs next, not after hours of the flood's.
    const qsizetype before = sink.clears.size();
    good->write("T\\14\\B\\\\\r\n");
    ASSERT_TRUE(waitFor([&] { return sink.clears.contains(1); }, 10000)) << "the good client's release";
    EXPECT_LE(sink.clears.indexOf(1) - before, 1) << "at most the flood's line that was running";
    EXPECT_LT(sink.clears.count(0), TAutomationServer::MaxClientQueuedLines);
    // One more release of the good client: a line of the flood still waiting would run before it.
    const qsizetype after = sink.clears.size();
    ASSERT_TRUE(passMarker("the good client's second release", [&] { good->write("T\\14\\C\\\\\r\n"); },
        [&] { return sink.clears.contains(2); }, 10000));
    EXPECT_EQ(sink.clears.size(), after + 1) << "nothing of the flood runs later";
}

TEST_F(AutomationServerTest, ClientsTakeTurnsAndALeavingClientsLinesStillRunInItsFolder)
{
    const QString headline = makePage(QStringLiteral("headline"), 1, QStringLiteral("Title"), QStringLiteral("Old"));
    auto busy = connectClient();
    auto operatorClient = connectClient();
    // A backlog within the bound: 200 releases of layer A after its own folder, and last a take
    // by a bare name in that folder.
    QByteArray backlog = "M\\D:/Pages/News\\\\\r\n";
    for (int i = 0; i < 200; ++i)
        backlog += "T\\14\\A\\\\\r\n";
    backlog += "T\\7\\headline\\D\\\\\r\n";
    busy->write(backlog);
    ASSERT_TRUE(waitFor([&] { return sink.clears.size() >= 2; }));

    // The other client's release waits for one turn of the busy client at most. Its bare page name
    // is looked up in its own (default) folder, not in the one the busy client set.
    const qsizetype sent = sink.clears.size();
    operatorClient->write("T\\7\\headline\\A\\\\T\\14\\B\\\\\r\n");
    ASSERT_TRUE(waitFor([&] { return sink.clears.contains(1); }, 10000));
    EXPECT_LE(sink.clears.indexOf(1) - sent, 2);
    EXPECT_TRUE(sink.takes.isEmpty()) << qPrintable(sink.raw.join(u' '));
    EXPECT_TRUE(server->ThreadRunning());

    // The busy client leaves with most of its backlog unrun: all of it still runs, in order and in
    // its own folder, and the client still there keeps its turns.
    busy->disconnectFromHost();
    ASSERT_TRUE(waitFor([&] { return server->ClientCount() == 1; }));
    operatorClient->write("T\\14\\C\\\\\r\n");
    ASSERT_TRUE(waitFor([&] { return !sink.takes.isEmpty(); }, 30000)) << "the departed client's last line";
    EXPECT_EQ(sink.takes, (QList<QPair<QString, int>> { { headline, 3 } }));
    EXPECT_EQ(sink.clears.count(0), 200);
    ASSERT_TRUE(sink.clears.contains(2));
    EXPECT_LT(sink.clears.indexOf(2), sink.clears.lastIndexOf(0)) << "the remaining client waited for the whole backlog";
}

TEST_F(AutomationServerTest, TheThreadEndsWithTheLastClientAndStartsAgainWithTheDefaultFolder)
{
    auto client = connectClient();
    client->write("M\\D:/Pages/News\\\\T\\14\\A\\\\\r\n");
    ASSERT_TRUE(waitFor([&] { return sink.clears.size() == 1; }));
    EXPECT_TRUE(server->ThreadRunning());
    client->disconnectFromHost();
    ASSERT_TRUE(waitFor([&] { return !server->ThreadRunning() && server->ClientCount() == 0; }));

    // A fresh thread: the folder set before is gone, so the bare name is not found.
    makePage(QStringLiteral("headline"), 1, QStringLiteral("Title"), QStringLiteral("Old"));
    auto again = connectClient();
    again->write("T\\7\\headline\\A\\\\T\\14\\B\\\\\r\n");
    ASSERT_TRUE(waitFor([&] { return sink.clears.size() == 2; }));
    EXPECT_TRUE(sink.takes.isEmpty()) << qPrintable(sink.raw.join(u" "));
}

} // namespace

TEST_F(AutomationServerTest, ALineWithoutItsClosingBackslashesIsIgnoredAndLoggedWithoutFlooding)
{
    // The first clear lacks its closing backslashes; "*" is a keep-alive; then a burst of noise
    // and, last, a complete clear that shows when everything before it has run.
    QByteArray lines = "T\\14\\A\r\n*\r\n";
    for (int n = 0; n < 20; ++n)
        lines += "noise " + QByteArray::number(n) + "\r\n";
    lines += "T\\14\\B\\\\\r\n";
    const QStringList ignoredLines = logOfLines(lines, QStringLiteral("line ignored"));
    EXPECT_EQ(sink.clears, (QList<int> { 1 }));

    ASSERT_FALSE(ignoredLines.isEmpty());
    EXPECT_TRUE(ignoredLines.first().contains(QStringLiteral("\"T\\14\\A\""))) << qPrintable(ignoredLines.first());
    // A couple of lines are logged, not all 21, and the last one counts what was left out.
    EXPECT_GE(ignoredLines.size(), 2);
    EXPECT_LT(ignoredLines.size(), 21);
    EXPECT_TRUE(ignoredLines.last().contains(QStringLiteral("20 more like it"))) << qPrintable(ignoredLines.last());
    for (const QString& line : ignoredLines)
        EXPECT_FALSE(line.contains(QStringLiteral("\"*\""))) << qPrintable(line);
}

TEST_F(AutomationServerTest, TakesOfMissingPagesAreLoggedWithoutFlooding)
{
    QByteArray lines = "M\\D:/Pages/News\\\\\r\n";
    for (int n = 0; n < 6; ++n)
        lines += "T\\7\\missing\\A\\\\\r\n";
    lines += "T\\14\\B\\\\\r\n";
    const QStringList missing = logOfLines(lines, QStringLiteral("missing.pgw"));
    EXPECT_TRUE(sink.takes.isEmpty());
    ASSERT_GE(missing.size(), 2) << qPrintable(missing.join(u'|'));
    EXPECT_LT(missing.size(), 6);
    EXPECT_TRUE(missing.first().contains(QStringLiteral("nothing taken"))) << qPrintable(missing.first());
    EXPECT_TRUE(missing.last().contains(QStringLiteral("5 more like it"))) << qPrintable(missing.last());
}

// The queue as the command thread drives it: a turn that begins a line leaves the rest of its
// commands to the client's later turns.
class QueueRunner {
public:
    using Id = AutomationLineQueue::ClientId;

    bool Push(Id Client, const char* Line) { return queue.Push(Client, Line, 1 << 16, 100, 1 << 20); }
    bool Take() { return queue.Take(turn, 0); }
    // Ends the turn in hand; its client is noted in order.
    void Done()
    {
        std::deque<AutomationStep> rest;
        if (!turn.Step) {
            const auto steps = ParseAutomationLine(QString::fromLatin1(turn.Line));
            if (!steps.empty())
                rest.assign(steps.begin() + 1, steps.end());
        }
        order.push_back(turn.Client);
        queue.Done(turn.Client, std::move(rest));
    }
    // Runs every command still waiting.
    void RunAll()
    {
        while (Take())
            Done();
    }

    AutomationLineQueue queue;
    AutomationLineQueue::Turn turn;
    std::vector<Id> order;
};

const char* const FolderLine = "M\\x\\\\";
const char* const TakeLine = "T\\7\\a\\A\\\\";
const char* const FolderAndTake = "M\\x\\\\T\\7\\a\\A\\\\";
const char* const ReleaseLine = "T\\14\\A\\\\";
const char* const FolderAndThreeTakes = "M\\x\\\\T\\7\\a\\A\\\\T\\7\\a\\A\\\\T\\7\\a\\A\\\\";

TEST(AutomationLineQueue, LinesOfClientsStillThereGoFirstAndEachGroupKeepsTheOrderSent)
{
    // While client 1's command runs, clients 2 to 5 each send a line, and some close (as an
    // automation that opens a connection per line does) before the runner comes back. Nobody waits
    // for a departed client's line: the lines of the clients still there run first, then the
    // others, each group in the order sent.
    using Id = AutomationLineQueue::ClientId;
    struct Case {
        const char* name;
        std::vector<Id> closed; // before the runner takes the next turn
        std::vector<Id> order;
    };
    const Case cases[] = {
        { "none closed", {}, { 1, 2, 3, 4, 5 } },
        { "all closed", { 2, 3, 4, 5 }, { 1, 2, 3, 4, 5 } },
        { "all but the last closed (its close not seen yet)", { 2, 3, 4 }, { 1, 5, 2, 3, 4 } },
        { "only the first closed", { 2 }, { 1, 3, 4, 5, 2 } },
        { "every other closed", { 3, 5 }, { 1, 2, 4, 3, 5 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueueRunner runner;
        ASSERT_TRUE(runner.Push(1, FolderLine));
        ASSERT_TRUE(runner.Take());
        for (Id client : { 2, 3, 4, 5 })
            ASSERT_TRUE(runner.Push(client, FolderLine));
        for (Id client : c.closed)
            runner.queue.Close(client);
        runner.Done();
        runner.RunAll();
        EXPECT_EQ(runner.order, c.order);
    }

    // A departed client's line begun waits with its later commands behind a line sent later by a
    // client still there.
    QueueRunner runner;
    ASSERT_TRUE(runner.Push(7, "M\\x\\\\T\\7\\a\\A\\\\T\\7\\b\\A\\\\"));
    ASSERT_TRUE(runner.Take());
    runner.queue.Close(7);
    runner.Done();
    ASSERT_TRUE(runner.Push(8, "T\\7\\c\\B\\\\"));
    runner.RunAll();
    EXPECT_EQ(runner.order, (std::vector<Id> { 7, 8, 7, 7 }));
}

TEST(AutomationLineQueue, DepartedClientsTakesRunInTheOrderSentWhateverMomentTheirCloseIsSeen)
{
    // Clients 1 to 4 come one after another, each with a folder and a take on one line, and close.
    // The runner goes on between them, so a close can be seen before the line's first command, or
    // only after one or two more turns. Among the departed the takes run in the order the lines
    // came; a client whose close is not seen yet is still there, and its line goes first.
    using Id = AutomationLineQueue::ClientId;
    struct Moments {
        int beforeClose = 0; // turns the runner takes after the line came, before it hears of the close
        int afterClose = 0; // and after, before the next client's line comes
    };
    struct Case {
        const char* name;
        std::array<Moments, 4> clients;
        std::vector<Id> takes;
    };
    const Moments atOnce { 0, 1 }, afterFolder { 1, 0 }, afterTakeBegan { 2, 0 };
    const Case cases[] = {
        { "every close seen at once", { atOnce, atOnce, atOnce, atOnce }, { 1, 2, 3, 4 } },
        { "every close seen after the folder", { afterFolder, afterFolder, afterFolder, afterFolder },
            { 1, 2, 3, 4 } },
        { "the last close seen only after its take began", { atOnce, atOnce, atOnce, afterTakeBegan },
            { 1, 4, 2, 3 } },
        { "the closes seen late and early in turn", { afterTakeBegan, atOnce, afterFolder, afterTakeBegan },
            { 1, 4, 2, 3 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueueRunner runner;
        std::vector<Id> takes;
        const auto runTurn = [&] {
            if (!runner.Take())
                return;
            if (runner.turn.Step)
                takes.push_back(runner.turn.Client);
            runner.Done();
        };
        for (Id client = 1; client <= 4; ++client) {
            ASSERT_TRUE(runner.Push(client, FolderAndTake));
            const Moments& moments = c.clients[client - 1];
            for (int n = 0; n < moments.beforeClose; ++n)
                runTurn();
            runner.queue.Close(client);
            for (int n = 0; n < moments.afterClose; ++n)
                runTurn();
        }
        while (!runner.queue.Empty())
            runTurn();
        EXPECT_EQ(takes, c.takes);
    }
}

TEST(AutomationLineQueue, ShortWorkKeepsItsPlaceHoweverItIsSplitAndLongWorkTakesTurns)
{
    // Clients 2 and 3 each wait for a folder and three takes on one line (more than a short turn),
    // clients 4 and 5 have left a folder and a take behind. While client 2's first command runs,
    // client 1 sends its work. The order the runner serves them in shows where client 1 went.
    using Id = AutomationLineQueue::ClientId;
    struct Step {
        enum { Push, Done, Take } action;
        const char* line = nullptr;
    };
    const auto push = [](const char* line) { return Step { Step::Push, line }; };
    const Step done { Step::Done }, take { Step::Take };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<Id> order;
    };
    const Case cases[] = {
        { "a folder and a take on one line", { push(FolderAndTake), done },
            { 2, 1, 1, 3, 2, 3, 2, 3, 2, 3, 4, 4, 5, 5 } },
        { "a folder and a take as two lines", { push(FolderLine), push(TakeLine), done },
            { 2, 1, 1, 3, 2, 3, 2, 3, 2, 3, 4, 4, 5, 5 } },
        { "a take and its release, together or apart", { push(FolderAndTake), push(ReleaseLine), done },
            { 2, 1, 1, 1, 3, 2, 3, 2, 3, 2, 3, 4, 4, 5, 5 } },
        { "a release sent while its take runs", { push(TakeLine), done, take, push(ReleaseLine), done },
            { 2, 1, 1, 3, 2, 3, 2, 3, 2, 3, 4, 4, 5, 5 } },
        // More than a short turn: client 1 takes turns with the others once it asked for it.
        { "three takes sent one by one while the first waits", { push(TakeLine), push(TakeLine), push(TakeLine), done },
            { 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 4, 5, 5 } },
        { "a folder and three takes on one line", { push(FolderAndThreeTakes), done },
            { 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 4, 4, 5, 5 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueueRunner runner;
        ASSERT_TRUE(runner.Push(2, FolderAndThreeTakes));
        ASSERT_TRUE(runner.Push(3, FolderAndThreeTakes));
        for (Id gone : { 4, 5 }) {
            ASSERT_TRUE(runner.Push(gone, FolderAndTake));
            runner.queue.Close(gone);
        }
        ASSERT_TRUE(runner.Take());
        ASSERT_EQ(runner.turn.Client, 2u);
        for (const Step& step : c.steps) {
            if (step.action == Step::Push)
                ASSERT_TRUE(runner.Push(1, step.line));
            else if (step.action == Step::Done)
                runner.Done();
            else
                ASSERT_TRUE(runner.Take());
        }
        runner.RunAll();
        EXPECT_EQ(runner.order, c.order);
    }
}

TEST_F(AutomationServerTest, AWaitingClientsTakeStartsWithinOneCommandWhateverOthersHaveQueued)
{
    // Each case loads the port with other clients' takes (200 ms each) and then one client sends a
    // line and waits: its take must reach its layer within a second, not after the others' work.
    struct Load {
        const char* name;
        std::function<void(std::vector<std::unique_ptr<QTcpSocket>>&)> start;
    };
    const QByteArray loadTake = "T\\7\\load\\A\\\\";
    const QByteArray folder = "M\\D:/Pages/News\\\\";
    std::unique_ptr<QTimer> pacer;
    const std::vector<Load> loads {
        { "one line of 250 takes",
            [&](std::vector<std::unique_ptr<QTcpSocket>>& others) {
                others.push_back(connectClient());
                others.back()->write(folder + loadTake.repeated(250) + "\r\n");
            } },
        // Each sends a release, then takes and releases, each a line of its own, and leaves: what
        // it left runs after the lines of the clients still there.
        { "100 clients that sent takes and releases and left",
            [&](std::vector<std::unique_ptr<QTcpSocket>>& others) {
                for (int n = 0; n < 100; ++n) {
                    auto client = connectClient();
                    client->write(folder + "T\\14\\A\\\\\r\n" + (loadTake + "\r\nT\\14\\A\\\\\r\n").repeated(3));
                    client->disconnectFromHost();
                    others.push_back(std::move(client));
                }
                ASSERT_TRUE(waitFor([&] { return server->ClientCount() == 1; }));
            } },
        { "50 clients that send a take every 100 ms",
            [&](std::vector<std::unique_ptr<QTcpSocket>>& others) {
                for (int n = 0; n < 50; ++n)
                    others.push_back(connectClient());
                const auto send = [&others, line = folder + loadTake + "\r\n"] {
                    for (auto& client : others)
                        client->write(line);
                };
                pacer = std::make_unique<QTimer>();
                QObject::connect(pacer.get(), &QTimer::timeout, send);
                pacer->start(100);
                send();
                idle(350);
            } },
    };
    for (const Load& load : loads) {
        SCOPED_TRACE(load.name);
        server = std::make_unique<TAutomationServer>(sink);
        ASSERT_TRUE(server->Listen(0));
        sink.takes.clear();
        const QString loadPage = makePage(QStringLiteral("load"), 0, QStringLiteral("Title"), QStringLiteral("x"));
        const QString waited = makePage(QStringLiteral("waited"), 0, QStringLiteral("Title"), QStringLiteral("x"));
        auto waiting = connectClient();
        std::vector<std::unique_ptr<QTcpSocket>> others;
        load.start(others);
        ASSERT_TRUE(waitFor([&] { return !sink.takes.isEmpty(); }, 15000)) << "the load never ran";

        // A take and its release in one send: the release runs as soon as the take has, ahead of
        // the others' work.
        QElapsedTimer sent;
        sent.start();
        const qsizetype takesBefore = sink.takes.size();
        const qsizetype clearsBefore = sink.clears.size();
        waiting->write(folder + "T\\7\\waited\\B\\\\\r\nT\\14\\B\\\\\r\n");
        const auto taken = [&] { return sink.takes.contains({ waited, 1 }); };
        EXPECT_TRUE(waitFor(taken, 5000)) << "not taken after 5 s";
        EXPECT_LT(sent.elapsed(), 1000);
        ASSERT_TRUE(waitFor([&] { return sink.clears.contains(1); }, 5000)) << "not released after 5 s";
        // What ran in between: the command in hand when the lines came, and the two.
        EXPECT_LE(sink.takes.size() - takesBefore + sink.clears.size() - clearsBefore, 3)
            << qPrintable(sink.raw.join(u' '));
        pacer.reset();
        // The others' takes still run, after it.
        EXPECT_GT(sink.takes.count({ loadPage, 0 }), 0);
        server.reset();
    }
}

TEST_F(AutomationServerTest, AWaitingClientsTakeRunsAtOnceBesideDepartedAndBusyClientsHoweverItIsSplit)
{
    // 300 clients have each sent a folder and a take and left; 100 clients still there wait for
    // a folder and three takes each. None of that has run when a client that waits sends a take
    // in one of the forms an automation uses: its take reaches the window after the command in
    // hand at most, and its release right after it.
    const QByteArray folder = "M\\D:/Pages/News\\\\";
    const QByteArray loadTake = "T\\7\\load\\A\\\\";
    const QByteArray take = "T\\7\\waited\\B\\\\";
    const QByteArray release = "T\\14\\B\\\\\r\n";
    struct Form {
        const char* name;
        QList<QByteArray> writes; // each read by the server before the next is sent
        bool released;
    };
    const Form forms[] = {
        { "folder and take on one line", { folder + take + "\r\n" }, false },
        { "folder and take as two lines", { folder + "\r\n" + take + "\r\n" }, false },
        { "folder and take in two writes", { folder + "\r\n", take + "\r\n" }, false },
        { "take and release in one write", { folder + take + "\r\n" + release }, true },
        { "take and release in two writes", { folder + take + "\r\n", release }, true },
    };
    makePage(QStringLiteral("load"), 0, QStringLiteral("Title"), QStringLiteral("x"));
    makePage(QStringLiteral("waited"), 0, QStringLiteral("Title"), QStringLiteral("x"));
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        server = std::make_unique<TAutomationServer>(sink);
        ASSERT_TRUE(server->Listen(0));
        sink.order.clear();
        auto waiting = connectClient();
        std::vector<std::unique_ptr<QTcpSocket>> gone;
        for (int n = 0; n < 300; ++n) {
            gone.push_back(connectClient());
            gone.back()->write(folder + loadTake + "\r\n");
            gone.back()->disconnectFromHost();
            // The server keeps a limited number of clients: it hears of these closes as they go.
            if (n % 50 == 49) {
                ASSERT_TRUE(waitFor([&] { return server->ClientCount() == 1; }));
            }
        }
        ASSERT_TRUE(waitFor([&] { return server->ClientCount() == 1; }));
        std::vector<std::unique_ptr<QTcpSocket>> busy;
        std::vector<ombrix::test::ReadCount> busyReads;
        for (int n = 0; n < 100; ++n) {
            busy.push_back(connectClient());
            busyReads.push_back(ombrix::test::serverSideReads(*server, *busy.back()));
            busy.back()->write(folder + loadTake.repeated(3) + "\r\n");
        }
        ASSERT_TRUE(waitUntil("every busy client's line read", [&] {
            return std::all_of(busyReads.begin(), busyReads.end(), [](const auto& r) { return r.Count() > 0; });
        }));
        ASSERT_TRUE(waitUntil("the load running", [&] { return !sink.order.isEmpty(); }, 10000));

        const ombrix::test::ReadCount reads = ombrix::test::serverSideReads(*server, *waiting);
        QElapsedTimer sent;
        sent.start();
        const qsizetype before = sink.order.size();
        for (int w = 0; w < form.writes.size(); ++w) {
            waiting->write(form.writes[w]);
            waiting->flush();
            if (w + 1 < form.writes.size()) {
                ASSERT_TRUE(waitUntil("the write read", [&] { return reads.Count() > w; }));
            }
        }
        const QString taken = QStringLiteral("take waited 1");
        ASSERT_TRUE(waitFor([&] { return sink.order.contains(taken); }, 30000)) << "not taken after 30 s";
        EXPECT_LT(sent.elapsed(), 1000);
        // What ran in between: the command in hand when the take came, if it was a take.
        EXPECT_LE(sink.order.indexOf(taken) - before, 1) << qPrintable(sink.order.mid(before).join(u'|'));
        if (form.released) {
            ASSERT_TRUE(waitFor([&] { return sink.order.contains(QStringLiteral("clear 1")); }, 30000));
            EXPECT_EQ(sink.order.indexOf(QStringLiteral("clear 1")), sink.order.indexOf(taken) + 1)
                << qPrintable(sink.order.mid(before).join(u'|'));
        }
        server.reset();
    }
}

TEST_F(AutomationServerTest, APortAnotherProgramHoldsIsTriedAgainUntilItListens)
{
    // Another program has the port when the playout starts.
    auto holder = std::make_unique<QTcpServer>();
    ASSERT_TRUE(holder->listen(QHostAddress::Any, 0));
    const quint16 port = holder->serverPort();
    ombrix::ManualClock clock;
    QStringList statuses;
    QStringList failures;
    {
        LogCapture capture(QStringLiteral("cannot listen"));
        TAutomationServer automation(sink, nullptr, &clock);
        automation.ShowStatus = [&](const QString& text) { statuses.append(text); };
        EXPECT_FALSE(automation.Listen(port));
        EXPECT_FALSE(automation.IsListening());
        EXPECT_EQ(statuses, QStringList { QStringLiteral("Automation port %1 busy - trying again").arg(port) });

        // Each periodic step once the wait is over tries again; the failures repeat silently.
        for (int n = 0; n < 3; ++n) {
            clock.AdvanceMs(TAutomationServer::RetryDelayMs);
            automation.ListenWhenDue();
            EXPECT_FALSE(automation.IsListening());
        }

        // The other program goes; the next attempt keeps its time, then the port listens.
        holder.reset();
        clock.AdvanceMs(TAutomationServer::RetryDelayMs - 1);
        automation.ListenWhenDue();
        EXPECT_FALSE(automation.IsListening()) << "tried again before its time";
        clock.AdvanceMs(1);
        automation.ListenWhenDue();
        ASSERT_TRUE(automation.IsListening());
        EXPECT_EQ(automation.Port(), port);
        EXPECT_EQ(statuses.size(), 2) << qPrintable(statuses.join(u'|'));
        EXPECT_EQ(statuses.last(), QString()) << "the status line still says the port is busy";

        // A client is served as usual.
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, port);
        QByteArray greeting;
        EXPECT_TRUE(waitFor([&] {
            greeting += client.readAll();
            return greeting.endsWith("\r\n");
        }));
        EXPECT_EQ(greeting, QByteArray("0\r\n"));
        failures = LogCapture::Lines();
    }
    ASSERT_EQ(failures.size(), 1) << qPrintable(failures.join(u'|'));
    EXPECT_TRUE(failures.first().contains(QStringLiteral("trying again every %1 ms").arg(TAutomationServer::RetryDelayMs)))
        << qPrintable(failures.first());
}

TEST_F(AutomationServerTest, IdleConnectionsAtTheDescriptorLimitLeaveTakesWorking)
{
    // The usual limit of 1,024 descriptors, read when the server is made; the automation was
    // connected before the flood.
    ombrix::test::DescriptorLimit limit(1024);
    ASSERT_TRUE(limit.ok());
    server = std::make_unique<TAutomationServer>(sink);
    ASSERT_TRUE(server->Listen(0));
    const int limitAtStart = server->ClientLimit();
    EXPECT_LE(limitAtStart, 1024 / 4);
    const QString headline = makePage(QStringLiteral("headline"), 1, QStringLiteral("Title"), QStringLiteral("Old"));
    auto automation = connectClient();
    QStringList refusals;
    {
        LogCapture capture(QStringLiteral("the most it keeps"));
        {
            ombrix::test::IdleConnections flood(server->Port(), 1100);
            ASSERT_EQ(flood.Connected(), 1100);
            ASSERT_TRUE(waitFor([&] { return server->ClientCount() == server->ClientLimit(); }));

            // A client over the limit is closed without a greeting.
            QTcpSocket late;
            late.connectToHost(QHostAddress::LocalHost, server->Port());
            ASSERT_TRUE(waitFor([&] { return late.state() == QAbstractSocket::UnconnectedState; }));
            EXPECT_TRUE(late.readAll().isEmpty());

            // Nothing spins while the flood holds its connections.
            EXPECT_LT(ombrix::test::processorSecondsWhileIdle(1000), 0.2);

            // A take of the layer stored in the page reads the page file: there are descriptors
            // left for it.
            automation->write("M\\D:/Pages/News\\\\T\\7\\headline\\X\\\\\r\n");
            ASSERT_TRUE(waitFor([&] { return sink.takes.contains({ headline, 1 }); }, 10000))
                << qPrintable(sink.raw.join(u' '));
        }
        // The flood gone, a new client is served again.
        ASSERT_TRUE(waitFor([&] { return server->ClientCount() == 1; }, 10000));
        QByteArray greeting;
        auto again = connectClient(&greeting);
        EXPECT_EQ(greeting, QByteArray("0\r\n"));
        server.reset();
        refusals = LogCapture::Lines();
    }
    // The refusals are summed up: a line whole now and then, the rest counted. The flood's
    // connections over the limit and the late client are all there.
    EXPECT_LE(refusals.size(), 6) << qPrintable(refusals.join(u'|'));
    static const QRegularExpression counted(QStringLiteral("^(\\d+) more like it"));
    int refused = 0;
    for (const QString& line : refusals) {
        const QRegularExpressionMatch match = counted.match(line);
        refused += match.hasMatch() ? match.captured(1).toInt() : 1;
    }
    EXPECT_EQ(refused, 1100 - (limitAtStart - 1) + 1) << qPrintable(refusals.join(u'|'));
}

TEST_F(AutomationServerTest, AnAcceptThatFailsForWantOfDescriptorsIsTriedAgainLater)
{
    // Every descriptor in use but one, which the new client takes: the server cannot accept it.
    ombrix::test::DescriptorLimit limit(1024);
    ASSERT_TRUE(limit.ok());
    QStringList failures;
    {
        LogCapture capture(QStringLiteral("cannot accept"));
        ombrix::test::UsedUpDescriptors used;
        ASSERT_GT(used.Held(), 0);
        used.Release(1);
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server->Port());
        ASSERT_TRUE(waitFor([&] { return !LogCapture::Lines().isEmpty(); })) << "no failed accept";
        EXPECT_LT(ombrix::test::processorSecondsWhileIdle(500), 0.1) << "the server spins on its failing accept";
        // Descriptors free again: the client waiting is served.
        used.Release();
        QByteArray greeting;
        EXPECT_TRUE(waitFor([&] {
            greeting += client.readAll();
            return greeting.endsWith("\r\n");
        }, 10000)) << "the server does not accept again";
        EXPECT_EQ(greeting, QByteArray("0\r\n"));
        failures = LogCapture::Lines();
    }
    EXPECT_EQ(failures.size(), 1) << qPrintable(failures.join(u'|'));
}

TEST_F(AutomationServerTest, WarningsAreCountedAcrossClientsAndLongNamesAreCut)
{
    // Fifty clients that each send a take of a missing page and leave, one after the other, so
    // each is served by a thread of its own: the log has the first whole and a count, not 50.
    {
        LogCapture capture(QStringLiteral("missing.pgw"));
        for (int n = 0; n < 50; ++n) {
            auto client = connectClient();
            client->write("M\\D:/Pages/News\\\\T\\7\\missing\\A\\\\\r\n");
            client->disconnectFromHost();
            ASSERT_TRUE(waitFor([&] { return server->ClientCount() == 0 && !server->ThreadRunning(); }));
        }
        server.reset();
        const QStringList lines = LogCapture::Lines();
        ASSERT_GE(lines.size(), 2) << qPrintable(lines.join(u'|'));
        EXPECT_LE(lines.size(), 3) << qPrintable(lines.join(u'|'));
        EXPECT_TRUE(lines.last().contains(QStringLiteral("more like it"))) << qPrintable(lines.last());
    }

    // A name of 60,000 characters shows its start and its end, not the whole name.
    const QString head = QStringLiteral("Head") + QString(30000, u'x');
    const QString name = head + QString(30000, u'y') + QStringLiteral("Tail");
    struct Case {
        const char* name;
        QByteArray line;
        QString logged; // a text of the warning's line
    };
    const std::vector<Case> cases {
        { "missing page", "M\\D:/Pages/News\\\\T\\7\\" + name.toLatin1() + "\\A\\\\\r\n", QStringLiteral("nothing taken") },
        { "name outside the folder", "T\\7\\../" + name.toLatin1() + "\\A\\\\\r\n", QStringLiteral("leaves the page folder") },
        { "line without a command", name.toLatin1() + "\r\n", QStringLiteral("line ignored") },
        { "line ended by LF alone", name.toLatin1() + "\n\r\n", QStringLiteral("LF alone") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server = std::make_unique<TAutomationServer>(sink);
        ASSERT_TRUE(server->Listen(0));
        sink.clears.clear();
        const QStringList lines = logOfLines(c.line + "T\\14\\A\\\\\r\n", c.logged);
        ASSERT_EQ(lines.size(), 1) << qPrintable(lines.join(u'|').left(2000));
        EXPECT_LT(lines.first().size(), 600);
        EXPECT_TRUE(lines.first().contains(QStringLiteral("Headxxx"))) << qPrintable(lines.first());
        EXPECT_TRUE(lines.first().contains(QStringLiteral("yyyTail"))) << qPrintable(lines.first());
    }
}

TEST_F(AutomationServerTest, TextThatNeverRunsIsLoggedOnceAndCountedWhenRepeated)
{
    // Not ended by CR LF, nothing runs; each kind says why, in one line for the first and a count
    // for the ones that follow.
    struct Case {
        const char* name;
        QByteArray text;
        bool close; // the client leaves after sending it
        int clients;
        QString logged;
        QString shown;
    };
    const std::vector<Case> cases {
        { "last line unended at close", "LOGO0001 ON", true, 1, QStringLiteral("closed before ending its last line"),
            QStringLiteral("\"LOGO0001 ON\"") },
        { "lines ended by LF alone", "LOGO0001 ON\nLOGO0002 ON\n", false, 1, QStringLiteral("LF alone"),
            QStringLiteral("\"LOGO0001 ON\"") },
        { "many clients leaving unended lines", "T\\14\\A\\\\", true, 20,
            QStringLiteral("closed before ending its last line"), QStringLiteral("\"T\\14\\A\\\\\"") },
        { "a keep-alive and blank lines ended by LF", "*\n\n  \n", true, 1, QStringLiteral("CR LF"), QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server = std::make_unique<TAutomationServer>(sink);
        ASSERT_TRUE(server->Listen(0));
        sink.commands.clear();
        sink.clears.clear();
        LogCapture capture(c.logged);
        std::vector<std::unique_ptr<QTcpSocket>> clients;
        for (int n = 0; n < c.clients; ++n) {
            clients.push_back(connectClient());
            clients.back()->write(c.text);
            clients.back()->flush();
            if (c.close)
                clients.back()->disconnectFromHost();
        }
        // A client that ends its line properly is served as usual meanwhile.
        auto good = connectClient();
        good->write("T\\14\\B\\\\\r\n");
        ASSERT_TRUE(waitFor([&] { return sink.clears.size() == 1; }));
        if (c.close) {
            ASSERT_TRUE(waitFor([&] { return server->ClientCount() == 1; }));
        }
        // The other clients' text was with the server before the good client was greeted, and
        // their closes before it counted one client; a line of theirs would run before the good
        // client's second release.
        ASSERT_TRUE(passMarker("the good client's second release", [&] { good->write("T\\14\\C\\\\\r\n"); },
            [&] { return sink.clears.size() == 2; }));
        EXPECT_EQ(sink.clears, (QList<int> { 1, 2 }));
        EXPECT_TRUE(sink.commands.empty());
        server.reset();
        const QStringList lines = LogCapture::Lines();
        if (c.shown.isEmpty()) {
            EXPECT_TRUE(lines.isEmpty()) << qPrintable(lines.join(u'|'));
            continue;
        }
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.first().contains(c.shown)) << qPrintable(lines.first());
        const int repeats = c.clients > 1 ? c.clients - 1 : std::max(0, int(c.text.count('\n')) - 1);
        if (repeats == 0) {
            EXPECT_EQ(lines.size(), 1) << qPrintable(lines.join(u'|'));
        } else {
            EXPECT_EQ(lines.size(), 2) << qPrintable(lines.join(u'|'));
            EXPECT_TRUE(lines.last().contains(QStringLiteral("%1 more like it").arg(repeats))) << qPrintable(lines.last());
        }
    }
}
