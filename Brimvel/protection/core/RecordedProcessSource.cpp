/*
 * Plays back a process table from a JSON file through the ProcessSource interface. processes()
 * reads the file and hands it to parse(), which either refuses the whole list with a reason or
 * builds a table with the arguments and pipes by pid. A list that parses replaces m_last, and
 * arguments(), pipes() and hold() answer from that, so they find nothing until processes() has
 * succeeded once. After a failed read they go on answering from the last good list, while
 * problem() tells of the failure. The mutex guards m_last and m_problem.
 */
#include "protection/core/RecordedProcessSource.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace {

using namespace Qt::StringLiterals;

// The largest list file that is read.
constexpr qint64 maxFileBytes = 64 << 20;

// The literal text of every number of a JSON text, by its place ("processes/3/stdin/
// handle"): a JSON number read as a double keeps only 53 bits, and pipe handles use all
// 64. The text has been parsed already, so it is well formed.
QHash<QString, QByteArray> numberLiterals(const QByteArray& json)
{
    // One open object or array. The stack of these, outermost first, is the place of whatever is
    // read next.
    struct Level {
        bool object = false;
        QString key;    // an object's current key
        int index = 0;  // an array's current index
    };
    QHash<QString, QByteArray> literals;
    QList<Level> levels;
    // Tells a key from a text value: set after "{" or after a comma in an object, cleared once the
    // key is read.
    bool expectKey = false;
    const auto place = [&levels] {
        QStringList parts;
        for (const Level& level : std::as_const(levels))
            parts.append(level.object ? level.key : QString::number(level.index));
        return parts.join(u'/');
    };
    qsizetype at = 0;
    while (at < json.size()) {
        const char c = json[at];
        if (c == '{' || c == '[') {
            levels.append(Level{c == '{', {}, 0});
            expectKey = c == '{';
            ++at;
        } else if (c == '}' || c == ']') {
            if (!levels.isEmpty())
                levels.removeLast();
            ++at;
        } else if (c == ',') {
            // In an array a comma moves to the next index; in an object it announces the next key.
            if (!levels.isEmpty() && !levels.constLast().object)
                ++levels.last().index;
            else
                expectKey = true;
            ++at;
        } else if (c == '"') {
            qsizetype end = at + 1;
            // A backslash takes the character after it along, so an escaped quote does not end the
            // string. Skipping strings whole also keeps brackets, commas and digits inside them
            // from being taken for structure or numbers.
            while (end < json.size() && json[end] != '"')
                end += json[end] == '\\' ? 2 : 1;
            const QByteArray quoted = json.mid(at, end + 1 - at);
            // The brackets are needed because Qt's parser is given a document here, an array
            // holding the one string.
            if (expectKey && !levels.isEmpty()) {
                // Decoded through the parser, escapes and all.
                levels.last().key = QJsonDocument::fromJson("[" + quoted + "]").array().at(0).toString();
                expectKey = false;
            }
            at = end + 1;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            // The literal is kept as written, with sign, fraction and exponent; whether it will do
            // as a handle is left to handleOf(). In the list {"processes": [{"stdin": {"handle":
            // 8}}]} this stores "8" under "processes/0/stdin/handle".
            qsizetype end = at;
            while (end < json.size() && (std::isdigit(static_cast<unsigned char>(json[end])) || json[end] == '-'
                                         || json[end] == '+' || json[end] == '.' || json[end] == 'e' || json[end] == 'E'))
                ++end;
            literals.insert(place(), json.mid(at, end - at));
            at = end;
        } else {
            // Colons, white space and the letters of true, false and null carry no place and are
            // stepped over.
            ++at;
        }
    }
    return literals;
}

