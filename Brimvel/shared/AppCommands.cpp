/*
 * Holds at most one command for the main window until take() collects it. The static builders fill
 * the whole AppCommand, and the invokable methods all end in request(), which stores the command
 * and signals the change.
 */
#include "shared/AppCommands.h"

AppCommand AppCommand::openProtection(std::optional<QString> findingID)
{
    return AppCommand{Kind::openProtection, std::move(findingID), BrimvelModule::home};
}

AppCommand AppCommand::open(BrimvelModule module)
{
    return AppCommand{Kind::open, std::nullopt, module};
}

AppCommand AppCommand::showWindow()
{
    return AppCommand{Kind::showWindow, std::nullopt, BrimvelModule::home};
}

AppCommand AppCommand::openSmartCare()
{
    return AppCommand{Kind::openSmartCare, std::nullopt, BrimvelModule::home};
}

AppCommand AppCommand::runSmartCare()
{
    return AppCommand{Kind::runSmartCare, std::nullopt, BrimvelModule::home};
}

AppCommands::AppCommands(QObject* parent) : QObject(parent) {}

AppCommands& AppCommands::shared()
{
    static AppCommands* bus = new AppCommands;
    return *bus;
}

void AppCommands::request(const AppCommand& command)
{
    // Compared before the assignment, as afterwards the two would be equal. Asking for showWindow
    // twice before a take() signals once; after a take() the same command signals again.
    const bool changed = m_pending != command;
    m_pending = command;
    if (changed)
        emit pendingChanged();
}

std::optional<AppCommand> AppCommands::take()
{
    // The bus is emptied before the signal, so a slot that checks hasPending() sees false. Taking
    // from an empty bus signals nothing.
    std::optional<AppCommand> command = std::exchange(m_pending, std::nullopt);
    if (command)
        emit pendingChanged();
    return command;
}

void AppCommands::requestOpen(const QString& moduleRawValue)
{
    if (const auto module = BrimvelModules::fromRawValue(moduleRawValue))
        request(AppCommand::open(*module));
}

void AppCommands::requestShowWindow()
{
    request(AppCommand::showWindow());
}

void AppCommands::requestRunSmartCare()
{
    request(AppCommand::runSmartCare());
}
