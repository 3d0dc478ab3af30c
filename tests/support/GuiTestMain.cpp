#include "ChildSteps.h"
#include "TestEnvironment.h"

#ifdef BRIMVEL_TEST_WIDGETS
#include <QApplication>
#else
#include <QGuiApplication>
#endif

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // A step of a test in a child process runs in the environment its parent made, with
    // the application the tests have.
    const bool child = ChildSteps::isChild(argc, argv);
    if (!child && !TestEnvironment::install())
        return 2;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef BRIMVEL_TEST_WIDGETS
    // What opens a Qt Widgets window (a file dialog) needs the application the program has.
    QApplication application(argc, argv);
#else
    QGuiApplication application(argc, argv);
#endif
    if (const std::optional<int> code = ChildSteps::runIfChild(argc, argv))
        return *code;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
