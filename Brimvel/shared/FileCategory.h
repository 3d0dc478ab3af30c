#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringView>

#include <optional>

// The category of a file in the disk map's legend. The raw value is the case name.
namespace FileCategoryType {
Q_NAMESPACE
enum class FileCategory {
    media,
    code,
    documents,
    system,
    archive,
    other,
};
Q_ENUM_NS(FileCategory)
} // namespace FileCategoryType

using FileCategoryType::FileCategory;

namespace FileCategories {

// The category of a file name or path by its lower-cased last extension, from a
// fixed table (independent of ClutterKind's: "pkg" is an archive here); an unknown
// or empty extension gives `other`. Callers decide folders themselves.
FileCategory from(QStringView name);

QString rawValue(FileCategory category);
std::optional<FileCategory> fromRawValue(QStringView text);
const QList<FileCategory>& allCases();

} // namespace FileCategories
