/*
 * Turns painted text outlines into closed contours of the vector model and can make a layer a
 * shape layer from them. A painter path is read element by element into anchors, and each finished
 * contour gets a flattened polygon for the geometric tests. append_outline_subpaths then derives
 * nesting and winding numbers from those polygons, keeps the contours that separate filled from
 * empty area and groups them. The builders append every paint to one VectorPath, so group numbers
 * run on from paint to paint.
 */
#include "ui/text/text_outline_shapes.h"

#include <QPolygonF>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <utility>

#include "core/model/layer.h"
#include "core/model/layer_metadata_transforms.h"
#include "core/vector/shape_layer_raster.h"

namespace velmor::ui {
namespace {

// anchors hold the exact curves that are output; polygon, bounds and area describe a flattened
// copy used for tests.
struct Contour {
    std::vector<PathAnchor> anchors;
    QPolygonF polygon;
    QRectF bounds;
    double area = 0.0;  // positive for clockwise on screen (y down)
    // Index of the smallest contour that encloses this one, or -1.
    int parent = -1;
    // True when exactly one side of the contour is filled.
    bool boundary = true;
    // Index of the outermost boundary contour around this one, or -1 when it starts a group
    // itself.
    int owner = -1;
};

// Both handles lie on the point, which makes the adjoining segments straight unless a handle is
// set later.
PathAnchor corner(const QPointF& p) { return PathAnchor{p.x(), p.y(), p.x(), p.y(), p.x(), p.y(), false}; }

// Shoelace formula. The unit square (0,0), (1,0), (1,1), (0,1) sums to 2 and gives +1, clockwise
// with y pointing down. A repeated closing point adds nothing.
double signed_area(const QPolygonF& polygon) {
    double sum = 0.0;
    const qsizetype n = polygon.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF& a = polygon[i];
        const QPointF& b = polygon[(i + 1) % n];
        sum += a.x() * b.y() - b.x() * a.y();
    }
    return sum / 2.0;
}

// Both handles long enough, opposite and in line.
bool handles_smooth(const PathAnchor& a) {
    const double ix = a.in_x - a.x;
    const double iy = a.in_y - a.y;
    const double ox = a.out_x - a.x;
    const double oy = a.out_y - a.y;
    const double li = std::hypot(ix, iy);
    const double lo = std::hypot(ox, oy);
    if (li < 1e-6 || lo < 1e-6) {
        return false;
    }
    const double cosine = (ix * ox + iy * oy) / (li * lo);
    // A sine below 0.02 allows a bend of roughly 1.1 degrees; the negative cosine demands that the
    // handles point away from each other.
    const double sine = (ix * oy - iy * ox) / (li * lo);
    return cosine < 0.0 && std::abs(sine) < 0.02;
}

// Closes the collected anchors into one contour and leaves `anchors` empty for the next, also when
// the contour is dropped.
void finish_contour(std::vector<PathAnchor>& anchors, std::vector<Contour>& contours) {
    std::vector<PathAnchor> taken = std::move(anchors);
    anchors.clear();
    if (taken.size() < 2) {
        return;
    }
    const PathAnchor& first = taken.front();
    const PathAnchor& last = taken.back();
    // A path closed explicitly ends on a copy of its start. The curve into that point has its
    // handle on the copy, so the handle moves to the first anchor before the copy is removed.
    if (std::abs(first.x - last.x) < 1e-9 && std::abs(first.y - last.y) < 1e-9) {
        taken.front().in_x = last.in_x;
        taken.front().in_y = last.in_y;
        taken.pop_back();
        if (taken.size() < 2) {
            return;
        }
    }
    // The modulo adds the segment from the last anchor back to the first, so contours left open
    // are measured as closed.
    QPainterPath closed(QPointF(taken[0].x, taken[0].y));
    for (std::size_t i = 0; i < taken.size(); ++i) {
        const PathAnchor& a = taken[i];
        const PathAnchor& b = taken[(i + 1) % taken.size()];
        closed.cubicTo(a.out_x, a.out_y, b.in_x, b.in_y, b.x, b.y);
    }
    Contour contour;
    contour.polygon = closed.toFillPolygon(QTransform());
    contour.area = signed_area(contour.polygon);
    if (std::abs(contour.area) < 1e-6) {
        return;
    }
    contour.bounds = contour.polygon.boundingRect();
    // Runs after the closing handle was moved, so the first anchor is judged by its final handles.
    for (PathAnchor& a : taken) {
        a.smooth = handles_smooth(a);
    }
    contour.anchors = std::move(taken);
    contours.push_back(std::move(contour));
}

// Appends p3 and sets the outgoing handle of the anchor before it. A cubic whose control points
// both lie on its chord is stored as a straight segment.
void add_segment(std::vector<PathAnchor>& anchors, const QPointF& p0, const QPointF& c1, const QPointF& c2,
                 const QPointF& p3) {
    if (anchors.empty()) {
        anchors.push_back(corner(p0));
    }
    const QPointF chord = p3 - p0;
    const double length = std::hypot(chord.x(), chord.y());
    const auto near_chord = [&](const QPointF& c) {
        const QPointF v = c - p0;
        const double along = (v.x() * chord.x() + v.y() * chord.y()) / length;
        const double off = std::abs(v.x() * chord.y() - v.y() * chord.x()) / length;
        return off <= 1e-6 && along >= -1e-6 && along <= length + 1e-6;
    };
    const auto at_start = [&](const QPointF& c) {
        return std::abs(c.x() - p0.x()) <= 1e-9 && std::abs(c.y() - p0.y()) <= 1e-9;
    };
    // near_chord divides by the chord length, so it is called only for a real chord. When start
    // and end coincide, the segment counts as straight only if both control points sit there too;
    // otherwise it is a loop and stays a curve.
    const bool straight = length >= 1e-9 ? near_chord(c1) && near_chord(c2) : at_start(c1) && at_start(c2);
    if (straight) {
        // A segment without length would only add a duplicate anchor.
        if (std::abs(chord.x()) < 1e-9 && std::abs(chord.y()) < 1e-9) {
            return;
        }
        anchors.push_back(corner(p3));
        return;
    }
    // The last anchor is p0, so its outgoing handle is c1. The new anchor takes c2 as incoming
    // handle and keeps its outgoing one on the point until another curve follows.
    anchors.back().out_x = c1.x();
    anchors.back().out_y = c1.y();
    anchors.push_back(PathAnchor{p3.x(), p3.y(), c2.x(), c2.y(), p3.x(), p3.y(), false});
}

std::vector<Contour> contours_of(const QPainterPath& path) {
    std::vector<Contour> contours;
    std::vector<PathAnchor> anchors;
    QPointF current;
    const int count = path.elementCount();
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element& e = path.elementAt(i);
        if (e.isMoveTo()) {
            finish_contour(anchors, contours);
            current = e;
            anchors.push_back(corner(current));
        } else if (e.isLineTo()) {
            const QPointF end = e;
            // A line goes in as a cubic with its control points on its ends, which the
            // straightness test recognizes.
            add_segment(anchors, current, current, end, end);
            current = end;
        } else if (e.isCurveTo()) {
            // A curve occupies three elements: the first control point, then two data elements
            // with the second control point and the end.
            if (i + 2 >= count || path.elementAt(i + 1).type != QPainterPath::CurveToDataElement ||
                path.elementAt(i + 2).type != QPainterPath::CurveToDataElement) {
                continue;
            }
            const QPointF end = path.elementAt(i + 2);
            add_segment(anchors, current, e, path.elementAt(i + 1), end);
            current = end;
            i += 2;
        }
    }
    // No move element follows the last contour, so it is finished here.
    finish_contour(anchors, contours);
    return contours;
}

