#pragma once

#include "shared/AppCommands.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QRect>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class AppDelegate;
class AppSettings;
class ContentViewModel;
class QMenu;
class QQmlEngine;
class QJSEngine;
class QSystemTrayIcon;
class UpdaterControlling;

// The application's windows and menus: the main window "main" (opened again when it was
// closed, each time with new room models), the Settings window, the status-bar icon with
// its panel, and the application-wide actions the menus call. Raising or opening the
// main window for a command on the command bus is the status-bar label's work
// (MenuBarLabel), which calls raiseMainWindow() and showMainWindow().
// One per process, main thread; QML reaches it as the singleton ShellWindows.
class ShellWindows : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The classic shell, from "brimvel.powerUser" (read afresh).
    Q_PROPERTY(bool classicShell READ classicShell NOTIFY menusChanged)
    // The Navigate menu of the shell in use: [{room, title, shortcut}].
    Q_PROPERTY(QVariantList navigateItems READ navigateItems NOTIFY menusChanged)
    Q_PROPERTY(QObject* updater READ updaterObject CONSTANT)
    Q_PROPERTY(QString appVersion READ appVersion CONSTANT)
    Q_PROPERTY(bool hasStatusIcon READ hasStatusIcon NOTIFY statusIconChanged)
    // Brimvel is quitting and saves what is not on disk yet first; the window says so.
    Q_PROPERTY(bool savingAtQuit READ savingAtQuit NOTIFY savingAtQuitChanged)

public:
    struct Deps {
        AppCommands* commands = nullptr;                   // null: AppCommands::shared()
        AppSettings* settings = nullptr;                   // null: AppSettings::shared()
        UpdaterControlling* updater = nullptr;             // null: Updater::shared()
        std::function<bool(const QUrl&)> openURL;          // empty: Workspace::open
        std::function<std::optional<QString>()> device;    // empty: MacModel::hwModel()
        std::function<bool()> readPowerUser;               // empty: "brimvel.powerUser"
        std::function<void()> quit;                        // empty: quit the application
        // Builds the model of each new main window; empty: one over the application's services.
        std::function<ContentViewModel*()> makeWindowModel;
        bool statusIcon = true;                            // show the status-bar icon when the desktop has a tray
        // Where the status-bar icon is on screen; empty: where the desktop says it is.
        std::function<QRect()> statusIconGeometry;
        // Whether the application was asked to quit (besides quit() of these windows);
        // empty: a quit was asked of the process, a termination signal or its Quit command
        // (TerminationSignals::quitAsked).
        std::function<bool()> quitAsked;
    };

    static inline const QString mainWindowURL = QStringLiteral("qrc:/qt/qml/Brimvel/shell/MainWindow.qml");
    static inline const QString settingsWindowURL = QStringLiteral("qrc:/qt/qml/Brimvel/shell/SettingsWindow.qml");
    static inline const QString menuBarPanelURL = QStringLiteral("qrc:/qt/qml/Brimvel/shell/MenuBarPanelWindow.qml");

    ShellWindows(QQmlEngine& engine, AppDelegate* delegate, QObject* parent = nullptr);
    ShellWindows(QQmlEngine& engine, AppDelegate* delegate, Deps deps, QObject* parent = nullptr);
    ~ShellWindows() override;

    // The process's instance, for QML.
    static ShellWindows* create(QQmlEngine*, QJSEngine*);
    static ShellWindows* instance();

    // Opens the main window and, when the desktop has one, the status-bar icon; neither
    // once the application was asked to quit (a log-out during its start), not even a
    // window built meanwhile: the quit follows in the event loop.
    void start();

    // The appearance setting: the system's light or dark appearance, or a fixed one.
    void applyAppearance();

    bool classicShell() const;
    QVariantList navigateItems() const;
    QString appVersion() const;
    bool hasStatusIcon() const;

    QQuickWindow* mainWindow() const { return m_main; }
    QQuickWindow* settingsWindow() const { return m_settings; }
    QQuickWindow* menuBarPanel() const { return m_panel; }

    // Brings the main window forward, restoring it when minimised; false when no main
    // window is visible or minimised.
    bool raiseMainWindow();
    // Raises the main window, or opens a new one.
    Q_INVOKABLE void showMainWindow();
    // Opens (or raises) the Settings window on a tab: 0 General … 3 About; -1 keeps it. A
    // new Settings window opens over the main window, wholly on the screen.
    Q_INVOKABLE void openSettings(int tab = -1);
    // Posts "selectModule" with the room; both window shells follow it.
    Q_INVOKABLE void navigate(const QString& room);
    // The Dashboard's Quick Clean: posts "quickClean", which opens the Clean room and starts
    // its scan when it has none.
    Q_INVOKABLE void quickClean();
    Q_INVOKABLE void checkForUpdates();
    // Opens the support form with this machine's facts.
    Q_INVOKABLE void contactSupport();
    // Quits: what the stores have not saved yet is saved first (StoreEngine::saveAllAtQuit,
    // a few seconds at most whatever the disk does) while the window says so; then the
    // application ends. Asked while the application starts (Ctrl+Q as its window appears),
    // it ends the start there, as a termination signal does: no window is built or shown
    // any more, and no first scan begins.
    Q_INVOKABLE void quit();
    bool savingAtQuit() const { return m_savingAtQuit; }

    // Brings the application forward: the main window when one is open.
    void activate();

    // The status-bar icon's image (the label with its findings dot).
    void setStatusIcon(const QIcon& icon);
    Q_INVOKABLE void toggleMenuBarPanel();
    Q_INVOKABLE void hideMenuBarPanel();

signals:
    void menusChanged();
    void statusIconChanged();
    void savingAtQuitChanged();
    // The application was asked to quit (quit(): the menu, Ctrl+Q, the tray, a termination
    // signal); once, before its saves.
    void quitBegun();

private:
    // Whether the application was asked to quit: quit() was called, or Deps::quitAsked says so.
    bool quitAsked() const;
    QQuickWindow* load(const QString& url, const QVariantMap& properties);
    void openMainWindow();
    void showStatusIcon();
    QObject* updaterObject() const;

    QQmlEngine& m_engine;
    QPointer<AppDelegate> m_delegate;
    Deps m_deps;
    QPointer<QQuickWindow> m_main;
    QPointer<QQuickWindow> m_settings;
    QPointer<QQuickWindow> m_panel;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    std::unique_ptr<QMenu> m_trayMenu;
    QIcon m_statusIcon;
    QSize m_panelSize;  // the panel's own size, before any screen made it smaller
    bool m_savingAtQuit = false;
    bool m_quitBegun = false;
};
