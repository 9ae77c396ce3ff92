// Clip paths as vector masks and masks as luminance layer masks. Only plain
// shapes take part; anything else skips that clip or mask with a notice.

#include "formats/svg/svg_importer_p.h"
#include "formats/svg/svg_values.h"

#include "core/vector/fill_rasterizer.h"
#include "core/vector/vector_mask_raster.h"

#include <algorithm>
#include <cmath>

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
    PixelBuffer pixels(canvas.width, canvas.height, PixelFormat::gray8());
    bool painted = false;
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
        const double v = std::clamp(luminance, 0.0, 1.0) * 255.0;

        transform_path(geometry->path, formats::multiply(transform, own_transform(child)));
        for (PathSubpath& subpath : geometry->path.subpaths) {
            subpath.shape_group = 0;
            subpath.operation = PathCombineOp::unite;
        }
        VectorRasterOptions options;
        options.clip_rect = canvas;
        const CoverageBuffer coverage = rasterize_vector_path(geometry->path, options);
        if (coverage.bounds.width <= 0 || coverage.bounds.height <= 0 || coverage.pixels.empty()) {
            continue;
        }
        painted = true;
        for (int i = 0; i < coverage.bounds.height; ++i) {
            const std::uint8_t* source = coverage.pixels.pixel(0, i);
            std::uint8_t* target = pixels.row(coverage.bounds.y + i - canvas.y).data() + (coverage.bounds.x - canvas.x);
            for (int j = 0; j < coverage.bounds.width; ++j) {
                if (source[j] == 0) {
                    continue;
                }
                const double a = source[j] / 255.0;
                target[j] = static_cast<std::uint8_t>(std::clamp<long>(std::lround(a * v + (1 - a) * target[j]), 0, 255));
            }
        }
    }
    if (!painted) {
        return;
    }
    LayerMask mask;
    mask.bounds = canvas;
    mask.pixels = std::move(pixels);
    mask.default_color = 0;
    layer.set_mask(std::move(mask));
}

}  // namespace velmor::svg::detail
