#include "shared/AllocatedSize.h"

#include "FixtureFiles.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// original and second-name are one file; other is another file; link is a symbolic
// link to original; missing does not exist.
class AllocatedSizeTree : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(FixtureFiles::write(path("original"), 10));
        ASSERT_TRUE(FixtureFiles::makeHardLink(path("original"), path("second-name")));
        ASSERT_TRUE(FixtureFiles::write(path("other"), 10));
        ASSERT_TRUE(QFile::link(path("original"), path("link")));
    }
    QString path(const char* name) const { return m_dir.path() + u'/' + QString::fromUtf8(name); }

    QTemporaryDir m_dir;
};

TEST_F(AllocatedSizeTree, FileIDIsTheItemsOwnIdentity)
{
    const auto original = AllocatedSize::fileID(path("original"));
    ASSERT_TRUE(original.has_value());
    EXPECT_EQ(AllocatedSize::fileID(path("second-name")), original);
    EXPECT_NE(AllocatedSize::fileID(path("other")), original);
    const auto link = AllocatedSize::fileID(path("link"));
    ASSERT_TRUE(link.has_value());
    EXPECT_NE(*link, *original);  // the link itself, not its target
    EXPECT_FALSE(AllocatedSize::fileID(path("missing")).has_value());
    EXPECT_FALSE(AllocatedSize::fileID(QString()).has_value());
}

struct UniqueCase {
    const char* name;
    std::vector<std::pair<const char*, quint64>> pairs;  // names under the fixture folder
    quint64 total;
};

void PrintTo(const UniqueCase& value, std::ostream* out)
{
    *out << value.name;
}

class AllocatedSizeUnique : public AllocatedSizeTree, public testing::WithParamInterface<UniqueCase> {};

TEST_P(AllocatedSizeUnique, CountsEachFileOnceWithItsFirstSize)
{
    QList<std::pair<QString, quint64>> pairs;
    for (const auto& [name, size] : GetParam().pairs)
        pairs.append({path(name), size});
    EXPECT_EQ(AllocatedSize::uniqueBytes(pairs), GetParam().total);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AllocatedSizeUnique,
    testing::Values(UniqueCase{"empty list", {}, 0},
                    UniqueCase{"two names of one file", {{"original", 100}, {"second-name", 999}}, 100},
                    UniqueCase{"same path twice", {{"other", 7}, {"other", 8}}, 7},
                    UniqueCase{"different files", {{"original", 5}, {"other", 6}}, 11},
                    UniqueCase{"a link and its target", {{"link", 1}, {"original", 2}}, 3},
                    UniqueCase{"unreadable path twice", {{"missing", 40}, {"missing", 50}}, 40},
                    UniqueCase{"two unreadable paths", {{"missing", 40}, {"missing-too", 50}}, 90},
                    UniqueCase{"everything",
                               {{"missing", 1}, {"second-name", 2}, {"other", 4}, {"original", 8}, {"link", 16},
                                {"missing", 32}},
                               23}));

TEST_F(AllocatedSizeTree, LongListsGiveTheSameTotalAsShortOnes)
{
    // Long enough to be looked up on several threads; every key comes back many times,
    // with a different size each time, so only the first occurrence may count.
    const char* names[] = {"original", "second-name", "other", "link", "missing", "missing-too"};
    QList<std::pair<QString, quint64>> pairs;
    QHash<QString, quint64> firstSize;
    for (quint64 i = 0; i < 20'000; ++i) {
        const QString name = path(names[(i * 7) % 6]);
        pairs.append({name, i + 1});
        firstSize.insert(name, firstSize.value(name, i + 1));
    }
    // original and second-name are one file: whichever came first counts.
    const quint64 hardLinked = std::min(firstSize[path("original")], firstSize[path("second-name")]);
    const quint64 expected = hardLinked + firstSize[path("other")] + firstSize[path("link")]
                             + firstSize[path("missing")] + firstSize[path("missing-too")];
    EXPECT_EQ(AllocatedSize::uniqueBytes(pairs), expected);
}

} // namespace
