#include "platform/UserDefaultsRescue.h"

#include "platform/SettingsFile.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <functional>
#include <mutex>

// The settings read from their file, and the rescue of a file that cannot be read: it is set
// aside under a record of it, the settings come from its last good copy, the protected paths
// its bytes still hold are kept, and the notice says what happened.

using SettingsFile::keptList;
using SettingsFile::parse;
using SettingsFile::serialize;
using SettingsFile::textsOf;
using namespace SettingsRescue;

namespace {

QString emptyText()
{
    return QStringLiteral("it is empty");
}

// The last good copy as it is read now: not there, its bytes, or why it could not be read
// now. Bytes that do not parse (none, for a copy too large to read) are a broken copy,
// which is kept as it is while the notice names it. One that is no regular file is none:
// it is set aside, when `mayMove` (under the lock), and said, so that a new copy can take
// its place.
ReadAnswer<QByteArray> readLastGoodCopy(const QString& copyPath, const UserDefaults::Notice& notice, bool mayMove)
{
    const StoreRead copy = StoreFiles::read(copyPath, UserDefaults::maxFileBytes);
    return copy.answer(
        [](FileMissing missing) -> ReadAnswer<QByteArray> { return missing; },
        [](const FileBytes& file) -> ReadAnswer<QByteArray> { return file.bytes; },
        [&](const FileUnreadable& unread) -> ReadAnswer<QByteArray> {
            switch (unread.cause) {
            case FileUnreadable::Cause::now:
                return unread;
            case FileUnreadable::Cause::tooLarge:
                return QByteArray();
            case FileUnreadable::Cause::notRegular:
                break;
            }
            if (mayMove) {
                if (const Fallible<QString> aside = StoreFiles::setAside(copyPath, StoreFiles::asideStem(copyPath)))
                    notice(QStringLiteral("The last good copy of the settings, %1, could not be read (%2), so it was "
                                          "kept as %3.")
                               .arg(copyPath, unread.why, aside.value()));
            }
            return FileMissing{};
        });
}

QString unreadableText(const QString& path, const QString& why)
{
    return QStringLiteral("The settings file %1 could not be read").arg(path)
           + (why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why));
}

// The largest record read back. It names a few paths and the protected paths kept from a
// broken file and its last good copy, each at most maxFileBytes, written once more with
// an indent a line: whatever the settings may hold, the record is read whole.
constexpr qint64 maxNoteBytes = 16 * UserDefaults::maxFileBytes;

} // namespace

namespace SettingsRescue {

QString notePath(const QString& filePath)
{
    return filePath + QStringLiteral(".set-aside");
}

ReadAnswer<UserDefaults::SetAside> readNote(const QString& filePath)
{
    using Answer = ReadAnswer<UserDefaults::SetAside>;
    const StoreRead note = StoreFiles::read(notePath(filePath), maxNoteBytes);
    return note.answer([](FileMissing missing) -> Answer { return missing; },
                       [](const FileBytes& file) -> Answer {
                           const QJsonObject object = QJsonDocument::fromJson(file.bytes).object();
                           if (!object.value(QLatin1String("file")).isString()
                               || !object.value(QLatin1String("keptAs")).isString())
                               return FileMissing{};
                           const QJsonValue shell = object.value(QLatin1String("keptShell"));
                           return UserDefaults::SetAside{object.value(QLatin1String("file")).toString(),
                                                         object.value(QLatin1String("keptAs")).toString(),
                                                         object.value(QLatin1String("fromLastGoodCopy")).toBool(),
                                                         object.value(QLatin1String("wasMissing")).toBool(),
                                                         textsOf(object.value(QLatin1String("kept")).toArray()),
                                                         object.value(QLatin1String("brokenCopy")).toString(),
                                                         shell.isBool() ? std::optional(shell.toBool()) : std::nullopt,
                                                         object.value(QLatin1String("shellUnread")).toBool(),
                                                         object.value(QLatin1String("protectedUnread")).toBool(),
                                                         object.value(QLatin1String("protectedCommented")).toBool(),
                                                         object.value(QLatin1String("shellCommented")).toBool(),
                                                         object.value(QLatin1String("readInPart")).toBool(),
                                                         object.value(QLatin1String("copyProtects")).toBool()};
                       },
                       [](const FileUnreadable& unread) -> Answer {
                           if (unread.unusable())
                               return FileMissing{};
                           return unread;
                       });
}

bool removeNote(const QString& filePath)
{
    return StoreFiles::remove(notePath(filePath));
}

} // namespace SettingsRescue

