/*
 * Checks that family and paused values set through Luminous on a QML item are inherited by the
 * items below it, and that they follow later changes to a value or to the tree. The inheritance
 * tests load a small scene containing Probe items, change it where needed, then look a probe up by
 * objectName and compare what it reports with the C++ enumeration. Loading has to come first
 * because the lookups work on the loaded scene. The last part is separate: it compares QML
 * singletons with C++ enumerations, using only the engine.
 */
#include "QmlFixture.h"

#include "design/Luminous.h"
#include "design/LuminousEnums.h"

#include <QMetaEnum>
#include <QtQml/qqml.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Both helpers read a probe's bound properties rather than the context itself, so a passing check
// also shows that QML bindings were re-evaluated. Families are compared as int, the form in which
// the probe exposes them.
class DesignContext : public QmlFixture {
protected:
    int family(const QString& name) { return read(name, "family").toInt(); }
    bool paused(const QString& name) { return read(name, "paused").toBool(); }
};

// Each probe reports its own view of the design context.
const QString probes = QStringLiteral(R"(
    component Probe: Item {
        readonly property int family: Luminous.family
        readonly property bool paused: Luminous.paused
    }
)");

TEST_F(DesignContext, AnItemWithoutAnAncestorThatSetsItGetsTheDefaults)
{
    // The inline component has to be declared inside the root object, so %1 sits within the braces
    // of Item.
    load(QStringLiteral("Item { %1 Probe { objectName: \"probe\" } }").arg(probes));
    EXPECT_EQ(family(u"probe"_qs), int(LuminousFamily::smartCare));
    EXPECT_FALSE(paused(u"probe"_qs));
}

TEST_F(DesignContext, TheNearestAncestorThatSetsAValueWins)
{
    load(QStringLiteral(R"(Item {
        %1
        Luminous.family: LuminousFamily.cleanup
        Luminous.paused: true
        Item {
            Item {
                Probe { objectName: "deep" }
            }
            Item {
                Luminous.family: LuminousFamily.apps
                Item { Probe { objectName: "inner" } }
            }
        }
    })").arg(probes));
    // The lookup for "deep" passes two plain items before reaching cleanup at the top, while
    // "inner" passes one and stops at apps.
    EXPECT_EQ(family(u"deep"_qs), int(LuminousFamily::cleanup));
    EXPECT_EQ(family(u"inner"_qs), int(LuminousFamily::apps));
    // The inner item sets only the family; the pause flag still comes from the top.
    EXPECT_TRUE(paused(u"inner"_qs));
}

TEST_F(DesignContext, ChangesReachEveryItemBelowAtOnce)
{
    load(QStringLiteral(R"(Item {
        %1
        property int roomFamily: LuminousFamily.protection
        Luminous.family: roomFamily
        Item { Item { Probe { objectName: "probe" } } }
    })").arg(probes));
    EXPECT_EQ(family(u"probe"_qs), int(LuminousFamily::protection));
    // No event loop runs between this write and the next read, so the change must travel through
    // the binding and down to the probe synchronously.
    root->setProperty("roomFamily", int(LuminousFamily::speed));
    EXPECT_EQ(family(u"probe"_qs), int(LuminousFamily::speed));
}

TEST_F(DesignContext, ResettingAValueFallsBackToTheInheritedOne)
{
    load(QStringLiteral(R"(Item {
        %1
        Luminous.family: LuminousFamily.status
        Item {
            id: middle
            objectName: "middle"
            Luminous.family: LuminousFamily.apps
            Probe { objectName: "probe" }
        }
        function resetMiddle() { middle.Luminous.family = undefined }
    })").arg(probes));
    EXPECT_EQ(family(u"probe"_qs), int(LuminousFamily::apps));
    // Assigning undefined to a resettable property calls its reset function, so the middle item
    // gives up apps and the probe sees status from the root.
    QMetaObject::invokeMethod(root, "resetMiddle");
    EXPECT_EQ(family(u"probe"_qs), int(LuminousFamily::status));
}

