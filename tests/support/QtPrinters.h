#pragma once

#include <QByteArrayView>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <ostream>
#include <string>

// Readable failure messages for Qt texts and text lists in the tests.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

inline void PrintTo(const QSize& size, std::ostream* out)
{
    *out << size.width() << 'x' << size.height();
}

inline void PrintTo(const QPoint& point, std::ostream* out)
{
    *out << '(' << point.x() << ", " << point.y() << ')';
}

// As X geometry: 380x600+1060+272.
inline void PrintTo(const QRect& rect, std::ostream* out)
{
    *out << rect.width() << 'x' << rect.height() << (rect.x() < 0 ? "" : "+") << rect.x() << (rect.y() < 0 ? "" : "+")
         << rect.y();
}

// Bytes as they read, each byte that is not ASCII as \xNN (a file name that is not UTF-8).
inline std::string readableBytes(QByteArrayView bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : bytes) {
        if (uchar(c) < 0x80)
            text += c;
        else
            text += {'\\', 'x', digits[uchar(c) >> 4], digits[uchar(c) & 0xF]};
    }
    return text;
}
