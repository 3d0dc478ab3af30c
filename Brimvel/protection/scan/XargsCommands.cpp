/*
 * Models xargs in two steps. readXargs() turns its leading words into an XargsReading, whose
 * `command` index tells the caller where the command's own words begin. xargsCommands() then
 * splits each known input text into items, groups them into shares, and puts each share into the
 * command. When the items cannot be known, the command comes back as it stands, so the result
 * always holds at least one command.
 */
#include "protection/scan/XargsCommands.h"

#include <algorithm>

namespace {

using namespace Qt::StringLiterals;
using XargsCommands::XargsReading;

// The character -d names: itself, or a backslash escape of it ("\n", "\t", "\0").
QChar delimiterOf(const QString& value)
{
    // An empty value falls back to the line end, and a lone backslash is the delimiter itself, as
    // no letter follows it.
    if (value.size() < 2 || value.front() != u'\\')
        return value.isEmpty() ? QChar(u'\n') : value.front();
    switch (value.at(1).unicode()) {
    case u'n': return QChar(u'\n');
    case u't': return QChar(u'\t');
    case u'0': return QChar(0);
    default: return value.at(1);
    }
}

// The items of xargs' input, line by line: separated by blanks with quotes and
// backslashes read (by line ends alone with a placeholder), or by a delimiter as written.
QList<QStringList> xargsItems(QStringView text, const XargsReading& reading)
{
    QList<QStringList> lines;
    if (reading.delimiter) {
        QStringList items = text.toString().split(*reading.delimiter);
        // The delimiter ends an item, so "a,b," split at commas holds two items and not three.
        // Empty items further in are kept.
        if (!items.isEmpty() && items.constLast().isEmpty())
            items.removeLast();
        for (const QString& item : std::as_const(items))
            lines.append(QStringList{item});
        return lines;
    }
    // With -I a whole line is one item, so its inner blanks belong to the item; -J still splits at
    // blanks.
    const bool blanksSeparate = reading.placeholder.isEmpty() || reading.wholeWords;
    QStringList line;
    QString item;
    bool inItem = false;
    QChar quote;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text[at];
        // Inside quotes blanks, line ends and backslashes are plain text. A quote may open in
        // mid-item: a"b c"d reads as the one item "ab cd".
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                item += c;
            continue;
        }
        const bool lineEnd = c == u'\n';
        if (lineEnd || (blanksSeparate && (c == u' ' || c == u'\t'))) {
            // The flag, not the length of the text, tells whether an item began, so a quoted empty
            // string still counts as an item.
            if (inItem)
                line.append(item);
            item.clear();
            inItem = false;
            // Blank lines add nothing, so they do not use up a share counted in lines.
            if (lineEnd && !line.isEmpty()) {
                lines.append(line);
                line.clear();
            }
            continue;
        }
        if (!inItem && (c == u' ' || c == u'\t'))
            continue;  // the blanks that begin a line
        inItem = true;
        if (c == u'\'' || c == u'"')
            quote = c;
        else if (c == u'\\' && at + 1 < text.size())
            item += text[++at];
        else
            item += c;
    }
    // Input may stop without a line end; what was gathered so far still counts.
    if (inItem)
        line.append(item);
    if (!line.isEmpty())
        lines.append(line);
    return lines;
}

} // namespace

using namespace Qt::StringLiterals;
using Streams::Stream;
using XargsCommands::XargsReading;

