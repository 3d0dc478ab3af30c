/*
 * Builds a small folder tree and points path lookups and the Trash at it. The constructor saves
 * the current roots and XDG_DATA_HOME before replacing them, and the destructor hands the saved
 * values back. Both live outside the object, so fixtures that overlap must be destroyed in reverse
 * order of creation.
 */
#include "FakeHome.h"

#include "FixtureFiles.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

FakeHome::FakeHome() : m_previous(PathRoots::current()), m_previousDataHome(qgetenv("XDG_DATA_HOME"))
{
    const QString base = m_dir.path();
    m_roots = PathRoots{base + QStringLiteral("/home"), base + QStringLiteral("/root"), base + QStringLiteral("/tmp")};
    QDir().mkpath(m_roots.home);
    QDir().mkpath(m_roots.root);
    QDir().mkpath(m_roots.temp);
    PathRoots::setCurrent(m_roots);
    // trashFiles() and trashInfo() spell out the same data folder, so a change here must be made
    // there too.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_roots.home + QStringLiteral("/.local/share")));
    QDir().mkpath(trashFiles());
    QDir().mkpath(trashInfo());
}

FakeHome::~FakeHome()
{
    PathRoots::setCurrent(m_previous);
    qputenv("XDG_DATA_HOME", m_previousDataHome);
}

QString FakeHome::home(const QString& relative) const
{
    return relative.isEmpty() ? m_roots.home : m_roots.inHome(relative);
}

QString FakeHome::system(const QString& absolute) const
{
    return m_roots.system(absolute);
}

QString FakeHome::trashFiles() const
{
    return m_roots.home + QStringLiteral("/.local/share/Trash/files");
}

QString FakeHome::trashInfo() const
{
    return m_roots.home + QStringLiteral("/.local/share/Trash/info");
}

bool FakeHome::file(const QString& path, qint64 size)
{
    return FixtureFiles::write(path, size);
}

bool FakeHome::folder(const QString& path)
{
    return QDir().mkpath(path);
}

bool FakeHome::setModified(const QString& path, const QDateTime& time)
{
    const qint64 ms = time.toMSecsSinceEpoch();
    // UTIME_OMIT leaves the access time alone. The milliseconds are split into seconds and
    // nanoseconds: 1500 ms becomes 1 s and 500,000,000 ns.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(ms / 1000), long(ms % 1000) * 1'000'000}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}
