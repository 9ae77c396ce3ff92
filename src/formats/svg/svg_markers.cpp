// Markers: the vertices of paths, lines and polylines with their directions,
// the marker instances placed there and the group that holds a marked shape.
// Marker content is walked like any other content, under budgets of the
// whole read, because markers may carry shapes that carry markers again.

#include "formats/svg/svg_importer_p.h"
#include "formats/svg/svg_path_data.h"
#include "formats/svg/svg_values.h"

#include "core/model/layer_locks.h"
#include "core/vector/vector_mask_raster.h"

#include <cmath>
#include <numbers>

namespace velmor::svg::detail {

namespace {

// Vectors shorter than this count as having no direction. It also guards the divisions by
// near-zero lengths in the miter test.
constexpr double kTiny = 1e-9;

// While `set` is false the vector still reads (1, 0), so `set` has to be tested before x and y are
// taken as a real direction.
struct Direction {
    bool set = false;
    double x = 1;
    double y = 0;
};

// The negated comparison also rejects NaN, so a broken coordinate ends up as an unset direction
// and does not spread into the marker matrices.
Direction unit(double x, double y) {
    const double length = std::hypot(x, y);
    if (!(length >= kTiny)) {
        return {};
    }
    return {true, x / length, y / length};
}

// An empty direction counts as (1, 0).
Direction or_default(Direction d) { return d.set ? d : Direction{true, 1, 0}; }

// The bisector of the way in and the way out; a full reversal turns the way in a quarter.
Direction bisector(Direction in, Direction out) {
    in = or_default(in);
    out = or_default(out);
    const Direction sum = unit(in.x + out.x, in.y + out.y);
    // For example a way in of (1, 0) and a way out of (-1, 0) sum to zero, and the result is (0,
    // -1).
    return sum.set ? sum : Direction{true, in.y, -in.x};
}

// Kind 0 is a move, 1 a drawn line and 2 the closing line. An odd last number is ignored. The
// first pair also gets a delta, measured from the origin, but marker_vertices reads only the
// position of a move.
std::vector<PathSegment> point_segments(const std::vector<double>& numbers, bool closed) {
    std::vector<PathSegment> segments;
    if (numbers.size() < 2) {
        return segments;
    }
    double px = 0;
    double py = 0;
    for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) {
        const double x = numbers[i];
        const double y = numbers[i + 1];
        segments.push_back(PathSegment{i == 0 ? 0 : 1, x, y, x - px, y - py, x - px, y - py});
        px = x;
        py = y;
    }
    // The closing line ends on the first point again, so a triangle yields four segments and four
    // vertices. Its first and last vertex coincide, and each can take its own marker.
    if (closed) {
        const double fx = segments.front().x;
        const double fy = segments.front().y;
        segments.push_back(PathSegment{2, fx, fy, fx - px, fy - py, fx - px, fy - py});
    }
    return segments;
}


formats::Affine own_transform(const XmlNode& element) {
    const std::string* text = element.attribute("transform");
    return text != nullptr ? parse_transform(*text) : formats::Affine{};
}

// Any value other than "none" counts as an effect, including an empty one or a reference that
// leads nowhere. Case and surrounding space do not matter.
bool has_effect_attribute(const XmlNode& element, const char* name) {
    const std::string* value = element.attribute(name);
    return value != nullptr && lower_ascii(trimmed(*value)) != "none";
}

using Quad = std::array<std::array<double, 2>, 4>;

// Tells whether the point lies inside all four edges by at least `margin`. The quad is a box put
// through an affine, so it is convex but may be rotated, skewed or mirrored.
bool point_inside_quad(const Quad& quad, double x, double y, double margin) {
    // The cross product of the first three corners gives the winding. Its sign keeps distances
    // positive on the inside for a mirrored quad too.
    const double orientation = (quad[1][0] - quad[0][0]) * (quad[2][1] - quad[0][1]) -
                               (quad[1][1] - quad[0][1]) * (quad[2][0] - quad[0][0]);
    const double sign = orientation < 0 ? -1 : 1;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::array<double, 2>& a = quad[i];
        const std::array<double, 2>& b = quad[(i + 1) % 4];
        const double ex = b[0] - a[0];
        const double ey = b[1] - a[1];
        const double length = std::hypot(ex, ey);
        if (!(length > 0)) {
            return false;
        }
        // Signed distance from the edge's line. In the square (0,0), (10,0), (10,10), (0,10) the
        // point (3, 4) is (10 * 4 - 0 * 3) / 10 = 4 away from the first edge.
        const double distance = sign * (ex * (y - a[1]) - ey * (x - a[0])) / length;
        // The 0.01 lets content that just touches the edge pass despite rounding. The negated form
        // makes a NaN distance count as outside.
        if (!(distance >= margin - 0.01)) {
            return false;
        }
    }
    return true;
}

