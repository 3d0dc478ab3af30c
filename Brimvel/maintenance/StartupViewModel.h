#pragma once

#include "maintenance/StartupCore.h"
#include "maintenance/StartupState.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class KeyedRowsModel;
class ProtectionFindingLookup;

// The Startup room's view model: owns the startup core, mirrors its state, and gives
// the room its section cards, each with a rows model that changes row by row. The room
// never shows as busy in the sidebar.
class StartupViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    Q_PROPERTY(StartupState state READ state NOTIFY stateChanged)
    // [{ title, asksForPassword, administratorStepsNote, rows: KeyedRowsModel }] for every
    // section with items; the note, on the section whose items ask for the password, says
    // that this copy of Brimvel runs no administrator steps and how to install one that
    // does (empty where it may run them).
    Q_PROPERTY(QVariantList sections READ sections NOTIFY sectionsChanged)
    Q_PROPERTY(int brokenActionableCount READ brokenActionableCount NOTIFY stateChanged)

public:
    struct Deps {
        ProtectionFindingLookup* protection = nullptr;  // null: no flags
        // Shows the property list in the file manager; empty: FileReveal::reveal.
        std::function<void(const QString& path)> reveal;
        // Opens the system's list of login items; empty: System Settings on macOS, the
        // autostart folder here.
        std::function<void()> openLoginItems;
    };

    explicit StartupViewModel(QObject* parent = nullptr);
    StartupViewModel(StartupCore::Deps coreDeps, Deps deps, QObject* parent = nullptr);
    ~StartupViewModel() override;

    StartupCore& core() { return *m_core; }
    const StartupCore& core() const { return *m_core; }
    StartupState state() const { return m_state; }
    QVariantList sections() const { return m_sections; }
    int brokenActionableCount() const { return m_core->brokenActionableCount(); }

    // The protection findings to flag rows with; the lookup must outlive this model or
    // be replaced first.
    void setProtectionLookup(ProtectionFindingLookup* lookup);

    // The roles of a row of a section's rows model.
    static const QList<QByteArray>& rowRoles();

    Q_INVOKABLE void scan();
    Q_INVOKABLE void setEnabled(const QString& id, bool enabled);
    Q_INVOKABLE void trashBrokenPlist(const QString& id);
    Q_INVOKABLE void revealInFinder(const QString& id);
    Q_INVOKABLE void openLoginItems();

signals:
    void stateChanged();
    void sectionsChanged();

private:
    void coreChanged();
    void rebuildSections();
    std::optional<StartupItem> item(const QString& id) const;
    QVariantMap row(const StartupItem& item, bool first) const;

    std::unique_ptr<StartupCore> m_core;
    Deps m_deps;
    QPointer<ProtectionFindingLookup> m_protection;
    StartupState m_state;
    QVariantList m_sections;
    // One rows model per section title, kept while the section is shown.
    std::map<QString, KeyedRowsModel*> m_rowModels;
};
