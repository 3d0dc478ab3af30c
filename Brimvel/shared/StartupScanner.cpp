/*
 * Lists the property lists in the launch folders and turns each into a StartupItem. scan() walks
 * the folders, sorts the names and passes each path to makeItem(), which reads and parses the
 * file, fills the fields and asks ownerApp() for the application. File reading and the program and
 * application look-ups go through function members that the constructor fills and a caller may
 * replace before scanning. The disabled flags come from outside: parseDisabled() has to turn
 * launchctl's output into a map before scan() can use it.
 */
#include "shared/StartupScanner.h"

#include "platform/PathStatus.h"
#include "platform/PropertyList.h"
#include "platform/SafeFile.h"
#include "shared/ApplicationBundles.h"
#include "shared/ApplicationLookup.h"
#include "shared/CodeSignatureChecker.h"
#include "shared/TextOrder.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString plistSuffix = QStringLiteral(".plist");

bool isText(const QVariant& value)
{
    return value.typeId() == QMetaType::QString;
}

// The extension of the last component of a path, as written ("app" for "Foo.app").
QStringView pathExtension(QStringView path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const QStringView name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // Covers no dot (-1) and a leading dot (0), so a hidden name such as ".app" has no extension.
    // The returned view points into the caller's text, which must outlive it.
    if (dot <= 0)
        return {};
    return name.mid(dot + 1);
}

} // namespace

StartupScanner::StartupScanner() : StartupScanner(PathRoots::current()) {}

// Each lambda that needs the roots captures its own copy, so the scanner and its copies do not
// depend on the lifetime of the argument.
StartupScanner::StartupScanner(const PathRoots& roots)
    : folders(defaultFolders(roots)),
      appURLForBundleID([roots](const QString& bundleID) { return ApplicationLookup::find(bundleID, roots); }),
      readFile([](const QString& path) { return SafeFile::readWhole(path, maxPlistBytes); }),
      statProgram([roots](const QString& programPath) { return programStatError(roots, programPath); }),
      appInstalled([roots](const QString& appPath) { return appStillInstalled(roots, appPath); }),
      signature([roots](const QString& programPath) { return CodeSignatureChecker::kind(programPath, roots); })
{
}

QList<StartupScanner::Folder> StartupScanner::defaultFolders(const PathRoots& roots)
{
    return {
        {roots.inHome(u"Library/LaunchAgents"), StartupGroup::yourAccount},
        {roots.system(u"/Library/LaunchAgents"), StartupGroup::allUsers},
        {roots.system(u"/Library/LaunchDaemons"), StartupGroup::system},
    };
}

QList<StartupItem> StartupScanner::scan(const DisabledMap& disabled, QHash<QString, ItemStatus>* read) const
{
    static const LabelStates none;
    OwnerCache owners;
    QList<StartupItem> items;
    for (const Folder& folder : folders) {
        const QDir directory(folder.path);
        // Hidden and System also bring in dot files and broken links, and AllEntries brings in
        // folders, so such a ".plist" entry shows up as an unreadable item instead of vanishing.
        QStringList names = directory.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                QDir::NoSort);
        names.removeIf([](const QString& name) { return !name.endsWith(plistSuffix, Qt::CaseSensitive); });
        // The sort key is computed once per name, not at each comparison. The stable sort leaves
        // names with equal keys in the order the folder listed them.
        QList<std::pair<QString, QString>> keyed;
        keyed.reserve(names.size());
        for (const QString& name : std::as_const(names))
            keyed.append({TextOrder::sortKey(name), name});
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
            return TextOrder::compareNormalized(a.first, b.first) < 0;
        });
        const auto found = disabled.find(folder.group);
        // states is a reference, so a group missing from the map needs an empty map that outlives
        // this statement: the static one above.
        const LabelStates& states = found == disabled.end() ? none : found->second;
        for (const auto& [key, name] : std::as_const(keyed)) {
            QString path = folder.path;
            if (!path.endsWith(u'/'))
                path += u'/';
            path += name;
            // Taken before makeItem() opens the file: if the entry is replaced in between, the
            // recorded identity is the older one and a later comparison can notice. An entry whose
            // status cannot be had gets no record but is still listed.
            if (read) {
                if (const std::optional<ItemStatus> status = ItemStatus::ofPath(path))
                    read->insert(path, *status);
            }
            items.append(makeItem(path, name, folder.group, states, owners));
        }
    }
    return items;
}

