#pragma once

#include "shared/ProtectionLevel.h"
#include "shared/ProtectionRule.h"
#include "shared/ProtectionSource.h"

#include <QList>
#include <QString>

// One protection finding. Its id is computed from its source and is what the trusted
// list, the notification identifiers ("protection-" + id) and focus requests refer
// to, so every producer gets it from here:
//
//   launch item      the property list's path
//   shell line       path + "#" + line number
//   crontab line     "crontab#" + line number
//   history command  "history:" + historyHash(path, text)
//   process          "process:" + processHash(commandLine)
//   file             fileID(path) = "file:" + SHA-256 hex of the path
//
// A history command keeps its id when it is run again, a process across restarts
// with the same command line, and a file follows its path, not its content. The
// source, rules, content hash and id are fixed at creation; the level may change.
class ProtectionFinding {
public:
    // An empty launch-item finding; for containers.
    ProtectionFinding();
    // Sorts the rules stably into rule order (dangerous d1 to d7 first, duplicates
    // kept) and sets the level: dangerous when any rule is d1 to d7, else suspicious,
    // also without rules.
    ProtectionFinding(ProtectionSource source, QList<ProtectionRule> rules, QString contentHash);

    const QString& id() const { return m_id; }
    const ProtectionSource& source() const { return m_source; }
    const QList<ProtectionRule>& rules() const { return m_rules; }
    // A fingerprint of the content that was judged; a finding is trusted only while its
    // id and content hash both equal those of a TrustedItem.
    const QString& contentHash() const { return m_contentHash; }
    ProtectionLevel level() const { return m_level; }
    void setLevel(ProtectionLevel level) { m_level = level; }

    static QString makeID(const ProtectionSource& source);
    // "file:" + H(path).
    static QString fileID(const QString& path);
    // H(path + "\n" + text), without prefix: the content hash of a history command.
    static QString historyHash(const QString& path, const QString& text);
    // H(commandLine), without prefix: the content hash of a process.
    static QString processHash(const QString& commandLine);
    // Here H(x) is the SHA-256 of the UTF-8 bytes of x as 64 lower-case hex digits.

    bool operator==(const ProtectionFinding&) const = default;

private:
    QString m_id;
    ProtectionSource m_source;
    QList<ProtectionRule> m_rules;
    QString m_contentHash;
    ProtectionLevel m_level = ProtectionLevel::suspicious;
};
