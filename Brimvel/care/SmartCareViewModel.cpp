/*
 * Connects the care core to the room's view: it owns the core, keeps a copy of its state and turns
 * both into plain texts and numbers through SmartCareRoomTexts. Changes come in on two paths. The
 * core's onChange leads to coreChanged(), which compares with the copy and signals a real
 * difference; the state signals of the home and maintenance view models lead to refresh(), which
 * rebuilds the recommendations. Commands go the other way, straight to the core, and their effects
 * return through onChange.
 */
#include "care/SmartCareViewModel.h"

#include "care/SmartCareRoomTexts.h"
#include "cleaning/HomeViewModel.h"
#include "design/KeyedRowsModel.h"
#include "maintenance/OptimizeViewModel.h"
#include "shared/ActivityStore.h"

#include <QPointer>

namespace {

// -1 stands for no state, as a plain int has no empty value.
int stateNumber(const std::optional<LuminousStateKind>& state)
{
    return state ? int(*state) : -1;
}

int tintNumber(const std::optional<LuminousStateKind>& state)
{
    return state ? int(SmartCareRoomTexts::tint(*state)) : -1;
}

} // namespace

SmartCareViewModel::SmartCareViewModel(HomeViewModel& home, OptimizeViewModel& optimize, ActivityStore& activity,
                                       SmartCareCore::Deps deps, QObject* parent)
    : QObject(parent), m_home(home), m_optimize(optimize)
{
    m_core = std::make_unique<SmartCareCore>(home.core(), optimize.core(), activity.log(), std::move(deps));
    // The first copy is what coreChanged() compares with, so it is taken before the callback is
    // set.
    m_state = m_core->state();
    m_recommendations = new KeyedRowsModel({"recId", "title", "detail", "text", "dot", "room"}, "recId", this);
    // The callback is a plain function that Qt does not disconnect by itself; the guarded pointer
    // turns it into a no-op once this object is gone.
    const QPointer<SmartCareViewModel> self(this);
    m_core->onChange = [self] {
        if (self)
            self->coreChanged();
    };
    // Texts and recommendations also depend on the home and maintenance cores, whose changes do
    // not pass through the care core's onChange.
    connect(&home, &HomeViewModel::stateChanged, this, &SmartCareViewModel::refresh);
    // The hold's sentence is asked from the core and is not part of the compared state in full, so
    // its change is passed on directly.
    connect(m_core.get(), &SmartCareCore::removalHoldChanged, this, &SmartCareViewModel::viewChanged);
    connect(&optimize, &OptimizeViewModel::stateChanged, this, &SmartCareViewModel::refresh);
    // Fills the list once at the start, without waiting for a first signal.
    rebuildRecommendations();
}

SmartCareViewModel::~SmartCareViewModel()
{
    // The members are destroyed before the QObject base clears guarded pointers, so the check in
    // the callback would still pass while the core is being torn down. Dropping the callback first
    // prevents a call into a half-destroyed object.
    m_core->onChange = nullptr;
}

void SmartCareViewModel::coreChanged()
{
    const SmartCareState next = m_core->state();
    // The core may report a change that leaves its state equal, such as a switch set to the value
    // it had; no signal goes out then.
    if (next == m_state)
        return;
    // Stored before the signals, because the getters that listeners call read this copy.
    m_state = next;
    emit stateChanged();
    emit viewChanged();
}

void SmartCareViewModel::refresh()
{
    // Rows come first, so that a listener of viewChanged() finds the new list.
    rebuildRecommendations();
    emit viewChanged();
}

void SmartCareViewModel::setCleanupOn(bool on)
{
    // The switch is a bare field of the core and tells nobody of a write; the call below brings
    // the copy up to date and sends the signals.
    m_core->cleanupOn = on;
    if (m_core->onChange)
        m_core->onChange();
}

void SmartCareViewModel::setSpeedOn(bool on)
{
    m_core->speedOn = on;
    if (m_core->onChange)
        m_core->onChange();
}

void SmartCareViewModel::setShowConfirm(bool on)
{
    m_core->showConfirm = on;
    if (m_core->onChange)
        m_core->onChange();
}

int SmartCareViewModel::heroState() const
{
    return int(SmartCareRoomTexts::heroState(m_core->phase(), m_state.summary));
}

QString SmartCareViewModel::status() const
{
    return SmartCareRoomTexts::status(m_core->phase(), m_state.summary);
}

QString SmartCareViewModel::detail() const
{
    SmartCareRoomTexts::DetailInputs inputs;
    inputs.phase = m_core->phase();
    inputs.summary = m_state.summary;
    // The scan belongs to the home core, so its progress line is read there; the other texts come
    // from the care core or the copy of its state.
    inputs.progressText = m_home.core().state().progressText;
    inputs.stage = m_state.stage;
    inputs.runCaption = m_core->runCaption();
    inputs.doneText = m_core->doneText();
    return SmartCareRoomTexts::detail(inputs);
}

