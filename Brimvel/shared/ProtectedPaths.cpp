#include "shared/ProtectedPaths.h"

#include "platform/PathResolution.h"
#include "platform/PathRoots.h"
#include "platform/UserDefaults.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <iterator>
#include <optional>

namespace ProtectedPaths {

namespace {

// The bytes of U+FEFF, which decoding drops where they begin a text.
constexpr QByteArrayView kByteOrderMark("\xEF\xBB\xBF");

// The path a text stands for, or nothing when it is none.
std::optional<QString> pathOf(const QString& text, const QString& home)
{
    return PathResolution::fromText(text, home);
}

// How an element that is no path is named to the user: a text as itself, anything else
// as the settings file writes it.
QString written(const QVariant& element)
{
    if (element.typeId() == QMetaType::QString)
        return element.toString();
    if (!element.isValid())
        return QStringLiteral("null");
    const QJsonValue value = QJsonValue::fromVariant(element);
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

QVariantList elementsOf(const QVariant& stored)
{
    if (stored.typeId() == QMetaType::QStringList) {
        QVariantList elements;
        for (const QString& text : stored.toStringList())
            elements.append(text);
        return elements;
    }
    if (stored.typeId() == QMetaType::QVariantList)
        return stored.toList();
    if (stored.isValid())
        return QVariantList{stored};
    return {};
}

} // namespace

Stored read(const QVariant& stored, const QString& home)
{
    Stored result;
    for (const QVariant& element : elementsOf(stored)) {
        const std::optional<QString> path =
            element.typeId() == QMetaType::QString ? pathOf(element.toString(), home) : std::nullopt;
        if (path)
            result.paths.append(*path);
        else
            result.unusable.append(written(element));
    }
    return result;
}

Stored read(const UserDefaults& defaults)
{
    return read(defaults.object(UserDefaults::protectedListKey), PathRoots::current().home);
}

QVariant storedFor(const QStringList& paths, const QVariant& now, const QString& home)
{
    QVariantList elements;
    QStringList remaining = paths;  // each taken once, duplicates as many times as given
    bool onlyTexts = true;
    for (const QVariant& element : elementsOf(now)) {
        const std::optional<QString> path =
            element.typeId() == QMetaType::QString ? pathOf(element.toString(), home) : std::nullopt;
        if (path && !remaining.removeOne(*path))
            continue;
        onlyTexts = onlyTexts && element.typeId() == QMetaType::QString;
        elements.append(element);
    }
    for (const QString& path : remaining)
        elements.append(path);
    if (!onlyTexts)
        return elements;
    QStringList texts;
    for (const QVariant& element : elements)
        texts.append(element.toString());
    return texts;
}

bool isProtected(QStringView path, const QStringList& entries)
{
    for (const QString& entry : entries) {
        if (path == entry)
            return true;
        if (path.size() > entry.size() && path.startsWith(entry) && path.at(entry.size()) == u'/')
            return true;
    }
    return false;
}

bool hasTextPrefix(QStringView path, const QStringList& entries)
{
    for (const QString& entry : entries) {
        if (path.startsWith(entry))
            return true;
    }
    return false;
}

TextPrefixes::TextPrefixes(const QStringList& entries) : m_all(entries)
{
    for (const QString& entry : entries) {
        // Its bytes begin a path's exactly where it begins the path's text, unless it holds
        // U+FFFD (the text of any byte that is not UTF-8) or its bytes do not decode to it
        // (a lone surrogate; U+FEFF first, which decoding drops).
        const QByteArray bytes = QFile::encodeName(entry);
        if (!entry.contains(QChar::ReplacementCharacter) && QFile::decodeName(bytes) == entry)
            m_bytes.append(bytes);
        else
            m_texts.append(entry);
    }
    // Sorted, without the entries that begin with another (which matches wherever they
    // would): of the rest at most one begins a path, the last that sorts before it.
    std::sort(m_bytes.begin(), m_bytes.end());
    QList<QByteArray> shortest;
    for (const QByteArray& entry : std::as_const(m_bytes)) {
        if (shortest.isEmpty() || !entry.startsWith(shortest.constLast()))
            shortest.append(entry);
    }
    m_bytes = std::move(shortest);
}

bool TextPrefixes::matches(QByteArrayView path) const
{
    if (path.startsWith(kByteOrderMark))
        return hasTextPrefix(QFile::decodeName(path.toByteArray()), m_all);
    const auto after = std::upper_bound(m_bytes.cbegin(), m_bytes.cend(), path,
                                        [](QByteArrayView bytes, const QByteArray& entry) { return bytes < entry; });
    if (after != m_bytes.cbegin() && path.startsWith(*std::prev(after)))
        return true;
    return !m_texts.isEmpty() && hasTextPrefix(QFile::decodeName(path.toByteArray()), m_texts);
}

bool TextPrefixes::mayMatchIn(QByteArrayView folder) const
{
    if (!m_texts.isEmpty() || folder.startsWith(kByteOrderMark))
        return true;
    const QByteArray prefix = folder.toByteArray() + '/';
    // The entries that begin with it follow one another from the first that sorts after it.
    const auto first = std::lower_bound(m_bytes.cbegin(), m_bytes.cend(), prefix);
    return first != m_bytes.cend() && first->startsWith(prefix);
}

} // namespace ProtectedPaths
