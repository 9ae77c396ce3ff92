/*
 * Chooses the raster that a text record's layer shows and writes the text metadata that goes with
 * it. decide_text_preview may replace the pixel buffer in place and returns what it did; that
 * result has to be passed on to apply_text_record_metadata, which turns it into the raster status.
 * The metadata step also reads the layer's bounds and pixels, so the layer must hold them by then.
 * The text index it writes is what later ties the layer to a frame of the text engine block.
 */
#include "formats/psd/text_layers.h"

#include "formats/psd/read_finalization.h"
#include "formats/psd/text_engine_data.h"
#include "core/vector/text_warp.h"

#include <algorithm>
#include <map>
#include <string>

namespace velmor::psd {

namespace {

// Frame indexes up to this value that name no frame still keep the preview.
constexpr std::int32_t kLargestUnnamedFrameIndex = 99999;

// True when the text object is more than plain point or box text, or cannot be found. With 2
// frames, index 1 is judged by its kind, while -1, 5 and 99999 keep the preview and 100000 does
// not. That limit matches kFarTextIndex, from which import_frames leaves a layer alone. An empty
// list with frames_present set still counts as a block that names no frame.
bool keeps_stored_preview(const LayerRecord& record, std::span<const TextFrameGeometry> frames, bool frames_present) {
    if (!frames_present || !record.text_geometry) {
        return false;
    }
    const std::int32_t index = record.text_geometry->text_index;
    if (index < 0) {
        return true;
    }
    if (static_cast<std::size_t>(index) < frames.size()) {
        const TextFrameKind kind = frames[static_cast<std::size_t>(index)].kind;
        return kind == TextFrameKind::area || kind == TextFrameKind::path || kind == TextFrameKind::unsupported;
    }
    return index <= kLargestUnnamedFrameIndex;
}

const char* bool_text(bool value) noexcept {
    return value ? "true" : "false";
}

}  // namespace

bool text_preview_reads_pixels(const LayerRecord& record) noexcept {
    return record.text.has_value();
}

TextPreview decide_text_preview(const LayerRecord& record, PixelBuffer& pixels,
                                std::span<const TextFrameGeometry> text_frames, bool frames_present) {
    // Both tests come before the pixels are looked at. A record that must keep its preview
    // therefore gets no placeholder, even if its stored pixels are fully transparent.
    if (!text_preview_reads_pixels(record) || keeps_stored_preview(record, text_frames, frames_present)) {
        return TextPreview::stored;
    }
    const int width = record.bounds.width;
    const int height = record.bounds.height;
    if (record.text && !has_visible_alpha(pixels)) {
        pixels = render_placeholder_text(*record.text, width, height);
        return TextPreview::placeholder;
    }
    // Reached only when the stored pixels are visible, so a redraw that fails or comes out fully
    // transparent falls back to them instead of blanking the layer.
    if (should_regenerate_imported_text_preview(record, pixels)) {
        std::optional<PixelBuffer> drawn = render_regenerated_imported_text_pixels(record, width, height);
        if (drawn && has_visible_alpha(*drawn)) {
            pixels = std::move(*drawn);
            return TextPreview::rerendered;
        }
    }
    return TextPreview::stored;
}

// Flow, box size, font, size and colour are written with a fallback when the record lacks them.
// The remaining optional settings get a key only when they are present, so a missing key means
// that the record did not say.
void apply_text_record_metadata(Layer& layer, const LayerRecord& record, TextPreview preview) {
    if (!record.text) {
        return;
    }
    const Rect bounds = layer.bounds();
    // The estimate is made from the pixels the layer holds at this moment, whether stored, redrawn
    // or placeholder.
    const std::int32_t font_size =
        record.text_size ? *record.text_size : estimate_text_size_from_alpha(layer.pixels());
    std::map<std::string, std::string>& metadata = layer.metadata();

    metadata["velmor.text"] = *record.text;
    if (record.text_html) {
        metadata["velmor.text.html"] = *record.text_html;
    }
    if (record.text_runs) {
        metadata["velmor.text.runs"] = *record.text_runs;
    }
    if (record.text_paragraph_runs) {
        metadata["velmor.text.paragraph_runs"] = *record.text_paragraph_runs;
    }
    metadata["velmor.text.flow"] = record.text_box ? "box" : "point";
    const int box_width = record.text_box ? record.text_box->width : bounds.width;
    const int box_height = record.text_box ? record.text_box->height : bounds.height;
    // Empty bounds would give a box without extent, so each side is at least 1: bounds of 0 by 12
    // are stored as 1 and 12.
    metadata["velmor.text.box_width"] = std::to_string(std::max(1, box_width));
    metadata["velmor.text.box_height"] = std::to_string(std::max(1, box_height));
    // The style run parser passes over this family name in any ASCII case, so the fallback does
    // not displace a run's default font.
    metadata["velmor.text.font"] = record.text_font ? *record.text_font : std::string("PSD Text");
    metadata["velmor.text.size"] = std::to_string(font_size);
    metadata["velmor.text.color"] = record.text_color ? rgb_hex_color(*record.text_color) : std::string("#000000");
    if (record.text_bold) {
        metadata["velmor.text.bold"] = bool_text(*record.text_bold);
    }
    if (record.text_italic) {
        metadata["velmor.text.italic"] = bool_text(*record.text_italic);
    }
    if (record.text_anti_alias) {
        metadata["velmor.text.anti_alias"] = std::to_string(*record.text_anti_alias);
    }
    if (record.text_block_key) {
        metadata["velmor.text.source_block"] = *record.text_block_key;
        const char* status = "psd_raster_preview";
        // Default sheets are tested before the placeholder, so a placeholder drawn for such a
        // record is also marked "velmor_raster".
        if (preview == TextPreview::rerendered || record.engine_default_sheets) {
            status = "velmor_raster";
        } else if (preview == TextPreview::placeholder) {
            status = "placeholder";
        }
        metadata["velmor.text.raster_status"] = status;
        if (record.text_runs) {
            // The layout key is withheld only if all three conditions hold: default sheets, no
            // style run alignment and no leading signals in the runs. If one of them fails, the
            // layer is marked "photoshop".
            const bool engine_layout_only = record.engine_default_sheets && !record.engine_style_run_alignment &&
                                            !serialized_runs_have_photoshop_leading_signals(*record.text_runs);
            if (!engine_layout_only) {
                metadata["velmor.text.layout"] = "photoshop";
            }
        }
    }
    if (record.text_geometry) {
        const PsdTextGeometry& geometry = *record.text_geometry;
        const std::string transform = serialize_double_array(geometry.transform);
        metadata["velmor.text.transform"] = transform;
        metadata["velmor.psd.text.transform"] = transform;
        metadata["velmor.psd.text.bounds"] = serialize_text_bounds(geometry.bounds);
        metadata["velmor.psd.text.bounding_box"] = serialize_text_bounds(geometry.bounding_box);
        metadata["velmor.psd.text.box_bounds"] = serialize_text_bounds(geometry.box_bounds);
        metadata["velmor.psd.text.tail_bounds"] = serialize_int_array(geometry.text_rect);
        // A layer from a "tySh" block gets no index, and import_frames then passes it by. A record
        // without a block key compares unequal here and does get one.
        if (record.text_block_key != "tySh") {
            metadata["velmor.psd.text.index"] = std::to_string(geometry.text_index);
        }
        if (record.text_box_shift) {
            metadata["velmor.text.box_baseline_inset"] = serialize_paragraph_metric(*record.text_box_shift);
        }
        if (geometry.vertical) {
            metadata["velmor.text.orientation"] = "vertical";
        }
        if (geometry.warp) {
            metadata["velmor.text.warp"] = serialize_text_warp(*geometry.warp);
        }
    }
}

}  // namespace velmor::psd
