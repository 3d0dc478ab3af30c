// The Clean rooms as the GPU path draws them (run on a virtual display, with OpenGL): the
// classic Clean room, and the review pile of the standard shell's.
#include "cleaning/CleanViewModel.h"
#include "cleaning/ReviewListModel.h"
#include "shared/ModuleStateManager.h"
#include "shared/OperationLogger.h"

#include "shell/QuickHelpers.h"

#include "FakeHome.h"
#include "FakeRemover.h"
#include "QmlFixture.h"
#include "Waits.h"
#include "XInput.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPointer>
#include <QQmlContext>
#include <QTest>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

#include <linux/futex.h>
#include <sys/syscall.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Holds work on any thread until the test opens it.
class Gate {
public:
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_opened.notify_all();
    }
    void pass()
    {
        std::unique_lock lock(m_mutex);
        m_opened.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

// Whether Mesa's shader cache has no entry on its way to the disk: every thread that
// writes it (named "<program>:disk$<n>") sleeps waiting for work, in its queue's wait on a
// condition (a futex wait with a bit set, which a wait for a lock is not), so none is
// writing an entry or has one to take. Mesa runs them at the lowest priority: on a machine
// whose every core is busy an entry may wait seconds to be written.
bool cacheWritersRest()
{
    const QString tasks = u"/proc/self/task"_s;
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks + u'/' + task + u"/comm"_s);
        if (!name.open(QIODevice::ReadOnly) || !name.readAll().contains("disk$"))
            continue;
        // "<number> <arguments…>" while it sleeps in a call, "running" otherwise.
        QFile call(tasks + u'/' + task + u"/syscall"_s);
        if (!call.open(QIODevice::ReadOnly))
            return false;
        const QList<QByteArray> fields = call.readAll().simplified().split(' ');
        bool known = false;
        const long operation = fields.value(2).toLong(&known, 0);
        if (fields.value(0) != QByteArray::number(SYS_futex) || !known
            || (operation & FUTEX_CMD_MASK) != FUTEX_WAIT_BITSET)
            return false;
    }
    return true;
}

// The files in Mesa's shader cache: software OpenGL stores there each kind of drawing it
// turns into machine code, the first time a window draws it. Counted once the entries of
// what was drawn so far are all written: every frame counted before this call was drawn,
// and put what it compiled in the cache's queue as it did.
int shaderCacheEntries()
{
    QString folder = qEnvironmentVariable("MESA_SHADER_CACHE_DIR");
    if (folder.isEmpty())
        folder = qEnvironmentVariable("XDG_CACHE_HOME") + u"/mesa_shader_cache"_s;
    EXPECT_TRUE(QTest::qWaitFor(cacheWritersRest, Waits::patient)) << "Mesa's cache writers did not come to rest";
    int files = 0;
    for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next())
        ++files;
    return files;
}

class CleanRoomOnTheGpu : public QmlFixture {
protected:
    void SetUp() override
    {
        QmlFixture::SetUp();
        ASSERT_TRUE(fake.isValid());
    }

    void TearDown() override
    {
        scanGate->open();
        remover.open();
        QmlFixture::TearDown();
        clean.reset();
    }

    bool isShown(const QString& objectName, const QString& inside = {}) const
    {
        QQuickItem* item = inside.isEmpty() ? find(objectName) : find(inside);
        if (item && !inside.isEmpty())
            item = QuickHost::findIn(item, objectName);
        return item && item->isVisible();
    }

    FakeHome fake;
    std::shared_ptr<Gate> scanGate = std::make_shared<Gate>();
    FakeRemover trasher;
    GatedRemover remover{trasher};
    OperationLogger logger{{fake.home(u"Library/Logs/Brimvel"_s), {}, QTimeZone::utc()}};
    ModuleStateManager modules;
    std::unique_ptr<CleanViewModel> clean;
};

