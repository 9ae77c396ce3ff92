// CSS export of layers: the walk over the layer tree, stacking numbers,
// class names, the box of a layer and the number text of every declaration.

#include "formats/css/css_export.h"
#include "formats/css/css_export_p.h"

#include "core/model/layer_bounds.h"
#include "formats/utf8_sequence.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

namespace velmor::css {

namespace {

// A missing rectangle becomes the zero box, for which empty() is true, so callers test one type
// and need no optional.
Box box_of(const std::optional<Rect>& rect) {
    if (!rect) {
        return {};
    }
    return {static_cast<double>(rect->x), static_cast<double>(rect->y), static_cast<double>(rect->width),
            static_cast<double>(rect->height)};
}

Box visible_pixels_box(const Layer& layer) { return box_of(layer_visible_alpha_bounds(layer, layer.bounds())); }

// The code point of the strict UTF-8 sequence at `at`, and its length; 0 for an invalid one.
std::pair<char32_t, std::size_t> decode(std::string_view text, std::size_t at) {
    // The call moves `next` past the sequence it reads, so the distance from `at` is the length in
    // bytes.
    std::size_t next = at;
    const std::int32_t code = next_utf8_code_point(text, next);
    return code < 0 ? std::pair<char32_t, std::size_t>{0, 0}
                    : std::pair<char32_t, std::size_t>{static_cast<char32_t>(code), next - at};
}

// Covers the C1 controls, the Unicode spaces, the zero-width and direction marks, the line
// separators and the byte order mark. U+2010 to U+2027 are left out on purpose of the ranges, so
// dashes and curly quotes stay in a name. ASCII is not handled here; the caller sorts out bytes
// below 0x80 first.
bool invisible(char32_t c) {
    return (c >= 0x80 && c <= 0xA0) || c == 0x1680 || (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
           (c >= 0x205F && c <= 0x206F) || c == 0x3000 || c == 0xFEFF;
}

// The state of one export, shared by all levels of the recursive walk. `document` and `chosen` are
// borrowed and must outlive the walk; they and `rows_left` have to be set before it starts.
struct Emitter {
    const Document* document = nullptr;
    const std::set<std::uint64_t>* chosen = nullptr;
    CssExport result;
    // Class names already written, so that two layers with the same name do not end up sharing a
    // selector.
    std::set<std::string> used_names;
    std::string body;
    // The stacking number the next visited layer gets; it counts down to 1 over the whole tree.
    int rows_left = 0;

    // Has to count the same layers that walk() visits, children of hidden groups included, or the
    // numbers would not end at 1.
    static int count_rows(const std::vector<Layer>& layers) {
        int count = 0;
        for (const Layer& layer : layers) {
            count += 1 + (layer.kind() == LayerKind::group ? count_rows(layer.children()) : 0);
        }
        return count;
    }

    // Goes from the last layer to the first and takes a group before its children. With the layers
    // A and G, where G holds B and C, there are four rows: G gets 4, C 3, B 2 and A 1.
    void walk(const std::vector<Layer>& layers, bool parent_visible) {
        for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
            const Layer& layer = *it;
            const bool visible = parent_visible && layer.visible();
            // Taken before the layer is tested, so layers that are not chosen, hidden or empty use
            // up a number too. A layer thus keeps the same z whatever else is exported with it.
            const int z = rows_left--;
            if (chosen->contains(layer.id())) {
                // Tested before the box is measured, so a hidden layer counts as hidden even if it
                // is also empty.
                if (!visible) {
                    ++result.hidden_count;
                } else if (const Box box = layer_box(*document, layer); box.empty()) {
                    ++result.empty_count;
                } else {
                    write_rule(layer, box, z);
                    ++result.layer_count;
                }
            }
            // Hidden groups are entered as well: their children use up numbers, and chosen ones
            // among them must be added to hidden_count.
            if (layer.kind() == LayerKind::group) {
                walk(layer.children(), visible);
            }
        }
    }

    void write_rule(const Layer& layer, const Box& box, int z) {
        const std::string base = class_name_from_layer_name(layer.name());
        std::string name = base;
        // The suffix grows until the name is free, which also covers layers whose own name has a
        // suffix. For "box", "box-2" and "box" again, the third becomes "box-3".
        for (int n = 2; used_names.contains(name); ++n) {
            name = base + "-" + std::to_string(n);
        }
        used_names.insert(name);
        body += "\n.";
        body += name;
        body += " {\n";
        for (const auto& [property, value] : layer_declarations(*document, layer, box, z)) {
            body += "  ";
            body += property;
            body += ": ";
            body += value;
            body += ";\n";
        }
        body += "}\n";
    }
};

std::string sanitized_title(std::string_view title) {
    std::string out(title);
    for (char& c : out) {
        // The cast matters where char is signed: bytes of UTF-8 letters would be negative there
        // and turn into spaces.
        if (static_cast<unsigned char>(c) < 0x21) {
            c = ' ';
        }
    }
    for (std::size_t at = out.find("*/"); at != std::string::npos; at = out.find("*/", at + 2)) {
        out.replace(at, 2, "* /");
    }
    return out;
}

}  // namespace

// Works on a scaled integer and prints its whole and fractional parts apart. For -1.5 with 2
// decimals, r is -150, the whole part 1 and the remainder 50, which is trimmed to give "-1.5".
std::string number(double value, int decimals) {
    if (!std::isfinite(value)) {
        value = 0;
    }
    // Only 2 and 3 are valid for `decimals`; the scale must match the width of the fraction built
    // below.
    const long long scale = decimals == 3 ? 1000 : 100;
    // Beyond any canvas; keeps the rounding inside 64 bits.
    value = std::clamp(value, -1e15, 1e15);
    const long long r = std::llround(value * static_cast<double>(scale));
    const unsigned long long magnitude = r < 0 ? static_cast<unsigned long long>(-r) : static_cast<unsigned long long>(r);
    char digits[32];
    // The sign comes from the rounded integer, not from `value`, so -0.004 with 2 decimals gives
    // "0" and not "-0".
    std::string out = r < 0 ? "-" : "";
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, magnitude / scale);
    (void)error;
    out.append(digits, end);
    unsigned long long remainder = magnitude % scale;
    if (remainder != 0) {
        // Filled from the right over zeros, so a remainder of 5 becomes "05" and 0.05 does not
        // turn into 0.5.
        std::string fraction(static_cast<std::size_t>(decimals), '0');
        for (int i = decimals - 1; i >= 0; --i) {
            fraction[static_cast<std::size_t>(i)] = static_cast<char>('0' + remainder % 10);
            remainder /= 10;
        }
        while (!fraction.empty() && fraction.back() == '0') {
            fraction.pop_back();
        }
        out += '.';
        out += fraction;
    }
    return out;
}

