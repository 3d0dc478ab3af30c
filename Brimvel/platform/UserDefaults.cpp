#include "platform/UserDefaults.h"

#include "platform/FileSave.h"
#include "platform/PathResolution.h"
#include "platform/PathRoots.h"
#include "platform/SettingsFile.h"
#include "platform/StoreEngine.h"
#include "platform/StoreLock.h"
#include "platform/StoreMarks.h"
#include "platform/UserDefaultsRescue.h"

#include <QCoreApplication>

#include <QByteArray>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

using SettingsFile::boolOf;
using SettingsFile::isNumber;
using SettingsFile::parse;
using SettingsFile::sameStored;
using SettingsFile::serialize;
using SettingsFile::toJson;
using namespace SettingsRescue;

namespace {

// How many times refresh() reads the file when a save or another reading overtakes its
// reading each time; then it gives no answer.
constexpr int refreshReadings = 4;

// Why a change was refused.
QString tooLargeChangeText()
{
    return QStringLiteral("it would make the settings larger than %1 MB").arg(UserDefaults::maxFileBytes >> 20);
}

// Why a change is not saved, where nothing more particular is known.
QString notSavedText()
{
    return QStringLiteral("the settings file could not be written");
}

QString lockBusyText()
{
    return QStringLiteral("another program holds the settings lock");
}

} // namespace

namespace SettingsRescue {

Fallible<FileSave::Staged> stageSettings(const QString& path, const QByteArray& bytes)
{
    if (bytes.size() > UserDefaults::maxFileBytes)
        return Failure{Failure::systemDomain(), EFBIG,
                       QStringLiteral("the settings would be larger than %1 MB").arg(UserDefaults::maxFileBytes >> 20)};
    return FileSave::stage(path, bytes);
}

} // namespace SettingsRescue

UserDefaults::SettingsLock::SettingsLock(const QString& filePath, const Notice& notice,
                                         std::optional<std::chrono::milliseconds> wait)
{
    if (!wait)
        return;
    m_lock.emplace(filePath, *wait);
    if (m_lock->setAsideAs())
        notice(QStringLiteral("The settings lock file %1 could not be used (it is not a regular file), so it was "
                              "kept as %2.")
                   .arg(lockPath(filePath), *m_lock->setAsideAs()));
}

std::optional<QString> UserDefaults::SettingsLock::failure() const
{
    if (!m_lock || m_lock->state() != StoreLock::State::failed)
        return std::nullopt;
    return m_lock->failure() ? m_lock->failure()->localizedDescription : notSavedText();
}

std::optional<QString> UserDefaults::SettingsLock::unwritable() const
{
    if (busy())
        return lockBusyText();
    return failure();
}

// The settings' part in the store engine: the engine runs their saves (one at a time, off
// the window's thread from it), retries and quit; the settings' own pass does the work.
class UserDefaults::Saves : public StoreEngine {
public:
    Saves(UserDefaults& defaults, Options options) : StoreEngine(std::move(options)), m_defaults(defaults)
    {
        enlist();
    }
    ~Saves() override { retire(); }

    using StoreEngine::retire;
    using StoreEngine::sayMarkedAtStart;
    using StoreEngine::scheduleRetry;
    using StoreEngine::setLoaded;
    using StoreEngine::setProblem;
    using StoreEngine::underSaveLock;

private:
    std::size_t operationCount() const override { return m_defaults.waiting(); }

    Outcome savePass(std::chrono::milliseconds lockWait, bool atQuit) override
    {
        switch (m_defaults.saveNow(lockWait, atQuit)) {
        case Saved::written:
            return Outcome::saved;
        case Saved::nothing:
            return Outcome::nothing;
        case Saved::busy:
            return Outcome::busy;
        case Saved::failed:
            break;
        }
        return Outcome::failed;
    }

    bool readPass() override { return m_defaults.readNow(); }

    void leftAtQuit(const QString& why) override { m_defaults.leftAtQuit(why); }

    QJsonArray unsavedChanges() const override { return m_defaults.unsavedChanges(); }

    bool namesChanges() const override { return true; }

    QJsonArray stillLost(const QJsonArray& changes) const override { return m_defaults.stillLost(changes); }

    UserDefaults& m_defaults;
};

UserDefaults::UserDefaults(const QString& filePath, Notice notice)
    : UserDefaults(filePath, notice ? SortedNotice([notice = std::move(notice)](const QString& sentence, About) {
                                          notice(sentence);
                                      })
                                    : SortedNotice())
{
}

