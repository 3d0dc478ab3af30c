#include "platform/PropertyList.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QTimeZone>
#include <QXmlStreamReader>

#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

namespace {

struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistHandle = std::unique_ptr<void, PlistDeleter>;

// Seconds from 1970-01-01 to 2001-01-01, the epoch of property-list dates.
constexpr qint64 referenceDateOffset = 978307200;

std::optional<QVariant> convert(plist_t node, int depth)
{
    if (depth > PropertyList::maxDepth)
        return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return QVariant(value != 0);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // Binary and XML integers are signed 64-bit numbers stored in this field.
        return QVariant(static_cast<qint64>(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return QVariant(value);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        if (!text)
            return QVariant(QString());
        return QVariant(QString::fromUtf8(text, qsizetype(length)));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        return QVariant(bytes ? QByteArray(bytes, qsizetype(length)) : QByteArray());
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        const qint64 ms = (referenceDateOffset + qint64(seconds)) * 1000 + microseconds / 1000;
        return QVariant(QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()));
    }
    case PLIST_UID: {
        uint64_t value = 0;
        plist_get_uid_val(node, &value);
        return QVariant(quint64(value));
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t count = plist_array_get_size(node);
        list.reserve(count);
        for (uint32_t index = 0; index < count; ++index) {
            std::optional<QVariant> element = convert(plist_array_get_item(node, index), depth + 1);
            if (!element)
                return std::nullopt;
            list.append(std::move(*element));
        }
        return QVariant(list);
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        if (!iterator)
            return QVariant(map);
        std::optional<QVariant> result;
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iterator, &key, &value);
            if (!key || !value) {
                std::free(key);
                result = QVariant(map);
                break;
            }
            const QString name = QString::fromUtf8(key);
            std::free(key);
            std::optional<QVariant> element = convert(value, depth + 1);
            if (!element)
                break;
            map.insert(name, std::move(*element));
        }
        std::free(iterator);
        return result;
    }
    case PLIST_NONE:
        break;
    }
    return std::nullopt;
}

// The nesting depth and the size of an XML property list are bounded before the library
// builds its tree, with a real XML reader, so that no tag, attribute, comment or CDATA
// trick can hide an open element. A document the reader finds malformed before its top
// element has closed is not read at all.
bool xmlWithinLimits(const QByteArray& data)
{
    // The plist element, maxDepth + 1 nested containers and a value inside the deepest.
    constexpr int limit = PropertyList::maxDepth + 3;
    QXmlStreamReader reader(data);
    int depth = 0;
    quint64 elements = 0;
    bool closedTop = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > limit || ++elements > PropertyList::maxObjects)
                return false;
            break;
        case QXmlStreamReader::EndElement:
            if (--depth == 0)
                closedTop = true;
            break;
        case QXmlStreamReader::Invalid:
            // Trailing bytes after the top element are the library's business.
            return closedTop;
        default:
            break;
        }
    }
    return !reader.hasError() || closedTop;
}

// The library walks a binary property list recursively and has no depth limit of its
// own, so nesting (and reference cycles, which nest without end) is measured here
// first, without recursion deeper than maxDepth and visiting each object once.
class BinaryNesting {
public:
    explicit BinaryNesting(const QByteArray& data) : m_data(data) {}

    bool withinLimit()
    {
        constexpr qsizetype headerSize = 8;
        constexpr qsizetype trailerSize = 32;
        const qsizetype size = m_data.size();
        if (size < headerSize + trailerSize)
            return false;
        const qsizetype trailer = size - trailerSize;
        m_offsetSize = quint8(m_data.at(trailer + 6));
        m_refSize = quint8(m_data.at(trailer + 7));
        const quint64 objects = readUnsigned(trailer + 8, 8);
        const quint64 top = readUnsigned(trailer + 16, 8);
        const quint64 table = readUnsigned(trailer + 24, 8);
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8)
            return false;
        if (objects == 0 || objects > quint64(size) || top >= objects)
            return false;
        if (table < quint64(headerSize) || table > quint64(trailer)
            || (quint64(trailer) - table) / m_offsetSize < objects)
            return false;
        m_table = qsizetype(table);
        m_objectCount = objects;
        m_height.assign(size_t(objects), notVisited);
        m_expanded.assign(size_t(objects), 0);
        return height(top, 0) >= 0 && m_expanded[size_t(top)] <= PropertyList::maxObjects;
    }

