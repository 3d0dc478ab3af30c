// Built into both the offscreen tests (software renderer) and the tests on a virtual
// display (OpenGL): a warm-up draws its pieces only where drawing is compiled.
#include "QmlFixture.h"
#include "QtPrinters.h"

#include <gmock/gmock.h>

#include <QSGRendererInterface>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

class WarmUp : public QmlFixture {
protected:
    // The warm-up's pieces, while they are there.
    QQuickItem* piece() const { return root ? root->findChild<QQuickItem*>(u"piece"_s) : nullptr; }
};

// A view made in a window that already draws, as the shell's loader makes a room when it is
// first chosen: on OpenGL its warm-up makes the pieces once the view has shown its first
// frame (which then compiles only what the view shows), has them drawn over its frames and
// takes them away, once for good; the software renderer, which compiles nothing, gets none.
TEST_F(WarmUp, DrawsItsPiecesOverItsFramesOnceWhereDrawingIsCompiled)
{
    load(uR"(Item {
        id: top
        width: 300; height: 200
        property Item view: null
        function makeView() { view = viewKind.createObject(top) }
        Component {
            id: viewKind
            Item {
                objectName: "view"
                anchors.fill: parent
                LuminousWarmUp {
                    frames: 4
                    pieces: Component { Rectangle { objectName: "piece"; width: 10; height: 10; color: "red" } }
                }
            }
        }
    })"_s,
         300, 200);
    drawFrames(3);
    const bool compiles = window->rendererInterface()->graphicsApi() != QSGRendererInterface::Software;

    // Which of the frames that held the view drew the pieces ("1") and which did not, as
    // the scene graph took them in: the items are read while the frame is synchronised,
    // when the window's thread waits for the renderer (or is the renderer's own).
    QString frames;
    QQuickItem* heldBy = nullptr;
    const QMetaObject::Connection drawn = QObject::connect(
        window.get(), &QQuickWindow::afterSynchronizing, window.get(),
        [&] {
            if (!root->findChild<QQuickItem*>(u"view"_s))
                return;
            QQuickItem* now = piece();
            frames += now ? u'1' : u'0';
            if (now)
                heldBy = now->parentItem();
        },
        Qt::DirectConnection);
    QMetaObject::invokeMethod(root, "makeView");
    drawFrames(8);
    QObject::disconnect(drawn);
    ASSERT_FALSE(frames.isEmpty()) << "no frame held the view";
    if (!compiles) {
        EXPECT_EQ(frames, QString(frames.size(), u'0'));
        return;
    }
    EXPECT_THAT(frames.toStdString(), testing::MatchesRegex("01111000*"));
    EXPECT_EQ(heldBy, find(u"view"_s)) << "the pieces go in the warm-up's parent";

    // Shown again, the view warms up no more.
    QQuickItem* view = find(u"view"_s);
    view->setVisible(false);
    drawFrames(2);
    view->setVisible(true);
    drawFrames(4, [&] { EXPECT_EQ(piece(), nullptr) << "a second warm-up"; });
}

} // namespace
