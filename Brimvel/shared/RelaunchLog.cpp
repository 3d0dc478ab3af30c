/*
 * Builds one-line records for the relaunch log and appends them to a file of limited size. A
 * RelaunchLog wraps a writing function: live() and at() bind it to a path through append(), while
 * none() drops the text. Records are formatted separately by line(), which puts the time and tag
 * before the key=value fields.
 */
#include "shared/RelaunchLog.h"

#include "platform/BundleInfo.h"
#include "platform/FileSave.h"
#include "platform/LogAppend.h"
#include "platform/PathRoots.h"

#include <QFileInfo>

#include <algorithm>

RelaunchLog RelaunchLog::live()
{
    return at(fileURL());
}

RelaunchLog RelaunchLog::at(const QString& path)
{
    // The path is captured by value, so the returned log does not depend on the caller's string.
    return RelaunchLog{[path](const QString& text) { append(text, path, maxBytes, keepBytes); }};
}

RelaunchLog RelaunchLog::none()
{
    return RelaunchLog{[](const QString&) {}};
}

QString RelaunchLog::fileURL()
{
    return PathRoots::current().logs() + QStringLiteral("/fda-relaunch.log");
}

void RelaunchLog::append(const QString& line, const QString& path, qint64 maxBytes, qint64 keep)
{
    if (!FileSave::makeFolders(QFileInfo(path).absolutePath()))
        return;  // costs this one line
    const LogAppend::CutBack cutBack{maxBytes, [keep](const QByteArray& whole) {
                                         // Takes the last `keep` bytes, a negative number counting
                                         // as 0, then drops everything through the first line
                                         // break, because the cut may fall inside a line. With
                                         // keep 6, "one\ntwo\nsix\n" is cut to "o\nsix\n" and then
                                         // to "six\n". A tail without a break is kept as it is.
                                         QByteArray kept = whole.right(qsizetype(std::max<qint64>(keep, 0)));
                                         const qsizetype firstBreak = kept.indexOf('\n');
                                         if (firstBreak >= 0)
                                             kept.remove(0, firstBreak + 1);
                                         return kept;
                                     }};
    // Under the file's lock: a line another process appends meanwhile waits for the cut-back
    // and goes to the new file. A failure costs at most this line.
    LogAppend::append(path, line.toUtf8() + '\n', cutBack);
}

QString RelaunchLog::line(const QDateTime& at, const QString& tag, const QList<Field>& fields)
{
    QString text = at.toUTC().toString(Qt::ISODate) + u' ' + tag;
    for (const auto& [key, value] : fields) {
        QString flat = value;
        // A line feed inside a value would split the record in two. Spaces and equals signs are
        // left alone, so a value may contain them.
        flat.replace(u'\n', u' ');
        text += u' ' + key + u'=' + flat;
    }
    return text;
}

QString RelaunchLog::relaunchScheduled(bool ok, std::optional<int> watcherExit, const std::optional<QString>& error,
                                       const QDateTime& at)
{
    QList<Field> fields{
        {QStringLiteral("ok"), boolText(ok)},
        {QStringLiteral("watcher_exit"), watcherExit ? QString::number(*watcherExit) : QStringLiteral("nil")},
    };
    // The error comes last and is left out when absent, unlike watcher_exit, which is then written
    // as "nil".
    if (error)
        fields.append({QStringLiteral("error"), *error});
    return line(at, QStringLiteral("relaunch_scheduled"), fields);
}

QString RelaunchLog::appVersion(const BundleInfo& bundle)
{
    // Version 1.2 with build 34 gives "1.2(34)"; a value the bundle does not supply becomes "?".
    const QString version = bundle.string(BundleInfo::shortVersionKey).value_or(QStringLiteral("?"));
    const QString build = bundle.string(BundleInfo::buildVersionKey).value_or(QStringLiteral("?"));
    return version + u'(' + build + u')';
}
