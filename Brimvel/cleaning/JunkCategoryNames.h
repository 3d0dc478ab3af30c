#pragma once

#include <QString>

// The names of the junk categories, which are also their keys everywhere: the
// classifier's sets, the home piles, the category artwork. Compared exactly.
namespace JunkCategoryNames {

inline const QString systemCaches = QStringLiteral("System Caches");
inline const QString userCaches = QStringLiteral("User Caches");
inline const QString browserData = QStringLiteral("Browser Data");
inline const QString xcodeDerivedData = QStringLiteral("Xcode DerivedData");
inline const QString npmAndYarnCache = QStringLiteral("npm & yarn Cache");
inline const QString systemLogs = QStringLiteral("System Logs");
inline const QString mailDownloads = QStringLiteral("Mail Downloads");
inline const QString trash = QStringLiteral("Trash");
inline const QString homebrewCache = QStringLiteral("Homebrew Cache");
inline const QString temporaryFiles = QStringLiteral("Temporary Files");
inline const QString xcodeArchives = QStringLiteral("Xcode Archives");
inline const QString cocoaPodsCache = QStringLiteral("CocoaPods Cache");
inline const QString mediaCaches = QStringLiteral("Media Caches");
inline const QString iPhoneBackups = QStringLiteral("iPhone Backups");
inline const QString mailAttachments = QStringLiteral("Mail Attachments");
inline const QString documentVersions = QStringLiteral("Document Versions");
inline const QString iOSDeviceSupport = QStringLiteral("iOS Device Support");
inline const QString languagePacks = QStringLiteral("Language Packs");

// Not a row of the table: the home core's name for installer files.
inline const QString installers = QStringLiteral("Installers");

} // namespace JunkCategoryNames