UserDefaults::UserDefaults(const QString& filePath, SortedNotice notice)
    : m_path(filePath),
      m_notice(notice ? std::move(notice)
                      : [](const QString& sentence, About) { qWarning("%s", qPrintable(sentence)); })
{
    // A folder that cannot be made is said at the first write.
    static_cast<void>(FileSave::makeFolders(QFileInfo(filePath).absolutePath()));
    StoreEngine::Options options;
    options.path = m_path;
    options.what = QCoreApplication::translate("UserDefaults", "the settings");
    options.maxBytes = maxFileBytes;
    options.notice = [this](const QString& sentence, bool) { m_notice(sentence, About::saving); };
    options.background = &StoreEngine::inBackground;
    m_saves = std::make_unique<Saves>(*this, std::move(options));
    Loaded loaded = read(true);
    if (loaded.unsaved && !loaded.told)
        tellUnsaved(*loaded.unsaved);
    const bool retrying = loaded.unsaved.has_value();
    const bool repair = loaded.repair;
    m_saves->setProblem(loaded.unsaved);
    adopt(std::move(loaded));  // no one observes yet
    // What could not be saved when the program last quit is said now, against the settings
    // as read (settings not read yet: once they are).
    m_saves->sayMarkedAtStart();
    if (retrying)
        m_saves->scheduleRetry(m_lockBusy);
    if (repair)
        m_saves->saveSoon();
}

UserDefaults::Loaded UserDefaults::read(bool atStart)
{
    // Never taken on the window's thread: what must be written is left to a save.
    const SettingsLock lock(m_path, readingNotice(),
                            StoreEngine::mayWait() ? std::optional(lockWaitFor(lockWait)) : std::nullopt);
    Loaded loaded = load(atStart, lock);
    afterLock(lock, loaded);
    return loaded;
}

UserDefaults::Notice UserDefaults::readingNotice() const
{
    return [this](const QString& sentence) { m_notice(sentence, About::reading); };
}

void UserDefaults::afterLock(const SettingsLock& lock, Loaded& loaded)
{
    if (const std::optional<QString> failure = lock.failure()) {
        loaded.writable = false;
        loaded.unsaved = *failure;
    }
    if (lock.noLocks() && !std::exchange(m_toldNoLocks, true))
        m_notice(QStringLiteral("The file system of %1 has no locks, so Brimvel saves the settings without one.")
                     .arg(m_path),
                 About::saving);
}

bool UserDefaults::dismissalUnsaved() const
{
    const std::lock_guard guard(m_mutex);
    return m_dismissalUnsaved;
}

std::size_t UserDefaults::waiting() const
{
    const std::lock_guard guard(m_mutex);
    return m_unsavedChanges.size() + (m_dismissalUnsaved ? 1 : 0) + (m_repairPending ? 1 : 0);
}

void UserDefaults::flush()
{
    m_saves->flush();
}

bool UserDefaults::readNow()
{
    // Settings not read yet are read first (a save then makes what waits on them); read
    // ones only where a reload was asked for while a save ran, or where they were read
    // without the lock another program held and nothing waits (a save reads the file
    // itself).
    bool again = false;
    {
        const std::lock_guard guard(m_mutex);
        again = std::exchange(m_readAgain, false);
    }
    if (loaded() && !again && (pending() || !unsaved()))
        return false;
    return reloadLocked();
}

void UserDefaults::leftAtQuit(const QString& why)
{
    if (valuesPending()) {
        const QString sentence = QStringLiteral("Brimvel is quitting with changes to the settings that could not be "
                                                "saved to %1 (%2); they are lost.")
                                     .arg(m_path, why);
        std::fprintf(stderr, "brimvel: %s\n", qPrintable(sentence));
        // The mark first: the next start says from it, in the window too, which changes.
        StoreMarks::leave(m_path, QCoreApplication::translate("UserDefaults", "the settings"), unsavedChanges());
        m_notice(sentence, About::saving);
        return;
    }
    if (!dismissalUnsaved())
        return;
    // The record stays on disk: the notice it tells of shows again at the next start.
    const QString sentence = QStringLiteral("Brimvel is quitting without having saved that the notice about the settings "
                                            "file was dismissed (%1 could not be removed: %2); it shows again at the next "
                                            "start.")
                                 .arg(m_path + QStringLiteral(".set-aside"), why);
    m_notice(sentence, About::saving);
    std::fprintf(stderr, "brimvel: %s\n", qPrintable(sentence));
}

namespace {

// The texts of a stored protected-paths value, as its readers take them.
QStringList pathTexts(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString)
        return {value.toString()};
    QStringList texts;
    for (const QVariant& element : value.toList()) {
        if (element.typeId() == QMetaType::QString)
            texts.append(element.toString());
    }
    return texts;
}

} // namespace

