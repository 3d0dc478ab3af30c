/*
 * Converts a list of weights into circle boxes that fill a rectangle. Weights are first cleaned
 * and turned into radii, then the circles are placed from largest to smallest, each walking
 * outwards along a spiral until it is clear of those already placed. The placement uses its own
 * coordinates around the origin; only the last step scales and shifts the cluster into the
 * rectangle. Results go back in input order, whatever the placing order was.
 */
#include "design/BubblePacking.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <vector>

namespace BubblePacking {

QList<QRectF> layout(const QList<double>& sizes, const QSizeF& in)
{
    const qsizetype n = sizes.size();
    if (n == 0)
        return {};

    std::vector<double> weights(std::size_t(n), 0.0);
    for (qsizetype i = 0; i < n; ++i) {
        const double w = sizes[i];
        // NaN, infinite and negative weights count as zero rather than being dropped, so output
        // index i still belongs to input index i.
        weights[std::size_t(i)] = std::isfinite(w) && w > 0 ? w : 0.0;
    }
    const double total = std::accumulate(weights.begin(), weights.end(), 0.0);
    const double width = in.width();
    const double height = in.height();

    const bool finite = std::isfinite(width) && std::isfinite(height);
    // The negated comparisons also catch NaN. Callers still get n boxes, all of zero size, at the
    // middle of each usable axis.
    if (!(total > 0) || !(width > 0) || !(height > 0) || !finite) {
        const double x = finite && width > 0 ? width / 2 : 0.0;
        const double y = finite && height > 0 ? height / 2 : 0.0;
        return QList<QRectF>(n, QRectF(x, y, 0, 0));
    }

    // Makes the circle areas add up to half the rectangle. For 100 by 100 with weights 1 and 3, k
    // is about 19.95 and the radii are about 19.95 and 34.55.
    const double k = std::sqrt((width * 0.5 * height) / (total * std::numbers::pi));
    std::vector<double> radii(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < radii.size(); ++i)
        radii[i] = k * std::sqrt(weights[i]);

    std::vector<std::size_t> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        // Equal weights fall back to input position, because std::sort is not stable and the
        // layout should be repeatable.
        return weights[a] > weights[b] || (weights[a] == weights[b] && a < b);
    });

    // Stretches the spiral along the longer side, at most threefold: 200 by 100 gives sx = 2 and
    // sy = 1.
    const double sx = std::clamp(width / height, 1.0, 3.0);
    const double sy = std::clamp(height / width, 1.0, 3.0);
    const double largest = *std::max_element(radii.begin(), radii.end());
    const double step = largest > 0.5 ? 0.02 * largest : 0.5;
    const double limit = 2 * std::sqrt(width * width + height * height);
    constexpr double angleStep = 0.03490658503988659;  // 2 degrees

    std::vector<double> xs(std::size_t(n), 0.0);
    std::vector<double> ys(std::size_t(n), 0.0);
    std::vector<std::size_t> placed;
    placed.reserve(std::size_t(n));

    for (const std::size_t i : order) {
        double theta = 0;
        double rho = 0;
        double cx = 0;
        double cy = 0;
        for (;;) {
            bool collides = false;
            for (const std::size_t j : placed) {
                const double distance = std::hypot(cx - xs[j], cy - ys[j]);
                // Asks for a gap of 4 between circles, measured before the final scaling. The
                // first circle has nothing to hit and stays at the origin.
                if (radii[i] + radii[j] + 4 > distance) {
                    collides = true;
                    break;
                }
            }
            // The limit on rho makes sure the search ends; past it the circle stays where it is,
            // whatever the collision test said.
            if (!collides || rho > limit)
                break;
            theta += angleStep;
            rho = step * theta;
            cx = sx * rho * std::cos(theta);
            cy = sy * rho * std::sin(theta);
        }
        xs[i] = cx;
        ys[i] = cy;
        placed.push_back(i);
    }

    double minX = xs[0] - radii[0];
    double maxX = xs[0] + radii[0];
    double minY = ys[0] - radii[0];
    double maxY = ys[0] + radii[0];
    for (std::size_t i = 1; i < radii.size(); ++i) {
        minX = std::min(minX, xs[i] - radii[i]);
        maxX = std::max(maxX, xs[i] + radii[i]);
        minY = std::min(minY, ys[i] - radii[i]);
        maxY = std::max(maxY, ys[i] + radii[i]);
    }
    // The smaller ratio lets the whole cluster fit on both axes. It can enlarge as well as shrink,
    // and the gaps scale with the circles.
    const double scale = std::min(width / (maxX - minX), height / (maxY - minY));
    const double clusterX = (minX + maxX) / 2;
    const double clusterY = (minY + maxY) / 2;

    QList<QRectF> rects;
    rects.reserve(n);
    for (std::size_t i = 0; i < radii.size(); ++i) {
        const double r = scale * radii[i];
        rects.append(QRectF(width / 2 + scale * (xs[i] - clusterX) - r,
                            height / 2 + scale * (ys[i] - clusterY) - r, 2 * r, 2 * r));
    }
    return rects;
}

} // namespace BubblePacking