namespace {

Fallible<> writeNote(const QString& filePath, const UserDefaults::SetAside& record)
{
    QJsonObject object{{QLatin1String("file"), record.file},
                       {QLatin1String("keptAs"), record.keptAs},
                       {QLatin1String("fromLastGoodCopy"), record.fromLastGoodCopy},
                       {QLatin1String("wasMissing"), record.wasMissing},
                       {QLatin1String("kept"), QJsonArray::fromStringList(record.kept)}};
    if (!record.brokenCopy.isEmpty())
        object.insert(QLatin1String("brokenCopy"), record.brokenCopy);
    if (record.keptShell)
        object.insert(QLatin1String("keptShell"), *record.keptShell);
    if (record.shellUnread)
        object.insert(QLatin1String("shellUnread"), true);
    if (record.protectedUnread)
        object.insert(QLatin1String("protectedUnread"), true);
    if (record.protectedCommented)
        object.insert(QLatin1String("protectedCommented"), true);
    if (record.shellCommented)
        object.insert(QLatin1String("shellCommented"), true);
    if (record.readInPart)
        object.insert(QLatin1String("readInPart"), true);
    if (record.copyProtects)
        object.insert(QLatin1String("copyProtects"), true);
    return FileSave::write(notePath(filePath), QJsonDocument(object).toJson(QJsonDocument::Indented));
}

// Adds the texts not yet in the list (looked up in a set: a list of many paths is no
// slower to add to than to read).
void addNew(QStringList& list, const QStringList& more)
{
    QSet<QString> held(list.cbegin(), list.cend());
    for (const QString& text : more) {
        if (!held.contains(text)) {
            held.insert(text);
            list.append(text);
        }
    }
}

// Sets the broken file aside as `record` says, the record first: it names the new name
// and is written whole before the file is renamed to it, so that no stop of the program
// leaves a file set aside that nothing records. What cannot be recorded is not set aside.
// The new name, set in the record too, or why nothing was set aside (the record is then
// gone again).
// What setAsideHook() gave, for every settings' set-aside.
std::mutex& asideHookMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<void()>& asideHook()
{
    static std::function<void()> hook;
    return hook;
}

Fallible<QString> setAsideRecorded(const QString& path, UserDefaults::SetAside& record,
                                   const std::function<void()>& recorded)
{
    bool noted = false;
    const Fallible<QString> aside =
        StoreFiles::setAside(path, StoreFiles::asideStem(path), [&](const QString& name) -> Fallible<> {
            record.keptAs = name;
            const Fallible<> written = writeNote(path, record);
            noted = noted || written.ok();
            if (written && recorded)
                recorded();
            return written;
        });
    if (aside)
        return aside;
    // A record written for a rename that did not happen goes again.
    if (noted)
        removeNote(path);
    record.keptAs.clear();
    return aside.error();
}

// What settings hold under the protected paths' key, as a list: a list's elements, or the
// one value stored there.
QVariantList protectedElements(const QVariantMap& values)
{
    const QVariant stored = values.value(UserDefaults::protectedListKey);
    QVariantList list;
    if (stored.typeId() == QMetaType::QStringList) {
        for (const QString& text : stored.toStringList())
            list.append(text);
    } else if (stored.typeId() == QMetaType::QVariantList) {
        list = stored.toList();
    } else if (stored.isValid()) {
        list.append(stored);
    }
    return list;
}

// The protected paths `kept` from a broken file, added to those of the settings read;
// whatever else the list holds stays as it is.
void addKept(QVariantMap& values, const QStringList& kept)
{
    if (kept.isEmpty())
        return;
    QVariantList list = protectedElements(values);
    QSet<QString> held;
    for (const QVariant& element : std::as_const(list)) {
        if (element.typeId() == QMetaType::QString)
            held.insert(element.toString());
    }
    for (const QString& path : kept) {
        if (!held.contains(path)) {
            held.insert(path);
            list.append(path);
        }
    }
    values.insert(UserDefaults::protectedListKey, list);
}

// The protected paths a broken file's text (or its copy's) still holds whole, into the
// record, which also says where it names some that could not be read, or names them only
// in a comment. Whether it held any.
bool keepPaths(UserDefaults::SetAside& record, const SettingsFile::BrokenText& text)
{
    const SettingsFile::KeptTexts kept = keptList(text.bytes, UserDefaults::protectedListKey);
    addNew(record.kept, kept.texts);
    record.protectedUnread = record.protectedUnread || kept.unread;
    if (kept.texts.isEmpty() && !kept.unread && SettingsFile::commentedOut(text, UserDefaults::protectedListKey))
        record.protectedCommented = true;
    return !kept.texts.isEmpty();
}

// Whether settings name protected paths: a text under their key, alone or in a list.
bool protectsPaths(const QVariantMap& values)
{
    const QVariantList list = protectedElements(values);
    return std::any_of(list.cbegin(), list.cend(),
                       [](const QVariant& element) { return element.typeId() == QMetaType::QString; });
}

// The shell choice a broken file's text (or its copy's) still holds, as the record keeps
// it, put into the settings as the protected paths are (the record's own, where it names
// one: the file's bytes are gone); what the settings chose apart from it goes to `before`.
// A choice the file names only in a comment was taken out by the user, as the file's
// words for going back say ("set it to false or take it out"): the standard shell.
void keepShell(QVariantMap& values, UserDefaults::SetAside& record, std::optional<bool>& before,
               const SettingsFile::BrokenText& text)
{
    if (!record.keptShell && !record.shellUnread) {
        if (const std::optional<QVariant> shell = SettingsFile::keptValue(text.bytes, UserDefaults::shellKey)) {
            if (shell->isValid())
                record.keptShell = SettingsFile::boolOf(*shell);
            else
                record.shellUnread = true;
        } else if (SettingsFile::commentedOut(text, UserDefaults::shellKey)) {
            record.keptShell = false;
            record.shellCommented = true;
        }
    }
    if (!record.keptShell)
        return;
    before = SettingsFile::boolOf(values.value(UserDefaults::shellKey));
    values.insert(UserDefaults::shellKey, *record.keptShell);
}

// What the notice adds about what was kept from a broken file, and what it names that could
// not be read: the protected paths and the shell choice.
QString keptText(const UserDefaults::SetAside& record)
{
    QString text;
    if (!record.kept.isEmpty())
        text = QStringLiteral(" Its protected items could still be read and were kept (%1); the rest of it could not "
                              "be read.")
                   .arg(record.kept.join(QStringLiteral(", ")));
    if (record.protectedUnread)
        text += (record.kept.isEmpty() ? QStringLiteral(" Its protected items (%1) could not be read.")
                                       : QStringLiteral(" Other protected items it names (%1) could not be read."))
                    .arg(UserDefaults::protectedListKey);
    // Those of the last good copy stand all the same: said, so that the settings are not
    // taken for protecting nothing.
    if (record.protectedCommented)
        text += QStringLiteral(" Its protected items (%1) are commented out, so none were kept from it%2")
                    .arg(UserDefaults::protectedListKey,
                         record.copyProtects ? QStringLiteral("; the last good copy's protected items still hold.")
                                             : QStringLiteral("."));
    if (record.readInPart)
        text += QStringLiteral(" Only its first %1 MB were read: protected items or a choice of shell it names past "
                               "them could not be read.")
                    .arg(UserDefaults::maxRescueBytes >> 20);
    if (record.shellCommented)
        text += QStringLiteral(" Its choice of shell (%1) is commented out, so it was taken out: the settings choose "
                               "the standard shell.")
                    .arg(UserDefaults::shellKey);
    else if (record.keptShell)
        text += QStringLiteral(" Its choice of the %1 shell (%2) could still be read and was kept.")
                    .arg(*record.keptShell ? QStringLiteral("classic") : QStringLiteral("standard"),
                         UserDefaults::shellKey);
    else if (record.shellUnread)
        text += QStringLiteral(" Its choice of shell (%1) could not be read.").arg(UserDefaults::shellKey);
    return text;
}

// How the notice names the files a reading needs.
QString fileText()
{
    return QStringLiteral("The settings file %1");
}

QString copyText()
{
    return QStringLiteral("The last good copy of the settings, %1,");
}

QString recordText()
{
    return QStringLiteral("The record of the set-aside settings file, %1,");
}

} // namespace

