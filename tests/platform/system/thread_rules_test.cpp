// A program without windows (its application object is not a GUI one) has no window thread:
// neither thread rule fires in it, on the main thread or on another.
#include "platform/system/ThreadRules.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <thread>

TEST(ThreadRulesTest, AProgramWithoutWindowsHasNoWindowThread)
{
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    ASSERT_EQ(qobject_cast<QGuiApplication*>(QCoreApplication::instance()), nullptr);
    const auto both = [] {
        ombrix::checkWindowThread("window call");
        ombrix::checkNotWindowThread("waiting call");
        return ombrix::onWindowThread();
    };
    EXPECT_FALSE(both());
    bool onWorker = true;
    std::thread([&] { onWorker = both(); }).join();
    EXPECT_FALSE(onWorker);
}
