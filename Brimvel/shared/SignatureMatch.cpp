/*
 * Gives a rule match its display name, its hash and its JSON form. toJson() and fromJson() share
 * the key constants, so what one writes the other reads back. Reading is strict about types: a
 * wrongly typed known field rejects the whole entry rather than yielding a partial match.
 */
#include "shared/SignatureMatch.h"

#include <QCoreApplication>
#include <QJsonValue>

namespace {

const QString namespaceKey = QStringLiteral("namespace");
const QString identifierKey = QStringLiteral("identifier");
const QString familyKey = QStringLiteral("family");
const QString descriptionKey = QStringLiteral("description");

// A required text; nothing when missing or not a text.
std::optional<QString> requiredText(const QJsonObject& object, const QString& key)
{
    // A missing key gives an undefined value, which is not a string either, so one test covers
    // both cases.
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// An optional text: absent when missing or null; a value of another type is damage
// and fails the whole entry (`ok` false).
std::optional<QString> optionalText(const QJsonObject& object, const QString& key, bool& ok)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString()) {
        // The flag is only ever cleared, never set, so one flag can serve several calls in a row.
        ok = false;
        return std::nullopt;
    }
    return value.toString();
}

} // namespace

QString SignatureMatch::displayName() const
{
    // Both Apple rule sets share one label; every other namespace takes the family wording below.
    if (ruleNamespace == QLatin1StringView("apple") || ruleNamespace == QLatin1StringView("apple_scripts")) {
        QString name;
        if (description) {
            name = *description;
        } else {
            name = identifier;
            // The prefix has nine characters, so XProtect_Sample without a description is shown as
            // "Apple XProtect: Sample".
            if (name.startsWith(QLatin1StringView("XProtect_")))
                name.remove(0, 9);
        }
        return QCoreApplication::translate("SignatureMatch", "Apple XProtect: %1").arg(name);
    }
    return QCoreApplication::translate("SignatureMatch", "%1 stealer (Brimvel)").arg(family.value_or(identifier));
}

size_t qHash(const SignatureMatch& match, size_t seed) noexcept
{
    // Covers the same four fields as operator==, so equal matches hash alike. Presence is hashed
    // beside the value because an absent text and an empty one are unequal, though value_or()
    // gives an empty string for both.
    return qHashMulti(seed, match.ruleNamespace, match.identifier, match.family.has_value(),
                      match.family.value_or(QString()), match.description.has_value(),
                      match.description.value_or(QString()));
}

QJsonObject toJson(const SignatureMatch& match)
{
    QJsonObject object{{namespaceKey, match.ruleNamespace}, {identifierKey, match.identifier}};
    // An absent field is left out rather than written as empty text, so reading restores it as
    // absent.
    if (match.family)
        object.insert(familyKey, *match.family);
    if (match.description)
        object.insert(descriptionKey, *match.description);
    return object;
}

template <>
std::optional<SignatureMatch> fromJson<SignatureMatch>(const QJsonObject& object)
{
    const std::optional<QString> ruleNamespace = requiredText(object, namespaceKey);
    const std::optional<QString> identifier = requiredText(object, identifierKey);
    if (!ruleNamespace || !identifier)
        return std::nullopt;
    bool ok = true;
    SignatureMatch match{*ruleNamespace, *identifier, optionalText(object, familyKey, ok),
                         optionalText(object, descriptionKey, ok)};
    // Nothing in an optional field can mean absent or damaged; only the flag, checked after both
    // reads, tells them apart.
    if (!ok)
        return std::nullopt;
    return match;
}