QString UserDefaults::lastGoodPath(const QString& filePath)
{
    return filePath + QStringLiteral(".last-good");
}

UserDefaults::Loaded UserDefaults::notReadNow(const QString& what, const QString& path, const QString& why)
{
    // Not read now: nothing is set aside or written; what was read before stays, and the
    // file is read again in a moment. Not read since the start, the settings are not taken
    // as read (loaded()).
    Loaded loaded;
    {
        const std::lock_guard guard(m_mutex);
        loaded.values = m_stored;
        loaded.setAside = m_setAside;
        loaded.brokenFile = m_brokenFile;
        loaded.read = m_loaded;
    }
    loaded.readNow = false;
    loaded.writable = false;
    // Named where it is a side file: the window says that the settings could not be read.
    loaded.unsaved = path == m_path ? why : QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), why);
    bool tell = false;
    {
        const std::lock_guard guard(m_mutex);
        tell = m_unsavedTold != *loaded.unsaved;
        m_unsavedTold = *loaded.unsaved;
    }
    if (tell)
        m_notice(QStringLiteral("%1 could not be read now (%2), so nothing was set aside; Brimvel reads it again in a "
                                "moment, and changes to the settings wait until they can be saved.")
                     .arg(what.arg(path), why),
                 About::reading);
    loaded.told = true;
    return loaded;
}

