#include "LiveWindows.h"
#include "XInput.h"

#include "platform/PathRoots.h"
#include "shared/AppSettings.h"
#include "shell/FolderChooser.h"

#include "Waits.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <ostream>

#include <gtest/gtest.h>

namespace {

// The folder chooser shown now, if any.
QFileDialog* shownChooser()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// The Qt Widgets windows still on screen.
QStringList shownWidgets()
{
    QStringList shown;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible())
            shown.append(QString::fromUtf8(widget->metaObject()->className()));
    }
    return shown;
}

// Types `text` on the server's keyboard: letters, digits, "/", "-", "_" and ".".
bool type(XInput& input, const QString& text)
{
    for (const QChar c : text) {
        QStringList keys;
        if (c.isUpper())
            keys = {QStringLiteral("Shift_L"), QString(c.toLower())};
        else if (c.isLetterOrNumber())
            keys = {QString(c)};
        else if (c == u'/')
            keys = {QStringLiteral("slash")};
        else if (c == u'-')
            keys = {QStringLiteral("minus")};
        else if (c == u'_')
            keys = {QStringLiteral("Shift_L"), QStringLiteral("minus")};
        else if (c == u'.')
            keys = {QStringLiteral("period")};
        if (keys.isEmpty() || !input.chord(keys))
            return false;
    }
    return true;
}

// Settings → Protected Items → Add on the mouse and keyboard of the test's X server: the
// chooser opens in the home folder; a folder picked from the list its name field completes
// (Down, Return) is protected, and once the chooser closes nothing of it stays on the
// screen. Before the mend the chooser opened in the folder the program was started from,
// and after it closed its completion list stayed over the Settings window until the next
// clicks.
TEST(ProtectFolderOnTheServer, OpensInTheHomeAndLeavesNothingBehind)
{
    XInput input;
    ASSERT_TRUE(input.isOpen()) << "no X server with XTEST at $DISPLAY";
    const QString home = PathRoots::current().home;
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/Projects")));
    ASSERT_NE(QDir::currentPath(), home);

    LiveWindows live(false);
    ASSERT_TRUE(live.open());
    live.windows->openSettings(1);
    QQuickWindow* settings = live.windows->settingsWindow();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
    settings->requestActivate();
    ASSERT_TRUE(QTest::qWaitFor([settings] { return QGuiApplication::focusWindow() == settings; }, Waits::patient));
    QQuickItem* add = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return (add = LiveWindows::findIn(settings->contentItem(), QStringLiteral("addProtectedButton"), true));
    }, Waits::patient));
    QTest::qWait(200);
    input.click(add->mapToGlobal(QPointF(add->width() / 2, add->height() / 2)).toPoint());

    QFileDialog* chooser = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (chooser = shownChooser()); }, Waits::patient)) << "no chooser opened";
    EXPECT_EQ(QDir(chooser->directory()).canonicalPath(), QDir(home).canonicalPath());
    ASSERT_TRUE(QTest::qWaitFor([chooser] { return chooser->isActiveWindow(); }, Waits::patient));

    // The whole path, so that the name field completes it wherever the chooser opened.
    ASSERT_TRUE(type(input, home + QStringLiteral("/Pro")));
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, Waits::patient))
        << "the name field offered no completion";
    ASSERT_TRUE(input.chord({QStringLiteral("Down")}));
    QTest::qWait(100);
    ASSERT_TRUE(input.chord({QStringLiteral("Return")}));

    EXPECT_TRUE(QTest::qWaitFor([] { return !shownChooser(); }, Waits::patient)) << "the chooser stayed";
    QTest::qWait(300);
    EXPECT_TRUE(shownWidgets().isEmpty()) << shownWidgets().join(u", ").toStdString();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(AppSettings::shared().whitelist().contains(home + QStringLiteral("/Projects")))
        << AppSettings::shared().whitelist().join(u", ").toStdString();
}

// The chooser of a start whose libraries were given another home than the session's, as a
// secure start's are the home of nothing (here an empty folder of the test's), and that was
// started in another folder than the home (the test's own): the home it speaks of, where it
// opens, what its name field's "~" and its Home key (Ctrl+Shift+H) mean, are the session's.
class ChooserAwayFromTheLibrariesHome : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        home = m_dir.filePath(QStringLiteral("home"));
        ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/Projects/Old")));
        const QString nothing = m_dir.filePath(QStringLiteral("nothing"));
        ASSERT_TRUE(QDir().mkpath(nothing));
        m_roots = PathRoots::current();
        PathRoots roots = m_roots;
        roots.home = home;
        roots.ownHome = home;
        PathRoots::setCurrent(roots);
        m_librariesHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(nothing));
        ASSERT_EQ(QDir::homePath(), nothing);
        ASSERT_NE(QDir::currentPath(), home);
    }

    void TearDown() override
    {
        qputenv("HOME", m_librariesHome);
        PathRoots::setCurrent(m_roots);
    }

    // The chooser opened; its dialog.
    QFileDialog* opened()
    {
        chooser.open(nullptr);
        return chooser.dialog();
    }

    FolderChooser chooser;
    QString home;

