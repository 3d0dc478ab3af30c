#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>

// Lays out weighted circles inside a rectangle: areas follow the weights, the circles are
// packed around the centre along a spiral without overlapping, and the cluster is scaled
// and centred to fill the rectangle. Pure; runs on any thread.
namespace BubblePacking {

// One square per weight, in input order: the box of each circle (top-left origin, y down).
QList<QRectF> layout(const QList<double>& sizes, const QSizeF& in);

} // namespace BubblePacking