void UserDefaults::setAsideHook(std::function<void()> hook)
{
    const std::lock_guard guard(asideHookMutex());
    asideHook() = std::move(hook);
}

UserDefaults::Loaded UserDefaults::load(bool atStart, const SettingsLock& lock)
{
    const StoreRead file = StoreFiles::read(m_path, maxFileBytes);
    return file.answer(
        [&](FileMissing) { return loadMissing(lock); },
        [&](const FileBytes& read) { return loadRead(atStart, lock, read.bytes); },
        [&](const FileUnreadable& unread) {
            // Larger than settings are: what it still holds is read as far as the rescue
            // reads, where the time may be taken (never on the window's thread, where the
            // save that sets it aside reads it).
            if (unread.cause == FileUnreadable::Cause::tooLarge && !lock.deferred())
                return loadTooLarge(atStart, lock, unread.why);
            if (unread.unusable())
                return loadBroken(atStart, lock, unread.why, {});
            return notReadNow(fileText(), m_path, unread.why);
        });
}

UserDefaults::Loaded UserDefaults::loadRead(bool atStart, const SettingsLock& lock, const QByteArray& bytes)
{
    std::optional<QVariantMap> values = parse(bytes);
    if (!values)
        return loadBroken(atStart, lock, bytes.trimmed().isEmpty() ? emptyText() : QString(), bytes);
    Loaded loaded;
    loaded.values = std::move(*values);
    // Which notice stands: a record that could not be read now is no answer.
    if (const std::optional<QString> recordUnread = takeInto(readNote(m_path), loaded.setAside))
        return notReadNow(recordText(), notePath(m_path), *recordUnread);
    if (lock.usable()) {
        keepLastGoodCopy(bytes);
    } else {
        // Where the lock could not be had, nothing is written: why, for the settings
        // read. Not taken (the window's thread), a save renews the copy.
        loaded.writable = false;
        loaded.unsaved = lock.unwritable();
        loaded.repair = lock.deferred() && lastGoodCopyWants(bytes, false);
    }
    return loaded;
}

UserDefaults::Loaded UserDefaults::loadTooLarge(bool atStart, const SettingsLock& lock, const QString& why)
{
    return StoreFiles::readStart(m_path, maxRescueBytes)
        .answer([&](FileMissing) { return loadMissing(lock); },
                [&](const FileStart& start) {
                    // Made smaller since its size was looked at: read as any file is.
                    if (!start.more && start.bytes.size() <= maxFileBytes)
                        return loadRead(atStart, lock, start.bytes);
                    return loadBroken(atStart, lock, why, start.bytes, start.more);
                },
                [&](const FileUnreadable& unread) {
                    if (unread.unusable())
                        return loadBroken(atStart, lock, unread.why, {});
                    return notReadNow(fileText(), m_path, unread.why);
                });
}

