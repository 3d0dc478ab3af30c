#include "shell/ShellWindows.h"

#include "design/LuminousAccessibility.h"
#include "platform/BundleInfo.h"
#include "platform/MacModel.h"
#include "platform/NotificationCenter.h"
#include "platform/StoreEngine.h"
#include "platform/TerminationSignals.h"
#include "platform/Workspace.h"
#include "shared/AppSettings.h"
#include "shared/InstallIdentity.h"
#include "shell/AppDelegate.h"
#include "shell/ContentViewModel.h"
#include "shell/NavigateKeys.h"
#include "shell/NavigateMenu.h"
#include "shell/SupportLink.h"
#include "shell/Updater.h"
#include "shell/WindowPlacement.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QJsonObject>
#include <QMenu>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickGraphicsConfiguration>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSystemTrayIcon>

#include <cmath>
#include <limits>
#include <utility>

namespace {

// The screen y just below the notice a main window shows above its rooms, with a gap;
// the lowest int when it shows none.
int noticeBottom(QQuickWindow* window)
{
    constexpr int gap = 8;
    QList<QQuickItem*> items{window->contentItem()};
    while (!items.isEmpty()) {
        QQuickItem* item = items.takeLast();
        if (!item->isVisible())
            continue;
        if (item->objectName() == QLatin1String("settingsNotice") && item->height() > 0)
            return int(std::ceil(item->mapToGlobal(QPointF(0, item->height())).y())) + gap;
        items += item->childItems();
    }
    return std::numeric_limits<int>::min();
}

ShellWindows*& current()
{
    static ShellWindows* windows = nullptr;
    return windows;
}

} // namespace

ShellWindows::ShellWindows(QQmlEngine& engine, AppDelegate* delegate, QObject* parent)
    : ShellWindows(engine, delegate, Deps{}, parent)
{
}

ShellWindows::ShellWindows(QQmlEngine& engine, AppDelegate* delegate, Deps deps, QObject* parent)
    : QObject(parent), m_engine(engine), m_delegate(delegate), m_deps(std::move(deps))
{
    if (!m_deps.commands)
        m_deps.commands = &AppCommands::shared();
    if (!m_deps.settings)
        m_deps.settings = &AppSettings::shared();
    if (!m_deps.updater)
        m_deps.updater = &Updater::shared();
    if (!m_deps.openURL)
        m_deps.openURL = Workspace::open;
    if (!m_deps.device)
        m_deps.device = [] { return MacModel::hwModel(); };
    if (!m_deps.readPowerUser)
        m_deps.readPowerUser = AppSettings::readPowerUserDefault;
    if (!m_deps.quit)
        m_deps.quit = [] { QCoreApplication::quit(); };
    if (!m_deps.makeWindowModel)
        m_deps.makeWindowModel = [] { return new ContentViewModel; };
    if (!m_deps.quitAsked)
        m_deps.quitAsked = TerminationSignals::quitAsked;

    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
    current() = this;
}

ShellWindows::~ShellWindows()
{
    if (current() == this)
        current() = nullptr;
    delete m_panel.data();
    delete m_settings.data();
    delete m_main.data();
}

ShellWindows* ShellWindows::create(QQmlEngine*, QJSEngine*)
{
    return current();
}

ShellWindows* ShellWindows::instance()
{
    return current();
}

void ShellWindows::applyAppearance()
{
    LuminousAccessibility& accessibility = LuminousAccessibility::shared();
    switch (m_deps.settings->appearance()) {
    case AppearanceMode::system:
        accessibility.reset();  // what the system says
        break;
    case AppearanceMode::light:
        accessibility.setDarkMode(false);
        break;
    case AppearanceMode::dark:
        accessibility.setDarkMode(true);
        break;
    }
}

void ShellWindows::start()
{
    applyAppearance();
    connect(m_deps.settings, &AppSettings::appearanceChanged, this, &ShellWindows::applyAppearance);
    openMainWindow();
    if (m_deps.statusIcon && !quitAsked())
        showStatusIcon();
}

bool ShellWindows::quitAsked() const
{
    return m_quitBegun || m_deps.quitAsked();
}

bool ShellWindows::classicShell() const
{
    return m_deps.readPowerUser();
}

QVariantList ShellWindows::navigateItems() const
{
    QVariantList list;
    for (const NavigateMenu::Item& item : NavigateMenu::items(classicShell())) {
        list.append(QVariantMap{
            {QStringLiteral("room"), BrimvelModules::rawValue(item.module)},
            {QStringLiteral("title"), item.title},
            {QStringLiteral("shortcut"), NavigateMenu::shortcut(item)},
        });
    }
    return list;
}

QString ShellWindows::appVersion() const
{
    return InstallIdentity::appVersion();
}

bool ShellWindows::hasStatusIcon() const
{
    return m_tray && m_tray->isVisible();
}

