// What the rooms that clean junk say of the Trash, before and after, against what the
// Trash holds then: Smart Care, the Home room's safe pile and its "Worth a look" pile, and
// the classic shell's Clean room, over one fake home whose Trash holds earlier items (or
// nothing), with safe junk in the caches and a downloaded installer worth a look.

#include "care/SmartCareCore.h"
#include "care/SmartCareRoomTexts.h"
#include "cleaning/CleanCore.h"
#include "cleaning/CleanViewModel.h"
#include "cleaning/DefaultsCleanSettings.h"
#include "cleaning/HomeViewModel.h"
#include "cleaning/JunkCategoryNames.h"
#include "maintenance/OptimizeCore.h"
#include "platform/FreedesktopTrash.h"
#include "platform/UserDefaults.h"
#include "shared/ActivityLog.h"
#include "shared/Analytics.h"
#include "shared/ByteCount.h"
#include "shared/AppSettings.h"
#include "shared/ModuleStateManager.h"
#include "shared/OperationLogger.h"
#include "shared/ProtectedPathsNotice.h"
#include "shared/RemovalHold.h"
#include "shared/RemovedItems.h"

#include "FakeHome.h"
#include "FakeRemover.h"
#include "ListingFaults.h"
#include "QtPrinters.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

using namespace Qt::Literals::StringLiterals;

namespace {

enum class Room { smartCare, homeSafe, homeReview, classic };

struct TrashResultCase {
    const char* name;
    Room room;
    bool emptiesAfter;  // "Empty Trash after cleaning"
    bool earlier;       // the Trash holds older.txt (8 KB) and notes.txt (4 KB) before
    bool chooseTrash;   // Worth a look, the classic room: the Trash is chosen
    bool others;        // and with it the installer (Worth a look) or the caches (the classic room)
    // The removal step refuses to delete these entries of the Trash (names apart by commas):
    // b.db once moved there (an emptying after the clean that partly fails), a.db and b.db
    // (one that fails whole, as in a Trash that cannot be read), or notes.txt; "" for none.
    const char* refused;
    const char* confirmation;  // the confirmation's title and message
    const char* result;        // what the room says once done (Smart Care: how its done line ends)
    const char* logResult;     // how the operation-log line ends
    QStringList trashAfter;    // what the Trash holds then
    bool listingFails = false;  // the Trash's listing ends on an error once the removal begins
    // Another program (a file manager's "Empty Trash") deletes these entries of the Trash
    // with their info files (names apart by commas, "*" for all) just as the removal first
    // deletes something from it; "" for none.
    const char* emptiedElsewhere = "";
    // What the history entry the removal wrote says it freed, and of that what lies in the
    // Trash; not looked at where absent. Both 0: the removal wrote no entry.
    struct Recorded {
        quint64 freed = 0;
        quint64 trashed = 0;
    };
    std::optional<Recorded> history = std::nullopt;
    // The user puts these entries of the Trash back where they came from (names apart by
    // commas) just as the removal first deletes something from it; "" for none.
    const char* putBack = "";
    // The caches hold a folder, "build" (28,672 bytes: 20,480, and 8,192 in its folder
    // "keep"), whose "keep" cannot be listed while the removal deletes the folder from the
    // Trash: what the removal deletes of it leaves the disk, and "keep" stays in the Trash.
    bool folderDeletedInPart = false;
};

// The removal step as another program meets it: just as the removal first deletes an entry
// of the Trash, that program does what `elsewhere` does (once), then the removal goes on.
// Where `inPart` names an entry of the Trash, the listing of its folder "keep" fails while
// the removal deletes that entry (a disk that cannot read it just then).
class EmptiedElsewhere final : public SafeRemoving {
public:
    EmptiedElsewhere(SafeRemoving& inner, std::function<void()> elsewhere, QString inPart = {})
        : m_inner(inner), m_elsewhere(std::move(elsewhere)), m_inPart(std::move(inPart))
    {
    }

    Fallible<QString> moveToTrash(const RemovalTarget& target) override { return m_inner.moveToTrash(target); }
    Fallible<TrashEmptying::Removed> deleteForGood(const RemovalTarget& target) override
    {
        if (m_elsewhere && !m_done.exchange(true))
            m_elsewhere();
        const QString path = target.displayPath();
        if (m_inPart.isEmpty() || QFileInfo(path).fileName() != m_inPart)
            return m_inner.deleteForGood(target);
        const ListingFault unreadable(path + u"/keep"_s);
        const Fallible<TrashEmptying::Removed> deleted = m_inner.deleteForGood(target);
        m_faulted = unreadable.faulted();
        return deleted;
    }

