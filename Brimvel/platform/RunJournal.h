#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The journal of work under way whose record must outlive whatever ends it: a quit, a kill,
// a crash, a cut-off at the end of the quit's budget. Each piece of work keeps a file of its
// own in a folder of such journals, and removes it once its record is kept elsewhere. Its
// name is one no other process gives (StoreMarks::ownName). A later run takes the journals
// whose writers are gone (StoreMarks::writerOver), each once: it renames one to a name of its
// own before it reads it, so that no other run takes it too, and a run that is ended itself
// while it keeps their record leaves them for the next.
//
// A journal holds lines, each written whole in one write at its end (no sync: what was
// written stays when the process ends, whatever ends it); a line is only what ends with a
// line feed, so a write cut short (a full disk) leaves a piece that the next line ends and
// that no reader takes for a line. Before the lines lies a page of running figures that the
// work updates as often as it likes without a system call: the page is the file's own, mapped
// shared, so what the work stored there is the file's whatever ends the process. Of its two
// slots the work writes the older one whole, then marks it the newer (its generation, one
// store): a reader takes the newer one, so a process ended half way through a slot leaves the
// figures before that update, never a mix. The page's block is reserved when the journal is
// made (a disk too full for it gives no journal), so that no store into the page can fail.
class RunJournal {
public:
    // The running figures: four counts, as the work defines them.
    using Figures = std::array<quint64, 4>;

    ~RunJournal();
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    // A new journal in `folder` (made when missing); nothing where it cannot be made.
    static std::unique_ptr<RunJournal> begin(const QString& folder);

    // Writes the line (without its line feed, which is added) at the journal's end in one
    // write. From any thread, one call at a time. False when it could not be written whole.
    bool write(QByteArrayView line);
    // Puts the figures in the journal's page: a few stores, no system call. From any thread,
    // one call at a time.
    void setFigures(const Figures& figures);
    // The record is kept elsewhere: the journal goes.
    void end();
    QString path() const { return m_path; }

    // A journal a gone writer left, taken for this process: its whole lines, its figures
    // (nothing where it set none), and when it was last written.
    struct Left {
        std::unique_ptr<RunJournal> journal;
        QList<QByteArray> lines;
        std::optional<Figures> figures;
        QDateTime written;
    };
    // The journals in `folder` whose writers are gone, each renamed to a name of this
    // process's own and read (at most `maxBytes` of each; a larger one is read to there).
    // A journal another run took first is passed over.
    static std::vector<Left> takeLeft(const QString& folder, qint64 maxBytes = 64 << 20);

private:
    struct Page;
    RunJournal(QString path, int fd, Page* page) : m_path(std::move(path)), m_fd(fd), m_page(page) {}

    QString m_path;
    std::mutex m_mutex;
    int m_fd = -1;
    Page* m_page = nullptr;  // mapped; null for a journal taken (its figures were read)
    bool m_torn = false;     // the last write was cut short: the next line ends its piece first
};
