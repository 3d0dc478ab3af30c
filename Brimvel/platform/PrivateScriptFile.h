#pragma once

#include "platform/Fallible.h"

#include <QByteArray>
#include <QString>

#include <memory>

// A script that only its owner can read, written where no one else can reach it: a new
// folder of mode 0700 (made with mkdtemp) holding one new file of mode 0700, created
// exclusively and without following links. Both are removed when the object goes away.
class PrivateScriptFile {
public:
    // Makes the folder "brimvel-XXXXXX" in `parentFolder` and writes `content` into
    // `fileName` there. Fails with the system's error; nothing is left behind then.
    static Fallible<std::unique_ptr<PrivateScriptFile>> create(const QString& parentFolder, const QString& fileName,
                                                              const QByteArray& content);

    ~PrivateScriptFile();
    PrivateScriptFile(const PrivateScriptFile&) = delete;
    PrivateScriptFile& operator=(const PrivateScriptFile&) = delete;

    QString path() const { return m_path; }
    QString folder() const { return m_folder; }

private:
    PrivateScriptFile(QString folder, QString path);

    QString m_folder;
    QString m_path;
};