// The room is made in a window that already draws, as the shell's loader makes it when the
// room is first chosen. Over its first frames it draws what its scan, its results and its
// clean show later, where nobody sees it; after those frames a first scan, its results and
// a clean with its rescan give software OpenGL nothing new to compile, so none of their
// frames stands still while it does.
TEST_F(CleanRoomOnTheGpu, AFirstScanAndCleanCompileNothingAfterTheRoomsFirstFrames)
{
    ASSERT_TRUE(FakeHome::file(fake.home(u"Library/Caches/com.example/a"_s), 8192));
    ASSERT_TRUE(FakeHome::file(fake.home(u"Library/Logs/b.log"_s), 4096));
    CleanViewModel::Deps deps;
    CleanupEngine::Deps engineDeps;
    engineDeps.canMove = [](const QString&) { return true; };
    engineDeps.remover = &remover;
    deps.engine = std::make_shared<CleanupEngine>(engineDeps);
    deps.whitelist = [] { return QStringList(); };
    deps.table = [gate = scanGate] {
        gate->pass();
        return CleanupEngine::categoryDefinitions();
    };
    deps.logger = &logger;
    deps.modules = &modules;
    clean = std::make_unique<CleanViewModel>(deps);
    engine->rootContext()->setContextProperty(u"cleanModel"_s, clean.get());

    load(uR"(Item {
        Loader {
            objectName: "roomLoader"
            anchors.fill: parent
            active: false
            sourceComponent: CleanView { model: cleanModel }
        }
    })"_s,
         1100, 700);
    drawFrames(3);
    find(u"roomLoader"_s)->setProperty("active", true);

    // The pieces lie left of the window while it draws them, and go.
    QPointer<QQuickItem> pieces;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            pieces = window->contentItem()->findChild<QQuickItem*>(u"plainWarmUp"_s);
            return !pieces.isNull();
        },
        Waits::patient))
        << "no warm-up drawn";
    drawFrames(1);
    const QRectF drawn = pieces->mapRectToScene(QRectF(0, 0, pieces->width(), pieces->height()));
    EXPECT_GT(drawn.width(), 0);
    EXPECT_LE(drawn.right(), 0) << "the warm-up shows in the window";
    // Its frames compile every kind of drawing the room shows later: on a machine whose every
    // core is busy, software OpenGL may take a minute and more over them.
    ASSERT_TRUE(QTest::qWaitFor([&pieces] { return pieces.isNull(); }, 4 * Waits::patient)) << "the warm-up stayed";

    const int before = shaderCacheEntries();
    if (before == 0)
        GTEST_SKIP() << "Mesa keeps no shader cache here: nothing to count";

    clean->startScan();
    drawFrames(3);
    EXPECT_TRUE(isShown(u"scanningState"_s));
    EXPECT_TRUE(isShown(u"buttonSpinner"_s, u"roomHeader"_s));
    scanGate->open();
    ASSERT_TRUE(QTest::qWaitFor([this] { return clean->scanComplete(); }, Waits::patient));
    drawFrames(3);
    EXPECT_TRUE(isShown(u"categoryList"_s));
    EXPECT_TRUE(isShown(u"bottomBar"_s));

    clean->startClean();
    drawFrames(3);
    EXPECT_TRUE(clean->isCleaning());
    EXPECT_TRUE(isShown(u"buttonSpinner"_s, u"bottomBar"_s));
    remover.open();
    ASSERT_TRUE(QTest::qWaitFor([this] { return clean->hasCleanResult() && clean->scanComplete(); }, Waits::patient));
    drawFrames(3);
    EXPECT_TRUE(isShown(u"resultLine"_s));

    EXPECT_EQ(shaderCacheEntries(), before) << "kinds of drawing met first during the scan or the clean";
}

// The review pile's rows, the pointer moved by the X server as a mouse moves it, resting on
// the reveal button of the middle row somewhere: its tool tip, "Reveal in Finder", opens by
// the pointer, just below it, never over the row above, whose item it then seemed to
// reveal. Before the mend it stood centred above the button, which is as tall as its row:
// over the row above.
struct PointerOnAButton {
    const char* name;
    qreal across;  // where the pointer rests, as parts of the button's width and height
    qreal down;
};

void PrintTo(const PointerOnAButton& value, std::ostream* out)
{
    *out << value.name;
}

class ReviewRowTips : public QmlFixture, public testing::WithParamInterface<PointerOnAButton> {
protected:
    void SetUp() override
    {
        QmlFixture::SetUp();
        QList<JunkCandidate> candidates;
        for (const QString& name : {u"Old.dmg"_s, u"Backup.zip"_s, u"Recording.mov"_s}) {
            JunkCandidate candidate;
            candidate.path = u"/home/u/Downloads/"_s + name;
            candidate.displayName = name;
            candidate.size = 40'000'000;
            candidate.category = u"Installers"_s;
            candidate.bucket = JunkBucket::review;
            candidates << candidate;
        }
        items.setItems(candidates);
        engine->rootContext()->setContextProperty(u"reviewItems"_s, &items);
    }

    // The tool tips on screen, by their words.
    QStringList shownTips() const
    {
        QStringList texts;
        for (QQuickItem* text : QuickHost::findAll(window->contentItem(), u"toolTipText"_s, true))
            texts << text->property("text").toString();
        return texts;
    }

    ReviewListModel items;
};

TEST_P(ReviewRowTips, TheRevealButtonsTipOpensBelowThePointerNeverOverTheRowAbove)
{
    XInput input;
    ASSERT_TRUE(input.isOpen());
    load(uR"(Item {
        ReviewListView { x: 20; y: 20; width: 640; items: reviewItems }
    })"_s,
         700, 400);
    QList<QQuickItem*> rows = QuickHost::findAll(window->contentItem(), u"reviewRow"_s, true);
    ASSERT_EQ(rows.size(), 3);
    std::sort(rows.begin(), rows.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
    QQuickItem* middle = rows[1];
    QQuickItem* button = QuickHost::findIn(middle, u"revealButton"_s);
    ASSERT_NE(button, nullptr);
    QObject* tip = nullptr;
    for (QObject* child : button->children()) {
        if (QByteArray(child->metaObject()->className()).startsWith("LuminousToolTip"))
            tip = child;
    }
    ASSERT_NE(tip, nullptr) << "the reveal button has no tool tip";

    // From outside the list onto the button.
    input.move(window->mapToGlobal(QPoint(690, 390)));
    const QPointF at(button->width() * GetParam().across, button->height() * GetParam().down);
    input.move(button->mapToGlobal(at).toPoint());
    ASSERT_TRUE(QTest::qWaitFor([tip] { return tip->property("opened").toBool(); }, Waits::patient))
        << "the tool tip never opened";
    settle();

    EXPECT_EQ(QuickHost::rowTipMisplaced(tip, button, at, middle).toStdString(), "");
    EXPECT_EQ(shownTips(), QStringList{u"Reveal in Finder"_s});
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, ReviewRowTips,
                         testing::Values(PointerOnAButton{"NearItsTop", 0.5, 0.15},
                                         PointerOnAButton{"InItsMiddle", 0.5, 0.5},
                                         PointerOnAButton{"NearItsBottom", 0.5, 0.85}),
                         [](const testing::TestParamInfo<PointerOnAButton>& row) { return std::string(row.param.name); });

} // namespace
