// The main window on a screen as small as its minimum (980 × 640), with the notice of a
// settings file that could not be read above its rooms: the notice's last words, which say
// what lifts the hold on removals, show, also once the Settings window is opened over it.

#include "QuickHelpers.h"
#include "ShellFakes.h"

#include "FixtureFiles.h"
#include "shared/AppCommands.h"
#include "shell/AppDelegate.h"
#include "shell/ContentViewModel.h"
#include "shell/SettingsNoticeFit.h"
#include "shell/ShellWindows.h"

#include "Waits.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTextLayout>
#include <QTextOption>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Six protected paths, as a settings file cut short still holds them whole.
const QStringList keptPaths{
    u"/Users/ada/Documents/Taxes 2019-2024"_s,       u"/Users/ada/Pictures/Family Archive"_s,
    u"/Users/ada/Projects/Harbour Renovation"_s,     u"/Users/ada/Music/Studio Sessions"_s,
    u"/Users/ada/Desktop/Keep These Receipts"_s,     u"/Users/ada/Downloads/Licences and Keys"_s,
};

// The application's windows over settings whose file could not be read.
struct NoticeWindows {
    QTemporaryDir folder;  // first: the settings file is written into it
    QQmlEngine engine;
    AppCommands commands;
    FakeUpdater updater;
    SettingsFixture settings;
    bool classic = false;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<ShellWindows> windows;

    explicit NoticeWindows(bool classicShell) : settings(brokenFile()), classic(classicShell)
    {
        engine.addImportPath(u"qrc:/qt/qml"_s);
        AppDelegate::Deps delegateDeps;
        delegateDeps.isUnderTest = true;
        delegateDeps.commands = &commands;
        delegate = std::make_unique<AppDelegate>(std::move(delegateDeps));

        ShellWindows::Deps deps;
        deps.commands = &commands;
        deps.updater = &updater;
        deps.openURL = [](const QUrl&) { return true; };
        deps.device = [] { return std::optional<QString>(u"Test Machine"_s); };
        deps.quit = [] {};
        deps.statusIcon = false;
        deps.makeWindowModel = [this] {
            ContentViewModel::Deps model;
            model.isUnderTest = true;
            model.commands = &commands;
            model.settings = settings.settings.get();
            model.readPowerUser = [this] { return classic; };
            return new ContentViewModel(std::move(model));
        };
        windows = std::make_unique<ShellWindows>(engine, delegate.get(), std::move(deps));
    }

    // A settings file cut off after its protected paths, in a folder of its own.
    QString brokenFile()
    {
        const QString file = folder.filePath(u"defaults.json"_s);
        QByteArray content = "{\"settings.whitelist\": [";
        for (const QString& path : keptPaths)
            content += '"' + path.toUtf8() + "\", ";
        content.chop(2);
        content += "],, }";
        EXPECT_TRUE(FixtureFiles::write(file, content));
        return file;
    }
};

QQuickItem* visibleNotice(QQuickWindow* window)
{
    for (QQuickItem* item : QuickHost::findAll(window->contentItem(), u"settingsNotice"_s, true)) {
        if (item->isVisible() && item->height() > 0)
            return item;
    }
    return nullptr;
}

class SettingsOverNotice : public testing::TestWithParam<bool> {};

