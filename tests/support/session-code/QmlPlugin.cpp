// The plugin of QML modules of the session's: one that stands in for QtQuick.Layouts in a
// folder that QML2_IMPORT_PATH or QML_IMPORT_PATH names, and a Quick Controls style,
// BrimvelSession, that QT_QUICK_CONTROLS_STYLE names.
#include "SessionCode.h"

#include <QQmlEngineExtensionPlugin>

namespace {

const SessionCode::MarkOnLoad loaded("qml");

} // namespace

class SessionQmlPlugin : public QQmlEngineExtensionPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QQmlEngineExtensionInterface_iid)
};

#include "QmlPlugin.moc"