UserDefaults::Loaded UserDefaults::loadMissing(const SettingsLock& lock)
{
    const bool locked = lock.usable();
    Loaded loaded;
    if (!locked) {
        loaded.writable = false;
        loaded.unsaved = lock.unwritable();
    }
    // Whether the file went (a stop while it was set aside, or someone removed it) or never
    // was: the record and the copy say, and one that could not be read now says nothing.
    std::optional<SetAside> record;
    if (const std::optional<QString> recordUnread = takeInto(readNote(m_path), record))
        return notReadNow(recordText(), notePath(m_path), *recordUnread);
    const QString copyPath = lastGoodPath(m_path);
    std::optional<QByteArray> copy;
    if (const std::optional<QString> copyUnread = takeInto(readLastGoodCopy(copyPath, readingNotice(), locked), copy))
        return notReadNow(copyText(), copyPath, *copyUnread);
    // Neither the file nor a copy nor a record of either: a first start.
    if (!copy && !record)
        return loaded;

    // The file went where its settings had been: they come from the copy, and the notice
    // says so.
    const std::optional<QVariantMap> good = copy ? parse(*copy) : std::nullopt;
    SetAside note = record.value_or(SetAside{m_path, {}, good.has_value(), true, {}, {}});
    // A copy that cannot be read either still gives the protected paths its bytes hold
    // whole, and is not written over while the notice names it.
    if (copy && !good) {
        keepPaths(note, SettingsFile::brokenText(*copy));
        note.brokenCopy = copyPath;
    }
    loaded.values = good.value_or(QVariantMap());
    addKept(loaded.values, note.kept);
    keepShell(loaded.values, note, loaded.shellBeforeRescue,
              SettingsFile::brokenText(copy && !good ? *copy : QByteArray()));
    loaded.setAside = note;
    std::optional<SetAside> earlier;
    {
        const std::lock_guard guard(m_mutex);
        earlier = m_setAside;
    }
    // Another program holds the lock: said as such; it is written anew once it can be. Not
    // taken (the window's thread): a save writes it, and says so.
    if (lock.busy() || lock.deferred()) {
        loaded.repair = lock.deferred();
        return loaded;
    }

    // The record goes first: once the file is written anew, it is the only trace.
    std::optional<Failure> failed;
    if (!locked)
        failed = Failure{Failure::systemDomain(), 0, *loaded.unsaved};
    if (!failed && record != note) {
        if (const Fallible<> noted = writeNote(m_path, note); !noted)
            failed = noted.error();
    }
    if (!failed) {
        Fallible<FileSave::Staged> staged = stageSettings(m_path, serialize(loaded.values));
        const Fallible<> written = staged ? staged.value().commit() : Fallible<>(staged.error());
        if (!written)
            failed = written.error();
    }
    if (failed) {
        loaded.writable = false;
        loaded.unsaved = failed->localizedDescription;
    }
    loaded.told = true;
    if (earlier == note)
        return loaded;
    QString sentence = note.wasMissing
                           ? QStringLiteral("The settings file %1 was missing").arg(m_path)
                           : QStringLiteral("The settings file %1 was set aside as %2 and not yet written anew").arg(m_path, note.keptAs);
    sentence += good ? QStringLiteral(", so the settings were read from its last good copy, %1.").arg(copyPath)
                : note.brokenCopy.isEmpty()
                    ? QStringLiteral(", and its last good copy could not be read, so the settings start from their "
                                     "defaults.")
                    : QStringLiteral(", and its last good copy, %1, could not be read either, so the settings start "
                                     "from their defaults; the copy is kept as it is until the notice is dismissed.")
                          .arg(note.brokenCopy);
    sentence += keptText(note);
    if (failed)
        sentence += QStringLiteral(" It could not be written anew (%1), and changes to the settings are not saved until "
                                   "it can be.")
                        .arg(failed->localizedDescription);
    m_notice(sentence, About::reading);
    return loaded;
}

