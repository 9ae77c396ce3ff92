#pragma once

// The outline of area text flattened once into a polygon, answering which
// horizontal spans of a text line's band lie wholly inside the shape and
// whether a point lies inside it. Edges are kept sorted by top and indexed
// by a tree of largest bottoms, so a band query visits only the edges that
// can reach it. An outline that is refused (not one closed subpath of 2 to
// 100000 finite anchors within +-1000000, a scale that is not finite and
// positive, more than 200000 polygon points) gives an empty geometry.

#include <QPointF>
#include <QPolygonF>
#include <QRectF>

#include <utility>
#include <vector>

#include "core/vector/vector_path.h"

namespace velmor::ui {

class TextAreaGeometry {
public:
    struct Edge {
        QPointF top;  // the end with the smaller y
        QPointF bottom;
    };

    TextAreaGeometry(const VectorPath& outline, double scale);

    // Odd-even rule; an empty geometry contains nothing.
    [[nodiscard]] bool contains(const QPointF& point) const;
    // The parts of the band [top, bottom] inside the shape, by increasing x.
    [[nodiscard]] std::vector<std::pair<double, double>> spans(double top, double bottom) const;
    // Indexes of the edges in [lo, hi) whose top <= bottom and bottom >= top, ascending.
    void collect_edges(int node, int lo, int hi, double top, double bottom, std::vector<int>& output) const;

    QPolygonF polygon;  // closed: its last point is the first again
    QRectF bounds;
    std::vector<Edge> edges;  // sorted stably by top y
    std::vector<double> max_bottom;

private:
    double fill_tree(int node, int lo, int hi);
};

}  // namespace velmor::ui
