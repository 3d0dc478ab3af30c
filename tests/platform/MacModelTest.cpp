/*
 * Writes sample contents to a temporary file and checks which model name MacModel::hwModel() reads
 * from it, or that it gives nullopt when the file holds no name or cannot be read.
 */
#include "platform/MacModel.h"

#include "FixtureFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct ModelCase {
    const char* name;
    QByteArray content;
    std::optional<QString> model;
};

void PrintTo(const ModelCase& value, std::ostream* out)
{
    *out << value.name;
}

class MacModelFile : public testing::TestWithParam<ModelCase> {};

TEST_P(MacModelFile, ReadsTheProductName)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.path() + QStringLiteral("/product_name");
    ASSERT_TRUE(FixtureFiles::write(file, GetParam().content));
    EXPECT_EQ(MacModel::hwModel(file), GetParam().model);
}

// The NUL case passes its length, 10 characters + 1 NUL + 4 of junk = 15, because a QByteArray
// made from a plain C string would end at the NUL and leave nothing to cut. Empty and blank files
// can be read, yet must give nullopt rather than an empty name.
INSTANTIATE_TEST_SUITE_P(
    Table, MacModelFile,
    testing::Values(ModelCase{"identifier", "MacBookPro18,3", QStringLiteral("MacBookPro18,3")},
                    ModelCase{"line end dropped", "ThinkPad X1 Carbon Gen 9\n", QStringLiteral("ThinkPad X1 Carbon Gen 9")},
                    ModelCase{"text up to the first NUL", QByteArray("Macmini9,1\0junk", 15), QStringLiteral("Macmini9,1")},
                    ModelCase{"empty", "", std::nullopt}, ModelCase{"blank line", "  \n", std::nullopt}));

TEST(MacModel, UnreadableFileGivesNothing)
{
    EXPECT_FALSE(MacModel::hwModel(QStringLiteral("/nonexistent/product_name")).has_value());
}

} // namespace