// A conservative test: a Bézier curve stays within the hull of its anchors and handles, so
// checking those points is enough. A handle that sticks out fails the shape even where the curve
// itself does not, which costs only an unneeded clip.
bool shape_stays_inside(const VectorShapeContent& content, const Quad& quad) {
    const VectorStroke& stroke = content.stroke;
    const double half = stroke.enabled ? stroke.width / 2 : 0;
    // The corner of a square cap lies half a width along and half a width across from the end
    // point, so its distance is half the width times the square root of two.
    const double margin = stroke.cap == VectorStrokeCap::square ? half * std::numbers::sqrt2 : half;
    for (const PathSubpath& subpath : content.path.subpaths) {
        const std::vector<PathAnchor>& anchors = subpath.anchors;
        for (const PathAnchor& p : anchors) {
            if (!point_inside_quad(quad, p.x, p.y, margin) || !point_inside_quad(quad, p.in_x, p.in_y, margin) ||
                !point_inside_quad(quad, p.out_x, p.out_y, margin)) {
                return false;
            }
        }
        // Only miter joins reach farther than the margin already tested, so the other joins need
        // no look at their corners.
        if (!(half > 0) || stroke.join != VectorStrokeJoin::miter || anchors.size() < 2) {
            continue;
        }
        const std::size_t n = anchors.size();
        for (std::size_t i = 0; i < n; ++i) {
            // The two ends of an open subpath have caps and no join.
            if (!subpath.closed && (i == 0 || i + 1 == n)) {
                continue;
            }
            const PathAnchor& p = anchors[i];
            const PathAnchor& previous = anchors[(i + n - 1) % n];
            const PathAnchor& next = anchors[(i + 1) % n];
            Direction in = unit(p.x - p.in_x, p.y - p.in_y);
            // A handle lying on its anchor gives no direction, so the chord from the neighbouring
            // anchor stands in for it. Where that is empty as well, the corner is skipped.
            if (!in.set) {
                in = unit(p.x - previous.x, p.y - previous.y);
            }
            Direction out = unit(p.out_x - p.x, p.out_y - p.y);
            if (!out.set) {
                out = unit(next.x - p.x, next.y - p.y);
            }
            if (!in.set || !out.set) {
                continue;
            }
            // This is the cosine of half the turning angle, from the dot product of the two
            // directions. The miter tip lies half / k from the anchor, and 1 / k is the ratio that
            // the miter limit is compared with.
            const double k = std::sqrt(std::max(0.0, (1 + in.x * out.x + in.y * out.y) / 2));
            const double ex = in.x - out.x;
            const double ey = in.y - out.y;
            const double e = std::hypot(ex, ey);
            // A full reversal, a straight continuation and a join beyond the miter limit have no
            // tip to test.
            if (k < kTiny || e < kTiny || 1 / k > stroke.miter_limit) {
                continue;
            }
            // Dividing by e normalises (ex, ey), which points to the outer side of the turn. With
            // in (1, 0), out (0, 1) and half = 5, k is 0.707 and e is 1.414, so reach is 5 and the
            // tip lies at the anchor plus (5, -5).
            const double reach = half / k / e;
            if (!point_inside_quad(quad, p.x + ex * reach, p.y + ey * reach, 0)) {
                return false;
            }
        }
    }
    return true;
}

// Returns the letters f, s and m in painting order, first = lowest. Unknown words such as "normal"
// are ignored, and letters not named follow in the order f, s, m: "stroke" gives s, f, m and
// "markers stroke" gives m, s, f.
std::array<char, 3> paint_order(const std::string& text) {
    std::array<char, 3> order{};
    std::size_t taken = 0;
    // Refusing repeats keeps `taken` at three or less, so the array cannot overflow however many
    // words the text holds.
    const auto take = [&](char letter) {
        for (std::size_t i = 0; i < taken; ++i) {
            if (order[i] == letter) {
                return;
            }
        }
        order[taken++] = letter;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const auto separator = [](char c) { return c == 9 || c == 10 || c == 12 || c == 13 || c == 32; };
        while (i < text.size() && separator(text[i])) {
            ++i;
        }
        std::size_t end = i;
        while (end < text.size() && !separator(text[end])) {
            ++end;
        }
        const std::string_view token = trimmed(std::string_view(text).substr(i, end - i));
        if (token == "fill") {
            take('f');
        } else if (token == "stroke") {
            take('s');
        } else if (token == "markers") {
            take('m');
        }
        i = end;
    }
    for (const char letter : {'f', 's', 'm'}) {
        take(letter);
    }
    return order;
}

}  // namespace

