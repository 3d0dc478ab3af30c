/*
 * Turns the desktop's bookmark list into a map from local path to latest use, and answers lookups
 * from it. The function metadataReader returns loads that map through read, which fetches the
 * bytes and hands them to parse. A file that can't be read gives an empty map, so lookups then
 * simply carry no date.
 */
#include "clutter/RecentlyUsed.h"

#include "platform/PathRoots.h"
#include "platform/SafeFile.h"

#include <QUrl>
#include <QXmlStreamReader>

#include <memory>
#include <mutex>

namespace RecentlyUsed {

namespace {

constexpr qint64 kMaxBytes = 64 * 1024 * 1024;

std::optional<QDateTime> dateAttribute(const QXmlStreamAttributes& attributes, QLatin1StringView name)
{
    const QStringView text = attributes.value(name);
    if (text.isEmpty())
        return std::nullopt;
    QDateTime date = QDateTime::fromString(text.toString(), Qt::ISODateWithMs);
    if (!date.isValid())
        date = QDateTime::fromString(text.toString(), Qt::ISODate);
    // Epoch second zero and anything earlier count as no date, so 1970-01-01T00:00:00Z is dropped.
    if (!date.isValid() || date.toSecsSinceEpoch() <= 0)
        return std::nullopt;
    return date.toUTC();
}

void keepLatest(std::optional<QDateTime>& latest, const std::optional<QDateTime>& date)
{
    if (date && (!latest || *date > *latest))
        latest = date;
}

} // namespace

QString defaultFile()
{
    return PathRoots::current().dataHome() + QStringLiteral("/recently-used.xbel");
}

QHash<QString, QDateTime> parse(const QByteArray& xbel)
{
    QHash<QString, QDateTime> dates;
    QXmlStreamReader reader(xbel);
    QString path;  // the local file of the bookmark being read; empty outside one
    std::optional<QDateTime> latest;
    // Malformed XML also ends this loop. Dates are stored at a bookmark's end tag, so one cut off
    // midway adds nothing.
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // This is the local name, so a prefixed element such as bookmark:application matches
            // too.
            const QStringView name = reader.name();
            if (name == u"bookmark") {
                const QUrl url(reader.attributes().value(QLatin1StringView("href")).toString(), QUrl::StrictMode);
                // An empty path marks a bookmark to ignore: its application dates and end tag then
                // have no effect.
                path = url.isValid() && url.isLocalFile() ? url.toLocalFile() : QString();
                latest.reset();
                keepLatest(latest, dateAttribute(reader.attributes(), QLatin1StringView("visited")));
                keepLatest(latest, dateAttribute(reader.attributes(), QLatin1StringView("modified")));
            } else if (name == u"application" && !path.isEmpty()) {
                keepLatest(latest, dateAttribute(reader.attributes(), QLatin1StringView("modified")));
            }
        } else if (token == QXmlStreamReader::EndElement && reader.name() == u"bookmark") {
            if (!path.isEmpty() && latest) {
                // Two bookmarks may name one path; with dates of 3 May and 5 May, 5 May wins in
                // either order.
                const auto known = dates.constFind(path);
                if (known == dates.cend() || *known < *latest)
                    dates.insert(path, *latest);
            }
            path.clear();
            latest.reset();
        }
    }
    return dates;
}

QHash<QString, QDateTime> read(const QString& file)
{
    const std::optional<QByteArray> bytes = SafeFile::readWhole(file, kMaxBytes);
    if (!bytes)
        return {};
    return parse(*bytes);
}

std::function<ClutterMetadata(const QString& path)> metadataReader(const QString& file)
{
    struct Cache {
        std::once_flag once;
        QHash<QString, QDateTime> dates;
    };
    // A once_flag can't be copied, and copies of the returned function must share one load, hence
    // the shared pointer.
    auto cache = std::make_shared<Cache>();
    return [cache, file](const QString& path) {
        // Concurrent first callers wait here until the load ends. Afterwards the map is only read,
        // so lookups need no lock, but later changes to the file go unseen.
        std::call_once(cache->once, [&cache, &file] { cache->dates = read(file); });
        ClutterMetadata metadata;
        const auto found = cache->dates.constFind(path);
        if (found != cache->dates.cend())
            metadata.lastUsed = *found;
        return metadata;
    };
}

} // namespace RecentlyUsed
