/*
 * Runs the external scanner over lists of paths and sorts every path by what came of it. scan()
 * sets aside paths it cannot hand over and sends the rest on in batches; scanBatch() writes a
 * batch to the tool's standard input, reads matches and digests from its standard output, then
 * files the unmatched paths by exit status. A run that ends without a status is repeated on
 * smaller parts of its batch. One ScanOutcome is passed by reference through all these calls,
 * which are awaited one after another, so no two write to it at once.
 */
#include "protection/signatures/YaraEngine.h"

#include "platform/PathBytes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace {

bool hasLineBreak(const QString& path)
{
    // The tool gets one path per line, so a path holding a line break would reach it as two other
    // paths.
    return path.contains(u'\n') || path.contains(u'\r');
}

// The path a line reports on: the bytes of "path_base64" when the helper gives them (a
// name that is not UTF-8), else the text of "path"; as text that carries the bytes.
std::optional<QString> reportedPath(const QJsonObject& object)
{
    const QJsonValue encoded = object.value(QStringLiteral("path_base64"));
    if (encoded.isString()) {
        // Malformed base64 drops the whole line instead of falling back to "path", whose text may
        // not carry the name's real bytes.
        const auto decoded =
            QByteArray::fromBase64Encoding(encoded.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return PathBytes::text(*decoded);
    }
    const QJsonValue path = object.value(QStringLiteral("path"));
    if (!path.isString())
        return std::nullopt;
    return path.toString();
}

// The JSON objects of the output, one per non-empty line, skipping anything else.
template <typename Visit>
void forEachObject(const QByteArray& output, Visit&& visit)
{
    for (const QByteArray& line : output.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        // A last line cut short when a run dies fails to parse and is skipped, while the complete
        // lines before it still count.
        if (error.error != QJsonParseError::NoError || !document.isObject())
            continue;
        const QJsonObject object = document.object();
        if (object.isEmpty())
            continue;
        const std::optional<QString> path = reportedPath(object);
        if (!path)
            continue;
        visit(*path, object);
    }
}

} // namespace

YaraEngine::YaraEngine(QString tool, std::shared_ptr<ToolRunning> runner)
    : m_tool(std::move(tool)), m_runner(std::move(runner))
{
}

QCoro::Task<std::optional<QString>> YaraEngine::version() const
{
    // Copied into the coroutine before it suspends, so the wait does not depend on this engine
    // staying alive.
    const std::shared_ptr<ToolRunning> runner = m_runner;
    const QString tool = m_tool;
    const QStringList arguments{QStringLiteral("--version")};
    const ToolResult result = co_await runner->run(tool, arguments, QByteArray(), versionTimeLimit);
    if (!result.status || *result.status != 0)
        co_return std::nullopt;
    const QString text = QString::fromUtf8(result.stdout).trimmed();
    if (text.isEmpty())
        co_return std::nullopt;
    co_return text;
}

QStringList YaraEngine::scanArguments(const QString& rules)
{
    // The output has to suit parse() and digests(): one JSON object per line, with a namespace for
    // each rule, since parse() drops a rule without one. The closing "-" takes the path list from
    // standard input, where scanBatch() writes it.
    return {QStringLiteral("scan"), QStringLiteral("-C"), QStringLiteral("-m"),     QStringLiteral("-e"),
            QStringLiteral("-o"),   QStringLiteral("ndjson"), QStringLiteral("-a"), QStringLiteral("10"),
            QStringLiteral("-z"),   QStringLiteral("104857600"), QStringLiteral("-p"), QStringLiteral("2"),
            QStringLiteral("--scan-list"), rules, QStringLiteral("-")};
}

QCoro::Task<ScanOutcome> YaraEngine::scan(QStringList paths, QString rules) const
{
    const YaraEngine self = *this;  // the coroutine keeps its own copy
    ScanOutcome outcome;
    QStringList remaining;
    for (const QString& path : paths) {
        if (hasLineBreak(path))
            outcome.unscannable.append(path);
        else
            remaining.append(path);
    }
    // With 1200 paths the runs take 500, 500 and 200; mid() stops at the end of the list.
    for (qsizetype start = 0; start < remaining.size(); start += batchSize)
        co_await self.scanBatch(remaining.mid(start, batchSize), rules, outcome);
    co_return outcome;
}

// Adds the results of one run to the outcome, calling itself for parts of the batch when the run
// ends without a status. The reference stays valid because each caller awaits the call before its
// own frame ends.
QCoro::Task<> YaraEngine::scanBatch(QStringList batch, QString rules, ScanOutcome& outcome) const
{
    const YaraEngine self = *this;
    // One path per line, each as the bytes it carries.
    QByteArray input;
    for (const QString& path : batch) {
        if (!input.isEmpty())
            input += '\n';
        input += PathBytes::bytes(path);
    }
    const ToolResult result = co_await self.m_runner->run(self.m_tool, scanArguments(rules), input, scanTimeLimit);

    // Read before the exit status is looked at, so matches reported by a run that then broke off
    // are kept.
    const QHash<QString, QList<SignatureMatch>> found = parse(result.stdout);
    for (auto it = found.cbegin(); it != found.cend(); ++it)
        outcome.matches[it.key()].append(it.value());
    const QHash<QString, QString> sums = digests(result.stdout);
    for (auto it = sums.cbegin(); it != sums.cend(); ++it)
        outcome.digests.insert(it.key(), it.value());

    QStringList unmatched;
    for (const QString& path : batch) {
        // Compares path text exactly, so reportedPath() must give back the same text that went in.
        if (!found.contains(path))
            unmatched.append(path);
    }

    if (!result.status) {
        if (batch.size() == 1) {
            // A single path cannot be split further, so it is given up here, unless its match was
            // reported before the run ended; then the list is empty.
            outcome.unscannable.append(unmatched);
            co_return;
        }
        if (unmatched.isEmpty())
            co_return;
        // Seven unmatched paths are split into 4 and 3. A half is always smaller than a batch of
        // two or more, so the recursion ends: a path that breaks every run is cornered from 500
        // through 250, 125, 63, 32, 16, 8, 4 and 2 down to 1.
        const qsizetype firstHalf = (unmatched.size() + 1) / 2;
        co_await self.scanBatch(unmatched.mid(0, firstHalf), rules, outcome);
        co_await self.scanBatch(unmatched.mid(firstHalf), rules, outcome);
        co_return;
    }
    if (*result.status == 0) {
        // Unmatched paths that no error line names enter no list, which is how the outcome says
        // scanned without a match.
        const auto [failed, timedOut] = fileErrors(result.stderr, unmatched);
        outcome.unscannable.append(timedOut);
        outcome.failed.append(failed);
        co_return;
    }
    outcome.runFailed.append(unmatched);
}

