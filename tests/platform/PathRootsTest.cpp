/*
 * Checks how PathRoots joins paths to its home, system and temporary roots, and where those roots
 * come from. The first tests use values of their own; the later ones change the process-wide
 * current roots and the environment, and put both back at the end.
 */
#include "platform/PathRoots.h"

#include <QDir>

#include <gtest/gtest.h>

TEST(PathRoots, BuildsPathsUnderFakeRoots)
{
    const PathRoots roots{QStringLiteral("/fake/home"), QStringLiteral("/fake/root"), QStringLiteral("/fake/tmp")};
    EXPECT_EQ(roots.inHome(u"Library/Caches"), QStringLiteral("/fake/home/Library/Caches"));
    // A leading slash makes no difference below home.
    EXPECT_EQ(roots.inHome(u"/Library/Caches"), QStringLiteral("/fake/home/Library/Caches"));
    EXPECT_EQ(roots.system(u"/Library/LaunchDaemons"), QStringLiteral("/fake/root/Library/LaunchDaemons"));
    EXPECT_EQ(roots.applicationSupport(), QStringLiteral("/fake/home/Library/Application Support/Brimvel"));
    EXPECT_EQ(roots.inTemp(u"x.sh"), QStringLiteral("/fake/tmp/x.sh"));
}

TEST(PathRoots, RealRootLeavesSystemPathsAlone)
{
    // An empty root stands for the real system, so system() returns its path unchanged.
    const PathRoots roots{QStringLiteral("/home/u"), QString(), QStringLiteral("/tmp")};
    EXPECT_EQ(roots.system(u"/Applications"), QStringLiteral("/Applications"));
    EXPECT_EQ(roots.logs(), QStringLiteral("/home/u/Library/Logs/Brimvel"));
}

TEST(PathRoots, CurrentCanBeReplacedAndStripsTrailingSlashes)
{
    const PathRoots before = PathRoots::current();
    EXPECT_EQ(before.home, QDir::homePath());
    PathRoots::setCurrent({QStringLiteral("/x/home/"), QStringLiteral("/x/root/"), QStringLiteral("/x/tmp/")});
    EXPECT_EQ(PathRoots::current().home, QStringLiteral("/x/home"));
    EXPECT_EQ(PathRoots::current().system(u"/Volumes"), QStringLiteral("/x/root/Volumes"));
    // Other tests in this process see the same current roots. The checks above are EXPECT, which
    // goes on after a failure, so this line is still reached.
    PathRoots::setCurrent(before);
}

TEST(PathRoots, EnvironmentCanPointSystemPathsAtAFixtureTree)
{
    const QByteArray saved = qgetenv("BRIMVEL_ROOT");
    // qgetenv() gives an empty array both for an unset and for an empty variable, so whether it
    // was set is kept apart.
    const bool wasSet = qEnvironmentVariableIsSet("BRIMVEL_ROOT");

    qputenv("BRIMVEL_ROOT", "/fixture/mac/");
    EXPECT_EQ(PathRoots::fromEnvironment().system(u"/Applications"), QStringLiteral("/fixture/mac/Applications"));
    // Only an absolute folder counts; "/" is the real root.
    qputenv("BRIMVEL_ROOT", "fixture/mac");
    // The relative value is ignored as a whole, not resolved against the working folder.
    EXPECT_EQ(PathRoots::fromEnvironment().system(u"/Applications"), QStringLiteral("/Applications"));
    qputenv("BRIMVEL_ROOT", "/");
    EXPECT_EQ(PathRoots::fromEnvironment().root, QString());
    qunsetenv("BRIMVEL_ROOT");
    EXPECT_EQ(PathRoots::fromEnvironment().root, QString());

    // The variable has just been unset, so there is something to restore only if it was set
    // before.
    if (wasSet)
        qputenv("BRIMVEL_ROOT", saved);
}
