// Pattern paints: the pattern's tile, rasterised from its plain shapes or
// decoded from the one picture that covers it, stored once per read in the
// document's pattern store, and the fill that repeats it with one scale, an
// angle and an offset.

#include "formats/svg/svg_importer_p.h"
#include "formats/svg/svg_reader.h"
#include "formats/svg/svg_values.h"

#include "core/model/pattern_store.h"
#include "core/vector/shape_layer_raster.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace velmor::svg::detail {

namespace {

constexpr std::string_view kNested = "Nested SVG patterns are not supported";
constexpr std::string_view kSkew = "SVG patternTransform skew was approximated";
constexpr std::string_view kBeyondShapes = "SVG pattern content beyond plain shapes was skipped";

bool passed_over(const XmlNode& child) { return child.name.empty() || child.name == "title" || child.name == "desc"; }

// Yields 0 when the attribute is missing or does not start with a number; text after the number is
// ignored, so "12px" gives 12.
double attribute_number(const XmlNode& element, const char* name) {
    const std::string* text = element.attribute(name);
    if (text == nullptr) {
        return 0;
    }
    std::size_t count = 0;
    double value = 0;
    return parse_double_prefix(trimmed(*text), count, value) ? value : 0;
}

formats::Affine own_transform(const XmlNode& element) {
    const std::string* text = element.attribute("transform");
    return text != nullptr ? parse_transform(*text) : formats::Affine{};
}

std::array<double, 6> entries(const formats::Affine& m) { return {m.a, m.b, m.c, m.d, m.e, m.f}; }

}  // namespace

const XmlNode* Importer::sole_image_child(const XmlNode& element) {
    const XmlNode* image = nullptr;
    for (const XmlNode& child : element.children) {
        if (passed_over(child)) {
            continue;
        }
        if (child.name != "image" || image != nullptr) {
            return nullptr;
        }
        image = &child;
    }
    return image;
}

// Maps the image rectangle through its own transform and content, then compares it with the tile:
// origin at (0,0) and equal sides, each within 1e-4 of the tile side, so 0.01 for a side of 100.
// Rotation, skew and flips are refused, and the negated comparisons also reject NaN.
bool Importer::image_fills_tile(const XmlNode& image, const formats::Affine& content, double tile_width,
                                double tile_height) {
    const formats::Affine m =
        image.attribute("transform") != nullptr ? formats::multiply(content, own_transform(image)) : content;
    if (!(std::abs(m.b) < 1e-10) || !(std::abs(m.c) < 1e-10) || !(m.a > 0) || !(m.d > 0)) {
        return false;
    }
    const double x = attribute_number(image, "x");
    const double y = attribute_number(image, "y");
    const double width = attribute_number(image, "width");
    const double height = attribute_number(image, "height");
    return std::abs(m.a * x + m.c * y + m.e) <= 1e-4 * tile_width &&
           std::abs(m.b * x + m.d * y + m.f) <= 1e-4 * tile_height &&
           std::abs(width * m.a - tile_width) <= 1e-4 * tile_width &&
           std::abs(height * m.d - tile_height) <= 1e-4 * tile_height;
}

