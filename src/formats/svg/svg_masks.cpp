// Clip paths as vector masks and masks as luminance layer masks. Only plain
// shapes take part; anything else skips that clip or mask with a notice.

#include "formats/svg/svg_importer_p.h"
#include "formats/svg/svg_reader.h"
#include "formats/svg/svg_values.h"

#include "core/vector/fill_rasterizer.h"
#include "core/vector/vector_mask_raster.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

namespace velmor::svg::detail {

namespace {

// Trimmed and lowercased first, so " None " counts as no clip or mask at all and raises no notice.
bool is_none(const std::string& value) { return lower_ascii(trimmed(value)) == "none"; }

// Nameless nodes and descriptive children are passed over silently. Whatever else sits in a clip
// or mask has to be usable, or the callers drop the whole clip or mask.
bool takes_part(const XmlNode& child) {
    return !child.name.empty() && child.name != "desc" && child.name != "title";
}

formats::Affine own_transform(const XmlNode& element) {
    const std::string* text = element.attribute("transform");
    return text != nullptr ? parse_transform(*text) : formats::Affine{};
}

}  // namespace

// Both calls get the same transform, which maps the element's coordinates into the document. The
// two are independent: a skipped clip does not stop the mask, and a layer can end up with both.
void Importer::set_element_masks(Layer& layer, const XmlNode& element, const formats::Affine& transform) {
    set_clip_path(layer, element, transform);
    set_mask(layer, element, transform);
}

// Gathers the geometry of the clip's children into one path and hands it to the layer only at the
// end. Each early return therefore leaves the layer's vector mask as it was, and a clip is applied
// whole or not at all.
void Importer::set_clip_path(Layer& layer, const XmlNode& element, const formats::Affine& transform) {
    const std::string* value = element.attribute("clip-path");
    // The writer's stroke alignment rides on a clip the shape reads back itself.
    if (value == nullptr || is_none(*value) || element.attribute("data-velmor-stroke-align") != nullptr) {
        return;
    }
    const XmlNode* clip = find_reference(*value);
    if (clip == nullptr || clip->name != "clipPath") {
        notice("An unsupported SVG clip-path was skipped");
        return;
    }
    if (const std::string* units = clip->attribute("clipPathUnits");
        units != nullptr && lower_ascii(*units) == "objectboundingbox") {
        notice("SVG clip paths in objectBoundingBox units are not supported and were skipped");
        return;
    }
    VectorPath path;
    std::int32_t group = 0;
    for (const XmlNode& child : clip->children) {
        if (!takes_part(child)) {
            continue;
        }
        // One child without geometry abandons the clip, including the subpaths already gathered,
        // since a partial clip would hide parts that the full one shows.
        std::optional<ElementGeometry> geometry = element_geometry(child);
        if (!geometry) {
            notice("SVG clip-path content beyond plain shapes was skipped");
            return;
        }
        transform_path(geometry->path, own_transform(child));
        for (PathSubpath& subpath : geometry->path.subpaths) {
            // Subpaths of one child share a group number, and the next contributing child gets a
            // new one. With a two-subpath ring followed by a rectangle, the ring's subpaths are
            // both in group 0 and the rectangle is in group 1.
            subpath.shape_group = group;
            subpath.operation = PathCombineOp::unite;
            path.subpaths.push_back(std::move(subpath));
        }
        ++group;
    }
    if (path.subpaths.empty()) {
        return;
    }
    // The children's own transforms are already applied, so this outer transform has to come
    // second. Swapping the two would move a scaled or rotated child to the wrong place.
    transform_path(path, transform);
    LayerVectorMask mask;
    mask.path = std::move(path);
    layer.set_vector_mask(std::move(mask));
    // Runs after set_vector_mask because it is given only the layer and the canvas, and so has to
    // find the new path on the layer.
    update_vector_mask_raster(layer, canvas);
}

// Works in two passes. The first turns each child into a Painting and grows the reach; the second
// blends the paintings in document order into one gray buffer. Unsupported content returns during
// the first pass, before pixels are allocated or the layer is touched.
void Importer::set_mask(Layer& layer, const XmlNode& element, const formats::Affine& transform) {
    const std::string* value = element.attribute("mask");
    if (value == nullptr || is_none(*value)) {
        return;
    }
    const XmlNode* mask_element = find_reference(*value);
    if (mask_element == nullptr || mask_element->name != "mask") {
        notice("An unsupported SVG mask was skipped");
        return;
    }
    if (mask_element->children.empty()) {
        return;
    }
    // One mask child ready to be painted. When picture is set, it and box are used; otherwise path
    // is filled with value, a gray level from 0 to 255.
    struct Painting {
        VectorPath path;
        double value = 0;
        // An embedded picture over `box` instead of a shape; its luminance times its alpha.
        std::optional<PixelBuffer> picture;
        Rect box{};
    };
    std::vector<Painting> paintings;
    // Only the part of the canvas the shapes can reach is worked on.
    Rect reach{};
    // Rounds outwards so that partly covered edge pixels stay in: with a canvas of 0 to 100, a
    // span of 10.3 to 20.2 becomes 10 to 21, width 11. Limiting to the canvas happens in double,
    // before the casts, so far-off coordinates cannot overflow int.
    const auto clipped_to_canvas = [&](double l, double t, double r, double b) {
        const double left = std::max(std::floor(l), static_cast<double>(canvas.x));
        const double top = std::max(std::floor(t), static_cast<double>(canvas.y));
        const double right = std::min(std::ceil(r), static_cast<double>(canvas.x + canvas.width));
        const double bottom = std::min(std::ceil(b), static_cast<double>(canvas.y + canvas.height));
        return right > left && bottom > top ? Rect{static_cast<int>(left), static_cast<int>(top),
                                                   static_cast<int>(right - left), static_cast<int>(bottom - top)}
                                            : Rect{};
    };
    for (const XmlNode& child : mask_element->children) {
        if (!takes_part(child)) {
            continue;
        }
        // The SVG writer keeps a layer mask as an embedded gray picture.
        if (child.name == "image") {
            const std::string* href = child.attribute("href");
            std::optional<PixelBuffer> picture =
                href != nullptr ? decode_data_uri_image(*href) : std::optional<PixelBuffer>{};
            if (!picture) {
                notice("SVG mask content beyond plain shapes was skipped");
                return;
            }
            // A missing attribute reads as 0. An image without a width or height thus gets an
            // empty box and is passed over below.
            const auto value_of = [&](const char* name) {
                const std::string* text = child.attribute(name);
                return number_or(text != nullptr ? std::string_view(*text) : std::string_view("0"), 0);
            };
            const formats::Affine m = formats::multiply(transform, own_transform(child));
            const double x = value_of("x");
            const double y = value_of("y");
            // Only two opposite corners are mapped, and the box is the upright rectangle between
            // them. The minimum and absolute value below handle flips: x 10 and width 20 under a
            // horizontal mirror give x0 = -10 and x1 = -30, so the box starts at -30 and is 20
            // wide.
            const double x0 = m.a * x + m.c * y + m.e;
            const double y0 = m.b * x + m.d * y + m.f;
            const double x1 = m.a * (x + value_of("width")) + m.c * (y + value_of("height")) + m.e;
            const double y1 = m.b * (x + value_of("width")) + m.d * (y + value_of("height")) + m.f;
            const Rect whole{static_cast<int>(std::lround(std::min(x0, x1))),
                             static_cast<int>(std::lround(std::min(y0, y1))),
                             static_cast<int>(std::lround(std::abs(x1 - x0))),
                             static_cast<int>(std::lround(std::abs(y1 - y0)))};
            // A box that rounds to nothing is left out. The sampling below divides by the box's
            // width and height, so neither may be zero.
            if (whole.width <= 0 || whole.height <= 0) {
                continue;
            }
            reach = unite_rect(reach, clipped_to_canvas(whole.x, whole.y, whole.x + whole.width, whole.y + whole.height));
            Painting painting;
            painting.picture = std::move(picture);
            painting.box = whole;
            paintings.push_back(std::move(painting));
            continue;
        }
        std::optional<ElementGeometry> geometry = element_geometry(child);
        if (!geometry) {
            notice("SVG mask content beyond plain shapes was skipped");
            return;
        }
        // Mask content takes its style from the document's rules, not from the mask's ancestors.
        const Style style = resolve_style(child, Style{}, css_rules);
        notice_skipped_markers(child, style);
        // A fill that parse_color cannot read as a colour counts as white, leaving just its
        // opacity.
        double luminance = style.fill_opacity;
        if (const std::optional<CssColor> color = parse_color(style.fill)) {
            // The weights add up to 1, so opaque white gives 1 and black gives 0. Opaque pure
            // green at fill opacity 0.5 gives 0.7152 * 0.5 = 0.3576, stored below as a gray level
            // of about 91.2. It stays a double, so rounding waits until the blend.
            luminance = (0.2126 * color->red + 0.7152 * color->green + 0.0722 * color->blue) * color->alpha *
                        style.fill_opacity;
        }
        Painting painting{std::move(geometry->path), std::clamp(luminance, 0.0, 1.0) * 255.0};
        transform_path(painting.path, formats::multiply(transform, own_transform(child)));
        for (PathSubpath& subpath : painting.path.subpaths) {
            // One group is enough here, unlike in a clip path, because each child is rasterized
            // separately and children are combined by blending.
            subpath.shape_group = 0;
            subpath.operation = PathCombineOp::unite;
        }
        // A path that reports no bounds falls back to the whole canvas.
        Rect box = canvas;
        if (const std::optional<VectorPathBounds> bounds = painting.path.bounds()) {
            box = clipped_to_canvas(bounds->min_x, bounds->min_y, bounds->max_x, bounds->max_y);
        }
        reach = unite_rect(reach, box);
        paintings.push_back(std::move(painting));
    }
    if (reach.width <= 0 || reach.height <= 0) {
        return;
    }
    // The count is kept on the importer and grows over the whole import, so many moderate masks
    // can reach the limit together. Widening before the multiplication matters: 50000 by 50000
    // does not fit in 32 bits. The check comes before the buffer is allocated.
    rendered_pixels += static_cast<std::uint64_t>(reach.width) * static_cast<std::uint64_t>(reach.height);
    if (rendered_pixels > kMaxRenderedPixels) {
        throw std::runtime_error("SVG needs more memory than the import allows");
    }
    // Buffer coordinates start at the corner of reach, so canvas pixel (x, y) lives at (x -
    // reach.x, y - reach.y).
    PixelBuffer pixels(reach.width, reach.height, PixelFormat::gray8());
    Rect painted{};
    // Order matters, because later paintings cover earlier ones: a black shape after a white one
    // cuts a hole, while the reverse order leaves none.
    for (const Painting& painting : paintings) {
        if (painting.picture) {
            // Only the visible part is visited, but the sampling below still measures from the
            // full box, so cutting at the canvas edge does not shift or rescale the picture.
            const Rect area = intersect_rect(painting.box, reach);
            const PixelBuffer& picture = *painting.picture;
            for (int y = area.y; y < area.y + area.height; ++y) {
                // Nearest sample of the picture stretched over its box.
                const int py = std::min(picture.height() - 1,
                                        static_cast<int>((y - painting.box.y + 0.5) * picture.height() /
                                                         painting.box.height));
                std::uint8_t* target = pixels.row(y - reach.y).data();
                for (int x = area.x; x < area.x + area.width; ++x) {
                    const int px = std::min(picture.width() - 1,
                                            static_cast<int>((x - painting.box.x + 0.5) * picture.width() /
                                                             painting.box.width));
                    // Reads four bytes per pixel as red, green, blue and alpha, so the decoded
                    // picture has to be in that layout.
                    const std::uint8_t* p = picture.row(py).data() + static_cast<std::size_t>(px) * 4;
                    const double a = p[3] / 255.0;
                    const double luminance = 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
                    std::uint8_t& out = target[x - reach.x];
                    out = static_cast<std::uint8_t>(std::clamp<long>(std::lround(a * luminance + (1 - a) * out), 0, 255));
                }
            }
            painted = unite_rect(painted, area);
            continue;
        }
        VectorRasterOptions options;
        // Keeps the coverage inside reach. The row and column offsets below rely on that to stay
        // within the buffer.
        options.clip_rect = reach;
        const CoverageBuffer coverage = rasterize_vector_path(painting.path, options);
        if (coverage.bounds.width <= 0 || coverage.bounds.height <= 0 || coverage.pixels.empty()) {
            continue;
        }
        painted = unite_rect(painted, coverage.bounds);
        for (int i = 0; i < coverage.bounds.height; ++i) {
            const std::uint8_t* source = coverage.pixels.pixel(0, i);
            std::uint8_t* target = pixels.row(coverage.bounds.y + i - reach.y).data() + (coverage.bounds.x - reach.x);
            for (int j = 0; j < coverage.bounds.width; ++j) {
                if (source[j] == 0) {
                    continue;
                }
                const double a = source[j] / 255.0;
                // Coverage acts as opacity over what is already there. Black over 255 at coverage
                // 128 gives (1 - 128 / 255) * 255 = 127.
                target[j] = static_cast<std::uint8_t>(
                    std::clamp<long>(std::lround(a * painting.value + (1 - a) * target[j]), 0, 255));
            }
        }
    }
    if (painted.width <= 0 || painted.height <= 0) {
        return;
    }
    // Kept to what the shapes painted: the default colour hides the rest as
    // a canvas-wide mask would, and a file of many masks on a large canvas
    // does not hold a canvas of mask for each.
    LayerMask mask;
    mask.bounds = painted;
    mask.default_color = 0;
    // When everything was painted, the buffer is moved instead of copied. Otherwise painted is a
    // smaller rectangle inside reach, and its rows are copied out one at a time.
    if (painted == reach) {
        mask.pixels = std::move(pixels);
    } else {
        mask.pixels = PixelBuffer(painted.width, painted.height, PixelFormat::gray8());
        for (int i = 0; i < painted.height; ++i) {
            const std::uint8_t* from = std::as_const(pixels).pixel(painted.x - reach.x, painted.y - reach.y + i);
            std::copy_n(from, painted.width, mask.pixels.row(i).data());
        }
    }
    layer.set_mask(std::move(mask));
}

}  // namespace velmor::svg::detail
