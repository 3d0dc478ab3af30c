// Fills folders of a generated test tree with files of pseudo-random sizes, the same
// sizes on every run for the same seed, so timings of one tree can be compared.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>

class TreeWriter {
public:
    // Files are 0 to maxBytes - 1 bytes long.
    TreeWriter(int maxBytes, quint32 seed) : m_payload(maxBytes, 'x'), m_seed(seed) {}

    // Makes the folder and `count` files in it, named <stem><index><suffix>. Reports the
    // first failure on standard error and returns false.
    bool files(const QString& folder, int count, const char* stem, const char* suffix = "")
    {
        if (!QDir().mkpath(folder)) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(folder));
            return false;
        }
        for (int index = 0; index < count; ++index) {
            m_seed = m_seed * 1664525u + 1013904223u;
            QFile out(QStringLiteral("%1/%2%3%4")
                          .arg(folder, QString::fromLatin1(stem))
                          .arg(index)
                          .arg(QString::fromLatin1(suffix)));
            if (!out.open(QIODevice::WriteOnly)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(out.fileName()));
                return false;
            }
            out.write(m_payload.constData(), qint64((m_seed >> 8) % quint32(m_payload.size())));
        }
        return true;
    }

private:
    QByteArray m_payload;
    quint32 m_seed;
};
