#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

class FileNode;
using FileNodePtr = std::shared_ptr<FileNode>;
using FileNodeList = QList<FileNodePtr>;

// One node of the disk map's size tree, observable by views.
//
// Ownership: nodes are shared. A node holds its children through `FileNodePtr`s, and
// the disk core, its breadcrumbs, its largest-files list and a pending removal hold
// the nodes they refer to the same way, so a node stays valid for as long as anything
// refers to it, even after it left the tree (a removal that is waiting for the user
// may outlive a rescan). Nodes have no QObject parent. When the last reference goes,
// the node is deleted with deleteLater() on its thread (directly when there is no
// application object), so a slot or a view still working with it never meets a freed
// object. Make nodes with FileNode::make().
//
// Views read nodes through properties, which leaves them owned by C++. A view model
// that returns a node from an invokable must set QQmlEngine::CppOwnership on it
// first, or the QML engine would take it over.
//
// Nodes live on the main thread: they are read and changed there only.
class FileNode : public QObject {
    Q_OBJECT
    Q_PROPERTY(QUuid id READ id CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString path READ path CONSTANT)
    Q_PROPERTY(bool isDirectory READ isDirectory CONSTANT)
    Q_PROPERTY(quint64 size READ size NOTIFY sizeChanged)
    Q_PROPERTY(bool isListed READ isListed NOTIFY childrenChanged)
    Q_PROPERTY(QList<QObject*> childNodes READ childObjects NOTIFY childrenChanged)

public:
    static FileNodePtr make(const QString& name, const QString& path, bool isDirectory);

    ~FileNode() override;

    QUuid id() const { return m_id; }
    const QString& name() const { return m_name; }
    const QString& path() const { return m_path; }
    bool isDirectory() const { return m_isDirectory; }

    // Allocated bytes; starts at 0. Setting the value it already holds is silent.
    quint64 size() const { return m_size; }
    void setSize(quint64 size);

    // The children, or nothing for a node that was never listed. Every assignment
    // notifies, also of an equal list.
    const std::optional<FileNodeList>& children() const { return m_children; }
    void setChildren(std::optional<FileNodeList> children);

    bool isListed() const { return m_children.has_value(); }
    // The children for views; empty when not listed.
    QList<QObject*> childObjects() const;

signals:
    void sizeChanged();
    void childrenChanged();

private:
    FileNode(const QString& name, const QString& path, bool isDirectory);

    const QUuid m_id = QUuid::createUuid();
    const QString m_name;
    const QString m_path;
    const bool m_isDirectory;
    quint64 m_size = 0;
    std::optional<FileNodeList> m_children;
};
