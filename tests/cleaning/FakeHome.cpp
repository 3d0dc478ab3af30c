#include "FakeHome.h"

#include "FixtureFiles.h"

#include <QDir>

FakeHome::FakeHome() : m_previous(PathRoots::current()), m_previousDataHome(qgetenv("XDG_DATA_HOME"))
{
    const QString base = m_dir.path();
    m_roots = PathRoots{base + QStringLiteral("/home"), base + QStringLiteral("/root"), base + QStringLiteral("/tmp")};
    QDir().mkpath(m_roots.home);
    QDir().mkpath(m_roots.root);
    QDir().mkpath(m_roots.temp);
    PathRoots::setCurrent(m_roots);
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
