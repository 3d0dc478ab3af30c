#include "GalleryRenderer.h"

#include "design/LuminousAccessibility.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

const QString pagesFolder = QStringLiteral(":/qt/qml/BrimvelGallery/pages");

// Lets the event loop run until nothing has been loading for a moment, so that images,
// fonts and painted items have all drawn.
void settle(QQuickWindow& window)
{
    QElapsedTimer timer;
    timer.start();
    int quietFrames = 0;
    bool swapped = false;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { swapped = true; });
    while (timer.elapsed() < 4000 && quietFrames < 4) {
        swapped = false;
        window.requestUpdate();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (swapped || timer.elapsed() > 300)
            ++quietFrames;
    }
}

// Lays out every positioner and layout below an item, innermost first.
void polishTree(QQuickItem* item)
{
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children)
        polishTree(child);
    item->polish();
    item->ensurePolished();
}

} // namespace

GalleryRenderer::GalleryRenderer() : m_engine(new QQmlEngine)
{
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
}

GalleryRenderer::~GalleryRenderer()
{
    delete m_engine;
}

QStringList GalleryRenderer::pages()
{
    QStringList names;
    const QStringList files = QDir(pagesFolder).entryList({QStringLiteral("*Page.qml")}, QDir::Files, QDir::Name);
    for (const QString& file : files)
        names.append(file.chopped(int(qstrlen("Page.qml"))));
    return names;
}

QString GalleryRenderer::render(const QString& page, const QString& file)
{
    LuminousAccessibility::shared().reset();
    QQmlComponent component(m_engine, QUrl(QStringLiteral("qrc:/qt/qml/BrimvelGallery/pages/%1Page.qml").arg(page)));
    if (component.isError())
        return component.errorString();

    QQuickWindow window;
    window.setColor(QColor(12, 10, 24));
    QObject* object = component.beginCreate(m_engine->rootContext());
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        delete object;
        return component.isError() ? component.errorString() : QStringLiteral("the page is not an Item");
    }
    item->setParentItem(window.contentItem());
    component.completeCreate();
    if (component.isError()) {
        delete item;
        return component.errorString();
    }
    // Positioners size themselves while polishing, so the page is laid out once first.
    window.resize(64, 64);
    window.show();
    settle(window);
    polishTree(item);
    // A page gives its size as implicit size, or as width and height (positioners).
    const QSize size(qMax(1, qCeil(qMax(item->width(), item->implicitWidth()))),
                     qMax(1, qCeil(qMax(item->height(), item->implicitHeight()))));
    item->setSize(size);
    window.resize(size);
    settle(window);

    const QImage image = window.grabWindow();
    delete item;
    QCoreApplication::processEvents();
    LuminousAccessibility::shared().reset();
    if (image.isNull())
        return QStringLiteral("the window could not be grabbed");
    if (!image.save(file))
        return QStringLiteral("cannot write %1").arg(file);
    return {};
}
