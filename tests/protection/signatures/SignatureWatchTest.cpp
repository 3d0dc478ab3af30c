#include "protection/signatures/SignatureWatch.h"

#include "SignatureTestSupport.h"
#include "platform/MountWatch.h"
#include "platform/ProcessToolRunner.h"
#include "platform/UserDefaults.h"
#include "protection/signatures/KnownFindingsStore.h"
#include "support/FixtureFiles.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <QCoroTask>

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

class SignatureWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        downloads = dir.filePath(QStringLiteral("Downloads"));
        desktop = dir.filePath(QStringLiteral("Desktop"));
        own = dir.filePath(QStringLiteral("Support/Brimvel"));
        QDir().mkpath(downloads);
        QDir().mkpath(desktop);
        QDir().mkpath(own);
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.json")));
        store = std::make_unique<KnownFindingsStore>(own + QStringLiteral("/protection-known.json"));
        rules.url = own + QStringLiteral("/signatures.yarc");
        rules.key = QStringLiteral("key-1");
        rules.brimvelVersion = QStringLiteral("1");
        prepareResult = rules;
        ASSERT_EQ(ProcessToolRunner::runBlocking(realHelper(),
                                                 {QStringLiteral("compile"), QStringLiteral("-w"),
                                                  QStringLiteral("brimvel:") + ownRulesFile(), QStringLiteral("-o"),
                                                  rules.url},
                                                 {}, 60)
                      .status,
                  0);
    }

    SignatureWatch::Deps deps()
    {
        SignatureWatch::Deps d;
        d.toolAvailable = true;
        d.prepare = [this](std::optional<CompiledRules> current) -> QCoro::Task<std::optional<CompiledRules>> {
            prepared.append(current);
            co_return prepareResult;
        };
        d.xprotectFolder = dir.filePath(QStringLiteral("XProtect"));
        auto cache = std::make_shared<SignatureScanCache>(own + QStringLiteral("/signature-cache.json"));
        d.scanner = std::make_shared<SignatureScanner>(YaraEngine(realHelper(), std::make_shared<ProcessToolRunner>()),
                                                       cache, QStringList{});
        d.roots = {{downloads, FileOrigin::downloads()}, {desktop, FileOrigin::desktop()}};
        d.ownFolder = own;
        d.volumesFolder = QStringLiteral("/Volumes");
        d.volumeTraits = [this](const QString& path) -> std::optional<SignatureWatch::VolumeTraits> {
            return traits.value(path);
        };
        d.makeStream = [this](const QStringList& folders, std::optional<quint64> since, SignatureWatch::EventHandler) {
            streams.append({folders, since});
            return SignatureWatch::Stream{[this] { ++stopped; }, [] { return false; }};
        };
        d.currentEventID = [] { return quint64(500); };
        d.now = [this] { return clock; };
        d.sleep = [](double) -> QCoro::Task<> { co_return; };
        d.isLowPower = [this] { return lowPower; };
        d.defaults = defaults.get();
        d.store = store.get();
        d.trustedItems = [this] { return trusted; };
        d.notify = [this](const QList<ProtectionFinding>& findings) { notified.append(findings); };
        d.runLoop = false;
        return d;
    }

    QString drop(const QString& folder, const QString& name, const QByteArray& bytes)
    {
        const QString path = folder + u'/' + name;
        EXPECT_TRUE(FixtureFiles::write(path, bytes));
        return path;
    }

    void advance(double seconds) { clock = clock.addMSecs(static_cast<qint64>(seconds * 1000)); }

    QTemporaryDir dir;
    QString downloads;
    QString desktop;
    QString own;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<KnownFindingsStore> store;
    CompiledRules rules;
    std::optional<CompiledRules> prepareResult;
    QList<std::optional<CompiledRules>> prepared;
    struct StreamCall {
        QStringList folders;
        std::optional<quint64> since;
    };
    QList<StreamCall> streams;
    int stopped = 0;
    QHash<QString, SignatureWatch::VolumeTraits> traits;
    QDateTime clock = QDateTime(QDate(2026, 12, 1), QTime(12, 0), QTimeZone::utc());
    bool lowPower = false;
    QList<TrustedItem> trusted;
    QList<QList<ProtectionFinding>> notified;
};

