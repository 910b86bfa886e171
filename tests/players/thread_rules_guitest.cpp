// The thread rules are checked: a call that waits (the layer writer's, the layer queue's wait)
// aborts on the window thread, a call that belongs to the window (the player list, opening and
// releasing players, a player's end) aborts on any other thread, and each passes where it belongs.
// That is the test programs' choice; a program an operator runs logs each broken rule once, with
// a stack, and goes on.
#include "medialib/layers/LayerQueue.h"
#include "medialib/layers/LayerWriter.h"
#include "medialib/layers/TMemoryLayer.h"
#include "platform/graphics/TBitmap32.h"
#include "platform/system/ThreadRules.h"
#include "players/core/TPlayerWindow.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QMutex>
#include <QRegularExpression>
#include <QStringList>

#include <functional>
#include <memory>
#include <string_view>
#include <thread>

namespace {

struct ThreadCall {
    const char* Name;       // the call as the abort message names it
    std::function<void(TMemoryLayer& Layer)> Call;
};

// Calls that wait for the layer or another thread: each returns quickly on a fresh layer nobody
// reads, so the passing cases do not wait long either.
const std::vector<ThreadCall>& waitingCalls()
{
    static const std::vector<ThreadCall> calls = {
        {"LayerWriter::WaitDrained", [](TMemoryLayer& l) { LayerWriter::WaitDrained(l, 20, LayerWriter::NoStop); }},
        {"LayerWriter::Offer", [](TMemoryLayer& l) { LayerWriter::Offer(l, [](std::uint8_t*) {}, 20, LayerWriter::NoStop); }},
        {"LayerWriter::Land", [](TMemoryLayer& l) { LayerWriter::Land(l, [](std::uint8_t*) {}, LayerWriter::NoStop); }},
        {"LayerWriter::ClearAtEnd", [](TMemoryLayer& l) { LayerWriter::ClearAtEnd(l, true, LayerWriter::NoStop); }},
        {"EndPlayOnLayer", [](TMemoryLayer& l) { EndPlayOnLayer(l, TPlayEnd::Keep, LayerWriter::NoStop); }},
        {"CutToLayer", [](TMemoryLayer& l) { CutToLayer(TBitmap32(16, 16), l, false, LayerWriter::NoStop); }},
        {"LayerQueue::WaitIdle", [](TMemoryLayer& l) { LayerQueue().WaitIdle(l, 20); }},
    };
    return calls;
}

TLayerRelease releaseOf(const TMemoryLayer& Layer)
{
    TLayerRelease release;
    release.Layer = int(Layer.Number());
    return release;
}

const std::vector<ThreadCall>& windowCalls()
{
    static const std::vector<ThreadCall> calls = {
        {"OpenPlayers", [](TMemoryLayer&) { OpenPlayers(); }},
        {"PlayersToRelease", [](TMemoryLayer& l) { PlayersToRelease(releaseOf(l)); }},
        {"ReleaseLayerPlayers", [](TMemoryLayer& l) { ReleaseLayerPlayers(releaseOf(l)); }},
        {"OpenPlayer", [](TMemoryLayer&) {
             QString error;
             OpenPlayer(TPlayerRequest{}, &error);
         }},
    };
    return calls;
}

// What the thread rules log, from any thread.
class RuleLog {
public:
    RuleLog()
    {
        previous_ = qInstallMessageHandler(&RuleLog::keep);
    }
    ~RuleLog() { qInstallMessageHandler(previous_); }
    RuleLog(const RuleLog&) = delete;
    RuleLog& operator=(const RuleLog&) = delete;

    static QStringList lines()
    {
        const QMutexLocker lock(&mutex_);
        return lines_;
    }

private:
    static void keep(QtMsgType, const QMessageLogContext& context, const QString& text)
    {
        if (!context.category || QLatin1String(context.category) != QLatin1String("ombrix.platform.threads"))
            return;
        const QMutexLocker lock(&mutex_);
        lines_.append(text);
    }

