// A private world for each test process: its own IPC prefix (shared memory, mutexes, message
// bus), its own settings folder and runtime folder, so ctest can run binaries in parallel and a
// test never touches the user's real settings. Helper programs started by a test inherit it.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace ombrix::test {

// Sets OMBRIX_IPC_PREFIX, OMBRIX_CONFIG_DIR and XDG_RUNTIME_DIR to fresh values unless the
// process already runs inside a test world (a helper started by a test keeps its parent's), and
// points GStreamer at the registry of the build tree (an outside GST_REGISTRY still wins). The
// world's shared memory and folders go when the process ends (see support/PrivateWorld.h).
void enterTestWorld();

// Takes the test world away once every test of the program has run, passed or failed: the
// layers, audio rings and mutexes of the program and of every program it started, and its
// folders. Registered by the test main.
class WorldEnvironment : public ::testing::Environment {
public:
    void TearDown() override;
};

// Runs the event loop until condition() holds or timeoutMs pass; true when it held. condition()
// is called once a turn, so it may consume what it checks. Between turns the wait rests a
// millisecond: a wait that spun would take the core that the threads it waits for need (players,
// sound, the layer reader), and on a loaded machine their work came late.
template <typename Condition>
bool waitFor(Condition condition, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The deadline of waits for something a test caused: long enough for a loaded machine or a
// sanitizer build, well under ctest's time-out, so a lost event fails the test with its name.
constexpr int DefaultWaitMs = 30000;

// Runs the event loop until condition() holds; at the deadline it fails, naming what was awaited:
//     ASSERT_TRUE(waitUntil("the first frame on the layer", [&] { return reader.count() > 0; }));
template <typename Condition>
::testing::AssertionResult waitUntil(const char* what, Condition condition, int timeoutMs = DefaultWaitMs)
{
    if (waitFor(condition, timeoutMs))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "timed out after " << timeoutMs << " ms waiting for " << what;
}

// Guards a call that has no deadline of its own (a destructor that joins a thread, a modal
// loop): when the guarded scope has not ended within timeoutMs, the test program ends as a
// failure that says what was awaited, instead of hanging until ctest's time-out.
class Watchdog {
public:
    explicit Watchdog(std::string what, int timeoutMs = DefaultWaitMs);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

// Gives the current test world a fresh settings folder (for tests that need a clean registry),
// removed with the world. Returns its path. It names the playout's keyer and automation ports, ports
// of the world's own, so the programs of tests that run at once never meet; Empty leaves even those
// out, for a test of what a first start finds.
enum class ConfigDir { OwnPorts, Empty };
QString freshConfigDir(ConfigDir kind = ConfigDir::OwnPorts);

// Writes Bytes into the file Name of Folder (a test's temporary folder) and returns its path; a
// file that cannot be written fails the test.
QString writeTestFile(const QString& folder, const QString& name, const QByteArray& bytes);

// Full path of a helper program built from tests/<folder>/helpers/<name>.cpp.
QString helperPath(const QString& name);

// Runs a helper to completion (no shell) and returns its exit code; -1 when it could not start
// or did not finish within timeoutMs (it is then killed).
int runHelper(const QString& name, const QStringList& args, int timeoutMs = 20000, QString* output = nullptr);

} // namespace ombrix::test
