#include "TestEnvironment.h"

#ifdef BRIMVEL_TEST_WIDGETS
#include <QApplication>
#else
#include <QGuiApplication>
#endif

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (!TestEnvironment::install())
        return 2;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef BRIMVEL_TEST_WIDGETS
    // What opens a Qt Widgets window (a file dialog) needs the application the program has.
    QApplication application(argc, argv);
#else
    QGuiApplication application(argc, argv);
#endif
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    TestEnvironment::remove();
    return result;
}