QJsonArray UserDefaults::unsavedChanges() const
{
    const std::lock_guard guard(m_mutex);
    QJsonArray changes;
    QStringList keys;
    for (const Change& change : m_unsavedChanges) {
        if (!keys.contains(change.key))
            keys.append(change.key);
    }
    for (const QString& key : keys) {
        const QVariant stored = m_stored.value(key);
        const QVariant now = m_values.value(key);
        QJsonObject entry{{QLatin1String("key"), key}};
        if (key == protectedListKey) {
            // An edit of the list: the paths it added and those it removed.
            const QStringList before = pathTexts(stored);
            const QStringList after = pathTexts(now);
            QJsonArray added;
            QJsonArray removed;
            for (const QString& path : after) {
                if (!before.contains(path))
                    added.append(path);
            }
            for (const QString& path : before) {
                if (!after.contains(path))
                    removed.append(path);
            }
            if (added.isEmpty() && removed.isEmpty())
                continue;
            entry.insert(QLatin1String("added"), added);
            entry.insert(QLatin1String("removed"), removed);
        } else {
            if (sameStored(stored, now) && stored.isValid() == now.isValid())
                continue;
            entry.insert(QLatin1String("value"), now.isValid() ? toJson(now) : QJsonValue(QJsonValue::Null));
        }
        changes.append(entry);
    }
    return changes;
}

QJsonArray UserDefaults::stillLost(const QJsonArray& changes) const
{
    const std::lock_guard guard(m_mutex);
    QJsonArray lost;
    for (const QJsonValue& value : changes) {
        QJsonObject change = value.toObject();
        const QString key = change.value(QLatin1String("key")).toString();
        const QVariant now = m_values.value(key);
        if (key == protectedListKey) {
            // The paths the edit added whose folder the list lacks now, and those it removed
            // whose folder the list holds again, as the rooms match it: "/a/" and "~/a" hold
            // "/a" (the home's), whatever the spelling.
            const QString home = PathRoots::current().home;
            const auto folder = [&home](const QString& text) {
                const QString item = PathResolution::protectedItem(text, home);
                return item.isEmpty() ? text : item;
            };
            QStringList folders;
            for (const QString& path : pathTexts(now))
                folders.append(folder(path));
            QJsonArray added;
            QJsonArray removed;
            for (const QJsonValue& path : change.value(QLatin1String("added")).toArray()) {
                if (!folders.contains(folder(path.toString())))
                    added.append(path);
            }
            for (const QJsonValue& path : change.value(QLatin1String("removed")).toArray()) {
                if (folders.contains(folder(path.toString())))
                    removed.append(path);
            }
            if (added.isEmpty() && removed.isEmpty())
                continue;
            change.insert(QLatin1String("added"), added);
            change.insert(QLatin1String("removed"), removed);
            lost.append(change);
            continue;
        }
        // A value the key holds now, or a removal of a key that holds nothing.
        const QJsonValue held = now.isValid() ? toJson(now) : QJsonValue(QJsonValue::Null);
        if (!key.isEmpty() && change.contains(QLatin1String("value")) && change.value(QLatin1String("value")) == held)
            continue;
        lost.append(change);
    }
    return lost;
}

void UserDefaults::tellUnsaved(const QString& why)
{
    {
        const std::lock_guard guard(m_mutex);
        if (m_unsavedTold == why)
            return;
        m_unsavedTold = why;
    }
    if (why == lockBusyText())
        m_notice(QStringLiteral("The settings lock %1 is held by another program, so the settings were read without "
                                "it, and changes to them are not saved until it is let go.")
                     .arg(lockPath(m_path)),
                 About::saving);
    else
        m_notice(QStringLiteral("The settings could not be saved to %1 (%2); the file keeps what it held, and Brimvel "
                                "keeps the changes and saves them with the next change that can be saved.")
                     .arg(m_path, why),
                 About::saving);
}

QString UserDefaults::lockPath(const QString& filePath)
{
    return StoreLock::pathFor(filePath);
}

std::chrono::milliseconds UserDefaults::lockWaitFor(std::chrono::milliseconds wait) const
{
    const std::lock_guard guard(m_mutex);
    return m_lockBusy ? std::min(wait, lockRetryWait) : wait;
}

bool UserDefaults::apply(QVariantMap& values, const Change& change)
{
    const QVariant stored = values.value(change.key);
    const QVariant next = change.next(stored);
    if (!next.isValid())
        return values.remove(change.key) > 0;
    if (stored.isValid() && sameStored(stored, next))
        return false;
    values.insert(change.key, next);
    return true;
}

