#include "uninstall/AppUninstaller.h"

#include "platform/AccessTime.h"
#include "platform/BundleInfo.h"
#include "platform/DirWalker.h"
#include "platform/PathStatus.h"
#include "platform/ProcessToolRunner.h"
#include "platform/PropertyList.h"
#include "platform/SafeFile.h"
#include "platform/ToolRunning.h"
#include "platform/WorkPool.h"
#include "shared/ApplicationBundles.h"
#include "shared/ProtectedPathMatching.h"
#include "shared/ProtectedPaths.h"
#include "shared/TextOrder.h"
#include "uninstall/LeftoverNames.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <limits>

namespace {

const QString appSuffix = QStringLiteral(".app");

// The bundle's information dictionary, or an empty one.
BundleInfo infoOf(const QString& bundlePath)
{
    for (const QString& place : {QStringLiteral("/Contents/Info.plist"), QStringLiteral("/Info.plist")}) {
        const std::optional<QByteArray> bytes = SafeFile::readWhole(bundlePath + place, AppUninstaller::maxInfoPlistBytes);
        if (!bytes)
            continue;
        const std::optional<QVariant> info = PropertyList::parse(*bytes);
        if (info && info->typeId() == QMetaType::QVariantMap)
            return BundleInfo(info->toMap());
    }
    return BundleInfo(QVariantMap());
}

std::optional<QDateTime> dateFromMs(qint64 milliseconds)
{
    if (milliseconds <= 0)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
}

// The last use of a bundle: when its folder was last read, else when it was last
// changed. Taken from the listing of its Applications folder, before anything lists
// the bundle itself (a listing would move the access date to now).
std::optional<QDateTime> lastOpenedOf(const DirWalker::Entry& entry)
{
    if (std::optional<QDateTime> accessed = dateFromMs(entry.accessedMs))
        return accessed;
    return dateFromMs(entry.modifiedMs);
}

// A folder the search may take leftovers from: a real folder, not a link to one.
bool isRealFolder(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();
}

struct Measured {
    FileIdentity identity;
    quint32 mode = 0;
    quint64 size = 0;
    qint64 accessedMs = 0;  // of the item itself, before the walk listed it
};

// The item at the path, looked up without following a link, with the allocated size of
// its regular files (hidden items skipped, every hard link counted). Absent when nothing
// is there.
std::optional<Measured> measure(const QString& path)
{
    std::optional<Measured> measured;
    DirWalker::Options options;
    options.threads = 1;
    options.countHardLinksOnce = false;
    DirWalker::walk(path, [&measured](const DirWalker::Entry& entry) {
        if (entry.depth == 0) {
            measured = Measured{entry.identity, entry.mode, entry.isFile() ? entry.allocatedBytes : 0, entry.accessedMs};
            return DirWalker::Action::Continue;
        }
        if (entry.name().startsWith(u'.'))
            return DirWalker::Action::SkipChildren;
        if (entry.isFile())
            measured->size += entry.allocatedBytes;
        return DirWalker::Action::Continue;
    }, options);
    return measured;
}

struct FixedPlace {
    QString folder;  // the folder the leftover must lie in
    QString name;    // its name there
    QString type;
};

struct ScannedPlace {
    QString folder;
    QString type;
};

} // namespace

AppUninstaller::AppUninstaller() : AppUninstaller(Deps{}) {}

AppUninstaller::AppUninstaller(Deps deps) : m_deps(std::move(deps))
{
    if (!m_deps.runner)
        m_deps.runner = std::make_shared<ProcessToolRunner>();
    if (!m_deps.toolExists)
        m_deps.toolExists = [](const QString& program) { return PathStatus::isExecutableFile(program); };
    if (!m_deps.remover)
        m_deps.remover = &SystemSafeRemover::shared();
}

PathRoots AppUninstaller::roots() const
{
    return m_deps.roots ? *m_deps.roots : PathRoots::current();
}

