/*
 * Builds a temporary home and a disk view model over it, then brings the model to the state that
 * the chosen variant names. The work waits for componentComplete(), because QML has set the
 * variant by then. That method writes the files, fills in the dependencies, makes the model,
 * starts a scan where the variant needs one and announces the model last. Scans and the walk into
 * folders may still be going on when it returns, so the walk checks after each wait that the model
 * is still there.
 */
#include "DiskFixtures.h"

#include "GallerySupport.h"

#include <QDir>
#include <QFile>
#include <QPointer>

#include <QCoroTask>

#include <cerrno>

using GallerySupport::writeFile;

// Moves nothing.
class GalleryRemover final : public SafeRemoving {
public:
    // EPERM is a plain refusal, so the generated files stay on disk whatever a page asks to
    // remove.
    Fallible<QString> moveToTrash(const RemovalTarget&) override { return Failure::fromErrno(EPERM); }
    Fallible<TrashEmptying::Removed> deleteForGood(const RemovalTarget&) override { return Failure::fromErrno(EPERM); }
};

DiskRoomFixture::DiskRoomFixture(QObject* parent) : QObject(parent) {}

DiskRoomFixture::~DiskRoomFixture()
{
    // Runs before the members are destroyed, as a scan blocked in acquire() can't end without a
    // permit. Each acquire() takes one, so 1000 permits cover far more scans than a page starts.
    m_gate->release(1000);  // a scan that waits for ever ends with the page
}

