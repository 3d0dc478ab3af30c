#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringView>

#include <optional>

// The kind of a clutter item. The raw value is the case name; the case order is the
// order of the Clutter room's kind groups.
namespace ClutterKindType {
Q_NAMESPACE
enum class ClutterKind {
    installer,
    archive,
    video,
    image,
    document,
    other,
};
Q_ENUM_NS(ClutterKind)
} // namespace ClutterKindType

using ClutterKindType::ClutterKind;

namespace ClutterKinds {

// The kind of a file or folder, from the lower-cased extension of its path:
// 1. "dmg", "pkg", "mpkg", "iso", "xip": installer (files and folders alike).
// 2. A folder with the extension "app": installer (an application bundle).
// 3. "doc", "docx", "pages", "key", "numbers", "xls", "xlsx", "ppt", "pptx": document
//    (folders too, so document packages count).
// 4. Any other folder: other.
// 5. Any other file goes by the MIME type the system's shared MIME database gives its
//    extension (QMimeDatabase, matched on a name made of the extension alone). No type:
//    other. Otherwise, with "the type" meaning the type or any type it inherits from:
//    - office documents (OpenDocument, Office Open XML, Microsoft Office, iWork), which
//      are zip containers of a document: document;
//    - an archive or compressed format (zip, tar, gzip, bzip2, xz, lzma, lzip, lz4,
//      lzop, zstd, compress, 7-Zip, RAR, ar, cpio, LHA, ARJ, StuffIt, cabinet, ALZ,
//      ACE, zoo; compressed tars and zip-based formats such as jar follow by
//      inheritance): archive;
//    - video/*: video;
//    - image/*: image;
//    - application/pdf, any spreadsheet or presentation type, text/*: document;
//    - anything else (audio, executables, …): other.
// This stands in for the platform's uniform types (archive, movie, image, PDF,
// presentation, spreadsheet, text); which extensions are known depends on the MIME
// database installed. Safe to call from any thread.
ClutterKind kind(QStringView path, bool isDirectory);

QString rawValue(ClutterKind kind);
std::optional<ClutterKind> fromRawValue(QStringView text);
const QList<ClutterKind>& allCases();

} // namespace ClutterKinds