// Path, line and point-list elements are all reduced to the same segment form, so marker_vertices
// needs to know only one. Any name other than "path" and "line" is read through its "points".
std::vector<PathSegment> marker_segments(const XmlNode& element) {
    const std::string& name = element.name;
    if (name == "path") {
        const std::string* d = element.attribute("d");
        std::vector<PathSegment> segments;
        if (d != nullptr && !trimmed(*d).empty()) {
            (void)parse_path_data(*d, &segments);
        }
        return segments;
    }
    if (name == "line") {
        const auto value = [&](const char* attribute) {
            // An absent or unreadable coordinate counts as 0, so a line without attributes still
            // has two vertices, both at the origin.
            const std::string* text = element.attribute(attribute);
            return text != nullptr ? number_or(*text, 0) : 0.0;
        };
        const double x1 = value("x1");
        const double y1 = value("y1");
        const double x2 = value("x2");
        const double y2 = value("y2");
        return {PathSegment{0, x1, y1, 0, 0, 0, 0}, PathSegment{1, x2, y2, x2 - x1, y2 - y1, x2 - x1, y2 - y1}};
    }
    const std::string* points = element.attribute("points");
    return point_segments(points != nullptr ? number_list(*points) : std::vector<double>{}, name == "polygon");
}

// Works one subpath at a time: a first pass forward and a second one backward give zero-length
// segments a direction, then each vertex gets the bisector of the segments that meet there.
std::vector<MarkerVertex> marker_vertices(const std::vector<PathSegment>& segments) {
    std::vector<MarkerVertex> vertices;
    const std::size_t n = segments.size();
    std::size_t i = 0;
    while (i < n) {
        // Stays empty when drawing goes on after a close without a new move. That subpath then
        // adds no vertex for its start, because the close has already added one at that point.
        std::optional<std::size_t> move_vertex;
        if (segments[i].kind == 0) {
            move_vertex = vertices.size();
            vertices.push_back(MarkerVertex{segments[i].x, segments[i].y, 1, 0});
            ++i;
        }
        // A subpath runs up to the next move or up to and including a close, whichever comes
        // first.
        std::size_t end = i;
        while (end < n && segments[end].kind != 0) {
            ++end;
            if (segments[end - 1].kind == 2) {
                break;
            }
        }
        if (end == i) {
            continue;
        }
        const std::size_t count = end - i;
        std::vector<Direction> starts(count);
        std::vector<Direction> ends(count);
        Direction last_end;
        // Forward pass: a segment without an end direction takes its start direction from the last
        // earlier segment of the subpath that had one.
        for (std::size_t k = 0; k < count; ++k) {
            const PathSegment& s = segments[i + k];
            starts[k] = unit(s.start_dx, s.start_dy);
            const Direction e = unit(s.end_dx, s.end_dy);
            if (e.set) {
                ends[k] = e;
                last_end = e;
            } else {
                ends[k] = {};
                starts[k] = last_end;
            }
        }
        Direction next_start;
        // Backward pass: a segment without a start direction takes its end direction from the next
        // one that has it, or from its own start if none follows. With the directions (1, 0),
        // none, (0, 1), the two coinciding vertices in the middle get (1, 0) and (0, 1).
        for (std::size_t k = count; k-- > 0;) {
            const PathSegment& s = segments[i + k];
            if (std::hypot(s.start_dx, s.start_dy) >= kTiny) {
                next_start = starts[k];
            } else {
                ends[k] = next_start.set ? next_start : starts[k];
                if (!starts[k].set) {
                    starts[k] = ends[k];
                }
            }
        }
        const Direction first_out = or_default(starts.front());
        const Direction last_in = or_default(ends.back());
        // The start and the end of a closed subpath share this direction. A square from (0, 0) by
        // way of (10, 0), (10, 10) and (0, 10) leaves along (1, 0) and returns along (0, -1), so
        // both vertices get (0.707, -0.707).
        Direction closing = unit(first_out.x + last_in.x, first_out.y + last_in.y);
        if (!closing.set) {
            closing = {true, last_in.y, -last_in.x};
        }
        const bool closes = segments[end - 1].kind == 2;
        if (move_vertex) {
            const Direction d = closes ? closing : first_out;
            vertices[*move_vertex].dx = d.x;
            vertices[*move_vertex].dy = d.y;
        }
        for (std::size_t k = 0; k < count; ++k) {
            const PathSegment& s = segments[i + k];
            Direction d;
            if (k + 1 < count) {
                d = bisector(ends[k], starts[k + 1]);
            } else {
                d = closes ? closing : or_default(ends[k]);
            }
            vertices.push_back(MarkerVertex{s.x, s.y, d.x, d.y});
        }
        i = end;
    }
    return vertices;
}

