#include "shared/FileNode.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

void runDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(FileNode, StartsUnlistedAtZero)
{
    const FileNodePtr node = FileNode::make(QStringLiteral("Library"), QStringLiteral("/Users/me/Library"), true);
    EXPECT_EQ(node->name(), QStringLiteral("Library"));
    EXPECT_EQ(node->path(), QStringLiteral("/Users/me/Library"));
    EXPECT_TRUE(node->isDirectory());
    EXPECT_EQ(node->size(), 0u);
    EXPECT_FALSE(node->children().has_value());
    EXPECT_FALSE(node->isListed());
    EXPECT_FALSE(node->id().isNull());
    EXPECT_NE(node->id(), FileNode::make(node->name(), node->path(), true)->id());
}

TEST(FileNode, SizeNotifiesOnlyOnChange)
{
    const FileNodePtr node = FileNode::make(QStringLiteral("a"), QStringLiteral("/a"), false);
    QSignalSpy spy(node.get(), &FileNode::sizeChanged);
    node->setSize(0);
    EXPECT_EQ(spy.count(), 0);
    node->setSize(4096);
    EXPECT_EQ(spy.count(), 1);
    node->setSize(4096);
    EXPECT_EQ(spy.count(), 1);
    node->setSize(8192);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_FALSE(node->setProperty("size", QVariant::fromValue<quint64>(1)));  // views only read
    EXPECT_EQ(node->size(), 8192u);
}

TEST(FileNode, ChildrenNotifyOnEveryAssignment)
{
    const FileNodePtr folder = FileNode::make(QStringLiteral("d"), QStringLiteral("/d"), true);
    const FileNodeList list{FileNode::make(QStringLiteral("x"), QStringLiteral("/d/x"), false)};
    QSignalSpy spy(folder.get(), &FileNode::childrenChanged);
    folder->setChildren(list);
    folder->setChildren(list);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_TRUE(folder->isListed());
    ASSERT_EQ(folder->childObjects().size(), 1);
    EXPECT_EQ(folder->childObjects().constFirst(), list.constFirst().get());

    folder->setChildren(FileNodeList());  // listed and empty
    EXPECT_TRUE(folder->isListed());
    EXPECT_TRUE(folder->childObjects().isEmpty());
    folder->setChildren(std::nullopt);  // back to unlisted
    EXPECT_FALSE(folder->isListed());
    EXPECT_EQ(spy.count(), 4);
}

// A node that left the tree stays valid while something still refers to it (a
// removal waiting for the user across a rescan), and is freed after the last
// reference goes.
TEST(FileNode, SharedNodesOutliveTheirTree)
{
    FileNodePtr root = FileNode::make(QStringLiteral("home"), QStringLiteral("/home"), true);
    FileNodePtr pending = FileNode::make(QStringLiteral("big.iso"), QStringLiteral("/home/big.iso"), false);
    pending->setSize(1'000);
    root->setChildren(FileNodeList{pending});
    const QPointer<FileNode> watchedRoot = root.get();
    const QPointer<FileNode> watchedChild = pending.get();

    root.reset();  // a rescan drops the old tree
    runDeferredDeletes();
    EXPECT_TRUE(watchedRoot.isNull());
    ASSERT_FALSE(watchedChild.isNull());
    EXPECT_EQ(pending->size(), 1'000u);

    pending.reset();
    EXPECT_FALSE(watchedChild.isNull());  // deleted from the event loop, not under a running slot
    runDeferredDeletes();
    EXPECT_TRUE(watchedChild.isNull());
}

TEST(FileNode, PropertiesForViews)
{
    const FileNodePtr folder = FileNode::make(QStringLiteral("d"), QStringLiteral("/d"), true);
    folder->setSize(12);
    EXPECT_EQ(folder->property("name").toString(), QStringLiteral("d"));
    EXPECT_EQ(folder->property("size").toULongLong(), 12u);
    EXPECT_FALSE(folder->property("isListed").toBool());
    folder->setChildren(FileNodeList{FileNode::make(QStringLiteral("x"), QStringLiteral("/d/x"), false)});
    EXPECT_EQ(folder->property("childNodes").value<QList<QObject*>>().size(), 1);
}

} // namespace
