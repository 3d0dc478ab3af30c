/*
 * Feeds the Activity room from two replaceable inputs, the activity store and the home view model,
 * and tells QML when to read again. The tile values are worked out anew in their getters, with
 * health() as the common source of the points, the score and the grade. The history rows are
 * instead built in update() and kept in one model. A change in the store therefore runs update(),
 * while a change in the home view model just emits changed().
 */
#include "care/ActivityViewModel.h"

#include "care/ActivityRoomTexts.h"
#include "cleaning/HomeViewModel.h"
#include "design/KeyedRowsModel.h"
#include "shared/ActivityStore.h"

#include <algorithm>

ActivityViewModel::ActivityViewModel(QObject* parent) : QObject(parent)
{
    // These names are the keys that update() fills in, so the two lists must change together. The
    // model is made once, as its property is constant; later changes replace its rows.
    m_history = new KeyedRowsModel({"position", "asset", "label", "detail", "freedText", "dateText"}, "position", this);
}

ActivityViewModel::~ActivityViewModel() = default;

void ActivityViewModel::setClock(std::function<QDateTime()> now)
{
    m_now = std::move(now);
    // The care points depend on the clock, so bindings have to read them again.
    emit changed();
}

QObject* ActivityViewModel::storeObject() const
{
    return m_store.data();
}

QObject* ActivityViewModel::homeObject() const
{
    return m_home.data();
}

void ActivityViewModel::setStore(QObject* store)
{
    // An object of another type casts to null and so acts like clearing the store.
    auto* next = qobject_cast<ActivityStore*>(store);
    if (next == m_store)
        return;
    // Without this the previous store would go on triggering update() after it was replaced.
    disconnect(m_storeConnection);
    m_store = next;
    if (next)
        m_storeConnection = connect(next, &ActivityStore::entriesChanged, this, &ActivityViewModel::update);
    emit inputsChanged();
    update();
}

void ActivityViewModel::setHome(QObject* home)
{
    auto* next = qobject_cast<HomeViewModel*>(home);
    if (next == m_home)
        return;
    disconnect(m_homeConnection);
    m_home = next;
    // Forwarded signal to signal: no row depends on the home view model, so the rows need not be
    // rebuilt.
    if (next)
        m_homeConnection = connect(next, &HomeViewModel::stateChanged, this, &ActivityViewModel::changed);
    emit inputsChanged();
    emit changed();
}

void ActivityViewModel::refreshDisk()
{
    if (m_home)
        m_home->core().refreshDisk();
}

MacHealthScore ActivityViewModel::health() const
{
    // A history not read yet gives no care points; the tile's text says it is not read.
    const std::optional<int> days = LastCare::forScore(m_store ? m_store->lastCare() : std::nullopt,
                                                       m_now ? m_now() : QDateTime::currentDateTime());
    // Without a home view model the disk and junk figures go in as zeros; the care days still
    // count.
    if (!m_home)
        return ActivityRoomTexts::health(0, 0, 0, days);
    const CleanState state = m_home->state();
    return ActivityRoomTexts::health(state.diskUsed, state.diskFree, state.safeTotal, days);
}

bool ActivityViewModel::isChecking() const
{
    return m_home && m_home->state().isScanning;
}

int ActivityViewModel::diskPoints() const
{
    return health().disk;
}

int ActivityViewModel::junkPoints() const
{
    // Holds the junk part at 0 while a scan runs; score() takes its total from health() as it
    // stands.
    return isChecking() ? 0 : health().junk;
}

int ActivityViewModel::carePoints() const
{
    return health().lastCare;
}

int ActivityViewModel::score() const
{
    return health().total();
}

bool ActivityViewModel::healthRead() const
{
    // No store counts as read, so the grade shows instead of a "Not read yet" that nothing would
    // end.
    return !m_store || m_store->isRead();
}

QString ActivityViewModel::gradeText() const
{
    // Graded without the care points it would jump once the history reads.
    if (!healthRead())
        return ActivityRoomTexts::notReadText();
    return ActivityRoomTexts::grade(score()).word;
}

QString ActivityViewModel::careNote() const
{
    return healthRead() ? QString() : ActivityRoomTexts::notReadText();
}

int ActivityViewModel::gradeState() const
{
    return int(ActivityRoomTexts::grade(score()).state);
}

QString ActivityViewModel::freedText() const
{
    if (m_store && !m_store->isRead())
        return ActivityRoomTexts::notReadText();
    if (!m_store)
        return ActivityRoomTexts::bytesText(0);
    return ActivityRoomTexts::bytesText(m_store->totalLeftTheDisk().value_or(0));
}

QString ActivityViewModel::trashedText() const
{
    return ActivityRoomTexts::trashedText(m_store ? m_store->totalTrashed().value_or(0) : 0);
}

QString ActivityViewModel::lastCareText() const
{
    // Absence has two levels here: no LastCare at all means the history is not read, while its
    // date decides between "Never" and a day. The empty LastCare keeps a missing store out of the
    // first case.
    const std::optional<LastCare> last = m_store ? m_store->lastCare() : std::optional<LastCare>(LastCare{});
    if (!last)
        return ActivityRoomTexts::notReadText();
    return ActivityRoomTexts::lastCareText(last->date);
}

bool ActivityViewModel::historyEmpty() const
{
    return m_history->rows().isEmpty();
}

QString ActivityViewModel::historyNote() const
{
    if (m_store && !m_store->isRead())
        return ActivityRoomTexts::historyNotReadText();
    return ActivityRoomTexts::noHistoryText();
}

void ActivityViewModel::update()
{
    QList<QVariantMap> rows;
    if (m_store) {
        int position = 0;
        // An unread history gives an empty list, which clears the rows. value_or returns the list
        // by value, and the loop keeps that copy alive until it ends.
        for (const ActivityEntry& entry : m_store->recent().value_or(QList<ActivityEntry>())) {
            const BrimvelModule room = ActivityRoomTexts::room(entry.source);
            // The key is the place in the list, not the entry: after a new run, key 0 belongs to
            // that run and the older ones move down. The row's freedText is the whole figure, with
            // the part in the Trash that the tile's total leaves out.
            rows.append({
                {QStringLiteral("position"), position++},
                {QStringLiteral("asset"), int(ActivityRoomIcon::asset(room))},
                {QStringLiteral("label"), BrimvelModules::consumerLabel(room)},
                {QStringLiteral("detail"), ActivityRoomTexts::detail(entry)},
                {QStringLiteral("freedText"), ActivityRoomTexts::bytesText(entry.freedBytes)},
                {QStringLiteral("dateText"), ActivityRoomTexts::rowDateText(entry.date)},
            });
        }
    }
    m_history->setRows(rows);
    // Emitted after the rows are set, because historyEmpty() reads them from the model.
    emit changed();
}