QList<AppUninstaller::InventoryEntry> AppUninstaller::collectAppPaths() const
{
    const PathRoots paths = roots();
    QList<InventoryEntry> found;
    for (const QString& folder : ApplicationBundles::folders(paths)) {
        for (const DirWalker::Entry& entry : ApplicationBundles::entriesOf(folder)) {
            if (!ApplicationBundles::isBundle(entry))
                continue;
            const QString fileName = entry.name().toString();
            InventoryEntry app;
            app.path = folder + u'/' + fileName;
            app.lastOpened = lastOpenedOf(entry);
            app.target = RemovalTarget::under(folder, QFile::encodeName(fileName), entry.identity).withMode(entry.mode);
            const BundleInfo info = infoOf(app.path);
            app.bundleId = info.string(QStringLiteral("CFBundleIdentifier")).value_or(QString());
            if (std::optional<QString> name = info.string(QStringLiteral("CFBundleName")))
                app.name = *name;
            else if (std::optional<QString> displayName = info.string(QStringLiteral("CFBundleDisplayName")))
                app.name = *displayName;
            else
                app.name = fileName.chopped(appSuffix.size());
            found.append(std::move(app));
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const InventoryEntry& a, const InventoryEntry& b) {
        return TextOrder::localizedCaseInsensitiveCompare(a.name, b.name) < 0;
    });
    return found;
}