// The box and area tests are cheap and run first. The area must be strictly larger, so two equal
// contours do not enclose each other.
bool encloses(const Contour& outer, const Contour& inner) {
    if (!outer.bounds.contains(inner.bounds) || std::abs(outer.area) <= std::abs(inner.area)) {
        return false;
    }
    const qsizetype n = inner.polygon.size();
    // Samples three spread points instead of every one: indices 0, 4 and 8 of 12. One point
    // outside is enough to refuse.
    for (const qsizetype index : {qsizetype{0}, n / 3, 2 * n / 3}) {
        if (!outer.polygon.containsPoint(inner.polygon[index], Qt::OddEvenFill)) {
            return false;
        }
    }
    return true;
}

PathSubpath subpath_of(const Contour& contour, std::int32_t group) {
    PathSubpath subpath;
    subpath.anchors = contour.anchors;
    subpath.closed = true;
    subpath.operation = PathCombineOp::unite;
    subpath.shape_group = group;
    return subpath;
}

// The alpha of the colour is not carried over.
VectorFill solid_fill(const QColor& color) {
    VectorFill fill;
    fill.kind = VectorFillKind::solid;
    fill.color = RgbColor{static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
                          static_cast<std::uint8_t>(color.blue())};
    return fill;
}

}  // namespace