StartupItem StartupScanner::makeItem(const QString& path, const QString& fileName, StartupGroup group,
                                     const LabelStates& disabled, OwnerCache& owners) const
{
    // Relies on scan() passing only names that end in the suffix: "com.a.b.plist" gives "com.a.b".
    const QString fileLabel = fileName.chopped(plistSuffix.size());

    StartupItem item;
    item.plistPath = path;
    item.group = group;

    std::optional<QVariant> parsed;
    if (const std::optional<QByteArray> bytes = readFile(path))
        parsed = PropertyList::parse(*bytes);
    // An unreadable file, bytes that do not parse and a top level that is no dictionary all end
    // here. With no label to go by, the file name stands in, also for the disabled look-up; the
    // other fields keep their defaults.
    if (!parsed || parsed->typeId() != QMetaType::QVariantMap) {
        item.label = fileLabel;
        item.displayName = fileLabel;
        item.isUnreadable = true;
        item.isDisabled = disabled.value(fileLabel, false);
        return item;
    }
    const QVariantMap plist = parsed->toMap();

    const QVariant label = plist.value(QStringLiteral("Label"));
    item.label = isText(label) ? label.toString() : fileLabel;

    const QVariant program = plist.value(QStringLiteral("Program"));
    const QVariant arguments = plist.value(QStringLiteral("ProgramArguments"));
    if (arguments.typeId() == QMetaType::QVariantList) {
        const QVariantList list = arguments.toList();
        // One argument that is not text discards the whole list: Program "/bin/a" with ["a", 5]
        // gives ["/bin/a"]. An empty list passes this test and leaves the arguments empty, even
        // when Program is set.
        if (std::all_of(list.begin(), list.end(), isText)) {
            for (const QVariant& argument : list)
                item.programArguments.append(argument.toString());
        } else if (isText(program)) {
            item.programArguments = {program.toString()};
        }
    } else if (isText(program)) {
        item.programArguments = {program.toString()};
    }

    // Program wins over the first argument, which by convention may be just a name for the
    // process. With neither, programPath stays absent and the item is never marked broken.
    if (isText(program))
        item.programPath = program.toString();
    else if (!item.programArguments.isEmpty())
        item.programPath = item.programArguments.constFirst();
    if (item.programPath)
        item.isBroken = isBrokenProgram(*item.programPath, statProgram(*item.programPath));

    const QVariant keepAlive = plist.value(QStringLiteral("KeepAlive"));
    // KeepAlive may be a Boolean or a dictionary of conditions; any dictionary, even an empty one,
    // counts as true, and other types as false.
    if (const std::optional<bool> flag = boolValue(keepAlive))
        item.keepAlive = *flag;
    else
        item.keepAlive = keepAlive.typeId() == QMetaType::QVariantMap;

    // Needs programPath from above, and appRemains below needs both this and isBroken, so the
    // order matters.
    item.ownerAppURL = ownerApp(item.programPath, plist, owners);
    // The program is gone, not necessarily its application: the sentence says which.
    item.appRemains = item.isBroken && item.ownerAppURL && appInstalled(*item.ownerAppURL);
    item.runsAtLoad = boolValue(plist.value(QStringLiteral("RunAtLoad"))).value_or(false);

    if (item.ownerAppURL) {
        // "/Applications/Foo.app" is shown as "Foo"; skipping empty sections lets a trailing slash
        // do no harm. The extension is a view into name, so its size is read before chop() changes
        // the text.
        QString name = item.ownerAppURL->section(u'/', -1, -1, QString::SectionSkipEmpty);
        const QStringView extension = pathExtension(name);
        if (!extension.isEmpty())
            name.chop(extension.size() + 1);
        item.displayName = name;
    } else {
        item.displayName = item.label;
    }
    item.isDisabled = disabled.value(item.label, false);
    return item;
}

std::optional<QString> StartupScanner::ownerApp(const std::optional<QString>& programPath, const QVariantMap& plist,
                                                OwnerCache& owners) const
{
    if (programPath && programPath->startsWith(u'/')) {
        QStringList components = programPath->split(u'/', Qt::SkipEmptyParts);
        // Starts at the program and drops one component at a time, so the innermost bundle wins:
        // "/Applications/A.app/Contents/B.app/Contents/MacOS/b" gives the path ending in "B.app".
        // Only the text is examined, so a program that is gone still has an owner.
        while (!components.isEmpty()) {
            const QString candidate = u'/' + components.join(u'/');
            if (pathExtension(candidate) == u"app")
                return candidate;
            components.removeLast();
        }
    }
    const auto lookUp = [this, &owners](const QString& bundleID) {
        // Absent answers are stored as well, so an identifier with no application is not looked up
        // again for the next item.
        auto found = owners.constFind(bundleID);
        if (found == owners.constEnd())
            found = owners.insert(bundleID, appURLForBundleID(bundleID));
        return *found;
    };
    const QVariant associated = plist.value(QStringLiteral("AssociatedBundleIdentifiers"));
    if (isText(associated))
        return lookUp(associated.toString());
    if (associated.typeId() == QMetaType::QVariantList) {
        const QVariantList list = associated.toList();
        // Only the first identifier is asked, even when it leads nowhere. An empty list, or one
        // holding anything but text, gives no owner.
        if (!list.isEmpty() && std::all_of(list.begin(), list.end(), isText))
            return lookUp(list.constFirst().toString());
    }
    return std::nullopt;
}

