/*
 * Checks the Gaussian blur on a drawn dot, then its radius arithmetic alone. The dot test compares
 * the summed alpha before and after, then samples single pixels for spread and symmetry.
 */
#include "design/LuminousBlur.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

namespace {

TEST(LuminousBlur, SpreadsADotSymmetricallyAndKeepsItsWeight)
{
    // The dot covers 28 to 32 on both axes. Radius 4 means sigma 2 and a reach of 6, so its light
    // spreads to 22 and 38 and none falls off the border.
    QImage image(61, 61, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    for (int y = 28; y <= 32; ++y)
        for (int x = 28; x <= 32; ++x)
            image.setPixelColor(x, y, Qt::white);
    const auto totalAlpha = [](const QImage& img) {
        double sum = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                sum += img.pixelColor(x, y).alpha();
        return sum;
    };
    const double before = totalAlpha(image);
    LuminousBlur::gaussian(image, 4);
    EXPECT_NEAR(totalAlpha(image), before, before * 0.03);
    EXPECT_LT(image.pixelColor(30, 30).alpha(), 255);
    EXPECT_GT(image.pixelColor(30, 38).alpha(), 0);
    EXPECT_NEAR(image.pixelColor(22, 30).alpha(), image.pixelColor(38, 30).alpha(), 1);
    EXPECT_NEAR(image.pixelColor(30, 22).alpha(), image.pixelColor(30, 38).alpha(), 1);
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
}

TEST(LuminousBlur, ReachesThreeStandardDeviationsOfHalfTheRadius)
{
    EXPECT_DOUBLE_EQ(LuminousBlur::sigmaForRadius(14), 7);
    EXPECT_DOUBLE_EQ(LuminousBlur::reachForRadius(14), 21);
}

} // namespace
