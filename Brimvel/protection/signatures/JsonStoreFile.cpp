#include "protection/signatures/JsonStoreFile.h"

#include "shared/OperationLogger.h"

#include <QFileInfo>

namespace JsonStoreFile {

QString asidePath(const QString& path)
{
    const QFileInfo info(path);
    return info.absolutePath() + u'/' + info.completeBaseName() + QStringLiteral(".json.unreadable");
}

StoreEngine::Options options(const QString& path, const QString& what, qint64 maxBytes, OperationLogger* log, bool own)
{
    StoreEngine::Options options;
    options.path = path;
    options.own = own;
    options.aside = asidePath(path);
    options.what = what;
    options.maxBytes = maxBytes;
    options.notice = [log](const QString& sentence, bool trouble) {
        OperationLogger& logger = log ? *log : OperationLogger::shared();
        logger.log(QStringLiteral("Protection"), QStringLiteral("Save"), 0, 0,
                   trouble ? QStringLiteral("Failed: ") + sentence : QStringLiteral("Success"));
    };
    // What is said of reading the file is logged as a read.
    options.readNotice = [log](const QString& sentence, bool) {
        OperationLogger& logger = log ? *log : OperationLogger::shared();
        logger.log(QStringLiteral("Protection"), QStringLiteral("Read"), 0, 0, QStringLiteral("Failed: ") + sentence);
    };
    // Saved, and retried, off the window's thread: a change made there shows at once.
    options.background = StoreEngine::inBackground;
    return options;
}

} // namespace JsonStoreFile