void append_outline_subpaths(const QPainterPath& path, VectorPath& out, std::vector<std::int32_t>* groups) {
    std::vector<Contour> contours = contours_of(path);
    if (contours.empty()) {
        return;
    }
    std::vector<std::size_t> order(contours.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Sorted from large to small, so a contour's possible parents come before it and their winding
    // numbers are ready. Equal areas keep their path order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::abs(contours[a].area) > std::abs(contours[b].area);
    });
    std::vector<int> winding(contours.size(), 0);
    for (std::size_t s = 0; s < order.size(); ++s) {
        Contour& contour = contours[order[s]];
        // Searches backwards from the next larger contour, so the first hit is the closest
        // enclosing one.
        for (std::size_t j = s; j-- > 0;) {
            if (encloses(contours[order[j]], contour)) {
                contour.parent = static_cast<int>(order[j]);
                break;
            }
        }
        const int outside = contour.parent >= 0 ? winding[static_cast<std::size_t>(contour.parent)] : 0;
        // For an O, the outer contour goes from 0 to 1 and the opposite inner one from 1 to 0, so
        // both are boundaries. An inner contour running the same way as the outer goes from 1 to
        // 2, filled on both sides, and is dropped.
        const int inside = outside + (contour.area > 0.0 ? 1 : -1);
        winding[order[s]] = inside;
        contour.boundary = (outside == 0) != (inside == 0);
    }
    for (Contour& contour : contours) {
        if (!contour.boundary) {
            continue;
        }
        // Climbs to the top without stopping, so the last boundary found wins. An island inside a
        // hole is thus owned by the outermost contour, not by the hole.
        for (int up = contour.parent; up >= 0; up = contours[static_cast<std::size_t>(up)].parent) {
            if (contours[static_cast<std::size_t>(up)].boundary) {
                contour.owner = up;
            }
        }
    }
    std::int32_t group = out.next_shape_group();
    for (std::size_t i = 0; i < contours.size(); ++i) {
        if (!contours[i].boundary || contours[i].owner >= 0) {
            continue;
        }
        if (groups != nullptr) {
            groups->push_back(group);
        }
        // The outer contour comes first in its group, then its owned ones in path order.
        out.subpaths.push_back(subpath_of(contours[i], group));
        for (const Contour& owned : contours) {
            if (owned.boundary && owned.owner == static_cast<int>(i)) {
                out.subpaths.push_back(subpath_of(owned, group));
            }
        }
        ++group;
    }
}

VectorPath vector_path_from_text_outlines(const std::vector<TextOutlinePaint>& paints) {
    VectorPath path;
    for (const TextOutlinePaint& paint : paints) {
        append_outline_subpaths(paint.path, path, nullptr);
    }
    return path;
}

std::optional<VectorShapeContent> shape_content_from_text_outlines(const std::vector<TextOutlinePaint>& paints) {
    VectorShapeContent content;
    std::vector<std::pair<QRgb, std::vector<std::int32_t>>> colours;
    std::vector<QColor> first_seen;
    for (const TextOutlinePaint& paint : paints) {
        std::vector<std::int32_t> added;
        append_outline_subpaths(paint.path, content.path, &added);
        // A paint without usable contours registers no colour, so it cannot become the fill.
        if (added.empty()) {
            continue;
        }
        const QRgb rgb = paint.color.rgb() & 0xffffffu;
        // Linear search keeps the colours in order of first appearance.
        auto it = std::find_if(colours.begin(), colours.end(), [&](const auto& entry) { return entry.first == rgb; });
        if (it == colours.end()) {
            colours.emplace_back(rgb, std::vector<std::int32_t>{});
            // Grows in step with colours, so one index serves both below.
            first_seen.push_back(QColor::fromRgb(rgb));
            // The insertion may have moved the vector's storage, so the iterator is taken again.
            it = std::prev(colours.end());
        }
        it->second.insert(it->second.end(), added.begin(), added.end());
    }
    // Beyond this check at least one colour exists, which front() relies on.
    if (content.path.subpaths.empty()) {
        return std::nullopt;
    }
    content.fill = solid_fill(first_seen.front());
    content.stroke.enabled = false;
    // Red, blue, red gives two parts, the red one holding the groups of the first and third paint.
    // With a single colour, the content's own fill is enough.
    if (colours.size() > 1) {
        for (std::size_t i = 0; i < colours.size(); ++i) {
            VectorShapePart part;
            part.groups = colours[i].second;
            part.fill = solid_fill(first_seen[i]);
            part.stroke.enabled = false;
            content.parts.push_back(std::move(part));
        }
    }
    return content;
}

void convert_text_layer_to_shape(Layer& layer, VectorShapeContent content, Rect canvas, const PatternStore* store) {
    clear_layer_text_metadata(layer);
    layer.set_vector_shape(std::move(content));
    layer.metadata().insert_or_assign("velmor.vector.shape", std::string("1"));
    layer.metadata().insert_or_assign("velmor.vector.raster_status", std::string("velmor_raster"));
    mark_layer_vector_block_dirty(layer);
    // Comes last because the pixels are rendered from the shape content set above.
    update_vector_shape_raster(layer, canvas, store);
}

}  // namespace velmor::ui