QString StartupScanner::onDisk(const PathRoots& roots, const QString& path)
{
    // The added slash keeps home "/Users/me" from matching "/Users/mel/x". With an empty home the
    // prefix would be "/" and match every absolute path, hence the first test.
    if (!roots.home.isEmpty() && path.startsWith(roots.home + u'/'))
        return path;
    return roots.system(path);
}

bool StartupScanner::appStillInstalled(const PathRoots& roots, const QString& appPath)
{
    if (QFileInfo(onDisk(roots, appPath)).isDir())
        return true;
    const QString name = appPath.section(u'/', -1, -1, QString::SectionSkipEmpty);
    // Without this, a path such as "/" would test each Applications folder itself and count as
    // installed.
    if (name.isEmpty())
        return false;
    const QStringList folders = ApplicationBundles::folders(roots);
    return std::any_of(folders.cbegin(), folders.cend(),
                       [&name](const QString& folder) { return QFileInfo(folder + u'/' + name).isDir(); });
}

int StartupScanner::programStatError(const PathRoots& roots, const QString& programPath)
{
    const int error = PathStatus::statError(onDisk(roots, programPath));
    // Only "no such file" under a fixture root leads to the second look-up; success and other
    // errors, such as denied access, stand as they are.
    if (error != PathStatus::noSuchFile() || roots.root.isEmpty())
        return error;
    static const QStringList systemFolders{QStringLiteral("/bin"), QStringLiteral("/usr/bin"), QStringLiteral("/sbin"),
                                           QStringLiteral("/usr/sbin")};
    const qsizetype slash = programPath.lastIndexOf(u'/');
    // The parent must be exactly one of the four folders: "/bin/sh" gives "/bin" and qualifies,
    // while "/usr/local/bin/x" does not. Names directly under "/" and paths ending in a slash are
    // ruled out first.
    if (slash <= 0 || slash == programPath.size() - 1 || !systemFolders.contains(programPath.left(slash)))
        return error;
    return PathStatus::statError(programPath);
}

bool StartupScanner::isBrokenProgram(const QString& path, int statError)
{
    // Other errors do not prove the program missing, and a disk under /Volumes may merely be
    // unmounted. A relative path cannot be judged, as it depends on where launchd would look.
    return path.startsWith(u'/') && !path.startsWith(QStringLiteral("/Volumes/")) && statError != 0
           && statError == PathStatus::noSuchFile();
}

std::optional<bool> StartupScanner::boolValue(const QVariant& value)
{
    // The exact type is tested because QVariant::toBool() would also convert numbers and text,
    // turning an integer 1 into true.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    return std::nullopt;
}

StartupScanner::LabelStates StartupScanner::parseDisabled(QStringView output)
{
    static const QStringView separator = u"\" => ";
    // Blanks and tabs (Unicode space separators and U+0009), not line ends.
    const auto isBlank = [](QChar character) {
        return character == u'\t' || character.category() == QChar::Separator_Space;
    };
    const auto trimmed = [&isBlank](QStringView text) {
        qsizetype start = 0;
        qsizetype end = text.size();
        while (start < end && isBlank(text[start]))
            ++start;
        while (end > start && isBlank(text[end - 1]))
            --end;
        return text.mid(start, end - start);
    };

    LabelStates states;
    for (const QStringView piece : output.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringView line = trimmed(piece);
        // Passes over the heading and the closing brace that launchctl prints around the entries.
        if (!line.startsWith(u'"'))
            continue;
        // The search starts after the opening quote, and the separator begins with the closing
        // one. In "com.a.b" => disabled it is found at 8, so the label is the 7 characters from 1
        // and the word starts at 13.
        const qsizetype at = line.indexOf(separator, 1);
        if (at < 0)
            continue;
        const QString label = line.mid(1, at - 1).toString();
        const QStringView word = trimmed(line.mid(at + separator.size()));
        // The words answer whether the label is disabled, so "true" means disabled and "false"
        // enabled. An unknown word adds nothing and leaves an earlier entry for the label in
        // place.
        if (word == u"disabled" || word == u"true")
            states.insert(label, true);
        else if (word == u"enabled" || word == u"false")
            states.insert(label, false);
    }
    return states;
}
