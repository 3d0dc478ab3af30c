#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The command lines the protection bench times, also read by the rules' tests: typical
// commands, adversarial lines of 16,384 bytes, the history of long nested lines, and the
// lines of the generated home's start-up files and crontab.
namespace ProtectionBenchLines {

// `count` typical commands, of sixteen shapes.
QStringList typicalCommands(int count);
// `count` everyday commands with braces (mkdir -p a/{b,c}/{d,e}, cp x{,.bak}, {1..12}),
// each distinct, of sixteen shapes; none downloads or decodes anything.
QStringList braceCommands(int count);
// The adversarial lines, each 16,384 bytes or about that long.
QStringList adversarialLines();
// 64 distinct lines of code nested in code, each 16,384 bytes long (1 MiB in all).
QStringList nestedHistory();
// The generated home's shell start-up file `index` (of 20) and its crontab of 300 lines.
QByteArray startupFile(int index);
QByteArray crontab();

} // namespace ProtectionBenchLines
