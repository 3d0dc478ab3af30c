#pragma once

#include "status/ProcReaders.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>

// The recorded kernel files of tests/fixtures/status.
inline QString statusFixture(const QString& name)
{
    return QStringLiteral(BRIMVEL_TEST_FIXTURES "/status/") + name;
}

inline QByteArray statusFixtureBytes(const QString& name)
{
    QFile file(statusFixture(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The "cpu" line of a recorded /proc/stat.
inline std::optional<ProcReaders::CPUTicks> totalTicksOf(const QString& name)
{
    return ProcReaders::parseStat(statusFixtureBytes(name)).total;
}
