// A second program over a settings file, as a second copy of Brimvel would be: it reads the
// file through UserDefaults (setting aside what cannot be read, as a start does), then adds
// each --protect path to the protected paths and makes each --set KEY TEXT, and prints
// "calls N": the calls the stop library (StopBeforeCall.cpp) counted, when it is preloaded.
// Run with that library and $BRIMVEL_STOP_AT, it is stopped just before that call.
//
//   brimvel-settings-step FILE [--protect PATH]... [--set KEY TEXT]...

#include "platform/UserDefaults.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdio>
#include <cstring>

#include <dlfcn.h>

namespace {

template <typename Function>
Function stopLibrary(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_DEFAULT, name));
}

QStringList textsOf(const QVariant& stored)
{
    QStringList texts;
    for (const QVariant& element : stored.toList()) {
        if (element.typeId() == QMetaType::QString)
            texts.append(element.toString());
    }
    return texts;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [--protect PATH]... [--set KEY TEXT]...\n", argv[0]);
        return 2;
    }
    const auto arm = stopLibrary<void (*)()>("brimvel_stop_before_call_arm");
    const auto disarm = stopLibrary<void (*)()>("brimvel_stop_before_call_disarm");
    const auto count = stopLibrary<long (*)()>("brimvel_stop_before_call_count");
    if (arm)
        arm();
    {
        UserDefaults defaults(QString::fromLocal8Bit(argv[1]), [](const QString&) {});
        for (int index = 2; index < argc; ++index) {
            if (std::strcmp(argv[index], "--protect") == 0 && index + 1 < argc) {
                const QString path = QString::fromLocal8Bit(argv[++index]);
                defaults.update(UserDefaults::protectedListKey, [path](const QVariant& stored) {
                    QStringList paths = stored.typeId() == QMetaType::QStringList ? stored.toStringList() : textsOf(stored);
                    if (!paths.contains(path))
                        paths.append(path);
                    return QVariant(paths);
                });
            } else if (std::strcmp(argv[index], "--set") == 0 && index + 2 < argc) {
                const QString key = QString::fromLocal8Bit(argv[index + 1]);
                defaults.set(key, QString::fromLocal8Bit(argv[index + 2]));
                index += 2;
            } else {
                std::fprintf(stderr, "unknown argument: %s\n", argv[index]);
                return 2;
            }
        }
    }
    if (disarm)
        disarm();
    std::printf("calls %ld\n", count ? count() : -1L);
    return 0;
}