// What the instances of one marked shape share. place_marker_instance reads the vertices, context
// and depth and appends to `layers`. While an instance is being placed, marker_context points at
// `context`, so this object must outlive the call.
struct Importer::MarkedShape {
    std::vector<MarkerVertex> vertices;
    ContextPaint context;
    int depth = 0;
    std::vector<Layer> layers;
};

bool Importer::takes_markers(const XmlNode& element) {
    const std::string& name = element.name;
    return name == "path" || name == "line" || name == "polyline" || name == "polygon";
}

const XmlNode* Importer::find_marker(const std::string& value) {
    // Only the "url(" prefix is matched without regard to case. The id is cut from the original
    // text, because ids are case-sensitive.
    const std::string lower = lower_ascii(value);
    if (lower.size() < 4 || !lower.starts_with("url(")) {
        return nullptr;
    }
    // Drops the four characters of the prefix and the last character. After trimming and
    // unquoting, `url( "#arrow" )` is looked up as `arrow`.
    std::string_view inside = std::string_view(value).substr(4, value.size() - 5);
    const auto trim = [](std::string_view text) {
        const auto space = [](char c) { return (c >= 9 && c <= 13) || c == 32; };
        while (!text.empty() && space(text.front())) {
            text.remove_prefix(1);
        }
        while (!text.empty() && space(text.back())) {
            text.remove_suffix(1);
        }
        return text;
    };
    inside = trim(inside);
    if (inside.size() >= 2 && (inside.front() == '"' || inside.front() == '\'') && inside.back() == inside.front()) {
        inside = trim(inside.substr(1, inside.size() - 2));
    }
    if (inside.empty() || inside.front() != '#') {
        notice("An SVG marker from another file was skipped");
        return nullptr;
    }
    const auto found = ids.find(std::string(inside.substr(1)));
    // An unknown id, or the id of an element that is no marker, gives null without a notice and
    // counts as having no marker.
    if (found == ids.end() || found->second->name != "marker") {
        return nullptr;
    }
    return found->second;
}

void Importer::notice_skipped_markers(const XmlNode& element, const Style& style) {
    if (!takes_markers(element)) {
        return;
    }
    // Only a value that leads to a real marker is reported, and the first one found is enough for
    // the element.
    for (const std::string* value : {&style.marker_start, &style.marker_mid, &style.marker_end}) {
        if (find_marker(*value) != nullptr) {
            notice("SVG markers inside a mask or a pattern were skipped");
            return;
        }
    }
}

// Layers made outside marker content are not counted here. Once set, the exhausted flag stays set
// for the rest of the read, so it stops later marked shapes as well.
void Importer::count_marker_layer() {
    if (marker_depth > 0 && ++marker_layers > kMaxMarkerLayers) {
        marker_budget_exhausted = true;
    }
}

bool Importer::charge_marker_content(const XmlNode& element, bool descendants) {
    std::uint64_t bytes = element.text.size();
    for (const auto& [name, value] : element.attributes) {
        bytes += name.size() + value.size();
    }
    // Each element costs one unit plus one for every full 64 bytes of its text and attributes, so
    // 200 bytes cost 4. The fixed unit makes even empty elements add up.
    marker_charge += bytes / 64 + 1;
    if (marker_charge > kMaxMarkerCharge) {
        marker_budget_exhausted = true;
    }
    if (descendants) {
        for (const XmlNode& child : element.children) {
            if (marker_budget_exhausted) {
                break;
            }
            charge_marker_content(child, true);
        }
    }
    return !marker_budget_exhausted;
}

