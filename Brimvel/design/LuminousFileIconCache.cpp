/*
 * Finds icons for paths and for kinds of file and remembers them in two locked tables. iconOf asks
 * resolve for the path's own icon and falls back to typeIcon, which looks up by content type and
 * ends at a drawn picture. The lookups go through the functions in m_deps, whose defaults are the
 * file-system and theme helpers below. They run outside the locks, so two threads may do the same
 * work, but the first result stored is the one both get.
 */
#include "design/LuminousFileIconCache.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// contentType returns this string and themeIconForType compares against it, so both must use the
// same constant.
const QString folderType = QStringLiteral("inode/directory");
const QString plainDataType = QStringLiteral("application/octet-stream");

// Without a desktop session Qt knows no icon theme; Adwaita (installed with the program)
// stands in, and backs up a desktop theme that lacks an icon.
void ensureIconTheme()
{
    // The static's initialiser runs once even when several threads arrive together, so the theme
    // settings aren't touched again by later lookups.
    static const bool done = [] {
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == u"hicolor")
            QIcon::setThemeName(QStringLiteral("Adwaita"));
        else
            QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        return true;
    }();
    Q_UNUSED(done);
}

QIcon themeIconForType(const QString& contentType)
{
    ensureIconTheme();
    if (contentType == folderType) {
        const QIcon folder = QIcon::fromTheme(QStringLiteral("folder"));
        return folder.isNull() ? LuminousFileIconCache::drawnFolderIcon() : folder;
    }
    const QMimeType mime = QMimeDatabase().mimeTypeForName(contentType);
    // The names go from the exact type to its generic family, then to a catch-all, and the drawn
    // document ends the chain, so the result is never null.
    QIcon icon = QIcon::fromTheme(mime.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(mime.genericIconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("application-x-generic"));
    return icon.isNull() ? LuminousFileIconCache::drawnDocumentIcon() : icon;
}

// An application bundle's own icon: the first .icns or .png in Contents/Resources that
// the image readers can decode.
std::optional<QIcon> bundleIcon(const QString& path)
{
    const QDir resources(path + QStringLiteral("/Contents/Resources"));
    const QStringList candidates =
        resources.entryList({QStringLiteral("AppIcon.icns"), QStringLiteral("*.icns"), QStringLiteral("*.png")},
                            QDir::Files, QDir::NoSort);
    for (const QString& name : candidates) {
        QImageReader reader(resources.filePath(name));
        const QImage image = reader.read();
        // A file the readers can't decode gives a null image, and the loop moves on to the next
        // candidate.
        if (!image.isNull())
            return QIcon(QPixmap::fromImage(image));
    }
    return std::nullopt;
}

QIcon workspaceIconForFile(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir()) {
        // A bundle is a directory, so it has to be recognised before the plain folder case, which
        // would otherwise give it a folder icon.
        if (info.suffix().compare(u"app", Qt::CaseInsensitive) == 0) {
            if (const auto icon = bundleIcon(path))
                return *icon;
            // This branch asks the theme directly instead of through themeIconForType, so it must
            // set the theme up itself.
            ensureIconTheme();
            const QIcon application = QIcon::fromTheme(QStringLiteral("application-x-executable"));
            return application.isNull() ? LuminousFileIconCache::drawnDocumentIcon() : application;
        }
        return themeIconForType(folderType);
    }
    // By the name alone: a file's content is read by no icon lookup, on the window's thread,
    // through whatever link the name is.
    return themeIconForType(QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension).name());
}

// Paints on a transparent 256 by 256 canvas with fixed coordinates; a change of size would need
// all of them scaled.
QIcon drawnIcon(bool folder)
{
    constexpr int size = 256;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (folder) {
        QPainterPath tab;
        tab.addRoundedRect(QRectF(24, 52, 96, 48), 12, 12);
        painter.fillPath(tab, QColor(86, 142, 214));
        QPainterPath body;
        // Painted after the tab and from y = 76, so the body covers the tab's lower part, which
        // reaches down to 100, and only the top 24 pixels show.
        body.addRoundedRect(QRectF(24, 76, 208, 140), 16, 16);
        QLinearGradient gradient(0, 76, 0, 216);
        gradient.setColorAt(0, QColor(120, 176, 240));
        gradient.setColorAt(1, QColor(78, 132, 206));
        painter.fillPath(body, gradient);
    } else {
        QPainterPath sheet;
        sheet.moveTo(60, 20);
        sheet.lineTo(156, 20);
        sheet.lineTo(204, 68);
        sheet.lineTo(204, 224);
        sheet.quadTo(204, 236, 192, 236);
        sheet.lineTo(64, 236);
        sheet.quadTo(52, 236, 52, 224);
        sheet.lineTo(52, 32);
        sheet.quadTo(52, 20, 60, 20);
        painter.fillPath(sheet, QColor(244, 246, 250));
        painter.setPen(QPen(QColor(180, 186, 200), 4));
        painter.drawPath(sheet);
        // Filled after the outline, so the folded corner lies over the sheet's slanted edge.
        QPainterPath fold;
        fold.moveTo(156, 20);
        fold.lineTo(156, 68);
        fold.lineTo(204, 68);
        fold.closeSubpath();
        painter.fillPath(fold, QColor(208, 214, 226));
        painter.setPen(QPen(QColor(190, 196, 210), 8, Qt::SolidLine, Qt::RoundCap));
        // Gives four text lines, at y = 112, 138, 164 and 190.
        for (int y = 112; y <= 192; y += 26)
            painter.drawLine(84, y, 172, y);
    }
    return QIcon(pixmap);
}

} // namespace

