#include "shared/FullDiskAccess.h"

#include "platform/PathRoots.h"
#include "platform/UserDefaults.h"

#include <QFile>

namespace FullDiskAccess {

bool deniedBySwitch()
{
    if (qEnvironmentVariable(deniedEnvironmentVariable) == u"1")
        return true;
    // The file as it is now sees a value changed while the program runs; only looking, this
    // takes no lock (the settings' own save may hold it) and writes nothing.
    return UserDefaults::peekBool(UserDefaults::standardFilePath(), deniedDefaultsKey);
}

bool canReadOneByte(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    char byte = 0;
    if (file.read(&byte, 1) < 0)
        return false;
    file.close();
    return file.error() == QFileDevice::NoError;
}

bool isGranted()
{
    if (deniedBySwitch())
        return false;
#ifdef Q_OS_MACOS
    return canReadOneByte(PathRoots::current().system(u"/Library/Application Support/com.apple.TCC/TCC.db"));
#else
    return true;
#endif
}

} // namespace FullDiskAccess