UserDefaults::Shown UserDefaults::shown() const
{
    const std::lock_guard guard(m_mutex);
    return shownLocked();
}

UserDefaults::Shown UserDefaults::shownLocked() const
{
    return Shown{m_setAside == m_dismissed ? std::nullopt : m_setAside, m_unsaved, m_refused, m_loaded,
                 !m_unsavedChanges.empty() || m_repairPending, m_dismissalUnsaved, m_values};
}

void UserDefaults::tell()
{
    // Held while they are told: an observer that stopped observing is never called after.
    const std::lock_guard telling(m_telling);
    std::vector<std::function<void()>> observers;
    {
        const std::lock_guard guard(m_mutex);
        for (const auto& [number, observer] : m_observers)
            observers.push_back(observer);
    }
    for (const std::function<void()>& observer : observers)
        observer();
}

bool UserDefaults::adopt(Loaded loaded, std::optional<Shown> shownBefore, std::optional<Reading>* taken)
{
    const std::lock_guard guard(m_mutex);
    // A reading without the lock that a save or another reading overtook is not taken: the
    // reader reads again (refresh()).
    if (loaded.unlessLoadedSince && *loaded.unlessLoadedSince != m_loads)
        return false;
    if (loaded.placedAt && *loaded.placedAt != m_loads)
        loaded.values = m_stored;
    ++m_loads;
    const Shown before = shownBefore ? std::move(*shownBefore) : shownLocked();
    m_stored = loaded.values;
    for (const Change& change : m_unsavedChanges)
        apply(loaded.values, change);
    m_values = std::move(loaded.values);
    m_lockBusy = loaded.unsaved == lockBusyText();
    // Done with what it shows (the record of the file set aside): no reader sees nothing
    // waiting beside the notice of before.
    m_repairPending = (m_repairPending && !loaded.repaired) || loaded.repair;
    m_loaded = m_loaded || loaded.read;
    if (m_loaded)
        m_saves->setLoaded();  // the engine's retry then saves what waits
    m_setAside = std::move(loaded.setAside);
    if (!m_shellBeforeRescue)
        m_shellBeforeRescue = loaded.shellBeforeRescue;
    m_brokenFile = loaded.brokenFile;
    if (loaded.dismissed && m_setAside) {
        // A notice the user dismissed before its file could be set aside stays
        // dismissed; a record that could not go yet goes with the next save.
        m_dismissed = m_setAside;
        m_dismissedFile.reset();
        m_dismissalUnsaved = m_dismissalUnsaved || loaded.dismissalUnsaved;
    }
    if (!m_setAside) {
        m_dismissed.reset();
        m_dismissedFile.reset();
        m_dismissalUnsaved = false;
    }
    // What is not on disk is always said once a save failed: a reading that finds nothing
    // in the way now leaves the reason until a save takes it to the disk. A change on its
    // way to the disk is no failure, and is not said.
    if (loaded.unsaved || (m_unsavedChanges.empty() && !m_dismissalUnsaved))
        m_unsaved = std::move(loaded.unsaved);
    if (loaded.refused)
        m_refused = std::move(loaded.refused);
    if (taken)
        *taken = readingLocked();
    return shownLocked() != before;
}

UserDefaults::Reading UserDefaults::readingLocked() const
{
    return Reading{m_values, m_loaded, m_setAside == m_dismissed ? std::nullopt : m_setAside};
}

void UserDefaults::change(Change change)
{
    bool heard = false;
    {
        const std::lock_guard guard(m_mutex);
        const Shown before = shownLocked();
        change.id = m_nextChange++;
        // A later set or remove of a key replaces the unsaved ones before it.
        if (change.absolute)
            std::erase_if(m_unsavedChanges, [&change](const Change& earlier) { return earlier.key == change.key; });
        // The readers see it at once; the save makes it on what the file holds then.
        apply(m_values, change);
        m_unsavedChanges.push_back(std::move(change));
        heard = shownLocked() != before;
    }
    if (heard)
        tell();
    m_saves->saveSoon();
}