TEST_F(SignatureWatchTest, WithoutTheToolItNeverRuns)
{
    SignatureWatch::Deps d = deps();
    d.toolAvailable = false;
    SignatureWatch watch(d);
    int changes = 0;
    watch.onChange = [&] { ++changes; };
    watch.start();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(watch.status(), SignatureStatus::off(QStringLiteral("Signature check unavailable")));
    EXPECT_TRUE(streams.isEmpty());
    watch.check({QStringLiteral("/a")});
    EXPECT_TRUE(watch.programs().isEmpty());
}

TEST_F(SignatureWatchTest, TheFirstStartQueuesAFullPassAndASecondStartChangesNothing)
{
    SignatureWatch watch(deps());
    watch.start();
    watch.start();
    ASSERT_EQ(streams.size(), 1);
    EXPECT_FALSE(streams[0].since);
    EXPECT_EQ(streams[0].folders, (QStringList{downloads, desktop, dir.filePath(QStringLiteral("XProtect"))}));
    EXPECT_EQ(watch.passes(), (QStringList{downloads, desktop}));
    EXPECT_TRUE(watch.fullPassPending());
    EXPECT_EQ(watch.eventIDCount(), 1);
    EXPECT_EQ(watch.newestUnsavedEventID(), 500u);
    watch.check({QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/a")});
    EXPECT_EQ(watch.programs(), (QStringList{"/a", "/b"}));
}

TEST_F(SignatureWatchTest, ASavedPositionResumesAfterItWithoutAPass)
{
    defaults->set(SignatureWatch::lastEventIDKey, QVariant::fromValue<quint64>(1234));
    SignatureWatch watch(deps());
    watch.start();
    ASSERT_EQ(streams.size(), 1);
    EXPECT_EQ(streams[0].since, 1234u);
    EXPECT_TRUE(watch.passes().isEmpty());
    // The stream cannot replay history: it says so, and a full pass follows.
    watch.receive({}, 1300, true);
    EXPECT_TRUE(watch.fullPassPending());
    EXPECT_EQ(watch.passes().size(), 2);
    watch.stop();
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(watch.status(), SignatureStatus::off(SignatureWatch::watchOffReason));
    EXPECT_TRUE(watch.passes().isEmpty());
}

TEST_F(SignatureWatchTest, EventsInsideTheSupportFolderOnlyCountForTheirID)
{
    defaults->set(SignatureWatch::lastEventIDKey, QVariant::fromValue<quint64>(1));
    SignatureWatch watch(deps());
    watch.start();
    watch.receive({own + QStringLiteral("/signature-cache.json"), own}, 77, false);
    EXPECT_TRUE(watch.debouncer().isEmpty());
    EXPECT_EQ(watch.newestUnsavedEventID(), 77u);
    for (int i = 0; i < 10000; ++i)
        watch.receive({}, quint64(100 + i), false);
    EXPECT_EQ(watch.eventIDCount(), 1);
    EXPECT_EQ(watch.newestUnsavedEventID(), 10099u);
}

TEST_F(SignatureWatchTest, SavesOnlySettledEventIDsAndNeverGoesBackwards)
{
    defaults->set(SignatureWatch::lastEventIDKey, QVariant::fromValue<quint64>(10));
    SignatureWatch watch(deps());
    watch.start();
    QCoro::waitFor(watch.tick());  // prepares the rules
    watch.receive({}, 20, false);  // 40 s before the next tick
    advance(30);
    watch.receive({downloads + QStringLiteral("/busy")}, 30, false);  // still settling
    advance(10);
    watch.receive({downloads + QStringLiteral("/busy")}, 40, false);
    advance(1);
    QCoro::waitFor(watch.tick());
    EXPECT_EQ(defaults->object(SignatureWatch::lastEventIDKey).toULongLong(), 20u);
    // An id of 0 or an older id never replaces the saved position.
    advance(5);
    QCoro::waitFor(watch.tick());  // scans "busy" (missing: vanished), saves up to 40
    EXPECT_EQ(defaults->object(SignatureWatch::lastEventIDKey).toULongLong(), 40u);
    watch.receive({}, 0, false);
    watch.receive({}, 35, false);
    advance(1);
    QCoro::waitFor(watch.tick());
    EXPECT_EQ(defaults->object(SignatureWatch::lastEventIDKey).toULongLong(), 40u);
}

TEST_F(SignatureWatchTest, ADroppedMatchingFileGivesOneFindingAndOneNotification)
{
    defaults->set(SignatureWatch::lastEventIDKey, QVariant::fromValue<quint64>(1));
    SignatureWatch watch(deps());
    int changes = 0;
    watch.onChange = [&] { ++changes; };
    watch.start();
    const QByteArray marked = "#!/bin/sh\necho " + testMarker() + "\n";
    const QString first = drop(downloads, QStringLiteral("a.command"), marked);
    const QString second = drop(desktop, QStringLiteral("b.command"), marked);
    watch.receive({first, second, first}, 5, false);
    advance(1);
    QCoro::waitFor(watch.tick());
    EXPECT_TRUE(watch.fileFindings().isEmpty()) << "not settled yet";
    advance(2);
    QCoro::waitFor(watch.tick());
    ASSERT_EQ(watch.fileFindings().size(), 2);
    ASSERT_EQ(notified.size(), 1);
    ASSERT_EQ(notified[0].size(), 1) << "two files with one content are announced once";
    EXPECT_EQ(KnownFindingsStore::notificationBody(notified[0], QString()),
              QStringLiteral("Known malware found: b.command in the Desktop"));  // "Desktop" sorts first
    const QDateTime firstFound = watch.foundAt().value(watch.fileFindings()[0].id());
    EXPECT_EQ(firstFound, clock);
    EXPECT_TRUE(std::holds_alternative<SignatureStatus::Ready>(watch.status().value));

    // Found again unchanged: no second notification, the date stays.
    watch.receive({second}, 6, false);
    advance(3);
    QCoro::waitFor(watch.tick());
    EXPECT_EQ(notified.size(), 1);
    EXPECT_EQ(watch.foundAt().value(watch.fileFindings()[0].id()), firstFound);

    // Removed: the finding drops out.
    QFile::remove(first);
    watch.receive({first}, 7, false);
    advance(3);
    QCoro::waitFor(watch.tick());
    EXPECT_EQ(watch.fileFindings().size(), 1);
    EXPECT_GT(changes, 0);
}

TEST_F(SignatureWatchTest, ATrustedFileStaysListedButIsNotAnnounced)
{
    defaults->set(SignatureWatch::lastEventIDKey, QVariant::fromValue<quint64>(1));
    const QString path = QFileInfo(drop(downloads, QStringLiteral("ok.sh"), "#!/bin/sh\n#" + testMarker() + "\n"))
                             .canonicalFilePath();
    const QString digest = *SignatureScanner::defaultSha256(path);
    trusted.append({ProtectionFinding::fileID(path), digest, QStringLiteral("ok.sh")});
    SignatureWatch watch(deps());
    watch.start();
    watch.check({path});
    QCoro::waitFor(watch.tick());
    EXPECT_EQ(watch.fileFindings().size(), 1);
    EXPECT_TRUE(notified.isEmpty());
}

TEST_F(SignatureWatchTest, AFailedPreparationHoldsPathsAndWaitsAMinute)
{
    defaults->set(SignatureWatch::lastEventIDKey, QVariant::fromValue<quint64>(1));
    prepareResult = std::nullopt;
    SignatureWatch watch(deps());
    watch.start();
    watch.receive({downloads + QStringLiteral("/x")}, 5, false);
    advance(3);
    QCoro::waitFor(watch.tick());
    EXPECT_EQ(prepared.size(), 1);
    EXPECT_EQ(watch.held().size(), 1);
    EXPECT_EQ(watch.status(), SignatureStatus::off(QStringLiteral("Signature check unavailable")));
    advance(59);
    QCoro::waitFor(watch.tick());
    EXPECT_EQ(prepared.size(), 1);
    advance(1);
    prepareResult = rules;
    QCoro::waitFor(watch.tick());
    EXPECT_EQ(prepared.size(), 2);
    EXPECT_TRUE(watch.held().isEmpty());
}

TEST_F(SignatureWatchTest, ANewRulesKeyQueuesAFullPassAndIsSavedWhenItCompletes)
{
    defaults->set(SignatureWatch::lastEventIDKey, QVariant::fromValue<quint64>(1));
    defaults->set(SignatureWatch::rulesKeyKey, QStringLiteral("old-key"));
    SignatureWatch watch(deps());
    watch.start();
    lowPower = true;
    QCoro::waitFor(watch.tick());
    EXPECT_TRUE(watch.fullPassPending());
    EXPECT_EQ(defaults->string(SignatureWatch::rulesKeyKey), QStringLiteral("old-key"));
    lowPower = false;
    advance(1);
    QCoro::waitFor(watch.tick());
    EXPECT_FALSE(watch.fullPassPending());
    EXPECT_EQ(defaults->string(SignatureWatch::rulesKeyKey), QStringLiteral("key-1"));
}

TEST_F(SignatureWatchTest, AVolumeMountedBeforeTheWatchStartsIsCheckedWhenItStarts)
{
    // The watch ran before (its events go on from a saved id): only the volume needs a pass.
    defaults->set(SignatureWatch::lastEventIDKey, QVariant::fromValue<quint64>(1));
    const QString volumes = dir.filePath(QStringLiteral("media"));
    const QString stick = volumes + QStringLiteral("/Stick");
    drop(stick, QStringLiteral("setup.command"), "#!/bin/sh\necho " + testMarker() + "\n");
    traits.insert(stick, {true, false, true});
    SignatureWatch::Deps d = deps();
    d.volumesFolder = volumes;
    const QList<MountTable::Mount> table{{QStringLiteral("/"), {}, {}}, {stick, {}, {}}};
    std::shared_ptr<MountWatch> watcher;
    d.watchVolumes = [&](MountWatch::Handler mounted, MountWatch::Handler unmounted) -> std::function<void()> {
        MountWatch::Deps fixed;
        fixed.read = [table] { return table; };
        watcher = std::make_shared<MountWatch>(std::move(mounted), std::move(unmounted), fixed);
        watcher->start();
        return [&watcher] { watcher.reset(); };
    };
    SignatureWatch watch(d);
    watch.start();
    ASSERT_EQ(watch.volumes().size(), 1);
    EXPECT_EQ(watch.volumes()[0].origin, FileOrigin::volume(QStringLiteral("Stick")));
    EXPECT_EQ(watch.passes(), QStringList{stick});

    QCoro::waitFor(watch.tick());
    ASSERT_EQ(watch.fileFindings().size(), 1);
    const auto* file = watch.fileFindings()[0].source().as<ProtectionSource::File>();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(QFileInfo(file->path).fileName(), QStringLiteral("setup.command"));
    EXPECT_TRUE(watch.passes().isEmpty());
    EXPECT_EQ(notified.size(), 1);
}

TEST_F(SignatureWatchTest, MountedVolumesCountOnlyWhenLocalAndRemovable)
{
    defaults->set(SignatureWatch::lastEventIDKey, QVariant::fromValue<quint64>(1));
    traits.insert(QStringLiteral("/Volumes/Backup"), {true, false, true});
    traits.insert(QStringLiteral("/Volumes/Net"), {false, false, true});
    traits.insert(QStringLiteral("/Volumes/Inside"), {true, true, false});
    SignatureWatch watch(deps());
    watch.start();
    for (const char* path : {"/Volumes/Backup", "/Volumes/Backup", "/Volumes/Net", "/Volumes/Inside",
                             "/Volumes/Unknown", "/Volumes/Backup/Sub", "/Volumes/"})
        watch.mounted(QString::fromLatin1(path));
    ASSERT_EQ(watch.volumes().size(), 1);
    EXPECT_EQ(watch.volumes()[0].origin, FileOrigin::volume(QStringLiteral("Backup")));
    EXPECT_EQ(watch.passes(), QStringList{QStringLiteral("/Volumes/Backup")});
    watch.unmounted(QStringLiteral("/Volumes/Backup"));
    EXPECT_TRUE(watch.volumes().isEmpty());
    EXPECT_TRUE(watch.passes().isEmpty());
}

} // namespace
