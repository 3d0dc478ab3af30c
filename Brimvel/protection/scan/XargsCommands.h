#pragma once

#include "protection/scan/Streams.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The commands xargs runs: how it reads its options, and the command it makes of its own
// words and the items it reads. Pure functions; callable from any thread.
namespace XargsCommands {

// How xargs reads its input into the words of the command it runs.
struct XargsReading {
    qsizetype command = 0;           // where the command's words begin
    QString placeholder;             // -I, -i, --replace, -J: where the items go
    bool wholeWords = false;         // -J: only into a word that is the placeholder
    std::optional<QChar> delimiter;  // -0, -d: what ends an item, quotes read as text
    bool byLines = false;            // -L, -l: `share` counts lines
    qsizetype share = 0;             // -n, -L: the items (or lines) each command takes; 0: all
    bool fromFile = false;           // -a: the items come from a file
};

// How xargs reads its words: its options, and where the command begins.
XargsReading readXargs(const QStringList& words);

// The commands xargs runs for what it reads: its command's words with the items of each
// reading of its input put in, as many commands as their share makes (the first few).
QList<QStringList> xargsCommands(const QStringList& command, const XargsReading& reading, const Streams::Stream& input);

} // namespace XargsCommands
