#pragma once

#include <QLatin1StringView>
#include <QList>
#include <QMetaEnum>
#include <QString>
#include <QStringView>

#include <optional>

// The text form of an enumeration whose raw value is its case name, read from the
// enumeration's own meta data (Q_ENUM / Q_ENUM_NS), so the names are written once.
// Parsing is exact: letter case, blanks and qualified forms ("JunkBucket::safe") are
// all rejected.
namespace CaseName {

template <typename E>
QString of(E value)
{
    const char* key = QMetaEnum::fromType<E>().valueToKey(static_cast<int>(value));
    return key ? QString::fromLatin1(key) : QString();
}

template <typename E>
std::optional<E> parse(QStringView text)
{
    const QMetaEnum meta = QMetaEnum::fromType<E>();
    for (int index = 0; index < meta.keyCount(); ++index) {
        if (text == QLatin1StringView(meta.key(index)))
            return static_cast<E>(meta.value(index));
    }
    return std::nullopt;
}

// Every case, in declaration order.
template <typename E>
const QList<E>& allCases()
{
    static const QList<E> cases = [] {
        const QMetaEnum meta = QMetaEnum::fromType<E>();
        QList<E> list;
        list.reserve(meta.keyCount());
        for (int index = 0; index < meta.keyCount(); ++index)
            list.append(static_cast<E>(meta.value(index)));
        return list;
    }();
    return cases;
}

} // namespace CaseName