QHash<QString, QList<SignatureMatch>> YaraEngine::parse(const QByteArray& output)
{
    QHash<QString, QList<SignatureMatch>> result;
    forEachObject(output, [&](const QString& path, const QJsonObject& object) {
        const QJsonValue rulesValue = object.value(QStringLiteral("rules"));
        if (!rulesValue.isArray())
            return;
        const QJsonArray rules = rulesValue.toArray();
        if (rules.isEmpty())
            return;
        for (const QJsonValue& rule : rules) {
            // One entry that is not an object discards the whole line, whereas an object lacking
            // its identifier or namespace is only skipped itself below.
            if (!rule.isObject())
                return;
        }
        for (const QJsonValue& ruleValue : rules) {
            const QJsonObject rule = ruleValue.toObject();
            if (rule.isEmpty())
                continue;
            const QJsonValue identifier = rule.value(QStringLiteral("identifier"));
            const QJsonValue ruleNamespace = rule.value(QStringLiteral("namespace"));
            if (!identifier.isString() || !ruleNamespace.isString())
                continue;
            std::optional<QString> family;
            std::optional<QString> description;
            const QJsonValue meta = rule.value(QStringLiteral("meta"));
            if (meta.isArray()) {
                const QJsonArray pairs = meta.toArray();
                bool shaped = true;
                for (const QJsonValue& pair : pairs)
                    shaped = shaped && pair.isArray();
                // Badly shaped metadata costs the match its family and description, not the match
                // itself. Within good metadata the first string value of each key wins.
                if (shaped) {
                    for (const QJsonValue& pairValue : pairs) {
                        const QJsonArray pair = pairValue.toArray();
                        if (pair.size() != 2 || !pair.at(0).isString() || !pair.at(1).isString())
                            continue;
                        const QString key = pair.at(0).toString();
                        if (key == QLatin1String("family") && !family)
                            family = pair.at(1).toString();
                        else if (key == QLatin1String("description") && !description)
                            description = pair.at(1).toString();
                    }
                }
            }
            // The path's entry is created only here, so a path whose rules were all skipped counts
            // as unmatched in scanBatch().
            result[path].append(SignatureMatch{ruleNamespace.toString(), identifier.toString(), family, description});
        }
    });
    return result;
}

QHash<QString, QString> YaraEngine::digests(const QByteArray& output)
{
    QHash<QString, QString> result;
    forEachObject(output, [&](const QString& path, const QJsonObject& object) {
        const QJsonValue digest = object.value(QStringLiteral("sha256"));
        if (!digest.isString())
            return;
        const QString text = digest.toString();
        if (text.size() != 64)
            return;
        // Only lowercase hex digits pass; a digest in capitals is ignored like a missing one.
        for (const QChar c : text) {
            if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
                return;
        }
        result.insert(path, text);
    });
    return result;
}

std::pair<QStringList, QStringList> YaraEngine::fileErrors(const QByteArray& errors, const QStringList& paths)
{
    // Compared as bytes: a path is named in the helper's error lines as its own bytes.
    QList<QByteArray> lines;
    for (const QByteArray& line : errors.split('\n')) {
        if (line.startsWith("error:"))
            lines.append(line);
    }
    if (lines.isEmpty() || paths.isEmpty())
        return {};
    QStringList failed;
    QStringList timedOut;
    for (const QString& path : paths) {
        const QByteArray bytes = PathBytes::bytes(path);
        QByteArray escaped = bytes;
        // Backslashes are doubled first; the other way round, those added before quotes would be
        // doubled too. The name a"b\c becomes a\"b\\c.
        escaped.replace('\\', "\\\\");
        escaped.replace('"', "\\\"");
        const QByteArray quoted = '"' + escaped + '"';
        const QByteArray backticked = '`' + bytes + '`';
        bool named = false;
        bool timeout = false;
        for (const QByteArray& line : lines) {
            // The enclosing marks are part of the search, so /a/b is not found in a line that
            // names /a/bc.
            if (line.contains(backticked) || line.contains(quoted)) {
                named = true;
                // One time-out line is enough to put the path in timedOut, even if other error
                // lines name it, so it never lands in both lists.
                timeout = timeout || line.endsWith(": timeout");
            }
        }
        if (!named)
            continue;
        (timeout ? timedOut : failed).append(path);
    }
    return {failed, timedOut};
}