QObject* ShellWindows::updaterObject() const
{
    return m_deps.updater;
}

QQuickWindow* ShellWindows::load(const QString& url, const QVariantMap& properties)
{
    QQmlComponent component(&m_engine, QUrl(url));
    // Asked to quit while its QML loaded: the window is not built.
    if (quitAsked())
        return nullptr;
    QObject* made = component.createWithInitialProperties(properties);
    auto* window = qobject_cast<QQuickWindow*>(made);
    if (!window) {
        qWarning("brimvel: %s could not be built: %s", qPrintable(url), qPrintable(component.errorString()));
        delete made;
        return nullptr;
    }
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    // Drawn in the order the items stack, without a depth buffer: nearly all of a window is
    // translucent and drawn so anyway, and the few opaque pieces the depth buffer would
    // draw first each need a second pipeline of their drawing, one more program for the
    // driver to turn into machine code at a start with no shader cache (a sealed one).
    // Set before the window first shows, when its scene graph is made.
    QQuickGraphicsConfiguration graphics = window->graphicsConfiguration();
    graphics.setDepthBufferFor2D(false);
    window->setGraphicsConfiguration(graphics);
    return window;
}

void ShellWindows::openMainWindow()
{
    if (m_main) {
        raiseMainWindow();
        return;
    }
    // A quit asked before the window shows ends the start where it is: the window is not
    // built, or, built meanwhile (its model then started nothing), goes before it shows.
    if (quitAsked())
        return;
    ContentViewModel* model = m_deps.makeWindowModel();
    QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
    m_main = load(mainWindowURL, {{QStringLiteral("model"), QVariant::fromValue<QObject*>(model)}});
    if (!m_main) {
        delete model;
        return;
    }
    model->setParent(m_main);  // the window's rooms end with the window
    if (quitAsked()) {
        delete m_main.data();
        return;
    }
    // A closed main window is gone with its rooms; the next one is built anew.
    connect(m_main, &QQuickWindow::visibleChanged, this, [this] {
        if (m_main && !m_main->isVisible() && m_main->windowState() != Qt::WindowMinimized)
            m_main->deleteLater();
    });
    // The Navigate keys reach the window whatever its rooms have open or focused.
    new NavigateKeys(m_main, {[this] { return classicShell(); },
                              [this](BrimvelModule room) { navigate(BrimvelModules::rawValue(room)); }});
    // Its default size where the screen holds it, else as much as the screen's free area
    // holds, never below its minimum; centred on that area.
    if (QScreen* screen = m_main->screen()) {
        m_main->setGeometry(WindowPlacement::mainWindowGeometry(screen->availableGeometry(), m_main->size(),
                                                                m_main->minimumSize()));
    }
    m_main->show();
    m_main->raise();
    m_main->requestActivate();
}

bool ShellWindows::raiseMainWindow()
{
    if (!m_main)
        return false;
    const bool minimised = m_main->windowState() & Qt::WindowMinimized;
    if (!m_main->isVisible() && !minimised)
        return false;
    if (minimised)
        m_main->showNormal();
    m_main->raise();
    m_main->requestActivate();
    return true;
}

void ShellWindows::showMainWindow()
{
    if (!raiseMainWindow())
        openMainWindow();
}

void ShellWindows::openSettings(int tab)
{
    if (!m_settings) {
        m_settings = load(settingsWindowURL, {});
        if (!m_settings)
            return;
        connect(m_settings, &QQuickWindow::visibleChanged, this, [this] {
            if (m_settings && !m_settings->isVisible())
                m_settings->deleteLater();
        });
        // Over the main window while it is open, else in the middle of the screen, and
        // wholly within the screen's free area: left to the desktop, a new window may
        // open partly off the screen.
        const bool overMain = m_main && m_main->isVisible() && m_main->windowState() != Qt::WindowMinimized;
        if (QScreen* screen = overMain ? m_main->screen() : m_settings->screen()) {
            m_settings->setScreen(screen);
            // Below the notice the main window shows above its rooms, where there is room:
            // the notice says what lifts the hold on removals, and the user comes here to
            // check what it asks. Its frame, title bar included, goes below the notice: the
            // desktop draws it as it draws the main window's, whose margins it takes (a
            // window's own are known only once it is shown).
            m_settings->setGeometry(WindowPlacement::centredOverBelow(
                m_settings->size(), overMain ? m_main->frameMargins() : QMargins(),
                overMain ? m_main->frameGeometry() : QRect(), screen->availableGeometry(),
                overMain ? noticeBottom(m_main) : std::numeric_limits<int>::min()));
        }
    }
    if (tab >= 0)
        m_settings->setProperty("currentTab", tab);
    m_settings->show();
    m_settings->raise();
    m_settings->requestActivate();
}

