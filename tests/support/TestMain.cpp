// The main of every test binary: a private test world, taken away again after the last test,
// then a Qt application object (tests that need an event loop use it), then GoogleTest.
#include "support/BusyCores.h"
#include "support/HangWatch.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <optional>

#ifdef OMBRIX_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
#ifdef OMBRIX_TEST_GUI
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    ombrix::test::enterTestWorld();
    ::testing::AddGlobalTestEnvironment(new ombrix::test::WorldEnvironment);
    // Owned by GoogleTest from here on.
    ::testing::UnitTest::GetInstance()->listeners().Append(
        new ombrix::test::HangWatch(ombrix::test::HangWatch::ConfiguredLimit()));
    TestApplication app(argc, argv);
    // OMBRIX_TEST_BUSY_CORES=1 runs the whole binary with every core kept busy, as a build beside
    // it would: the on-air tests run once that way too (see tests/air/CMakeLists.txt).
    std::optional<ombrix::test::BusyCores> load;
    if (qEnvironmentVariableIntValue("OMBRIX_TEST_BUSY_CORES") == 1)
        load.emplace();
    return RUN_ALL_TESTS();
}
