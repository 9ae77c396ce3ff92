// Clip paths as vector masks and masks as luminance layer masks. Only plain
// shapes take part; anything else skips that clip or mask with a notice.

#include "formats/svg/svg_importer_p.h"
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

bool is_none(const std::string& value) { return lower_ascii(trimmed(value)) == "none"; }

bool takes_part(const XmlNode& child) {
    return !child.name.empty() && child.name != "desc" && child.name != "title";
}

formats::Affine own_transform(const XmlNode& element) {
    const std::string* text = element.attribute("transform");
    return text != nullptr ? parse_transform(*text) : formats::Affine{};
}

}  // namespace

void Importer::set_element_masks(Layer& layer, const XmlNode& element, const formats::Affine& transform) {
    set_clip_path(layer, element, transform);
    set_mask(layer, element, transform);
}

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
        std::optional<ElementGeometry> geometry = element_geometry(child);
        if (!geometry) {
            notice("SVG clip-path content beyond plain shapes was skipped");
            return;
        }
        transform_path(geometry->path, own_transform(child));
        for (PathSubpath& subpath : geometry->path.subpaths) {
            subpath.shape_group = group;
            subpath.operation = PathCombineOp::unite;
            path.subpaths.push_back(std::move(subpath));
        }
        ++group;
    }
    if (path.subpaths.empty()) {
        return;
    }
    transform_path(path, transform);
    LayerVectorMask mask;
    mask.path = std::move(path);
    layer.set_vector_mask(std::move(mask));
    update_vector_mask_raster(layer, canvas);
}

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
    struct Painting {
        VectorPath path;
        double value = 0;
    };
    std::vector<Painting> paintings;
    // Only the part of the canvas the shapes can reach is worked on.
    Rect reach{};
    for (const XmlNode& child : mask_element->children) {
        if (!takes_part(child)) {
            continue;
        }
        std::optional<ElementGeometry> geometry = element_geometry(child);
        if (!geometry) {
            notice("SVG mask content beyond plain shapes was skipped");
            return;
        }
        // Mask content takes its style from the document's rules, not from the mask's ancestors.
        const Style style = resolve_style(child, Style{}, css_rules);
        double luminance = style.fill_opacity;
        if (const std::optional<CssColor> color = parse_color(style.fill)) {
            luminance = (0.2126 * color->red + 0.7152 * color->green + 0.0722 * color->blue) * color->alpha *
                        style.fill_opacity;
        }
        Painting painting{std::move(geometry->path), std::clamp(luminance, 0.0, 1.0) * 255.0};
        transform_path(painting.path, formats::multiply(transform, own_transform(child)));
        for (PathSubpath& subpath : painting.path.subpaths) {
            subpath.shape_group = 0;
            subpath.operation = PathCombineOp::unite;
        }
        Rect box = canvas;
        if (const std::optional<VectorPathBounds> bounds = painting.path.bounds()) {
            const double left = std::max(std::floor(bounds->min_x), static_cast<double>(canvas.x));
            const double top = std::max(std::floor(bounds->min_y), static_cast<double>(canvas.y));
            const double right = std::min(std::ceil(bounds->max_x), static_cast<double>(canvas.x + canvas.width));
            const double bottom = std::min(std::ceil(bounds->max_y), static_cast<double>(canvas.y + canvas.height));
            box = right > left && bottom > top ? Rect{static_cast<int>(left), static_cast<int>(top),
                                                      static_cast<int>(right - left), static_cast<int>(bottom - top)}
                                               : Rect{};
        }
        reach = unite_rect(reach, box);
        paintings.push_back(std::move(painting));
    }
    if (reach.width <= 0 || reach.height <= 0) {
        return;
    }
    rendered_pixels += static_cast<std::uint64_t>(reach.width) * static_cast<std::uint64_t>(reach.height);
    if (rendered_pixels > kMaxRenderedPixels) {
        throw std::runtime_error("SVG needs more memory than the import allows");
    }
    PixelBuffer pixels(reach.width, reach.height, PixelFormat::gray8());
    Rect painted{};
    for (const Painting& painting : paintings) {
        VectorRasterOptions options;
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
