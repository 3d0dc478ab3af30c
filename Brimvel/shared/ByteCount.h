#pragma once

#include <QString>
#include <QtGlobal>

// Byte counts as the platform's file-style formatter writes them: decimal units
// (1 KB = 1,000 bytes), whole kilobytes, one decimal for megabytes, two for larger
// units, trailing fraction zeros dropped, thousands grouped with commas:
// "Zero KB", "1 byte", "12 bytes", "1 KB", "1.2 MB", "1.23 GB", "5 GB".
namespace ByteCount {

// The formatter's default form; zero is "Zero KB".
QString fileStyle(quint64 bytes);

// The numeric form; zero is "0 bytes". Everything else as fileStyle().
QString fileStyleNumeric(quint64 bytes);

// A signed total (as the operation log takes it); negative totals count as zero.
QString fileStyle(qint64 bytes);

} // namespace ByteCount