UserDefaults::Loaded UserDefaults::loadBroken(bool atStart, const SettingsLock& lock, const QString& why,
                                              const QByteArray& bytes, bool readInPart)
{
    const Notice say = readingNotice();
    const bool locked = lock.usable();
    // The file cannot be read: it is set aside, never written over, and the settings
    // come from its last good copy, else from what this instance had read; the protected
    // paths its bytes still hold whole are kept too.
    std::optional<SetAside> earlier;
    std::optional<FileIdentity> dismissedFile;
    QVariantMap known;
    bool read = false;
    {
        const std::lock_guard guard(m_mutex);
        earlier = m_setAside;
        dismissedFile = m_dismissedFile;
        known = m_stored;
        read = m_loaded;
    }
    // Nothing was read before (a first read that failed for a moment): a start.
    atStart = atStart || !read;
    // The settings come from the copy: one that could not be read now is no missing one,
    // and nothing is set aside or written until it reads.
    const QString copyPath = lastGoodPath(m_path);
    std::optional<QByteArray> copy;
    if (const std::optional<QString> copyUnread = takeInto(readLastGoodCopy(copyPath, readingNotice(), locked), copy))
        return notReadNow(copyText(), copyPath, *copyUnread);
    const std::optional<QVariantMap> good = copy ? parse(*copy) : std::nullopt;
    QVariantMap values;
    const bool fromCopy = good.has_value();
    if (fromCopy)
        values = *good;
    else if (!atStart)
        values = known;
    const bool brokenCopy = copy && !good;
    SetAside record{m_path, {}, fromCopy, false, {}, brokenCopy ? copyPath : QString()};
    record.readInPart = readInPart;
    // Its text as an editor left it (UTF-16 or UTF-32 decoded, comments blanked out).
    const SettingsFile::BrokenText text = SettingsFile::brokenText(bytes);
    keepPaths(record, text);
    // A copy that cannot be read either gives the protected paths its bytes hold whole
    // too, and is not written over while the notice names it.
    const SettingsFile::BrokenText copyText = SettingsFile::brokenText(brokenCopy ? *copy : QByteArray());
    if (brokenCopy)
        record.copyProtects = keepPaths(record, copyText);
    else if (fromCopy)
        record.copyProtects = protectsPaths(*good);
    addKept(values, record.kept);

    // A file in another encoding says which: the rest of it is not read.
    const QString problem =
        unreadableText(m_path, why.isEmpty() && !text.encoding.isEmpty()
                                   ? QStringLiteral("it is written in %1, not in UTF-8").arg(text.encoding)
                                   : why);
    // The shell choice too: the file's, else its broken copy's.
    std::optional<bool> shellBefore;
    keepShell(values, record, shellBefore, text);
    if (brokenCopy)
        keepShell(values, record, shellBefore, copyText);
    // The broken file as it is now: a notice of it that the user dismissed while it could
    // not be set aside stays dismissed once it is.
    const std::optional<FileIdentity> brokenFile = StoreFiles::identity(m_path);
    bool dismissed = false;
    bool dismissalUnsaved = false;
    std::optional<Failure> notWritten;
    if (!locked) {
        if (const std::optional<QString> failure = lock.failure())
            notWritten = Failure{Failure::systemDomain(), 0, *failure};
    } else {
        std::function<void()> hook;
        {
            const std::lock_guard guard(asideHookMutex());
            hook = asideHook();
        }
        const Fallible<QString> aside = setAsideRecorded(m_path, record, hook);
        if (!aside) {
            notWritten = aside.error();
        } else {
            // Written in the file's place only whole: what cannot be written puts the
            // broken file back where it was, so nothing is lost and the next try starts
            // over; its record goes with it, the file itself being the trace. A file that
            // cannot go back keeps its record, and is read from the copy next time.
            Fallible<FileSave::Staged> staged = stageSettings(m_path, serialize(values));
            const Fallible<> written = staged ? staged.value().commit() : Fallible<>(staged.error());
            if (!written) {
                notWritten = written.error();
                if (StoreFiles::putBack(aside.value(), m_path)) {
                    removeNote(m_path);
                    record.keptAs.clear();
                }
            } else if (brokenFile && brokenFile == dismissedFile) {
                // The user dismissed its notice already: the record goes as a dismissal
                // does (with the next write under the lock, where it cannot now).
                dismissed = true;
                dismissalUnsaved = !removeNote(m_path);
            }
        }
    }

    Loaded loaded;
    loaded.values = std::move(values);
    loaded.setAside = record;
    loaded.shellBeforeRescue = shellBefore;
    loaded.dismissed = dismissed;
    loaded.dismissalUnsaved = dismissalUnsaved;
    if (record.keptAs.isEmpty())
        loaded.brokenFile = brokenFile;
    loaded.writable = locked && !notWritten;
    if (!locked)
        loaded.unsaved = lock.unwritable();
    else if (notWritten)
        loaded.unsaved = notWritten->localizedDescription;
    // Not taken (the window's thread): a save sets the file aside, and says so.
    loaded.repair = lock.deferred();
    const bool said = earlier == loaded.setAside || lock.deferred();
    loaded.told = true;
    if (!loaded.writable) {
        if (!said) {
            const QString left =
                lock.busy() ? QStringLiteral(" while another program held the settings lock, so it was left as it is")
                : record.keptAs.isEmpty()
                    ? QStringLiteral(", and it could not be set aside and replaced (%1), so it was left as it is")
                          .arg(notWritten->localizedDescription)
                    : QStringLiteral(", and nothing could be written in its place (%1), so it was kept as %2")
                          .arg(notWritten->localizedDescription, record.keptAs);
            say(problem + left
                     + (fromCopy ? QStringLiteral("; the settings were read from its last good copy, %1, and changes to "
                                                  "them are not saved.")
                                       .arg(copyPath)
                                 : atStart ? QStringLiteral("; the settings start from their defaults, and changes to them "
                                                            "are not saved.")
                                           : QStringLiteral("; the settings Brimvel had read stay, and changes to them are "
                                                            "not saved."))
                     + keptText(record));
        }
        return loaded;
    }
    if (fromCopy) {
        say(problem + QStringLiteral(", so it was kept as %1 and the settings were read from its last good copy, %2.")
                               .arg(record.keptAs, copyPath)
                 + keptText(record));
    } else if (atStart) {
        say(problem + QStringLiteral(", so it was kept as %1; there is no good copy of it, so the settings start from "
                                          "their defaults.")
                               .arg(record.keptAs)
                 + keptText(record)
                 + (brokenCopy ? QStringLiteral(" Its last good copy, %1, could not be read either and is kept as it is "
                                                "until the notice is dismissed.")
                                     .arg(copyPath)
                               : QString()));
    } else {
        say(problem + QStringLiteral(", so it was kept as %1 and the settings Brimvel had read were written anew.")
                               .arg(record.keptAs)
                 + keptText(record));
    }
    return loaded;
}

