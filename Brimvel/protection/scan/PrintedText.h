#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The text a printing command writes, as the shell's builtins make it: printf's format
// with its escapes and conversions, echo's and print's words with or without their
// escapes. Nothing is run; the text is what a shell reading the output would see.
// Pure functions; callable from any thread.
namespace PrintedText {

// The backslash escapes of echo -e and of printf's %b arguments decoded: \n, \t and the
// other letters, \0NNN and \NNN in octal, \xHH, \uHHHH and \UHHHHHHHH. \c, which ends
// the output there, is dropped and the rest kept, so that nothing written is missed.
QString echoEscapesDecoded(QStringView text);

// What printf writes for its words (the format first): the format's escapes (\NNN in
// octal, \xHH, \uHHHH, \n, \t, …) decoded, its conversions filled from the arguments
// (%s, %b with the argument's own escapes, %c, %q, the numbers; a width, a precision),
// and the format used again while arguments are left. Nothing for "printf -v NAME",
// which assigns instead of writing.
QString printf(const QStringList& words);

// The texts echo or zsh's print may write for its words: with -e the escapes decoded,
// with -E (print's -r, -R) the words as given; with neither, both when they differ, as
// zsh's echo and the Mac's sh decode escapes and bash's echo does not.
QStringList echo(const QStringList& words, bool zshPrint);
// Whether echo or print ends what it writes for its words with a line end: without -n
// (and print's -f, which writes as printf does).
bool echoEndsLine(const QStringList& words, bool zshPrint);

// What a decoder writes for literal text it reads, as a shell reading it sees it (UTF-8,
// NUL left out): "base64 -d" for base64 in lines, "xxd -r -p" for pairs of hex digits
// with blanks anywhere. Absent for text that is not that whole (another character, a
// blank inside base64, padding before the end, a group or pair cut short), which the
// decoders refuse or write in part.
std::optional<QString> base64Decoded(QStringView text);
std::optional<QString> hexDecoded(QStringView text);

// Whether a text holds an escape that spells a character by its code (\xHH, \uHHHH,
// \UHHHHHHHH, \NNN in octal), in which printf, echo or $'…' may write a name.
bool spellsByCode(QStringView text);

// Never more than this many characters of printed text are made, whatever the widths
// and the repeats of a format ask for.
constexpr qsizetype maxPrinted = 1 << 20;

} // namespace PrintedText