std::string px(double value) { return number(value, 2) + "px"; }

// Builds the name in one pass, then trims it. "Button  #2 (Copy)" becomes "button-2-copy": the run
// of spaces and the hash give one hyphen, and the one left by the closing bracket is removed.
std::string class_name_from_layer_name(std::string_view name) {
    std::string out;
    // Adds nothing at the start or after another hyphen. Hyphens in the layer name come through
    // here too, so they collapse like any separator.
    const auto separate = [&out] {
        if (!out.empty() && out.back() != '-') {
            out += '-';
        }
    };
    for (std::size_t at = 0; at < name.size();) {
        const char c = name[at];
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            if (c >= 'A' && c <= 'Z') {
                out += static_cast<char>(c - 'A' + 'a');
            } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') {
                out += c;
            } else {
                separate();
            }
            ++at;
            continue;
        }
        const auto [code, length] = decode(name, at);
        // Steps over a single byte, so a valid character right after a broken one is still found.
        if (length == 0) {
            separate();
            ++at;
            continue;
        }
        if (invisible(code)) {
            separate();
        } else {
            out.append(name.substr(at, length));
        }
        at += length;
    }
    while (!out.empty() && out.back() == '-') {
        out.pop_back();
    }
    if (out.empty()) {
        return "layer";
    }
    // An unescaped CSS class selector cannot start with a digit, so "2x" becomes "layer-2x".
    if (out.front() >= '0' && out.front() <= '9') {
        out.insert(0, "layer-");
    }
    return out;
}

// A group is measured by the union of its visible children, at any depth. The visibility of
// `layer` itself is not looked at; walk() has checked it before calling.
Box layer_box(const Document& document, const Layer& layer) {
    if (layer.kind() == LayerKind::group) {
        Box united;
        for (const Layer& child : layer.children()) {
            if (!child.visible()) {
                continue;
            }
            const Box box = layer_box(document, child);
            // An empty union is replaced, not extended, since its zero corner would otherwise pull
            // the result to the canvas origin.
            if (united.empty()) {
                united = box;
            } else if (!box.empty()) {
                // The far edges are needed before x and y change. Joining x 10, width 20 with x 5,
                // width 10 gives right 30, x 5 and width 25.
                const double right = std::max(united.x + united.width, box.x + box.width);
                const double bottom = std::max(united.y + united.height, box.y + box.height);
                united.x = std::min(united.x, box.x);
                united.y = std::min(united.y, box.y);
                united.width = right - united.x;
                united.height = bottom - united.y;
            }
        }
        return united;
    }
    if (layer.kind() == LayerKind::adjustment) {
        return {};
    }
    if (layer_is_vector_shape(layer) && layer.vector_shape() != nullptr) {
        return shape_box(document, layer, *layer.vector_shape()).outer;
    }
    return visible_pixels_box(layer);
}