// The markers are placed before the shape is named and imported, so a return of none leaves no
// shape layer and no used name behind. The result is a folder holding the shape and its markers in
// paint order.
std::optional<Layer> Importer::import_marked_shape(const XmlNode& element, const Style& style,
                                                   const formats::Affine& parent_transform, int depth) {
    if (!takes_markers(element) || marker_budget_exhausted) {
        return std::nullopt;
    }
    const XmlNode* start = find_marker(style.marker_start);
    const XmlNode* mid = find_marker(style.marker_mid);
    const XmlNode* end = find_marker(style.marker_end);
    if (start == nullptr && mid == nullptr && end == nullptr) {
        return std::nullopt;
    }
    MarkedShape shape;
    shape.vertices = marker_vertices(marker_segments(element));
    if (shape.vertices.empty()) {
        return std::nullopt;
    }
    // The vertices are in the element's own space, so its transform belongs in their matrix.
    // import_shape is given only the parent's transform together with the element.
    const formats::Affine m = formats::multiply(parent_transform, own_transform(element));
    shape.context.context_style = &style;
    shape.context.context_space.user_to_document = m;
    shape.context.context_space.from_context = true;
    // Bounds matter only to paint servers, so the outline is not built for plain colours.
    if (style.fill.find("url(") != std::string::npos || style.stroke.find("url(") != std::string::npos) {
        if (const std::optional<ElementGeometry> geometry = element_geometry(element)) {
            shape.context.context_space.user_bounds = geometry->path.bounds();
        }
    }
    // Links the contexts of nested markers, so that a context paint which is itself a context
    // paint can be followed outwards.
    shape.context.previous_context = marker_context;
    shape.context.set_by_marker = true;
    shape.depth = depth;

    place_marker_instance(shape, start, 0, true, "Start Marker");
    if (mid != nullptr && !marker_budget_exhausted) {
        // The first and the last vertex are left out: five vertices get mid markers at 1, 2 and 3.
        // A shape with a single vertex takes both its start and its end marker there.
        for (std::size_t k = 1; k + 1 < shape.vertices.size() && !marker_budget_exhausted; ++k) {
            place_marker_instance(shape, mid, k, false, "Mid Marker " + std::to_string(k));
        }
    }
    place_marker_instance(shape, end, shape.vertices.size() - 1, false, "End Marker");
    if (shape.layers.empty()) {
        return std::nullopt;
    }

    const bool is_line = element.name == "line";
    std::string name = name_for(element, is_line ? "Line" : "Shape");
    const std::array<char, 3> order = paint_order(style.paint_order);
    std::size_t f_at = 0;
    std::size_t s_at = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        if (order[i] == 'f') {
            f_at = i;
        } else if (order[i] == 's') {
            s_at = i;
        }
    }
    // The folder made at the end receives the unchanged style. Opacity or blending kept on the
    // inner shape as well would take effect twice.
    Style own = style;
    own.opacity = 1;
    own.mix_blend_mode = "normal";
    own.display_none = false;
    own.visible = true;
    ShapeOptions options;
    options.name = name + " Path";
    options.apply_masks = false;
    // One layer can hold fill and stroke only if the stroke directly follows the fill. "fill
    // markers stroke" puts them at 0 and 2, so the stroke needs its own layer to lie above the
    // markers.
    options.separate_stroke = s_at != f_at + 1;
    std::optional<Layer> shape_layer = import_shape(element, own, parent_transform, options);
    // import_shape hands a separate stroke over through this member. The reset is needed because a
    // moved-from optional still holds a value, which the next shape would take for its own stroke.
    std::optional<Layer> companion = std::move(companion_layer);
    companion_layer.reset();
    bool shape_is_stroke = false;
    if (shape_layer && !companion) {
        const VectorShapeContent* content = shape_layer->vector_shape();
        // A single layer that only has a stroke must go where the stroke belongs in the order. For
        // "fill markers stroke" it then lies above the markers and not below them.
        shape_is_stroke = is_line || content == nullptr || content->fill.kind == VectorFillKind::none;
    }
    std::vector<Layer> children;
    for (const char letter : order) {
        if (letter == 'm') {
            for (Layer& layer : shape.layers) {
                children.push_back(std::move(layer));
            }
        } else if (letter == 's') {
            if (companion) {
                children.push_back(std::move(*companion));
            } else if (shape_layer && shape_is_stroke) {
                children.push_back(std::move(*shape_layer));
            }
        } else if (shape_layer && !shape_is_stroke) {
            children.push_back(std::move(*shape_layer));
        }
    }
    return make_element_folder(element, std::move(name), style, m, std::move(children));
}

