/*
 * Plants a small Mac-like folder tree in a temporary folder and runs the Uninstall view model over
 * it, with the size tool and the remover replaced by fakes. Everything starts in
 * componentComplete, once QML has set the variant: the fakes come first, then the tree, the logger
 * and the view model that uses them. A coroutine then loads the applications and brings the model
 * into the variant's state by selecting, filtering, searching or trying to uninstall. It may still
 * be suspended when the page is told that the model exists.
 */
#include "UninstallFixtures.h"

#include "GallerySupport.h"

#include "platform/SafeRemoval.h"
#include "platform/ToolRunning.h"
#include "shared/Analytics.h"
#include "shared/ModuleStateManager.h"
#include "shared/OperationLogger.h"

#include <QCoroSignal>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProcess>
#include <QTimeZone>

namespace {

using GallerySupport::modules;
using GallerySupport::never;
using GallerySupport::Never;
using GallerySupport::silentAnalytics;
using GallerySupport::writeFile;

// A rounded square in two colours with the application's initial, as its icon.
void writeIcon(const QString& path, QColor from, QColor to, const QString& letter)
{
    QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; clearing it keeps the corners outside the rounded
    // square transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 128, 128);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    QPainterPath shape;
    // 112 pixels wide with a margin of 8 on each side, which fills the 128 of the image.
    shape.addRoundedRect(QRectF(8, 8, 112, 112), 26, 26);
    painter.fillPath(shape, gradient);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(64);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRectF(8, 8, 112, 112), Qt::AlignCenter, letter);
    // The painter must let go of the image before it is saved.
    painter.end();
    // Drops the last part of the path, so "/a/b/icon.png" gives "/a/b". Saving an image does not
    // create missing folders.
    QDir().mkpath(path.section(u'/', 0, -2));
    image.save(path);
}

QByteArray infoPlist(const QString& name, const QString& identifier)
{
    // Escaping keeps a name with "&" or "<" from breaking the XML. The two-argument arg() fills
    // both places in one pass, so a "%2" inside a name is left alone.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                          "<key>CFBundleName</key><string>%1</string>"
                          "<key>CFBundleIdentifier</key><string>%2</string></dict></plist>\n")
        .arg(name.toHtmlEscaped(), identifier.toHtmlEscaped())
        .toUtf8();
}

// Sets a bundle's last use (its access and change dates).
void setLastUse(const QString& path, qint64 secondsAgo)
{
    const qint64 when = QDateTime::currentSecsSinceEpoch() - secondsAgo;
    // "@" followed by seconds since the epoch is touch's form for an absolute time. The arguments
    // go without a shell, so a path with spaces stays whole, and execute() waits until the dates
    // are set.
    QProcess::execute(QStringLiteral("touch"), {QStringLiteral("-d"), u'@' + QString::number(when), path});
}

} // namespace

// Sizes from a table, as mdls would report them; in the "loading" variant no answer comes.
class GalleryMdls : public ToolRunning {
public:
    // Keyed by the bundle's full path; plant() fills it.
    QHash<QString, QByteArray> sizes;
    bool hangs = false;

    QCoro::Task<ToolResult> run(QString, QStringList arguments, QByteArray, double) override
    {
        // Waits on a signal that does not come, so the caller's await stays suspended.
        if (hangs)
            co_await qCoro(&never(), &Never::opened);
        // The fourth argument is looked up as the bundle's path. A path not in the table, or a
        // missing argument, gets "(null)", which mdls prints for an attribute without a value.
        co_return ToolResult{0, sizes.value(arguments.value(3), QByteArray("(null)")), {}};
    }
};

// Moves nothing: every move fails as on a volume that cannot be changed.
class GalleryRemover : public SafeRemoving {
public:
    // Error 30 is EROFS, a read-only file system. The target is not touched, so the planted bundle
    // is still there after a failed uninstall.
    Fallible<QString> moveToTrash(const RemovalTarget&) override { return Failure::fromErrno(30); }
    Fallible<TrashEmptying::Removed> deleteForGood(const RemovalTarget&) override { return Failure::fromErrno(30); }
};

UninstallRoomFixture::UninstallRoomFixture(QObject* parent) : QObject(parent) {}
// Defined here because the header only declares the fakes and the logger. The view model is the
// last member and so is destroyed first, before the logger and the remover it reaches through raw
// pointers.
UninstallRoomFixture::~UninstallRoomFixture() = default;

