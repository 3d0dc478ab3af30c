#pragma once

#include "shared/JsonCoding.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

#include <optional>

// One signature rule that matched a file. Stored as JSON by the signature cache:
// {"namespace", "identifier"} always, "family" and "description" only when present.
struct SignatureMatch {
    // The rule set: "apple" (XProtect), "apple_scripts" (Apple's script rules) or
    // "brimvel" (our own). Written "namespace" in JSON.
    QString ruleNamespace;
    QString identifier;                  // the rule's name
    std::optional<QString> family;       // malware family from the rule's metadata
    std::optional<QString> description;  // the rule's description from its metadata

    // The name shown for the match: "Apple XProtect: " and the description (or the
    // identifier without a leading "XProtect_") for Apple's rules; otherwise the family
    // (or the identifier) followed by " stealer (Brimvel)".
    QString displayName() const;

    bool operator==(const SignatureMatch&) const = default;
};

size_t qHash(const SignatureMatch& match, size_t seed = 0) noexcept;

QJsonObject toJson(const SignatureMatch& match);
// Needs "namespace" and "identifier" as texts; "family" and "description" may be
// missing or null; other keys are ignored.
template <>
std::optional<SignatureMatch> fromJson<SignatureMatch>(const QJsonObject& object);
