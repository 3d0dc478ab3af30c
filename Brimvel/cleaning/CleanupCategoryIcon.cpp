/*
 * Finds a category's picture by hash lookup, with one fallback picture for names that have no row.
 */
#include "cleaning/CleanupCategoryIcon.h"

#include "cleaning/JunkCategoryNames.h"

#include <QHash>

namespace CleanupCategoryIcon {

LuminousAsset asset(const QString& categoryName)
{
    using namespace JunkCategoryNames;
    // Filled once, at the first call, and only read after that; C++ runs the filling once even
    // when several threads call together.
    static const QHash<QString, LuminousAsset> assets{
        {systemCaches, LuminousAsset::iconCache},      {userCaches, LuminousAsset::iconCache},
        {npmAndYarnCache, LuminousAsset::iconCache},   {homebrewCache, LuminousAsset::iconCache},
        {cocoaPodsCache, LuminousAsset::iconCache},    {systemLogs, LuminousAsset::iconLog},
        {xcodeDerivedData, LuminousAsset::iconHammer}, {xcodeArchives, LuminousAsset::iconArchive},
        {temporaryFiles, LuminousAsset::iconArchive},  {documentVersions, LuminousAsset::iconArchive},
        {trash, LuminousAsset::iconTrash},             {mailDownloads, LuminousAsset::iconMail},
        {mailAttachments, LuminousAsset::iconMail},    {browserData, LuminousAsset::iconGlobe},
        {languagePacks, LuminousAsset::iconGlobe},     {iPhoneBackups, LuminousAsset::iconPhone},
        {iOSDeviceSupport, LuminousAsset::iconPhone},  {mediaCaches, LuminousAsset::iconMedia},
    };
    // A category without a row above is no error: it quietly shows the cache picture.
    return assets.value(categoryName, LuminousAsset::iconCache);
}

} // namespace CleanupCategoryIcon
