#pragma once

#include "shared/ProtectionRule.h"

#include <QList>
#include <QString>
#include <QStringList>

// The dangerous rules of a command line by the rules' fixed patterns alone, applied to the
// text as written and to its unquoted form, with no reading of the shell: the patterns and
// the steps written out here on their own, as the rules define them, so that the tests can
// hold the word-by-word reading to them. Whatever a line runs, the reading never finds
// fewer rules than these patterns do.
namespace WrittenPatterns {

// The rules the patterns find in a command line, in the order d2, d3, d5, d6.
QList<ProtectionRule> evaluate(const QString& commandLine);
// The same rules of a launch item, found in its program arguments joined by spaces (its
// first 16,384 bytes alone), a long payload counted argument by argument.
QList<ProtectionRule> evaluateArguments(const QStringList& programArguments);

// The lengths of the assembled patterns, as the rules give them.
struct Lengths {
    qsizetype shellInvocation;
    qsizetype decodeCommand;
    qsizetype codeContext;
    qsizetype codeContextPattern;
    qsizetype parenContent;
    qsizetype backtickContent;
    qsizetype d2Pipe;
    qsizetype d3;
    qsizetype d2Substitution;
    qsizetype d3Substitution;
};
Lengths lengths();
// Whether every fixed pattern compiled.
bool allValid();

} // namespace WrittenPatterns