bool UserDefaults::lastGoodCopyWants(const QByteArray& bytes, bool underLock)
{
    // A copy that could not be read stays as it is while the record names it (until the
    // user dismisses the notice that points at it), whichever copy of the program wrote
    // it; while the record cannot be read now, the copy is not written over either.
    const bool kept = readNote(m_path).answer([](FileMissing) { return false; },
                                              [](const SetAside& record) { return !record.brokenCopy.isEmpty(); },
                                              [](const FileUnreadable&) { return true; });
    if (kept)
        return false;
    // Only good bytes come here: a copy that could not be read now is renewed with them.
    return readLastGoodCopy(lastGoodPath(m_path), readingNotice(), underLock)
        .answer([](FileMissing) { return true; }, [&bytes](const QByteArray& copy) { return copy != bytes; },
                [](const FileUnreadable&) { return true; });
}

std::optional<FileSave::Staged> UserDefaults::stageLastGoodCopy(const QByteArray& bytes)
{
    if (!lastGoodCopyWants(bytes, true))
        return std::nullopt;
    const QString copyPath = lastGoodPath(m_path);
    Fallible<FileSave::Staged> staged = FileSave::stage(copyPath, bytes);
    if (!staged)
        return std::nullopt;  // a copy that cannot be written keeps the older one
    return std::move(staged).value();
}

void UserDefaults::keepLastGoodCopy(const QByteArray& bytes)
{
    if (std::optional<FileSave::Staged> copy = stageLastGoodCopy(bytes))
        copy->commit();
}