    // How many listings of the folder that could not be listed were faulted.
    int faulted() const { return m_faulted; }

private:
    SafeRemoving& m_inner;
    const std::function<void()> m_elsewhere;
    const QString m_inPart;
    std::atomic<bool> m_done{false};
    std::atomic<int> m_faulted{0};
};

void PrintTo(const TrashResultCase& row, std::ostream* os)
{
    *os << row.name;
}

// Where an item of the fixture named `name` lies before it is moved: the installer in the
// downloads, the others in the caches.
QString placeOf(const FakeHome& fake, const QString& name)
{
    return fake.home((name == u"Tool.dmg" ? u"Downloads/"_s : u"Library/Caches/"_s) + name);
}

class TrashResults : public testing::TestWithParam<TrashResultCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fake.isValid());
        const TrashResultCase& row = GetParam();
        defaults.set(SettingsKey::emptyTrashAfterClean, row.emptiesAfter);
        ASSERT_TRUE(FakeHome::file(fake.home(u"Library/Caches/a.db"_s), 4096));
        ASSERT_TRUE(FakeHome::file(fake.home(u"Library/Caches/b.db"_s), 4096));
        ASSERT_TRUE(FakeHome::file(fake.home(u"Downloads/Tool.dmg"_s), 12288));
        if (row.earlier) {
            for (const auto& [name, bytes] : {std::pair{u"older.txt"_s, 8192}, std::pair{u"notes.txt"_s, 4096}}) {
                ASSERT_TRUE(FakeHome::file(fake.trashFiles() + u'/' + name, bytes));
                ASSERT_TRUE(FakeHome::file(fake.trashInfo() + u'/' + name + u".trashinfo"_s, 60));
            }
        }
        for (const QString& name : QString::fromUtf8(row.refused).split(u',', Qt::SkipEmptyParts))
            remover.refused.insert(fake.trashFiles() + u'/' + name);
        if (row.folderDeletedInPart) {
            ASSERT_TRUE(FakeHome::file(fake.home(u"Library/Caches/build/out.bin"_s), 20480));
            ASSERT_TRUE(FakeHome::file(fake.home(u"Library/Caches/build/keep/kept.bin"_s), 8192));
        }
    }

    CleanCore::Deps homeDeps()
    {
        CleanCore::Deps deps;
        deps.runningAppNames = [] { return QSet<QString>(); };
        deps.settings = &settings;
        deps.analytics = &analytics;
        deps.readDisk = [] { return std::optional(DiskCapacity{500'000'000'000, 100'000'000'000, u"Disk"_s}); };
        deps.remover = &elsewhere;
        deps.logger = &logger;
        deps.activity = [this] { return &activity; };
        deps.notice = &notice;
        deps.protectedPaths = &protectedPaths;
        deps.hold = &hold;
        return deps;
    }

    // From the removal on, the Trash's "files" folder cannot be listed, where the row says so.
    void faultTheListing()
    {
        if (!GetParam().listingFails)
            return;
        listingFault.emplace(fake.trashFiles());
        ASSERT_TRUE(listingFault->armed());
    }

    // Runs the row's removal in its room; what the room asked first and said last.
    std::pair<QString, QString> remove()
    {
        switch (GetParam().room) {
        case Room::smartCare:
            return inSmartCare();
        case Room::homeSafe:
        case Room::homeReview:
            return inHome(GetParam().room == Room::homeReview);
        case Room::classic:
            return inClassic();
        }
        return {};
    }

    std::pair<QString, QString> inSmartCare()
    {
        HomeViewModel home(homeDeps());
        QCoro::waitFor(home.core().scan());
        OptimizeCore::Deps optimizeDeps;
        optimizeDeps.catalogue = [] { return QList<OptimizeOperation>(); };
        optimizeDeps.logger = &logger;
        OptimizeCore optimize(optimizeDeps);
        SmartCareCore::Deps deps;
        deps.emptiesTrash = [this] { return settings.emptyTrashAfterClean(); };
        deps.analytics = &analytics;
        deps.hold = &hold;
        SmartCareCore care(home.core(), optimize, activity, deps);
        care.speedOn = false;
        const QString asked = care.confirmTitle() + u' '
                              + SmartCareRoomTexts::confirmMessage(care.emptiesTrashSetting(), care.cleanupOn, false);
        faultTheListing();
        QCoro::waitFor(care.run());
        shownTrash = trashFigure(home.core());
        shownDetail = care.reviewDetail();
        return {asked, care.doneText()};
    }

    std::pair<QString, QString> inHome(bool review)
    {
        HomeViewModel home(homeDeps());
        CleanCore& core = home.core();
        QCoro::waitFor(core.scan());
        if (!review) {
            core.prepareTrash(HomeTrashIntent::safe());
            const QString asked = home.confirmTitle() + u' ' + home.confirmMessage();
            faultTheListing();
            QCoro::waitFor(core.freeSafe(true));
            shownTrash = trashFigure(core);
            return {asked, core.state().lastResult.value_or(QString())};
        }
        QSet<QUuid> chosen;
        for (const JunkCandidate& candidate : core.state().reviewItems) {
            const bool isTrash = candidate.category == JunkCategoryNames::trash;
            if (isTrash ? GetParam().chooseTrash : GetParam().others && candidate.path.endsWith(u"/Tool.dmg"_s))
                chosen.insert(candidate.id);
        }
        core.prepareTrash(HomeTrashIntent::review(chosen));
        const QString asked = home.confirmTitle() + u' ' + home.confirmMessage();
        faultTheListing();
        QCoro::waitFor(core.trashReview(chosen));
        shownTrash = trashFigure(core);
        return {asked, core.state().lastResult.value_or(QString())};
    }

    std::unique_ptr<CleanViewModel> classicRoom()
    {
        CleanupEngine::Deps engineDeps;
        engineDeps.remover = &elsewhere;
        CleanViewModel::Deps deps;
        deps.engine = std::make_shared<CleanupEngine>(engineDeps);
        deps.whitelist = [] { return std::optional(QStringList()); };
        deps.hold = &hold;
        const QString caches = fake.home(u"Library/Caches"_s);
        const QString trash = fake.trashFiles();
        deps.table = [caches, trash] {
            return QList<CleanupEngine::CategoryDef>{{JunkCategoryNames::userCaches, u"folder"_s, {caches}},
                                                      {JunkCategoryNames::trash, u"trash"_s, {trash}}};
        };
        deps.logger = &logger;
        deps.modules = &modules;
        deps.notice = &notice;
        deps.protectedPaths = &protectedPaths;
        return std::make_unique<CleanViewModel>(deps);
    }

    std::pair<QString, QString> inClassic()
    {
        const std::unique_ptr<CleanViewModel> made = classicRoom();
        CleanViewModel& room = *made;
        QCoro::waitFor(room.scan());
        for (int row = 0; row < room.categoryCount(); ++row) {
            const bool isTrash = room.categories().at(row).name == JunkCategoryNames::trash;
            const bool wanted = isTrash ? GetParam().chooseTrash : GetParam().others;
            if (room.categories().at(row).isSelected != wanted)
                room.toggleCategory(row);
        }
        const QString asked = room.confirmTitle() + u' ' + room.confirmMessage();
        faultTheListing();
        QCoro::waitFor(room.clean());
        shownTrash = trashFigure(room);
        return {asked, room.cleanResultText()};
    }

    // The Trash's figure as a room shows it: the Trash's row under "Worth a look" (which
    // Smart Care counts as "in the Trash"), or the classic room's Trash category; 0 without one.
    static quint64 trashFigure(const CleanCore& core)
    {
        return CleanCore::uniqueBytes(CleanCore::byRemoval(core.state().reviewItems).deleted);
    }
    static quint64 trashFigure(const CleanViewModel& room)
    {
        quint64 bytes = 0;
        for (const CleanupCategory& category : room.categories())
            bytes += category.name == JunkCategoryNames::trash ? category.totalSize() : 0;
        return bytes;
    }

    // The same figure as a fresh scan in the row's room finds it.
    quint64 freshTrashFigure()
    {
        if (GetParam().room == Room::classic) {
            const std::unique_ptr<CleanViewModel> room = classicRoom();
            QCoro::waitFor(room->scan());
            return trashFigure(*room);
        }
        CleanCore core(homeDeps());
        QCoro::waitFor(core.scan());
        return trashFigure(core);
    }

    // What another program deletes from the Trash, and the user puts back from it, as the
    // removal first deletes from it.
    void emptyElsewhere() const
    {
        for (const QString& name : QString::fromUtf8(GetParam().putBack).split(u',', Qt::SkipEmptyParts)) {
            EXPECT_TRUE(QFile::rename(fake.trashFiles() + u'/' + name, placeOf(fake, name))) << name.toStdString();
            QFile::remove(fake.trashInfo() + u'/' + name + u".trashinfo"_s);
        }
        const QString names = QString::fromUtf8(GetParam().emptiedElsewhere);
        const QStringList entries = names == u"*"
                                        ? QDir(fake.trashFiles()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden)
                                        : names.split(u',', Qt::SkipEmptyParts);
        for (const QString& name : entries) {
            const QString entry = fake.trashFiles() + u'/' + name;
            if (QFileInfo(entry).isDir())
                QDir(entry).removeRecursively();
            else
                QFile::remove(entry);
            QFile::remove(fake.trashInfo() + u'/' + name + u".trashinfo"_s);
        }
    }

    QString logText() const
    {
        QFile file(logger.logFileURL());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    FakeHome fake;
    FakeRemover remover;
    EmptiedElsewhere elsewhere{remover,
                               *GetParam().emptiedElsewhere || *GetParam().putBack
                                   ? std::function<void()>([this] { emptyElsewhere(); })
                                   : std::function<void()>(),
                               GetParam().folderDeletedInPart ? u"build"_s : QString()};
    UserDefaults defaults{fake.home(u".config/defaults.json"_s)};
    DefaultsCleanSettings settings{defaults};
    RemovalHold hold{[this] { return settings.protectedRemovalHold(); }};
    Analytics analytics{Analytics::Deps{}};
    OperationLogger logger{{fake.home(u"Library/Logs/Brimvel"_s), {}, QTimeZone::utc()}};
    ActivityLog activity{fake.home(u"activity.json"_s), &logger};
    ModuleStateManager modules;
    RemovalNotice notice;
    ProtectedPathsNotice protectedPaths;
    std::optional<ListingFault> listingFault;
    // What the room shows of the Trash once the removal ended (Smart Care: its review row's
    // detail too).
    quint64 shownTrash = 0;
    QString shownDetail;
};