    static inline QMutex mutex_;
    static inline QStringList lines_;
    QtMessageHandler previous_ = nullptr;
};

// The environment of a program an operator runs: no choice of abort.
class OperatorEnvironment {
public:
    OperatorEnvironment()
        : saved_(qgetenv(ombrix::ThreadRulesVariable))
    {
        qunsetenv(ombrix::ThreadRulesVariable);
    }
    ~OperatorEnvironment() { qputenv(ombrix::ThreadRulesVariable, saved_); }
    OperatorEnvironment(const OperatorEnvironment&) = delete;
    OperatorEnvironment& operator=(const OperatorEnvironment&) = delete;

private:
    const QByteArray saved_;
};

void onWorker(const std::function<void()>& Call)
{
    std::thread(Call).join();
}

class ThreadRulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        layer_ = TMemoryLayer::CreateOrOpen(64, 32, 0, QStringLiteral("Tr_"), 1);
        ASSERT_TRUE(layer_->IsValid());
    }

    std::unique_ptr<TMemoryLayer> layer_;
};

TEST_F(ThreadRulesTest, AWaitOnTheWindowThreadAbortsNamingTheCall)
{
    ASSERT_TRUE(ombrix::onWindowThread());
    for (const ThreadCall& c : waitingCalls()) {
        SCOPED_TRACE(c.Name);
        EXPECT_DEATH(c.Call(*layer_), std::string("Thread rule broken: .*") + c.Name + ".* waits, .*the window thread");
    }
}

TEST_F(ThreadRulesTest, AWindowCallFromAnotherThreadAbortsNamingTheCall)
{
    for (const ThreadCall& c : windowCalls()) {
        SCOPED_TRACE(c.Name);
        EXPECT_DEATH(onWorker([&] { c.Call(*layer_); }),
                     std::string("Thread rule broken: .*") + c.Name + ".* runs off the window thread");
    }
}

TEST_F(ThreadRulesTest, AProgramAnOperatorRunsLogsEachBrokenRuleOnceWithAStackAndGoesOn)
{
    // The test programs abort; this one stands in for a program started without the choice.
    ASSERT_EQ(qgetenv(ombrix::ThreadRulesVariable), QByteArray(ombrix::ThreadRulesAbort));
    const OperatorEnvironment operatorRun;
    const RuleLog log;
    // Twice each: the second break of the same rule by the same call is not logged again. The
    // window calls here only read the player list (opening or releasing players off the window
    // thread would do real harm after the log).
    std::vector<std::string> names;
    for (int round = 0; round < 2; ++round) {
        for (const ThreadCall& c : waitingCalls()) {
            c.Call(*layer_);
            if (round == 0)
                names.push_back(std::string(c.Name) + ".* waits, .*the window thread");
        }
        for (const ThreadCall& c : windowCalls()) {
            if (std::string_view(c.Name) != "OpenPlayers" && std::string_view(c.Name) != "PlayersToRelease")
                continue;
            onWorker([&] { c.Call(*layer_); });
            if (round == 0)
                names.push_back(std::string(c.Name) + ".* runs off the window thread");
        }
    }
    const QStringList lines = RuleLog::lines();
    ASSERT_EQ(std::size_t(lines.size()), names.size()) << lines.join("\n---\n").toStdString();
    const auto matches = [](const QString& line, const std::string& pattern) {
        return QRegularExpression(QString::fromStdString(pattern)).match(line).hasMatch();
    };
    for (std::size_t n = 0; n < names.size(); ++n) {
        SCOPED_TRACE(names[n]);
        const QString& line = lines[qsizetype(n)];
        EXPECT_TRUE(matches(line, "^Thread rule broken: .*" + names[n] + ".*\\(thread [0-9]+")) << line.toStdString();
        EXPECT_TRUE(line.contains("the program goes on")) << line.toStdString();
        // The stack: the frames below the check.
        EXPECT_TRUE(matches(line, "Stack:\n    #0 .+\n    #1 .+")) << line.toStdString();
    }
}

TEST_F(ThreadRulesTest, EachCallPassesWhereItBelongs)
{
    for (const ThreadCall& c : waitingCalls()) {
        SCOPED_TRACE(c.Name);
        onWorker([&] { c.Call(*layer_); });
        // A test standing in for the thread that waits.
        const ombrix::WaitOnWindowThreadAllowed allowed;
        c.Call(*layer_);
    }
    for (const ThreadCall& c : windowCalls()) {
        SCOPED_TRACE(c.Name);
        c.Call(*layer_);
    }
    EXPECT_FALSE([] {
        bool onWindow = true;
        onWorker([&] { onWindow = ombrix::onWindowThread(); });
        return onWindow;
    }());
}

} // namespace
