#pragma once

#include "shared/ActivityEntry.h"
#include "shared/MacHealthScore.h"

#include <QString>

#include <memory>
#include <optional>

class ActivityLog;
class OperationLogger;
class RunJournal;

// What a removal has done, kept as it goes in a journal beside the history
// ("activity.json.removals.d/", one file per removal: RunJournal) until its operation-log
// line and its history entry are written, so that a removal that a quit, a kill or a crash
// cuts short is recorded all the same: the next run that reads the history writes the line
// and the entry of what the journal says the removal moved or deleted (ActivityLog takes
// such journals once its file was read). The journal holds the removal's room and action,
// how many entries it was asked to remove and the health before it, then that its line was
// written, then the entry it gave the history; its page (RunJournal::setFigures) holds the
// running figures, put there after each entry it moved to the Trash or deleted from it.
// Each of those is written once: a journal taken again (the run that took it ended before
// it was done) gives the same line and entry once more only where they are not written
// yet; the entry goes into the history only where the history does not hold it.
class RemovalRecord {
public:
    struct Begun {
        QString room;       // its operation-log line's room: "Home", "Smart Care"
        QString action;     // and action: "Safe", "Review"
        int attempted = 0;  // the entries it was asked to remove, as its line counts them
        // The source of its history entry, where it writes one.
        std::optional<ActivitySource> source;
        MacHealthScore healthBefore;  // its entry's health before it (the care points aside)
    };

    // What it has done so far.
    struct Done {
        int succeeded = 0;            // entries moved to the Trash or deleted from it
        quint64 freed = 0;            // what left its place
        quint64 trashed = 0;          // of that, what lies in the Trash
        quint64 trashedEarlier = 0;   // what it deleted from the Trash that earlier runs had moved there
    };

    ~RemovalRecord();
    RemovalRecord(const RemovalRecord&) = delete;
    RemovalRecord& operator=(const RemovalRecord&) = delete;

    // The record of a removal about to begin, whose history is kept in the file `history`;
    // nothing where its journal cannot be made (the removal goes on without one).
    static std::shared_ptr<RemovalRecord> begin(const QString& history, const Begun& begun);

    // After each entry the removal moved or deleted, from its own thread.
    void progress(const Done& done);
    // Its operation-log line is written.
    void logged();
    // Its history entry goes into `log` (ActivityLog::append with the health before); the
    // journal goes once the history holds it on disk.
    void recorded(ActivityLog& log, const ActivityEntry& entry, const MacHealthScore& before);
    // Its record is whole without a history entry: the journal goes.
    void end();

    // The journals whose removals were cut short and whose writers are gone: their lines go
    // into `logger` and their entries into `log` (read), each once. How many were taken.
    static int recordLeft(ActivityLog& log, OperationLogger& logger);
    // The journals' folder beside the history file.
    static QString folderFor(const QString& history);

private:
    explicit RemovalRecord(std::shared_ptr<RunJournal> journal) : m_journal(std::move(journal)) {}

    std::shared_ptr<RunJournal> m_journal;
};
