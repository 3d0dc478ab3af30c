/*
 * Sorts a path into a clutter kind by its lower-cased extension and by whether it is a folder.
 * Fixed extension lists are asked first; only a file they leave undecided goes to the MIME
 * database, where the type's own name and its ancestors' names are put to a fixed series of tests.
 * Answers by extension are kept in one map shared by all callers and reached only through
 * withLock. The remaining functions turn kinds into text and back through CaseName.
 */
#include "shared/ClutterKind.h"

#include "shared/CaseName.h"
#include "shared/Locked.h"
#include "shared/PathExtension.h"

#include <QHash>
#include <QMimeDatabase>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace {

const QSet<QString>& installerExtensions()
{
    // Built on the first call and kept until exit, so the returned reference stays valid; C++
    // guarantees a single build even when several threads arrive together.
    static const QSet<QString> extensions{QStringLiteral("dmg"), QStringLiteral("pkg"), QStringLiteral("mpkg"),
                                          QStringLiteral("iso"), QStringLiteral("xip")};
    return extensions;
}

const QSet<QString>& documentExtensions()
{
    static const QSet<QString> extensions{QStringLiteral("doc"),  QStringLiteral("docx"),    QStringLiteral("pages"),
                                          QStringLiteral("key"),  QStringLiteral("numbers"), QStringLiteral("xls"),
                                          QStringLiteral("xlsx"), QStringLiteral("ppt"),     QStringLiteral("pptx")};
    return extensions;
}

// Compared as whole names, not prefixes. A format that is not listed still counts when one of its
// ancestors is, as a gzip-compressed tar does through application/gzip.
const QSet<QString>& archiveTypes()
{
    static const QSet<QString> types{
        QStringLiteral("application/zip"),
        QStringLiteral("application/x-tar"),
        QStringLiteral("application/x-gtar"),
        QStringLiteral("application/x-ustar"),
        QStringLiteral("application/gzip"),
        QStringLiteral("application/x-gzip"),
        QStringLiteral("application/x-bzip"),
        QStringLiteral("application/x-bzip2"),
        QStringLiteral("application/bzip2"),
        QStringLiteral("application/x-xz"),
        QStringLiteral("application/x-lzma"),
        QStringLiteral("application/x-lzip"),
        QStringLiteral("application/x-lz4"),
        QStringLiteral("application/x-lzop"),
        QStringLiteral("application/x-lrzip"),
        QStringLiteral("application/zstd"),
        QStringLiteral("application/x-compress"),
        QStringLiteral("application/x-7z-compressed"),
        QStringLiteral("application/vnd.rar"),
        QStringLiteral("application/x-rar"),
        QStringLiteral("application/x-rar-compressed"),
        QStringLiteral("application/x-archive"),
        QStringLiteral("application/x-cpio"),
        QStringLiteral("application/x-lha"),
        QStringLiteral("application/x-lzh-compressed"),
        QStringLiteral("application/x-arj"),
        QStringLiteral("application/x-stuffit"),
        QStringLiteral("application/stuffit"),
        QStringLiteral("application/x-stuffitx"),
        QStringLiteral("application/vnd.ms-cab-compressed"),
        QStringLiteral("application/x-alz"),
        QStringLiteral("application/x-ace"),
        QStringLiteral("application/x-zoo"),
    };
    return types;
}

bool startsWithAny(const QString& name, std::initializer_list<QLatin1StringView> prefixes)
{
    for (const QLatin1StringView prefix : prefixes) {
        if (name.startsWith(prefix))
            return true;
    }
    return false;
}

bool isOfficeDocument(const QString& name)
{
    // A prefix ending in a dot takes in a whole family. One without a dot matches the plain name
    // and longer ones, so application/vnd.ms-excel also covers
    // application/vnd.ms-excel.sheet.macroEnabled.12.
    return startsWithAny(name, {QLatin1StringView("application/vnd.oasis.opendocument."),
                                QLatin1StringView("application/vnd.openxmlformats-officedocument."),
                                QLatin1StringView("application/vnd.ms-excel"),
                                QLatin1StringView("application/vnd.ms-powerpoint"),
                                QLatin1StringView("application/vnd.ms-word"),
                                QLatin1StringView("application/msword"),
                                QLatin1StringView("application/vnd.apple.keynote"),
                                QLatin1StringView("application/vnd.apple.pages"),
                                QLatin1StringView("application/vnd.apple.numbers")});
}