quint64 AppUninstaller::sizeFromMdlsOutput(const QByteArray& output)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder.decode(output);
    if (decoder.hasError())
        return 0;
    QStringView text = QStringView(decoded).trimmed();
    bool negative = false;
    if (text.startsWith(u'+')) {
        text = text.mid(1);
    } else if (text.startsWith(u'-')) {
        negative = true;
        text = text.mid(1);
    }
    if (text.isEmpty())
        return 0;
    quint64 value = 0;
    for (const QChar character : text) {
        if (character < u'0' || character > u'9')
            return 0;  // "(null)" for an attribute the index never recorded, and any other text
        const quint64 digit = quint64(character.unicode() - u'0');
        if (value > (std::numeric_limits<quint64>::max() - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return negative ? 0 : value;  // "-0" reads as 0, any other negative number too
}

QCoro::Task<quint64> AppUninstaller::spotlightSize(QString path) const
{
    const std::shared_ptr<ToolRunning> runner = m_deps.runner;
    QStringList arguments{QStringLiteral("-name"), QStringLiteral("kMDItemLogicalSize"), QStringLiteral("-raw"), path};
    const ToolResult result = co_await runner->run(mdlsPath, std::move(arguments), QByteArray(), mdlsTimeLimit);
    // Not started, killed at the time limit or ended by a signal: no number to trust.
    if (!result.status)
        co_return quint64(0);
    co_return sizeFromMdlsOutput(result.stdout);
}

QCoro::Task<quint64> AppUninstaller::appSize(QString path) const
{
    if (m_deps.toolExists(mdlsPath))
        co_return co_await spotlightSize(path);
    auto future = QtConcurrent::run(&WorkPool::shared(), &AppUninstaller::bundleSize, path);
    co_return co_await future;
}

quint64 AppUninstaller::bundleSize(const QString& path)
{
    const std::optional<Measured> measured = measure(path);
    if (!measured)
        return 0;
    // Listing the bundle moved its access date, which is its last use: it goes back.
    if (measured->accessedMs > 0)
        AccessTime::restore(path, measured->accessedMs);
    return measured->size;
}

quint64 AppUninstaller::directorySize(const QString& path)
{
    const std::optional<Measured> measured = measure(path);
    return measured ? measured->size : 0;
}

QList<AppUninstaller::FoundRemnant> AppUninstaller::findRemnants(const QString& bundleId,
                                                                 const QStringList& whitelist) const
{
    QList<FoundRemnant> found;
    // The identifier comes from the application's own Info.plist: it names nothing unless
    // it is a reverse-DNS name, so it can never climb out of a Library folder.
    if (!LeftoverNames::isReverseDNS(bundleId))
        return found;

    const PathRoots paths = roots();
    // What an uninstall leaves in place for the protected paths: a text prefix, or what they
    // keep with links resolved.
    const std::function<bool(const QString&)> kept = ProtectedPathMatching::keptMatcher(whitelist);
    const auto take = [&found, &whitelist, &kept](const QString& folder, const QString& name, const QString& type,
                                                  const std::optional<FileIdentity>& listed) {
        const QString path = folder + u'/' + name;
        if (ProtectedPaths::hasTextPrefix(path, whitelist) || kept(path))
            return;
        const std::optional<Measured> measured = measure(path);
        if (!measured || measured->size == 0)
            return;
        // What was listed must be what was measured.
        if (listed && *listed != measured->identity)
            return;
        AppRemnant remnant;
        remnant.id = QUuid::createUuid();
        remnant.path = path;
        remnant.size = measured->size;
        remnant.type = type;
        found.append(FoundRemnant{
            remnant, RemovalTarget::under(folder, QFile::encodeName(name), measured->identity).withMode(measured->mode)});
    };

    const QList<FixedPlace> fixed{
        {paths.inHome(u"Library/Application Support"), bundleId, QStringLiteral("Support")},
        {paths.inHome(u"Library/Caches"), bundleId, QStringLiteral("Cache")},
        {paths.inHome(u"Library/Preferences"), bundleId + QStringLiteral(".plist"), QStringLiteral("Preferences")},
        {paths.inHome(u"Library/Saved Application State"), bundleId + QStringLiteral(".savedState"),
         QStringLiteral("Saved State")},
        {paths.inHome(u"Library/Logs"), bundleId, QStringLiteral("Logs")},
        {paths.inHome(u"Library/Containers"), bundleId, QStringLiteral("Container")},
        {paths.inHome(u"Library/HTTPStorages"), bundleId, QStringLiteral("HTTP Storage")},
        {paths.inHome(u"Library/WebKit"), bundleId, QStringLiteral("WebKit")},
        {paths.system(u"/Library/Application Support"), bundleId, QStringLiteral("System Support")},
    };
    for (const FixedPlace& place : fixed) {
        // The leftover's parent must be exactly this folder, not a link that leads elsewhere.
        if (isRealFolder(place.folder))
            take(place.folder, place.name, place.type, std::nullopt);
    }

    const QList<ScannedPlace> scanned{
        {paths.inHome(u"Library/Group Containers"), QStringLiteral("Group Container")},
        {paths.inHome(u"Library/LaunchAgents"), QStringLiteral("Launch Agent")},
        {paths.system(u"/Library/LaunchDaemons"), QStringLiteral("Launch Daemon")},
    };
    for (const ScannedPlace& place : scanned) {
        for (const DirWalker::Entry& entry : ApplicationBundles::entriesOf(place.folder)) {
            const QString name = entry.name().toString();
            if (LeftoverNames::holdsIdentifier(name, bundleId))
                take(place.folder, name, place.type, entry.identity);
        }
    }
    return found;
}

AppUninstaller::Outcome AppUninstaller::moveToTrash(const InstalledApp& app,
                                                    const QHash<QUuid, RemovalTarget>& targets) const
{
    struct Item {
        QUuid id;
        QString path;
        quint64 size = 0;
    };
    QList<Item> items{{app.id, app.path, app.size}};
    for (const AppRemnant& remnant : app.remnants)
        items.append({remnant.id, remnant.path, remnant.size});

    Outcome outcome;
    for (qsizetype index = 0; index < items.size(); ++index) {
        const Item& item = items.at(index);
        // An item without a recorded place is not a well-formed target: it is refused.
        const RemovalTarget target = targets.value(item.id);
        const Fallible<QString> moved = m_deps.remover->moveToTrash(target);
        if (moved) {
            ++outcome.moved;
            outcome.movedBytes += item.size;
            outcome.left.append({item.path, item.size});
            continue;
        }
        const Failure& failure = moved.error();
        if (SafeRemoval::isGone(failure)) {
            ++outcome.skipped;  // removed meanwhile: nothing left to move
            outcome.left.append({item.path, 0});
            continue;
        }
        outcome.failure = failure;
        outcome.failedIndex = index;
        outcome.failedName = target.isValid() ? target.displayName() : QFileInfo(item.path).fileName();
        break;
    }
    return outcome;
}