// "Empty Trash after cleaning" deletes for good what the clean moved to the Trash, nothing
// else of it; the Trash's own entries are deleted only where the user chose the Trash.
// Every confirmation and result says what is deleted for good apart from what goes to the
// Trash, and the Trash is called emptied only when it holds nothing. Before the mend Smart
// Care asked "…Files go to Trash and Trash is emptied." and it and the Home room said
// "Trash was emptied." while the earlier items stayed; the Home room said "Done, 25 KB.
// Trash was not emptied." of 12 KB deleted from the Trash and 12 KB moved to it; the classic
// room said "20 KB freed" of 12 KB deleted and 8 KB moved; and no log line told a deletion
// from a move. Before the next mend a Trash whose listing failed was said "emptied" with
// its entries there; the log never said what the Trash still held; Smart Care asked "Move
// 8 KB to Trash?" of a run that deleted it for good; the Home room said "Done, 25 KB. Trash
// was emptied." of what it deleted and what of it the Trash held before, and logged its
// removals and Smart Care's under "[Home]"; and the classic room said "8 KB freed" of what
// it moved to the Trash. Before the last mend a run whose emptying failed whole (the Trash
// could not be read) said "Done, 8 KB. 2 items could not be deleted from the Trash. Trash
// was not emptied." (Smart Care "Freed 8 KB …") and logged "Success", and the Home room
// logged under "[Clean]". Before this mend a clean that could delete nothing of the Trash
// it was to empty said "8 KB moved to the Trash" in the classic room ("Zero KB freed" of the
// Trash alone) and "Done, 12 KB. 2 items could not be deleted from the Trash. Trash was not
// emptied." in the Home room, and the logs counted what was only to be moved among what
// could not be deleted ("2 of 4 items could not be deleted from the Trash"). Before the
// last mend a removal that deleted part of what it was to delete said "Done, 4 KB deleted
// for good, …" in the Home room and logged "Success; … 1 item could not be deleted from the
// Trash" there and in Smart Care.
TEST_P(TrashResults, SayWhatWasDeletedForGoodAndWhatTheTrashHolds)
{
    const TrashResultCase& row = GetParam();
    const auto [asked, said] = remove();
    if (row.listingFails) {
        ASSERT_TRUE(listingFault.has_value());
        EXPECT_GT(listingFault->faulted(), 0) << "the Trash was never listed";
    }
    listingFault.reset();

    EXPECT_EQ(asked, QString::fromUtf8(row.confirmation));
    if (row.room == Room::smartCare)
        EXPECT_TRUE(said.endsWith(u". "_s + QString::fromUtf8(row.result))) << said.toStdString();
    else
        EXPECT_EQ(said, QString::fromUtf8(row.result));
    const QString log = logText();
    EXPECT_TRUE(log.endsWith(QString::fromUtf8(row.logResult) + u'\n')) << log.toStdString();
    EXPECT_EQ(QDir(fake.trashFiles()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden, QDir::Name),
              row.trashAfter);
    // Every entry left in the Trash keeps its info file, and none is left without its entry.
    QStringList infos;
    for (const QString& name : row.trashAfter)
        infos.append(name + u".trashinfo"_s);
    EXPECT_EQ(QDir(fake.trashInfo()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden, QDir::Name), infos);
    // The history says what the run freed and what of it lies in the Trash; a run that freed
    // nothing and left nothing in the Trash is not in it.
    if (row.history) {
        ASSERT_TRUE(activity.entries().has_value());
        if (row.history->freed == 0 && row.history->trashed == 0) {
            EXPECT_TRUE(activity.entries()->isEmpty());
        } else {
            ASSERT_FALSE(activity.entries()->isEmpty()) << "no history entry";
            EXPECT_EQ(activity.entries()->last().freedBytes, row.history->freed);
            EXPECT_EQ(activity.entries()->last().trashedBytes, row.history->trashed);
            EXPECT_EQ(activity.entries()->last().leftTheDisk(), row.history->freed - row.history->trashed);
        }
    }
    if (row.folderDeletedInPart) {
        EXPECT_GT(elsewhere.faulted(), 0) << "the folder's deletion never met the listing that fails";
    }
    // What the user put back lies where it was, not in the Trash.
    for (const QString& name : QString::fromUtf8(row.putBack).split(u',', Qt::SkipEmptyParts))
        EXPECT_TRUE(QFileInfo::exists(placeOf(fake, name))) << name.toStdString();
}

