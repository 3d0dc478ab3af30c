// A program that starts as the application does and runs one administrator batch. Its first
// step is the application's own (ProcessSeal::sealForLife()), and the build gives it the
// application's group and set-group-ID bit as it gives the application. It says what the
// rooms would say of its administrator steps ("administrator steps: " and the runner's
// sentence that this copy runs none, or "run"), then holds its commands, says "holding",
// waits for a line on its input, and runs them as one batch through the administrator
// helper, as its own user and without a prompt; it prints the results as one line
// (BatchResultLine).
//
//   brimvel-batch-application COMMAND...

#include "BatchResultLine.h"
#include "platform/ProcessSeal.h"
#include "shared/PrivilegedBatch.h"
#include "shared/PrivilegedHelperManager.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <optional>

int main(int argc, char** argv)
{
    if (!ProcessSeal::sealForLife())
        return 3;
    QCoreApplication application(argc, argv);
    const QStringList commands = QCoreApplication::arguments().mid(1);
    const std::optional<QString> without = PrivilegedHelperManager::shared().withoutAdministratorSteps();
    std::printf("administrator steps: %s\n", without ? qPrintable(*without) : "run");
    std::printf("holding\n");
    std::fflush(stdout);
    char line[64];
    if (!std::fgets(line, sizeof line, stdin))
        return 4;
    PrivilegedHelperManager::Deps deps;
    deps.elevate = [](const QString& helper, const QStringList& arguments) {
        return Fallible<PrivilegedBatch::Elevation>(PrivilegedBatch::withoutElevation(helper, arguments));
    };
    PrivilegedHelperManager manager(std::move(deps));
    const Fallible<QList<CommandResult>> results = QCoro::waitFor(manager.runPrivilegedCommands(commands));
    std::fputs(BatchResultLine::of(results).constData(), stdout);
    std::fflush(stdout);
    return 0;
}
