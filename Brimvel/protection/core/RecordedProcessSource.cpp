#include "protection/core/RecordedProcessSource.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>

namespace {

using namespace Qt::StringLiterals;

// The largest list file that is read.
constexpr qint64 maxFileBytes = 64 << 20;

std::optional<PipeEnd> pipeEnd(const QJsonValue& value, bool& valid)
{
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue handle = object.value(u"handle"_s);
    const QJsonValue peer = object.value(u"peer"_s);
    if (!handle.isDouble() || !peer.isDouble() || handle.toDouble() < 0 || peer.toDouble() < 0) {
        valid = false;
        return std::nullopt;
    }
    return PipeEnd{quint64(handle.toInteger()), quint64(peer.toInteger())};
}

} // namespace

RecordedProcessSource::RecordedProcessSource(QString path) : m_path(std::move(path)) {}

std::optional<RecordedProcessSource::Recorded> RecordedProcessSource::parse(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue list = document.object().value(u"processes"_s);
    if (!list.isArray())
        return std::nullopt;
    Recorded recorded;
    for (const QJsonValue& item : list.toArray()) {
        const QJsonObject object = item.toObject();
        const QJsonValue pid = object.value(u"pid"_s);
        const QJsonValue ppid = object.value(u"ppid"_s);
        const QJsonValue start = object.value(u"startTime"_s);
        if (!pid.isDouble() || !ppid.isDouble() || !start.isDouble() || start.toDouble() < 0)
            return std::nullopt;
        RunningProcess process;
        process.pid = qint32(pid.toInteger());
        process.ppid = qint32(ppid.toInteger());
        process.pgid = qint32(object.value(u"pgid"_s).toInteger(process.pid));
        process.startTime = quint64(start.toInteger());
        process.executablePath = object.value(u"executablePath"_s).toString();
        process.isSessionLeader = object.value(u"sessionLeader"_s).toBool(false);
        recorded.table.append(process);

        const QJsonValue arguments = object.value(u"arguments"_s);
        if (arguments.isArray()) {
            QStringList vector;
            for (const QJsonValue& argument : arguments.toArray())
                vector.append(argument.toString());
            recorded.arguments.insert(process.pid, vector);
        }
        bool valid = true;
        StdioPipes pipes{pipeEnd(object.value(u"stdin"_s), valid), pipeEnd(object.value(u"stdout"_s), valid)};
        if (!valid)
            return std::nullopt;
        recorded.pipes.insert(process.pid, pipes);
    }
    return recorded;
}

std::optional<QList<RunningProcess>> RecordedProcessSource::processes()
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxFileBytes)
        return std::nullopt;
    auto recorded = parse(file.read(maxFileBytes));
    if (!recorded)
        return std::nullopt;
    const std::lock_guard guard(m_lock);
    m_last = std::move(*recorded);
    return m_last.table;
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
                                                         const std::optional<QStringList>&)
{
    // The pids of the list are no real processes: the hold reaches nothing.
    class Unreachable final : public HeldProcess {
    public:
        explicit Unreachable(ProcessIdentity identity) : m_identity(identity) {}
        ProcessIdentity identity() const override { return m_identity; }
        int signal(int) override { return EPERM; }

    private:
        ProcessIdentity m_identity;
    };
    const std::lock_guard guard(m_lock);
    for (const RunningProcess& process : std::as_const(m_last.table)) {
        if (process.identity() == identity)
            return std::make_shared<Unreachable>(identity);
    }
    return nullptr;
}
