/*
 * Decides whether one dotted version is newer than another by turning each into a list of 64-bit
 * numbers and comparing the lists. isUpgrade() takes both lists from pieces(), where a malformed
 * piece becomes 0 instead of failing the comparison.
 */
#include "shared/AppVersion.h"

#include <limits>

namespace {

// A decimal integer with an optional leading sign and ASCII digits only; anything
// else, or a number beyond 64 bits, is 0.
qint64 pieceValue(QStringView piece)
{
    bool negative = false;
    if (piece.startsWith(u'+') || piece.startsWith(u'-')) {
        negative = piece.front() == u'-';
        piece = piece.mid(1);
    }
    if (piece.isEmpty())
        return 0;
    quint64 magnitude = 0;
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    for (const QChar character : piece) {
        if (character < u'0' || character > u'9')
            return 0;
        const quint64 digit = quint64(character.unicode() - u'0');
        // Tested before multiplying, so the sum cannot pass the limit: after 922337203685477580 a
        // final 7 is accepted for a positive number, an 8 gives 0.
        if (magnitude > (limit - digit) / 10)
            return 0;
        magnitude = magnitude * 10 + digit;
    }
    // The smallest qint64 has no positive counterpart, so it is returned directly instead of
    // negated.
    if (negative)
        return magnitude == quint64(std::numeric_limits<qint64>::max()) + 1 ? std::numeric_limits<qint64>::min()
                                                                            : -qint64(magnitude);
    return qint64(magnitude);
}

} // namespace

namespace AppVersion {

QList<qint64> pieces(QStringView version)
{
    QList<qint64> numbers;
    for (QStringView piece : version.split(u'.', Qt::SkipEmptyParts))
        numbers.append(pieceValue(piece));
    return numbers;
}

bool isUpgrade(const std::optional<QString>& from, const QString& to)
{
    if (!from)
        return false;
    QList<qint64> older = pieces(*from);
    QList<qint64> newer = pieces(to);
    // Without the padding, a shorter list would sort before its longer equal, making "1.0" to
    // "1.0.0" an upgrade.
    const qsizetype length = std::max(older.size(), newer.size());
    older.resize(length, 0);
    newer.resize(length, 0);
    return older < newer;
}

} // namespace AppVersion
