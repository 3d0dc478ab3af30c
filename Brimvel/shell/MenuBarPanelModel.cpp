/*
 * Turns the panel's action names into typed commands for the command bus, and passes on the
 * updater's readiness to check. send() does the work: it translates the strings through command(),
 * brings the application forward, then posts the request.
 */
#include "shell/MenuBarPanelModel.h"

#include "shell/ShellWindows.h"
#include "shell/Updater.h"

MenuBarPanelModel::MenuBarPanelModel(QObject* parent) : MenuBarPanelModel(Deps{}, parent) {}

MenuBarPanelModel::MenuBarPanelModel(Deps deps, QObject* parent) : QObject(parent), m_deps(std::move(deps))
{
    if (!m_deps.commands)
        m_deps.commands = &AppCommands::shared();
    // The window manager is looked up at each call and may not exist, in which case nothing is
    // activated.
    if (!m_deps.activate)
        m_deps.activate = [] {
            if (ShellWindows* windows = ShellWindows::instance())
                windows->activate();
        };
    if (!m_deps.updater)
        m_deps.updater = &Updater::shared();
    connect(m_deps.updater, &UpdaterControlling::canCheckForUpdatesChanged, this,
            &MenuBarPanelModel::canCheckForUpdatesChanged);
}

bool MenuBarPanelModel::canCheckForUpdates() const
{
    return m_deps.updater->canCheckForUpdates();
}

std::optional<AppCommand> MenuBarPanelModel::command(const QString& action, const QString& room)
{
    if (action == u"openBrimvel")
        return AppCommand::showWindow();
    if (action == u"runSmartCare")
        return AppCommand::runSmartCare();
    // The room matters only for this action; a name that matches no module falls through to no
    // command.
    if (action == u"open") {
        if (const std::optional<BrimvelModule> module = BrimvelModules::fromRawValue(room))
            return AppCommand::open(*module);
    }
    return std::nullopt;
}

void MenuBarPanelModel::send(const QString& action, const QString& room)
{
    // Translated before activating, so an unknown action does not bring the application forward.
    const std::optional<AppCommand> request = command(action, room);
    if (!request)
        return;
    m_deps.activate();
    m_deps.commands->request(*request);
}
