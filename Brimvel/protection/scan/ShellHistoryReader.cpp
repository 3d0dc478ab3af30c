/*
 * Reads the history files of zsh, bash and fish into entries that carry the command, its time when
 * one is known, and its position counted back from the newest. Bytes are split into lines, a
 * parser for the shell joins or pairs those lines into commands, and a Sink numbers each command
 * and filters it before it is decoded. Positions need the total, so commands are held back until
 * their file has been read to the end. Two routes share the parsers: one walks bytes already in
 * memory, the other streams the tail of a file from disk.
 */
#include "protection/scan/ShellHistoryReader.h"

#include "platform/SafeFile.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <utility>
#include <vector>

namespace {

using namespace Qt::StringLiterals;

// 1 January 2000 00:00:00 UTC.
constexpr qint64 y2k = 946'684'800;

// Where the parsers hand their commands: `wants` sees a command's raw bytes first, so
// that a command nobody wants is never decoded; `take` gets a wanted one, `skip` counts
// an unwanted one.
class Sink {
public:
    using Keep = std::function<bool(QByteArrayView)>;
    using Take = std::function<void(qsizetype index, QByteArrayView command, std::optional<double> epoch)>;

    // Both functions are held by reference, so whoever builds a sink must keep them alive, as
    // named objects, for as long as the sink is used.
    Sink(const Keep& keep, const Take& take) : m_keep(keep), m_take(take) {}

    // An empty filter lets everything through.
    bool wants(QByteArrayView raw) const { return !m_keep || m_keep(raw); }
    // The view handed on is good only during the call, since it may point into a read buffer or a
    // temporary; a receiver that wants the command later must copy it.
    void take(QByteArrayView command, std::optional<double> epoch) { m_take(m_count++, command, epoch); }
    // An unwanted command still uses up an index, so the positions of the kept ones don't depend
    // on the filter.
    void skip() { ++m_count; }
    qsizetype count() const { return m_count; }

private:
    const Keep& m_keep;
    const Take& m_take;
    qsizetype m_count = 0;
};

// Calls `line` for every piece between line feeds; a final piece only when not empty.
template <typename Line>
void forEachLine(const QByteArray& data, Line&& line)
{
    // Empty lines between two feeds are passed on too: "a\n\nb" gives "a", "" and "b", while a
    // feed at the very end adds nothing.
    qsizetype start = 0;
    const qsizetype size = data.size();
    while (start < size) {
        const qsizetype end = data.indexOf('\n', start);
        if (end < 0) {
            line(QByteArrayView(data).sliced(start));
            return;
        }
        line(QByteArrayView(data).sliced(start, end - start));
        start = end + 1;
    }
}

// False for empty text, so a bare "#" or an empty time field doesn't pass as a number.
bool allDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (const QChar character : text) {
        if (!character.isNumber())
            return false;
    }
    return true;
}