private:
    QTemporaryDir m_dir;
    PathRoots m_roots;
    QByteArray m_librariesHome;
};

// It opens in the session's home with nothing to go back to: Back is off; into a folder and
// Back leads to the home, and no further.
TEST_F(ChooserAwayFromTheLibrariesHome, OpensInTheSessionsHomeWithNothingToGoBackTo)
{
    QFileDialog* dialog = opened();
    ASSERT_NE(dialog, nullptr);
    auto* back = dialog->findChild<QToolButton*>(QStringLiteral("backButton"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(dialog->directory().absolutePath(), home);
    EXPECT_FALSE(back->isEnabled()) << "Back leads to " << QDir::currentPath().toStdString();

    dialog->setDirectory(home + QStringLiteral("/Projects"));
    ASSERT_TRUE(back->isEnabled());
    back->click();
    EXPECT_EQ(dialog->directory().absolutePath(), home);
    EXPECT_FALSE(back->isEnabled());
}

// What the user does in the chooser before taking a folder: types in its name field, or
// presses its Home key (Ctrl+Shift+H) after going into a folder; and the folder it then
// protects.
struct HomeNamed {
    const char* name;
    const char* typed;
    bool homeKey;
    const char* protectedFolder;  // under the session's home; empty for the home itself
};

void PrintTo(const HomeNamed& named, std::ostream* out)
{
    *out << named.name;
}

class ChooserAwayFromTheLibrariesHomeTakes : public ChooserAwayFromTheLibrariesHome,
                                            public testing::WithParamInterface<HomeNamed> {};

TEST_P(ChooserAwayFromTheLibrariesHomeTakes, TheSessionsHomeForItsHome)
{
    QFileDialog* dialog = opened();
    ASSERT_NE(dialog, nullptr);
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_TRUE(name && buttons);
    QSignalSpy accepted(&chooser, &FolderChooser::accepted);
    // The keys reach the name field as a user's typing does: the chooser active, the field
    // focused.
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    name->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([name] { return name->hasFocus(); }, Waits::patient));

    if (GetParam().homeKey) {
        dialog->setDirectory(home + QStringLiteral("/Projects"));
        const QList<QAction*> actions = dialog->actions();
        const auto homeKey = std::find_if(actions.begin(), actions.end(), [](const QAction* action) {
            return action->shortcut() == QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H);
        });
        ASSERT_NE(homeKey, actions.end()) << "the chooser has no Home key";
        (*homeKey)->trigger();
    }
    QTest::keyClicks(name, QString::fromUtf8(GetParam().typed));
    // The list the name field completes from takes Return while it shows.
    if (QCompleter* completer = name->completer(); completer && completer->popup())
        completer->popup()->hide();
    QPushButton* protect = buttons->button(QDialogButtonBox::Open);
    ASSERT_TRUE(protect && protect->isEnabled())
        << "nothing to protect: " << dialog->selectedFiles().join(u", ").toStdString();
    QTest::keyClick(name, Qt::Key_Return);

    ASSERT_EQ(accepted.size(), 1) << "the chooser took no folder";
    const QString folder = QString::fromUtf8(GetParam().protectedFolder);
    EXPECT_EQ(accepted.first().first().toUrl().toLocalFile(), folder.isEmpty() ? home : home + u'/' + folder);
}

INSTANTIATE_TEST_SUITE_P(Table, ChooserAwayFromTheLibrariesHomeTakes,
                         testing::Values(HomeNamed{"TildeAndSlash", "~/", false, ""},
                                         HomeNamed{"TildeAlone", "~", false, ""},
                                         HomeNamed{"TildeAndAFolder", "~/Projects", false, "Projects"},
                                         HomeNamed{"TildeAndAFolderBelowIt", "~/Projects/Old", false, "Projects/Old"},
                                         HomeNamed{"HomeKey", "", true, ""}),
                         [](const testing::TestParamInfo<HomeNamed>& named) { return std::string(named.param.name); });

} // namespace
