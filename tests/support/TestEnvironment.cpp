#include "support/TestEnvironment.h"

#include "support/PrivateWorld.h"

#include "platform/system/Registry.h"
#include "platform/system/SettingsKeys.h"
#include "platform/system/ThreadRules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace ombrix::test {

namespace {

// The ledger of this run's worlds in the build tree: one file per world, named by its prefix, that
// holds the pid and the patterns of the traces the world may leave. The suite's last test sweeps
// what a killed process could not remove, and fails when anything was left
// (tests/support/TestWorlds.cmake).
void noteInLedger(const QString& pattern)
{
    static const QString ledger = [] {
        const QString folder = QStringLiteral(OMBRIX_TEST_BINARY_DIR "/test-worlds");
        QDir().mkpath(folder);
        const QString path = folder + "/" + QString::fromLocal8Bit(worldPrefix());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QByteArray::number(::getpid()) + "\n");
        return path;
    }();
    QFile file(ledger);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(pattern.toLocal8Bit() + "\n");
}

// A settings folder inside a folder of its own: the show's pages folder beside it ("../pages")
// is then this test program's alone, never a folder other tests running at once share.
QString makeConfigFolder()
{
    const QString path = makeWorldFolder("show") + QStringLiteral("/config");
    QDir().mkpath(path);
    return path;
}

// A port on 127.0.0.1 that nothing listens on now; 0 when none could be had.
int freeLocalPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// The link between the playout and the control panel and the automation listen on the usual
// ports unless the show's settings name others. Test programs run at once: a playout of one would
// reach the control panel of another and switch its keyer, or take its automation port. So every
// settings folder of a test world names ports of its own, as a second show on a station does. A
// test that is about the ports writes or removes them itself; one about the settings store, or a
// first start, takes an empty folder.
void givePortsOfItsOwn()
{
    RegistryChange change(QString::fromLatin1(SettingsKeys::Playout));
    for (const char* value : {SettingsKeys::KeyerPort, SettingsKeys::AutomationPort})
        if (const int port = freeLocalPort())
            change.writeInteger(QString::fromLatin1(value), port);
    EXPECT_TRUE(change.commit()) << "the test world's ports could not be stored";
}

} // namespace

void enterTestWorld()
{
    // A broken thread rule fails the test that broke it, in this program and in the programs it
    // starts; the programs an operator runs log it and go on.
    if (!qEnvironmentVariableIsSet(ombrix::ThreadRulesVariable))
        qputenv(ombrix::ThreadRulesVariable, ombrix::ThreadRulesAbort);
    if (!qEnvironmentVariableIsSet("GST_REGISTRY"))
        qputenv("GST_REGISTRY", OMBRIX_TEST_BINARY_DIR "/gst-registry.bin");
    if (qEnvironmentVariableIsSet("OMBRIX_TEST_WORLD"))
        return;
    qputenv("OMBRIX_TEST_WORLD", "1");
    setTraceListener(noteInLedger);
    enterWorld("t");
    qputenv("OMBRIX_CONFIG_DIR", makeConfigFolder().toLocal8Bit());
    givePortsOfItsOwn();
    qputenv("XDG_RUNTIME_DIR", makeWorldFolder("runtime").toLocal8Bit());
}

void WorldEnvironment::TearDown()
{
    // The folders stay, empty, for a repeated run of the tests (--gtest_repeat); they go at exit.
    leaveWorld(Folders::KeepEmpty);
}

Watchdog::Watchdog(std::string what, int timeoutMs)
    : thread_([this, what = std::move(what), timeoutMs] {
        std::unique_lock lock(mutex_);
        if (done_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return finished_; }))
            return;
        // The guarded thread is stuck: nothing else can end this program in an orderly way.
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::fprintf(stderr, "FAILED %s.%s: timed out after %d ms waiting for %s\n",
            test ? test->test_suite_name() : "?", test ? test->name() : "?", timeoutMs, what.c_str());
        std::fflush(stderr);
        leaveWorld();
        std::_Exit(1);
    })
{
}

Watchdog::~Watchdog()
{
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    done_.notify_all();
    thread_.join();
}

QString writeTestFile(const QString& folder, const QString& name, const QByteArray& bytes)
{
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    EXPECT_EQ(file.write(bytes), bytes.size()) << path.toStdString();
    return path;
}

QString freshConfigDir(ConfigDir kind)
{
    const QString path = makeConfigFolder();
    qputenv("OMBRIX_CONFIG_DIR", path.toLocal8Bit());
    if (kind == ConfigDir::OwnPorts)
        givePortsOfItsOwn();
    return path;
}

QString helperPath(const QString& name)
{
    return QStringLiteral(OMBRIX_TEST_HELPER_DIR) + "/" + name;
}

int runHelper(const QString& name, const QStringList& args, int timeoutMs, QString* output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(helperPath(name), args);
    if (!process.waitForStarted(5000))
        return -1;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(2000);
        return -1;
    }
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace ombrix::test