void ShellWindows::navigate(const QString& room)
{
    if (const std::optional<BrimvelModule> module = BrimvelModules::fromRawValue(room))
        NotificationCenter::defaultCenter().post(selectModuleNotification, QVariant::fromValue(*module));
}

void ShellWindows::quickClean()
{
    NotificationCenter::defaultCenter().post(quickCleanNotification, QVariant());
}

void ShellWindows::checkForUpdates()
{
    m_deps.updater->checkForUpdates();
}

void ShellWindows::contactSupport()
{
    m_deps.openURL(SupportLink::url(BundleInfo::main().values(), SupportLink::currentOSVersion(), m_deps.device(),
                                    QLocale()));
}

void ShellWindows::quit()
{
    // From now on the start goes no further (no window, no status-bar icon, no first scan),
    // and the quit's budget runs.
    if (!std::exchange(m_quitBegun, true))
        emit quitBegun();
    if (m_savingAtQuit)
        return;  // already on its way
    // Nothing of the user's to save (what waits is the program's own: a date it keeps, a
    // cache, a setting written as it was): the windows go at once, and the run's end saves
    // what waits within the same budget, saying nothing of it unless it could not.
    if (!StoreEngine::userChangesPending([](const QJsonObject& change) {
            return !ContentViewModel::changeText(change).isEmpty();
        })) {
        if (m_settings)
            m_settings->close();
        if (m_panel)
            m_panel->hide();
        if (m_main)
            m_main->hide();
        m_deps.quit();
        return;
    }
    // A change not on disk yet is saved first, off the window's thread, while the window
    // says so; the saves end within the quit's budget whatever the disk does, and what
    // they could not save is said and marked for the next start at the end of the same
    // quit (StoreEngine::finishRun, once the event loop ended).
    m_savingAtQuit = true;
    emit savingAtQuitChanged();
    // Nothing of the application stands over what the main window says meanwhile (a quit
    // asked from the Settings window or the status-bar panel): they go, it comes forward.
    if (m_settings)
        m_settings->close();
    if (m_panel)
        m_panel->hide();
    raiseMainWindow();
    if (m_tray)
        m_tray->setToolTip(tr("Brimvel: saving your changes before it quits…"));
    StoreEngine::saveAllAtQuit(this, [this](int) { m_deps.quit(); });
}

void ShellWindows::activate()
{
    // Raising the main window for a command is the pending-command hook's work.
    if (m_main && m_main->isVisible())
        m_main->requestActivate();
}

void ShellWindows::showStatusIcon()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;  // the main window and its menus stay the way in
    m_tray = std::make_unique<QSystemTrayIcon>(m_statusIcon.isNull() ? QGuiApplication::windowIcon() : m_statusIcon);
    m_tray->setToolTip(QStringLiteral("Brimvel"));
    m_trayMenu = std::make_unique<QMenu>();
    m_trayMenu->addAction(tr("Open Brimvel"), this, [this] {
        activate();
        m_deps.commands->request(AppCommand::showWindow());
    });
    if (!classicShell()) {
        m_trayMenu->addAction(tr("Run Smart Care"), this, [this] {
            activate();
            m_deps.commands->request(AppCommand::runSmartCare());
        });
    }
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(tr("Settings…"), this, [this] { openSettings(); });
    m_trayMenu->addAction(tr("Quit Brimvel"), this, [this] { quit(); });
    m_tray->setContextMenu(m_trayMenu.get());
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            toggleMenuBarPanel();
    });
    m_tray->show();
    emit statusIconChanged();
}

void ShellWindows::setStatusIcon(const QIcon& icon)
{
    m_statusIcon = icon;
    if (m_tray)
        m_tray->setIcon(icon);
}

void ShellWindows::toggleMenuBarPanel()
{
    if (m_panel && m_panel->isVisible()) {
        m_panel->hide();
        return;
    }
    if (!m_panel) {
        m_panel = load(menuBarPanelURL, {});
        if (!m_panel)
            return;
    }
    // Beside the icon when the desktop tells where it is, else beside the pointer (which is
    // on the icon when it was clicked); never over it, so the next click on the icon reaches it.
    if (!m_panelSize.isValid())
        m_panelSize = m_panel->size();
    const QRect told = m_deps.statusIconGeometry ? m_deps.statusIconGeometry() : (m_tray ? m_tray->geometry() : QRect());
    const QRect icon = told.isValid() ? told : QRect(QCursor::pos(), QSize(1, 1));
    QScreen* screen = QGuiApplication::screenAt(icon.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect whole = screen ? screen->geometry() : QRect(0, 0, 1920, 1080);
    const QRect area = screen ? screen->availableGeometry() : whole;
    m_panel->setGeometry(WindowPlacement::panelGeometry(icon, m_panelSize, whole, area));
    m_panel->show();
    m_panel->raise();
    m_panel->requestActivate();
}

void ShellWindows::hideMenuBarPanel()
{
    if (m_panel)
        m_panel->hide();
}
