#pragma once

#include "platform/FileIdentity.h"
#include "platform/SafeRemoval.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

// Moves what it is asked to into a folder of its own, after the same identity check the
// removal step makes, and records where each item went.
class FolderTrasher : public SafeRemoving {
public:
    explicit FolderTrasher(QString folder) : m_folder(std::move(folder)) { QDir().mkpath(m_folder); }
    Fallible<QString> moveToTrash(const RemovalTarget& removal) override
    {
        using namespace Qt::StringLiterals;
        if (failing)
            return Failure{u"test"_s, 1, u"refused"_s};
        const QString path = QFile::decodeName(removal.pathBytes());
        if (FileIdentity::of(path) != removal.identity)
            return Failure{u"test"_s, 3, u"not the scanned item"_s};
        const QString target = m_folder + u'/' + QFileInfo(path).fileName();
        if (!QFile::rename(path, target))
            return Failure{u"test"_s, 2, u"rename failed"_s};
        moved.append(target);
        return target;
    }
    Fallible<TrashEmptying::Removed> deleteForGood(const RemovalTarget&) override
    {
        using namespace Qt::StringLiterals;
        return Failure{u"test"_s, 4, u"never deletes"_s};
    }
    QStringList moved;
    bool failing = false;

private:
    QString m_folder;
};
