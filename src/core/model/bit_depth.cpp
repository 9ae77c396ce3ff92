/*
 * Moves a document or one layer tree to another bit depth, tone-maps linear 32-bit pixels and
 * lists buffers whose depth does not fit. Layer edits take two steps: a read-only walk asks
 * whether a subtree would change, and only then does a second walk enter it through the mutable
 * accessors. One shared test compares buffer depths and passes over empty buffers. Tone mapping
 * has to run before the conversion to a lower depth, because it does nothing once the colour state
 * has left 32 bits.
 */
#include "core/model/bit_depth.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <span>
#include <string_view>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/sample_access.h"
#include "core/model/smart_filter_layer_preview.h"
#include "core/model/smart_filter_stack.h"
#include "core/process/parallel_rows.h"
#include "core/process/worker_threads.h"

namespace velmor {
namespace {

std::string_view depth_name(BitDepth depth) noexcept {
    switch (depth) {
    case BitDepth::u8: return "8-bit";
    case BitDepth::u16: return "16-bit";
    case BitDepth::f32: return "32-bit";
    }
    return "?";
}

bool needs_depth(const PixelBuffer& buffer, BitDepth depth) noexcept {
    return !buffer.empty() && buffer.format().depth != depth;
}

// One or two channels count as coverage, three or more as colour.
SampleKind layer_pixel_kind(const PixelBuffer& buffer) noexcept {
    return buffer.format().channel_count < 3 ? SampleKind::coverage : SampleKind::color;
}

// Whether converting the subtree would change anything; lets untouched
// layers and groups keep their revisions.
bool layer_tree_needs_depth(const Layer& layer, BitDepth depth) noexcept {
    // A blend mode alone can make a layer need work: a group without pixels still has to be
    // entered at 32 bits when its mode is unsupported there.
    if (depth == BitDepth::f32 && !blend_mode_supported_at_depth(layer.blend_mode(), depth)) {
        return true;
    }
    if (needs_depth(layer.pixels(), depth)) {
        return true;
    }
    if (layer.mask() && needs_depth(layer.mask()->pixels, depth)) {
        return true;
    }
    if (const SmartFilterStack* stack = layer.smart_filter_stack(); stack && needs_depth(stack->mask.pixels, depth)) {
        return true;
    }
    return std::any_of(layer.children().begin(), layer.children().end(),
                       [&](const Layer& child) { return layer_tree_needs_depth(child, depth); });
}

// The value unmarked means that no preview is saved or the pixels stay, so the stack's preview is
// left alone.
enum class PreviewFate { unmarked, keep, drop };

// Converts without testing the layer as a whole, so callers ask layer_tree_needs_depth first. The
// filter stack comes after the pixels because a kept preview takes over the converted buffer.
void convert_layer_tree(Layer& layer, BitDepth depth) {
    if (depth == BitDepth::f32 && !blend_mode_supported_at_depth(layer.blend_mode(), depth)) {
        layer.set_blend_mode(BlendMode::normal);
    }
    // Reads go through a const reference, which selects the const accessors; the mutable ones are
    // called only where something changes.
    const Layer& view = layer;
    const PixelBuffer& pixels = view.pixels();
    const SmartFilterStack* stack = view.smart_filter_stack();
    const bool pixels_need = needs_depth(pixels, depth);
    const bool filter_mask_needs = stack != nullptr && needs_depth(stack->mask.pixels, depth);

    // Decided before the pixels are replaced: a preview still describes the
    // layer only while it shows the very storage of the layer's pixels.
    PreviewFate preview = PreviewFate::unmarked;
    if (pixels_need && stack != nullptr && stack->saved_preview) {
        const SmartFilterLayerPreview& saved = *stack->saved_preview;
        // The data pointers are compared, not the samples: a preview holding equal pixels in
        // another allocation is dropped, and so is one whose bounds differ from the layer's.
        const bool describes_layer =
            saved.layer_bounds == view.bounds() && saved.layer_pixels.data().data() == pixels.data().data();
        preview = describes_layer ? PreviewFate::keep : PreviewFate::drop;
    }

    if (pixels_need) {
        // The result is finished in a local before the mutable accessor is touched, so a
        // conversion that throws leaves the layer's pixels as they were.
        PixelBuffer converted = convert_pixel_buffer_depth(pixels, depth, layer_pixel_kind(pixels));
        layer.pixels() = std::move(converted);
    }

    if (const std::optional<LayerMask>& mask = view.mask(); mask && needs_depth(mask->pixels, depth)) {
        LayerMask converted = *mask;
        converted.pixels = convert_pixel_buffer_depth(mask->pixels, depth, SampleKind::coverage);
        layer.set_mask(std::move(converted));
    }

    // Either condition implies a stack, so the dereference is valid. Both changes go into one
    // copy, which replaces the stack once.
    if (filter_mask_needs || preview != PreviewFate::unmarked) {
        SmartFilterStack converted = *stack;
        if (filter_mask_needs) {
            converted.mask.pixels = convert_pixel_buffer_depth(stack->mask.pixels, depth, SampleKind::coverage);
        }
        if (preview == PreviewFate::keep) {
            auto kept = std::make_shared<SmartFilterLayerPreview>(*stack->saved_preview);
            // Taken from the layer, whose pixels are already converted here. Converting the
            // preview separately would give it other storage, and the pointer test above would
            // drop it at the next depth change.
            kept->layer_pixels = view.pixels();
            converted.saved_preview = std::move(kept);
        } else if (preview == PreviewFate::drop) {
            converted.saved_preview.reset();
        }
        layer.set_smart_filter_stack(std::move(converted));
    }

    // The const check avoids the mutable children() when nothing below changes; the test inside
    // the loop spares siblings that already fit.
    const bool children_need = std::any_of(view.children().begin(), view.children().end(),
                                           [&](const Layer& child) { return layer_tree_needs_depth(child, depth); });
    if (children_need) {
        for (Layer& child : layer.children()) {
            if (layer_tree_needs_depth(child, depth)) {
                convert_layer_tree(child, depth);
            }
        }
    }
}

// Throws std::invalid_argument "Unsupported bit depth" for a value that is
// no depth, so a document is not left half converted.
void check_target_depth(BitDepth depth) {
    (void)bytes_per_channel(depth);
}

bool tone_maps_pixels(const Layer& layer) noexcept {
    const PixelBuffer& pixels = layer.pixels();
    return layer.kind() == LayerKind::pixel && !pixels.empty() && pixels.format().depth == BitDepth::f32 &&
           pixels.format().channel_count >= 3;
}

bool layer_tree_tone_maps(const Layer& layer) noexcept {
    return tone_maps_pixels(layer) || std::any_of(layer.children().begin(), layer.children().end(),
                                                  [](const Layer& child) { return layer_tree_tone_maps(child); });
}

struct ToneCurve {
    double scale = 1.0;
    double power = 1.0;
};

// Samples use 255 for 1.0. With scale 1 and power 0.5, 63.75 becomes 0.25, then 0.5, and returns
// as 127.5; 1020 returns as 510, since values above 255 are not cut off.
float tone_map_sample(float value, ToneCurve curve) noexcept {
    double v = static_cast<double>(value) / 255.0 * curve.scale;
    // pow gives NaN for a negative base with a fractional exponent, so negatives go to 0; NaN
    // needs its own test because NaN < 0.0 is false.
    if (std::isnan(v) || v < 0.0) {
        v = 0.0;
    }
    return static_cast<float>(255.0 * std::pow(v, curve.power));
}

void tone_map_pixels(PixelBuffer& pixels, ToneCurve curve) {
    const int width = pixels.width();
    // Made private here so that the bands below only write their own rows.
    (void)pixels.mutable_bytes();
    // Asks for bands of about 65536 pixels: 1024 columns give 64 rows. The inner max prevents a
    // division by 0, the outer one keeps at least one row.
    const int min_rows = std::max(1, (1 << 16) / std::max(1, width));
    parallel_for_row_bands(pixels.height(), hardware_worker_threads(), min_rows, [&](int begin, int end) {
        // Each band has its own row buffer, so threads share no scratch memory.
        std::vector<float> row(static_cast<std::size_t>(width) * 4);
        for (int y = begin; y < end; ++y) {
            load_rgba_row(pixels, y, 0, width, DeepDomain::linear, row);
            for (std::size_t i = 0; i < row.size(); i += 4) {
                row[i] = tone_map_sample(row[i], curve);
                row[i + 1] = tone_map_sample(row[i + 1], curve);
                row[i + 2] = tone_map_sample(row[i + 2], curve);
            }
            store_rgba_row(pixels, y, 0, width, DeepDomain::linear, row);
        }
    });
}

void tone_map_layer_tree(Layer& layer, ToneCurve curve) {
    if (tone_maps_pixels(layer)) {
        tone_map_pixels(layer.pixels(), curve);
    }
    const Layer& view = layer;
    const bool children_need = std::any_of(view.children().begin(), view.children().end(),
                                           [](const Layer& child) { return layer_tree_tone_maps(child); });
    if (children_need) {
        for (Layer& child : layer.children()) {
            if (layer_tree_tone_maps(child)) {
                tone_map_layer_tree(child, curve);
            }
        }
    }
}

// Pixels are reported only for pixel layers without a vector shape, although convert_layer_tree
// converts those of other layers too; masks and filter masks are checked on every kind of layer.
void collect_layer_problems(const Layer& layer, BitDepth depth, std::vector<std::string>& out) {
    const auto line = [&](std::string_view what, BitDepth found) {
        std::string text(what);
        text += " '";
        text += layer.name();
        text += "' is ";
        text += depth_name(found);
        out.push_back(std::move(text));
    };
    if (layer.kind() == LayerKind::pixel && layer.vector_shape() == nullptr && needs_depth(layer.pixels(), depth)) {
        line("layer", layer.pixels().format().depth);
    }
    if (layer.mask() && needs_depth(layer.mask()->pixels, depth)) {
        line("mask of layer", layer.mask()->pixels.format().depth);
    }
    if (const SmartFilterStack* stack = layer.smart_filter_stack(); stack && needs_depth(stack->mask.pixels, depth)) {
        line("smart filter mask of layer", stack->mask.pixels.format().depth);
    }
    for (const Layer& child : layer.children()) {
        collect_layer_problems(child, depth, out);
    }
}

}  // namespace

BitDepth document_bit_depth(const Document& document) noexcept {
    return document.color_state().depth;
}

bool blend_mode_supported_at_depth(BlendMode mode, BitDepth depth) noexcept {
    if (depth != BitDepth::f32) {
        return true;
    }
    switch (mode) {
        case BlendMode::pass_through:
        case BlendMode::normal:
        case BlendMode::multiply:
        case BlendMode::darken:
        case BlendMode::lighten:
        case BlendMode::difference:
        case BlendMode::saturation:
        case BlendMode::luminosity:
        case BlendMode::hue:
        case BlendMode::color:
        case BlendMode::linear_dodge:
        case BlendMode::subtract:
        case BlendMode::divide:
        case BlendMode::darker_color:
        case BlendMode::lighter_color:
        case BlendMode::dissolve:
            return true;
        default:
            // A known mode missing from the list above is refused; a value that is no known mode
            // passes, so a conversion to 32 bits does not overwrite it with normal.
            return !blend_mode_is_known(mode);
    }
}

void convert_layer_depth(Layer& layer, BitDepth depth) {
    check_target_depth(depth);
    if (layer_tree_needs_depth(layer, depth)) {
        convert_layer_tree(layer, depth);
    }
}

void convert_document_depth(Document& document, BitDepth depth) {
    check_target_depth(depth);
    for (Layer& layer : document.layers()) {
        if (layer_tree_needs_depth(layer, depth)) {
            convert_layer_tree(layer, depth);
        }
    }
    for (DocumentChannel& channel : document.channels()) {
        const PixelBuffer& pixels = std::as_const(channel).pixels();
        if (needs_depth(pixels, depth)) {
            channel.set_pixels(convert_pixel_buffer_depth(pixels, depth, SampleKind::coverage));
        }
    }
    // Converted as colour whatever its channel count, unlike layer pixels, whose kind follows from
    // it.
    if (std::optional<PixelBuffer>& composite = document.metadata().flat_composite;
        composite && needs_depth(*composite, depth)) {
        *composite = convert_pixel_buffer_depth(*composite, depth, SampleKind::color);
    }
    // Written even when no buffer needed converting, so an empty document changes depth too.
    // Colour state and format have to agree, or document_depth_problems reports the format.
    document.color_state().depth = depth;
    document.set_format(with_bit_depth(document.format(), depth));
}

void tone_map_linear_document(Document& document, double exposure, double gamma) {
    // Exposure 0 with gamma 1 returns here, so negative samples survive it; the curve itself would
    // turn them into 0.
    if (!std::isfinite(exposure) || document.color_state().depth != BitDepth::f32 || !std::isfinite(gamma) ||
        !(gamma > 0.0) || (exposure == 0.0 && gamma == 1.0)) {
        return;
    }
    // Exposure 1 and gamma 2 give scale 2 and power 0.5, so a sample of 127.5 goes from 0.5 to 1.0
    // and ends as 255.
    const ToneCurve curve{static_cast<double>(static_cast<float>(std::exp2(exposure))), 1.0 / gamma};
    for (Layer& layer : document.layers()) {
        if (layer_tree_tone_maps(layer)) {
            tone_map_layer_tree(layer, curve);
        }
    }
}

std::vector<std::string> document_depth_problems(const Document& document) {
    const BitDepth depth = document.color_state().depth;
    std::vector<std::string> problems;
    // With a 16-bit colour state and an 8-bit format the line reads: document format is 8-bit but
    // its color state is 16-bit.
    if (document.format().depth != depth) {
        std::string line = "document format is ";
        line += depth_name(document.format().depth);
        line += " but its color state is ";
        line += depth_name(depth);
        problems.push_back(std::move(line));
    }
    for (const Layer& layer : document.layers()) {
        collect_layer_problems(layer, depth, problems);
    }
    for (const DocumentChannel& channel : document.channels()) {
        if (needs_depth(channel.pixels(), depth)) {
            std::string line = "channel '";
            line += channel.name();
            line += "' is ";
            line += depth_name(channel.pixels().format().depth);
            problems.push_back(std::move(line));
        }
    }
    return problems;
}

}  // namespace velmor
