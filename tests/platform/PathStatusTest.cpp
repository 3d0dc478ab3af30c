/*
 * Checks path lookups against real files in a temporary folder: which error number a lookup gives,
 * and which paths count as executable.
 */
#include "platform/PathStatus.h"

#include "FixtureFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(PathStatusTest, StatErrorNamesWhyALookupFails)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("file"));
    ASSERT_TRUE(FixtureFiles::write(file, "x"));
    EXPECT_EQ(PathStatus::statError(file), 0);
    EXPECT_EQ(PathStatus::statError(dir.filePath(QStringLiteral("missing"))), PathStatus::noSuchFile());
    // The parent is a plain file, so this is not a plain "no such file" and the test asks just for
    // some error.
    EXPECT_NE(PathStatus::statError(file + QStringLiteral("/below")), 0);
    // Handed to a C call as it is, this path would end at the NUL and find the existing file.
    EXPECT_EQ(PathStatus::statError(file + QChar(u'\0')), PathStatus::noSuchFile());
}

TEST(PathStatusTest, OnlyARegularFileWithARunBitIsExecutable)
{
    QTemporaryDir dir;
    const QString tool = dir.filePath(QStringLiteral("tool"));
    const QString text = dir.filePath(QStringLiteral("text"));
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(FixtureFiles::write(tool, "#!/bin/sh\n"));
    ASSERT_TRUE(FixtureFiles::write(text, "plain"));
    ASSERT_TRUE(QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ASSERT_TRUE(QFile::setPermissions(text, QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_TRUE(QFile::link(tool, link));

    EXPECT_TRUE(PathStatus::isExecutableFile(tool));
    EXPECT_TRUE(PathStatus::isExecutableFile(link));
    EXPECT_FALSE(PathStatus::isExecutableFile(text));
    // A folder normally has execute bits too, so the bit alone must not decide.
    EXPECT_FALSE(PathStatus::isExecutableFile(dir.path()));
    EXPECT_FALSE(PathStatus::isExecutableFile(dir.filePath(QStringLiteral("missing"))));
}

} // namespace
