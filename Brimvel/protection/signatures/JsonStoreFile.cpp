#include "protection/signatures/JsonStoreFile.h"

#include "platform/FileSave.h"
#include "platform/StoreLock.h"
#include "shared/OperationLogger.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <mutex>

namespace JsonStoreFile {

namespace {

// The failure last logged for each store file, so that a disk that stays full does not
// log the same sentence at every save.
class LoggedFailures {
public:
    static LoggedFailures& shared()
    {
        static LoggedFailures failures;
        return failures;
    }

    // True when `why` is new for the path.
    bool note(const QString& path, const QString& why)
    {
        const std::lock_guard guard(m_mutex);
        if (m_last.value(path) == why)
            return false;
        m_last.insert(path, why);
        return true;
    }

    void clear(const QString& path)
    {
        const std::lock_guard guard(m_mutex);
        m_last.remove(path);
    }

private:
    std::mutex m_mutex;
    QHash<QString, QString> m_last;
};

bool report(const QString& path, const Fallible<>& written, const QString& what, OperationLogger* log)
{
    if (written) {
        LoggedFailures::shared().clear(path);
        return true;
    }
    const QString why = written.error().localizedDescription;
    if (LoggedFailures::shared().note(path, why)) {
        OperationLogger& logger = log ? *log : OperationLogger::shared();
        logger.log(QStringLiteral("Protection"), QStringLiteral("Save"), 0, 0,
                   QStringLiteral("Failed: ")
                       + QCoreApplication::translate("JsonStoreFile",
                                                     "Brimvel couldn't save %1 to %2 (%3); the file keeps what it held.")
                             .arg(what, path, why));
    }
    return false;
}

} // namespace

bool writeAtomically(const QString& path, const QByteArray& bytes, const QString& what, OperationLogger* log)
{
    Fallible<> written = FileSave::makeFolders(QFileInfo(path).absolutePath());
    if (written)
        written = FileSave::write(path, bytes);
    return report(path, written, what, log);
}

bool writeMerged(const QString& path, const QString& what, const std::function<std::optional<QByteArray>()>& merged,
                 OperationLogger* log)
{
    if (const Fallible<> made = FileSave::makeFolders(QFileInfo(path).absolutePath()); !made)
        return report(path, made, what, log);
    // One lock policy with the other stores: never written past another copy's save, and
    // a lock that cannot be taken is a failed save; where there are no locks, none.
    const StoreLock lock(path);
    if (lock.busy())
        return report(path,
                      Failure{Failure::systemDomain(), EWOULDBLOCK,
                              QCoreApplication::translate("JsonStoreFile", "another copy of Brimvel holds its lock")},
                      what, log);
    if (lock.state() == StoreLock::State::failed)
        return report(path, lock.failure().value_or(Failure::fromErrno(ENOLCK)), what, log);
    const std::optional<QByteArray> bytes = merged();
    if (!bytes)
        return true;
    return report(path, FileSave::write(path, *bytes), what, log);
}

QString asidePath(const QString& path)
{
    const QFileInfo info(path);
    return info.absolutePath() + u'/' + info.completeBaseName() + QStringLiteral(".json.unreadable");
}

void moveAside(const QString& path)
{
    StoreFiles::setAside(path, asidePath(path));
}

StoreEngine::Options options(const QString& path, const QString& what, qint64 maxBytes, OperationLogger* log)
{
    StoreEngine::Options options;
    options.path = path;
    options.aside = asidePath(path);
    options.what = what;
    options.maxBytes = maxBytes;
    options.notice = [log](const QString& sentence, bool trouble) {
        OperationLogger& logger = log ? *log : OperationLogger::shared();
        logger.log(QStringLiteral("Protection"), QStringLiteral("Save"), 0, 0,
                   trouble ? QStringLiteral("Failed: ") + sentence : QStringLiteral("Success"));
    };
    return options;
}

} // namespace JsonStoreFile
