/*
 * Writes a script into a freshly made folder and ties both to the lifetime of one object. create()
 * builds that object as soon as the folder exists, so each later early return runs the destructor.
 * The destructor unlinks the file before the folder, because rmdir takes only an empty one.
 */
#include "platform/PrivateScriptFile.h"

#include "platform/ChildProcess.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

Failure systemFailure(int code, const QString& what)
{
    return Failure{Failure::systemDomain(), code,
                   QCoreApplication::translate("PrivateScriptFile", "%1: %2").arg(what, ChildProcess::errorText(code))};
}

bool writeAll(int fd, const QByteArray& content)
{
    qsizetype written = 0;
    // A write may take fewer bytes than asked: 10 bytes taken as 4 and then 6 need two rounds.
    // Empty content succeeds without a call.
    while (written < content.size()) {
        const ssize_t count = ::write(fd, content.constData() + written, static_cast<size_t>(content.size() - written));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        written += count;
    }
    return true;
}

} // namespace

PrivateScriptFile::PrivateScriptFile(QString folder, QString path) : m_folder(std::move(folder)), m_path(std::move(path))
{
}

PrivateScriptFile::~PrivateScriptFile()
{
    ::unlink(QFile::encodeName(m_path).constData());
    ::rmdir(QFile::encodeName(m_folder).constData());
}

Fallible<std::unique_ptr<PrivateScriptFile>> PrivateScriptFile::create(const QString& parentFolder,
                                                                       const QString& fileName,
                                                                       const QByteArray& content)
{
    const QString couldNotWrite = QCoreApplication::translate("PrivateScriptFile", "The script could not be written");
    // The name must be a single component, so that the file lands directly in the new folder.
    if (fileName.isEmpty() || fileName.contains(u'/') || fileName == u"." || fileName == u"..")
        return systemFailure(EINVAL, couldNotWrite);

    // mkdtemp replaces the six X in this buffer, so the path is decoded only afterwards.
    QByteArray folderTemplate = QFile::encodeName(parentFolder + QStringLiteral("/brimvel-XXXXXX"));
    if (!::mkdtemp(folderTemplate.data()))
        return systemFailure(errno, couldNotWrite);
    const QString folder = QFile::decodeName(folderTemplate);
    const QString path = folder + u'/' + fileName;
    // From here on the destructor removes whatever was made.
    std::unique_ptr<PrivateScriptFile> file(new PrivateScriptFile(folder, path));
    // mkdtemp's 0700 passes through the umask, which may take the owner's own rights.
    if (::chmod(folderTemplate.constData(), S_IRWXU) != 0)
        return systemFailure(errno, couldNotWrite);

    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          S_IRWXU);
    if (fd < 0)
        return systemFailure(errno, couldNotWrite);
    // The creation mode passes through the umask; set it exactly.
    bool written = ::fchmod(fd, S_IRWXU) == 0 && writeAll(fd, content);
    // Saved now, since close() may overwrite errno.
    int error = written ? 0 : errno;
    // close() can report a late write error; an earlier failure keeps its own code.
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written)
        return systemFailure(error ? error : EIO, couldNotWrite);
    return file;
}
