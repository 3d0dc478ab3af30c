// A platform theme of the session's, "brimvelsession", found in the plugin folders that
// QT_PLUGIN_PATH names (its platformthemes folder) or in the folder -platformpluginpath
// names. It makes no theme: Qt goes on to its own.
#include "SessionCode.h"

#include <QObject>
#include <QtPlugin>

namespace {

const SessionCode::MarkOnLoad loaded("theme");

} // namespace

class SessionThemePlugin : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QPA.QPlatformThemeFactoryInterface.5.1" FILE "ThemePlugin.json")
};

#include "ThemePlugin.moc"