LuminousFileIconCache::LuminousFileIconCache(Deps deps) : m_deps(std::move(deps))
{
    // Each function left empty gets its default separately, so a caller can replace just one of
    // them.
    if (!m_deps.exists)
        m_deps.exists = [](const QString& path) { return QFileInfo::exists(path); };
    if (!m_deps.iconForFile)
        m_deps.iconForFile = &workspaceIconForFile;
    if (!m_deps.iconForType)
        m_deps.iconForType = &themeIconForType;
}

LuminousFileIconCache& LuminousFileIconCache::shared()
{
    static LuminousFileIconCache cache;
    return cache;
}

std::shared_ptr<const LuminousFileIconCache::Entry> LuminousFileIconCache::resolve(const QString& path)
{
    // A path not yet in the table yields a null pointer, while a missing file has an entry without
    // an image; a known missing file therefore counts as a hit and isn't checked again, even if it
    // appears later.
    if (auto hit = m_entries.withLock([&](auto& entries) { return entries.value(path); }))
        return hit;
    // Filled completely before it goes into the table, where it is only shared as const.
    auto entry = std::make_shared<Entry>();
    if (m_deps.exists(path))
        entry->image = m_deps.iconForFile(path);
    return m_entries.withLock([&](auto& entries) {
        // Another thread may have filled it meanwhile; the first entry stays.
        auto existing = entries.value(path);
        if (existing)
            return existing;
        entries.insert(path, entry);
        return std::shared_ptr<const Entry>(entry);
    });
}

QIcon LuminousFileIconCache::typeIcon(const QString& extension, bool isDirectory)
{
    const QString key = typeKey(extension, isDirectory);
    // A null icon means not cached yet. That works because nulls are replaced by a drawn picture
    // before they are stored.
    if (auto hit = m_typeIcons.withLock([&](auto& icons) { return icons.value(key); }); !hit.isNull())
        return hit;
    QIcon icon = m_deps.iconForType(contentType(extension, isDirectory));
    if (icon.isNull())
        icon = isDirectory ? drawnFolderIcon() : drawnDocumentIcon();
    return m_typeIcons.withLock([&](auto& icons) {
        // If another thread stored an icon for this key during the lookup, that one is kept and
        // returned.
        if (!icons.contains(key))
            icons.insert(key, icon);
        return icons.value(key);
    });
}

QIcon LuminousFileIconCache::iconOf(const QString& path, bool isDirectory)
{
    const auto entry = resolve(path);
    // An existing file whose lookup gave a null icon is treated like a missing one and gets the
    // icon of its kind.
    if (entry->image && !entry->image->isNull())
        return *entry->image;
    return typeIcon(isDirectory ? QString() : extensionOf(path), isDirectory);
}

QString LuminousFileIconCache::typeKey(const QString& extension, bool isDirectory)
{
    // A slash can't occur in what extensionOf returns, so the directory key never collides with a
    // file's; "PDF" and "pdf" share one entry, and files without an extension share the empty key.
    return isDirectory ? QStringLiteral("/") : extension.toLower();
}

QString LuminousFileIconCache::extensionOf(const QString& path)
{
    // Cutting to the last component first keeps dots in folder names out: "/a.b/file" gives
    // nothing, "/a/x.tar.gz" gives "gz" and "/a/.profile" gives "profile". A path that ends in a
    // slash has an empty last component.
    const QString name = path.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

QString LuminousFileIconCache::contentType(const QString& extension, bool isDirectory)
{
    if (isDirectory)
        return folderType;
    if (extension.isEmpty())
        return plainDataType;
    // The MIME patterns match whole file names, so the extension is attached to a made-up one; no
    // such file has to exist. An unknown extension gives an empty list.
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(QStringLiteral("file.") + extension);
    return types.isEmpty() ? plainDataType : types.first().name();
}

QIcon LuminousFileIconCache::drawnDocumentIcon()
{
    // Drawn on the first call and then reused; it paints on a QPixmap, so the GUI application must
    // exist by then.
    static const QIcon icon = drawnIcon(false);
    return icon;
}

QIcon LuminousFileIconCache::drawnFolderIcon()
{
    static const QIcon icon = drawnIcon(true);
    return icon;
}