std::optional<double> number(QStringView text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// Digits of any script count as numbers for the format tests; only ASCII digits give a
// time.
std::optional<double> numberOfDigits(QStringView text)
{
    for (const QChar character : text) {
        if (character < u'0' || character > u'9')
            return std::nullopt;
    }
    return number(text);
}

// Whether the bytes decode to one or more number characters (ASCII digits checked
// without decoding).
bool isNumberText(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return false;
    // Plain digits are settled on the bytes alone; anything else is decoded, because digits of
    // other scripts take several bytes in UTF-8.
    bool ascii = true;
    for (const char byte : bytes) {
        if (byte < '0' || byte > '9') {
            ascii = false;
            break;
        }
    }
    return ascii || allDigits(QString::fromUtf8(bytes));
}

// The number of ASCII digits, read as a double; nothing for any other bytes.
std::optional<double> epochOf(QByteArrayView digits)
{
    if (digits.isEmpty() || digits.size() > 15)
        return numberOfDigits(QString::fromUtf8(digits));
    double value = 0;
    for (const char byte : digits) {
        if (byte < '0' || byte > '9')
            return std::nullopt;
        value = value * 10 + double(byte - '0');
    }
    return value;
}

// Joins lines that end in a backslash into one command and splits off the time of the extended
// form. A command may stay pending between calls, so finish must follow the last line.
class ZshParser {
public:
    explicit ZshParser(Sink& sink) : m_sink(sink) {}

    void line(QByteArrayView bytes)
    {
        // Declared outside the branch because piece may point into it until the function returns.
        QByteArray unmetafied;
        QByteArrayView piece = bytes;
        if (piece.contains('\x83')) {
            unmetafied = ShellHistoryReader::unmetafy(bytes.toByteArray());
            piece = unmetafied;
        }
        // A carriage return is one byte in UTF-8, and no longer sequence ends with it.
        if (piece.endsWith('\r'))
            piece.chop(1);
        if (m_continued) {
            // The "echo a\" and "b" of two lines become "echo a", a line feed and "b". The joined
            // text is tested again, so a command can run over many lines.
            m_pending.chop(1);  // the backslash that continued it
            m_pending += '\n';
            m_pending += piece;
            m_continued = m_pending.endsWith('\\');
            if (!m_continued)
                flush(m_pending);
            return;
        }
        if (piece.endsWith('\\')) {
            m_pending = piece.toByteArray();
            m_continued = true;
            return;
        }
        flush(piece);
    }

    void finish()
    {
        if (m_continued)
            flush(m_pending);  // the last line is taken as it is, backslash and all
        m_continued = false;
    }

private:
    // The filter sees the raw line with its time prefix still on it, and the text before any UTF-8
    // decoding.
    void flush(QByteArrayView raw)
    {
        m_continued = false;
        if (!m_sink.wants(raw)) {
            m_sink.skip();
            return;
        }
        // The extended form ": <start>:<duration>;<command>"; its separators are ASCII, so
        // the bytes are split where the text would be.
        if (raw.startsWith(": ")) {
            // In ": 1700000000:5;ls" the second colon is at 12 and the semicolon at 14, so the
            // start is the 10 bytes from 2, the duration is "5" and the command begins at 15.
            const qsizetype colon = raw.indexOf(':', 2);
            const qsizetype semicolon = colon < 0 ? -1 : raw.indexOf(';', colon + 1);
            if (semicolon > 0) {
                const QByteArrayView start = raw.sliced(2, colon - 2);
                const QByteArrayView duration = raw.sliced(colon + 1, semicolon - colon - 1);
                // A line can begin with ": " and yet be an ordinary command, as ":" is one in the
                // shell; unless both fields are numbers, the whole line is kept as the command,
                // without a time.
                if (isNumberText(start) && isNumberText(duration)) {
                    m_sink.take(raw.sliced(semicolon + 1), epochOf(start));
                    return;
                }
            }
        }
        m_sink.take(raw, std::nullopt);
    }

    Sink& m_sink;
    QByteArray m_pending;
    bool m_continued = false;
};

// Takes each line that isn't empty as a command of its own, unless it is "#" and digits, which
// gives the time of the command after it.
class BashParser {
public:
    explicit BashParser(Sink& sink) : m_sink(sink) {}

    void line(QByteArrayView bytes)
    {
        if (bytes.isEmpty())
            return;
        if (bytes.startsWith('#') && bytes.size() > 1) {
            const QString text = QString::fromUtf8(bytes);
            if (allDigits(QStringView(text).mid(1))) {
                // Digits of another script still make this a time line, not a command, but leave
                // the time unset.
                m_epoch = numberOfDigits(QStringView(text).mid(1));
                return;
            }
        }
        // Taken out before the filter runs, so a time serves one command only and doesn't pass to
        // the next when its own is skipped.
        const std::optional<double> epoch = std::exchange(m_epoch, std::nullopt);
        if (!m_sink.wants(bytes)) {
            m_sink.skip();
            return;
        }
        m_sink.take(bytes, epoch);
    }

    // Nothing is ever pending here; the method exists because the templates call it on whichever
    // parser they are given.
    void finish() {}

private:
    Sink& m_sink;
    std::optional<double> m_epoch;
};

// A command's time stands on a line after it, so the command is held until the next "- cmd:" or
// finish sends it on. Lines of other kinds are ignored.
class FishParser {
public:
    explicit FishParser(Sink& sink) : m_sink(sink) {}

    void line(QByteArrayView bytes)
    {
        if (bytes.startsWith("- cmd:")) {
            emitCurrent();
            QByteArrayView rest = bytes.sliced(6);
            while (rest.startsWith(' '))
                rest = rest.sliced(1);
            m_command = rest.toByteArray();
            // Without this, a command that has no "when" would take the time of the one before.
            m_epoch.reset();
        } else if (bytes.startsWith("  when:")) {
            m_epoch = number(QString::fromUtf8(bytes.sliced(7)).trimmed());
        }
    }

    void finish() { emitCurrent(); }

private:
    void emitCurrent()
    {
        if (!m_command)
            return;
        const QByteArray raw = std::move(*m_command);
        m_command.reset();
        // The filter gets the command still escaped, so a line feed in it appears as a backslash
        // and an "n".
        if (!m_sink.wants(raw)) {
            m_sink.skip();
            return;
        }
        m_sink.take(ShellHistoryReader::fishUnescape(raw), m_epoch);
    }

    Sink& m_sink;
    std::optional<QByteArray> m_command;
    std::optional<double> m_epoch;
};

template <typename Parser>
qsizetype parseWith(const QByteArray& data, Sink& sink)
{
    Parser parser(sink);
    forEachLine(data, [&parser](QByteArrayView line) { parser.line(line); });
    // Must come before the count is read, since it may send on one more command.
    parser.finish();
    return sink.count();
}

qsizetype parseAny(const QByteArray& data, HistoryShell shell, Sink& sink)
{
    switch (shell) {
    case HistoryShell::zsh:
        return parseWith<ZshParser>(data, sink);
    case HistoryShell::bash:
        return parseWith<BashParser>(data, sink);
    case HistoryShell::fish:
        return parseWith<FishParser>(data, sink);
    }
    return 0;
}

// Filters twice: mayKeep on the raw bytes, then keep on the decoded text, where an empty function
// keeps everything.
QList<HistoryEntry> parseKeeping(const QByteArray& data, HistoryShell shell, const QString& path, const QDateTime& now,
                                 const ShellHistoryReader::RawFilter& mayKeep,
                                 const std::function<bool(const QString&)>& keep)
{
    // Holds the index from the start of the data; the position from the end can be worked out only
    // when the total is known.
    struct Kept {
        qsizetype index;
        QString text;
        std::optional<double> epoch;
    };
    std::vector<Kept> kept;
    const Sink::Take take = [&](qsizetype index, QByteArrayView command, std::optional<double> epoch) {
        QString text = QString::fromUtf8(command);
        if (!keep || keep(text))
            kept.push_back({index, std::move(text), epoch});
    };
    Sink sink(mayKeep, take);
    const qsizetype count = parseAny(data, shell, sink);
    QList<HistoryEntry> entries;
    entries.reserve(qsizetype(kept.size()));
    for (Kept& item : kept) {
        // The newest command gets 1: of three commands, indexes 0, 1 and 2 become positions 3, 2
        // and 1. Filtered ones leave gaps.
        entries.append(HistoryEntry{path, shell, ShellHistoryReader::dateOf(item.epoch, now), int(count - item.index),
                                    std::move(item.text)});
    }
    return entries;
}

} // namespace