TEST_F(DesignContext, ReparentingResolvesAgainThroughItemsWithoutTheirOwnContext)
{
    // The carrier is declared under the root but shown under green, so the expected cleanup can
    // only come from the visual parent. Orange differs from green in both values, which lets the
    // move prove that each one is resolved again.
    load(QStringLiteral(R"(Item {
        %1
        Item { id: green; objectName: "green"; Luminous.family: LuminousFamily.cleanup }
        Item { objectName: "orange"; Luminous.family: LuminousFamily.speed; Luminous.paused: true }
        Item {
            objectName: "carrier"
            parent: green
            Item { Probe { objectName: "probe" } }
        }
    })").arg(probes));
    ASSERT_EQ(family(u"probe"_qs), int(LuminousFamily::cleanup));
    ASSERT_FALSE(paused(u"probe"_qs));
    // The moved item has no context of its own; the probe below it must still follow.
    find(u"carrier"_qs)->setParentItem(find(u"orange"_qs));
    EXPECT_EQ(family(u"probe"_qs), int(LuminousFamily::speed));
    EXPECT_TRUE(paused(u"probe"_qs));
}

TEST_F(DesignContext, APopupTakesTheContextOfTheItemThatDeclaresIt)
{
    load(QStringLiteral(R"(Item {
        %1
        Item {
            Luminous.family: LuminousFamily.protection
            Popup {
                id: popup
                Probe { objectName: "inPopup" }
            }
            Component.onCompleted: popup.open()
        }
    })").arg(probes));
    // findChild follows QObject ownership, not visual parentage, so the popup's content may be
    // found under the window's content item or under the loaded root; both are searched.
    auto* probe = window->contentItem()->findChild<QQuickItem*>(u"inPopup"_qs);
    if (!probe)
        probe = root->findChild<QQuickItem*>(u"inPopup"_qs);
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->property("family").toInt(), int(LuminousFamily::protection));
}

// The QML singletons name the same cases, in the same order, as the C++ enumerations.
template <typename Enum>
void expectSingletonMatches(QQmlEngine& engine, const char* singleton)
{
    // Needs an enumeration registered with Qt's meta-object system, as with Q_ENUM or Q_ENUM_NS. A
    // failed ASSERT below leaves only this helper, so the caller goes on to the next enumeration.
    const QMetaEnum meta = QMetaEnum::fromType<Enum>();
    QQmlComponent component(&engine);
    component.setData(QStringLiteral("import QtQml\nimport Brimvel\nQtObject { property var value: %1 }")
                          .arg(QLatin1String(singleton))
                          .toUtf8(),
                      QUrl(QStringLiteral("file:///enum.qml")));
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    const QObject* values = object->property("value").value<QObject*>();
    ASSERT_NE(values, nullptr) << singleton;
    int properties = 0;
    // Starting at propertyOffset leaves out inherited properties such as objectName. The count
    // catches cases that exist only in QML, which the loop over the C++ keys would never visit.
    for (int i = values->metaObject()->propertyOffset(); i < values->metaObject()->propertyCount(); ++i)
        ++properties;
    EXPECT_EQ(properties, meta.keyCount()) << singleton;
    for (int i = 0; i < meta.keyCount(); ++i)
        EXPECT_EQ(values->property(meta.key(i)).toInt(), meta.value(i)) << singleton << "." << meta.key(i);
}

TEST_F(DesignContext, QmlCasesMatchTheCppEnumerations)
{
    expectSingletonMatches<LuminousFamily>(*engine, "LuminousFamily");
    expectSingletonMatches<LuminousStateKind>(*engine, "LuminousStateKind");
    expectSingletonMatches<LuminousTextTint>(*engine, "LuminousTextTint");
    expectSingletonMatches<GlassProminence>(*engine, "GlassProminence");
    expectSingletonMatches<BubbleHeroState>(*engine, "BubbleHeroState");
    expectSingletonMatches<LuminousAsset>(*engine, "LuminousAsset");
}

} // namespace
