/*
 * Sits between the startup core and the room's QML. Changes flow up: the core calls onChange, the
 * new state is compared with the mirrored one, and the sections are rebuilt into rows models that
 * are reused by title. Actions flow down: QML passes an id, which is looked up in the core's
 * current items before the core is asked to act. A change in the protection findings rebuilds the
 * rows as well, without touching the mirrored state.
 */
#include "maintenance/StartupViewModel.h"

#include "design/KeyedRowsModel.h"
#include "design/LuminousFileIconCache.h"
#include "maintenance/StartupRoom.h"
#include "platform/FileReveal.h"
#include "platform/SystemLoginItems.h"
#include "shared/ProtectionFindingLookup.h"

namespace {

QVariantList badgeValues(const QList<StartupBadge>& badges)
{
    QVariantList values;
    for (const StartupBadge& badge : badges) {
        // A badge without a state is sent as -1, so QML reads a plain int in both cases.
        values.append(QVariantMap{{QStringLiteral("label"), badge.label},
                                  {QStringLiteral("stateKind"), badge.state ? int(*badge.state) : -1}});
    }
    return values;
}

} // namespace

StartupViewModel::StartupViewModel(QObject* parent) : StartupViewModel(StartupCore::Deps{}, Deps{}, parent) {}

StartupViewModel::StartupViewModel(StartupCore::Deps coreDeps, Deps deps, QObject* parent)
    : QObject(parent), m_core(std::make_unique<StartupCore>(std::move(coreDeps))), m_deps(std::move(deps))
{
    if (!m_deps.reveal)
        m_deps.reveal = &FileReveal::reveal;
    if (!m_deps.openLoginItems)
        m_deps.openLoginItems = &SystemLoginItems::openLoginItemsSettings;
    m_state = m_core->state();
    // The callback holds a QPointer rather than a bare this, so a call that comes after this
    // object is gone does nothing.
    QPointer<StartupViewModel> self(this);
    m_core->onChange = [self] {
        if (self)
            self->coreChanged();
    };
    setProtectionLookup(m_deps.protection);
    rebuildSections();
}

StartupViewModel::~StartupViewModel()
{
    // The QPointer in the callback is cleared only in ~QObject, after the members are destroyed.
    // Dropping the callback here keeps the core from reaching half-destroyed members while it is
    // itself torn down.
    m_core->onChange = nullptr;
}

const QList<QByteArray>& StartupViewModel::rowRoles()
{
    // These names must match the keys that row() fills; "itemID" is also the key rebuildSections()
    // gives each rows model.
    static const QList<QByteArray> roles{
        "itemID",     "label",      "displayName", "plistPath", "ownerAppPath", "hasOwnerIcon", "badges", "detail",
        "isBroken",   "isDisabled", "isUnreadable", "isBusy",   "error",        "canTrash",  "flagLabel",
        "flagState",  "isFirst",
    };
    return roles;
}

void StartupViewModel::setProtectionLookup(ProtectionFindingLookup* lookup)
{
    // The old lookup is disconnected first, so its later signals no longer rebuild this model's
    // rows. Null is accepted and leaves the rows without flags.
    if (m_protection)
        disconnect(m_protection, nullptr, this, nullptr);
    m_protection = lookup;
    if (m_protection)
        connect(m_protection, &ProtectionFindingLookup::findingsChanged, this, &StartupViewModel::rebuildSections);
    rebuildSections();
}

void StartupViewModel::coreChanged()
{
    const StartupState next = m_core->state();
    // An onChange that leaves the state equal to the mirrored one emits nothing and rebuilds
    // nothing.
    if (next == m_state)
        return;
    // Stored before the signal and the rebuild, because row() reads the busy ids and errors from
    // m_state, not from the core.
    m_state = next;
    emit stateChanged();
    rebuildSections();
}

