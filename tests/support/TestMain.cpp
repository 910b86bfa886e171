// The main of every test binary: a private test world, then a Qt application object (tests
// that need an event loop use it), then GoogleTest.
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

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
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
