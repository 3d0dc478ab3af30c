#include "QmlFixture.h"

#include "design/LuminousAccessibility.h"
#include "design/LuminousClock.h"
#include "shell/QuickHelpers.h"

#include "Waits.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlExtensionPlugin>
#include <QTest>
#include <QtQuickTest/quicktest.h>

Q_IMPORT_QML_PLUGIN(BrimvelPlugin)

namespace {

// The fixture whose test runs, and the handler that was in place before it.
QStringList* collectedWarnings = nullptr;
QtMessageHandler previousHandler = nullptr;

// Warnings of QML code name the file they come from ("qrc:/…/CleanView.qml:26: TypeError: …").
bool comesFromQml(const QString& message)
{
    return message.startsWith(u"qrc:") || message.startsWith(u"file:") || message.startsWith(u"<Unknown File>");
}

void collectQmlWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (collectedWarnings && type != QtDebugMsg && type != QtInfoMsg && comesFromQml(message))
        collectedWarnings->append(message);
    if (previousHandler)
        previousHandler(type, context, message);
}

// Layouts and views place their items when the window polishes them, before a frame; on
// a busy machine that frame may not have come yet, and the items would still stand where
// they stood before the last change (a click would land beside its target).
void waitUntilLaidOut(const QQuickWindow& window)
{
    if (QQuickTest::qIsPolishScheduled(&window)) {
        EXPECT_TRUE(QQuickTest::qWaitForPolish(&window, Waits::patient)) << "the window was never polished";
    }
}

} // namespace

void QmlFixture::SetUp()
{
    collectedWarnings = &qmlWarnings;
    previousHandler = qInstallMessageHandler(collectQmlWarnings);
    LuminousAccessibility::shared().reset();
    LuminousClock::shared().freezeAt(1000.0);
    engine = std::make_unique<QQmlEngine>();
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    window = std::make_unique<QQuickWindow>();
}

void QmlFixture::TearDown()
{
    delete root;
    root = nullptr;
    window.reset();
    engine.reset();
    LuminousAccessibility::shared().reset();
    LuminousClock::shared().unfreeze();
    qInstallMessageHandler(previousHandler);
    collectedWarnings = nullptr;
    EXPECT_TRUE(qmlWarnings.isEmpty()) << "the QML engine warned:\n" << qmlWarnings.join(u'\n').toStdString();
}

QQuickItem* QmlFixture::load(const QString& qml, int width, int height)
{
    QQmlComponent component(engine.get());
    component.setData(("import QtQuick\nimport QtQuick.Controls\nimport Brimvel\n" + qml).toUtf8(),
                      QUrl(QStringLiteral("file:///fixture.qml")));
    QObject* object = component.beginCreate(engine->rootContext());
    EXPECT_NE(object, nullptr) << component.errorString().toStdString();
    root = qobject_cast<QQuickItem*>(object);
    if (!root) {
        delete object;
        return nullptr;
    }
    root->setParentItem(window->contentItem());
    component.completeCreate();
    EXPECT_FALSE(component.isError()) << component.errorString().toStdString();
    window->resize(width, height);
    window->show();
    settle();
    return root;
}

QQuickItem* QmlFixture::find(const QString& objectName) const
{
    if (!root)
        return nullptr;
    // The visual tree first: items made by a Repeater or a Loader are children of their
    // parent item, not always of its object.
    if (QQuickItem* found = QuickHost::findIn(root, objectName))
        return found;
    return root->findChild<QQuickItem*>(objectName);
}

QVariant QmlFixture::read(const QString& objectName, const char* property) const
{
    QQuickItem* item = find(objectName);
    EXPECT_NE(item, nullptr) << "no item named " << objectName.toStdString();
    return item ? item->property(property) : QVariant();
}

void QmlFixture::settle()
{
    for (int i = 0; i < 3; ++i) {
        window->requestUpdate();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    waitUntilLaidOut(*window);
}

void QmlFixture::drawFrames(int count, const std::function<void()>& each)
{
    // Frames the window draws after the count (or after the wait gave up) are not counted;
    // the count outlives the wait for one on its way.
    const auto swapped = std::make_shared<int>(0);
    const QMetaObject::Connection counting = QObject::connect(
        window.get(), &QQuickWindow::frameSwapped, window.get(),
        [this, swapped, count, each] {
            if (*swapped >= count)
                return;
            ++*swapped;
            if (each)
                each();
            window->update();
        },
        Qt::QueuedConnection);
    window->update();
    EXPECT_TRUE(QTest::qWaitFor([&swapped, count] { return *swapped >= count; },
                                Waits::patient)) << "frames stopped coming";
    *swapped = count;
    QObject::disconnect(counting);
}

QImage QmlFixture::grab()
{
    settle();
    return window->grabWindow();
}

bool QmlFixture::pressKey(Qt::Key key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    event.setAccepted(false);
    QQuickItem* focus = window->activeFocusItem();
    if (!focus)
        return false;
    QCoreApplication::sendEvent(window.get(), &event);
    return event.isAccepted();
}

void QmlFixture::click(QQuickItem* item, QPointF at)
{
    waitUntilLaidOut(*window);
    if (at.x() < 0)
        at = QPointF(item->width() / 2, item->height() / 2);
    const QPoint point = item->mapToScene(at).toPoint();
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, point);
    settle();
}
