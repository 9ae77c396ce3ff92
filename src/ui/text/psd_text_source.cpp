/*
 * Reads the text geometry that a PSD file left as strings in a layer's metadata, and erases it on
 * request. Numbers are parsed one after another from the front of each string, then turned into a
 * rectangle, a placement or a list. The visible rectangle prefers the layer's own pixels over
 * stored geometry. Missing or unreadable values are ordinary input here and raise no error.
 */
#include "ui/text/psd_text_source.h"

#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_metadata_transforms.h"
#include "core/model/stored_numbers.h"

#include <QTransform>

#include <cmath>

namespace velmor::ui {

namespace {

constexpr const char* kPsdSourceKeys[] = {
    "velmor.text.source_block",  "velmor.psd.text.transform",   "velmor.psd.text.bounds",
    "velmor.psd.text.bounding_box", "velmor.psd.text.box_bounds", "velmor.psd.text.tail_bounds",
    "velmor.psd.text.index",
};

[[nodiscard]] std::optional<LayerAffineTransform> stored_transform(const Layer& layer, const char* key) {
    const auto found = layer.metadata().find(key);
    if (found == layer.metadata().end()) {
        return std::nullopt;
    }
    return parse_layer_affine_transform(found->second);
}

}  // namespace

void clear_layer_psd_text_source(Layer& layer) { clear_layer_psd_text_source(layer.metadata()); }

void clear_layer_psd_text_source(std::map<std::string, std::string>& metadata) {
    for (const char* key : kPsdSourceKeys) {
        metadata.erase(key);
    }
}

std::vector<double> parse_space_separated_doubles(std::string_view text) {
    std::vector<double> values;
    // Each read takes its number off the front of the view, which is what ends the loop; a
    // non-finite number is dropped without stopping the read.
    while (const std::optional<double> value = read_leading_double(text)) {
        if (std::isfinite(*value)) {
            values.push_back(*value);
        }
    }
    return values;
}

std::optional<QRectF> psd_text_metadata_local_rect(const Layer& layer, const char* key) {
    const auto found = layer.metadata().find(key);
    if (found == layer.metadata().end()) {
        return std::nullopt;
    }
    std::string_view text = found->second;
    double edges[4] = {};
    // "10 20 110 50" becomes left 10, top 20, width 100 and height 30; anything after the fourth
    // number is ignored.
    for (double& edge : edges) {
        const std::optional<double> value = read_leading_double(text);
        if (!value || !std::isfinite(*value)) {
            return std::nullopt;
        }
        edge = *value;
    }
    const auto [left, top, right, bottom] = edges;
    if (!(right > left) || !(bottom > top)) {
        return std::nullopt;
    }
    return QRectF(left, top, right - left, bottom - top);
}

bool layer_velmor_text_transform_overrides_psd_source(const Layer& layer) {
    const std::optional<LayerAffineTransform> own = stored_transform(layer, "velmor.text.transform");
    if (!own) {
        return false;
    }
    const std::optional<LayerAffineTransform> psd = stored_transform(layer, "velmor.psd.text.transform");
    if (!psd) {
        return true;
    }
    // Differences of up to 1e-6 per number count as equal, so 12.0000005 against 12 does not
    // override the PSD placement.
    for (std::size_t i = 0; i < own->size(); ++i) {
        if (std::fabs((*own)[i] - (*psd)[i]) > 1e-6) {
            return true;
        }
    }
    return false;
}

std::optional<QRectF> psd_point_text_source_visible_rect(const Layer& layer) {
    if (const std::optional<Rect> visible = layer_visible_alpha_bounds(layer, layer.bounds())) {
        return QRectF(visible->x, visible->y, visible->width, visible->height);
    }
    const std::optional<QRectF> box = psd_text_metadata_local_rect(layer, "velmor.psd.text.bounding_box");
    const std::optional<LayerAffineTransform> m = stored_transform(layer, "velmor.psd.text.transform");
    if (!box || !m) {
        return std::nullopt;
    }
    // mapRect gives the upright rectangle around the mapped box, so a 100 by 20 box turned by 45
    // degrees comes out about 85 by 85.
    return QTransform((*m)[0], (*m)[1], (*m)[2], (*m)[3], (*m)[4], (*m)[5]).mapRect(*box);
}

}  // namespace velmor::ui