// Only builds paths; nothing is looked up on disk here.
QList<ShellHistoryReader::File> ShellHistoryReader::defaultFiles(const PathRoots& roots)
{
    return {{roots.home + u"/.zsh_history"_s, HistoryShell::zsh},
            {roots.home + u"/.bash_history"_s, HistoryShell::bash},
            {roots.home + u"/.local/share/fish/fish_history"_s, HistoryShell::fish}};
}

// Gives a date only for times from the start of 2000 up to now, both included; anything else
// counts as no time, and the command itself is still kept.
std::optional<QDateTime> ShellHistoryReader::dateOf(std::optional<double> epoch, const QDateTime& now)
{
    // NaN has to be caught here, because both comparisons below are false for it and it would
    // reach llround.
    if (!epoch || !std::isfinite(*epoch))
        return std::nullopt;
    if (*epoch < double(y2k) || *epoch > double(now.toMSecsSinceEpoch()) / 1000.0)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(*epoch * 1000.0)), Qt::UTC);
}

QList<HistoryEntry> ShellHistoryReader::read(QStringList& unreadable) const
{
    return read(unreadable, {}, {});
}

// Adds the paths of files that failed to unreadable without clearing it, and returns the entries
// file by file, oldest first within each.
QList<HistoryEntry> ShellHistoryReader::read(QStringList& unreadable, const RawFilter& mayKeep,
                                             const std::function<bool(const QString&)>& keep) const
{
    // Asked once, so that the times in all the files are held against the same moment.
    const QDateTime current = now ? now() : QDateTime::currentDateTimeUtc();
    QList<HistoryEntry> entries;
    struct Kept {
        qsizetype index;
        QString text;
        std::optional<double> epoch;
    };
    // Shared by the two callbacks below: the first fills it with one file's commands, the second
    // turns them into entries once that file's count is known.
    std::vector<Kept> kept;
    visit(
        unreadable, mayKeep,
        [&](const File&, qsizetype index, QByteArrayView command, std::optional<double> epoch) {
            QString text = QString::fromUtf8(command);
            if (!keep || keep(text))
                kept.push_back({index, std::move(text), epoch});
        },
        [&](const File& file, std::optional<qsizetype> count) {
            if (count) {
                for (Kept& item : kept) {
                    entries.append(HistoryEntry{file.path, file.shell, dateOf(item.epoch, current),
                                                int(*count - item.index), std::move(item.text)});
                }
            }
            // Runs for a failed file as well, so the commands read before the failure are dropped
            // and don't turn up under the next file's path.
            kept.clear();
        });
    return entries;
}

