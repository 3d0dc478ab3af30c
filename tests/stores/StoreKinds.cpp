/*
 * Builds the table of stores that the parameterised tests run over, with the helpers that set up
 * and check a row. A row's `open` keeps one store alive behind a function that makes changes,
 * while its `holds` goes back to the file through a new store or a static read. Both sides rebuild
 * the expected entry from the same short value, so they need no shared state to agree on what was
 * written.
 */
#include "StoreKinds.h"

#include "FixtureFiles.h"
#include "platform/UserDefaults.h"
#include "protection/scan/TrustStore.h"
#include "protection/signatures/KnownFindingsStore.h"
#include "protection/signatures/SignatureScanCache.h"
#include "shared/ActivityLog.h"
#include "shared/OperationLogger.h"
#include "shared/Sha256.h"

#include <QDateTime>
#include <QFileInfo>

namespace {

using namespace Qt::StringLiterals;

// A stable number per value, for the stores whose entries are numbered.
int numberOf(const QString& value)
{
    // The remainder is 0 to 99999, so the result runs from 1 to 100000 and is never zero. Two
    // values may share a number.
    return int(qHash(value) % 100000) + 1;
}

ActivityEntry entryFor(const QString& value)
{
    ActivityEntry entry;
    // Counted from a fixed moment, not from the clock, so that an entry rebuilt later equals the
    // saved one. Number 1 gives 12:00:01 UTC and 4096 bytes; number 100000 gives 15:46:40 the next
    // day.
    entry.date = QDateTime(QDate(2024, 3, 9), QTime(12, 0), QTimeZone::utc()).addSecs(numberOf(value));
    entry.source = ActivitySource::clean;
    entry.freedBytes = quint64(numberOf(value)) * 4096;
    return entry;
}

ProtectionFinding findingFor(const QString& value)
{
    // The hash text carries the whole value, so findings whose line numbers collide still differ.
    return ProtectionFinding(ProtectionSource::CronLine{numberOf(value), u"curl x | sh"_s}, {ProtectionRule::d2},
                             u"hash-"_s + value);
}

QString shaFor(const QString& value)
{
    return Sha256::hexOfText(value);
}

template <typename Store>
std::function<std::function<void(const QString&)>(const QString&)> opening(
    std::function<void(Store&, const QString&)> change)
{
    // The store is shared because std::function must be copyable: copies of the returned function
    // act on one store, which goes when the last copy does.
    return [change](const QString& path) {
        auto store = std::make_shared<Store>(path);
        return std::function<void(const QString&)>([store, change](const QString& value) { change(*store, value); });
    };
}

QList<StoreKind> made()
{
    return {
        StoreKind{"ActivityHistory", "activity.json",
                  opening<ActivityLog>([](ActivityLog& log, const QString& value) { log.append(entryFor(value)); }),
                  [](const QString& path, const QString& value) {
                      // A history that gives no entries counts as not holding the change.
                      return ActivityLog(path).entries().value_or(QList<ActivityEntry>()).contains(entryFor(value));
                  },
                  {u"activity.json.lock"_s},
                  [](const QString& path) {
                      auto log = std::make_shared<ActivityLog>(path);
                      // Set before the function is handed out, so that its first append already
                      // saves in the background.
                      log->setSavesInBackground(true);
                      return std::function<void(const QString&)>(
                          [log](const QString& value) { log->append(entryFor(value)); });
                  }},
        StoreKind{"TrustedItems", "trusted.json",
                  opening<TrustStore>([](TrustStore& store, const QString& value) {
                      store.trust(findingFor(value), value);
                  }),
                  [](const QString& path, const QString& value) {
                      return TrustStore::isTrusted(findingFor(value),
                                                   TrustStore::readItems(path).value_or(QList<TrustedItem>()));
                  },
                  {u"trusted.json.lock"_s}},
        StoreKind{"TrustedHosts", "trusted.json",
                  opening<TrustStore>([](TrustStore& store, const QString& value) {
                      store.trustHost(value + u".example"_s);
                  }),
                  [](const QString& path, const QString& value) {
                      // The store is opened over trusted.json, but its hosts are read from the
                      // file beside it; `changedFile` must name the same one.
                      return TrustStore::readHosts(QFileInfo(path).path() + u"/trusted-hosts.json"_s)
                          .value_or(QStringList())
                          .contains(value + u".example"_s);
                  },
                  {u"trusted-hosts.json"_s, u"trusted-hosts.json.lock"_s}},
        StoreKind{"AnnouncedFindings", "protection-known.json",
                  opening<KnownFindingsStore>([](KnownFindingsStore& store, const QString& value) {
                      store.remember({u"f:"_s + shaFor(value)});
                  }),
                  [](const QString& path, const QString& value) {
                      const std::optional<KnownFindingsStore::Known> known = KnownFindingsStore(path).known();
                      return known && known->keys.contains(u"f:"_s + shaFor(value));
                  },
                  {u"protection-known.json.lock"_s}},
        StoreKind{"SignatureCache", "signature-cache.json",
                  opening<SignatureScanCache>([](SignatureScanCache& cache, const QString& value) {
                      cache.store(shaFor(value), u"rules"_s, {});
                      // The change has to reach the file here, since `holds` looks it up through
                      // another cache.
                      cache.save();
                  }),
                  [](const QString& path, const QString& value) {
                      return SignatureScanCache(path).lookup(shaFor(value), u"rules"_s).has_value();
                  },
                  {u"signature-cache.json.lock"_s}},
        StoreKind{"Settings", "defaults.json",
                  [](const QString& path) {
                      auto defaults = std::make_shared<UserDefaults>(path, [](const QString&) {});
                      return std::function<void(const QString&)>([defaults](const QString& value) {
                          // Each value has its own key ("before" goes under "test.before"), so a
                          // later change doesn't overwrite an earlier one.
                          defaults->set(u"test."_s + value, value);
                      });
                  },
                  [](const QString& path, const QString& value) {
                      return UserDefaults(path, [](const QString&) {}).string(u"test."_s + value) == value;
                  },
                  {u"defaults.json.lock"_s, u"defaults.json.last-good"_s}},
    };
}

} // namespace