// The notice names the six kept paths, or as many as fit and counts the others, ends with
// what lifts the hold, and shows whole in its six lines; the Settings window, opened from it, leaves
// it in sight. Before the mend the notice ended "… Brimvel cleans nothing until you…", and
// the Settings window, centred over the main window, covered its last line.
TEST_P(SettingsOverNotice, WhatLiftsTheHoldShowsAndStaysInSight)
{
    NoticeWindows fixture(GetParam());
    fixture.windows->start();
    QQuickWindow* main = fixture.windows->mainWindow();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    ASSERT_EQ(main->width(), 980);
    QQuickItem* notice = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (notice = visibleNotice(main)) != nullptr; }, Waits::patient));
    QTest::qWait(50);

    QQuickItem* sentence = QuickHost::findIn(notice, u"settingsNoticeText"_s);
    ASSERT_NE(sentence, nullptr);
    // As read: the word joiners that keep a path whole are not seen.
    const QString shown = sentence->property("text").toString().remove(QChar(0x2060));
    EXPECT_TRUE(shown.endsWith(u"Brimvel cleans nothing until you dismiss this notice."_s)) << shown.toStdString();
    EXPECT_FALSE(sentence->property("truncated").toBool()) << shown.toStdString();
    // Each kept path is named, or counted after the first ones.
    const auto named = int(std::count_if(keptPaths.cbegin(), keptPaths.cend(),
                                         [&shown](const QString& path) { return shown.contains(path); }));
    EXPECT_GE(named, 1) << shown.toStdString();
    if (named < keptPaths.size()) {
        const QString counted = u"%1 and %2 more were kept;"_s.arg(keptPaths.at(named - 1),
                                                                    QString::number(keptPaths.size() - named));
        EXPECT_TRUE(shown.contains(counted)) << shown.toStdString();
    }
    // The whole sentence shows in the notice, nothing of it scrolled away.
    const QRectF inNotice = sentence->mapRectToItem(notice, QRectF(0, 0, sentence->width(), sentence->height()));
    EXPECT_GE(inNotice.top(), -0.5);
    EXPECT_LE(inNotice.bottom(), notice->height() + 0.5) << inNotice.bottom() << " of " << notice->height();

    fixture.windows->openSettings(1);
    QQuickWindow* settings = fixture.windows->settingsWindow();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
    // Its frame, title bar included, stands below the notice and on the screen.
    const double noticeBottom = notice->mapToGlobal(QPointF(0, notice->height())).y();
    EXPECT_GE(settings->frameGeometry().top(), std::ceil(noticeBottom))
        << "the Settings window's frame at " << settings->frameGeometry().top() << " covers the notice down to "
        << noticeBottom;
    EXPECT_TRUE(main->screen()->availableGeometry().contains(settings->frameGeometry()));
}

INSTANTIATE_TEST_SUITE_P(Shells, SettingsOverNotice, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& param) {
                             return std::string(param.param ? "Classic" : "Consumer");
                         });

// The lines `text` takes at `width`, as the notice's Text lays it out (Text.Wrap).
QStringList laidOut(const QString& text, const QFont& font, double width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines.append(text.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return lines;
}

// A path the notice names never breaks at its root: at no width does a line end with the
// "/" (or "~/") that begins a path, the rest of the path below it. Before the mend some
// widths broke "…they were lost: protecting /" above "p/Taxes. Make them again…".
TEST(SettingsNoticeFit, APathNeverBreaksAtItsRoot)
{
    const QString text = u"When Brimvel last quit, it couldn't save these changes, and they were lost: protecting "
                         u"/p/Taxes; no longer protecting ~/Pictures/Family Archive. Make them again if you still "
                         u"want them."_s;
    QFont font = QGuiApplication::font();
    font.setPixelSize(12);
    static const QRegularExpression atARoot(u"(^|\\s)~?/$"_s);
    QStringList broken;
    for (int width = 60; width <= 700; ++width) {
        const QString shown = SettingsNoticeFit::fitted(text, font, width, 100);
        EXPECT_EQ(QString(shown).remove(QChar(0x2060)), text);
        for (const QString& line : laidOut(shown, font, width)) {
            if (QString(line).remove(QChar(0x2060)).trimmed().contains(atARoot))
                broken.append(u"%1: %2"_s.arg(width).arg(line));
        }
    }
    EXPECT_TRUE(broken.isEmpty()) << broken.size() << " widths, such as "
                                  << broken.first(std::min<qsizetype>(3, broken.size())).join(u" | "_s).toStdString();
}

} // namespace