QVariantMap StartupViewModel::row(const StartupItem& item, bool first) const
{
    std::optional<StartupBadge> flag;
    // Findings are looked up by the property list's path; an item without one keeps an empty
    // flagLabel and a flagState of -1.
    if (m_protection) {
        if (const std::optional<ProtectionFinding> finding = m_protection->finding(item.plistPath))
            flag = StartupRoom::protectionFlag(finding->level());
    }
    return {
        {QStringLiteral("itemID"), item.id()},
        {QStringLiteral("label"), item.label},
        {QStringLiteral("displayName"), item.displayName},
        {QStringLiteral("plistPath"), item.plistPath},
        {QStringLiteral("ownerAppPath"), item.ownerAppURL.value_or(QString())},
        {QStringLiteral("hasOwnerIcon"),
         item.ownerAppURL && LuminousFileIconCache::shared().resolve(*item.ownerAppURL)->image.has_value()},
        {QStringLiteral("badges"), badgeValues(StartupRoom::badges(item))},
        {QStringLiteral("detail"), StartupRoom::detail(item).value_or(QString())},
        {QStringLiteral("isBroken"), item.isBroken},
        {QStringLiteral("isDisabled"), item.isDisabled},
        {QStringLiteral("isUnreadable"), item.isUnreadable},
        {QStringLiteral("isBusy"), m_state.busyItemIDs.contains(item.id())},
        {QStringLiteral("error"), m_state.errors.value(item.id())},
        {QStringLiteral("canTrash"), m_core->canTrashPlist(item)},
        {QStringLiteral("flagLabel"), flag ? flag->label : QString()},
        {QStringLiteral("flagState"), flag && flag->state ? int(*flag->state) : -1},
        {QStringLiteral("isFirst"), first},
    };
}

void StartupViewModel::rebuildSections()
{
    const QList<StartupCore::Section> sections = m_core->sections();
    const QString withoutAdministrator = m_core->withoutAdministratorSteps().value_or(QString());
    QVariantList next;
    std::map<QString, KeyedRowsModel*> kept;
    for (const StartupCore::Section& section : sections) {
        // The reference points into the map: a new title inserts a null pointer, and the model
        // made below is stored through it. A title seen before gets its old model back, so views
        // bound to it stay attached.
        KeyedRowsModel*& model = m_rowModels[section.title];
        if (!model)
            model = new KeyedRowsModel(rowRoles(), "itemID", this);
        QList<QVariantMap> rows;
        rows.reserve(section.items.size());
        for (qsizetype index = 0; index < section.items.size(); ++index)
            rows.append(row(section.items.at(index), index == 0));
        model->setRows(rows);
        kept[section.title] = model;
        // Section titles arrive already translated, so the comparison uses the same word
        // translated in StartupCore's context. Changing the title in the core alone would drop the
        // password mark and the note.
        const bool asksForPassword = section.title == StartupCore::tr("System");
        next.append(QVariantMap{
            {QStringLiteral("title"), section.title},
            {QStringLiteral("asksForPassword"), asksForPassword},
            {QStringLiteral("administratorStepsNote"), asksForPassword ? withoutAdministrator : QString()},
            {QStringLiteral("rows"), QVariant::fromValue(static_cast<QObject*>(model))},
        });
    }
    // Models of sections that are no longer listed go through deleteLater(), since QML may still
    // be bound to them until sectionsChanged is handled. This must run before m_rowModels is
    // replaced, or their pointers would be lost.
    for (auto& [title, model] : m_rowModels) {
        if (!kept.count(title))
            model->deleteLater();
    }
    m_rowModels = std::move(kept);
    // The list holds model pointers, not rows, so a changed row alone does not emit
    // sectionsChanged; the model reports it. A section appearing, vanishing or moving does, and so
    // does a changed note.
    if (next != m_sections) {
        m_sections = next;
        emit sectionsChanged();
    }
}

std::optional<StartupItem> StartupViewModel::item(const QString& id) const
{
    // Searches the core's current list, so an id from a row that has since left it finds nothing
    // and the calling action is skipped.
    for (const StartupItem& listed : m_core->items()) {
        if (listed.id() == id)
            return listed;
    }
    return std::nullopt;
}

void StartupViewModel::scan()
{
    // The returned task is not awaited; progress and outcome come back through onChange.
    m_core->scan();
}

void StartupViewModel::setEnabled(const QString& id, bool enabled)
{
    // The core takes the item by value, so its coroutine keeps a copy after this local one is gone
    // and even if a scan replaces the list.
    if (const std::optional<StartupItem> found = item(id))
        m_core->setEnabled(enabled, *found);
}

void StartupViewModel::trashBrokenPlist(const QString& id)
{
    if (const std::optional<StartupItem> found = item(id))
        m_core->trashBrokenPlist(*found);
}

void StartupViewModel::revealInFinder(const QString& id)
{
    if (const std::optional<StartupItem> found = item(id))
        m_deps.reveal(found->plistPath);
}

void StartupViewModel::openLoginItems()
{
    m_deps.openLoginItems();
}
