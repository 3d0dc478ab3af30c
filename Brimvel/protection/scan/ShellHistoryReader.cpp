#include "protection/scan/ShellHistoryReader.h"

#include "platform/SafeFile.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <utility>

namespace {

using namespace Qt::StringLiterals;

// 1 January 2000 00:00:00 UTC.
constexpr qint64 y2k = 946'684'800;

using Emit = std::function<void(QString text, std::optional<double> epoch)>;

// Calls `line` for every piece between line feeds; a final piece only when not empty.
template <typename Line>
void forEachLine(const QByteArray& data, Line&& line)
{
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

// Digits of any script count as numbers for the extended-history test; only those a
// number can be read from give a time.
std::optional<double> numberOfDigits(QStringView text)
{
    bool ascii = true;
    for (const QChar character : text)
        ascii = ascii && character >= u'0' && character <= u'9';
    if (!ascii)
        return std::nullopt;
    return number(text);
}

class ZshParser {
public:
    explicit ZshParser(Emit sink) : m_sink(std::move(sink)) {}

    void line(QByteArrayView bytes)
    {
        QString text = bytes.contains('\x83') ? QString::fromUtf8(ShellHistoryReader::unmetafy(bytes.toByteArray()))
                                              : QString::fromUtf8(bytes);
        if (text.endsWith(u'\r'))
            text.chop(1);
        if (m_pending) {
            m_pending->chop(1);  // the backslash that continued it
            *m_pending += u'\n';
            *m_pending += text;
        } else {
            m_pending = std::move(text);
        }
        if (!m_pending->endsWith(u'\\'))
            flush();
    }

    void finish()
    {
        if (m_pending)
            flush();  // the last line is taken as it is, backslash and all
    }

private:
    void flush()
    {
        QString entry = std::move(*m_pending);
        m_pending.reset();
        if (entry.startsWith(u": "_s)) {
            const qsizetype colon = entry.indexOf(u':', 2);
            const qsizetype semicolon = colon < 0 ? -1 : entry.indexOf(u';', colon + 1);
            if (semicolon > 0) {
                const QStringView start = QStringView(entry).mid(2, colon - 2);
                const QStringView duration = QStringView(entry).mid(colon + 1, semicolon - colon - 1);
                if (allDigits(start) && allDigits(duration)) {
                    m_sink(entry.mid(semicolon + 1), numberOfDigits(start));
                    return;
                }
            }
        }
        m_sink(std::move(entry), std::nullopt);
    }

    Emit m_sink;
    std::optional<QString> m_pending;
};

class BashParser {
public:
    explicit BashParser(Emit sink) : m_sink(std::move(sink)) {}

    void line(QByteArrayView bytes)
    {
        if (bytes.isEmpty())
            return;
        QString text = QString::fromUtf8(bytes);
        if (text.size() > 1 && text.startsWith(u'#') && allDigits(QStringView(text).mid(1))) {
            m_epoch = numberOfDigits(QStringView(text).mid(1));
            return;
        }
        m_sink(std::move(text), std::exchange(m_epoch, std::nullopt));
    }

    void finish() {}

private:
    Emit m_sink;
    std::optional<double> m_epoch;
};

class FishParser {
public:
    explicit FishParser(Emit sink) : m_sink(std::move(sink)) {}

    void line(QByteArrayView bytes)
    {
        if (bytes.startsWith("- cmd:")) {
            if (m_command)
                m_sink(std::exchange(*m_command, QString()), m_epoch);
            QString rest = QString::fromUtf8(bytes.sliced(6));
            qsizetype spaces = 0;
            while (spaces < rest.size() && rest[spaces] == u' ')
                ++spaces;
            m_command = ShellHistoryReader::fishUnescape(rest.mid(spaces));
            m_epoch.reset();
        } else if (bytes.startsWith("  when:")) {
            m_epoch = number(QString::fromUtf8(bytes.sliced(7)).trimmed());
        }
    }

    void finish()
    {
        if (m_command)
            m_sink(std::move(*m_command), m_epoch);
        m_command.reset();
    }

private:
    Emit m_sink;
    std::optional<QString> m_command;
    std::optional<double> m_epoch;
};

template <typename Parser>
void parseWith(const QByteArray& data, Emit sink)
{
    Parser parser(std::move(sink));
    forEachLine(data, [&parser](QByteArrayView line) { parser.line(line); });
    parser.finish();
}

void parseAny(const QByteArray& data, HistoryShell shell, Emit sink)
{
    switch (shell) {
    case HistoryShell::zsh:
        parseWith<ZshParser>(data, std::move(sink));
        return;
    case HistoryShell::bash:
        parseWith<BashParser>(data, std::move(sink));
        return;
    case HistoryShell::fish:
        parseWith<FishParser>(data, std::move(sink));
        return;
    }
}

std::optional<QDateTime> dateOf(std::optional<double> epoch, const QDateTime& now)
{
    if (!epoch || !std::isfinite(*epoch))
        return std::nullopt;
    if (*epoch < double(y2k) || *epoch > double(now.toMSecsSinceEpoch()) / 1000.0)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(*epoch * 1000.0)), Qt::UTC);
}

