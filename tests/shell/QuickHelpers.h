#pragma once

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QTest>

#include <memory>

// Loads one QML component of the module into an offscreen window of its own, and keeps
// what the QML engine warns about meanwhile (a TypeError in a binding, a failed
// assignment) in `warnings`.
struct QuickHost {
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    QString errors;
    QStringList warnings;

    QuickHost()
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // Installed once and left in place: hosts alive at the same time would otherwise
        // take one another's handler for the one before, and a warning would then go
        // round for ever.
        static const bool installed = [] {
            previous() = qInstallMessageHandler(collect);
            return true;
        }();
        Q_UNUSED(installed);
        hosts().append(&warnings);
    }
    ~QuickHost()
    {
        root.reset();
        hosts().removeAll(&warnings);
    }
    QuickHost(const QuickHost&) = delete;
    QuickHost& operator=(const QuickHost&) = delete;

    // `url` like "qrc:/qt/qml/Brimvel/shell/ContentView.qml".
    bool load(const QString& url, const QVariantMap& properties, QSize size)
    {
        QQmlComponent component(&engine, QUrl(url));
        QObject* made = component.createWithInitialProperties(properties);
        errors = component.errorString();
        root.reset(qobject_cast<QQuickItem*>(made));
        if (!root)
            return false;
        window.resize(size);
        root->setParentItem(window.contentItem());
        root->setSize(QSizeF(size));
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }

    QQuickItem* find(const QString& name) const { return findIn(window.contentItem(), name); }

    static QQuickItem* findIn(QQuickItem* item, const QString& name)
    {
        if (!item)
            return nullptr;
        if (item->objectName() == name)
            return item;
        const QList<QQuickItem*> children = item->childItems();
        for (QQuickItem* child : children) {
            if (QQuickItem* found = findIn(child, name))
                return found;
        }
        return nullptr;
    }

    // Every item below `item` (itself included) with that object name; with `visibleOnly`,
    // only those shown (a hidden item's children are hidden too, so its branch is skipped).
    static QList<QQuickItem*> findAll(QQuickItem* item, const QString& name, bool visibleOnly = false)
    {
        QList<QQuickItem*> found;
        if (!item || (visibleOnly && !item->isVisible()))
            return found;
        if (item->objectName() == name)
            found.append(item);
        const QList<QQuickItem*> children = item->childItems();
        for (QQuickItem* child : children)
            found += findAll(child, name, visibleOnly);
        return found;
    }

    void click(QQuickItem* item)
    {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
    }

private:
    static QtMessageHandler& previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    // The warning lists of the hosts alive, the newest last.
    static QList<QStringList*>& hosts()
    {
        static QList<QStringList*> lists;
        return lists;
    }
    // Warnings of QML code name the file they come from ("qrc:/…/HomeView.qml:22: …");
    // they go to the newest host.
    static void collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (!hosts().isEmpty() && type != QtDebugMsg && type != QtInfoMsg
            && (message.startsWith(u"qrc:") || message.startsWith(u"file:")))
            hosts().last()->append(message);
        if (previous())
            previous()(type, context, message);
    }
};
