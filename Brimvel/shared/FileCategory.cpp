/*
 * Sorts file names into legend categories by looking up their extension in a hash built once from
 * a small constant table. The table is written as rows of blank-separated text, split on the first
 * lookup and then shared by later calls. Conversions between a category and its text go to
 * CaseName instead and never touch the table.
 */
#include "shared/FileCategory.h"

#include "shared/CaseName.h"
#include "shared/PathExtension.h"

#include <QHash>
#include <QStringList>

#include <array>

namespace {

// The legend's table; each row's extensions separated by blanks.
struct Row {
    FileCategory category;
    const char* extensions;
};

// Extensions must be in lower case and without a dot, as the lookup key is. A literal continued on
// the next line needs its trailing blank, or "ogg" and "m4a" would join into one entry.
constexpr std::array<Row, 5> rows{{
    {FileCategory::media, "jpg jpeg png gif bmp tiff webp heic svg mp4 mov avi mkv wmv flv m4v mp3 aac wav flac ogg "
                          "m4a aiff"},
    {FileCategory::code, "swift h m c cpp py js ts go rs java kt rb php html css scss json xml yaml yml toml sh bash "
                         "sql r lua"},
    {FileCategory::documents, "pdf doc docx xls xlsx ppt pptx txt rtf csv md pages numbers keynote"},
    {FileCategory::system, "plist dylib so framework kext log crash ds_store localstorage db sqlite sqlite3"},
    {FileCategory::archive, "zip tar gz bz2 xz 7z rar dmg iso pkg"},
}};

const QHash<QString, FileCategory>& extensionTable()
{
    static const QHash<QString, FileCategory> table = [] {
        QHash<QString, FileCategory> map;
        for (const Row& row : rows) {
            const QStringList extensions = QString::fromLatin1(row.extensions).split(u' ', Qt::SkipEmptyParts);
            // An insert replaces an earlier entry, so an extension listed in two rows would take
            // the later row's category.
            for (const QString& extension : extensions)
                map.insert(extension, row.category);
        }
        return map;
    }();
    return table;
}

} // namespace

namespace FileCategories {

FileCategory from(QStringView name)
{
    // "a.tar.gz" is looked up as "gz" and gives archive.
    return extensionTable().value(PathExtension::lowercased(name), FileCategory::other);
}

QString rawValue(FileCategory category)
{
    return CaseName::of(category);
}

std::optional<FileCategory> fromRawValue(QStringView text)
{
    return CaseName::parse<FileCategory>(text);
}

const QList<FileCategory>& allCases()
{
    return CaseName::allCases<FileCategory>();
}

} // namespace FileCategories