// Reads a length with its unit as user units: "2em" at font size 10 gives 20, and "50%" of a base
// of 300 gives 150. Missing or unreadable text gives the fallback.
double Importer::marker_length(const XmlNode& marker, const char* name, const Style& style, double fallback,
                               double base) {
    const std::string* attribute = marker.attribute(name);
    const std::string_view text = attribute != nullptr ? trimmed(*attribute) : std::string_view{};
    std::size_t count = 0;
    double value = 0;
    if (!parse_double_prefix(text, count, value)) {
        return fallback;
    }
    const std::string unit = lower_ascii(trimmed(text.substr(count)));
    double factor = 0;
    if (unit.empty() || unit == "px") {
        factor = 1;
    } else if (unit == "%") {
        factor = base / 100;
    } else if (unit == "em") {
        factor = style.font_size;
    } else if (unit == "ex") {
        factor = style.font_size / 2;
    } else if (unit == "rem") {
        factor = 16;
    } else if (unit == "in") {
        factor = 96;
    } else if (unit == "cm") {
        factor = 96 / 2.54;
    } else if (unit == "mm") {
        factor = 96 / 25.4;
    } else if (unit == "q") {
        factor = 96 / 101.6;
    } else if (unit == "pt") {
        factor = 4.0 / 3.0;
    } else if (unit == "pc") {
        factor = 16;
    } else {
        // The number is dropped along with its unknown unit, so the result is the default and not
        // the bare value.
        notice("An SVG marker length in an unsupported unit was replaced with its default");
        return fallback;
    }
    return value * factor;
}

// Resolves refX or refY within the range from `start` over `size`, which is the viewBox when it is
// usable and the marker's own box otherwise.
double Importer::marker_reference(const XmlNode& marker, const char* name, const Style& style, double start,
                                  double size) {
    const std::string* attribute = marker.attribute(name);
    const std::string value = attribute != nullptr ? lower_ascii(trimmed(*attribute)) : std::string{};
    const bool horizontal = std::string_view(name) == "refX";
    if (value == (horizontal ? "left" : "top")) {
        return start;
    }
    if (value == "center") {
        return start + size / 2;
    }
    if (value == (horizontal ? "right" : "bottom")) {
        return start + size;
    }
    const double length = marker_length(marker, name, style, 0, size);
    // A percentage is a share of the box and has to be moved to its start, while a plain length
    // already is a coordinate. In a box from -5 with size 10, "50%" gives 5 - 5 = 0, the same as
    // "center", and "3" stays 3.
    return value.ends_with('%') ? length + start : length;
}

