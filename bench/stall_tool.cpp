// brimvel-stall: runs the Clean room's scan and clean over the current home, with the
// room's view shown in a window of its own, and reports the longest gap of the event loop.
//
//   brimvel-stall [threshold ms]
//
// The room is the application's own (its QML view and view model, on the main event
// loop); the scan and the clean run as a user's Scan and Clean buttons start them. Every
// category the room ticks by itself is cleaned. Prints the gaps over the threshold
// (default 50 ms) as they happen, then
//   "scan\t<ms>\t<items>\nclean\t<ms>\t<items>\nlongest gap\t<ms>\t<gaps over threshold>"
// Run it with HOME and the XDG folders pointing at a fixture home (bench/stall_scan.sh
// does): the clean moves that home's files to that home's Trash.
#include "cleaning/CleanViewModel.h"
#include "shared/AppSettings.h"
#include "shared/StallWatch.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(BrimvelPlugin)

namespace {

quint64 itemCount(const CleanViewModel& model, bool selectedOnly)
{
    quint64 items = 0;
    for (const CleanupCategory& category : model.categories())
        if (!selectedOnly || category.isSelected)
            items += quint64(category.items.size());
    return items;
}

QCoro::Task<int> drive(CleanViewModel* model, StallWatch* watch)
{
    QElapsedTimer timer;
    // Start-up (loading the view) is not what is measured.
    watch->resetFigures();
    timer.start();
    co_await model->scan();
    const qint64 scanMs = timer.elapsed();
    const quint64 found = itemCount(*model, false);
    const quint64 ticked = itemCount(*model, true);
    std::printf("scan\t%lld\t%llu\n", static_cast<long long>(scanMs), static_cast<unsigned long long>(found));
    std::fflush(stdout);
    timer.restart();
    co_await model->clean();  // the clean, then the rescan that follows it
    const qint64 cleanMs = timer.elapsed();
    std::printf("clean\t%lld\t%llu\n", static_cast<long long>(cleanMs), static_cast<unsigned long long>(ticked));
    std::printf("longest gap\t%lld\t%d\n", static_cast<long long>(watch->longestGapMs()), watch->stallCount());
    std::fflush(stdout);
    co_return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    const int threshold = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 50;
    StallWatch watch(threshold, [](const StallWatch::Stall& stall) {
        std::fprintf(stderr, "%s\n", qPrintable(StallWatch::describe(stall)));
    });

    // The application reads its settings at launch, and on a first launch records the
    // date in them; without this the first scan would do it, writing the settings file.
    AppSettings::shared();

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Brimvel\nCleanView { width: 1440; height: 900 }", QUrl());
    auto* view = qobject_cast<QQuickItem*>(component.create());
    if (!view) {
        std::fprintf(stderr, "cannot load the Clean room: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    QQuickWindow window;
    window.resize(1440, 900);
    view->setParentItem(window.contentItem());
    window.show();
    auto* model = view->property("model").value<CleanViewModel*>();
    if (!model) {
        std::fprintf(stderr, "the Clean room has no view model\n");
        return 1;
    }

    // The scan starts as a user's click would: a second after the window first shows.
    int status = 1;
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &application,
        [&] {
            QTimer::singleShot(1000, &application, [&] {
                [](CleanViewModel* room, StallWatch* stallWatch, int* result) -> QCoro::Task<> {
                    *result = co_await drive(room, stallWatch);
                    QCoreApplication::quit();
                }(model, &watch, &status);
            });
        },
        Qt::SingleShotConnection);
    application.exec();
    delete view;
    return status;
}
