#include "uninstall/AppsFormat.h"

#include "platform/PathRoots.h"
#include "shared/ByteCount.h"
#include "shared/DisplayText.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("AppsFormat", text);
}

} // namespace

namespace AppsFormat {

QString selection(const std::optional<InstalledApp>& app)
{
    if (!app)
        return tr("No app selected");
    return tr("1 app selected · ") + ByteCount::fileStyle(app->totalSize());
}

QString detail(const InstalledApp& app, const QLocale& locale)
{
    const QString used = app.lastOpened
                             ? tr("Last opened ") + DisplayText::abbreviatedDate(app.lastOpened->toLocalTime().date(), locale)
                             : tr("Never opened");
    return ByteCount::fileStyle(app.size) + QStringLiteral(" · ") + used;
}

QString withFolder(const QString& detail, const QString& folder)
{
    return detail + QStringLiteral(" · ") + tr("in %1").arg(folder);
}

QString shownFolder(const InstalledApp& app, const QString& home)
{
    const PathRoots roots{home, PathRoots::current().root, QString()};
    return DisplayText::path(app.path, roots).section(u'/', 0, -2);
}

QString folderApart(const InstalledApp& app, const QList<InstalledApp>& apps, const QString& home)
{
    const QString name = app.name.toCaseFolded();
    const bool shared = std::any_of(apps.cbegin(), apps.cend(), [&](const InstalledApp& other) {
        return other.id != app.id && other.name.toCaseFolded() == name;
    });
    return shared ? shownFolder(app, home) : QString();
}

QString named(const InstalledApp& app, const QString& folder)
{
    const QString name = u'"' + app.name + u'"';
    return folder.isEmpty() ? name : tr("%1 in %2").arg(name, folder);
}

namespace {

// The application and its leftovers as the sentences name them: "Name" and 2 related
// items; the application alone when it has none.
QString withLeftovers(const InstalledApp& app, const QString& folder)
{
    const QString name = named(app, folder);
    if (app.remnants.isEmpty())
        return name;
    const QString related = DisplayText::counted(app.remnants.size(), tr("%1 related item"), tr("%1 related items"));
    return tr("%1 and %2").arg(name, related);
}

} // namespace

QString confirmation(const InstalledApp& app, const QString& folder)
{
    return tr("This will move %1 (%2) to Trash.").arg(withLeftovers(app, folder), ByteCount::fileStyle(app.totalSize()));
}

QString result(const InstalledApp& app, const QString& folder)
{
    return tr("Moved %1 (%2) to Trash.").arg(withLeftovers(app, folder), ByteCount::fileStyle(app.totalSize()));
}

QString installedCount(qsizetype count)
{
    return DisplayText::counted(count, tr("%1 app installed"), tr("%1 apps installed"));
}

} // namespace AppsFormat

namespace AppsRemnantIcon {

LuminousAsset asset(const QString& remnantType)
{
    static const QHash<QString, LuminousAsset> table{
        {QStringLiteral("Cache"), LuminousAsset::iconCache},
        {QStringLiteral("Support"), LuminousAsset::iconCache},
        {QStringLiteral("System Support"), LuminousAsset::iconCache},
        {QStringLiteral("Container"), LuminousAsset::iconCache},
        {QStringLiteral("Group Container"), LuminousAsset::iconCache},
        {QStringLiteral("Preferences"), LuminousAsset::iconLog},
        {QStringLiteral("Logs"), LuminousAsset::iconLog},
        {QStringLiteral("Saved State"), LuminousAsset::iconArchive},
        {QStringLiteral("HTTP Storage"), LuminousAsset::iconGlobe},
        {QStringLiteral("WebKit"), LuminousAsset::iconGlobe},
        {QStringLiteral("Launch Agent"), LuminousAsset::iconStartup},
        {QStringLiteral("Launch Daemon"), LuminousAsset::iconStartup},
    };
    return table.value(remnantType, LuminousAsset::iconCache);
}

} // namespace AppsRemnantIcon

namespace AppsFilters {

QList<InstalledApp> apply(AppsFilter filter, const QList<InstalledApp>& apps, const QDateTime& now)
{
    if (filter == AppsFilter::all)
        return apps;
    QList<InstalledApp> kept;
    for (const InstalledApp& app : apps) {
        if (keeps(filter, app, now))
            kept.append(app);
    }
    return kept;
}

} // namespace AppsFilters
