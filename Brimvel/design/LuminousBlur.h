#pragma once

class QImage;

// A Gaussian blur of a premultiplied ARGB image, approximated by three box blurs.
namespace LuminousBlur {

void gaussian(QImage& image, double sigma);

// The Gaussian's standard deviation for a blur or shadow radius: the radius is taken as
// twice the standard deviation, as layer shadows define it.
inline double sigmaForRadius(double radius)
{
    return radius / 2;
}

// How far a blur of that radius reaches beyond the shape (three standard deviations).
inline double reachForRadius(double radius)
{
    return 3 * sigmaForRadius(radius);
}

} // namespace LuminousBlur
