#pragma once

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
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

    // A tool tip (a LuminousToolTip) as drawn, in the window; empty when it has no popup item.
    static QRectF toolTipBox(QObject* tip)
    {
        QQuickItem* content = qvariant_cast<QQuickItem*>(tip->property("contentItem"));
        QQuickItem* popup = content ? content->parentItem() : nullptr;
        return popup ? popup->mapRectToScene(QRectF(0, 0, popup->width(), popup->height())) : QRectF();
    }

    // What is wrong with where an open tool tip of a row stands, the pointer resting at `at`
    // on `item` (the row, or a control in it): it must begin below the pointer, never above
    // the row's top (over the row above), and reach across the pointer. "" when it does.
    static QString rowTipMisplaced(QObject* tip, QQuickItem* item, QPointF at, QQuickItem* row)
    {
        const QRectF box = toolTipBox(tip);
        const QPointF pointer = item->mapToScene(at);
        const qreal rowTop = row->mapToScene(QPointF()).y();
        QStringList wrong;
        if (box.top() <= pointer.y())
            wrong << QStringLiteral("the tool tip begins at %1, the pointer is at %2").arg(box.top()).arg(pointer.y());
        if (box.top() < rowTop)
            wrong << QStringLiteral("the tool tip reaches over the row above, to %1; the row begins at %2")
                         .arg(box.top())
                         .arg(rowTop);
        if (box.left() > pointer.x() || box.right() < pointer.x())
            wrong << QStringLiteral("the tool tip spans %1 to %2, the pointer is at %3")
                         .arg(box.left())
                         .arg(box.right())
                         .arg(pointer.x());
        return wrong.join(QStringLiteral("; "));
    }

    // Why the user cannot bring all of `item` into view inside `frame` (one of the items
    // above it), or "" when they can: scrolling each list on the way that scrolls (a
    // Flickable that is interactive), or as it stands where none does. An item taller than
    // the list it scrolls in counts as reachable: each part of it can be shown.
    static QString outOfReach(QQuickItem* item, QQuickItem* frame)
    {
        const auto named = [](QQuickItem* at) {
            return at->objectName().isEmpty() ? QString::fromUtf8(at->metaObject()->className()) : at->objectName();
        };
        QRectF box(0, 0, item->width(), item->height());
        QQuickItem* at = item;
        while (at != frame) {
            QQuickItem* parent = at->parentItem();
            if (!parent)
                return named(item) + QStringLiteral(" is not inside ") + named(frame);
            box = at->mapRectToItem(parent, box);
            QQuickItem* list = parent->parentItem();
            const bool content = list && list->inherits("QQuickFlickable")
                                 && qvariant_cast<QQuickItem*>(list->property("contentItem")) == parent;
            if (content && list->property("interactive").toBool()) {
                const qreal extent = std::max(list->property("contentHeight").toReal(), list->height());
                if (box.top() < -0.5 || box.bottom() > extent + 0.5)
                    return named(item) + QStringLiteral(" lies outside what ") + named(list) + QStringLiteral(" scrolls to");
                box = QRectF(box.x(), 0, box.width(), std::min(box.height(), list->height()));
                at = list;
                continue;
            }
            if (content) {
                box.translate(0, -list->property("contentY").toReal());
                parent = list;
            }
            if (parent->clip() && (box.top() < -0.5 || box.bottom() > parent->height() + 0.5))
                return named(item) + QStringLiteral(" is cut by ") + named(parent) + QStringLiteral(", which does not scroll");
            at = parent;
        }
        if (box.top() < -0.5 || box.bottom() > frame->height() + 0.5 || box.left() < -0.5
            || box.right() > frame->width() + 0.5)
            return named(item) + QStringLiteral(" lies outside ") + named(frame) + QStringLiteral(" at ")
                   + QString::number(box.top()) + u'-' + QString::number(box.bottom()) + QStringLiteral(" of ")
                   + QString::number(frame->height());
        return {};
    }

    // The mouse wheel turned `notches` notches down the page at `point` of the window (a
    // wheel without scroll phases), delivered at once.
    static void turnWheel(QQuickWindow* window, QPoint point, int notches = 1)
    {
        QWheelEvent wheel(point, window->mapToGlobal(point), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window, &wheel);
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