// Tries three sources in turn: the whole canvas when no path limits the fill, the parameters of a
// live shape, and finally the visible pixels.
ShapeBox shape_box(const Document& document, const Layer& layer, const VectorShapeContent& content) {
    ShapeBox out;
    out.single_part = content.parts.empty();
    if ((content.path.empty() || content.path_disabled) && !content.path_inverted) {
        out.whole_canvas = true;
        out.outer = out.inner = Box{0, 0, static_cast<double>(document.width()), static_cast<double>(document.height())};
        return out;
    }
    const VectorStroke& stroke = content.stroke;
    const bool stroke_shown = out.single_part && stroke.enabled && stroke.width > 0 && stroke.opacity > 0 &&
                              stroke.paint.kind == VectorFillKind::solid;
    const std::optional<VectorPathBounds> bounds = content.path.bounds();
    bool live = false;
    if (content.live_shapes.size() == 1 && !content.path.empty() && !content.path_inverted && !content.path_disabled &&
        bounds) {
        const LiveShapeParams& shape = content.live_shapes.front();
        const bool kind = shape.kind == LiveShapeKind::rectangle || shape.kind == LiveShapeKind::rounded_rectangle ||
                          shape.kind == LiveShapeKind::ellipse;
        const bool grouped = std::all_of(content.path.subpaths.begin(), content.path.subpaths.end(),
                                         [&](const PathSubpath& s) { return s.shape_group == shape.group; });
        // The path must still agree with the live shape's parameters, to about half a pixel on
        // each edge; otherwise those are ignored and the pixels are measured.
        const auto near = [](double a, double b) { return std::abs(a - b) <= 0.51; };
        live = kind && grouped && shape.right > shape.left && shape.bottom > shape.top &&
               near(bounds->min_x, shape.left) && near(bounds->min_y, shape.top) && near(bounds->max_x, shape.right) &&
               near(bounds->max_y, shape.bottom);
        if (live) {
            // Points into `content`, so the result must not be used after the content is gone or
            // its live shapes have changed.
            out.live_shape = &shape;
            if (stroke_shown) {
                // A centred stroke of width 4 on a shape from 10 to 110 reaches out by 2, which
                // makes the outer box start at 8 and 104 wide.
                out.outset = stroke.alignment == VectorStrokeAlignment::inside   ? 0.0
                             : stroke.alignment == VectorStrokeAlignment::center ? stroke.width / 2
                                                                                 : stroke.width;
            }
            out.outer = Box{shape.left - out.outset, shape.top - out.outset,
                            shape.right - shape.left + 2 * out.outset, shape.bottom - shape.top + 2 * out.outset};
        }
    }
    if (!live) {
        out.outer = visible_pixels_box(layer);
        // A shape without visible pixels still gets a box from its path, if that has bounds.
        if (out.outer.empty() && bounds) {
            out.outer = Box{bounds->min_x, bounds->min_y, bounds->max_x - bounds->min_x, bounds->max_y - bounds->min_y};
        }
    }
    out.inner = out.outer;
    if (stroke_shown && !out.outer.empty()) {
        const double smaller = out.outer.width <= out.outer.height ? out.outer.width : out.outer.height;
        // Half the smaller side is the limit, so the inner box cannot get a negative size: a
        // stroke of 6 on a 10 by 4 box gives a border of 2 and an inner box of 6 by 0.
        out.border_width = std::min(stroke.width, smaller / 2);
        out.inner = Box{out.outer.x + out.border_width, out.outer.y + out.border_width,
                        out.outer.width - 2 * out.border_width, out.outer.height - 2 * out.border_width};
    }
    return out;
}

CssExport layers_to_css(const Document& document, std::span<const std::uint64_t> layer_ids, std::string_view title) {
    // As a set, the ids may repeat or come in any order; the rules follow the layer tree.
    const std::set<std::uint64_t> chosen(layer_ids.begin(), layer_ids.end());
    Emitter emitter;
    emitter.document = &document;
    emitter.chosen = &chosen;
    emitter.rows_left = Emitter::count_rows(document.layers());
    emitter.walk(document.layers(), true);
    CssExport result = std::move(emitter.result);
    // The counts of hidden and empty layers still reach the caller, while `css` stays empty
    // without even a header.
    if (result.layer_count == 0) {
        return result;
    }
    const std::string clean = sanitized_title(title);
    std::string header = "/* Velmor";
    if (!clean.empty()) {
        header += ": " + clean;
    }
    header += " */\n";
    result.css = header + emitter.body;
    return result;
}

}  // namespace velmor::css
