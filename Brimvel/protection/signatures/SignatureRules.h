#pragma once

#include "protection/signatures/YaraEngine.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

// One rule file and the namespace its rules are compiled and reported under.
struct RuleSource {
    QString ruleNamespace;  // "brimvel", "apple" or "apple_scripts"
    QString path;

    bool operator==(const RuleSource&) const = default;
};

// The compiled signature rules in use.
struct CompiledRules {
    QString url;  // the compiled rules file
    // The rules key: SHA-256 (64 lower-case hex digits) over every rule file's digest
    // with its namespace, and the helper's version.
    QString key;
    // Present exactly when one of Apple's files is compiled in: the XProtect version, empty
    // when the bundle does not say it.
    std::optional<QString> appleVersion;
    // Present exactly when our own file is compiled in: its version, empty without one.
    std::optional<QString> brimvelVersion;
    QStringList failed;                     // namespaces left out because they did not compile; sorted

    bool operator==(const CompiledRules&) const = default;
};

// Gathers Apple's rule files and our own, keys them, and compiles them with the helper
// into one compiled rules file. A file that does not compile is left out and named in
// `failed` instead of stopping signature scanning.
//
// Every preparation reads each rule file once: the key is computed from those bytes and
// the helper compiles a private copy of the same bytes, so a file changed in between
// can never be compiled under the old key.
class SignatureRules {
public:
    static constexpr double compileTimeLimit = 300;

    SignatureRules(QString appleRoot, std::optional<QString> brimvelSource, QString output, YaraEngine engine);

    // The existing rule files, in the order brimvel, apple, apple_scripts.
    QList<RuleSource> sources() const;
    // The rules key for the files as they are now and the version text; nothing when
    // there is no rule file or one cannot be read.
    std::optional<QString> key(const QString& toolVersion) const;
    // The rules to use from now on, given the rules held; nothing when signature rules
    // are not available. Never fails otherwise.
    QCoro::Task<std::optional<CompiledRules>> prepare(std::optional<CompiledRules> current) const;

    const QString& output() const { return m_output; }

private:
    struct Snapshot {
        RuleSource source;
        QByteArray bytes;
        QString copyPath;  // where the private copy for the helper lies
    };
    static std::optional<QString> keyOf(const QList<Snapshot>& snapshots, const QString& toolVersion);
    std::optional<QList<Snapshot>> readSources() const;
    QCoro::Task<bool> compile(QList<Snapshot> list, bool keep) const;
    std::optional<QString> appleVersion() const;
    static std::optional<QString> brimvelVersion(const QByteArray& bytes);

    QString m_appleRoot;
    std::optional<QString> m_brimvelSource;
    QString m_output;
    YaraEngine m_engine;
};