QList<HistoryEntry> parseKeeping(const QByteArray& data, HistoryShell shell, const QString& path, const QDateTime& now,
                                 const std::function<bool(const QString&)>& keep)
{
    struct Kept {
        qsizetype index;
        QString text;
        std::optional<double> epoch;
    };
    QList<Kept> kept;
    qsizetype count = 0;
    parseAny(data, shell, [&](QString text, std::optional<double> epoch) {
        if (!keep || keep(text))
            kept.append({count, std::move(text), epoch});
        ++count;
    });
    QList<HistoryEntry> entries;
    entries.reserve(kept.size());
    for (Kept& item : kept) {
        entries.append(HistoryEntry{path, shell, dateOf(item.epoch, now), int(count - item.index),
                                    std::move(item.text)});
    }
    return entries;
}

} // namespace

QList<ShellHistoryReader::File> ShellHistoryReader::defaultFiles(const PathRoots& roots)
{
    return {{roots.home + u"/.zsh_history"_s, HistoryShell::zsh},
            {roots.home + u"/.bash_history"_s, HistoryShell::bash},
            {roots.home + u"/.local/share/fish/fish_history"_s, HistoryShell::fish}};
}

QList<HistoryEntry> ShellHistoryReader::read(QStringList& unreadable) const
{
    return read(unreadable, {});
}

QList<HistoryEntry> ShellHistoryReader::read(QStringList& unreadable,
                                             const std::function<bool(const QString&)>& keep) const
{
    const QDateTime current = now ? now() : QDateTime::currentDateTimeUtc();
    QList<HistoryEntry> entries;
    for (const File& file : files) {
        // A missing file, or a link to nothing, is not an error.
        if (!QFileInfo::exists(file.path))
            continue;
        const std::optional<QByteArray> tail = readTail(file.path, std::max<qint64>(tailLimit, 0));
        if (!tail) {
            unreadable.append(file.path);
            continue;
        }
        entries.append(parseKeeping(*tail, file.shell, file.path, current, keep));
    }
    return entries;
}

QList<HistoryEntry> ShellHistoryReader::parse(const QByteArray& data, HistoryShell shell, const QString& path,
                                              const QDateTime& now)
{
    return parseKeeping(data, shell, path, now, {});
}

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
    while (filled < wanted) {
        const qint64 got = reader.read(bytes.data() + filled, wanted - filled);
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        filled += got;
    }
    bytes.truncate(qsizetype(filled));
    if (cut) {
        const qsizetype feed = bytes.indexOf('\n');
        if (feed < 0)
            return QByteArray();
        bytes.remove(0, feed + 1);
    }
    return bytes;
}

QByteArray ShellHistoryReader::unmetafy(const QByteArray& bytes)
{
    QByteArray result;
    result.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char byte = bytes[i];
        if (byte == '\x83') {
            if (i + 1 < bytes.size())
                result += char(bytes[++i] ^ 0x20);
            continue;
        }
        result += byte;
    }
    return result;
}

QString ShellHistoryReader::fishUnescape(const QString& text)
{
    if (!text.contains(u'\\'))
        return text;
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar character = text[i];
        if (character == u'\\' && i + 1 < text.size()) {
            const QChar next = text[i + 1];
            if (next == u'\\') {
                result += u'\\';
                ++i;
                continue;
            }
            if (next == u'n') {
                result += u'\n';
                ++i;
                continue;
            }
        }
        result += character;
    }
    return result;
}