// Computes the matrix of one instance, imports the marker's content under it and appends the layer
// to the shape. All checks that return early come before the shared state is changed.
void Importer::place_marker_instance(MarkedShape& shape, const XmlNode* marker, std::size_t vertex, bool is_start,
                                     const std::string& name) {
    if (marker == nullptr || marker_budget_exhausted) {
        return;
    }
    bool has_child = false;
    for (const XmlNode& child : marker->children) {
        // Children with an empty name are not elements, so a marker holding only those draws
        // nothing.
        has_child = has_child || !child.name.empty();
    }
    if (!has_child) {
        return;
    }
    const Style& style = definition_style(*marker);
    const double w = marker_length(*marker, "markerWidth", style, 3, viewport_width);
    const double h = marker_length(*marker, "markerHeight", style, 3, viewport_height);
    const std::string* box_text = marker->attribute("viewBox");
    const std::vector<double> box = box_text != nullptr ? number_list(*box_text) : std::vector<double>{};
    // A viewBox with a negative size is ignored and the marker draws without one. A size of
    // exactly zero switches the marker off in the next test.
    const bool box_usable = box.size() == 4 && box[2] >= 0 && box[3] >= 0;
    if (!(w > 0) || !(h > 0) || (box_usable && (box[2] == 0 || box[3] == 0))) {
        return;
    }
    const std::string* units = marker->attribute("markerUnits");
    // Unless the units are userSpaceOnUse, the marker grows with the stroke of the shape that
    // carries it. A stroke width of 0 gives a zero determinant below, and nothing is drawn.
    const double s = units != nullptr && lower_ascii(trimmed(*units)) == "userspaceonuse"
                         ? 1.0
                         : shape.context.context_style->stroke_width;

    const MarkerVertex& at = shape.vertices[vertex];
    double c = 1;
    double n = 0;
    const std::string* orient_text = marker->attribute("orient");
    const std::string orient = orient_text != nullptr ? lower_ascii(trimmed(*orient_text)) : std::string{};
    if (orient == "auto" || orient == "auto-start-reverse") {
        // The vertex direction is a unit vector, so it serves directly as the cosine and sine of
        // the rotation.
        c = at.dx;
        n = at.dy;
        if (is_start && orient == "auto-start-reverse") {
            c = -c;
            n = -n;
        }
    } else {
        std::size_t count = 0;
        double value = 0;
        // Text that is no number leaves the marker unrotated, and so does a number with an unknown
        // unit, whose angle stays 0.
        if (parse_double_prefix(orient, count, value)) {
            const std::string_view unit = trimmed(std::string_view(orient).substr(count));
            double angle = 0;
            if (unit.empty() || unit == "deg") {
                angle = value * std::numbers::pi / 180;
            } else if (unit == "rad") {
                angle = value;
            } else if (unit == "grad") {
                angle = value * std::numbers::pi / 200;
            } else if (unit == "turn") {
                angle = value * 2 * std::numbers::pi;
            }
            c = std::cos(angle);
            n = std::sin(angle);
        }
    }
    const formats::Affine r{s * c, s * n, -s * n, s * c, 0, 0};
    const formats::Affine v =
        box_usable ? view_box_transform(box, w, h, marker->attribute("preserveAspectRatio")) : formats::Affine{};
    const double ref_x = box_usable ? marker_reference(*marker, "refX", style, box[0], box[2])
                                    : marker_reference(*marker, "refX", style, 0, w);
    const double ref_y = box_usable ? marker_reference(*marker, "refY", style, box[1], box[3])
                                    : marker_reference(*marker, "refY", style, 0, h);
    // The reference point in marker box units, after the viewBox fit. The translation then puts it
    // on the vertex: a 10 by 10 viewBox in a 3 by 3 marker takes (5, 5) to (1.5, 1.5), and a
    // stroke width of 2 moves the unrotated marker by (-3, -3) from the vertex.
    const double vx = v.a * ref_x + v.c * ref_y + v.e;
    const double vy = v.b * ref_x + v.d * ref_y + v.f;
    const double tx = at.x - (r.a * vx + r.c * vy);
    const double ty = at.y - (r.b * vx + r.d * vy);
    const formats::Affine& m = shape.context.context_space.user_to_document;
    // `placed` maps the marker's box, from (0, 0) to (w, h), to the document and later gives the
    // clip quad. `t` adds the viewBox fit and maps the content.
    const formats::Affine placed = formats::multiply(m, formats::multiply(formats::Affine{1, 0, 0, 1, tx, ty}, r));
    const formats::Affine t = formats::multiply(placed, v);
    const double determinant = t.a * t.d - t.b * t.c;
    if (determinant == 0 || !std::isfinite(determinant) || !std::isfinite(t.e) || !std::isfinite(t.f)) {
        return;
    }
    if (shape.depth >= kMaxMarkerDepth) {
        notice("SVG marker nesting is too deep; the deepest markers were skipped");
        return;
    }
    // The insertion fails when this marker is already being placed further up the call chain. It
    // comes after the other early returns, because from here on only Leave takes the marker out
    // again.
    if (!markers_in_progress.insert(marker).second) {
        notice("A cyclic SVG marker reference was skipped");
        return;
    }

    ++marker_depth;
    const std::uint64_t layers_before = marker_layers;
    // Each instance starts with fresh name counters, so its content is numbered the same way every
    // time and does not advance the numbering outside.
    std::unordered_map<std::string, int> outer_counters = std::move(name_counters);
    name_counters.clear();
    ContextPaint* const outer_context = marker_context;
    marker_context = &shape.context;
    std::optional<Layer> layer;
    // Whatever the content throws, the state outside the instance comes back.
    struct Leave {
        Importer& importer;
        const XmlNode* marker;
        std::unordered_map<std::string, int>& counters;
        ContextPaint* context;
        // Runs when the inner block ends, by an exception too. The objects it refers to are
        // declared before that block and so still exist.
        ~Leave() {
            importer.marker_context = context;
            importer.name_counters = std::move(counters);
            --importer.marker_depth;
            importer.markers_in_progress.erase(marker);
        }
    };
    {
        const Leave leave{*this, marker, outer_counters, outer_context};
        if (charge_marker_content(*marker, false)) {
            Quad quad{};
            const double corners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
            for (std::size_t i = 0; i < 4; ++i) {
                // The corners of the marker's box in document pixels, in order around the box, as
                // point_inside_quad and the clip path need them.
                quad[i] = {placed.a * corners[i][0] + placed.c * corners[i][1] + placed.e,
                           placed.b * corners[i][0] + placed.d * corners[i][1] + placed.f};
            }
            layer = place_marker_content(*marker, style, t, quad, name, shape.depth + 1);
        }
    }
    // Once the budget is used up this instance is dropped as a whole, since its content may be cut
    // short. Instances placed before it stay.
    if (marker_budget_exhausted) {
        notice("The SVG draws too many markers; the rest were skipped");
        return;
    }
    if (layer && draws_something(*layer)) {
        shape.layers.push_back(std::move(*layer));
    } else {
        // An instance that draws nothing gives back the layers it counted. Its content charge
        // stays, so that repeating empty markers still uses up a budget.
        marker_layers = layers_before;
    }
}

