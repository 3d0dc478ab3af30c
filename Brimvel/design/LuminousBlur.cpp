/*
 * Blurs an image by running three box blurs over a plain copy of its pixels, each one a row pass
 * followed by a column pass. boxesForGauss turns sigma into odd box widths, and boxPass slides a
 * running sum so that the work per pixel doesn't grow with the radius. The pixels go from the
 * image into one buffer, back and forth between it and a scratch buffer, then into the image
 * again.
 */
#include "design/LuminousBlur.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// The widths of three boxes whose successive blurs approximate a Gaussian.
std::array<int, 3> boxesForGauss(double sigma)
{
    // For sigma 10 the ideal width is sqrt(401), about 20.02. Its floor 20 is even, so lower
    // becomes 19 and upper 21; m is round(-120 / -80) = 2, which gives widths 19, 19, 21.
    constexpr int n = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = int(std::floor(ideal));
    // Widths must be odd so that each box has a centre pixel and doesn't shift the image.
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m = std::round((12 * sigma * sigma - n * lower * lower - 4 * n * lower - 3 * n) / (-4 * lower - 4));
    std::array<int, 3> sizes{};
    for (int i = 0; i < n; ++i)
        sizes[std::size_t(i)] = i < m ? lower : upper;
    return sizes;
}

// One box blur of radius r along rows (stride 1) or columns (stride = width) of 4-channel pixels.
void boxPass(const std::vector<quint32>& source, std::vector<quint32>& target, int length, int lines, int step,
             int lineStep, int r)
{
    // Source and target must be different buffers, because the sum later subtracts source pixels
    // whose targets are already written.
    const double scale = 1.0 / (2 * r + 1);
    for (int line = 0; line < lines; ++line) {
        const int base = line * lineStep;
        // Positions outside the line repeat its edge pixel, so every window has 2r + 1 samples;
        // length must be at least 1.
        const auto at = [&](int i) { return source[std::size_t(base + std::clamp(i, 0, length - 1) * step)]; };
        std::array<double, 4> sum{};
        // The sum starts one pixel before the line: with r = 1 it holds positions -2, -1 and 0,
        // and step 0 adds 1 and drops -2.
        for (int i = -r - 1; i < r; ++i) {
            const quint32 pixel = at(i);
            for (int c = 0; c < 4; ++c)
                sum[std::size_t(c)] += (pixel >> (8 * c)) & 0xff;
        }
        for (int i = 0; i < length; ++i) {
            const quint32 incoming = at(i + r);
            const quint32 outgoing = at(i - r - 1);
            quint32 result = 0;
            for (int c = 0; c < 4; ++c) {
                const auto shift = 8 * c;
                sum[std::size_t(c)] += double((incoming >> shift) & 0xff) - double((outgoing >> shift) & 0xff);
                const auto value = quint32(std::clamp(std::lround(sum[std::size_t(c)] * scale), 0L, 255L));
                result |= value << shift;
            }
            target[std::size_t(base + i * step)] = result;
        }
    }
}

} // namespace

namespace LuminousBlur {

void gaussian(QImage& image, double sigma)
{
    if (sigma < 0.3 || image.isNull())
        return;
    // Averaging premultiplied channels keeps the colour of transparent pixels from bleeding into
    // the edges.
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = image.width();
    const int height = image.height();
    std::vector<quint32> pixels(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
        std::copy(row, row + width, pixels.begin() + std::ptrdiff_t(y) * width);
    }
    std::vector<quint32> scratch(pixels.size());
    for (const int box : boxesForGauss(sigma)) {
        const int r = (box - 1) / 2;
        // The row pass fills scratch and the column pass brings the result back to pixels, ready
        // for the next box.
        boxPass(pixels, scratch, width, height, 1, width, r);
        boxPass(scratch, pixels, height, width, width, 1, r);
    }
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        std::copy(pixels.begin() + std::ptrdiff_t(y) * width, pixels.begin() + std::ptrdiff_t(y + 1) * width, row);
    }
}

} // namespace LuminousBlur