UserDefaults::Saved UserDefaults::saveNow(std::chrono::milliseconds wait, bool atQuit)
{
    bool heard = false;
    bool retrying = false;
    Saved outcome = Saved::nothing;
    {
        // What the observers were shown before this pass: a change it takes to the disk is
        // heard of, whatever else stays.
        const Shown before = shown();
        bool repairing = false;
        {
            const std::lock_guard guard(m_mutex);
            repairing = m_repairPending;
        }
        // At quit the lock is waited for all the time given, however long another program
        // held it before.
        const SettingsLock lock(m_path, readingNotice(), atQuit ? wait : lockWaitFor(wait));
        // What a reading on the window's thread left (a start's: said as at a start) is done
        // now, under the lock.
        Loaded loaded = load(repairing, lock);
        afterLock(lock, loaded);
        loaded.repaired = repairing && loaded.writable;
        const std::optional<QString> dismissalLeft = saveDismissal(loaded);
        std::vector<Change> changes;
        {
            const std::lock_guard guard(m_mutex);
            changes = m_unsavedChanges;
        }
        QVariantMap values = loaded.values;
        bool changed = false;
        for (const Change& each : changes)
            changed = apply(values, each) || changed;
        QByteArray bytes = changed ? serialize(values) : QByteArray();
        // A change that would make the file larger than a reader takes can never be saved:
        // it alone is refused and undone, and the others are made and saved without it.
        QList<quint64> refusedChanges;
        QStringList refusedKeys;
        if (bytes.size() > maxFileBytes) {
            values = loaded.values;
            changed = false;
            for (const Change& each : changes) {
                QVariantMap next = values;
                if (!apply(next, each))
                    continue;
                if (serialize(next).size() > maxFileBytes) {
                    refusedChanges.append(each.id);
                    if (!refusedKeys.contains(each.key))
                        refusedKeys.append(each.key);
                    continue;
                }
                values = std::move(next);
                changed = true;
            }
            bytes = changed ? serialize(values) : QByteArray();
            const std::lock_guard guard(m_mutex);
            std::erase_if(m_unsavedChanges,
                          [&refusedChanges](const Change& earlier) { return refusedChanges.contains(earlier.id); });
        }
        if (!refusedChanges.isEmpty()) {
            loaded.refused = tooLargeChangeText();
            m_notice(QStringLiteral("A change to the settings (%1) was not saved and was undone: %2. Other changes are "
                                    "saved as usual.")
                         .arg(refusedKeys.join(QStringLiteral(", ")), tooLargeChangeText()),
                     About::saving);
        }
        // The changes this save made: on disk once the file holds them. Those made since it
        // read them wait for the next. A reading without the lock begun before the file was
        // in place (refresh()) may hold the file without them: with nothing left to make on
        // top of it, it would take them back from the readers until this save adopts its
        // own, so it counts as overtaken from here on.
        // A reading taken after that read this file or a newer one: what it took stands.
        std::optional<quint64> placedAt;
        const auto onDisk = [this, &changes, &placedAt] {
            std::function<void()> hook;
            {
                const std::lock_guard guard(m_mutex);
                placedAt = ++m_loads;
                std::erase_if(m_unsavedChanges, [&changes](const Change& change) {
                    return std::any_of(changes.cbegin(), changes.cend(),
                                       [&change](const Change& made) { return made.id == change.id; });
                });
                hook = m_placedHook;
            }
            if (hook)
                hook();
        };
        // A file that could not be read now is no empty one: a change that would change
        // nothing in what was read before is kept all the same, and made on the file once
        // it reads.
        if (!changed && loaded.readNow) {
            // The file holds every change made.
            if (loaded.writable)
                onDisk();
        } else {
            std::function<void()> hook;
            {
                const std::lock_guard guard(m_mutex);
                hook = m_writeHook;
            }
            if (hook)
                hook();
            bool saved = false;
            if (loaded.writable) {
                const Fallible<> written = save(bytes, onDisk);
                saved = written.ok();
                if (saved) {
                    {
                        const std::lock_guard guard(m_mutex);
                        m_unsavedTold.clear();
                    }
                    outcome = Saved::written;
                    loaded.values = std::move(values);
                    loaded.unsaved.reset();
                } else {
                    loaded.unsaved = written.error().localizedDescription;
                }
            }
            if (!saved) {
                if (!loaded.unsaved)
                    loaded.unsaved = notSavedText();
                if (!loaded.told)
                    tellUnsaved(*loaded.unsaved);
            }
        }
        // A dismissal whose record could not go is said as a change not on disk is, and
        // tried again the same way. A save of the dismissal alone that left nothing behind
        // says nothing of what keeps the file from being written: no change waits for it.
        if (dismissalLeft && !loaded.unsaved)
            loaded.unsaved = dismissalLeft;
        else if (changes.empty() && !dismissalLeft && loaded.readNow)
            loaded.unsaved.reset();
        retrying = loaded.unsaved.has_value();
        if (retrying)
            outcome = loaded.unsaved == lockBusyText() ? Saved::busy : Saved::failed;
        m_saves->setProblem(loaded.unsaved);
        loaded.placedAt = placedAt;
        heard = adopt(std::move(loaded), before);
    }
    // Told once the lock is let go: an observer may change the settings.
    if (heard)
        tell();
    if (retrying)
        m_saves->scheduleRetry(outcome == Saved::busy);  // when room comes back, the lock is let go or the folder can be written
    return outcome;
}