void DiskRoomFixture::componentComplete()
{
    const QString home = m_home.path() + QStringLiteral("/alex");
    struct Item {
        const char* path;
        qint64 bytes;
    };
    // Sizes are in bytes and are really written, about 64 MB in all. Movies, for example, comes to
    // 14.0 + 6.5 + 2.4 = 22.9 MB.
    static const Item items[] = {
        {"Movies/Holiday 2024.mov", 14'000'000},
        {"Movies/Wedding.mp4", 6'500'000},
        {"Movies/Screen Recording.mov", 2'400'000},
        {"Music/Library/album-01.flac", 5'200'000},
        {"Music/Library/album-02.flac", 4'100'000},
        {"Music/Podcasts/episode.mp3", 1'300'000},
        {"Pictures/Photos Library/masters.heic", 7'800'000},
        {"Pictures/Wallpapers/dunes.png", 900'000},
        {"Documents/Taxes 2025.pdf", 2'100'000},
        {"Documents/Thesis/draft.docx", 1'500'000},
        {"Documents/Budget.xlsx", 600'000},
        {"Library/Caches/com.example.browser/cache.db", 3'300'000},
        {"Library/Application Support/Notes/notes.sqlite", 1'200'000},
        {"Developer/web-shop/node_modules/react/index.js", 2'600'000},
        {"Developer/web-shop/src/main.ts", 40'000},
        {"Downloads/installer.dmg", 4'400'000},
        {"Downloads/archive.zip", 1'700'000},
        {"Desktop/notes.txt", 12'000},
        {"Public/readme.md", 4'000},
        {"backup.tar.gz", 3'800'000},
        {"photo.jpg", 700'000},
    };
    if (m_variant != u"empty" && m_variant != u"scanning") {
        for (const Item& item : items)
            writeFile(home + u'/' + QString::fromUtf8(item.path), item.bytes);
        // No file above lies in this folder, so it has to be made by itself. It is what
        // "emptyFolder" opens and "emptyScan" scans.
        QDir().mkpath(home + QStringLiteral("/Public/Drop Box"));
    }

    m_remover = std::make_unique<GalleryRemover>();
    AnalyzeViewModel::Deps deps;
    // A plain pointer: m_remover is declared before m_viewModel, so it is destroyed after the
    // model that uses it.
    deps.core.remover = m_remover.get();
    deps.core.homePath = [home] { return home; };
    deps.core.volumePath = [] { return QStringLiteral("/"); };
    if (m_variant == u"scanning") {
        // The lambda holds its own share of the semaphore, so a scan still blocked when the
        // fixture goes away doesn't touch a destroyed member.
        const std::shared_ptr<QSemaphore> gate = m_gate;
        deps.core.analyze = [gate](const QString& path, DiskScanProgress* progress) {
            if (progress) {
                progress->entries = 184'326;
                progress->bytes = 23'480'000'000;
            }
            // Blocks the calling thread until the destructor releases permits. The counts are set
            // before this, or the page would have no running count to show.
            gate->acquire();
            return DiskAnalyzer::scan(path + QStringLiteral("/nothing-here"));
        };
    }
    deps.capacity = [] {
        return std::optional<DiskCapacity>(DiskCapacity{494'384'795'648, 61'214'113'792, QStringLiteral("Macintosh HD")});
    };
    // Two protected files, one named through a link to the Movies folder: the room marks
    // them (and the folders that hold them) and offers no Trash for them.
    const QString linked = m_home.path() + QStringLiteral("/Linked Movies");
    // The link lies beside the home, not in it, so a scan of the home doesn't meet it. "Linked
    // Movies/Wedding.mp4" and "alex/Movies/Wedding.mp4" are one file under two paths, which a
    // plain comparison of texts would not match.
    QFile::link(home + QStringLiteral("/Movies"), linked);
    const QStringList protectedPaths{home + QStringLiteral("/Documents/Taxes 2025.pdf"),
                                     linked + QStringLiteral("/Wedding.mp4")};
    deps.core.protectedList = [protectedPaths] { return protectedPaths; };
    deps.core.protectedPaths = [protectedPaths] { return std::optional<QStringList>(protectedPaths); };
    m_viewModel = std::make_unique<AnalyzeViewModel>(std::move(deps));

    if (m_variant == u"scanning") {
        m_viewModel->setScanScope(QStringLiteral("Macintosh HD"));
        m_viewModel->scan();
    } else if (m_variant == u"custom") {
        m_viewModel->setScanScope(QStringLiteral("Custom"));
        m_viewModel->setCustomPath(QStringLiteral("/Volumes/Archive"));
        m_viewModel->scan();
    } else if (m_variant == u"emptyScan") {
        m_viewModel->setScanScope(QStringLiteral("Custom"));
        m_viewModel->setCustomPath(home + QStringLiteral("/Public/Drop Box"));
        m_viewModel->scan();
    } else if (m_variant != u"empty") {
        const QPointer<AnalyzeViewModel> model = m_viewModel.get();
        // The folders opened after the scan, one inside the other.
        QStringList trail;
        if (m_variant == u"drilled")
            trail = {QStringLiteral("Movies")};
        else if (m_variant == u"emptyFolder")
            trail = {QStringLiteral("Public"), QStringLiteral("Drop Box")};
        const bool custom = m_variant == u"mapCustom";
        const QString customPath = home + QStringLiteral("/Documents");
        // The lambda captures nothing and takes all it needs as parameters by value. The lambda
        // object is gone after this statement, while the parameters live in the coroutine's own
        // frame across each co_await.
        [](QPointer<AnalyzeViewModel> target, QStringList folders, bool chooseCustom, QString path) -> QCoro::Task<> {
            co_await target->core().scan();
            if (!target)
                co_return;
            // Custom is chosen only after the home's scan has ended and no new scan follows, so
            // the map still shows the home.
            if (chooseCustom) {
                target->setScanScope(QStringLiteral("Custom"));
                target->setCustomPath(path);
            }
            FileNodePtr folder = target->core().state().rootNode;
            for (const QString& name : folders) {
                // A folder without children, or a name that isn't found, ends the walk at the last
                // folder opened.
                if (!folder || !folder->children())
                    co_return;
                FileNodePtr next;
                for (const FileNodePtr& child : *folder->children()) {
                    if (child->name() == name)
                        next = child;
                }
                if (!next)
                    co_return;
                co_await target->core().drillDown(next);
                if (!target)
                    co_return;
                folder = next;
            }
        }(model, trail, custom, customPath);
    }
    emit viewModelChanged();
}

