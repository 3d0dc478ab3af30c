#pragma once

#include <QString>
#include <QStringList>

// The driver's headless signature scan: walks the folders for program files, checks them
// with the shipped helper and rules (through the result cache at `cachePath`, or a
// throw-away one when it is empty) and prints one JSON object per file finding on
// standard output, and a summary line on standard error. Returns the exit status:
// 0 when it ran (findings or not), 1 when the helper or the rules are not usable.
int runSignatureScan(const QStringList& folders, const QString& cachePath);
