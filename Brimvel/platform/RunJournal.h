#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>
#include <vector>

// The journal of work under way whose record must outlive whatever ends it: a quit, a kill,
// a crash, a cut-off at the end of the quit's budget. Each piece of work writes a file of
// its own in a folder of such journals, one line at a time, each line in one write as the
// work goes (no sync: what was written stays when the process ends, whatever ends it), and
// removes it once its record is kept elsewhere. Its name is one no other process gives
// (StoreMarks::ownName). A later run takes the journals whose writers are gone
// (StoreMarks::writerOver), each once: it renames one to a name of its own before it reads
// it, so that no other run takes it too, and a run that is ended itself while it keeps
// their record leaves them for the next.
//
// A line is only what ends with a line feed: a write cut short (a full disk) leaves a
// piece that the next line ends, and that no reader takes for a line.
class RunJournal {
public:
    ~RunJournal();
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    // A new journal in `folder` (made when missing); nothing where it cannot be made.
    static std::unique_ptr<RunJournal> begin(const QString& folder);

    // Writes the line (without its line feed, which is added) at the journal's end in one
    // write. From any thread, one line at a time. False when it could not be written whole.
    bool write(QByteArrayView line);
    // The record is kept elsewhere: the journal goes.
    void end();
    QString path() const { return m_path; }

    // A journal a gone writer left, taken for this process: its whole lines, and when it was
    // last written.
    struct Left {
        std::unique_ptr<RunJournal> journal;
        QList<QByteArray> lines;
        QDateTime written;
    };
    // The journals in `folder` whose writers are gone, each renamed to a name of this
    // process's own and read (at most `maxBytes` of each; a larger one is read to there).
    // A journal another run took first is passed over.
    static std::vector<Left> takeLeft(const QString& folder, qint64 maxBytes = 64 << 20);

private:
    RunJournal(QString path, int fd) : m_path(std::move(path)), m_fd(fd) {}

    QString m_path;
    std::mutex m_mutex;
    int m_fd = -1;
    bool m_torn = false;  // the last write was cut short: the next line ends its piece first
};
