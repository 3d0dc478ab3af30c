#include "platform/OutputSieve.h"

#include <QByteArray>
#include <QList>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

const OutputPieces marks{"<m:", ">", 16, 1024};

struct Sieved {
    QByteArray output;
    QList<qsizetype> dropped;

    bool operator==(const Sieved&) const = default;
};

void PrintTo(const Sieved& value, std::ostream* out)
{
    *out << '"' << value.output.toStdString() << "\" dropped at {";
    for (const qsizetype at : value.dropped)
        *out << ' ' << at;
    *out << " }";
}

// The output as a reader keeps it that reads `text` `chunk` bytes at a time, as the
// children's runner does: whole up to the bound, then through the sieve.
Sieved sieved(const QByteArray& text, qsizetype bound, const OutputPieces& pieces, qsizetype chunk)
{
    OutputSieve sieve(pieces);
    QByteArray output;
    bool past = false;
    for (qsizetype at = 0; at < text.size(); at += chunk) {
        const QByteArray read = text.mid(at, chunk);
        if (past) {
            sieve.take(read, output);
            continue;
        }
        output += read;
        if (output.size() > bound) {
            sieve.cross(output, bound);
            past = true;
        }
    }
    if (!past)
        return Sieved{output, {}};
    const QList<qsizetype> dropped = sieve.finish(output);
    return Sieved{output, dropped};
}

struct SieveCase {
    const char* name;
    QByteArray text;
    qsizetype bound;
    OutputPieces pieces;
    Sieved expected;
};

void PrintTo(const SieveCase& value, std::ostream* out)
{
    *out << value.name;
}

class OutputPastItsBound : public testing::TestWithParam<SieveCase> {};

// However the output comes in reads, the same pieces are kept past the bound, whole, and
// the places where bytes were dropped are told.
TEST_P(OutputPastItsBound, KeepsThePiecesWholeInEveryCutOfTheReads)
{
    for (const qsizetype chunk : {1, 2, 3, 5, 7, 11, 64, 4096}) {
        EXPECT_EQ(sieved(GetParam().text, GetParam().bound, GetParam().pieces, chunk), GetParam().expected)
            << "read " << chunk << " bytes at a time";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, OutputPastItsBound,
    testing::Values(
        SieveCase{"TextDroppedBetweenThePieces", "abcdefgh<m:1>ij<m:2>kl", 4, marks,
                  Sieved{"abcd<m:1><m:2>", {4, 9, 14}}},
        SieveCase{"NothingButPiecesPastTheBound", "abcd<m:1><m:2>", 4, marks, Sieved{"abcd<m:1><m:2>", {}}},
        // The bound falls inside a piece: it is kept whole, after the text before it.
        SieveCase{"APieceAcrossTheBound", "ab<m:1>cd<m:2>", 4, marks, Sieved{"ab<m:1><m:2>", {7}}},
        // The bound falls inside the text that begins a piece.
        SieveCase{"ItsBeginningAcrossTheBound", "abc<m:1>d", 4, marks, Sieved{"abc<m:1>", {8}}},
        // Text that begins as a piece and has no end within the longest a piece may be.
        SieveCase{"ABeginningWithoutAnEndNearIt", "abcd<m:xxxxxxxxxxxxxxxxxx><m:2>", 4, marks,
                  Sieved{"abcd<m:2>", {4}}},
        SieveCase{"ABeginningThatNeverEnds", "abcd<m:1><m:2", 4, marks, Sieved{"abcd<m:1>", {9}}},
        // Past what may be kept of pieces in all, the others are dropped too.
        SieveCase{"MorePiecesThanMayBeKept", "abcd<m:1><m:2><m:3>", 4, OutputPieces{"<m:", ">", 16, 10},
                  Sieved{"abcd<m:1><m:2>", {14}}},
        SieveCase{"WithinTheBound", "ab<m:1>", 16, marks, Sieved{"ab<m:1>", {}}}),
    [](const testing::TestParamInfo<SieveCase>& testCase) { return std::string(testCase.param.name); });

} // namespace
