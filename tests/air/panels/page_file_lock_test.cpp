// The per-file lock: two spellings of one file exclude each other, other files do not wait.
#include "air/panels/PageFileLock.h"

#include <QDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(PageFileLock, OneFileOneHolder)
{
    const QString file = QDir::temp().filePath(QStringLiteral("lock-test/page.pgw"));
    const QString sameFile = QDir::temp().filePath(QStringLiteral("lock-test/./sub/../page.pgw"));
    std::atomic<bool> entered { false };
    std::future<void> other;
    {
        const PageFileLock held(file);
        // Another file is free at once.
        auto free = std::async(std::launch::async, [] { PageFileLock lock(QStringLiteral("/tmp/another.pgw")); });
        EXPECT_EQ(free.wait_for(5s), std::future_status::ready);

        other = std::async(std::launch::async, [&] {
            const PageFileLock lock(sameFile);
            entered = true;
        });
        EXPECT_EQ(other.wait_for(100ms), std::future_status::timeout);
        EXPECT_FALSE(entered);
    }
    EXPECT_EQ(other.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(entered);
}

} // namespace
