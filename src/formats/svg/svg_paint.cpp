// Fill and stroke paints: colours, currentColor, context paints, references
// with fallbacks, and linear and radial gradients turned into the vector fill
// model's angle, scale and offsets.

#include "formats/svg/svg_importer_p.h"
#include "formats/svg/svg_values.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

namespace velmor::svg::detail {

namespace {

constexpr std::string_view kUnresolved = "An SVG paint reference could not be resolved and was replaced with gray";
constexpr std::string_view kPatternGray = "An SVG pattern paint was approximated with gray";
constexpr std::string_view kUnsupported = "An unsupported SVG paint definition was replaced with gray";
constexpr std::string_view kFromUse =
    "A gradient or pattern that SVG marker content takes from a <use> was approximated";
constexpr std::string_view kFocal = "SVG radial-gradient focal points are not supported; the center was used";

// Clamped before narrowing, so out-of-range input saturates instead of wrapping: 0.5 becomes 128,
// and 1.2 gives 306, which is cut to 255.
std::uint8_t channel(double value) {
    return static_cast<std::uint8_t>(std::clamp<long>(std::lround(value * 255.0), 0, 255));
}

ResolvedPaint gray() {
    ResolvedPaint paint;
    paint.vector_fill.kind = VectorFillKind::solid;
    paint.vector_fill.color = RgbColor{128, 128, 128};
    return paint;
}

// The number at the start of the trimmed text, or none.
std::optional<double> parsed(std::string_view text) {
    // The count is required by the call but not used, so trailing text is ignored and "12px" reads
    // as 12.
    std::size_t count = 0;
    double value = 0;
    if (!parse_double_prefix(trimmed(text), count, value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

// Lists the start element first, then each element its href leads to, so earlier entries take
// precedence in lookups. The result is never empty, and its pointers are borrowed from the
// document tree.
std::vector<const XmlNode*> href_chain(const XmlNode& start,
                                       const std::unordered_map<std::string, const XmlNode*>& ids) {
    std::vector<const XmlNode*> chain{&start};
    std::set<std::string> visited;
    for (;;) {
        const std::string* href = chain.back()->attribute("href");
        // Stops at a missing href, one that is not a local "#id", or one already followed. If a
        // and b refer to each other, starting at a gives a, b, a; the repeated entry is harmless
        // because lookups take the first match.
        if (href == nullptr || href->empty() || (*href)[0] != '#' || !visited.insert(*href).second) {
            break;
        }
        const auto found = ids.find(href->substr(1));
        if (found == ids.end()) {
            break;
        }
        chain.push_back(found->second);
    }
    return chain;
}

// The nearest element that has the attribute wins, so a gradient overrides the one it refers to.
// Presence alone decides: an empty value also stops the search.
const std::string* chain_attribute(const std::vector<const XmlNode*>& chain, const char* name) {
    for (const XmlNode* element : chain) {
        if (const std::string* value = element->attribute(name)) {
            return value;
        }
    }
    return nullptr;
}

namespace {

struct Point {
    double x = 0;
    double y = 0;
};

Point apply(const formats::Affine& m, double x, double y) {
    return {m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f};
}

// The extent of a box of size (w, h) along the direction of `degrees`.
double extent_along(double degrees, double w, double h) {
    const double radians = degrees * std::numbers::pi / 180.0;
    const double c = std::abs(std::cos(radians));
    const double s = std::abs(std::sin(radians));
    // Measures the straight line through the middle of the box, from edge to edge. A 200 by 100
    // box at 45 degrees gives 282.8 and 141.4, so 141.4. A direction parallel to an axis makes one
    // term infinite instead of dividing by almost zero; at 0 degrees the result is the width.
    const double along_x = c > 1e-9 ? w / c : std::numeric_limits<double>::infinity();
    const double along_y = s > 1e-9 ? h / s : std::numeric_limits<double>::infinity();
    return std::min(along_x, along_y);
}

float limited_scale(double value) { return static_cast<float>(std::clamp(value, 0.01, 10.0)); }

// Adds one colour stop and one alpha stop at the same location per call, so the two lists keep
// equal length. gradient_fill relies on this when it tests only the colour list for being empty.
void read_stop(const XmlNode& stop, GradientDefinition& definition) {
    DeclarationMap declarations;
    if (const std::string* style = stop.attribute("style")) {
        declarations = parse_declarations(*style);
    }
    std::string color_text = "black";
    if (const std::string* attribute = stop.attribute("stop-color")) {
        color_text = *attribute;
    }
    // A declaration in the style attribute overrides the presentation attribute, as in CSS, so it
    // has to be read second.
    if (const auto found = declarations.find("stop-color"); found != declarations.end()) {
        color_text = found->second;
    }
    double opacity = 1;
    if (const std::string* attribute = stop.attribute("stop-opacity")) {
        opacity = parsed(*attribute).value_or(1.0);
    }
    if (const auto found = declarations.find("stop-opacity"); found != declarations.end()) {
        // An unreadable declaration falls back to the attribute's opacity rather than straight to
        // 1.
        opacity = parsed(found->second).value_or(opacity);
    }
    const std::string* offset_attribute = stop.attribute("offset");
    std::string_view offset_text = offset_attribute != nullptr ? std::string_view(*offset_attribute) : "0";
    double divisor = 1;
    // Both notations end up as a fraction: "25%" is 25 / 100 and "0.25" is 0.25 / 1. Values
    // outside 0 to 1 are clamped, and unreadable ones become 0.
    if (!offset_text.empty() && offset_text.back() == '%') {
        offset_text.remove_suffix(1);
        divisor = 100;
    }
    const float offset = static_cast<float>(std::clamp(parsed(offset_text).value_or(0.0) / divisor, 0.0, 1.0));
    const CssColor color = parse_color(color_text).value_or(CssColor{});

    GradientColorStop color_stop;
    color_stop.location = offset;
    color_stop.color = RgbColor{channel(color.red), channel(color.green), channel(color.blue)};
    definition.color_stops.push_back(color_stop);
    GradientAlphaStop alpha_stop;
    alpha_stop.location = offset;
    // The colour's own alpha and the stop's opacity multiply: 0.5 and 0.5 give 0.25. RgbColor
    // carries no alpha, hence the separate list.
    alpha_stop.opacity = static_cast<float>(std::clamp(opacity * color.alpha, 0.0, 1.0));
    definition.alpha_stops.push_back(alpha_stop);
}

}  // namespace

// Takes the text between '#' and the next ')', or up to the end if there is none, so "url(#a) red"
// and "#a" both look up "a". Returns null without a '#' or for an unknown id; the caller does not
// own the result.
const XmlNode* Importer::find_reference(std::string_view text) const {
    const std::size_t hash = text.find('#');
    if (hash == std::string_view::npos) {
        return nullptr;
    }
    std::string_view id = text.substr(hash + 1);
    id = trimmed(id.substr(0, id.find(')')));
    const auto found = ids.find(std::string(id));
    return found != ids.end() ? found->second : nullptr;
}

// Tries the cases in turn: no paint, context paint, currentColor, reference, and finally a plain
// colour. Paints that cannot be resolved still return something drawable along with a notice, so
// callers need no error path.
ResolvedPaint Importer::resolve_paint(const std::string& paint, const Style& style, const VectorPath& path,
                                      const PaintSpace& space) {
    const std::string key = lower_ascii(trimmed(paint));
    if (key.empty() || key == "none") {
        ResolvedPaint none;
        none.vector_fill.kind = VectorFillKind::none;
        return none;
    }
    if (marker_context != nullptr && (key == "context-fill" || key == "context-stroke")) {
        ContextPaint* record = marker_context;
        const std::string& source = key == "context-fill" ? record->context_style->fill : record->context_style->stroke;
        // The notice is given only when the context was not set by a marker and its paint is a
        // reference.
        if (!record->set_by_marker && lower_ascii(trimmed(source)).starts_with("url(")) {
            notice(std::string(kFromUse));
        }
        // A context paint inside content placed for a context element answers from the outer one.
        marker_context = record->previous_context;
        // Uses the context element's style and space instead of the caller's. Since marker_context
        // has moved one level out, a source that is itself a context paint climbs on from there,
        // and the recursion ends when the contexts run out.
        ResolvedPaint resolved = resolve_paint(source, *record->context_style, VectorPath{}, record->context_space);
        // Restored so that the next paint in the same marker content sees this context again.
        marker_context = record;
        return resolved;
    }
    // Starts again from the original spelling, because the lowercased key would break lookups of
    // ids with capitals.
    std::string text(trimmed(paint));
    if (key == "currentcolor") {
        text = style.color;
    }
    if (text.size() > 3 && text.starts_with("url(")) {
        const XmlNode* target = find_reference(text);
        if (target == nullptr) {
            // Text after the parenthesis is the fallback paint: with an unknown id, "url(#x) red"
            // resolves "red". Each round works on a shorter string, so a row of failing references
            // still ends.
            const std::size_t close = text.find(')');
            if (close != std::string::npos) {
                const std::string_view fallback = trimmed(std::string_view(text).substr(close + 1));
                if (!fallback.empty()) {
                    return resolve_paint(std::string(fallback), style, path, space);
                }
            }
            notice(std::string(kUnresolved));
            return gray();
        }
        if (target->name == "linearGradient" || target->name == "radialGradient") {
            ResolvedPaint resolved;
            resolved.vector_fill = gradient_fill(*target, path, space);
            return resolved;
        }
        if (target->name == "pattern") {
            // An empty result means the pattern could not be converted; gray then takes its place.
            if (std::optional<VectorFill> fill = pattern_fill(*target, space)) {
                ResolvedPaint resolved;
                resolved.vector_fill = std::move(*fill);
                return resolved;
            }
            notice(std::string(kPatternGray));
            return gray();
        }
        notice(std::string(kUnsupported));
        return gray();
    }
    ResolvedPaint resolved;
    const std::optional<CssColor> color = parse_color(text);
    // Set before the colour is checked, so an unreadable colour still returns a solid fill rather
    // than none.
    resolved.vector_fill.kind = VectorFillKind::solid;
    if (!color) {
        notice("Unrecognized SVG color '" + text + "' was replaced with black");
        return resolved;
    }
    resolved.vector_fill.color = RgbColor{channel(color->red), channel(color->green), channel(color->blue)};
    resolved.alpha = color->alpha;
    return resolved;
}

// Expresses an SVG gradient as angle, scale and offsets relative to a frame. Stops come first,
// then the frame and the transform t into document coordinates, then the linear or radial
// geometry, and last the spread. Geometry and units are read through the href chain.
VectorFill Importer::gradient_fill(const XmlNode& gradient, const VectorPath& path, const PaintSpace& space) {
    const std::vector<const XmlNode*> chain = href_chain(gradient, ids);
    // The kind is taken from the referenced element alone; a linear gradient may borrow stops from
    // a radial one and stays linear.
    const bool radial = gradient.name == "radialGradient";

    VectorFill fill;
    fill.kind = VectorFillKind::gradient;
    fill.color = RgbColor{0, 0, 0};
    LayerStyleGradient& g = fill.gradient;
    GradientDefinition& definition = g.definition;
    definition.name = "SVG Gradient";
    for (const XmlNode* element : chain) {
        if (const std::string* id = element->attribute("id")) {
            definition.name = *id;
            break;
        }
    }
    definition.form = GradientForm::solid;
    definition.smoothness = 0;
    g.interpolation = GradientInterpolationMethod::classic;
    g.type = radial ? LayerStyleGradientType::radial : LayerStyleGradientType::linear;

    // Stops come from the first element in the chain that has any. They are not merged, so a
    // gradient with a single stop of its own hides all those it refers to.
    for (const XmlNode* element : chain) {
        const auto is_stop = [](const XmlNode& child) { return child.name == "stop"; };
        if (std::any_of(element->children.begin(), element->children.end(), is_stop)) {
            for (const XmlNode& child : element->children) {
                if (is_stop(child)) {
                    read_stop(child, definition);
                }
            }
            break;
        }
    }
    // Without stops the ramp runs from opaque black to opaque white. Both lists have to be set
    // together.
    if (definition.color_stops.empty()) {
        definition.color_stops = {GradientColorStop{0.0f, RgbColor{0, 0, 0}}, GradientColorStop{1.0f, RgbColor{255, 255, 255}}};
        definition.alpha_stops = {GradientAlphaStop{0.0f, 1.0f}, GradientAlphaStop{1.0f, 1.0f}};
    }
    // Stable sorting keeps stops with equal offsets in document order. Red then blue at 0.5 is a
    // hard edge, and swapping them would reverse its colours.
    std::stable_sort(definition.color_stops.begin(), definition.color_stops.end(),
                     [](const GradientColorStop& a, const GradientColorStop& b) { return a.location < b.location; });
    std::stable_sort(definition.alpha_stops.begin(), definition.alpha_stops.end(),
                     [](const GradientAlphaStop& a, const GradientAlphaStop& b) { return a.location < b.location; });

    const std::string* units_text = chain_attribute(chain, "gradientUnits");
    const bool user_units = units_text != nullptr && lower_ascii(*units_text) == "userspaceonuse";
    // Decides which frame the offsets and scale refer to: the path's bounds when true, the canvas
    // when false. The origin and size chosen below have to agree with this flag.
    g.align_with_layer = !user_units && !space.from_context;

    Point path_origin{static_cast<double>(canvas.x), static_cast<double>(canvas.y)};
    Point path_size{static_cast<double>(canvas.width), static_cast<double>(canvas.height)};
    if (const std::optional<VectorPathBounds> box = path.bounds()) {
        path_origin = {box->min_x, box->min_y};
        // At least 1 in each direction, so a horizontal or vertical line does not lead to a
        // division by zero.
        path_size = {std::max(box->max_x - box->min_x, 1.0), std::max(box->max_y - box->min_y, 1.0)};
    }
    Point origin = path_origin;
    Point sz = path_size;
    if (!g.align_with_layer) {
        origin = {static_cast<double>(canvas.x), static_cast<double>(canvas.y)};
        sz = {static_cast<double>(canvas.width), static_cast<double>(canvas.height)};
    }
    sz = {sz.x > 1 ? sz.x : 1.0, sz.y > 1 ? sz.y : 1.0};
    const Point centre{origin.x + sz.x / 2, origin.y + sz.y / 2};

    // Maps gradient coordinates to the document. User units need only the element's own transform;
    // box units first stretch the unit square over the bounds.
    formats::Affine base = space.user_to_document;
    if (!user_units) {
        if (space.user_bounds) {
            const VectorPathBounds& b = *space.user_bounds;
            const double w = b.max_x - b.min_x > 0 ? b.max_x - b.min_x : 1.0;
            const double h = b.max_y - b.min_y > 0 ? b.max_y - b.min_y : 1.0;
            // The box mapping applies first, then the user transform. Bounds from (10, 5) to (30,
            // 15) give {20, 0, 0, 10, 10, 5}, which takes (0.5, 0.5) to (20, 10).
            base = formats::multiply(space.user_to_document, formats::Affine{w, 0, 0, h, b.min_x, b.min_y});
        } else {
            // This fallback box is the path's bounds, which are already in document coordinates,
            // so user_to_document is left out.
            base = formats::Affine{path_size.x, 0, 0, path_size.y, path_origin.x, path_origin.y};
        }
    }
    const std::string* gradient_transform = chain_attribute(chain, "gradientTransform");
    const formats::Affine t =
        formats::multiply(base, parse_transform(gradient_transform != nullptr ? *gradient_transform : ""));

    // A coordinate as a fraction of the box, or in user units.
    const auto coordinate = [&](const char* name, double default_percent, double reference) {
        const std::string* attribute = chain_attribute(chain, name);
        std::string_view text = attribute != nullptr ? std::string_view(*attribute) : std::string_view();
        // With a reference of 400, "50%" means 200 in user units but 0.5 in box units. A missing
        // or empty attribute uses the default percentage, whereas an unreadable plain number
        // becomes 0.
        const double percent_base = user_units ? reference : 1.0;
        if (text.empty()) {
            return default_percent / 100 * percent_base;
        }
        if (text.back() == '%') {
            text.remove_suffix(1);
            return parsed(text).value_or(default_percent) / 100 * percent_base;
        }
        return parsed(text).value_or(0.0);
    };
    const double width_reference = viewport_width;
    const double height_reference = viewport_height;

    if (!radial) {
        const double x1 = coordinate("x1", 0, width_reference);
        const double y1 = coordinate("y1", 0, height_reference);
        const double x2 = coordinate("x2", 100, width_reference);
        const double y2 = coordinate("y2", 0, height_reference);
        const Point p1 = apply(t, x1, y1);
        Point p2 = apply(t, x2, y2);
        // The lines of equal colour keep their direction under T; the end
        // point moves onto the perpendicular through the start.
        const double nx = t.a * (y1 - y2) + t.c * (x2 - x1);
        const double ny = t.b * (y1 - y2) + t.d * (x2 - x1);
        const double n = std::hypot(nx, ny);
        // Equal start and end points have no direction, so p2 is left alone rather than dividing
        // by zero.
        if (n > 1e-12) {
            // With t doubling x, (0, 0) to (1, 1) maps to p2 = (2, 1). The equal-colour direction
            // becomes (-2, 1), its perpendicular is (1, 2) / sqrt(5), and p2 moves to (0.8, 1.6).
            const Point u{ny / n, -nx / n};
            const double along = (p2.x - p1.x) * u.x + (p2.y - p1.y) * u.y;
            p2 = {p1.x + along * u.x, p1.y + along * u.y};
        }
        const Point d{p2.x - p1.x, p2.y - p1.y};
        // Document y grows downwards while the angle turns counterclockwise, hence the minus sign:
        // a gradient running straight down gets -90.
        g.angle_degrees = static_cast<float>(std::atan2(-d.y, d.x) * 180.0 / std::numbers::pi);
        // The offset is how far the gradient's midpoint lies from the frame's centre. In a frame
        // from 0 to 200, a ramp from 0 to 100 has its midpoint at 50, giving (50 - 100) / 200 =
        // -25 percent.
        g.offset_x_percent = static_cast<float>(((p1.x + p2.x) / 2 - centre.x) / sz.x * 100);
        g.offset_y_percent = static_cast<float>(((p1.y + p2.y) / 2 - centre.y) / sz.y * 100);
        const double e = extent_along(g.angle_degrees, sz.x, sz.y);
        // Scale 1 means the ramp spans the frame along its angle; a length of 100 across a width
        // of 200 gives 0.5.
        g.scale = limited_scale(std::hypot(d.x, d.y) / std::max(e, 1.0));
    } else {
        const double cx = coordinate("cx", 50, width_reference);
        const double cy = coordinate("cy", 50, height_reference);
        // SVG measures a percentage radius against the viewport diagonal divided by the square
        // root of 2; a 300 by 400 viewport gives 500 / 1.414, about 353.6.
        const double r = coordinate("r", 50, std::hypot(viewport_width, viewport_height) / std::numbers::sqrt2);
        const Point c = apply(t, cx, cy);
        g.offset_x_percent = static_cast<float>((c.x - centre.x) / sz.x * 100);
        g.offset_y_percent = static_cast<float>((c.y - centre.y) / sz.y * 100);
        // A transform with uneven scaling turns the circle into an ellipse, but there is only one
        // scale, so the longer of the two mapped axes is used.
        const double big_r = std::max(std::hypot(t.a * r, t.b * r), std::hypot(t.c * r, t.d * r));
        // Half the extent, because a radius is compared with it. The angle is not set in this
        // branch and keeps its initial value.
        const double l = std::max(extent_along(g.angle_degrees, sz.x, sz.y) / 2, 1.0);
        g.scale = limited_scale(big_r / l);
        const std::string* fx = chain_attribute(chain, "fx");
        const std::string* fy = chain_attribute(chain, "fy");
        if ((fx != nullptr && !fx->empty()) || (fy != nullptr && !fy->empty())) {
            notice(std::string(kFocal));
        }
    }

    const std::string* spread_text = chain_attribute(chain, "spreadMethod");
    const std::string spread = spread_text != nullptr ? lower_ascii(*spread_text) : "pad";
    if (spread == "reflect" && !radial) {
        g.type = LayerStyleGradientType::reflected;
        // Doubling can pass the upper bound that limited_scale already applied, so it is enforced
        // again: 6 becomes 12 and is cut to 10.
        g.scale = std::min(2 * g.scale, 10.0f);
    } else if (!spread.empty() && spread != "pad") {
        // Radial gradients with "reflect" also land here. An empty attribute counts as "pad" and
        // gives no notice.
        notice("SVG gradient spreadMethod '" + spread + "' was approximated");
    }
    return fill;
}

}  // namespace velmor::svg::detail
