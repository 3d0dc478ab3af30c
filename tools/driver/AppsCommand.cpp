/*
 * Prints a plain-text inventory of applications with size, last use and leftovers. The chosen
 * roots are installed as the process-wide current ones, then the uninstaller service lists the
 * applications and is asked about each in turn.
 */
#include "AppsCommand.h"

#include "platform/PathRoots.h"
#include "shared/ByteCount.h"
#include "uninstall/AppUninstaller.h"
#include "uninstall/LeftoverNames.h"

#include <QCoroTask>

namespace AppsCommand {

int run(const Options& options, QTextStream& out)
{
    PathRoots roots = PathRoots::current();
    // An empty home keeps the current one, whereas the root is assigned even when empty, since
    // empty stands for the real root.
    if (!options.home.isEmpty())
        roots.home = options.home;
    roots.root = options.root;
    PathRoots::setCurrent(roots);
    roots = PathRoots::current();  // trailing slashes dropped

    const AppUninstaller service(AppUninstaller::Deps{roots, {}, {}, nullptr});
    const QList<AppUninstaller::InventoryEntry> entries = service.collectAppPaths();
    out << entries.size() << " applications under " << roots.system(u"/Applications") << " and "
        << roots.inHome(u"Applications") << Qt::endl;
    for (const AppUninstaller::InventoryEntry& entry : entries) {
        // The size comes from a coroutine; waitFor runs an event loop until it finishes, so the
        // blocks are printed strictly one after another.
        const quint64 size = QCoro::waitFor(service.appSize(entry.path));
        out << Qt::endl << entry.name << Qt::endl;
        out << "  path: " << entry.path << Qt::endl;
        out << "  identifier: " << (entry.bundleId.isEmpty() ? QStringLiteral("(none)") : entry.bundleId) << Qt::endl;
        out << "  size: " << ByteCount::fileStyle(size) << Qt::endl;
        out << "  last opened: "
            << (entry.lastOpened ? entry.lastOpened->toString(Qt::ISODate) : QStringLiteral("never")) << Qt::endl;
        // The leftover search is keyed by the identifier, so an entry without a reverse-DNS one,
        // such as an empty identifier, ends here.
        if (!LeftoverNames::isReverseDNS(entry.bundleId)) {
            out << "  leftovers: none searched (the identifier is not a reverse-DNS name)" << Qt::endl;
            continue;
        }
        const QList<AppUninstaller::FoundRemnant> found = service.findRemnants(entry.bundleId, options.protectedPaths);
        if (found.isEmpty()) {
            out << "  leftovers: none" << Qt::endl;
            continue;
        }
        out << "  leftovers:" << Qt::endl;
        for (const AppUninstaller::FoundRemnant& remnant : found) {
            out << "    " << remnant.remnant.type << "\t" << ByteCount::fileStyle(remnant.remnant.size) << "\t"
                << remnant.remnant.path << Qt::endl;
        }
    }
    return 0;
}

} // namespace AppsCommand