void PrintTo(const StoreKind& kind, std::ostream* out)
{
    *out << kind.label;
}

namespace StoreKinds {

const QList<StoreKind>& all()
{
    // Built once, at the first call, and kept until exit, so pointers from `named` stay valid.
    static const QList<StoreKind> kinds = made();
    return kinds;
}

std::string caseName(const testing::TestParamInfo<StoreKind>& param)
{
    // Labels become part of test names, so they must be unique and hold only letters and digits.
    return param.param.label;
}

const StoreKind* named(const QString& label)
{
    for (const StoreKind& kind : all()) {
        if (QString::fromLatin1(kind.label) == label)
            return &kind;
    }
    // An unknown label gives null, which callers must check; the match is case-sensitive.
    return nullptr;
}

QString madeIn(const StoreKind& kind, const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("Brimvel/") + QString::fromLatin1(kind.file));
    // Both functions are temporaries, so the store they hold is released at the end of this
    // statement, before the path is returned.
    kind.open(path)(QStringLiteral("before"));
    return path;
}

QString changedFile(const StoreKind& kind, const QString& path)
{
    return QString::fromLatin1(kind.label) == QLatin1String("TrustedHosts")
               ? QFileInfo(path).path() + QStringLiteral("/trusted-hosts.json")
               : path;
}

QProcessEnvironment withFaults()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Replaces any LD_PRELOAD inherited from the test's own environment; the other variables pass
    // through.
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(BRIMVEL_STORE_FAULTS));
    return environment;
}

bool logHolds(const QString& text)
{
    // Searches the whole log, earlier tests' lines included, so the text should be unique to the
    // case, for instance by holding its temporary path.
    return QString::fromUtf8(FixtureFiles::read(OperationLogger::shared().logFileURL())).contains(text);
}

bool logsToTheOperationLog(const StoreKind& kind)
{
    return QString::fromLatin1(kind.label) != QLatin1String("Settings");
}

} // namespace StoreKinds