std::optional<Layer> Importer::place_marker_content(const XmlNode& marker, const Style& style,
                                                    const formats::Affine& transform, const Quad& quad,
                                                    const std::string& name, int depth) {
    std::vector<Layer> layers = import_children(marker, style, transform, depth);
    if (layers.empty() || marker_budget_exhausted) {
        return std::nullopt;
    }
    std::optional<Layer> made;
    if (style.opacity >= 1 && style.mix_blend_mode == "normal" && !has_effect_attribute(marker, "clip-path") &&
        !has_effect_attribute(marker, "mask")) {
        // A marker without effects of its own needs no folder: a single layer is used as it is,
        // and several get a plain group.
        made = layers.size() == 1 ? std::move(layers.front()) : make_marker_group(name, std::move(layers));
    } else {
        // A marker's own display or visibility must not hide what it places, so the folder is made
        // from a style that shows it.
        Style shown = style;
        shown.display_none = false;
        shown.visible = true;
        made = make_element_folder(marker, name, shown, transform, std::move(layers));
    }
    Layer& layer = *made;
    // The clip is added only when something may reach past the marker's box, which spares the mask
    // for markers that fit.
    if (style.overflow != "auto" && style.overflow != "visible" && !stays_inside(layer, quad)) {
        VectorPath path;
        PathSubpath subpath;
        subpath.closed = true;
        for (const std::array<double, 2>& corner : quad) {
            subpath.anchors.push_back(PathAnchor{corner[0], corner[1], corner[0], corner[1], corner[0], corner[1], false});
        }
        path.subpaths.push_back(std::move(subpath));
        // Setting the box as the vector mask would replace one the content already has. Wrapping
        // that layer in a group first lets both apply.
        if (layer.vector_mask() != nullptr) {
            std::vector<Layer> only;
            only.push_back(std::move(layer));
            layer = make_marker_group(name, std::move(only));
        }
        LayerVectorMask mask;
        mask.path = std::move(path);
        layer.set_vector_mask(std::move(mask));
        // The raster is derived from the mask path, so this has to follow set_vector_mask.
        update_vector_mask_raster(layer, canvas);
    }
    // Set last, because a single content layer still has its own name at this point.
    layer.set_name(name);
    return made;
}

// The group counts towards both the marker budget and the layer budget of the whole read. The
// layers keep their order, first = lowest.
Layer Importer::make_marker_group(const std::string& name, std::vector<Layer> layers) {
    count_marker_layer();
    count_layer();
    Layer group(document.allocate_layer_id(), name, LayerKind::group);
    group.set_blend_mode(BlendMode::normal);
    for (Layer& layer : layers) {
        group.add_child(std::move(layer));
    }
    return group;
}

// Decides whether the clip can be left out, and answers false in doubt. A group passes when all
// its children do, so an empty one passes.
bool Importer::stays_inside(const Layer& layer, const Quad& quad) const {
    if (layer.kind() == LayerKind::group) {
        for (const Layer& child : layer.children()) {
            if (!stays_inside(child, quad)) {
                return false;
            }
        }
        return true;
    }
    if (const VectorShapeContent* content = layer.vector_shape()) {
        return shape_stays_inside(*content, quad);
    }
    // Text has not been laid out yet, so its extent is unknown and it is treated as sticking out.
    if (layer_is_text(layer)) {
        return false;
    }
    const Rect b = layer.bounds();
    const double left = b.x;
    const double top = b.y;
    // The sum is made in double, so a large position plus width cannot overflow an int.
    const double right = static_cast<double>(b.x) + b.width;
    const double bottom = static_cast<double>(b.y) + b.height;
    return point_inside_quad(quad, left, top, 0) && point_inside_quad(quad, right, top, 0) &&
           point_inside_quad(quad, left, bottom, 0) && point_inside_quad(quad, right, bottom, 0);
}

}  // namespace velmor::svg::detail
