#include "platform/OutputSieve.h"

#include <algorithm>
#include <utility>

OutputSieve::OutputSieve(OutputPieces pieces) : m_pieces(std::move(pieces)) {}

qsizetype OutputSieve::beginningAtEnd(QByteArrayView data, qsizetype from) const
{
    const QByteArrayView begins(m_pieces.begins);
    for (qsizetype length = std::min(begins.size() - 1, data.size() - from); length > 0; --length) {
        if (data.endsWith(begins.first(length)))
            return length;
    }
    return 0;
}

void OutputSieve::noteDropped(qsizetype at)
{
    if (m_dropped.isEmpty() || m_dropped.back() != at)
        m_dropped.append(at);
}

void OutputSieve::cross(QByteArray& output, qsizetype bound)
{
    const QByteArray past = output.sliced(bound);
    output.truncate(bound);
    // A piece that began in the last bytes kept and did not end there goes on past them.
    const QByteArrayView kept(output);
    qsizetype cut = bound;
    const qsizetype tail = std::max<qsizetype>(0, bound - m_pieces.longest);
    for (qsizetype at = kept.indexOf(m_pieces.begins, tail); at >= 0; at = kept.indexOf(m_pieces.begins, at + 1)) {
        if (kept.sliced(at + m_pieces.begins.size()).indexOf(m_pieces.ends) < 0) {
            cut = at;
            break;
        }
    }
    if (cut == bound)
        cut -= beginningAtEnd(kept, tail);
    m_carry = output.sliced(cut);
    output.truncate(cut);
    take(past, output);
}

void OutputSieve::take(QByteArrayView bytes, QByteArray& output)
{
    QByteArray data = std::exchange(m_carry, QByteArray());
    data.append(bytes);
    const QByteArrayView view(data);
    const qsizetype beginsSize = m_pieces.begins.size();
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = beginsSize > 0 ? view.indexOf(m_pieces.begins, from) : -1;
        if (at < 0) {
            const qsizetype waiting = beginsSize > 0 ? beginningAtEnd(view, from) : 0;
            if (view.size() - waiting > from)
                m_droppedSince = true;
            m_carry = data.last(waiting);
            return;
        }
        if (at > from)
            m_droppedSince = true;
        // Its end is looked for within the longest a piece may be, so that no search runs on.
        const qsizetype reach = std::min(view.size() - at, m_pieces.longest);
        const qsizetype endAt = view.sliced(at, reach).indexOf(m_pieces.ends, beginsSize);
        if (endAt < 0 && reach < m_pieces.longest) {
            m_carry = data.sliced(at);  // the piece may end in the next bytes
            return;
        }
        if (endAt < 0) {
            m_droppedSince = true;  // too long to be a piece
            from = at + 1;
            continue;
        }
        const qsizetype length = endAt + m_pieces.ends.size();
        if (m_kept + length > m_pieces.keptAtMost) {
            m_droppedSince = true;
        } else {
            if (m_droppedSince)
                noteDropped(output.size());
            output.append(view.sliced(at, length));
            m_kept += length;
            m_droppedSince = false;
        }
        from = at + length;
    }
}

QList<qsizetype> OutputSieve::finish(const QByteArray& output)
{
    if (m_droppedSince || !m_carry.isEmpty())
        noteDropped(output.size());
    m_droppedSince = false;
    m_carry.clear();
    return m_dropped;
}
