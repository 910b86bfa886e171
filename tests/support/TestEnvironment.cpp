#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace ombrix::test {

namespace {

QString makeTempDir(const char* tag)
{
    // Owned for the life of the process; removed at exit.
    static std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/ombrix-test-" + tag + "-XXXXXX");
    dir->setAutoRemove(true);
    const QString path = dir->path();
    ::chmod(path.toLocal8Bit().constData(), 0700);
    dirs.push_back(std::move(dir));
    return path;
}

} // namespace

void enterTestWorld()
{
    if (!qEnvironmentVariableIsSet("GST_REGISTRY"))
        qputenv("GST_REGISTRY", OMBRIX_TEST_BINARY_DIR "/gst-registry.bin");
    if (qEnvironmentVariableIsSet("OMBRIX_TEST_WORLD"))
        return;
    qputenv("OMBRIX_TEST_WORLD", "1");
    qputenv("OMBRIX_IPC_PREFIX", QByteArray("t") + QByteArray::number(::getpid()) + "_");
    qputenv("OMBRIX_CONFIG_DIR", makeTempDir("config").toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", makeTempDir("runtime").toLocal8Bit());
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

QString freshConfigDir()
{
    const QString path = makeTempDir("config");
    qputenv("OMBRIX_CONFIG_DIR", path.toLocal8Bit());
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
