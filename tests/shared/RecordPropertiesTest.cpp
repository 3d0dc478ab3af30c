// Views read the records through their meta properties; an absent optional reads as
// an empty value, and computed values are there too.
#include "shared/CleanupCategory.h"
#include "shared/ClutterItem.h"
#include "shared/InstalledApp.h"
#include "shared/InstallerFile.h"
#include "shared/JunkCandidate.h"
#include "shared/OptimizeOperation.h"
#include "shared/ProjectArtifact.h"
#include "shared/StartupItem.h"

#include <QMetaProperty>

#include <gtest/gtest.h>

namespace {

// Looks a property up by name at run time, the way a view does, so a test also fails if a property
// is renamed or not declared. An unknown name gives an invalid QVariant.
template <typename Gadget>
QVariant read(const Gadget& gadget, const char* name)
{
    // The meta object comes from the type because a gadget, unlike a QObject, has no virtual
    // function to ask for it.
    const QMetaObject& meta = Gadget::staticMetaObject;
    const int index = meta.indexOfProperty(name);
    if (index < 0)
        return QVariant();
    // readOnGadget() takes an untyped pointer, so object and meta object must belong to the same
    // type; the template parameter ensures that.
    return meta.property(index).readOnGadget(&gadget);
}

TEST(RecordProperties, ReadableByViews)
{
    InstallerFile installer{.name = QStringLiteral("Setup.dmg"), .size = 5};
    // The extra minute puts the age clearly past three full days and still far from four, so the
    // text doesn't depend on how long the test takes.
    installer.modified = QDateTime::currentDateTimeUtc().addDays(-3).addSecs(-60);
    EXPECT_EQ(read(installer, "age").toString(), QStringLiteral("3 days ago"));
    EXPECT_EQ(read(installer, "size").toULongLong(), 5u);

    const JunkCandidate candidate{.displayName = QStringLiteral("a"), .bucket = JunkBucket::safe};
    // The enumeration arrives as its own type and not as a bare number.
    EXPECT_EQ(read(candidate, "bucket").value<JunkBucket>(), JunkBucket::safe);

    const CleanupCategory category{.name = QStringLiteral("Logs"), .items = {CleanupItem{.size = 3}}};
    EXPECT_EQ(read(category, "items").value<QList<CleanupItem>>().constFirst().size, 3u);

    OptimizeOperation operation;
    operation.status = OperationStatus::failed(QStringLiteral("No rights"));
    EXPECT_EQ(read(operation, "status").value<OperationStatus>().text(), QStringLiteral("No rights"));

    // The date is absent at first and must read as an invalid QDateTime. Once set, it must read as
    // the very same moment.
    ClutterItem clutter{.path = QStringLiteral("/a/b.zip"), .kind = ClutterKind::archive};
    EXPECT_FALSE(read(clutter, "lastOpened").toDateTime().isValid());
    clutter.lastOpened = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(read(clutter, "lastOpened").toDateTime(), *clutter.lastOpened);
    EXPECT_EQ(read(clutter, "id").toString(), clutter.path);

    // The total is computed from the app and its remnants, 10 + 5 = 15. No date of last use is
    // set, and such an app counts as unused.
    InstalledApp app{.size = 10, .remnants = {AppRemnant{.size = 5}}};
    EXPECT_EQ(read(app, "totalSize").toULongLong(), 15u);
    EXPECT_TRUE(read(app, "isUnused").toBool());

    // No program is set, so the path reads as empty, while the id is taken from the plist path.
    const StartupItem item{.plistPath = QStringLiteral("/p.plist")};
    EXPECT_EQ(read(item, "programPath").toString(), QString());
    EXPECT_EQ(read(item, "id").toString(), QStringLiteral("/p.plist"));

    const ProjectArtifact artifact{.artifactName = QStringLiteral("node_modules")};
    EXPECT_EQ(read(artifact, "artifactName").toString(), QStringLiteral("node_modules"));
}

} // namespace
