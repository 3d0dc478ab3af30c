#include "LiveWindows.h"
#include "XInput.h"

#include "platform/PathRoots.h"
#include "shared/AppSettings.h"

#include "Waits.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QWidget>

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

} // namespace