namespace {

// Streams the lines of the file's last `limit` bytes, from the first line start in them
// (the first, possibly cut, line is dropped when the file is longer than the limit), in
// chunks of 1 MiB. False when the file is no readable regular file or a read fails.
template <typename Line>
bool streamTail(const QString& path, qint64 limit, Line&& line)
{
    // A link is followed to its end before opening; canonicalFilePath is empty when the target
    // doesn't exist.
    QString target = path;
    const QFileInfo info(path);
    if (info.isSymLink()) {
        target = info.canonicalFilePath();
        if (target.isEmpty())
            return false;
    }
    std::optional<SafeFile> file = SafeFile::forReadingRegularFileAtPath(target);
    if (!file)
        return false;
    QFile reader;
    // The descriptor stays the property of file, which is declared first and so outlives the
    // reader; the reader must not close it.
    if (!reader.open(file->descriptor(), QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle))
        return false;
    // Fixed at the start, so lines a shell appends during the read are left out.
    const qint64 size = reader.size();
    // With a cut, the first line is dropped even if it happens to be whole: of "ab\ncd\n" a limit
    // of 4 gives "cd", while a limit of 3 starts right at "cd" and gives nothing.
    const bool cut = size > limit;
    if (!reader.seek(cut ? size - limit : 0))
        return false;
    qint64 left = cut ? limit : size;
    bool skipping = cut;  // until the first line feed
    constexpr qint64 chunk = 1 << 20;
    QByteArray buffer(qsizetype(chunk), Qt::Uninitialized);
    // The unfinished line at the end of a chunk, completed by the next one; it grows over several
    // chunks when a line is longer than 1 MiB.
    QByteArray carry;
    while (left > 0) {
        const qint64 got = reader.read(buffer.data(), std::min(chunk, left));
        if (got < 0)
            return false;
        // The file ended sooner than its size said; what was read so far stands and this is no
        // failure.
        if (got == 0)
            break;
        left -= got;
        QByteArrayView view(buffer.constData(), got);
        if (skipping) {
            // Chunks without a line feed still belong to the cut line and are passed over whole,
            // without going into carry.
            const qsizetype feed = view.indexOf('\n');
            if (feed < 0)
                continue;
            view = view.sliced(feed + 1);
            skipping = false;
        }
        qsizetype start = 0;
        for (;;) {
            const qsizetype end = view.indexOf('\n', start);
            if (end < 0)
                break;
            // Only a line that crosses a chunk border is copied; others are handed over straight
            // from the buffer, which the next read overwrites.
            if (!carry.isEmpty()) {
                carry += view.sliced(start, end - start);
                line(QByteArrayView(carry));
                carry.clear();
            } else {
                line(view.sliced(start, end - start));
            }
            start = end + 1;
        }
        carry += view.sliced(start);
    }
    // The last line may lack its line feed.
    if (!carry.isEmpty())
        line(QByteArrayView(carry));
    return true;
}

template <typename Parser>
bool streamWith(const QString& path, qint64 limit, Sink& sink)
{
    Parser parser(sink);
    // After a failed read the pending command is not sent, but earlier ones have already reached
    // the sink.
    if (!streamTail(path, limit, [&parser](QByteArrayView piece) { parser.line(piece); }))
        return false;
    parser.finish();
    return true;
}

} // namespace

