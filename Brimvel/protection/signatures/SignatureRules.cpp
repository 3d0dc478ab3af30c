/*
 * Compiles the rule sources that exist into one file and reports which of them went in. prepare()
 * drives it: it asks the engine for its version, reads each source once, derives a key, writes
 * private copies of those bytes and has compile() run the tool on them. Since key, copies and
 * Brimvel's version all come from the same bytes, a source replaced midway cannot mix two states.
 * compile() touches the output only when told to keep the result, so a failed attempt leaves the
 * earlier file in place.
 */
#include "protection/signatures/SignatureRules.h"

#include "platform/FileSave.h"
#include "platform/PathBytes.h"
#include "platform/PathStat.h"
#include "platform/ItemStatus.h"
#include "platform/PropertyList.h"
#include "platform/SafeRemoval.h"
#include "shared/Sha256.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cstdio>

namespace {

// By the path's own bytes (PathBytes): the folder of the compiled rules lies in the home,
// whose name need not be UTF-8.
bool fileExists(const QString& path)
{
    return PathStat::lookup(path, true).has_value();
}

// Removes a file this compilation made in the rules' folder, through the removal step:
// only while the name is still the file made (`identity`), never through a link.
void removeMade(const QString& path, const FileIdentity& identity)
{
    const QFileInfo info(path);
    static_cast<void>(
        SafeRemoval::deleteForGood(RemovalTarget::under(info.absolutePath(), PathBytes::bytes(info.fileName()), identity)));
}

// The private copies of one compilation, removed when it is done.
struct Copies {
    QList<std::pair<QString, FileIdentity>> made;
    Copies() = default;
    // Not copyable, as each copy's destructor would remove the same files again.
    Copies(const Copies&) = delete;
    Copies& operator=(const Copies&) = delete;
    // Also runs when prepare() gives up early, so no way out of it has to clean up by itself.
    ~Copies()
    {
        for (const auto& [path, identity] : std::as_const(made))
            removeMade(path, identity);
    }
};

std::optional<QByteArray> readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace

SignatureRules::SignatureRules(QString appleRoot, std::optional<QString> brimvelSource, QString output,
                               YaraEngine engine)
    : m_appleRoot(std::move(appleRoot)), m_brimvelSource(std::move(brimvelSource)), m_output(std::move(output)),
      m_engine(std::move(engine))
{
}

// A missing file is left out and is no error. The order counts twice: it goes into the key, and it
// decides which source is tried first when they do not all compile together.
QList<RuleSource> SignatureRules::sources() const
{
    QList<RuleSource> list;
    if (m_brimvelSource && fileExists(*m_brimvelSource))
        list.append({QStringLiteral("brimvel"), *m_brimvelSource});
    const QString apple = m_appleRoot + QStringLiteral("/XProtect.yara");
    if (fileExists(apple))
        list.append({QStringLiteral("apple"), apple});
    const QString scripts = m_appleRoot + QStringLiteral("/XPScripts.yr");
    if (fileExists(scripts))
        list.append({QStringLiteral("apple_scripts"), scripts});
    return list;
}

std::optional<QList<SignatureRules::Snapshot>> SignatureRules::readSources() const
{
    QList<Snapshot> snapshots;
    for (const RuleSource& source : sources()) {
        std::optional<QByteArray> bytes = readAll(source.path);
        // One source that exists but cannot be opened ends the whole attempt; going on would yield
        // rules that silently lack it.
        if (!bytes)
            return std::nullopt;
        snapshots.append({source, std::move(*bytes), QString()});
    }
    return snapshots;
}

// Hashes one line per source, its namespace and the hash of its bytes, followed by the tool's
// version. A changed, added or removed source or another tool version therefore gives a new key.
// Without any source there is no key, and prepare() stops.
std::optional<QString> SignatureRules::keyOf(const QList<Snapshot>& snapshots, const QString& toolVersion)
{
    if (snapshots.isEmpty())
        return std::nullopt;
    QString text;
    for (const Snapshot& snapshot : snapshots)
        text += snapshot.source.ruleNamespace + u':' + Sha256::hex(snapshot.bytes) + u'\n';
    text += toolVersion;
    return Sha256::hexOfText(text);
}

// Reads the sources again and gives the key that prepare() would store for the same bytes and
// version, without compiling anything.
std::optional<QString> SignatureRules::key(const QString& toolVersion) const
{
    const std::optional<QList<Snapshot>> snapshots = readSources();
    if (!snapshots)
        return std::nullopt;
    return keyOf(*snapshots, toolVersion);
}

QCoro::Task<std::optional<CompiledRules>> SignatureRules::prepare(std::optional<CompiledRules> current) const
{
    const SignatureRules self = *this;  // the coroutine keeps its own copy
    const std::optional<QString> version = co_await self.m_engine.version();
    if (!version)
        co_return std::nullopt;
    std::optional<QList<Snapshot>> snapshots = self.readSources();
    if (!snapshots)
        co_return std::nullopt;
    const std::optional<QString> key = keyOf(*snapshots, *version);
    if (!key)
        co_return std::nullopt;
    // The file must still be there, or a deleted output would never be made again. What is reused
    // includes its list of failed sources: they are not tried again until the key changes.
    if (current && current->key == *key && current->url == self.m_output && fileExists(self.m_output))
        co_return current;

    // The helper compiles private copies of exactly the bytes that were keyed.
    const QString folder = QFileInfo(self.m_output).absolutePath();
    if (!FileSave::makeFolders(folder))
        co_return std::nullopt;
    // Declared before the loop, so that when the second copy cannot be written the first is still
    // removed.
    Copies copies;
    // A fresh identifier per run keeps two compilations in the same folder from meeting each
    // other's copies; the namespace then tells the copies of one run apart.
    const QString prefix =
        folder + QStringLiteral("/.rules-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u'-';
    for (Snapshot& snapshot : *snapshots) {
        snapshot.copyPath = prefix + snapshot.source.ruleNamespace + QStringLiteral(".yar");
        // Mode 0600 lets only the owner read or write the copy. The identity that comes back is
        // what removeMade() needs later.
        const Fallible<FileIdentity> written = FileSave::writeNew(snapshot.copyPath, snapshot.bytes, 0600);
        if (!written)
            co_return std::nullopt;
        copies.made.append({snapshot.copyPath, written.value()});
    }

    QList<Snapshot> included;
    // In the usual case a single run of the tool both checks the sources and puts the result in
    // place.
    if (co_await self.compile(*snapshots, true)) {
        included = *snapshots;
    } else {
        // Finds the sources that compile together by adding one at a time, without keeping any
        // result. If the second of three is broken, the trials are 1, then 1 and 2, then 1 and 3;
        // sources 1 and 3 are then compiled once more and kept, five runs in all.
        QList<Snapshot> good;
        for (const Snapshot& snapshot : *snapshots) {
            QList<Snapshot> trial = good;
            trial.append(snapshot);
            if (co_await self.compile(trial, false))
                good = trial;
        }
        // The trials left no output, so the set found needs this last run to be put in place.
        if (good.isEmpty() || !co_await self.compile(good, true))
            co_return std::nullopt;
        included = good;
    }

    CompiledRules result;
    result.url = self.m_output;
    result.key = *key;
    QStringList namespaces;
    for (const Snapshot& snapshot : included)
        namespaces.append(snapshot.source.ruleNamespace);
    for (const Snapshot& snapshot : *snapshots) {
        const bool kept = std::any_of(included.cbegin(), included.cend(), [&](const Snapshot& other) {
            return other.source == snapshot.source;
        });
        if (!kept && !result.failed.contains(snapshot.source.ruleNamespace))
            result.failed.append(snapshot.source.ruleNamespace);
    }
    std::sort(result.failed.begin(), result.failed.end());
    // Either of the two sources is enough to ask for the version. One that cannot be read becomes
    // an empty string and does not fail the compilation.
    if (namespaces.contains(QLatin1String("apple")) || namespaces.contains(QLatin1String("apple_scripts")))
        result.appleVersion = self.appleVersion().value_or(QString());
    if (namespaces.contains(QLatin1String("brimvel"))) {
        for (const Snapshot& snapshot : *snapshots) {
            // Taken from the bytes that were compiled, not from the file, which may have changed
            // since.
            if (snapshot.source.ruleNamespace == QLatin1String("brimvel"))
                result.brimvelVersion = brimvelVersion(snapshot.bytes).value_or(QString());
        }
    }
    co_return result;
}

QCoro::Task<bool> SignatureRules::compile(QList<Snapshot> list, bool keep) const
{
    const SignatureRules self = *this;
    const QFileInfo output(self.m_output);
    static_cast<void>(FileSave::makeFolders(output.absolutePath()));
    // Placed in the output's own folder because a rename replaces a file in one step only within
    // the same file system.
    const QString temporary = output.absolutePath() + QStringLiteral("/.") + output.fileName() + u'.' +
                              QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".tmp");
    QStringList arguments{QStringLiteral("compile"), QStringLiteral("-w")};
    for (const Snapshot& snapshot : list)
        arguments.append(snapshot.source.ruleNamespace + u':' + snapshot.copyPath);
    arguments.append(QStringLiteral("-o"));
    arguments.append(temporary);
    const ToolResult result =
        co_await self.m_engine.runner()->run(self.m_engine.tool(), arguments, QByteArray(), compileTimeLimit);
    const std::optional<ItemStatus> made = ItemStatus::ofPath(temporary);
    // An exit status of 0 is not enough: a regular file must also have appeared under the
    // temporary name.
    bool ok = result.status && *result.status == 0 && made && made->isRegularFile();
    // The compiled file replaces the one in use at once (a reader has the old or the new).
    if (ok && keep)
        ok = std::rename(PathBytes::bytes(temporary).constData(), PathBytes::bytes(self.m_output).constData()) == 0;
    // Clears the temporary file after a failed run, a mere trial or a failed rename. After a
    // successful rename the name no longer exists, so nothing is removed.
    if (made && !(ok && keep))
        removeMade(temporary, made->identity);
    co_return ok;
}

std::optional<QString> SignatureRules::appleVersion() const
{
    // The list lies beside the rules' folder: for a root "/x/Contents/Resources" this is
    // "/x/Contents/Info.plist". The root must not end in a slash, or the list would be looked for
    // inside it.
    const QString plist = QFileInfo(m_appleRoot).absolutePath() + QStringLiteral("/Info.plist");
    const std::optional<QByteArray> bytes = readAll(plist);
    if (!bytes)
        return std::nullopt;
    const std::optional<QVariant> value = PropertyList::parse(*bytes);
    if (!value || value->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariant version = value->toMap().value(QStringLiteral("CFBundleShortVersionString"));
    if (version.typeId() != QMetaType::QString)
        return std::nullopt;
    return version.toString();
}

// The first line that starts with the prefix wins, and an indented one does not count. "//
// version:  7 " gives "7"; a prefix with nothing after it gives an empty string, which differs
// from finding no such line.
std::optional<QString> SignatureRules::brimvelVersion(const QByteArray& bytes)
{
    static const QLatin1String prefix("// version: ");
    for (const QString& line : QString::fromUtf8(bytes).split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(prefix)) {
            QString rest = line.mid(prefix.size());
            while (!rest.isEmpty() && (rest.front() == u' ' || rest.front() == u'\t'))
                rest.remove(0, 1);
            while (!rest.isEmpty() && (rest.back() == u' ' || rest.back() == u'\t'))
                rest.chop(1);
            return rest;
        }
    }
    return std::nullopt;
}