XargsCommands::XargsReading XargsCommands::readXargs(const QStringList& words)
{
    XargsReading reading;
    // Short options that take a value. A letter missing here would leave its value to be read as
    // the start of the command.
    static const QString valueLetters = u"IJLnPRSsEda"_s;
    // A reference, so moving past a word also moves the command's start, and leaving the loop
    // needs no further assignment.
    qsizetype& i = reading.command;
    // A lone "-" is not an option and ends the loop as the command's first word.
    while (i < words.size() && words.at(i).startsWith(u'-') && words.at(i).size() > 1) {
        const QString& word = words.at(i++);
        if (word == u"--"_s)
            break;
        if (word.startsWith(u"--"_s)) {
            const QString option = word.section(u'=', 0, 0);
            const QString value = word.section(u'=', 1);
            if (option == u"--null"_s)
                reading.delimiter = QChar(0);
            else if (option == u"--delimiter"_s)
                reading.delimiter = delimiterOf(value);
            else if (option == u"--replace"_s)
                reading.placeholder = word.contains(u'=') ? value : u"{}"_s;
            else if (option == u"--arg-file"_s)
                reading.fromFile = true;
            else if (option == u"--max-args"_s || option == u"--max-lines"_s) {
                // Text that is no number converts to 0, which would mean "all items", so the share
                // is raised to at least 1.
                reading.share = std::max(value.toLongLong(), 1LL);
                reading.byLines = option == u"--max-lines"_s;
            }
            continue;
        }
        // Walks a cluster letter by letter: in "-0n2" the 0 sets the delimiter, then n takes "2"
        // as its value. Letters not handled here are passed over.
        for (qsizetype j = 1; j < word.size(); ++j) {
            const QChar letter = word.at(j);
            const QString rest = word.mid(j + 1);
            if (letter == u'0') {
                reading.delimiter = QChar(0);
            } else if (letter == u'i' || letter == u'l' || letter == u'e') {
                // GNU's forms whose value, if any, is the rest of the word.
                if (letter == u'i')
                    reading.placeholder = rest.isEmpty() ? u"{}"_s : rest;
                if (letter == u'l') {
                    reading.share = rest.isEmpty() ? 1 : std::max(rest.toLongLong(), 1LL);
                    reading.byLines = true;
                }
                break;
            } else if (valueLetters.contains(letter)) {
                // The value is the rest of the word or else the next word, and `i` then moves past
                // that word too.
                const QString value = rest.isEmpty() ? words.value(i++) : rest;
                if (letter == u'I' || letter == u'J') {
                    reading.placeholder = value;
                    reading.wholeWords = letter == u'J';
                } else if (letter == u'n' || letter == u'L') {
                    reading.share = std::max(value.toLongLong(), 1LL);
                    reading.byLines = letter == u'L';
                } else if (letter == u'd') {
                    reading.delimiter = delimiterOf(value);
                } else if (letter == u'a') {
                    reading.fromFile = true;
                }
                break;
            }
        }
    }
    return reading;
}

QList<QStringList> XargsCommands::xargsCommands(const QStringList& command, const XargsReading& reading, const Stream& input)
{
    // Without known items the bare command is still returned, so the caller has something to
    // examine.
    if (reading.fromFile || !input.knownText())
        return {command};
    // Bounds the work for long input. The limit covers distinct commands over all the input's
    // texts together.
    constexpr qsizetype mostCommands = 4;
    QList<QStringList> commands;
    for (const QString& text : input.code) {
        const QList<QStringList> lines = xargsItems(text, reading);
        // Each command's items: a line each with a placeholder, else `share` items or lines.
        QList<QStringList> shares;
        for (const QStringList& line : lines) {
            if (!reading.placeholder.isEmpty() && !reading.wholeWords) {
                shares.append(QStringList{line.join(u' ')});
            } else if (reading.byLines && reading.share > 0) {
                if (shares.isEmpty() || shares.constLast().size() >= reading.share)
                    shares.append(QStringList());
                // Each line goes in as one entry, so the size of the share counts lines. With a
                // share of 2, three lines make shares of two and one.
                shares.last() += line.join(u' ');
            } else {
                for (const QString& item : line) {
                    // A share of 0 opens only one group for everything; with 2, the items a, b, c
                    // become [a, b] and [c].
                    if (shares.isEmpty() || (reading.share > 0 && shares.constLast().size() >= reading.share))
                        shares.append(QStringList());
                    shares.last().append(item);
                }
            }
        }
        for (const QStringList& items : std::as_const(shares)) {
            if (commands.size() >= mostCommands)
                return commands;
            QStringList words;
            if (reading.placeholder.isEmpty()) {
                words = command + items;
            } else if (reading.wholeWords) {
                for (const QString& word : command) {
                    // The items replace the placeholder as separate words: "cp % dst" with a and b
                    // becomes "cp a b dst".
                    if (word == reading.placeholder)
                        words += items;
                    else
                        words.append(word);
                }
            } else {
                // Takes each word by copy, because replace() alters it and the command is needed
                // unchanged for the next share. The placeholder may sit inside a longer word.
                for (QString word : command)
                    words.append(word.replace(reading.placeholder, items.join(u' ')));
            }
            if (!commands.contains(words))
                commands.append(words);
        }
    }
    // Input that held no items gives the command without them.
    return commands.isEmpty() ? QList<QStringList>{command} : commands;
}
