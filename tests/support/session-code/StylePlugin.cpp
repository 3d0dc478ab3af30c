// A widget style of the session's, "brimvelsession", in the styles folder of a plugin folder
// that QT_PLUGIN_PATH names.
#include "SessionCode.h"

#include <QStylePlugin>

namespace {

const SessionCode::MarkOnLoad loaded("style");

} // namespace

class SessionStylePlugin : public QStylePlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QStyleFactoryInterface_iid FILE "StylePlugin.json")

public:
    QStyle* create(const QString&) override { return nullptr; }
};

#include "StylePlugin.moc"
