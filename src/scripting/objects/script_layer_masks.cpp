// The layer object's raster mask members: the mask travels as a gray pixel
// block carrying the mask's properties as further keys.

#include "scripting/objects/script_layer_object.h"

#include <QJSEngine>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "core/model/bit_depth.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/pixel_buffer.h"
#include "core/model/sample_access.h"
#include "scripting/objects/script_objects_p.h"
#include "scripting/objects/script_pixel_blocks.h"
#include "scripting/script_engine_host.h"
#include "ui/canvas/pixel_mask_helpers.h"

namespace velmor::ui {

namespace {

using script_objects::ApiCall;
using script_objects::host_text;

// Handed to the shared key and block helpers as the name of the calling method.
const QString kMethod = QStringLiteral("setLayerMask");

// Other layer kinds are refused by setLayerMask before anything is gathered or changed.
bool takes_raster_mask(LayerKind kind) {
    return kind == LayerKind::pixel || kind == LayerKind::group || kind == LayerKind::adjustment;
}

// A finite number within [min, max]; anything else raises the range message.
std::optional<double> mask_number(ScriptEngineHost& host, const QJSValue& value, const char* key, double min,
                                  double max) {
    // A value that is not a number becomes NaN, so the one finite test refuses text, NaN and
    // infinities alike. The text "50" is refused, not converted.
    const double number = value.isNumber() ? value.toNumber() : std::nan("");
    if (!std::isfinite(number) || number < min || number > max) {
        host.throw_js_error(host_text("setLayerMask: %1 must be a number from %2 to %3.")
                                .arg(QLatin1String(key), QString::number(min), QString::number(max)));
        return std::nullopt;
    }
    return number;
}

// What setLayerMask stores, gathered before the layer is changed.
struct MaskRequest {
    Rect bounds;
    PixelBuffer coverage;  // 8-bit gray, the bounds' size
    // Stays 0 unless an inverted selection sets 255 or the script gives its own defaultColor.
    std::uint8_t default_color = 0;
};

// Builds the mask from the current selection. The allowed keys leave out those of a pixel block,
// so a script cannot give a selection and pixels in one call.
std::optional<MaskRequest> mask_from_selection(ScriptEngineHost& host, std::int64_t session_id, const QJSValue& mask,
                                               const Document& document) {
    if (!reject_unknown_keys(host, mask,
                             {QStringLiteral("fromSelection"), QStringLiteral("invert"), QStringLiteral("defaultColor"),
                              QStringLiteral("density"), QStringLiteral("feather")},
                             kMethod)) {
        return std::nullopt;
    }
    // The selection is cut to the canvas: one reaching from x -10 to 50 on a canvas 40 wide gives
    // 0 to 40. One lying wholly outside ends up empty and raises the same message as having no
    // selection.
    const Rect bounds = intersect_rect(region_bounds(host.selection_region(session_id)),
                                       Rect::from_size(document.width(), document.height()));
    if (!host.has_selection(session_id) || bounds.empty()) {
        host.throw_js_error(host_text("setLayerMask: fromSelection needs a selection."));
        return std::nullopt;
    }
    MaskRequest request{bounds, selection_coverage_over(host, session_id, bounds), 0};
    // Coverage flips inside the bounds, so 200 becomes 55. The default colour has to flip with it,
    // or the area outside the bounds, which the selection did not cover, would stay uncovered in
    // the inverted mask.
    if (mask.property(QStringLiteral("invert")).toBool()) {
        for (std::uint8_t& value : request.coverage.mutable_bytes()) {
            value = static_cast<std::uint8_t>(255 - value);
        }
        request.default_color = 255;
    }
    return request;
}

std::optional<MaskRequest> mask_from_block(ScriptEngineHost& host, const QJSValue& mask) {
    // The three extra keys are named here but read later by setLayerMask, in the same way for both
    // mask sources.
    const std::optional<PixelBlock> block =
        parse_block(host, mask, 1,
                    {QStringLiteral("defaultColor"), QStringLiteral("density"), QStringLiteral("feather")}, kMethod);
    if (!block) {
        return std::nullopt;
    }
    return MaskRequest{block->rect, gray8_over(*block, block->rect), 0};
}

}  // namespace

// Gives null for a layer without a mask, but undefined after an error for a layer that is gone.
// The samples are 8-bit whatever the document's depth.
QJSValue ScriptLayerObject::getLayerMask() {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        const Layer* layer = read_layer();
        QJSEngine* engine = host_.engine();
        if (layer == nullptr || engine == nullptr) {
            return QJSValue();
        }
        const std::optional<LayerMask>& mask = layer->mask();
        if (!mask) {
            return QJSValue(QJSValue::NullValue);
        }
        // A copy, so the conversion below leaves the stored mask at its own depth.
        PixelBuffer pixels = mask->pixels;
        if (!pixels.empty() && pixels.format().depth != BitDepth::u8) {
            pixels = convert_pixel_buffer_depth(pixels, BitDepth::u8, SampleKind::coverage);
        }
        // The size comes from the buffer and not from the mask's bounds, which keeps width and
        // height in step with the bytes handed out.
        const Rect rect{mask->bounds.x, mask->bounds.y, pixels.width(), pixels.height()};
        QJSValue block = block_to_js(*engine, rect, pixels.empty() ? QByteArray("", 0) : gray8_bytes(pixels));
        block.setProperty(QStringLiteral("defaultColor"), static_cast<int>(mask->default_color));
        // Stored as 0 to 255 and shown as a percentage: 128 reads as about 50.2, which
        // setLayerMask turns back into 128.
        block.setProperty(QStringLiteral("density"), static_cast<double>(mask->density) * 100.0 / 255.0);
        block.setProperty(QStringLiteral("feather"), mask->feather);
        block.setProperty(QStringLiteral("disabled"), mask->disabled);
        return block;
    });
}