// What a room shows of the Trash once a removal ended is what the Trash holds then, as a
// fresh scan in the same room finds it: what the removal moved there and could not delete
// counts, and what it deleted does not (Smart Care's review row says the same figure "in
// the Trash"). Before the mend the Home room's "Worth a look" and Smart Care kept the
// Trash's figure of the scan before the removal until a new scan.
TEST_P(TrashResults, ShowTheTrashAsItIsOnceTheRemovalEnded)
{
    const TrashResultCase& row = GetParam();
    remove();
    // A Trash that could not be listed is not counted either way.
    const quint64 fresh = freshTrashFigure();
    listingFault.reset();
    EXPECT_EQ(shownTrash, fresh) << ByteCount::fileStyle(shownTrash).toStdString() << " shown where the Trash holds "
                                 << ByteCount::fileStyle(fresh).toStdString();
    if (row.room == Room::smartCare && fresh > 0) {
        EXPECT_TRUE(shownDetail.contains(SmartCareCore::bytesText(fresh) + u" in the Trash"_s))
            << shownDetail.toStdString();
    }
}

// What a removal moved to the Trash and left there says in its info file, with its recorded
// size, exactly where the history counts it as lying there: what the Home room and Smart Care
// moved, also what "Empty Trash after cleaning" moved there to delete and could not, never
// what the classic room moved, which keeps no history. A later deletion of it from the Trash
// reads it back, so that it counts once: at most what the scan finds of it then, where the
// emptying deleted part of it.
TEST_P(TrashResults, MarkWhatTheHistoryCountsAsLyingInTheTrash)
{
    const TrashResultCase& row = GetParam();
    remove();
    listingFault.reset();
    const bool counted = row.room != Room::classic;
    for (const QString& name : row.trashAfter) {
        if (name == u"older.txt" || name == u"notes.txt")
            continue;  // there before
        QFile info(fake.trashInfo() + u'/' + name + u".trashinfo"_s);
        ASSERT_TRUE(info.open(QIODevice::ReadOnly)) << name.toStdString();
        const quint64 size = name == u"Tool.dmg" ? 12288 : name == u"build" ? 28672 : 4096;
        EXPECT_EQ(FreedesktopTrash::trashedBytesIn(info.readAll()), counted ? size : 0u) << name.toStdString();
    }
}

