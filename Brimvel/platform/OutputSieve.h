#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// What of a child's output is still kept past its bound (ChildProcess::Limits): each piece
// that begins with `begins` and ends with the first `ends` after it, both included, at most
// `longest` bytes long, and `keptAtMost` bytes of such pieces in all; every other byte past
// the bound is dropped. So the output can be read on to its end, the child is never cut
// off, and the pieces that tell what became of it (the markers around each command of an
// administrator batch) are kept whatever it printed between them.
struct OutputPieces {
    QByteArray begins;
    QByteArray ends;
    qsizetype longest = 256;
    qsizetype keptAtMost = 1024 * 1024;

    bool operator==(const OutputPieces&) const = default;
};

// Keeps the pieces of an output past its bound, as the output comes in any number of reads.
class OutputSieve {
public:
    explicit OutputSieve(OutputPieces pieces);

    // `output` has just grown past `bound` bytes: it is cut back to `bound` (or to where a
    // piece, or the beginning of `begins`, starts in its last bytes without ending there:
    // that is taken whole from what follows), and what lay past the cut goes through take().
    void cross(QByteArray& output, qsizetype bound);
    // The next bytes past the bound: the pieces they complete are appended to `output`.
    void take(QByteArrayView bytes, QByteArray& output);
    // Once the output ended: where bytes past the bound were dropped, as positions in
    // `output`, each just before the piece kept there, or at its end; ascending, once each.
    QList<qsizetype> finish(const QByteArray& output);

private:
    // How many of the last bytes of `data`, from `from` on, begin `begins` (fewer than all
    // of it): they may go on in the next bytes.
    qsizetype beginningAtEnd(QByteArrayView data, qsizetype from) const;
    void noteDropped(qsizetype at);

    OutputPieces m_pieces;
    QByteArray m_carry;  // the start of a piece, or of `begins`, that the next bytes may complete
    bool m_droppedSince = false;  // bytes dropped since the last piece kept
    qsizetype m_kept = 0;
    QList<qsizetype> m_dropped;
};
