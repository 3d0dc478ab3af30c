#include "FixtureFiles.h"
#include "SmallDisk.h"
#include "shared/OperationLogger.h"
#include "shared/RelaunchLog.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

using namespace Qt::StringLiterals;

struct LogKind {
    const char* label;
    const char* file;  // the log's file in the folder given
    // Writes one line with the text through the log kept in the folder.
    std::function<void(const QString& folder, const QString& text)> write;
    // The line as the file holds it, its line feed included.
    std::function<QByteArray(const QString& text)> line;
};

void PrintTo(const LogKind& kind, std::ostream* out)
{
    *out << kind.label;
}

const QDateTime now = QDateTime(QDate(2026, 12, 14), QTime(13, 47, 6), QTimeZone::utc());

// The file's text for a failure message, each long run of "x" shortened.
std::string shown(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes).replace(QRegularExpression(u"x{20,}"_s), u"x…x"_s).toStdString();
}

const QList<LogKind> logKinds{
    LogKind{"OperationLog", "brimvel-2026-12-14.log",
            [](const QString& folder, const QString& text) {
                OperationLogger({folder, [] { return now; }, QTimeZone::utc()})
                    .log(u"Home"_s, text, 1, 0, u"Success"_s);
            },
            [](const QString& text) {
                return (u"[2026-12-14 13:47:06] [Home] "_s + text + u" 1 item (Zero KB) \u2014 Success\n"_s).toUtf8();
            }},
    LogKind{"RelaunchLog", "fda-relaunch.log",
            [](const QString& folder, const QString& text) {
                RelaunchLog::append(RelaunchLog::line(now, u"settings_opened"_s, {{u"note"_s, text}}),
                                    folder + u"/fda-relaunch.log"_s, RelaunchLog::maxBytes, RelaunchLog::keepBytes);
            },
            [](const QString& text) { return ("2026-12-14T13:47:06Z settings_opened note=" + text.toUtf8() + '\n'); }},
};

class LogLines : public testing::TestWithParam<LogKind> {};

// On a full disk a line that fits only in part is taken back whole: the next line, once
// there is room, starts a line of its own after the last whole one.
TEST_P(LogLines, ALineThatDoesNotFitIsTakenBackWhole)
{
    const LogKind& kind = GetParam();
    SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    const QString path = disk.filePath(QString::fromLatin1(kind.file));
    kind.write(disk.path(), u"first"_s);
    ASSERT_TRUE(disk.fill());
    // The file's last page still has room for part of a long line (a tmpfs gives a file
    // whole pages), and the rest does not fit.
    const QString longText(6000, u'x');
    kind.write(disk.path(), longText);
    const QByteArray afterFull = FixtureFiles::read(path);
    disk.free();
    kind.write(disk.path(), u"second"_s);

    EXPECT_EQ(shown(afterFull), shown(kind.line(u"first"_s))) << "what fitted of the long line stayed";
    EXPECT_EQ(shown(FixtureFiles::read(path)), shown(kind.line(u"first"_s) + kind.line(u"second"_s)));
}

// A file whose last line was cut (by a writer that could not take it back) gets the next
// line on a line of its own.
TEST_P(LogLines, ALineAfterACutLineStartsALineOfItsOwn)
{
    const LogKind& kind = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(kind.file));
    ASSERT_TRUE(FixtureFiles::write(path, kind.line(u"first"_s) + "[2026-12-14 13:"));
    kind.write(dir.path(), u"second"_s);
    EXPECT_EQ(FixtureFiles::read(path).toStdString(),
              (kind.line(u"first"_s) + "[2026-12-14 13:\n" + kind.line(u"second"_s)).toStdString());
}

INSTANTIATE_TEST_SUITE_P(Logs, LogLines, testing::ValuesIn(logKinds),
                         [](const testing::TestParamInfo<LogKind>& param) { return std::string(param.param.label); });

} // namespace