// Paints the children in document order into one tile; raster maps content units to tile pixels. A
// child without geometry abandons the whole tile instead of being left out.
std::optional<PixelBuffer> Importer::rasterize_pattern_tile(const XmlNode& content, int width, int height,
                                                            const formats::Affine& raster) {
    PixelBuffer tile(width, height, PixelFormat::rgba8());
    for (const XmlNode& child : content.children) {
        if (passed_over(child)) {
            continue;
        }
        std::optional<ElementGeometry> geometry = element_geometry(child);
        if (!geometry) {
            notice(std::string(kBeyondShapes));
            return std::nullopt;
        }
        const Style style = resolve_style(child, Style{}, css_rules);
        notice_skipped_markers(child, style);
        const formats::Affine m =
            child.attribute("transform") != nullptr ? formats::multiply(raster, own_transform(child)) : raster;
        // The bounds must be taken while the path is still in the child's own units; the next
        // lines move it out and transform it to tile pixels.
        const PaintSpace space{m, geometry->path.bounds(), false};
        VectorPath path = std::move(geometry->path);
        transform_path(path, m);
        // Makes pattern_fill refuse if this child is itself filled with a pattern. The marker
        // context is set aside for the same call and put back afterwards.
        in_pattern_tile = true;
        ContextPaint* const context = marker_context;
        marker_context = nullptr;
        const ResolvedPaint paint = resolve_paint(style.fill, style, path, space);
        marker_context = context;
        in_pattern_tile = false;

        VectorShapeContent shape;
        shape.stroke.enabled = false;
        shape.path = std::move(path);
        // The path parser numbers each subpath separately; here they all get group 0, so the
        // rasteriser receives the child as one group.
        for (PathSubpath& subpath : shape.path.subpaths) {
            subpath.operation = PathCombineOp::unite;
            subpath.shape_group = 0;
        }
        shape.fill = paint.vector_fill;
        const ShapeRasterResult placed = rasterize_vector_shape(shape, Rect{0, 0, width, height}, nullptr, nullptr,
                                                                nullptr);
        if (placed.pixels.empty() || placed.bounds.width <= 0 || placed.bounds.height <= 0) {
            continue;
        }
        const double a = std::clamp(style.fill_opacity * paint.alpha, 0.0, 1.0);
        for (int i = 0; i < placed.bounds.height; ++i) {
            // The raster may start outside the tile: with bounds.x = -3 the first three columns
            // are skipped and the fourth lands in column 0.
            const int ty = placed.bounds.y + i;
            if (ty < 0 || ty >= height) {
                continue;
            }
            const std::uint8_t* source = placed.pixels.row(i).data();
            std::uint8_t* target = tile.row(ty).data();
            for (int j = 0; j < placed.bounds.width; ++j) {
                const int tx = placed.bounds.x + j;
                if (tx < 0 || tx >= width) {
                    continue;
                }
                const std::uint8_t* s = source + static_cast<std::size_t>(j) * 4;
                std::uint8_t* d = target + static_cast<std::size_t>(tx) * 4;
                // Source-over with colours that are not premultiplied. Colour 200 at as = 0.5 over
                // opaque 100 gives 150; over an empty pixel it stays 200 with alpha 128.
                const double as = s[3] / 255.0 * a;
                if (as <= 0) {
                    continue;
                }
                const double ad = d[3] / 255.0;
                const double ao = ad * (1 - as) + as;
                const double den = std::max(ao, 1e-6);
                for (int c = 0; c < 3; ++c) {
                    d[c] = static_cast<std::uint8_t>(
                        std::clamp<long>(std::lround((s[c] * as + d[c] * ad * (1 - as)) / den), 0, 255));
                }
                d[3] = static_cast<std::uint8_t>(std::clamp<long>(std::lround(ao * 255), 0, 255));
            }
        }
    }
    return tile;
}

