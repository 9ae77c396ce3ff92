/*
 * Keeps a layer's position-dependent data in step when the layer moves, and clears or restores the
 * text data held in its metadata. A move passes one pixel offset through the linked raster mask,
 * the vector shape and mask, the smart object corners, the stored text box and the text transform,
 * each read, shifted and written back. Raw vector mask blocks are patched byte by byte only when
 * the layer has no parsed vector shape or mask. Stored text waits under prefixed keys until it is
 * either taken, which turns it into the live text keys, or cleared.
 */
#include "core/model/layer_metadata_transforms.h"

#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/stored_numbers.h"
#include "core/model/smart_object_placement.h"
#include "core/vector/vector_content.h"
#include "core/vector/vector_path.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace velmor {

namespace {

constexpr std::string_view kTextKey = "velmor.text";
constexpr std::string_view kTextTransformKey = "velmor.text.transform";
constexpr std::string_view kStoredTextBoxKey = "velmor.xcf.stored_text_box";
// The closing dot matters: the box key continues with an underscore instead, so a prefix scan
// never picks it up and it has to be erased by name.
constexpr std::string_view kStoredTextPrefix = "velmor.xcf.stored_text.";

// The text keys, in the order they are erased; the last three are layout
// keys of the inline editor and the renderer, cleared so that pixels made
// from the text keep no stale layout.
constexpr std::string_view kTextKeys[] = {
    "velmor.text.area",
    "velmor.text.path",
    "velmor.text.path_range",
    "velmor.text.geometry_protected",
    "velmor.text",
    "velmor.text.orientation",
    "velmor.text.html",
    "velmor.text.runs",
    "velmor.text.paragraph_runs",
    "velmor.text.flow",
    "velmor.text.box_width",
    "velmor.text.box_height",
    "velmor.text.font",
    "velmor.text.size",
    "velmor.text.color",
    "velmor.text.bold",
    "velmor.text.italic",
    "velmor.text.anti_alias",
    "velmor.text.raster_status",
    "velmor.text.layout",
    "velmor.text.transform",
    "velmor.text.warp",
    "velmor.psd.text.transform",
    "velmor.psd.text.bounds",
    "velmor.psd.text.bounding_box",
    "velmor.psd.text.box_bounds",
    "velmor.psd.text.tail_bounds",
    "velmor.psd.text.index",
    "velmor.text.line_aware_box_preview",
    "velmor.text.first_baseline",
    "velmor.text.box_baseline_inset",
    "velmor.text.auto_leading",
    "velmor.text.raster_top",
    "velmor.text.anchor_x",
    "velmor.text.file_anchor",
    "velmor.text.file_box",
    "velmor.text.source_block",
    "velmor.ocr.line",
};

// 2^30 − 1. With position and size both within it, right and bottom edges reach at most 2147483646
// and still fit a 32-bit int.
constexpr std::int64_t kStoredBoxLimit = 1073741823;

struct StoredBox {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// Reads x, y, width and height in that order, each read continuing where the previous one stopped.
// Fewer than four integers give nullopt; text after the fourth is not looked at, and ranges are
// left to the caller.
[[nodiscard]] std::optional<StoredBox> read_stored_box(std::string_view text) noexcept {
    std::int64_t values[4] = {};
    for (std::int64_t& value : values) {
        const std::optional<std::int64_t> read = consume_leading_integer(text);
        if (!read) {
            return std::nullopt;
        }
        value = *read;
    }
    return StoredBox{values[0], values[1], values[2], values[3]};
}

// Writes the order read_stored_box expects, separated by single spaces: x 10, y 20, width 300,
// height 40 becomes "10 20 300 40".
[[nodiscard]] std::string stored_box_text(const StoredBox& box) {
    std::string out;
    for (const std::int64_t value : {box.x, box.y, box.width, box.height}) {
        if (!out.empty()) {
            out.push_back(' ');
        }
        out += std::to_string(value);
    }
    return out;
}

[[nodiscard]] bool begins_with(std::string_view text, std::string_view prefix) noexcept {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// The map is sorted, so keys sharing the prefix form one run starting at lower_bound, and the
// first key without it ends the loop. Continuing from erase's return value avoids using the
// invalidated iterator.
void erase_stored_text_entries(std::map<std::string, std::string>& metadata) {
    auto it = metadata.lower_bound(std::string(kStoredTextPrefix));
    while (it != metadata.end() && begins_with(it->first, kStoredTextPrefix)) {
        it = metadata.erase(it);
    }
}

// The caller must ensure at + 3 lies inside the bytes. The top bit becomes the sign: FF 00 00 00
// reads as −16777216, which is −1.0 in 8.24.
[[nodiscard]] std::int32_t read_i32_be(const std::vector<std::uint8_t>& bytes, std::size_t at) noexcept {
    const std::uint32_t value = (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
                                (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
    return static_cast<std::int32_t>(value);
}

void write_i32_be(std::vector<std::uint8_t>& bytes, std::size_t at, std::int32_t value) noexcept {
    const auto bits = static_cast<std::uint32_t>(value);
    bytes[at] = static_cast<std::uint8_t>(bits >> 24);
    bytes[at + 1] = static_cast<std::uint8_t>(bits >> 16);
    bytes[at + 2] = static_cast<std::uint8_t>(bits >> 8);
    bytes[at + 3] = static_cast<std::uint8_t>(bits);
}

// The sum is formed in 64 bits and clamped, so a point pushed past the range stays at its end
// instead of wrapping to the opposite side. Once clamped, the reverse move no longer restores the
// old value.
void add_saturated(std::vector<std::uint8_t>& bytes, std::size_t at, std::int32_t offset) noexcept {
    const std::int64_t sum = std::int64_t{read_i32_be(bytes, at)} + offset;
    write_i32_be(bytes, at,
                 static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                                    std::numeric_limits<std::int32_t>::max())));
}

// Knot records (selectors 1, 2, 4, 5) hold three points, each a vertical
// then a horizontal 8.24 fraction of the canvas size.
void offset_vector_mask_payload(std::vector<std::uint8_t>& payload, std::int32_t dx_fixed,
                                std::int32_t dy_fixed) noexcept {
    constexpr std::size_t kHeader = 8;
    constexpr std::size_t kRecord = 26;
    if (payload.size() < kHeader + kRecord) {
        return;
    }
    // Only whole records are visited; a shorter remainder at the end keeps its bytes.
    for (std::size_t at = kHeader; at + kRecord <= payload.size(); at += kRecord) {
        // The selector is a big-endian 16-bit number. Records with other selectors do not hold
        // three points, so adding an offset would corrupt them.
        const unsigned selector = (unsigned{payload[at]} << 8) | payload[at + 1];
        if (selector != 1 && selector != 2 && selector != 4 && selector != 5) {
            continue;
        }
        // Each point takes 8 bytes after the 2-byte selector, vertical first, so dy goes to the
        // point's start and dx 4 bytes later. In the first record, at 8, the vertical values sit
        // at 10, 18 and 26 and the horizontal ones at 14, 22 and 30.
        for (const std::size_t point : {std::size_t{2}, std::size_t{10}, std::size_t{18}}) {
            if (dy_fixed != 0) {
                add_saturated(payload, at + point, dy_fixed);
            }
            if (dx_fixed != 0) {
                add_saturated(payload, at + point + 4, dx_fixed);
            }
        }
    }
}

[[nodiscard]] bool is_vector_mask_block(const UnknownPsdBlock& block) noexcept {
    return block.key == "vmsk" || block.key == "vsms";
}

void translate_vector_mask_blocks(Layer& layer, int dx, int dy, int canvas_width, int canvas_height) {
    // The const view is enough to find out whether there is anything to move; mutable access is
    // requested only after both early returns.
    const auto& blocks = std::as_const(layer).unknown_psd_blocks();
    if (std::none_of(blocks.begin(), blocks.end(), is_vector_mask_block)) {
        return;
    }
    // The records hold fractions of the canvas, so the pixel offset has to be scaled by the canvas
    // size: 50 pixels on a 200 pixel wide canvas are 0.25, or 4194304 in 8.24. An axis that does
    // not move skips the conversion.
    const std::int32_t dx_fixed = dx == 0 ? 0 : path_coordinate_to_fixed(dx, canvas_width);
    const std::int32_t dy_fixed = dy == 0 ? 0 : path_coordinate_to_fixed(dy, canvas_height);
    if (dx_fixed == 0 && dy_fixed == 0) {
        return;
    }
    for (UnknownPsdBlock& block : layer.unknown_psd_blocks_without_content_bump()) {
        if (is_vector_mask_block(block)) {
            offset_vector_mask_payload(block.payload, dx_fixed, dy_fixed);
        }
    }
}

}  // namespace

// All six numbers must be present and finite, otherwise the result is nullopt and no partly filled
// transform escapes. Text after the sixth number is ignored.
std::optional<LayerAffineTransform> parse_layer_affine_transform(std::string_view text) noexcept {
    LayerAffineTransform transform{};
    for (double& value : transform) {
        const std::optional<double> read = read_leading_double(text);
        if (!read || !std::isfinite(*read)) {
            return std::nullopt;
        }
        value = *read;
    }
    return transform;
}

std::string serialize_layer_affine_transform(const LayerAffineTransform& transform) {
    std::string out;
    for (std::size_t i = 0; i < transform.size(); ++i) {
        if (i != 0) {
            out.push_back(' ');
        }
        append_general_number(out, transform[i]);
    }
    return out;
}

// The result applies `second` to a point and then `first`, with x' = a·x + c·y + e and y' = b·x +
// d·y + f. Order matters: `first` scaling by 2 and `second` shifting x by 10 give e = 20, while
// the swapped arguments give e = 10.
LayerAffineTransform compose_layer_affine_transform(const LayerAffineTransform& first,
                                                    const LayerAffineTransform& second) noexcept {
    const auto& [a1, b1, c1, d1, e1, f1] = first;
    const auto& [a2, b2, c2, d2, e2, f2] = second;
    return {a1 * a2 + c1 * b2, b1 * a2 + d1 * b2, a1 * c2 + c1 * d2,
            b1 * c2 + d1 * d2, a1 * e2 + c1 * f2 + e1, b1 * e2 + d1 * f2 + f1};
}

void translate_smart_object_placement(Layer& layer, double dx, double dy) {
    if (!layer_is_smart_object(layer)) {
        return;
    }
    // The placement moves with the pixels, or the next re-render puts them back.
    const auto& metadata = std::as_const(layer).metadata();
    for (const char* key : {"velmor.smart_object.transform", "velmor.smart_object.non_affine_transform"}) {
        const auto found = metadata.find(key);
        if (found == metadata.end()) {
            continue;
        }
        // A value that does not parse is left as it stands, and the block is not marked dirty for
        // it.
        if (std::optional<SmartObjectQuad> quad = parse_smart_object_transform(found->second)) {
            // Corners are stored as alternating x and y, hence the step of 2.
            for (std::size_t i = 0; i < quad->size(); i += 2) {
                (*quad)[i] += dx;
                (*quad)[i + 1] += dy;
            }
            layer.metadata_without_content_bump()[key] = serialize_smart_object_transform(*quad);
            mark_layer_smart_object_block_dirty(layer);
        }
    }
}

// Call it once per move, with the offset in document pixels; calling it again shifts everything
// again. The canvas size is used only for raw vector mask blocks. Metadata is written through the
// accessor without a content bump.
void translate_moved_layer_metadata(Layer& layer, int dx, int dy, int canvas_width, int canvas_height) {
    if (dx == 0 && dy == 0) {
        return;
    }
    const bool mask_linked = layer_mask_linked(layer);
    if (mask_linked) {
        layer.translate_linked_mask(dx, dy);
        // With a parsed shape or mask, the steps below move that object and mark the block dirty,
        // so the raw records are patched only when neither exists.
        if (layer.vector_shape() == nullptr && layer.vector_mask() == nullptr) {
            translate_vector_mask_blocks(layer, dx, dy, canvas_width, canvas_height);
        }
    }
    if (const VectorShapeContent* shape = layer.vector_shape()) {
        VectorShapeContent moved = *shape;
        translate_vector_shape_content(moved, dx, dy);
        layer.set_vector_shape_translated(std::move(moved));
        mark_layer_vector_block_dirty(layer);
    }
    // The vector mask follows its own link flag, not the layer's mask_linked tested above, so one
    // mask can move while the other stays.
    if (const LayerVectorMask* mask = layer.vector_mask(); mask != nullptr && !mask->unlinked) {
        LayerVectorMask moved = *mask;
        translate_vector_path(moved.path, dx, dy);
        // The cached coverage raster must shift with the path, or its samples would be read at the
        // old place.
        moved.raster_bounds.x += dx;
        moved.raster_bounds.y += dy;
        layer.set_vector_mask_translated(std::move(moved));
        mark_layer_vector_block_dirty(layer);
    }
    const auto& metadata = std::as_const(layer).metadata();
    translate_smart_object_placement(layer, dx, dy);
    // The stored box moves even though its text is not live yet, so that text taken later lands
    // where the pixels are now. Limits are not checked here but in take_stored_xcf_text.
    if (const auto box = metadata.find(std::string(kStoredTextBoxKey)); box != metadata.end()) {
        if (std::optional<StoredBox> stored = read_stored_box(box->second)) {
            stored->x += dx;
            stored->y += dy;
            layer.metadata_without_content_bump()[std::string(kStoredTextBoxKey)] = stored_box_text(*stored);
        }
    }
    // The transform is touched only on a layer that has live text. Elements 4 and 5 are the
    // translation, so scale and rotation stay as they were.
    if (metadata.count(std::string(kTextKey)) != 0) {
        if (const auto found = metadata.find(std::string(kTextTransformKey)); found != metadata.end()) {
            if (std::optional<LayerAffineTransform> transform = parse_layer_affine_transform(found->second)) {
                (*transform)[4] += dx;
                (*transform)[5] += dy;
                layer.metadata_without_content_bump()[std::string(kTextTransformKey)] =
                    serialize_layer_affine_transform(*transform);
            }
        }
    }
}

// Also drops the type tool blocks, so the text does not survive in the PSD data. Stored XCF
// entries remain, because their prefixed keys match none of the erased ones.
void clear_layer_text_metadata(Layer& layer) {
    auto& metadata = layer.metadata();
    for (const std::string_view key : kTextKeys) {
        metadata.erase(std::string(key));
    }
    auto& blocks = layer.unknown_psd_blocks();
    std::erase_if(blocks, [](const UnknownPsdBlock& block) { return block.key == "TySh" || block.key == "tySh"; });
}

// Tests presence only: a malformed or out-of-range box also gives true, though
// take_stored_xcf_text then returns nullopt.
bool layer_has_stored_xcf_text(const Layer& layer) {
    return layer.metadata().count(std::string(kStoredTextBoxKey)) != 0;
}

// Turns the stored text into live text and returns its box. Every check comes before the first
// change, so nullopt means the layer is untouched: no box, an unreadable, empty or out-of-range
// one, or no stored entry for the main text key.
std::optional<Rect> take_stored_xcf_text(Layer& layer) {
    const auto& metadata = std::as_const(layer).metadata();
    const auto box_entry = metadata.find(std::string(kStoredTextBoxKey));
    if (box_entry == metadata.end()) {
        return std::nullopt;
    }
    const std::optional<StoredBox> box = read_stored_box(box_entry->second);
    if (!box || box->width <= 0 || box->height <= 0 || box->x < -kStoredBoxLimit || box->x > kStoredBoxLimit ||
        box->y < -kStoredBoxLimit || box->y > kStoredBoxLimit || box->width > kStoredBoxLimit ||
        box->height > kStoredBoxLimit) {
        return std::nullopt;
    }
    std::vector<std::pair<std::string, std::string>> entries;
    for (auto it = metadata.lower_bound(std::string(kStoredTextPrefix));
         it != metadata.end() && begins_with(it->first, kStoredTextPrefix); ++it) {
        // Cutting the prefix yields the live key: "velmor.xcf.stored_text.velmor.text" becomes
        // "velmor.text". The pairs are copies because the map entries are erased below.
        entries.emplace_back(it->first.substr(kStoredTextPrefix.size()), it->second);
    }
    if (std::none_of(entries.begin(), entries.end(), [](const auto& entry) { return entry.first == kTextKey; })) {
        return std::nullopt;
    }
    // The old live text has to go before the entries are written; clearing afterwards would erase
    // the restored keys, and skipping it would mix leftover keys with them.
    clear_layer_text_metadata(layer);
    auto& live = layer.metadata();
    erase_stored_text_entries(live);
    live.erase(std::string(kStoredTextBoxKey));
    for (auto& [key, value] : entries) {
        live[std::move(key)] = std::move(value);
    }
    return Rect{static_cast<int>(box->x), static_cast<int>(box->y), static_cast<int>(box->width),
                static_cast<int>(box->height)};
}

// Discards the stored text and leaves live text keys alone. The box entry decides: without it,
// nothing is erased, even if prefixed entries exist.
void clear_stored_xcf_text(Layer& layer) {
    if (!layer_has_stored_xcf_text(layer)) {
        return;
    }
    auto& metadata = layer.metadata_without_content_bump();
    erase_stored_text_entries(metadata);
    metadata.erase(std::string(kStoredTextBoxKey));
}

}  // namespace velmor