// Replaces the whole mask instead of editing it: density and feather that are left out go back to
// 100 percent and 0, not to the old mask's values. The request is gathered and checked in full
// before write_layer, so a refused call leaves the layer as it was.
void ScriptLayerObject::setLayerMask(const QJSValue& mask) {
    ApiCall call(host_);
    script_objects::guarded(host_, [&]() {
        if (!mask.isObject() || mask.isArray()) {
            host_.throw_js_error(host_text("setLayerMask needs a mask object."));
            return;
        }
        const Layer* current = read_layer();
        if (current == nullptr) {
            return;
        }
        // Can be dereferenced because read_layer has just found the layer through this same
        // document.
        const Document& document = *script_objects::session_document_const(host_, session_id_);
        if (!takes_raster_mask(current->kind())) {
            host_.throw_js_error(host_text("setLayerMask needs a pixel, adjustment, or group layer."));
            return;
        }
        if (layer_effectively_locks_image_pixels(document.layers(), layer_id_)) {
            host_.throw_js_error(host_text("Layer pixels are locked."));
            return;
        }
        const bool from_selection = mask.property(QStringLiteral("fromSelection")).toBool();
        std::optional<MaskRequest> request =
            from_selection ? mask_from_selection(host_, session_id_, mask, document) : mask_from_block(host_, mask);
        if (!request) {
            return;
        }
        const QJSValue default_color = mask.property(QStringLiteral("defaultColor"));
        if (!default_color.isUndefined()) {
            // A value that is not an integer becomes -1, which the next test refuses together with
            // wrong integers such as 128.
            const double value = is_integer(default_color) ? default_color.toNumber() : -1.0;
            if (value != 0.0 && value != 255.0) {
                host_.throw_js_error(host_text("setLayerMask: defaultColor must be 0 or 255."));
                return;
            }
            // An explicit value wins over the 255 that invert may have set.
            request->default_color = static_cast<std::uint8_t>(value);
        }
        std::uint8_t density = 255;
        if (const QJSValue value = mask.property(QStringLiteral("density")); !value.isUndefined()) {
            const std::optional<double> percent = mask_number(host_, value, "density", 0.0, 100.0);
            if (!percent) {
                return;
            }
            // 50 percent is 127.5 of 255 and rounds to 128.
            density = static_cast<std::uint8_t>(std::clamp(std::lround(*percent * 255.0 / 100.0), 0L, 255L));
        }
        double feather = 0.0;
        if (const QJSValue value = mask.property(QStringLiteral("feather")); !value.isUndefined()) {
            const std::optional<double> radius = mask_number(host_, value, "feather", 0.0, 1000.0);
            if (!radius) {
                return;
            }
            feather = *radius;
        }
        // The coverage and its copy at the document's depth.
        const std::int64_t samples = std::int64_t{request->bounds.width} * request->bounds.height;
        const auto depth_bytes = static_cast<std::int64_t>(bytes_per_pixel(
            PixelFormat{ColorMode::gray, document_bit_depth(document), 1}));
        // Each sample costs one byte of coverage plus its size at the document's depth: 1000 by
        // 1000 pixels in a 16-bit document count as 3,000,000 bytes.
        if (!host_.check_script_memory(samples * (1 + depth_bytes))) {
            return;
        }

        LayerMask stored;
        stored.bounds = request->bounds;
        stored.pixels = coverage_at_document_depth(document, request->coverage);
        stored.default_color = request->default_color;
        stored.disabled = false;
        stored.density = density;
        stored.feather = feather;
        // Taken after the last check because it prepares the mutation. Neither `current` nor
        // `document` is used beyond this point.
        Layer* layer = write_layer();
        if (layer == nullptr) {
            return;
        }
        const Document* changed = script_objects::session_document_const(host_, session_id_);
        layer->set_mask(std::move(stored));
        // Has to follow set_mask, since it works on the mask the layer now holds.
        sync_layer_mask_feather_canvas(*layer, Rect::from_size(changed->width(), changed->height()));
        host_.note_structure_changed(session_id_);
    });
}

// Tells whether a mask was removed. A layer without one gives false and no error, even when it is
// locked, because the lock is tested afterwards.
bool ScriptLayerObject::removeLayerMask() {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> bool {
        const Layer* current = read_layer();
        if (current == nullptr || !current->mask()) {
            return false;
        }
        const Document& document = *script_objects::session_document_const(host_, session_id_);
        if (layer_effectively_locks_image_pixels(document.layers(), layer_id_)) {
            host_.throw_js_error(host_text("Layer pixels are locked."));
            return false;
        }
        // Reached only when there is a mask to clear, so a call with nothing to do prepares no
        // mutation.
        Layer* layer = write_layer();
        if (layer == nullptr) {
            return false;
        }
        layer->clear_mask();
        host_.note_structure_changed(session_id_);
        return true;
    });
}

}  // namespace velmor::ui
