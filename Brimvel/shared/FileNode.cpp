/*
 * Creates the shared nodes of the size tree and changes their size and children, signalling views
 * after the new value is in place.
 */
#include "shared/FileNode.h"

#include <QCoreApplication>
#include <QThread>

FileNode::FileNode(const QString& name, const QString& path, bool isDirectory)
    : m_name(name), m_path(path), m_isDirectory(isDirectory)
{
}

FileNode::~FileNode() = default;

FileNodePtr FileNode::make(const QString& name, const QString& path, bool isDirectory)
{
    // The deleter travels with the shared pointer, so whichever holder lets go last, the node ends
    // the same way.
    return FileNodePtr(new FileNode(name, path, isDirectory), [](FileNode* node) {
        if (QCoreApplication::instance())
            node->deleteLater();
        else
            delete node;
    });
}

void FileNode::setSize(quint64 size)
{
    Q_ASSERT(thread() == QThread::currentThread());
    if (size == m_size)
        return;
    m_size = size;
    emit sizeChanged();
}

void FileNode::setChildren(std::optional<FileNodeList> children)
{
    Q_ASSERT(thread() == QThread::currentThread());
    // This drops the old list's references; a child held nowhere else is queued for deletion while
    // the application object exists, so views can still let go of it during the signal.
    m_children = std::move(children);
    emit childrenChanged();
}

QList<QObject*> FileNode::childObjects() const
{
    QList<QObject*> objects;
    if (!m_children)
        return objects;
    objects.reserve(m_children->size());
    for (const FileNodePtr& child : *m_children)
        objects.append(child.get());
    return objects;
}