private:
    static constexpr int notVisited = -2;
    static constexpr int inProgress = -1;

    quint64 readUnsigned(qsizetype at, int width) const
    {
        quint64 value = 0;
        for (int index = 0; index < width; ++index)
            value = (value << 8) | quint8(m_data.at(at + index));
        return value;
    }

    bool inBounds(qsizetype at, qsizetype length) const
    {
        return at >= 0 && length >= 0 && at <= m_table && length <= m_table - at;
    }

    // The nesting height of an object (0 for a scalar), or -1 when it is too deep,
    // malformed, or part of a cycle.
    int height(quint64 object, int depth)
    {
        if (object >= m_objectCount || depth > PropertyList::maxDepth)
            return -1;
        int& known = m_height[size_t(object)];
        if (known == inProgress)
            return -1;
        if (known != notVisited)
            return known;
        known = inProgress;

        const qsizetype offset = qsizetype(readUnsigned(m_table + qsizetype(object) * m_offsetSize, m_offsetSize));
        if (!inBounds(offset, 1))
            return -1;
        const quint8 marker = quint8(m_data.at(offset));
        const quint8 kind = marker >> 4;
        const bool container = kind == 0xA || kind == 0xC || kind == 0xD;
        if (!container) {
            m_height[size_t(object)] = 0;
            m_expanded[size_t(object)] = 1;
            return 0;
        }
        qsizetype at = offset + 1;
        quint64 count = marker & 0x0F;
        if (count == 0x0F) {
            if (!inBounds(at, 1))
                return -1;
            const quint8 intMarker = quint8(m_data.at(at));
            const int width = 1 << (intMarker & 0x0F);
            if ((intMarker >> 4) != 0x1 || width > 8 || !inBounds(at + 1, width))
                return -1;
            count = readUnsigned(at + 1, width);
            at += 1 + width;
        }
        const quint64 references = kind == 0xD ? count * 2 : count;
        // Every reference takes at least a byte, so a count past the data's size is a lie;
        // a reference may repeat (a writer stores equal values once), so the count is not
        // bounded by the number of objects.
        if (count > quint64(m_table) || !inBounds(at, qsizetype(references) * m_refSize))
            return -1;
        int deepest = 0;
        // The objects this one stands for once the library has copied every shared
        // reference, counted up to just past the limit.
        quint64 expanded = 1;
        for (quint64 index = 0; index < references; ++index) {
            const quint64 childObject = readUnsigned(at + qsizetype(index) * m_refSize, m_refSize);
            const int child = height(childObject, depth + 1);
            if (child < 0)
                return -1;
            deepest = std::max(deepest, child + 1);
            expanded = std::min(expanded + m_expanded[size_t(childObject)], PropertyList::maxObjects + 1);
        }
        if (deepest > PropertyList::maxDepth || expanded > PropertyList::maxObjects)
            return -1;
        m_height[size_t(object)] = deepest;
        m_expanded[size_t(object)] = expanded;
        return deepest;
    }

    const QByteArray& m_data;
    int m_offsetSize = 0;
    int m_refSize = 0;
    qsizetype m_table = 0;
    quint64 m_objectCount = 0;
    std::vector<int> m_height;
    std::vector<quint64> m_expanded;
};

} // namespace

namespace PropertyList {

std::optional<QVariant> parse(const QByteArray& data)
{
    if (data.isEmpty() || data.size() > qsizetype(std::numeric_limits<uint32_t>::max()))
        return std::nullopt;
    const auto length = uint32_t(data.size());
    const bool binary = plist_is_binary(data.constData(), length) != 0;
    if (binary ? !BinaryNesting(data).withinLimit() : !xmlWithinLimits(data))
        return std::nullopt;

    plist_t root = nullptr;
    if (binary)
        plist_from_bin(data.constData(), length, &root);
    else
        plist_from_xml(data.constData(), length, &root);
    if (!root)
        return std::nullopt;
    const PlistHandle handle(root);
    return convert(root, 0);
}

} // namespace PropertyList