std::optional<QString> UserDefaults::saveDismissal(Loaded& loaded)
{
    std::optional<SetAside> dismissed;
    {
        const std::lock_guard guard(m_mutex);
        if (!m_dismissalUnsaved)
            return std::nullopt;
        dismissed = m_dismissed;
    }
    if (!loaded.writable) {
        // A record never written (a broken file that could not be set aside) leaves nothing
        // to save: the notice stays dismissed in this process, and once the file is set
        // aside its record goes (m_dismissedFile).
        // A record that could not be read now may be there: the dismissal waits.
        const bool recorded = readNote(m_path).answer([](FileMissing) { return false; },
                                                      [](const SetAside&) { return true; },
                                                      [](const FileUnreadable&) { return true; });
        if (recorded)
            return loaded.unsaved.value_or(notSavedText());
        const std::lock_guard guard(m_mutex);
        m_dismissalUnsaved = false;
        return std::nullopt;
    }
    // Only the record the user dismissed: one another copy of the program wrote since
    // (another file set aside) stands.
    bool done = loaded.setAside != dismissed;
    std::optional<QString> left;
    if (!done) {
        if (removeNote(m_path)) {
            loaded.setAside.reset();
            done = true;
        } else {
            left = Failure::fromErrno(errno).localizedDescription;
        }
    }
    const std::lock_guard guard(m_mutex);
    if (done)
        m_dismissalUnsaved = false;
    return left;
}

Fallible<> UserDefaults::save(const QByteArray& bytes, const std::function<void()>& inPlace)
{
    Fallible<FileSave::Staged> settings = stageSettings(m_path, bytes);
    if (!settings)
        return settings.error();
    // The file goes in first: the changes are on disk from then on (a quit that ends
    // meanwhile lost nothing), before the copy is staged; the copy goes in only after it,
    // and one sync of the folder then serves both.
    const QString target = settings.value().target();
    if (Fallible<> committed = settings.value().commit(false); !committed)
        return committed;
    inPlace();
    const QString copyPath = lastGoodPath(m_path);
    std::optional<FileSave::Staged> copy = stageLastGoodCopy(bytes);
    if (copy)
        copy->commit(false);
    FileSave::syncFolder(target);
    if (copy && QFileInfo(target).absolutePath() != QFileInfo(copyPath).absolutePath())
        FileSave::syncFolder(copyPath);
    return {};
}

UserDefaults::~UserDefaults()
{
    // A pass under way in the background ends first (it still reaches the engine's part);
    // a retry it asks for never runs, the timer going with that part.
    m_saves->retire();
    m_saves.reset();
}

QString UserDefaults::standardFilePath()
{
    const QString overridePath = qEnvironmentVariable("BRIMVEL_DEFAULTS_FILE");
    if (!overridePath.isEmpty())
        return overridePath;
    return PathRoots::configHome() + QStringLiteral("/brimvel/defaults.json");
}

namespace {

UserDefaults::SortedNotice& standardNotice()
{
    static UserDefaults::SortedNotice notice;
    return notice;
}

} // namespace

void UserDefaults::setStandardNotice(SortedNotice notice)
{
    standardNotice() = std::move(notice);
}

UserDefaults& UserDefaults::standard()
{
    static UserDefaults defaults(standardFilePath(), standardNotice());
    return defaults;
}

QString UserDefaults::filePath() const
{
    return m_path;
}

QVariant UserDefaults::object(const QString& key) const
{
    const std::lock_guard guard(m_mutex);
    return m_values.value(key);
}

bool UserDefaults::contains(const QString& key) const
{
    const std::lock_guard guard(m_mutex);
    return m_values.contains(key);
}

bool UserDefaults::boolValue(const QString& key) const
{
    return boolOf(object(key));
}

bool UserDefaults::peekBool(const QString& filePath, const QString& key)
{
    // A look only: a file not there and one that cannot be read now both read as false.
    const StoreRead file = StoreFiles::read(filePath, maxFileBytes);
    return file.answer([](FileMissing) { return false; },
                       [&key](const FileBytes& read) {
                           const std::optional<QVariantMap> values = parse(read.bytes);
                           return values && boolOf(values->value(key));
                       },
                       [](const FileUnreadable&) { return false; });
}