bool isOtherDocument(const QString& name)
{
    return name == QLatin1StringView("application/pdf") || name.startsWith(QLatin1StringView("text/"))
        || name.contains(QLatin1StringView("spreadsheet")) || name.contains(QLatin1StringView("presentation"));
}

// Each test runs over all the names before the next test starts, so the order of the tests
// decides, not how near an ancestor is.
ClutterKind kindOfType(const QMimeType& type)
{
    QStringList names = type.allAncestors();
    // The ancestors do not include the type itself, so its own name has to be added.
    names.prepend(type.name());
    const auto any = [&names](auto&& test) { return std::any_of(names.cbegin(), names.cend(), test); };
    // Must stay ahead of the archive test: the docx type inherits from application/zip and would
    // otherwise count as an archive.
    if (any(isOfficeDocument))
        return ClutterKind::document;
    if (any([](const QString& name) { return archiveTypes().contains(name); }))
        return ClutterKind::archive;
    if (any([](const QString& name) { return name.startsWith(QLatin1StringView("video/")); }))
        return ClutterKind::video;
    // Must stay ahead of the document test: an SVG image is XML and so inherits from text/plain,
    // which would make it a document.
    if (any([](const QString& name) { return name.startsWith(QLatin1StringView("image/")); }))
        return ClutterKind::image;
    if (any(isOtherDocument))
        return ClutterKind::document;
    return ClutterKind::other;
}

ClutterKind kindOfExtension(const QString& extension)
{
    if (extension.isEmpty())
        return ClutterKind::other;
    // Scans ask for the same few extensions again and again; the answers are kept,
    // up to a bound, since names seen in a scan are outside input.
    static Locked<QHash<QString, ClutterKind>> known;
    // The optional tells "not asked yet" from a stored answer of other, so unknown extensions are
    // remembered too.
    if (const auto cached = known.withLock([&](const QHash<QString, ClutterKind>& map) {
            const auto found = map.constFind(extension);
            return found == map.cend() ? std::optional<ClutterKind>() : std::optional<ClutterKind>(*found);
        }))
        return *cached;

    // Runs between the two withLock calls, not inside either. Two threads may therefore look up
    // the same extension at once, but both store the same answer.
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(QStringLiteral("x.") + extension);
    const ClutterKind kind = types.isEmpty() ? ClutterKind::other : kindOfType(types.constFirst());
    known.withLock([&](QHash<QString, ClutterKind>& map) {
        // The map stops growing at 4096 entries. Later extensions still get the right kind, but
        // are looked up each time.
        if (map.size() < 4096)
            map.insert(extension, kind);
    });
    return kind;
}

} // namespace

namespace ClutterKinds {

ClutterKind kind(QStringView path, bool isDirectory)
{
    const QString extension = PathExtension::lowercased(path);
    if (installerExtensions().contains(extension))
        return ClutterKind::installer;
    if (isDirectory && extension == QLatin1StringView("app"))
        return ClutterKind::installer;
    if (documentExtensions().contains(extension))
        return ClutterKind::document;
    // A folder has to stop here: the lookup below sees only the extension and would call a folder
    // named "old.zip" an archive.
    if (isDirectory)
        return ClutterKind::other;
    return kindOfExtension(extension);
}

// The text follows the case names, so renaming a case changes what is written here and what
// fromRawValue accepts.
QString rawValue(ClutterKind kind)
{
    return CaseName::of(kind);
}

std::optional<ClutterKind> fromRawValue(QStringView text)
{
    return CaseName::parse<ClutterKind>(text);
}

const QList<ClutterKind>& allCases()
{
    return CaseName::allCases<ClutterKind>();
}

} // namespace ClutterKinds
