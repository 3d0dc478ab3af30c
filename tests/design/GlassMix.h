#pragma once

#include "design/LuminousColor.h"
#include "design/LuminousEnums.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>

#include <gtest/gtest.h>

#include <ostream>

// Glass of a family and prominence laid over an even, opaque colour: what the glass tests
// lay out and expect the palette's glass mix of.
struct GlassOverColour {
    LuminousFamily family;
    GlassProminence prominence;
    LuminousRGB background;

    // The background as a QML colour: "Qt.rgba(r, g, b, 1)".
    QString backgroundQml() const
    {
        return QStringLiteral("Qt.rgba(%1, %2, %3, 1)").arg(background.r).arg(background.g).arg(background.b);
    }
};

inline void PrintTo(const GlassOverColour& c, std::ostream* os)
{
    *os << "family " << int(c.family) << " prominence " << int(c.prominence);
}

// Expects the pixel of a grabbed window at a point (in points) to show a colour, to within
// the rounding of two 8-bit blends per channel.
inline void expectPixelShows(const QImage& image, QPoint point, const LuminousRGB& expected)
{
    constexpr double tolerance = 2.5 / 255;
    const QColor pixel = image.pixelColor(point * image.devicePixelRatio());
    EXPECT_NEAR(pixel.redF(), expected.r, tolerance) << point.x() << "," << point.y();
    EXPECT_NEAR(pixel.greenF(), expected.g, tolerance) << point.x() << "," << point.y();
    EXPECT_NEAR(pixel.blueF(), expected.b, tolerance) << point.x() << "," << point.y();
}