// Needs m_mdls to exist already, since each bundle's size is entered there as the bundle is
// written.
void UninstallRoomFixture::plant()
{
    const QString root = m_tree.path() + QStringLiteral("/mac");
    const QString home = root + QStringLiteral("/Users/me");
    // The size is text, in bytes, because it is handed out as the tool's output.
    struct App {
        const char* folder;  // "system" or "home"
        const char* name;
        const char* identifier;
        const char* size;
        qint64 secondsAgo;
        QColor from;
        QColor to;
    };
    constexpr qint64 day = 86'400;
    // Two identifiers test the matching of leftovers: the Helper's begins with the whole of Pixel
    // Studio's and adds an "X", and Climber's is a relative path instead of a bundle identifier.
    const App apps[] = {
        {"system", "Pixel Studio", "com.example.PixelStudio", "1834000000", 2 * day, QColor(255, 94, 98), QColor(255, 153, 102)},
        {"system", "Pixel Studio Helper", "com.example.PixelStudioX", "48200000", 3 * day, QColor(120, 120, 140), QColor(80, 80, 96)},
        {"system", "Notebook", "org.notebook.app", "412000000", 40 * day, QColor(46, 177, 214), QColor(21, 70, 199)},
        {"system", "Old Scanner Utility", "com.vendor.scanner", "96500000", 420 * day, QColor(130, 200, 120), QColor(40, 140, 90)},
        {"home", "Terminal Plus", "io.termplus.TerminalPlus", "128700000", 5 * 3600, QColor(60, 60, 60), QColor(20, 20, 20)},
        {"home", "Climber", "../../Documents", "2100000", 300 * day, QColor(200, 160, 255), QColor(120, 80, 220)},
        {"system", "A Very Long Application Name That Cannot Possibly Fit In One Row Of The List", "com.example.long",
         "15400000", 10 * day, QColor(244, 198, 106), QColor(230, 140, 60)},
    };
    // A second Notebook, of another maker, in the home's Applications: the list tells the
    // two apart by their folders.
    const App sameName{"home", "Notebook", "com.other.notebook", "86000000", 12 * day, QColor(250, 200, 70),
                       QColor(220, 120, 30)};
    QList<App> planted(std::begin(apps), std::end(apps));
    // Matches both "sameName" and "sameNameFailed"; the other variants have a single Notebook.
    if (m_variant.startsWith(u"sameName"))
        planted.append(sameName);
    for (const App& app : std::as_const(planted)) {
        // Any folder value other than "home" lands in the root's Applications.
        const QString folder = qstrcmp(app.folder, "home") == 0 ? home + QStringLiteral("/Applications")
                                                                 : root + QStringLiteral("/Applications");
        const QString name = QString::fromUtf8(app.name);
        const QString bundle = folder + u'/' + name + QStringLiteral(".app");
        writeFile(bundle + QStringLiteral("/Contents/Info.plist"), infoPlist(name, QString::fromUtf8(app.identifier)));
        // The executable takes the first word of the name: "Pixel Studio Helper" gives "Pixel".
        writeFile(bundle + QStringLiteral("/Contents/MacOS/") + name.section(u' ', 0, 0), qint64(8000));
        writeIcon(bundle + QStringLiteral("/Contents/Resources/AppIcon.png"), app.from, app.to, name.left(1));
        // Comes after the files, because creating Contents inside the bundle would set the
        // bundle's change date to now.
        setLastUse(bundle, app.secondsAgo);
        // The size shown comes from this table and not from the files, so an application of 1.8 GB
        // costs only a few kilobytes on disk.
        m_mdls->sizes.insert(bundle, app.size);
    }

    // Leftovers of every kind for Pixel Studio; the lookalike keeps its own.
    const QString library = home + QStringLiteral("/Library/");
    const QString id = QStringLiteral("com.example.PixelStudio");
    writeFile(library + QStringLiteral("Application Support/") + id + QStringLiteral("/Projects/recent.db"), qint64(2'400'000));
    writeFile(library + QStringLiteral("Caches/") + id + QStringLiteral("/Cache.db"), qint64(36'000'000));
    writeFile(library + QStringLiteral("Preferences/") + id + QStringLiteral(".plist"), qint64(6'000));
    writeFile(library + QStringLiteral("Saved Application State/") + id + QStringLiteral(".savedState/windows.plist"),
              qint64(12'000));
    writeFile(library + QStringLiteral("Logs/") + id + QStringLiteral("/render.log"), qint64(480'000));
    writeFile(library + QStringLiteral("Containers/") + id + QStringLiteral("/Data/state"), qint64(900'000));
    writeFile(library + QStringLiteral("HTTPStorages/") + id + QStringLiteral("/httpstorage.sqlite"), qint64(64'000));
    writeFile(library + QStringLiteral("WebKit/") + id + QStringLiteral("/WebsiteData/local.db"), qint64(128'000));
    // This one and the launch daemon below lie in the root's Library, not in the home's.
    writeFile(root + QStringLiteral("/Library/Application Support/") + id + QStringLiteral("/license.dat"), qint64(3'000));
    // Here the identifier follows a prefix, so a comparison from the start of the name would not
    // find it.
    writeFile(library + QStringLiteral("Group Containers/7XK3Q.") + id + QStringLiteral("/shared.db"), qint64(220'000));
    // The identifier is followed by a dot and a suffix, unlike the Helper's, where an "X" follows
    // directly.
    writeFile(library + QStringLiteral("LaunchAgents/") + id + QStringLiteral(".updater.plist"), qint64(900));
    writeFile(root + QStringLiteral("/Library/LaunchDaemons/") + id + QStringLiteral(".helper.plist"), qint64(1'100));
    // Belongs to the Helper. Matching on the bare prefix "com.example.PixelStudio" would wrongly
    // count it among Pixel Studio's leftovers.
    writeFile(library + QStringLiteral("Caches/com.example.PixelStudioX/Cache.db"), qint64(5'000'000));
    // What Climber's identifier points at: "Library/Application Support/../../Documents" resolves
    // to the home's Documents. The file must not turn up among its leftovers.
    writeFile(home + QStringLiteral("/Documents/thesis.pdf"), qint64(3'000'000));
}

// QML calls this after it has set the properties; in the constructor the variant would still be
// the default "selected".
void UninstallRoomFixture::componentComplete()
{
    m_mdls = std::make_shared<GalleryMdls>();
    m_mdls->hangs = m_variant == u"loading";
    m_remover = std::make_unique<GalleryRemover>();
    // In "empty" no folder is made under the root, so there is no Applications folder to list.
    if (m_variant != u"empty")
        plant();
    const QString root = m_tree.path() + QStringLiteral("/mac");
    // All the roots lie inside the temporary tree, which keeps the search for applications and
    // leftovers away from the real home.
    const PathRoots roots{root + QStringLiteral("/Users/me"), root, m_tree.path()};

    m_logger = std::make_unique<OperationLogger>(OperationLogger::Deps{m_logs.path(), {}, QTimeZone::utc()});
    UninstallViewModel::Deps deps;
    // The service gets the remover as a raw pointer and shares the tool; both are held as members
    // for as long as the model lives.
    deps.core.service = std::make_shared<AppUninstaller>(
        AppUninstaller::Deps{roots, m_mdls, [](const QString&) { return true; }, m_remover.get()});
    deps.core.whitelist = [] { return QStringList(); };
    deps.core.logger = m_logger.get();
    deps.modules = &modules();
    deps.analytics = &silentAnalytics();
    deps.isUnderTest = true;  // the fixture loads it below
    deps.home = roots.home;
    m_viewModel = std::make_unique<UninstallViewModel>(std::move(deps));

    // The model can be destroyed while the coroutine is suspended. The QPointer then turns null,
    // which is why it is checked after an await before the model is used again.
    const QPointer<UninstallViewModel> model = m_viewModel.get();
    // Takes the model and the variant as parameters, not captures: parameters are copied into the
    // coroutine's frame, while captures would vanish with this temporary lambda at the end of the
    // statement. The returned task is dropped, and the coroutine carries on without it.
    [](QPointer<UninstallViewModel> target, QString kind) -> QCoro::Task<> {
        co_await target->core().loadApps();
        if (!target)
            co_return;
        // The application of that name, the one in the home's Applications where two share it.
        const auto find = [&target](const QString& name, bool inHome = false) {
            // Compares the whole name, so "Pixel Studio" does not find "Pixel Studio Helper".
            // Returns a copy, which stays good if the list changes during an await, or an empty
            // application when nothing matches.
            for (const InstalledApp& app : target->core().apps()) {
                if (app.name == name && (!inHome || app.path.contains(u"/Users/me/Applications/")))
                    return app;
            }
            return InstalledApp();
        };
        // These three share the selection; "noMatch" and "failed" go on to their own step further
        // down.
        if (kind == u"selected" || kind == u"noMatch" || kind == u"failed") {
            co_await target->core().selectApp(find(QStringLiteral("Pixel Studio")));
            if (!target)
                co_return;
        } else if (kind.startsWith(u"sameName")) {
            // Picks com.other.notebook from the home's Applications, not org.notebook.app from the
            // root's.
            co_await target->core().selectApp(find(QStringLiteral("Notebook"), true));
            if (!target)
                co_return;
            if (kind == u"sameNameFailed")
                co_await target->core().uninstall();
            co_return;
        }
        if (kind == u"unused") {
            target->setFilter(AppsFilter::unused);
            target->setSortBy(SortOption::name);
        } else if (kind == u"noMatch") {
            // No planted application has this word in its name, so the list comes out empty while
            // Pixel Studio stays the one selected before.
            target->setSearchText(QStringLiteral("spreadsheet"));
        } else if (kind == u"failed") {
            // Runs the model's own uninstall, which meets the remover's read-only error and so
            // reaches the failed state.
            co_await target->core().uninstall();
        }
    }(model, m_variant);
    // Until now viewModel() returned null. The signal makes bindings read it again, whether or not
    // the coroutine has finished, so the page follows later changes through the model itself.
    emit viewModelChanged();
}

