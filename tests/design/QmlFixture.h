#pragma once

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Loads a piece of QML ("import QtQuick; import Brimvel" come first) into an offscreen
// window and finds its items by objectName. A warning of the QML engine (a TypeError in a
// binding, a failed assignment) fails the test: the views must load, run and go away
// cleanly, also when their view models go away after them.
class QmlFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the QML as the window's content; fails the test on an error.
    QQuickItem* load(const QString& qml, int width = 800, int height = 600);
    QQuickItem* find(const QString& objectName) const;
    QVariant read(const QString& objectName, const char* property) const;
    // Runs the event loop for a few frames and until the window has laid out its items.
    void settle();
    // Has the window draw `count` more frames (fails the test when they stop coming);
    // `each` runs after each of them.
    void drawFrames(int count, const std::function<void()>& each = {});
    QImage grab();

    // Sends a key press to the window's focus item; returns whether anyone accepted it.
    bool pressKey(Qt::Key key);
    void click(QQuickItem* item, QPointF at = {-1, -1});

    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* root = nullptr;
    // What the QML engine warned about since SetUp.
    QStringList qmlWarnings;
};