// Works out the tile's size and axes in document pixels, finds or makes its pixels, then derives
// the placement. nullopt means no pattern fill; unsupported content also leaves a notice, while
// empty or degenerate patterns end silently.
std::optional<VectorFill> Importer::pattern_fill(const XmlNode& pattern, const PaintSpace& space) {
    if (in_pattern_tile) {
        notice(std::string(kNested));
        return std::nullopt;
    }
    const std::vector<const XmlNode*> chain = href_chain(pattern, ids);
    const XmlNode* content = nullptr;
    // Content comes from the first element in the chain with a named child, while attributes are
    // looked up along the chain separately, so the two may come from different elements.
    for (const XmlNode* element : chain) {
        if (std::any_of(element->children.begin(), element->children.end(),
                        [](const XmlNode& child) { return !child.name.empty(); })) {
            content = element;
            break;
        }
    }
    if (content == nullptr) {
        return std::nullopt;
    }
    const auto lowered = [&](const char* name, const char* fallback) {
        const std::string* value = chain_attribute(chain, name);
        return lower_ascii(trimmed(value != nullptr ? std::string_view(*value) : std::string_view(fallback)));
    };
    const bool user_units = lowered("patternUnits", "objectBoundingBox") == "userspaceonuse";
    const std::string* view_box_text = chain_attribute(chain, "viewBox");
    const std::vector<double> view_box = number_list(view_box_text != nullptr ? *view_box_text : std::string());
    const bool view_box_valid = view_box.size() == 4 && view_box[2] > 0 && view_box[3] > 0;
    // A usable viewBox overrides patternContentUnits; one without four numbers or a positive size
    // counts as absent.
    const bool box_content_units =
        !view_box_valid && lowered("patternContentUnits", "userSpaceOnUse") == "objectboundingbox";

    double x0 = 0;
    double y0 = 0;
    double bw = 0;
    double bh = 0;
    if (space.user_bounds) {
        x0 = space.user_bounds->min_x;
        y0 = space.user_bounds->min_y;
        bw = space.user_bounds->max_x - space.user_bounds->min_x;
        bh = space.user_bounds->max_y - space.user_bounds->min_y;
    }
    // Box-relative units need a box with area. A horizontal line has bh = 0 and gets no fill
    // unless tile and content both use user units; missing bounds are treated the same way.
    if ((!user_units || box_content_units) && !(bw > 0 && bh > 0)) {
        return std::nullopt;
    }
    // With box units "25%" and "0.25" both give 50 for a box 200 wide. With user units a
    // percentage is taken of the viewport and a plain number is kept. Missing or unreadable values
    // become 0.
    const auto length = [&](const char* name, bool horizontal) {
        const std::string* value = chain_attribute(chain, name);
        std::string_view text = trimmed(value != nullptr ? std::string_view(*value) : std::string_view("0"));
        bool percentage = false;
        if (!text.empty() && text.back() == '%') {
            text.remove_suffix(1);
            text = trimmed(text);
            percentage = true;
        }
        std::size_t count = 0;
        double v = 0;
        if (!parse_double_prefix(text, count, v)) {
            v = 0;
        }
        if (percentage) {
            v /= 100;
        }
        if (!user_units) {
            return v * (horizontal ? bw : bh);
        }
        return percentage ? v * (horizontal ? viewport_width : viewport_height) : v;
    };
    const double x = length("x", true);
    const double y = length("y", false);
    const double width = length("width", true);
    const double height = length("height", false);
    const double origin_x = (user_units ? 0 : x0) + x;
    const double origin_y = (user_units ? 0 : y0) + y;
    if (!(width > 0) || !(height > 0)) {
        return std::nullopt;
    }
    const std::string* transform_text = chain_attribute(chain, "patternTransform");
    const formats::Affine p = transform_text != nullptr ? parse_transform(*transform_text) : formats::Affine{};
    const formats::Affine& a = space.user_to_document;
    // (ux, uy) and (vx, vy) are one pattern unit along x and y as seen in the document, after
    // patternTransform and then user_to_document. Translations are left out until the offset is
    // computed.
    const double ux = a.a * p.a + a.c * p.b;
    const double uy = a.b * p.a + a.d * p.b;
    const double vx = a.a * p.c + a.c * p.d;
    const double vy = a.b * p.c + a.d * p.d;
    const double u_length = std::hypot(ux, uy);
    const double det = ux * vy - uy * vx;
    const double wd = width * u_length;
    // Height measured at right angles to u, which drops any skew: with u = (2,0) and v = (1,3),
    // det is 6 and the height factor 3.
    const double hd = u_length > 0 ? std::abs(det) / u_length * height : 0;
    if (!(u_length > 0) || det == 0 || !std::isfinite(det) || !std::isfinite(wd) || !(wd > 0) ||
        !std::isfinite(hd) || !(hd > 0)) {
        return std::nullopt;
    }
    // The fill is given one positive scale and an angle, which can't express a reflection, so the
    // tile's rows are reversed instead and the key records it.
    const bool mirrored = det < 0;
    // The ratio is the cotangent of the angle between the axes, so the notice appears beyond about
    // 0.6 degrees from square; the fill is still made.
    if (std::abs(ux * vx + uy * vy) > 0.01 * std::abs(det)) {
        notice(std::string(kSkew));
    }
    formats::Affine k;
    if (view_box_valid) {
        // Maps viewBox coordinates to tile units. For width 20 and viewBox "10 0 40 40" the x
        // scale is 0.5 and the shift -5, so x = 10 lands at 0.
        k = formats::Affine{width / view_box[2], 0, 0, height / view_box[3], -view_box[0] * width / view_box[2],
                            -view_box[1] * height / view_box[3]};
    } else if (box_content_units) {
        k = formats::Affine{bw, 0, 0, bh, 0, 0};
    }

    const XmlNode* image = sole_image_child(*content);
    // The node's address identifies the content, so entries hold only while the node tree stays in
    // place. Picture tiles use zero sizes because the decoded pixels do not depend on how large
    // the tile is drawn.
    std::tuple<std::uintptr_t, int, int, std::array<double, 6>, bool> key;
    int tw = 0;
    int th = 0;
    formats::Affine raster;
    if (image != nullptr) {
        if (!image_fills_tile(*image, k, width, height)) {
            notice(std::string(kBeyondShapes));
            return std::nullopt;
        }
        key = {reinterpret_cast<std::uintptr_t>(image), 0, 0, entries(formats::Affine{}), mirrored};
    } else {
        // Caps the longer side at 4096 with the proportions kept: 8192 by 1024 becomes 4096 by
        // 512. side() then rounds to whole pixels, with 1 as the minimum.
        const double reduction = std::min(4096 / std::max(wd, hd), 1.0);
        const auto side = [](double value) {
            const long rounded = std::lround(value);
            return static_cast<int>(rounded < 2 ? 1 : rounded >= 4096 ? 4096 : rounded);
        };
        tw = side(wd * reduction);
        th = side(hd * reduction);
        // Uses the rounded size, so one tile of content spans the whole buffer; the rounding
        // difference comes back in sx and sy.
        raster = formats::multiply(formats::Affine{tw / width, 0, 0, th / height, 0, 0}, k);
        key = {reinterpret_cast<std::uintptr_t>(content), tw, th, entries(raster), mirrored};
    }

    PatternStore& store = document.metadata().pattern_store;
    const PatternResource* resource = nullptr;
    std::optional<PixelBuffer> made;
    // If the store no longer has the cached id, resource stays null and the tile is made again.
    if (const auto cached = pattern_tiles.find(key); cached != pattern_tiles.end()) {
        resource = store.find(cached->second);
    }
    if (resource == nullptr) {
        if (image != nullptr) {
            const std::string* href = image->attribute("href");
            made = href != nullptr ? decode_data_uri_image(*href) : std::nullopt;
            if (!made) {
                notice(std::string(kBeyondShapes));
                return std::nullopt;
            }
        } else {
            made = rasterize_pattern_tile(*content, tw, th, raster);
            if (!made) {
                return std::nullopt;
            }
        }
    }
    // For a new tile this refers into made, which is moved from further down, so the sizes must be
    // read before that.
    const PixelBuffer& pixels = resource != nullptr ? resource->pixels : *made;
    const double sx = wd / pixels.width();
    const double sy = hd / pixels.height();
    // Checked for cached pictures too, as this use may have other proportions. Unless
    // preserveAspectRatio contains "none", tile and picture proportions must agree within 1%; in
    // either case sx and sy must, because the fill has one scale.
    if (image != nullptr) {
        const std::string* aspect = image->attribute("preserveAspectRatio");
        const bool stretched = aspect != nullptr && lower_ascii(*aspect).find("none") != std::string::npos;
        const bool ratio_kept = std::abs((width / height) / (static_cast<double>(pixels.width()) / pixels.height()) -
                                         1) <= 0.01;
        if ((!stretched && !ratio_kept) || std::abs(sx / sy - 1) > 0.01) {
            notice(std::string(kBeyondShapes));
            return std::nullopt;
        }
    }
    if (resource == nullptr) {
        PixelBuffer tile = std::move(*made);
        if (mirrored && tile.height() >= 2) {
            // Swaps rows from the outside in; with an odd height the middle row stays.
            for (int i = 0; i < tile.height() / 2; ++i) {
                std::swap_ranges(tile.row(i).begin(), tile.row(i).end(), tile.row(tile.height() - 1 - i).begin());
            }
        }
        PatternResource stored;
        stored.id = generate_pattern_uuid();
        stored.name = "SVG Pattern";
        for (const XmlNode* element : chain) {
            if (const std::string* id = element->attribute("id")) {
                stored.name = *id;
                break;
            }
        }
        stored.pixels = std::move(tile);
        const std::string id = stored.id;
        store.adopt(stored);
        pattern_tiles[key] = id;
        resource = store.find(id);
        if (resource == nullptr) {
            return std::nullopt;
        }
    }

    VectorFill fill;
    fill.kind = VectorFillKind::pattern;
    fill.pattern_id = resource->id;
    fill.pattern_name = resource->name;
    // sx and sy can differ through rounding, and their geometric mean serves both: 1.04 and 1.00
    // give about 1.02. When both are within 1e-6 of 1 the scale is exactly 1.
    fill.pattern_scale = std::abs(sx - 1) < 1e-6 && std::abs(sy - 1) < 1e-6 ? 1.0
                                                                           : std::clamp(std::sqrt(sx * sy), 0.01, 100.0);
    // The direction of u is the tile's rotation, negated for the fill: u = (0,1) gives -90.
    const double turn = std::atan2(uy, ux);
    fill.pattern_angle = std::abs(turn) < 1e-9 ? 0.0 : -turn * 180.0 / std::numbers::pi;
    fill.pattern_linked = false;
    // The tile origin carried through patternTransform and user_to_document, now with the
    // translations of both.
    fill.pattern_offset_x = origin_x * ux + origin_y * vx + (a.a * p.e + a.c * p.f + a.e);
    fill.pattern_offset_y = origin_x * uy + origin_y * vy + (a.b * p.e + a.d * p.f + a.f);
    return fill;
}

}  // namespace velmor::svg::detail
