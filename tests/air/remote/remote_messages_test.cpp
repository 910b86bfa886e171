// Panel commands and GPI messages decoded, then the same through the real message bus: numbers
// outside the GPI range refused whole, the registry page loaded before a serial-code take, and
// two equal messages sent at once both acted on.
#include "air/remote/PanelCommand.h"
#include "air/remote/TRemoteMessages.h"

#include "platform/ipc/MessageBus.h"
#include "platform/system/Registry.h"

#include "support/Marker.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using K = PanelCommand::Kind;

TEST(PanelCommandTable, CommandsAndGpiMessagesDecode)
{
    struct Case {
        const char* name;
        quintptr w;
        qintptr p;
        std::optional<PanelCommand> command;
        std::optional<int> load;
    };
    const Case cases[] = {
        { "contact on input 5", 4, 0, PanelCommand::Take(5), std::nullopt },
        { "contact on input 1", 0, 0, PanelCommand::Take(1), std::nullopt },
        { "serial code (3, 7)", 7, 3, PanelCommand::Take(8), 8 },
        { "serial code (0, 7) loads nothing", 7, 0, PanelCommand::Take(8), std::nullopt },
        { "GPI 32", 31, 0, PanelCommand::Take(32), std::nullopt },
        { "GPI 33 does not exist", 32, 0, std::nullopt, std::nullopt },
        { "260 is not GPI 5", 260, 1, std::nullopt, std::nullopt },
        { "cue", 4, 0x10000, PanelCommand::Take(5, true), std::nullopt },
        { "clear", 0xFF0000, 0, PanelCommand::Of(K::Clear), std::nullopt },
        { "execute", 0xFF000D, 0, PanelCommand::Of(K::Execute), std::nullopt },
        { "device GPI released", 0xFF00FE, 0, PanelCommand::Of(K::ExecuteOrRetakeLogo), std::nullopt },
        { "all off", 0xFF00FF, 0, PanelCommand::Of(K::AllOff), std::nullopt },
        { "unknown special", 0xFF0005, 0, std::nullopt, std::nullopt },
        { "special above a byte", 0xFF0100, 0, std::nullopt, std::nullopt },
        { "command above a byte", 0x1FF0000, 0, std::nullopt, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GpiMessageAction action = GpiMessageAction::Decode(c.w, c.p);
        EXPECT_EQ(action.Command, c.command);
        EXPECT_EQ(action.LoadPageForGpi, c.load);
    }
}

class RecordingMessageSink : public IRemoteMessageSink {
public:
    void RedrawThumbnails() override { ++redraws; }
    void LoadGpiPage(int GpiNumber, const QString& FileName) override { loads.push_back({ GpiNumber, FileName }); }
    void RunPanelCommand(const PanelCommand& Command) override { commands.push_back(Command); }

    int redraws = 0;
    std::vector<std::pair<int, QString>> loads;
    std::vector<PanelCommand> commands;
};

TEST(RemoteMessages, BusMessagesReachTheWindowEachOnce)
{
    ombrix::test::freshConfigDir();
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("gpi.pgw"));
    QFile(page).open(QIODevice::WriteOnly);
    ombrix::RegistryKey(QString::fromLatin1(TRemoteMessages::GpiPageKey))
        .writeString(QString::fromLatin1(TRemoteMessages::GpiPageValue), page);

    RecordingMessageSink sink;
    TRemoteMessages messages(sink);
    auto& bus = ombrix::MessageBus::instance();
    // Two equal contacts sent in one go, as two inputs closing together would: both are takes.
    ASSERT_TRUE(bus.broadcast(QString::fromLatin1(TRemoteMessages::GpiName), 2, 0));
    ASSERT_TRUE(bus.broadcast(QString::fromLatin1(TRemoteMessages::GpiName), 2, 0));
    ASSERT_TRUE(bus.broadcast(QString::fromLatin1(TRemoteMessages::GpiName), 9, 5));
    ASSERT_TRUE(bus.broadcast(QStringLiteral("SomethingElse"), 1, 1));
    // The bus delivers one sender's messages in order: once the redraw behind them has arrived,
    // so have they.
    ASSERT_TRUE(ombrix::test::passMarker("the redraw behind the messages",
        [&] { ASSERT_TRUE(bus.broadcast(QString::fromLatin1(TRemoteMessages::RedrawName))); },
        [&] { return sink.redraws == 1; }));
    EXPECT_EQ(sink.commands, (std::vector { PanelCommand::Take(3), PanelCommand::Take(3), PanelCommand::Take(10) }));
    EXPECT_EQ(sink.loads, (std::vector<std::pair<int, QString>> { { 10, page } }));

    // A registry page that does not exist loads nothing; the take still happens.
    QFile::remove(page);
    EXPECT_TRUE(messages.HandleMessage(QString::fromLatin1(TRemoteMessages::GpiName), 9, 5));
    EXPECT_EQ(sink.loads.size(), 1u);
    EXPECT_EQ(sink.commands.size(), 4u);
    EXPECT_FALSE(messages.HandleMessage(QStringLiteral("OmbrixAir"), 0, 0));
}

} // namespace