QString SmartCareViewModel::confirmMessage() const
{
    // speedAsksPassword() looks at the available tasks and not at the switch, so the switch is
    // added here: with Speed off the message speaks of no password.
    return SmartCareRoomTexts::confirmMessage(m_core->emptiesTrashSetting(), m_state.cleanupOn,
                                              m_state.speedOn && m_core->speedAsksPassword());
}

QString SmartCareViewModel::cleanupDetail() const
{
    const CleanState& home = m_home.core().state();
    // Before a measurement the total is passed as absent, so that the card does not show an
    // unmeasured figure.
    return SmartCareRoomTexts::cleanupCardDetail(home.junkMeasured() ? std::optional(home.safeTotal) : std::nullopt);
}

QString SmartCareViewModel::speedDetail() const
{
    // Describes the tasks on offer whether or not the Speed switch is on.
    return SmartCareRoomTexts::speedCardDetail(int(m_core->availableSpeedTasks().size()),
                                               m_core->unavailableSpeedTaskCount(), m_core->speedAsksPassword());
}

std::optional<SmartCareRoomTexts::Outcome> SmartCareViewModel::cleanupOutcome() const
{
    // No summary means no result to show: the text getter then returns an empty string and the two
    // number getters -1.
    if (!m_state.summary)
        return std::nullopt;
    return SmartCareRoomTexts::cleanupOutcome(*m_state.summary, m_state.cleanupOn, m_state.heldNote);
}

QString SmartCareViewModel::cleanupOutcomeText() const
{
    const std::optional<SmartCareRoomTexts::Outcome> outcome = cleanupOutcome();
    return outcome ? outcome->text : QString();
}

int SmartCareViewModel::cleanupOutcomeState() const
{
    const std::optional<SmartCareRoomTexts::Outcome> outcome = cleanupOutcome();
    // -1 also results from a neutral outcome; the text tells the two cases apart.
    return outcome ? stateNumber(outcome->state) : -1;
}

int SmartCareViewModel::cleanupOutcomeTint() const
{
    const std::optional<SmartCareRoomTexts::Outcome> outcome = cleanupOutcome();
    return outcome ? tintNumber(outcome->state) : -1;
}

QString SmartCareViewModel::speedOutcomeText() const
{
    return m_state.summary ? SmartCareRoomTexts::speedOutcome(*m_state.summary).text : QString();
}

int SmartCareViewModel::speedOutcomeState() const
{
    return m_state.summary ? stateNumber(SmartCareRoomTexts::speedOutcome(*m_state.summary).state) : -1;
}

int SmartCareViewModel::speedOutcomeTint() const
{
    return m_state.summary ? tintNumber(SmartCareRoomTexts::speedOutcome(*m_state.summary).state) : -1;
}

double SmartCareViewModel::rightColumnWidth(double width)
{
    return SmartCareRoomTexts::rightColumnWidth(width);
}

double SmartCareViewModel::heroSize(double width, double height)
{
    return SmartCareRoomTexts::heroSize(width, height);
}

void SmartCareViewModel::requestRun()
{
    m_core->requestRun();
}

void SmartCareViewModel::confirmRun()
{
    // Closes the confirmation before the run begins, so it is not left open while the run goes on.
    setShowConfirm(false);
    // The returned task is dropped on purpose of not waiting: a QCoro task starts at once and
    // continues without its Task object. Progress arrives through onChange.
    m_core->run();
}

void SmartCareViewModel::scanAgain()
{
    m_core->scanAgain();
}

void SmartCareViewModel::rebuildRecommendations()
{
    QList<QVariantMap> rows;
    for (const SmartCareRecommendation& recommendation : m_core->recommendations()) {
        // The Full Disk Access destination carries the home module as a filler, so the kind
        // decides: without this test its row would lead to the home room.
        const bool toRoom = recommendation.destination.kind == SmartCareDestination::Kind::module;
        rows.append({
            {QStringLiteral("recId"), recommendation.id},
            {QStringLiteral("title"), recommendation.title},
            {QStringLiteral("detail"), recommendation.detail},
            {QStringLiteral("text"), recommendation.title + QStringLiteral(": ") + recommendation.detail},
            {QStringLiteral("dot"), stateNumber(SmartCareRoomTexts::recommendationDot(recommendation.id))},
            {QStringLiteral("room"), toRoom ? BrimvelModules::rawValue(recommendation.destination.module) : QString()},
        });
    }
    // The whole list is handed over each time; rows are keyed by "recId", which is why the ids
    // must be unique.
    m_recommendations->setRows(rows);
}