qint64 UserDefaults::integer(const QString& key) const
{
    const QVariant value = object(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    if (isNumber(value)) {
        const double number = value.toDouble();
        if (!std::isfinite(number))
            return 0;
        if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
            return qint64(std::clamp(number, double(std::numeric_limits<qint64>::min()),
                                     double(std::numeric_limits<qint64>::max())));
        return value.toLongLong();
    }
    if (value.typeId() == QMetaType::QString) {
        bool ok = false;
        const qlonglong number = value.toString().trimmed().toLongLong(&ok);
        return ok ? number : 0;
    }
    return 0;
}

double UserDefaults::doubleValue(const QString& key) const
{
    const QVariant value = object(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1.0 : 0.0;
    if (isNumber(value))
        return value.toDouble();
    if (value.typeId() == QMetaType::QString) {
        bool ok = false;
        const double number = value.toString().trimmed().toDouble(&ok);
        return ok ? number : 0.0;
    }
    return 0.0;
}

std::optional<QString> UserDefaults::string(const QString& key) const
{
    const QVariant value = object(key);
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    if (isNumber(value))
        return value.toString();
    return std::nullopt;
}

std::optional<QStringList> UserDefaults::stringArray(const QString& key) const
{
    const QVariant value = object(key);
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList list;
    for (const QVariant& element : value.toList()) {
        if (element.typeId() != QMetaType::QString)
            return std::nullopt;
        list.append(element.toString());
    }
    return list;
}

std::optional<QDateTime> UserDefaults::date(const QString& key) const
{
    const QVariant value = object(key);
    if (value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid())
        return value.toDateTime();
    return std::nullopt;
}

void UserDefaults::set(const QString& key, const QVariant& value)
{
    if (!value.isValid()) {
        remove(key);
        return;
    }
    // Settings are set again on every launch: a key that already holds the value leaves
    // the file alone.
    change(Change{key, [value](const QVariant&) { return value; }, true});
}

void UserDefaults::remove(const QString& key)
{
    change(Change{key, [](const QVariant&) { return QVariant(); }, true});
}

QVariant UserDefaults::update(const QString& key, std::function<QVariant(const QVariant& stored)> next)
{
    change(Change{key, std::move(next), false});
    return object(key);
}

QStringList UserDefaults::keys() const
{
    const std::lock_guard guard(m_mutex);
    return m_values.keys();
}

void UserDefaults::reload()
{
    // Never beside a save of this process on the window's thread: the save under way
    // reads the file itself (and its lock, held by it, is no other program's), and the
    // retry that comes back once it ended reads the file again.
    if (m_saves->underSaveLock([this] { reloadLocked(); }))
        return;
    const std::lock_guard guard(m_mutex);
    m_readAgain = true;
}

bool UserDefaults::reloadLocked()
{
    bool heard = false;
    bool retrying = false;
    bool busy = false;
    bool repair = false;
    {
        Loaded loaded = read(false);
        retrying = loaded.unsaved.has_value();
        busy = loaded.unsaved == lockBusyText();
        repair = loaded.repair;
        m_saves->setProblem(loaded.unsaved);
        heard = adopt(std::move(loaded));
    }
    // Told once the lock is let go: an observer may change the settings.
    if (heard)
        tell();
    if (retrying)
        m_saves->scheduleRetry(busy);
    if (repair)
        m_saves->saveSoon();
    return heard;
}

bool UserDefaults::refresh()
{
    return refreshed().has_value();
}

std::optional<UserDefaults::Reading> UserDefaults::refreshed()
{
    // Settings not read yet are read as at a start.
    if (!loaded()) {
        reload();
        const std::lock_guard guard(m_mutex);
        if (!m_loaded)
            return std::nullopt;
        return readingLocked();
    }
    // A reading that a save or another reading overtook is no answer: what overtook it may
    // be older than the file it read (a save reads the file before it writes, and takes
    // what it wrote as read only after it renewed the last good copy), or newer. It is made
    // again, and reads a file that holds at least what overtook it. One overtaken each time
    // it is made gives no answer, as one that cannot be read now.
    for (int reading = 0; reading < refreshReadings; ++reading) {
        std::optional<Reading> taken;
        if (refreshOnce(taken))
            return taken;
    }
    return std::nullopt;
}

bool UserDefaults::refreshOnce(std::optional<Reading>& taken)
{
    quint64 loads = 0;
    {
        const std::lock_guard guard(m_mutex);
        loads = m_loads;
    }
    // Not read whole and parsed now: no answer.
    std::optional<Loaded> read;
    bool missing = false;
    StoreFiles::read(m_path, maxFileBytes)
        .answer([&missing](FileMissing) { missing = true; },
                [this, &read](const FileBytes& file) {
                    std::optional<QVariantMap> values = parse(file.bytes);
                    if (!values)
                        return;
                    Loaded loaded;
                    loaded.values = std::move(*values);
                    // The notice as the record stands; a record that could not be read now is
                    // no answer.
                    if (!takeInto(readNote(m_path), loaded.setAside))
                        read = std::move(loaded);
                },
                [](const FileUnreadable&) {});
    if (missing) {
        // Gone beside a set-aside record (another program set it aside and has not written
        // it anew yet, or was stopped there): read as at a start, from the last good copy
        // with the record, nothing written here (a save writes it anew). Gone beside none:
        // what was read before stands. A record that could not be read now is no answer.
        std::optional<SetAside> record;
        if (takeInto(readNote(m_path), record))
            return true;
        if (!record) {
            const std::lock_guard guard(m_mutex);
            taken = readingLocked();
            return true;
        }
        Loaded loaded = loadMissing(SettingsLock(m_path, readingNotice(), std::nullopt));
        if (!loaded.readNow)
            return true;
        read = std::move(loaded);
    }
    if (!read)
        return true;
    Loaded& loaded = *read;
    loaded.unlessLoadedSince = loads;
    const bool repair = loaded.repair;
    std::function<void()> hook;
    {
        const std::lock_guard guard(m_mutex);
        loaded.unsaved = m_unsaved;
        hook = m_refreshHook;
    }
    if (hook)
        hook();
    if (adopt(std::move(loaded), std::nullopt, &taken))
        tell();
    if (!taken)
        return false;
    if (repair)
        m_saves->saveSoon();
    return true;
}

std::optional<UserDefaults::SetAside> UserDefaults::setAside() const
{
    const std::lock_guard guard(m_mutex);
    if (m_setAside == m_dismissed)
        return std::nullopt;
    return m_setAside;
}

std::optional<bool> UserDefaults::shellBeforeRescue() const
{
    const std::lock_guard guard(m_mutex);
    return m_shellBeforeRescue;
}

std::optional<QString> UserDefaults::unsaved() const
{
    const std::lock_guard guard(m_mutex);
    return m_unsaved;
}

bool UserDefaults::pending() const
{
    return m_saves->pending();
}

bool UserDefaults::valuesPending() const
{
    const std::lock_guard guard(m_mutex);
    return !m_unsavedChanges.empty();
}

std::optional<QString> UserDefaults::refused() const
{
    const std::lock_guard guard(m_mutex);
    return m_refused;
}

bool UserDefaults::loaded() const
{
    const std::lock_guard guard(m_mutex);
    return m_loaded;
}

void UserDefaults::dismissNotice()
{
    bool heard = false;
    {
        const std::lock_guard guard(m_mutex);
        // Never while a change is not on disk: the notice goes on saying what waits.
        if (!m_unsavedChanges.empty() || m_dismissalUnsaved)
            return;
        const Shown before = shownLocked();
        // The notice goes at once. Its record goes as a change does: right after (on the
        // stores' thread, from the window's), said while it cannot, and tried again. A
        // file that still cannot be set aside is recorded again by that save: the user has
        // seen it, so it is not shown again in this process (m_dismissedFile).
        m_dismissed = m_setAside;
        m_dismissedFile = m_setAside ? m_brokenFile : std::nullopt;
        m_dismissalUnsaved = m_setAside.has_value();
        m_refused.reset();
        m_unsaved.reset();
        heard = shownLocked() != before;
    }
    if (heard)
        tell();
    if (dismissalUnsaved())
        m_saves->saveSoon();
}

int UserDefaults::observeNotice(std::function<void()> observer)
{
    const std::lock_guard guard(m_mutex);
    const int number = m_nextObserver++;
    m_observers.emplace_back(number, std::move(observer));
    return number;
}

void UserDefaults::stopObserving(int observer)
{
    const std::lock_guard telling(m_telling);
    const std::lock_guard guard(m_mutex);
    std::erase_if(m_observers, [observer](const auto& entry) { return entry.first == observer; });
}

void UserDefaults::setWriteHook(std::function<void()> hook)
{
    const std::lock_guard guard(m_mutex);
    m_writeHook = std::move(hook);
}

void UserDefaults::setRefreshHook(std::function<void()> hook)
{
    const std::lock_guard guard(m_mutex);
    m_refreshHook = std::move(hook);
}

void UserDefaults::setPlacedHook(std::function<void()> hook)
{
    const std::lock_guard guard(m_mutex);
    m_placedHook = std::move(hook);
}
