#pragma once

#include "shared/BrimvelModule.h"

#include <QObject>
#include <QString>

#include <optional>

// A request that some part of the process sends to the main window.
struct AppCommand {
    enum class Kind {
        openProtection,  // open the Protection room, focused on findingID when given
        open,            // open `module`
        showWindow,      // bring the main window forward without changing room
        openSmartCare,
        runSmartCare,    // open Smart Care and start a care run
    };

    Kind kind = Kind::showWindow;
    std::optional<QString> findingID;          // openProtection only
    BrimvelModule module = BrimvelModule::home;  // open only

    static AppCommand openProtection(std::optional<QString> findingID);
    static AppCommand open(BrimvelModule module);
    static AppCommand showWindow();
    static AppCommand openSmartCare();
    static AppCommand runSmartCare();

    bool operator==(const AppCommand&) const = default;
};

// The command bus: at most one pending command, from anywhere in the process to the
// main window. Used on the main thread only.
class AppCommands : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasPending READ hasPending NOTIFY pendingChanged)

public:
    explicit AppCommands(QObject* parent = nullptr);

    static AppCommands& shared();

    std::optional<AppCommand> pending() const { return m_pending; }
    bool hasPending() const { return m_pending.has_value(); }

    // Makes `command` the pending one; a command still pending is replaced and lost.
    // Observers hear of it unless the command equals the one already pending.
    void request(const AppCommand& command);
    // The pending command, leaving the bus empty.
    std::optional<AppCommand> take();

    // For QML: open a room by its case name; unknown names are ignored.
    Q_INVOKABLE void requestOpen(const QString& moduleRawValue);
    Q_INVOKABLE void requestShowWindow();
    Q_INVOKABLE void requestRunSmartCare();

signals:
    void pendingChanged();

private:
    std::optional<AppCommand> m_pending;
};