// A pipe handle written as a whole number from 0 to 2^64 - 1, read exactly.
std::optional<quint64> handleOf(const QByteArray& literal)
{
    // Digits alone pass, so "-1", "8.0" and "1e3" are refused, as is the empty literal that a
    // missing number gives.
    if (literal.isEmpty() || !std::all_of(literal.cbegin(), literal.cend(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    bool ok = false;
    // The conversion reports overflow through ok: 18446744073709551615 is read, one more is not.
    const quint64 value = literal.toULongLong(&ok, 10);
    return ok ? std::optional<quint64>(value) : std::nullopt;
}

// The pipe end of a process's "stdin" or "stdout" at `place`; absent when there is none,
// and `error` set when its handles cannot be read.
std::optional<PipeEnd> pipeEnd(const QJsonValue& value, const QString& place, const QHash<QString, QByteArray>& literals,
                               QString& error)
{
    // A missing key and an explicit null both mean no pipe, which is no error.
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    // The numbers come from the literals, not from the parsed value. A handle written as a string
    // has no literal and is refused too.
    const std::optional<quint64> handle = handleOf(literals.value(place + u"/handle"_s));
    const std::optional<quint64> peer = handleOf(literals.value(place + u"/peer"_s));
    if (!value.isObject() || !handle || !peer) {
        // The last part of the place names the faulty end, "stdout" for "processes/3/stdout". On
        // success the error is left alone, so two calls can share one.
        error = u"its \""_s + place.section(u'/', -1)
                + u"\" pipe needs a \"handle\" and a \"peer\", each a whole number from 0 to 18446744073709551615"_s;
        return std::nullopt;
    }
    return PipeEnd{*handle, *peer};
}

} // namespace

RecordedProcessSource::RecordedProcessSource(QString path) : m_path(std::move(path)) {}

std::optional<RecordedProcessSource::Recorded> RecordedProcessSource::parse(const QByteArray& json, QString* problem)
{
    const auto refuse = [problem](const QString& why) {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return refuse(u"it is no JSON object"_s);
    const QJsonValue list = document.object().value(u"processes"_s);
    if (!list.isArray())
        return refuse(u"it has no \"processes\" list"_s);
    const QHash<QString, QByteArray> literals = numberLiterals(json);
    Recorded recorded;
    const QJsonArray items = list.toArray();
    for (qsizetype index = 0; index < items.size(); ++index) {
        // An entry that is no object turns into an empty one here and fails the check for its
        // numbers below.
        const QJsonObject object = items.at(index).toObject();
        const QJsonValue pid = object.value(u"pid"_s);
        const QJsonValue ppid = object.value(u"ppid"_s);
        const QJsonValue start = object.value(u"startTime"_s);
        // Messages count processes from 1, whereas the places of the literals count from 0.
        const QString which = u"process "_s + QString::number(index + 1);
        if (!pid.isDouble() || !ppid.isDouble() || !start.isDouble() || start.toDouble() < 0)
            return refuse(which + u" needs a \"pid\", a \"ppid\" and a \"startTime\" of 0 or more"_s);
        RunningProcess process;
        process.pid = qint32(pid.toInteger());
        process.ppid = qint32(ppid.toInteger());
        process.pgid = qint32(object.value(u"pgid"_s).toInteger(process.pid));
        process.startTime = quint64(start.toInteger());
        process.executablePath = object.value(u"executablePath"_s).toString();
        process.isSessionLeader = object.value(u"sessionLeader"_s).toBool(false);
        recorded.table.append(process);

        const QJsonValue arguments = object.value(u"arguments"_s);
        // Without a list no entry is made, so arguments() can tell unreadable arguments (absent)
        // from an empty list.
        if (arguments.isArray()) {
            QStringList vector;
            // An argument that is no string becomes an empty one, which keeps the later ones in
            // position.
            for (const QJsonValue& argument : arguments.toArray())
                vector.append(argument.toString());
            recorded.arguments.insert(process.pid, vector);
        }
        const QString place = u"processes/"_s + QString::number(index);
        QString pipeProblem;
        // Braces evaluate from left to right, so if both ends are faulty the message is about
        // stdout.
        const StdioPipes pipes{pipeEnd(object.value(u"stdin"_s), place + u"/stdin"_s, literals, pipeProblem),
                               pipeEnd(object.value(u"stdout"_s), place + u"/stdout"_s, literals, pipeProblem)};
        if (!pipeProblem.isEmpty())
            return refuse(which + u" (pid "_s + QString::number(process.pid) + u"): "_s + pipeProblem);
        // Stored even when neither end is a pipe: an absent answer from pipes() means the pid is
        // not listed. If a pid is listed twice, the later pipes replace the earlier, while the
        // table keeps both processes.
        recorded.pipes.insert(process.pid, pipes);
    }
    return recorded;
}

std::optional<QList<RunningProcess>> RecordedProcessSource::processes()
{
    QFile file(m_path);
    // The size is checked before reading, so an oversized file is not loaded; exactly 67108864
    // bytes still pass.
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxFileBytes) {
        const std::lock_guard guard(m_lock);
        m_problem = u"it cannot be read"_s;
        return std::nullopt;
    }
    QString problem;
    // Reading and parsing happen before the lock is taken, so a slow file does not hold up the
    // other calls.
    auto recorded = parse(file.read(maxFileBytes), &problem);
    const std::lock_guard guard(m_lock);
    // Empty after a good parse, which clears the reason of an earlier failure.
    m_problem = problem;
    if (!recorded)
        return std::nullopt;
    // Table, arguments and pipes are swapped in together under the lock, so other threads do not
    // see parts of two lists.
    m_last = std::move(*recorded);
    return m_last.table;
}

QString RecordedProcessSource::problem() const
{
    const std::lock_guard guard(m_lock);
    return m_problem;
}

std::optional<QStringList> RecordedProcessSource::arguments(qint32 pid)
{
    const std::lock_guard guard(m_lock);
    const auto found = m_last.arguments.constFind(pid);
    if (found == m_last.arguments.cend())
        return std::nullopt;
    return *found;
}

std::optional<StdioPipes> RecordedProcessSource::pipes(qint32 pid)
{
    const std::lock_guard guard(m_lock);
    const auto found = m_last.pipes.constFind(pid);
    if (found == m_last.pipes.cend())
        return std::nullopt;
    return *found;
}

std::shared_ptr<HeldProcess> RecordedProcessSource::hold(const ProcessIdentity& identity, const QString&,
                                                         const std::optional<QStringList>&, const ProcessMarks&)
{
    // The pids of the list are no real processes: the hold reaches nothing.
    class Unreachable final : public HeldProcess {
    public:
        explicit Unreachable(ProcessIdentity identity) : m_identity(identity) {}
        ProcessIdentity identity() const override { return m_identity; }
        // The signal's result is an error number, and this one says that sending was not
        // permitted.
        int signal(int) override { return EPERM; }
        std::optional<quint64> serial() const override { return std::nullopt; }

    private:
        ProcessIdentity m_identity;
    };
    const std::lock_guard guard(m_lock);
    for (const RunningProcess& process : std::as_const(m_last.table)) {
        // The whole identity must match, not just the pid. The path, arguments and marks passed in
        // are not compared.
        if (process.identity() == identity)
            return std::make_shared<Unreachable>(identity);
    }
    return nullptr;
}
