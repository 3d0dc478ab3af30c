// Built into both the offscreen tests (software renderer) and the tests on a virtual
// display (OpenGL): a warm-up draws its pieces only where drawing is compiled.
#include "QmlFixture.h"
#include "QtPrinters.h"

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
// first chosen: on OpenGL its warm-up makes the pieces, has them drawn over its frames and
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

    // Which of the frames after the view was made drew the pieces ("1") and which did not.
    QMetaObject::invokeMethod(root, "makeView");
    QString frames;
    QQuickItem* heldBy = nullptr;
    drawFrames(8, [&] {
        QQuickItem* now = piece();
        frames += now ? u'1' : u'0';
        if (now)
            heldBy = now->parentItem();
    });
    if (!compiles) {
        EXPECT_EQ(frames, u"00000000"_s);
        return;
    }
    EXPECT_EQ(frames, u"11110000"_s);
    EXPECT_EQ(heldBy, find(u"view"_s)) << "the pieces go in the warm-up's parent";

    // Shown again, the view warms up no more.
    QQuickItem* view = find(u"view"_s);
    view->setVisible(false);
    drawFrames(2);
    view->setVisible(true);
    drawFrames(4, [&] { EXPECT_EQ(piece(), nullptr) << "a second warm-up"; });
}

} // namespace
