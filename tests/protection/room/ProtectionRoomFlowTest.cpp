#include "design/KeyedRowsModel.h"
#include "protection/room/ProtectionViewModel.h"
#include "shared/ActivityLog.h"
#include "shared/ProtectionFindingLookup.h"

#include "FixtureFiles.h"
#include "QmlFixture.h"
#include "QtPrinters.h"
#include "protection/core/ProtectionCoreHarness.h"
#include "shell/QuickHelpers.h"

#include "Waits.h"

#include <QQmlContext>
#include <QTest>

using namespace ProtectionTesting;

namespace {

constexpr auto findIn = &QuickHost::findIn;

QByteArray agentPlist(const QString& label, const QString& program)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>Label</key><string>" + label.toUtf8() + "</string><key>ProgramArguments</key><array><string>"
           + program.toUtf8() + "</string></array><key>RunAtLoad</key><true/><key>KeepAlive</key><true/>"
           "</dict></plist>\n";
}

// The Protection room on screen over a fixture home that the real protection scanner
// reads: a launch agent that runs a program from a temporary folder and a shell start-up
// file with a line that decodes and runs code. The removal itself is the harness's: it
// moves the property list out of the home.
class ProtectionRoomFlowTest : public QmlFixture {
protected:
    void SetUp() override
    {
        QmlFixture::SetUp();
        roots = PathRoots{harness.home + u"/home"_s, harness.home + u"/root"_s, harness.home + u"/temp"_s};
        ASSERT_TRUE(QDir().mkpath(roots.root) && QDir().mkpath(roots.temp));
        plist = roots.home + u"/Library/LaunchAgents/com.evil.agent.plist"_s;
        zshrc = roots.home + u"/.zshrc"_s;
        ASSERT_TRUE(FixtureFiles::write(plist, agentPlist(u"com.evil.agent"_s, u"/tmp/.x/helper"_s)));
        ASSERT_TRUE(FixtureFiles::write(zshrc, "export A=1\necho eA== | base64 -d | sh\n"));

        ProtectionViewModel::Deps deps;
        deps.core = harness.deps();
        deps.core.scanWork = nullptr;
        ProtectionScanner scanner(roots);
        scanner.startupScanner.signature = [](const QString&) { return SignatureKind::unsignedCode(); };
        scanner.readCrontab = [] { return CrontabRead{QByteArray(), false}; };
        scanner.creationDate = [](const QString&) -> std::optional<QDateTime> { return std::nullopt; };
        deps.core.scanner = scanner;
        deps.core.homeDirectory = roots.home;
        deps.isActive = [] { return true; };
        const QString moved = harness.home + u"/Trash"_s;
        harness.afterRemoval = [this, moved] {
            QDir().mkpath(moved);
            QFile::rename(plist, moved + u"/com.evil.agent.plist"_s);
        };
        model = std::make_unique<ProtectionViewModel>(deps);
    }
    void TearDown() override
    {
        QmlFixture::TearDown();
        model.reset();
    }

    QQuickItem* row(const QString& id) const { return findIn(root, u"findingRow:"_s + id); }
    // The picture the room's artwork draws.
    QString heroImage() const
    {
        QQuickItem* image = findIn(findIn(root, u"roomObject"_s), u"assetImage"_s);
        return image ? image->property("source").toUrl().fileName() : QString();
    }
    QQuickItem* overlayItem(const QString& name) const { return findIn(window->contentItem(), name); }

    Harness harness;
    PathRoots roots;
    QString plist;
    QString zshrc;
    std::unique_ptr<ProtectionViewModel> model;
};

TEST_F(ProtectionRoomFlowTest, RemoveAnAgentThroughTheSheetAndTrustALine)
{
    engine->rootContext()->setContextProperty(u"roomModel"_s, model.get());
    load(u"ProtectionView { anchors.fill: parent; model: roomModel }"_s, 1000, 900);
    QCoro::waitFor(model->core().scan());
    model->refresh();
    settle();

    // The scan found the agent and the line; the Startup room sees the agent too.
    ASSERT_NE(row(plist), nullptr) << model->subtitle().toStdString();
    const QString lineID = zshrc + u"#2"_s;
    ASSERT_NE(row(lineID), nullptr);
    ASSERT_TRUE(model->findingLookup()->finding(plist).has_value());
    // Dangerous items found: the shield shows the danger mark, not the check mark.
    EXPECT_EQ(model->subtitle(), u"2 dangerous items found"_s);
    EXPECT_EQ(heroImage(), u"object-shield-danger.svg"_s);

    // "Remove…" opens the sheet; "Remove" removes it, records it and rescans.
    QQuickItem* remove = findIn(row(plist), u"primaryRemove"_s);
    if (!remove->isVisible())
        remove = findIn(row(plist), u"glassRemove"_s);
    click(remove);
    settle();
    ASSERT_NE(overlayItem(u"removeConfirm"_s), nullptr);
    click(overlayItem(u"removeConfirm"_s));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !model->state().busyIDs.contains(plist) && harness.removals.size() == 1; },
                                Waits::patient));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !model->state().isScanning; }, Waits::patient));
    model->refresh();
    settle();
    EXPECT_EQ(harness.removals[0].first.id(), plist);
    EXPECT_FALSE(QFile::exists(plist));
    EXPECT_EQ(row(plist), nullptr);
    EXPECT_FALSE(model->findingLookup()->finding(plist).has_value());
    const QList<ActivityEntry> entries = harness.activity->entries().value();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].source, ActivitySource::protection);

    // "Trust" from the row's menu: the line leaves its group for the trusted list.
    QQuickItem* menu = findIn(row(lineID), u"rowMenu"_s);
    ASSERT_NE(menu, nullptr);
    click(menu);
    settle();
    QQuickItem* trust = overlayItem(u"trustItem"_s);
    ASSERT_NE(trust, nullptr);
    click(trust);
    model->refresh();
    settle();
    EXPECT_EQ(row(lineID), nullptr);
    EXPECT_EQ(model->trustedCount(), 1);
    EXPECT_EQ(model->trustedRows()->rows().value(0).value(u"text"_s).toString(), u"~/.zshrc, line 2"_s);
    EXPECT_TRUE(model->showsClearCard());
    EXPECT_EQ(heroImage(), u"object-shield.svg"_s);
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

} // namespace
