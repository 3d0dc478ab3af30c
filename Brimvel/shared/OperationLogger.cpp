#include "shared/OperationLogger.h"

#include "platform/FileSave.h"
#include "platform/LogAppend.h"
#include "platform/PathRoots.h"
#include "shared/ByteCount.h"
#include "shared/DisplayText.h"

#include <QStringEncoder>

#include <algorithm>
#include <limits>

namespace {

// A line of the log is one line: line breaks inside outside text (an application's
// name, an error description) must not start a line of their own.
QString oneLine(QString text)
{
    for (QChar& character : text) {
        if (character == u'\n' || character == u'\r' || character == QChar(0x2028) || character == QChar(0x2029))
            character = u' ';
    }
    return text;
}

} // namespace

OperationLogger::OperationLogger() : OperationLogger(Deps{}) {}

OperationLogger::OperationLogger(Deps deps)
    : m_directory(deps.logDirectory.isEmpty() ? PathRoots::current().logs() : std::move(deps.logDirectory)),
      m_now(deps.now ? std::move(deps.now) : [] { return QDateTime::currentDateTimeUtc(); }),
      m_timeZone(deps.timeZone.isValid() ? deps.timeZone : QTimeZone::systemTimeZone())
{
}

OperationLogger& OperationLogger::shared()
{
    static OperationLogger* logger = [] {
        auto* made = new OperationLogger;
        static_cast<void>(FileSave::makeFolders(made->logDirectory()));
        return made;
    }();
    return *logger;
}

UserDefaults::SortedNotice OperationLogger::settingsNotice()
{
    return [](const QString& sentence, UserDefaults::About about) {
        shared().log(QStringLiteral("Settings"),
                     about == UserDefaults::About::saving ? QStringLiteral("Save settings")
                                                          : QStringLiteral("Read settings"),
                     0, 0, QStringLiteral("Failed: ") + sentence);
    };
}

QString OperationLogger::timestamp(const QDateTime& time) const
{
    // The format overload of toString() always writes with the C locale.
    return time.toTimeZone(m_timeZone).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString OperationLogger::fileFor(const QDateTime& time) const
{
    return m_directory + QStringLiteral("/brimvel-") + time.toTimeZone(m_timeZone).toString(QStringLiteral("yyyy-MM-dd"))
           + QStringLiteral(".log");
}

QString OperationLogger::logFileURL() const
{
    return fileFor(m_now());
}

void OperationLogger::log(const QString& category, const QString& action, quint64 count, quint64 bytes,
                          const QString& result)
{
    const QDateTime now = m_now();
    const QString line = u'[' + timestamp(now) + QStringLiteral("] ") + entryText(category, action, count, bytes, result)
                         + u'\n';
    append(line, now);
}

QString OperationLogger::entryText(const QString& category, const QString& action, quint64 count, quint64 bytes,
                                   const QString& result)
{
    // A count beyond the signed range (never met in practice) is written as its largest value.
    const qint64 shown = qint64(std::min<quint64>(count, quint64(std::numeric_limits<qint64>::max())));
    const QString items = DisplayText::counted(shown, QStringLiteral("%1 item"), QStringLiteral("%1 items"));
    return u'[' + oneLine(category) + QStringLiteral("] ") + oneLine(action) + u' ' + items + QStringLiteral(" (")
           + ByteCount::fileStyle(bytes) + QStringLiteral(") \u2014 ") + oneLine(result);
}

void OperationLogger::appendToLogFile(const QString& text)
{
    append(text, m_now());
}

void OperationLogger::append(const QString& text, const QDateTime& time)
{
    QStringEncoder encoder(QStringEncoder::Utf8);
    const QByteArray bytes = encoder.encode(text);
    if (encoder.hasError() || bytes.isEmpty())
        return;

    // By the folder's own bytes (a home whose name is not UTF-8); made when missing.
    static_cast<void>(FileSave::makeFolders(m_directory));

    // The whole line in one write, under the file's lock; a line that does not fit (a full
    // disk) is taken back whole, so the next one never joins a part of it.
    LogAppend::append(fileFor(time), bytes);
}