// For each file that exists, in the order of files, calls take for every wanted command and then
// done once. The count given to done includes skipped commands; it is absent when the read failed,
// and then the commands already taken must be judged by the receiver.
void ShellHistoryReader::visit(QStringList& unreadable, const RawFilter& mayKeep, const Visitor& take,
                               const FileDone& done) const
{
    for (const File& file : files) {
        // A missing file, or a link to nothing, is not an error.
        if (!QFileInfo::exists(file.path))
            continue;
        // Needs a name of its own, because the sink keeps only a reference to it.
        const Sink::Take forward = [&take, &file](qsizetype index, QByteArrayView command,
                                                  std::optional<double> epoch) { take(file, index, command, epoch); };
        Sink sink(mayKeep, forward);
        // A negative limit is treated as 0, which yields no lines.
        const qint64 limit = std::max<qint64>(tailLimit, 0);
        bool ok = false;
        switch (file.shell) {
        case HistoryShell::zsh:
            ok = streamWith<ZshParser>(file.path, limit, sink);
            break;
        case HistoryShell::bash:
            ok = streamWith<BashParser>(file.path, limit, sink);
            break;
        case HistoryShell::fish:
            ok = streamWith<FishParser>(file.path, limit, sink);
            break;
        }
        if (!ok)
            unreadable.append(file.path);
        done(file, ok ? std::optional<qsizetype>(sink.count()) : std::nullopt);
    }
}

QList<HistoryEntry> ShellHistoryReader::parse(const QByteArray& data, HistoryShell shell, const QString& path,
                                              const QDateTime& now)
{
    return parseKeeping(data, shell, path, now, {}, {});
}

// Follows the same rules as streamTail but returns the tail in one piece. Absent means it couldn't
// be read; an empty array means the file is empty or no line starts within the limit.
std::optional<QByteArray> ShellHistoryReader::readTail(const QString& path, qint64 limit)
{
    QString target = path;
    const QFileInfo info(path);
    if (info.isSymLink()) {
        target = info.canonicalFilePath();
        if (target.isEmpty())
            return std::nullopt;
    }
    std::optional<SafeFile> file = SafeFile::forReadingRegularFileAtPath(target);
    if (!file)
        return std::nullopt;
    QFile reader;
    if (!reader.open(file->descriptor(), QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle))
        return std::nullopt;
    const qint64 size = reader.size();
    const bool cut = size > limit;
    if (!reader.seek(cut ? size - limit : 0))
        return std::nullopt;
    const qint64 wanted = cut ? limit : size;
    QByteArray bytes(qsizetype(wanted), Qt::Uninitialized);
    qint64 filled = 0;
    // One read may bring fewer bytes than asked for, so it goes on until the buffer is full or the
    // file ends.
    while (filled < wanted) {
        const qint64 got = reader.read(bytes.data() + filled, wanted - filled);
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        filled += got;
    }
    // The buffer was not initialised, so the part that no read filled has to go.
    bytes.truncate(qsizetype(filled));
    if (cut) {
        const qsizetype feed = bytes.indexOf('\n');
        if (feed < 0)
            return QByteArray();
        bytes.remove(0, feed + 1);
    }
    return bytes;
}

// Undoes zsh's escaping, in which the byte 0x83 announces that the next one was stored with bit
// 0x20 flipped: 0x83 0xA3 gives 0x83. A marker with nothing after it is dropped.
QByteArray ShellHistoryReader::unmetafy(const QByteArray& bytes)
{
    QByteArray result;
    result.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char byte = bytes[i];
        if (byte == '\x83') {
            // Steps past the second byte too, so that it isn't taken for a marker itself.
            if (i + 1 < bytes.size())
                result += char(bytes[++i] ^ 0x20);
            continue;
        }
        result += byte;
    }
    return result;
}

// Turns a doubled backslash into one and a backslash with "n" into a line feed; other pairs, and a
// lone backslash at the end, stay as they are.
QByteArray ShellHistoryReader::fishUnescape(QByteArrayView text)
{
    // Backslash and n are ASCII, and no byte of a longer UTF-8 sequence is ASCII, so the
    // bytes are unescaped as the text would be.
    if (!text.contains('\\'))
        return text.toByteArray();
    QByteArray result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char byte = text[i];
        if (byte == '\\' && i + 1 < text.size()) {
            const char next = text[i + 1];
            if (next == '\\') {
                result += '\\';
                // Both bytes are used up, so two backslashes followed by "n" give a backslash and
                // an "n", not a line feed.
                ++i;
                continue;
            }
            if (next == 'n') {
                result += '\n';
                ++i;
                continue;
            }
        }
        result += byte;
    }
    return result;
}
