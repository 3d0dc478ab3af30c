#include "ChildSteps.h"
#include "TestEnvironment.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // A step of a test in a child process runs in the environment its parent made.
    if (const std::optional<int> code = ChildSteps::runIfChild(argc, argv))
        return *code;
    if (!TestEnvironment::install())
        return 2;
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
