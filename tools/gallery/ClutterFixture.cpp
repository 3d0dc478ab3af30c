/*
 * Fills a fake home in a temporary folder with files of chosen size, age and content, then builds
 * six Clutter view models over it and brings each to a state for the gallery to draw. makeModel
 * wires and scans each; the constructor then picks items and, for the last three, asks for
 * removals and waits for them. The models share m_protected as their whitelist and the same files
 * on disk, so the order matters: the list is changed just before the removal it is meant for.
 */
#include "ClutterFixture.h"

#include "GallerySupport.h"
#include "clutter/RecentlyUsed.h"
#include "platform/PathRoots.h"
#include "shared/Analytics.h"
#include "shared/AppSettings.h"
#include "shared/OperationLogger.h"
#include "shared/RemovalHold.h"
#include "shared/RemovedItems.h"

#include <QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QUrl>

namespace {

constexpr qint64 kMB = 1'000'000;

// Files of the fake home: path, size, days since modified, and a byte that makes the
// content (files with the same byte and size are copies of one another).
struct Entry {
    const char* path;
    qint64 bytes;
    int daysOld;
    char fill;
};

// Four files lie above the 50,000,000 bytes of the large scan. The bytes 'j', 'm' and 'n' come
// back with equal sizes, giving two, three and two copies; a new entry that reuses a byte and its
// size joins that group. logo.png, at 1,000,000 bytes, stays below the duplicate scan's 1,048,576.
constexpr Entry kEntries[] = {
    {"Movies/Wedding Film 2019 (Final Cut).mov", 62 * kMB, 900, 'a'},
    {"Documents/Backups/Old iPhone Backup.zip", 57 * kMB, 420, 'b'},
    {"Desktop/ubuntu-22.04-desktop-amd64.iso", 53 * kMB, 200, 'c'},
    {"Pictures/Exports/Panorama Lofoten.tiff", 51 * kMB, 30, 'd'},
    {"Downloads/Figma-124.1.dmg", 3 * kMB, 40, 'e'},
    {"Downloads/Zoom.pkg", 2 * kMB, 10, 'f'},
    {"Downloads/Invoice March.pdf", 210'000, 75, 'g'},
    {"Downloads/Quarterly Report.docx", 120'000, 5, 'h'},
    {"Downloads/holiday-photos.zip", 4 * kMB, 120, 'i'},
    {"Downloads/IMG_2041.jpeg", 3 * kMB, 60, 'j'},
    {"Downloads/OldTool.app/Contents/MacOS/OldTool", 2 * kMB, 300, 'k'},
    {"Downloads/Project Assets/logo.png", 1 * kMB, 20, 'l'},
    {"Documents/Contracts/Lease 2024.pdf", 2 * kMB, 90, 'm'},
    {"Downloads/Lease 2024.pdf", 2 * kMB, 60, 'm'},
    {"Desktop/Lease 2024 copy.pdf", 2 * kMB, 10, 'm'},
    {"Pictures/IMG_2041.jpeg", 3 * kMB, 55, 'j'},
    {"Music/Demo Mix.wav", 5 * kMB, 200, 'n'},
    {"Documents/Audio/Demo Mix (1).wav", 5 * kMB, 100, 'n'},
};

} // namespace

ClutterGalleryFixture::ClutterGalleryFixture(QObject* parent) : QObject(parent)
{
    m_home = m_dir.path() + QStringLiteral("/home");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const Entry& entry : kEntries) {
        const QString path = m_home + u'/' + QString::fromUtf8(entry.path);
        QDir().mkpath(path.section(u'/', 0, -2));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            continue;
        file.write(QByteArray(int(entry.bytes), entry.fill));
        file.setFileTime(now.addDays(-entry.daysOld), QFileDevice::FileModificationTime);
    }
    // The desktop's recently-used list knows when one of the large files was last opened.
    QFile recent(m_dir.path() + QStringLiteral("/recently-used.xbel"));
    if (recent.open(QIODevice::WriteOnly)) {
        const QString href =
            QUrl::fromLocalFile(m_home + QStringLiteral("/Documents/Backups/Old iPhone Backup.zip")).toString(QUrl::FullyEncoded);
        // Both values go into one arg call, so the "%20" in the encoded
        // "Old%20iPhone%20Backup.zip" is not taken for a place marker. The date is 400 days back,
        // 20 days after the file's last change.
        recent.write(QStringLiteral("<xbel version=\"1.0\"><bookmark href=\"%1\" added=\"%2\" modified=\"%2\"/></xbel>")
                         .arg(href, now.addDays(-400).toString(Qt::ISODate))
                         .toUtf8());
        // Closed by hand, as the QFile lives to the end of the constructor and the models need the
        // list on disk before that.
        recent.close();
    }
    m_analytics = std::make_unique<Analytics>(Analytics::Deps{});
    OperationLogger::Deps logDeps;
    logDeps.logDirectory = m_dir.path() + QStringLiteral("/Logs");
    m_logger = std::make_unique<OperationLogger>(logDeps);

    const PathRoots previous = PathRoots::current();
    PathRoots::setCurrent({m_home, previous.root, previous.temp});

    m_large = makeModel();
    m_large->setSizeFilter(0);  // over 50 MB
    m_large->core().toggle(m_large->core().largeItems().value(0));
    m_large->core().toggle(m_large->core().largeItems().value(2));

    m_downloads = makeModel();
    m_downloads->setTab(1);
    m_downloads->setDownloadGroup(0, true);

    m_duplicates = makeModel();
    m_duplicates->core().setTab(ClutterTab::duplicates);
    m_duplicates->selectDuplicates();

    // A removal that found the chosen files protected (their notes stay on their rows),
    // then one asked while removals are held.
    m_hold = std::make_unique<RemovalHold>([this] {
        return m_holding ? std::optional<QString>(AppSettings::protectedRemovalHoldText()) : std::nullopt;
    });
    m_held = makeModel(m_hold.get());
    m_held->setSizeFilter(0);
    // A copy of the list, so at(1) below still names the same file whatever the first removal does
    // to the model's own list.
    const QList<ClutterItem> large = m_held->core().largeItems();
    if (large.size() >= 3) {
        m_held->core().toggle(large.at(0));
        m_held->core().toggle(large.at(2));
        // Set only now: the whitelist callback reads m_protected whenever it is called, so the
        // files are scanned and chosen while free and found protected at the removal.
        m_protected = {large.at(0).path, large.at(2).path};
    }
    QCoro::waitFor(m_held->core().trashSelected());
    // The protected rows are no longer chosen; another is, for the held removal.
    if (large.size() >= 3)
        m_held->core().toggle(large.at(1));
    // The hold's callback reads this flag, so the flag is set first and the hold then made to look
    // again, before the second removal is asked.
    m_holding = true;
    m_hold->recheck();
    QCoro::waitFor(m_held->core().trashSelected());

    // Last, as it takes a copy away from the fixture's home.
    m_mixedNotice = std::make_unique<RemovalNotice>();
    m_mixed = makeModel(nullptr, m_mixedNotice.get());
    m_mixed->core().setTab(ClutterTab::duplicates);
    const QString movedCopy = m_home + QStringLiteral("/Downloads/Lease 2024.pdf");
    const QString protectedCopy = m_home + QStringLiteral("/Music/Demo Mix.wav");
    for (const DuplicateGroup& group : m_mixed->state().duplicateGroups) {
        for (const ClutterItem& copy : group.items) {
            // One lease of three is free to go and one Demo Mix of two will be protected, so a
            // single removal ends in both ways.
            if (copy.path == movedCopy || copy.path == protectedCopy)
                m_mixed->core().toggle(copy);
        }
    }
    m_protected = {protectedCopy};
    QCoro::waitFor(m_mixed->core().trashSelected());

    // The same on the Downloads tab, whose list scrolls in the smallest window.
    m_mixedDownloadsNotice = std::make_unique<RemovalNotice>();
    m_mixedDownloads = makeModel(nullptr, m_mixedDownloadsNotice.get());
    m_mixedDownloads->setTab(1);
    const QString movedDownload = m_home + QStringLiteral("/Downloads/Invoice March.pdf");
    const QString protectedDownload = m_home + QStringLiteral("/Downloads/Zoom.pkg");
    for (const ClutterItem& item : m_mixedDownloads->state().allDownloads) {
        if (item.path == movedDownload || item.path == protectedDownload)
            m_mixedDownloads->core().toggle(item);
    }
    m_protected = {protectedDownload};
    QCoro::waitFor(m_mixedDownloads->core().trashSelected());
    // Put back only once the last removal has been waited for. The scanners captured the fake
    // home's path, so they do not depend on these roots.
    PathRoots::setCurrent(previous);
}

ClutterGalleryFixture::~ClutterGalleryFixture() = default;

// Returns with both scans finished, so the caller can pick items at once. The whitelist reads the
// member, not a copy: a change to m_protected reaches the earlier models too, and after the
// constructor Zoom.pkg is the protected path for all of them.
std::unique_ptr<ClutterViewModel> ClutterGalleryFixture::makeModel(RemovalHold* hold, RemovalNotice* notice)
{
    ClutterCore::Deps deps;
    deps.whitelist = [this] { return m_protected; };
    deps.hold = hold;
    deps.notice = notice;
    deps.remover = &GallerySupport::deletingRemover();
    const QString home = m_home;
    const QString recent = m_dir.path() + QStringLiteral("/recently-used.xbel");
    const auto scannerFor = [home, recent](quint64 minimum, bool withDates) {
        ClutterScanner scanner;
        // Emptied first, so that only the six folders of the fake home are searched.
        scanner.largeRoots.clear();
        for (const char* name : {"Downloads", "Desktop", "Documents", "Movies", "Music", "Pictures"})
            scanner.largeRoots.append(home + u'/' + QString::fromLatin1(name));
        scanner.downloadsPath = home + QStringLiteral("/Downloads");
        scanner.minimumBytes = minimum;
        // Both arms of the conditional need one type, hence the std::function around the lambda.
        // Without dates each file gets empty metadata.
        scanner.metadata = withDates ? RecentlyUsed::metadataReader(recent)
                                     : std::function<ClutterMetadata(const QString&)>(
                                           [](const QString&) { return ClutterMetadata{}; });
        return scanner;
    };
    deps.makeScanner = [scannerFor] { return scannerFor(50'000'000, true); };
    deps.makeDuplicateScanner = [scannerFor] { return scannerFor(1'048'576, false); };
    DuplicateFinder finder;
    finder.downloadsPath = home + QStringLiteral("/Downloads");
    deps.finder = finder;
    deps.analytics = m_analytics.get();
    deps.logger = m_logger.get();
    auto model = std::make_unique<ClutterViewModel>(deps);
    QCoro::waitFor(model->core().scan());
    QCoro::waitFor(model->core().scanDuplicates());
    return model;
}
