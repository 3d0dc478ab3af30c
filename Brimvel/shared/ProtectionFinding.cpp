#include "shared/ProtectionFinding.h"

#include "platform/PathBytes.h"
#include "shared/Sha256.h"

#include <algorithm>

namespace {

struct IdOf {
    QString operator()(const ProtectionSource::LaunchItem& source) const { return source.item.plistPath; }
    QString operator()(const ProtectionSource::ShellLine& source) const
    {
        return source.path + u'#' + QString::number(source.line);
    }
    QString operator()(const ProtectionSource::CronLine& source) const
    {
        return QStringLiteral("crontab#") + QString::number(source.line);
    }
    QString operator()(const ProtectionSource::HistoryCommand& source) const
    {
        return QStringLiteral("history:") + ProtectionFinding::historyHash(source.path, source.text);
    }
    QString operator()(const ProtectionSource::Process& source) const
    {
        return QStringLiteral("process:") + ProtectionFinding::processHash(source.commandLine);
    }
    QString operator()(const ProtectionSource::File& source) const { return ProtectionFinding::fileID(source.path); }
};

} // namespace

ProtectionFinding::ProtectionFinding() : ProtectionFinding(ProtectionSource(), {}, QString()) {}

ProtectionFinding::ProtectionFinding(ProtectionSource source, QList<ProtectionRule> rules, QString contentHash)
    : m_id(makeID(source)),
      m_source(std::move(source)),
      m_rules(std::move(rules)),
      m_contentHash(std::move(contentHash))
{
    // The dangerous rules come first in the declaration order, so the plain order is
    // the rule order.
    std::stable_sort(m_rules.begin(), m_rules.end());
    const bool dangerous = std::any_of(m_rules.cbegin(), m_rules.cend(), ProtectionRuleInfo::isDangerous);
    m_level = dangerous ? ProtectionLevel::dangerous : ProtectionLevel::suspicious;
}

QString ProtectionFinding::makeID(const ProtectionSource& source)
{
    return std::visit(IdOf{}, source.value);
}

QString ProtectionFinding::fileID(const QString& path)
{
    // The bytes the path stands for (PathBytes): two names that are not UTF-8 never share
    // an id, and a UTF-8 path hashes its UTF-8 as ever.
    return QStringLiteral("file:") + Sha256::hex(PathBytes::bytes(path));
}

QString ProtectionFinding::historyHash(const QString& path, const QString& text)
{
    return Sha256::hexOfText(path + u'\n' + text);
}

QString ProtectionFinding::processHash(const QString& commandLine)
{
    return Sha256::hexOfText(commandLine);
}