// What the removal left counted as lying in the Trash is taken back once, whole, by a later
// deletion of the whole Trash under "Worth a look": the history then counts nothing there.
// Where the emptying deleted a folder in part, the history counted what is left of it, and the
// later deletion takes back that, not the size the folder had when it was moved (which its
// info file says).
TEST_P(TrashResults, ALaterDeletionOfTheTrashTakesBackWhatTheHistoryCountedThere)
{
    remove();
    listingFault.reset();
    ASSERT_TRUE(activity.entries().has_value());
    const quint64 counted = ActivityLog::totalTrashed(*activity.entries());
    remover.refused.clear();
    CleanCore::Deps deps = homeDeps();
    deps.remover = &remover;
    CleanCore later(deps);
    QCoro::waitFor(later.scan());
    QSet<QUuid> chosen;
    for (const JunkCandidate& candidate : later.state().reviewItems) {
        if (candidate.category == JunkCategoryNames::trash)
            chosen.insert(candidate.id);
    }
    if (chosen.isEmpty()) {
        EXPECT_EQ(counted, 0u) << "counted as lying in an empty Trash";
        return;
    }
    const qsizetype entriesBefore = activity.entries()->size();
    QCoro::waitFor(later.trashReview(chosen));
    ASSERT_TRUE(QDir(fake.trashFiles()).isEmpty(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden))
        << later.state().lastResultText().toStdString();
    ASSERT_EQ(activity.entries()->size(), entriesBefore + 1);
    EXPECT_EQ(activity.entries()->last().trashedEarlierBytes, counted);
    EXPECT_EQ(ActivityLog::totalTrashed(*activity.entries()), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, TrashResults,
    testing::Values(
        TrashResultCase{"SmartCareEmptyingBesideEarlierItems", Room::smartCare, true, true, false, false, "",
                       "Delete 8 KB for good? Files go to Trash and are then deleted from it for good; the rest of the "
                       "Trash stays.",
                       "8 KB deleted for good. The Trash still holds 2 items.",
                       "[Smart Care] Safe 2 items (8 KB) \u2014 Success; 8 KB deleted for good; the Trash still holds 2 "
                       "items",
                       {"notes.txt", "older.txt"}},
        TrashResultCase{"SmartCareEmptyingAnEmptyTrash", Room::smartCare, true, false, false, false, "",
                       "Delete 8 KB for good? Files go to Trash and are then deleted from it for good; the rest of the "
                       "Trash stays.",
                       "Trash was emptied.",
                       "[Smart Care] Safe 2 items (8 KB) \u2014 Success; 8 KB deleted for good; the Trash was emptied", {}},
        TrashResultCase{"SmartCareEmptyingPartlyRefused", Room::smartCare, true, true, false, false, "b.db",
                       "Delete 8 KB for good? Files go to Trash and are then deleted from it for good; the rest of the "
                       "Trash stays.",
                       "4 KB deleted for good, 4 KB moved to the Trash. 1 item could not be deleted from the Trash.",
                       "[Smart Care] Safe 2 items (8 KB) \u2014 Failed: 1 item could not be deleted from the Trash; 4 KB "
                       "deleted for good, 4 KB moved to the Trash",
                       {"b.db", "notes.txt", "older.txt"}},
        TrashResultCase{"SmartCareEmptyingWhereTheTrashCannotBeListed", Room::smartCare, true, true, false, false, "",
                       "Delete 8 KB for good? Files go to Trash and are then deleted from it for good; the rest of the "
                       "Trash stays.",
                       "8 KB deleted for good. What the Trash holds now could not be counted.",
                       "[Smart Care] Safe 2 items (8 KB) \u2014 Success; 8 KB deleted for good; what the Trash holds "
                       "now could not be counted",
                       {"notes.txt", "older.txt"}, true},
        // The Trash cannot be read, nor anything deleted from it: the run moved what it meant
        // to delete for good and left it there, and freed nothing.
        TrashResultCase{"SmartCareEmptyingRefusedWhereTheTrashCannotBeListed", Room::smartCare, true, true, false, false,
                       "a.db,b.db",
                       "Delete 8 KB for good? Files go to Trash and are then deleted from it for good; the rest of the "
                       "Trash stays.",
                       "Cleanup failed: 2 items (8 KB) were moved to the Trash but could not be deleted from it.",
                       "[Smart Care] Safe 2 items (8 KB) \u2014 Failed: 2 items could not be deleted from the Trash; 8 KB "
                       "moved to the Trash",
                       {"a.db", "b.db", "notes.txt", "older.txt"}, true},
        // Another program emptied the Trash between the run's moves and its own emptying:
        // what the run moved is no longer in the Trash, not refused; the run deleted nothing
        // and freed nothing.
        TrashResultCase{"SmartCareEmptyingATrashEmptiedElsewhere", Room::smartCare, true, true, false, false, "",
                       "Delete 8 KB for good? Files go to Trash and are then deleted from it for good; the rest of the "
                       "Trash stays.",
                       "2 items (8 KB) were no longer in the Trash.",
                       "[Smart Care] Safe 2 items (Zero KB) \u2014 Success; 2 items (8 KB) were no longer in the Trash",
                       {}, false, "*", TrashResultCase::Recorded{0, 0}},
        // The user put one of what the run moved back from the Trash before its emptying came
        // to it: only what the run deleted is said deleted and counted as freed.
        TrashResultCase{"SmartCareEmptyingWhereTheUserPutOneBack", Room::smartCare, true, false, false, false, "",
                       "Delete 8 KB for good? Files go to Trash and are then deleted from it for good; the rest of the "
                       "Trash stays.",
                       "1 item (4 KB) was no longer in the Trash. Trash was emptied.",
                       "[Smart Care] Safe 2 items (4 KB) \u2014 Success; 4 KB deleted for good; 1 item (4 KB) was no "
                       "longer in the Trash; the Trash was emptied",
                       {}, false, "", TrashResultCase::Recorded{4096, 0}, "b.db"},
        TrashResultCase{"HomeSafeEmptyingBesideEarlierItems", Room::homeSafe, true, true, false, false, "",
                       "Delete 2 Safe items (8 KB) for good? \u201cEmpty Trash after cleaning\u201d is on: what goes to "
                       "the Trash is deleted from it right after. None of it can be put back.",
                       "Done, 8 KB deleted for good. The Trash still holds 2 items.",
                       "[Home] Safe 2 items (8 KB) \u2014 Success; 8 KB deleted for good; the Trash still holds 2 items",
                       {"notes.txt", "older.txt"}},
        TrashResultCase{"HomeSafeEmptyingATrashEmptiedElsewhere", Room::homeSafe, true, true, false, false, "",
                       "Delete 2 Safe items (8 KB) for good? \u201cEmpty Trash after cleaning\u201d is on: what goes to "
                       "the Trash is deleted from it right after. None of it can be put back.",
                       "2 items (8 KB) were no longer in the Trash.",
                       "[Home] Safe 2 items (Zero KB) \u2014 Success; 2 items (8 KB) were no longer in the Trash", {},
                       false, "*", TrashResultCase::Recorded{0, 0}},
        // Another program deleted one of what the run moved from the Trash, and nothing else.
        TrashResultCase{"HomeSafeEmptyingWhereAnotherProgramDeletedOne", Room::homeSafe, true, true, false, false, "",
                       "Delete 2 Safe items (8 KB) for good? \u201cEmpty Trash after cleaning\u201d is on: what goes to "
                       "the Trash is deleted from it right after. None of it can be put back.",
                       "Done, 4 KB deleted for good. 1 item (4 KB) was no longer in the Trash. The Trash still holds 2 "
                       "items.",
                       "[Home] Safe 2 items (4 KB) \u2014 Success; 4 KB deleted for good; 1 item (4 KB) was no longer in "
                       "the Trash; the Trash still holds 2 items",
                       {"notes.txt", "older.txt"}, false, "b.db", TrashResultCase::Recorded{4096, 0}},
        TrashResultCase{"HomeSafeEmptyingWhereTheUserPutOneBack", Room::homeSafe, true, false, false, false, "",
                       "Delete 2 Safe items (8 KB) for good? \u201cEmpty Trash after cleaning\u201d is on: what goes to "
                       "the Trash is deleted from it right after. None of it can be put back.",
                       "Done, 4 KB deleted for good. 1 item (4 KB) was no longer in the Trash. Trash was emptied.",
                       "[Home] Safe 2 items (4 KB) \u2014 Success; 4 KB deleted for good; 1 item (4 KB) was no longer in "
                       "the Trash; the Trash was emptied",
                       {}, false, "", TrashResultCase::Recorded{4096, 0}, "b.db"},
        // A folder the run moved to delete is deleted in part: what left the disk is said
        // deleted for good, what is left of it lies in the Trash.
        TrashResultCase{"HomeSafeEmptyingAFolderDeletedInPart", Room::homeSafe, true, false, false, false, "",
                       "Delete 3 Safe items (37 KB) for good? \u201cEmpty Trash after cleaning\u201d is on: what goes "
                       "to the Trash is deleted from it right after. None of it can be put back.",
                       "29 KB deleted for good, 8 KB moved to the Trash. 1 item could not be deleted from the Trash.",
                       "[Home] Safe 3 items (37 KB) \u2014 Failed: 1 item could not be deleted from the Trash; 29 KB "
                       "deleted for good, 8 KB moved to the Trash",
                       {"build"}, false, "", TrashResultCase::Recorded{36864, 8192}, "", true},
        TrashResultCase{"SmartCareEmptyingAFolderDeletedInPart", Room::smartCare, true, false, false, false, "",
                       "Delete 37 KB for good? Files go to Trash and are then deleted from it for good; the rest of the "
                       "Trash stays.",
                       "29 KB deleted for good, 8 KB moved to the Trash. 1 item could not be deleted from the Trash.",
                       "[Smart Care] Safe 3 items (37 KB) \u2014 Failed: 1 item could not be deleted from the Trash; 29 "
                       "KB deleted for good, 8 KB moved to the Trash",
                       {"build"}, false, "", TrashResultCase::Recorded{36864, 8192}, "", true},
        TrashResultCase{"HomeSafeEmptyingPartlyRefused", Room::homeSafe, true, false, false, false, "b.db",
                       "Delete 2 Safe items (8 KB) for good? \u201cEmpty Trash after cleaning\u201d is on: what goes to "
                       "the Trash is deleted from it right after. None of it can be put back.",
                       "4 KB deleted for good, 4 KB moved to the Trash. 1 item could not be deleted from the Trash.",
                       "[Home] Safe 2 items (8 KB) \u2014 Failed: 1 item could not be deleted from the Trash; 4 KB "
                       "deleted for good, 4 KB moved to the Trash",
                       {"b.db"}},
        TrashResultCase{"HomeSafeEmptyingWhereTheTrashCannotBeListed", Room::homeSafe, true, true, false, false, "",
                       "Delete 2 Safe items (8 KB) for good? \u201cEmpty Trash after cleaning\u201d is on: what goes to "
                       "the Trash is deleted from it right after. None of it can be put back.",
                       "Done, 8 KB deleted for good. What the Trash holds now could not be counted.",
                       "[Home] Safe 2 items (8 KB) \u2014 Success; 8 KB deleted for good; what the Trash holds now "
                       "could not be counted",
                       {"notes.txt", "older.txt"}, true},
        TrashResultCase{"HomeSafeEmptyingRefusedWhereTheTrashCannotBeListed", Room::homeSafe, true, true, false, false,
                       "a.db,b.db",
                       "Delete 2 Safe items (8 KB) for good? \u201cEmpty Trash after cleaning\u201d is on: what goes to "
                       "the Trash is deleted from it right after. None of it can be put back.",
                       "2 items (8 KB) were moved to the Trash but could not be deleted from it.",
                       "[Home] Safe 2 items (8 KB) \u2014 Failed: 2 items could not be deleted from the Trash; 8 KB moved "
                       "to the Trash",
                       {"a.db", "b.db", "notes.txt", "older.txt"}, true},
        TrashResultCase{"HomeReviewTheTrashAndAnInstaller", Room::homeReview, false, true, true, true, "",
                       "Delete 2 items in the Trash (12 KB) for good and move 1 Review item (12 KB) to Trash? What is "
                       "deleted from the Trash cannot be put back; what is moved to the Trash can.",
                       "Done, 12 KB deleted for good, 12 KB moved to the Trash.",
                       "[Home] Review 3 items (25 KB) \u2014 Success; 12 KB deleted for good, 12 KB moved to the Trash",
                       {"Tool.dmg"}},
        TrashResultCase{"HomeReviewTheTrashAndAnInstallerEmptyingAfter", Room::homeReview, true, true, true, true, "",
                       "Delete 2 items in the Trash (12 KB) and 1 Review item (12 KB) for good? \u201cEmpty Trash after "
                       "cleaning\u201d is on: what goes to the Trash is deleted from it right after. None of it can be "
                       "put back.",
                       "Done, 25 KB deleted for good (12 KB of it was in the Trash before). Trash was emptied.",
                       "[Home] Review 3 items (25 KB) \u2014 Success; 25 KB deleted for good (12 KB of it was in the "
                       "Trash before); the Trash was emptied",
                       {}},
        TrashResultCase{"HomeReviewAnInstallerEmptyingATrashEmptiedElsewhere", Room::homeReview, true, true, false, true,
                       "",
                       "Delete 1 Review item (12 KB) for good? \u201cEmpty Trash after cleaning\u201d is on: what goes to "
                       "the Trash is deleted from it right after. None of it can be put back.",
                       "1 item (12 KB) was no longer in the Trash.",
                       "[Home] Review 1 item (Zero KB) \u2014 Success; 1 item (12 KB) was no longer in the Trash", {},
                       false, "*", TrashResultCase::Recorded{0, 0}},
        TrashResultCase{"HomeReviewAnInstallerEmptyingWhereTheUserPutItBack", Room::homeReview, true, false, false, true,
                       "",
                       "Delete 1 Review item (12 KB) for good? \u201cEmpty Trash after cleaning\u201d is on: what goes to "
                       "the Trash is deleted from it right after. None of it can be put back.",
                       "1 item (12 KB) was no longer in the Trash.",
                       "[Home] Review 1 item (Zero KB) \u2014 Success; 1 item (12 KB) was no longer in the Trash", {},
                       false, "", TrashResultCase::Recorded{0, 0}, "Tool.dmg"},
        TrashResultCase{"HomeReviewTheTrashPartlyRefused", Room::homeReview, false, true, true, true, "notes.txt",
                       "Delete 2 items in the Trash (12 KB) for good and move 1 Review item (12 KB) to Trash? What is "
                       "deleted from the Trash cannot be put back; what is moved to the Trash can.",
                       "8 KB deleted for good, 12 KB moved to the Trash. 1 item could not be deleted from the Trash.",
                       "[Home] Review 2 items (20 KB) \u2014 Failed: 1 of 2 items could not be deleted from the Trash "
                       "(Permission denied); 8 KB deleted for good, 12 KB moved to the Trash",
                       {"Tool.dmg", "notes.txt"}},
        // Nothing of the Trash could be deleted: what moved is said, and that the Trash's
        // entries are still there; no "Done", and the log counts the Trash's own entries.
        TrashResultCase{"HomeReviewTheTrashRefusedBesideAnInstaller", Room::homeReview, false, true, true, true,
                       "notes.txt,older.txt",
                       "Delete 2 items in the Trash (12 KB) for good and move 1 Review item (12 KB) to Trash? What is "
                       "deleted from the Trash cannot be put back; what is moved to the Trash can.",
                       "12 KB moved to the Trash. 2 items could not be deleted from the Trash.",
                       "[Home] Review 1 item (12 KB) \u2014 Failed: 2 of 2 items could not be deleted from the Trash "
                       "(Permission denied)",
                       {"Tool.dmg", "notes.txt", "older.txt"}},
        TrashResultCase{"ClassicTheTrashAndTheCaches", Room::classic, false, true, true, true, "",
                       "Empty the Trash and Clean? This will delete the 2 items in the Trash (12 KB) for good and move "
                       "8 KB from 1 category to Trash. What is deleted cannot be put back.",
                       "12 KB deleted for good, 8 KB moved to the Trash",
                       "[Clean] Cleaned 4 items (20 KB) \u2014 Success; 12 KB deleted for good, 8 KB moved to the Trash",
                       {"a.db", "b.db"}},
        // The classic room never reads "Empty Trash after cleaning": what it moves stays.
        TrashResultCase{"ClassicTheCachesWhileEmptyingAfterIsOn", Room::classic, true, true, false, true, "",
                       "Confirm Cleanup This will move 8 KB from 1 category to Trash.", "8 KB moved to the Trash",
                       "[Clean] Cleaned 2 items (8 KB) \u2014 Success", {"a.db", "b.db", "notes.txt", "older.txt"}},
        TrashResultCase{"ClassicTheTrashAlone", Room::classic, true, true, true, false, "",
                       "Empty the Trash? This will delete the 2 items in the Trash (12 KB) for good. They cannot be put "
                       "back.",
                       "12 KB deleted for good. Trash was emptied.",
                       "[Clean] Cleaned 2 items (12 KB) \u2014 Success; 12 KB deleted for good; the Trash was emptied", {}},
        TrashResultCase{"ClassicTheTrashAlonePartlyRefused", Room::classic, false, true, true, false, "notes.txt",
                       "Empty the Trash? This will delete the 2 items in the Trash (12 KB) for good. They cannot be put "
                       "back.",
                       "8 KB deleted for good. 1 item could not be deleted from the Trash. The Trash still holds 1 item.",
                       "[Clean] Cleaned 1 item (8 KB) \u2014 Failed: 1 of 2 items could not be deleted from the Trash "
                       "(Permission denied); 8 KB deleted for good; the Trash still holds 1 item",
                       {"notes.txt"}},
        TrashResultCase{"ClassicTheTrashAlonePartlyRefusedWhereTheTrashCannotBeListed", Room::classic, false, true, true,
                       false, "notes.txt",
                       "Empty the Trash? This will delete the 2 items in the Trash (12 KB) for good. They cannot be put "
                       "back.",
                       "8 KB deleted for good. 1 item could not be deleted from the Trash. What the Trash holds now "
                       "could not be counted.",
                       "[Clean] Cleaned 1 item (8 KB) \u2014 Failed: 1 of 2 items could not be deleted from the Trash "
                       "(Permission denied); 8 KB deleted for good; what the Trash holds now could not be counted",
                       {"notes.txt"}, true},
        // "Empty the Trash" chosen beside the caches, and nothing of the Trash can be deleted:
        // the room says what it moved and that the Trash's entries could not be deleted,
        // and the log counts the Trash's own entries, never what was only to be moved.
        TrashResultCase{"ClassicTheTrashRefusedBesideTheCaches", Room::classic, false, true, true, true,
                       "notes.txt,older.txt",
                       "Empty the Trash and Clean? This will delete the 2 items in the Trash (12 KB) for good and move "
                       "8 KB from 1 category to Trash. What is deleted cannot be put back.",
                       "8 KB moved to the Trash. 2 items could not be deleted from the Trash.",
                       "[Clean] Cleaned 2 items (8 KB) \u2014 Failed: 2 of 2 items could not be deleted from the Trash "
                       "(Permission denied)",
                       {"a.db", "b.db", "notes.txt", "older.txt"}},
        TrashResultCase{"ClassicTheTrashAloneRefused", Room::classic, false, true, true, false, "notes.txt,older.txt",
                       "Empty the Trash? This will delete the 2 items in the Trash (12 KB) for good. They cannot be put "
                       "back.",
                       "Couldn't delete 2 items in the Trash: Permission denied.",
                       "[Clean] Cleaned 0 items (Zero KB) \u2014 Failed: 2 of 2 items could not be deleted from the "
                       "Trash (Permission denied)",
                       {"notes.txt", "older.txt"}}),
    [](const testing::TestParamInfo<TrashResultCase>& param) { return std::string(param.param.name); });

} // namespace
