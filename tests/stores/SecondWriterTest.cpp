#include "StoreKinds.h"

#include "ChildSteps.h"
#include "FixtureFiles.h"
#include "MarkedProcesses.h"
#include "platform/WriteFaults.h"
#include "shared/RelaunchLog.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>

namespace {

using namespace Qt::StringLiterals;

// The child: one change of the store of the kind named, as a second copy of the program
// makes it.
const bool changeAdded = ChildSteps::add("change-store", [](const QStringList& arguments) {
    const StoreKind* kind = arguments.size() == 3 ? StoreKinds::named(arguments.at(0)) : nullptr;
    if (!kind)
        return 2;
    kind->open(arguments.at(1))(arguments.at(2));
    return 0;
});

// The relaunch log's caps in these tests: three lines of 100 bytes are cut back to the
// last one, and two more lines fit without a cut.
constexpr qint64 smallLog = 250;
constexpr qint64 keptOfIt = 150;
const bool lineAdded = ChildSteps::add("relaunch-line", [](const QStringList& arguments) {
    if (arguments.size() != 2)
        return 2;
    RelaunchLog::append(arguments.at(1), arguments.at(0), smallLog, keptOfIt);
    return 0;
});

// Runs `meanwhile` once, at the first save's first step (the new file's creation): after
// the store read its file for the change and before it writes it.
class AtTheWrite {
public:
    explicit AtTheWrite(std::function<void()> meanwhile)
    {
        action() = std::move(meanwhile);
        WriteFaults::setHook([](const char* step) {
            if (std::strcmp(step, "create") != 0 || !action())
                return;
            const std::function<void()> once = std::exchange(action(), {});
            once();
        });
    }
    ~AtTheWrite()
    {
        WriteFaults::setHook(nullptr);
        action() = {};
    }
    bool ran() const { return !action(); }

private:
    static std::function<void()>& action()
    {
        static std::function<void()> pending;
        return pending;
    }
};

// How long the write waits for the second writer. A writer that needs the store's lock
// cannot finish meanwhile; one that does not, has long finished by then. Shorter than the
// time a writer waits for a lock, so the second writer still gets it afterwards.
constexpr int secondWriterMs = 700;

class SecondWriter : public testing::TestWithParam<StoreKind> {};

// A second copy of the program changes the store between this one's read and write: both
// changes reach the file, and so does the change made before.
TEST_P(SecondWriter, ChangesOfBothCopiesReachTheFile)
{
    const StoreKind& kind = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Brimvel/"_s + QString::fromLatin1(kind.file));
    const MarkedProcesses marked;
    const auto change = kind.open(path);
    change(u"before"_s);

    QProcess second;
    {
        const AtTheWrite meanwhile([&] {
            ChildSteps::start(second, "change-store", {QString::fromLatin1(kind.label), path, u"second"_s});
            second.waitForFinished(secondWriterMs);
        });
        change(u"mine"_s);
        ASSERT_TRUE(meanwhile.ran());
    }
    ASSERT_TRUE(second.state() == QProcess::NotRunning || second.waitForFinished(15'000));
    ASSERT_EQ(second.exitCode(), 0) << second.readAll().toStdString();

    for (const QString& value : {u"before"_s, u"mine"_s, u"second"_s})
        EXPECT_TRUE(kind.holds(path, value)) << value.toStdString() << " is missing";
    // The second writer's change is seen by a change made here afterwards, and stays.
    change(u"after"_s);
    for (const QString& value : {u"before"_s, u"mine"_s, u"second"_s, u"after"_s})
        EXPECT_TRUE(kind.holds(path, value)) << value.toStdString() << " is missing at last";
    EXPECT_TRUE(marked.leftAfter(5'000).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Stores, SecondWriter, testing::ValuesIn(StoreKinds::all()), StoreKinds::caseName);

// The relaunch log cut back while a second copy appends its line: the line goes to the
// file as cut back, never into the file being replaced.
TEST(RelaunchLogWriters, ALineAppendedDuringACutBackStays)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Logs/fda-relaunch.log"_s);
    const MarkedProcesses marked;
    const QByteArray older = QByteArray(99, 'a') + '\n' + QByteArray(99, 'b') + '\n' + QByteArray(99, 'c') + '\n';
    ASSERT_TRUE(FixtureFiles::write(path, older));

    QProcess second;
    {
        const AtTheWrite meanwhile([&] {
            ChildSteps::start(second, "relaunch-line", {path, u"2025-03-04T05:07:31Z second_copy"_s});
            second.waitForFinished(secondWriterMs);
        });
        RelaunchLog::append(u"2025-03-04T05:07:30Z should_terminate decision=skip"_s, path, smallLog, keptOfIt);
        ASSERT_TRUE(meanwhile.ran()) << "no cut-back was made";
    }
    ASSERT_TRUE(second.state() == QProcess::NotRunning || second.waitForFinished(15'000));
    ASSERT_EQ(second.exitCode(), 0) << second.readAll().toStdString();
    const QByteArray log = FixtureFiles::read(path);
    const QByteArray expected = QByteArray(99, 'c') + "\n2025-03-04T05:07:30Z should_terminate decision=skip\n"
                                                      "2025-03-04T05:07:31Z second_copy\n";
    EXPECT_EQ(log.toStdString(), expected.toStdString());
    EXPECT_TRUE(marked.leftAfter(5'000).isEmpty());
}

} // namespace
