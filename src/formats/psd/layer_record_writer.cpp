/*
 * Writes one layer record: the fixed fields, then the extra data, built in its own buffer because
 * its length precedes it. Three steps share a GeneratedState and must run in this order.
 * write_generated_blocks writes blocks from the layer's current state and notes which keys it took
 * over; write_kept_blocks goes through the blocks the layer still holds from its file and drops,
 * rewrites or copies each according to those notes; write_late_blocks adds a fill opacity that no
 * kept block carried. A group's divider record takes part in the first step only.
 */
#include "formats/psd/layer_record_writer.h"

#include "core/adjust/adjustment_metadata.h"
#include "core/model/document.h"
#include "core/model/layer_locks.h"
#include "core/model/smart_filter_stack.h"
#include "core/model/smart_object_placement.h"
#include "core/vector/vector_compound.h"
#include "core/vector/vector_content.h"
#include "formats/psd/artboard_blocks.h"
#include "formats/psd/blend_mode_keys.h"
#include "formats/psd/descriptor_items_p.h"
#include "formats/psd/header.h"
#include "formats/psd/layer_effects.h"
#include "formats/psd/layer_record.h"
#include "formats/psd/layered_write_services_p.h"
#include "formats/psd/placed_layer_payload.h"
#include "formats/psd/psd_string.h"
#include "formats/psd/tagged_block.h"
#include "formats/psd/type_tool_block.h"
#include "formats/psd/vector_blocks.h"
#include "formats/psd/write_services_p.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace velmor::psd {

namespace {

using detail::Bytes;

constexpr std::string_view kGroupEndName = "</Layer group>";

// Serves membership tests only, so its order is free, unlike the table below, which is indexed by
// the numeric value of the kind.
constexpr std::array<std::string_view, 16> kNativeAdjustmentKeys{
    "levl", "curv", "hue2", "nvrt", "post", "thrs", "brit", "blnc",
    "expA", "mixr", "phfl", "grdm", "blwh", "clrL", "selc", "vibA"};

// The block key of each adjustment kind, in kind order.
constexpr std::array<std::string_view, 16> kAdjustmentKindKeys{
    "levl", "curv", "hue2", "blnc", "nvrt", "post", "thrs", "brit",
    "expA", "mixr", "phfl", "grdm", "blwh", "clrL", "selc", "vibA"};

// The keys known beyond the adjustment, vector content and artboard ones, which
// is_understood_layer_block_key tests apart. Being listed here does not decide whether a kept
// block is written; drop_or_rewrite_kept does that.
constexpr std::array<std::string_view, 40> kUnderstoodLayerKeys{
    "clrd", "grnA", "luni", "iOpa", "lspf", "lclr", "lmgm", "vmgm", "infx", "clbl", "knko", "tsly", "brst", "lsct",
    "lsdk", "lfx2", "lfxs", "lmfx", "lrFX", "TySh", "tySh", "SoLd", "SoLE", "PlLd", "plLd", "vowv", "CgEd", "sn2P",
    "vlFX", "vlAD", "vvcl", "vvfi", "lyid", "lnsr", "lyvr", "shmd", "fxrp", "ffxi", "cinf", "shpa"};

constexpr std::array<std::string_view, 12> kUnderstoodGlobalKeys{"Txt2", "Patt", "Pat2", "Pat3", "FMsk", "LMsk",
                                                                 "Mtrn", "Mt16", "Mt32", "Alph", "artd", "Anno"};

template <std::size_t N>
bool key_in(const std::array<std::string_view, N>& keys, std::string_view key) noexcept {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

bool is_effects_key(std::string_view key) noexcept {
    return key == "lfx2" || key == "lfxs" || key == "lrFX" || key == "lmfx";
}

bool is_placed_key(std::string_view key) noexcept {
    return key == "PlLd" || key == "plLd" || key == "SoLd" || key == "SoLE";
}

// Rounds halves away from zero and clamps: 0.5 gives 127.5 and so 128, 1.2 gives 306 and so 255.
std::uint8_t clamped_byte(float value) {
    const long rounded = std::lroundf(value * 255.0f);
    return static_cast<std::uint8_t>(std::clamp(rounded, 0L, 255L));
}

// Stores top, left, bottom, right, the order read_layer_record expects: x = 10, y = 20, width 100
// and height 50 become 20, 10, 70, 110. The cast keeps negative coordinates in two's complement,
// so -5 is read back as -5.
void write_rect(BigEndianWriter& writer, Rect rect) {
    writer.write_u32(static_cast<std::uint32_t>(rect.y));
    writer.write_u32(static_cast<std::uint32_t>(rect.x));
    writer.write_u32(static_cast<std::uint32_t>(rect.y + rect.height));
    writer.write_u32(static_cast<std::uint32_t>(rect.x + rect.width));
}

void pad_to_four(BigEndianWriter& writer, std::size_t start) {
    while ((writer.bytes().size() - start) % 4 != 0) {
        writer.write_u8(0);
    }
}

// Generated blocks: 4-byte lengths, padded to even.
void write_generated(BigEndianWriter& out, std::string_view key, std::span<const std::uint8_t> payload, bool psb) {
    if (const std::optional<FourCharKey> four = block_key_from_string(key)) {
        write_additional_layer_block(out, *four, payload, psb, false, true);
    }
}

// Kept blocks keep their length width.
void write_kept(BigEndianWriter& out, std::string_view key, std::span<const std::uint8_t> payload, bool long_length,
                bool psb) {
    if (const std::optional<FourCharKey> four = block_key_from_string(key)) {
        write_additional_layer_block(out, *four, payload, psb, long_length, true);
    }
}

Bytes four_bytes(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    return Bytes{a, b, c, d};
}

Bytes u32_payload(std::uint32_t value) {
    BigEndianWriter writer;
    writer.write_u32(value);
    return std::move(writer.bytes());
}

// Writes the mask block that read_mask_data parses. A user mask takes precedence and carries the
// vector mask's density and feather among its parameters; a vector mask alone gets the rectangle
// of a derived plane. A divider, or a layer with neither, writes length 0.
void write_mask_data(BigEndianWriter& extra, const EncodedLayer& encoded, Rect canvas) {
    BigEndianWriter mask;
    const Layer* layer = encoded.layer;
    const bool group_end = encoded.kind == kEncodedGroupEnd;
    std::optional<LayerVectorMask> vector;
    if (layer != nullptr && !group_end) {
        vector = parameterized_vector_mask(*layer);
    }
    // Density 255 and feather 0 count as not set and take no bytes.
    const bool vector_density = vector && vector->density != 255;
    const bool vector_feather = vector && vector->feather > 0.0;

    if (layer != nullptr && !group_end && layer->mask()) {
        const LayerMask& user = *layer->mask();
        const bool user_density = user.density != 255;
        const bool user_feather = user.feather > 0.0;
        // These bits and the order of the values below must match the reading side: 1 user
        // density, 2 user feather, 4 vector density, 8 vector feather.
        std::uint8_t parameters = 0;
        if (user_density) parameters |= 1;
        if (user_feather) parameters |= 2;
        if (vector_density) parameters |= 4;
        if (vector_feather) parameters |= 8;
        std::uint8_t flags = 0;
        if (!layer_mask_linked(*layer)) flags |= 1;
        if (user.disabled) flags |= 2;
        // Flag 16 announces the parameters. Flag 8 stays clear, so read_mask_data looks for them
        // right after the flags even when the block reaches 36 bytes: with all four values it has
        // 18 + 1 + 1 + 8 + 1 + 8 = 37, padded to 40.
        if (parameters != 0) flags |= 16;
        write_rect(mask, user.bounds);
        mask.write_u8(user.default_color);
        mask.write_u8(flags);
        if (parameters == 0) {
            mask.write_u8(0);
            mask.write_u8(0);
        } else {
            mask.write_u8(parameters);
            if (user_density) mask.write_u8(user.density);
            if (user_feather) write_f64(mask, user.feather);
            if (vector_density) mask.write_u8(vector->density);
            if (vector_feather) write_f64(mask, vector->feather);
            pad_to_four(mask, 0);
        }
    } else if (vector) {
        const detail::VectorMaskPlane plane = detail::vector_mask_derived_plane(*vector, canvas);
        write_rect(mask, plane.rect);
        mask.write_u8(0);
        // 0x18 is flag 16 for parameters plus flag 8 for a mask rendered from other data. The
        // block has at most 18 + 1 + 1 + 8 = 28 bytes, below the 36 from which read_mask_data
        // expects a real mask before the parameters.
        mask.write_u8(0x18);
        std::uint8_t parameters = 0;
        if (vector_density) parameters |= 4;
        if (vector_feather) parameters |= 8;
        mask.write_u8(parameters);
        if (vector_density) mask.write_u8(vector->density);
        if (vector_feather) write_f64(mask, vector->feather);
        pad_to_four(mask, 0);
    }
    write_length_prefixed_block(extra, mask.bytes());
}

// The decisions of the generated blocks that the kept-block rules consult.
struct GeneratedState {
    // Vector blocks were written, so kept vector content and "vowv" blocks are dropped.
    bool vector_content = false;
    // Kept effects blocks no longer match the style. Set even when the layer has no effects left
    // and nothing is written, or the old ones would return.
    bool effects = false;
    // A new "TySh" was written; without one the kept type block stays.
    bool type = false;
    // The kept artboard block still equals the layer's artboard and goes back as read; otherwise a
    // group's kept artboard blocks are dropped.
    bool artboard_kept = false;
    bool fill_opacity_written = false;
};

void write_adjustment_blocks(BigEndianWriter& out, const Layer& layer, bool psb) {
    const std::optional<AdjustmentSettings> settings = adjustment_settings_from_layer(layer);
    if (!settings) {
        return;
    }
    const auto kind = static_cast<std::size_t>(settings->kind);
    if (kind >= kAdjustmentKindKeys.size()) {
        return;
    }
    const std::string_view key = kAdjustmentKindKeys[kind];
    if (settings->kind == AdjustmentKind::brightness_contrast) {
        // Both blocks are decided from all the layer's kept ones.
        write_generated(out, key, detail::brightness_contrast_block_payload(*settings, layer), psb);
        if (const std::optional<Bytes> descriptor = detail::brightness_contrast_descriptor_payload(*settings, layer)) {
            write_generated(out, "CgEd", *descriptor, psb);
        }
        return;
    }
    // Levels are always built anew; the other kinds reuse or patch their kept block.
    const bool patches = settings->kind != AdjustmentKind::levels && settings->kind != AdjustmentKind::invert;
    // With null the payload is built from the settings alone, which is how levels and invert are
    // written.
    const UnknownPsdBlock* preserved = patches ? find_layer_block(layer, key) : nullptr;
    if (const std::optional<Bytes> payload =
            detail::adjustment_block_payload(*settings, preserved, layer.psd_native_colors() != nullptr)) {
        write_generated(out, key, *payload, psb);
    }
}

// Writes the vector content blocks; whether any was written.
bool write_vector_blocks(BigEndianWriter& out, const Layer& layer, bool psb, Rect canvas) {
    // Stays false when no payload could be built; the caller then leaves the kept vector blocks in
    // place.
    bool wrote = false;
    const auto emit = [&](std::string_view key, const std::optional<Bytes>& payload) {
        if (payload) {
            write_generated(out, key, *payload, psb);
            wrote = true;
        }
    };
    const VectorShapeContent* shape = layer.vector_shape();
    if (shape == nullptr) {
        // Dereferenced without a test: vector_step_applies has made sure that a layer without a
        // shape has a vector mask.
        const LayerVectorMask& mask = *layer.vector_mask();
        emit("vmsk", detail::vector_mask_block_payload(mask.path, mask.inverted, mask.unlinked, mask.disabled,
                                                       canvas.width, canvas.height));
        return wrote;
    }
    const std::string_view fill_key = detail::vector_fill_block_key(shape->fill);
    const UnknownPsdBlock* base = find_layer_block(layer, fill_key);
    if (base == nullptr) {
        // Without a fill block the "vscg" block can serve as the base, provided its payload begins
        // with the same fill key; data of another kind of fill is no base. The size test has to
        // precede the comparison, which reads the payload's first bytes.
        const UnknownPsdBlock* content = find_layer_block(layer, "vscg");
        if (content != nullptr && content->payload.size() >= 9 &&
            std::equal(fill_key.begin(), fill_key.end(), content->payload.begin())) {
            base = content;
        }
    }
    const std::optional<Bytes> fill_payload = detail::vector_fill_block_payload(shape->fill, base);
    emit(fill_key, fill_payload);
    if (!fill_payload && shape->fill.kind == VectorFillKind::none && !shape->path.empty() &&
        find_layer_block(layer, "vscg") == nullptr) {
        // A shape without fill is told from a pixel layer with a vector mask
        // by its content block, which keeps the colour for a later fill.
        VectorFill remembered = shape->fill;
        remembered.kind = VectorFillKind::solid;
        // The content block is the fill key followed by that fill's payload, the form the lookup
        // above checks for.
        Bytes content{'S', 'o', 'C', 'o'};
        const std::optional<Bytes> solid = detail::vector_fill_block_payload(remembered, nullptr);
        content.insert(content.end(), solid->begin(), solid->end());
        emit("vscg", content);
    }
    if (!shape->path.empty()) {
        // A shape's outline is linked to it; it keeps its own disabled flag.
        emit("vmsk", detail::vector_mask_block_payload(shape->path, shape->path_inverted, false, shape->path_disabled,
                                                       canvas.width, canvas.height));
    }
    if (!shape->live_shapes.empty() && origination_covers_path_groups(shape->path, shape->live_shapes)) {
        const std::optional<Bytes> origination =
            detail::vector_origination_block_payload(shape->live_shapes, find_layer_block(layer, "vogk"));
        if (origination) {
            // "vowv" goes out only together with "vogk" and ahead of it; when no origination
            // payload can be built, neither is written.
            emit("vowv", u32_payload(2));
            emit("vogk", origination);
        }
    }
    // Works on a copy, so the layer keeps its settings: a stroke without paint is written as
    // switched off, and a shape without fill as not filled.
    VectorStroke stroke = shape->stroke;
    if (stroke.paint.kind == VectorFillKind::none) {
        stroke.enabled = false;
    }
    if (shape->fill.kind == VectorFillKind::none) {
        stroke.fill_enabled = false;
    }
    const UnknownPsdBlock* kept_stroke = find_layer_block(layer, "vstk");
    // Settings of a stroke that is off are kept for when it is turned on. A
    // fill layer has no outline to stroke: readers take a stroke block for
    // the mark of a shape layer and draw it as one.
    const bool fill_layer = shape->path.empty();
    // A kept stroke block is renewed in any case, also for a fill layer. Without one, a shape with
    // an outline gets a block only when its stroke differs from the default.
    if (kept_stroke != nullptr || (!fill_layer && stroke != VectorStroke{})) {
        emit("vstk", detail::vector_stroke_block_payload(stroke, kept_stroke));
    }
    return wrote;
}

// The kept mask block no longer holds the layer's path and flags, as after
// a move.
bool kept_mask_block_stale(const Layer& layer, Rect canvas) {
    const UnknownPsdBlock* kept = find_layer_block(layer, "vmsk");
    if (kept == nullptr) {
        kept = find_layer_block(layer, "vsms");
    }
    if (kept == nullptr) {
        return false;
    }
    const std::optional<ParsedVectorMaskBlock> parsed = parse_vector_mask_block(kept->payload, canvas.width,
                                                                                canvas.height);
    // A block that cannot be parsed counts as stale, so that it is written anew rather than kept.
    if (!parsed) {
        return true;
    }
    const VectorPath* path = nullptr;
    bool inverted = false;
    bool disabled = false;
    // A shape's link flag is not compared, because write_vector_blocks writes shapes as linked
    // whatever the kept block said.
    if (const VectorShapeContent* shape = layer.vector_shape()) {
        path = &shape->path;
        inverted = shape->path_inverted;
        disabled = shape->path_disabled;
    } else {
        const LayerVectorMask& mask = *layer.vector_mask();
        path = &mask.path;
        inverted = mask.inverted;
        disabled = mask.disabled;
        if (parsed->not_linked != mask.unlinked) {
            return true;
        }
    }
    if (parsed->invert != inverted || parsed->disabled != disabled) {
        return true;
    }
    // Within the fixed-point step of the canvas.
    const VectorPath& read = parsed->path;
    // Counts are compared before the loops so that the same index is valid on both sides. Subpaths
    // or anchors in another order count as a change.
    if (read.subpaths.size() != path->subpaths.size()) {
        return true;
    }
    // Two steps of 1/2^24 of the canvas side: at 4096 pixels wide that is 8192 / 16777216, about
    // 0.00049 pixels. Coordinates rounded when stored therefore still match. The extra 1e-9 below
    // leaves room for floating-point noise even when the tolerance is 0.
    const double tolerance_x = canvas.width > 0 ? 2.0 * canvas.width / 16777216.0 : 0.0;
    const double tolerance_y = canvas.height > 0 ? 2.0 * canvas.height / 16777216.0 : 0.0;
    const auto near = [](double a, double b, double tolerance) { return std::abs(a - b) <= tolerance + 1e-9; };
    for (std::size_t i = 0; i < read.subpaths.size(); ++i) {
        const PathSubpath& a = read.subpaths[i];
        const PathSubpath& b = path->subpaths[i];
        if (a.anchors.size() != b.anchors.size() || a.closed != b.closed) {
            return true;
        }
        for (std::size_t k = 0; k < a.anchors.size(); ++k) {
            const PathAnchor& p = a.anchors[k];
            const PathAnchor& q = b.anchors[k];
            if (!near(p.x, q.x, tolerance_x) || !near(p.y, q.y, tolerance_y) ||
                !near(p.in_x, q.in_x, tolerance_x) || !near(p.in_y, q.in_y, tolerance_y) ||
                !near(p.out_x, q.out_x, tolerance_x) || !near(p.out_y, q.out_y, tolerance_y)) {
                return true;
            }
        }
    }
    return false;
}

// Decides whether the vector blocks are written anew. The early returns leave the kept blocks
// alone, as for layers written in the file's own colours and those with a lock reason. The test
// for a shape or mask must precede kept_mask_block_stale and write_vector_blocks, which
// dereference one of them.
bool vector_step_applies(const EncodedLayer& encoded, const Layer& layer, Rect canvas) {
    if (encoded.native_colors || encoded.kind == kEncodedGroupEnd) {
        return false;
    }
    if (layer.vector_shape() == nullptr && layer.vector_mask() == nullptr) {
        return false;
    }
    if (!vector_lock_reason(layer).empty()) {
        return false;
    }
    // One reason is enough: the layer is marked as changed, no kept path block exists, or the kept
    // one says something else. The point-by-point comparison comes last.
    return layer_vector_block_dirty(layer) ||
           (find_layer_block(layer, "vmsk") == nullptr && find_layer_block(layer, "vsms") == nullptr) ||
           kept_mask_block_stale(layer, canvas);
}

// A layer's kept effects blocks go back as read only while they still read
// as its style (both in the same global light); a layer without kept blocks
// matches when it has no effects.
bool kept_effects_match_style(const Layer& layer, GlobalLight global_light) {
    std::vector<UnknownPsdBlock> kept;
    for (const UnknownPsdBlock& block : layer.unknown_psd_blocks()) {
        if (is_effects_key(block.key)) {
            kept.push_back(block);
        }
    }
    if (kept.empty()) {
        return layer.layer_style().effect_count() == 0;
    }
    CmykColorConverter converter;
    // Takes over the linear setting now active; decoding the kept colours under another one could
    // make an unchanged style differ.
    converter.linear_light = linear_descriptor_colors_active();
    LayerStyle read = layer_style_from_effects_blocks(kept, converter);
    LayerStyle current = layer.layer_style();
    read.apply_global_light(global_light);
    current.apply_global_light(global_light);
    // Comparing the serialized form ignores differences that the block could not store anyway.
    return photoshop_lfx2_layer_style_payload(read) == photoshop_lfx2_layer_style_payload(current);
}

// The state flags set here are read by drop_or_rewrite_kept, so this has to finish before the
// first kept block is handled. A divider gets its name, a nonzero id and its section block, then
// the function returns.
void write_generated_blocks(BigEndianWriter& out, const EncodedLayer& encoded, bool psb, std::uint32_t layer_id,
                            Rect canvas, GlobalLight global_light, GeneratedState& state) {
    const Layer* layer = encoded.layer;
    const bool group_end = encoded.kind == kEncodedGroupEnd;
    const bool group = encoded.kind == kEncodedGroupFolder;

    write_generated(out, "luni", unicode_string_payload(group_end || layer == nullptr ? kGroupEndName : layer->name()),
                    psb);
    if (layer_id != 0) {
        write_generated(out, "lyid", u32_payload(layer_id), psb);
    }
    if (group && layer != nullptr) {
        // 1 is an open folder, 2 a closed one. The group's blend mode goes in too, and
        // interpret_block prefers it to the key in the record's fixed part.
        write_generated(out, "lsct",
                        section_divider_payload(layer_group_expanded(*layer) ? 1 : 2, layer->blend_mode(), true), psb);
    } else if (group_end) {
        write_generated(out, "lsct", section_divider_payload(3, BlendMode::normal, false), psb);
    }
    if (group && layer != nullptr) {
        // The mark of a group the vector passes made travels with it.
        const CompoundVectorGroupKind kind = compound_vector_group_kind(*layer);
        if (kind == CompoundVectorGroupKind::compound_layer || kind == CompoundVectorGroupKind::fill_opacity) {
            write_generated(out, kind == CompoundVectorGroupKind::compound_layer ? "vvcl" : "vvfi",
                            Bytes(kCompoundVectorMarkPayload.begin(), kCompoundVectorMarkPayload.end()), psb);
        }
    }
    if (group && layer != nullptr && layer->artboard()) {
        // Only the first kept artboard block is compared. If it parses to the current artboard, it
        // goes back in the kept step with whatever else it holds; otherwise a new "artb" replaces
        // it.
        const UnknownPsdBlock* kept = nullptr;
        for (const UnknownPsdBlock& block : layer->unknown_psd_blocks()) {
            if (is_artboard_block_key(block.key)) {
                kept = &block;
                break;
            }
        }
        const std::optional<LayerArtboard> parsed =
            kept != nullptr ? parse_artboard_block(kept->payload) : std::nullopt;
        if (parsed && *parsed == *layer->artboard()) {
            state.artboard_kept = true;
        } else {
            write_generated(out, "artb", artboard_block_payload(*layer->artboard()), psb);
        }
    }
    if (layer == nullptr || group_end) {
        return;
    }

    const LayerStyle& style = layer->layer_style();
    if (!kept_effects_match_style(*layer, global_light)) {
        // The kept blocks no longer say what the layer shows: they all go,
        // and the current style (if any) is written.
        state.effects = true;
        if (style.effect_count() != 0) {
            // Lit on a copy, so that the block agrees with the global light given for this file
            // while the layer stays unchanged.
            LayerStyle lit = style;
            lit.apply_global_light(global_light);
            if (const std::optional<Bytes> payload = detail::lfx2_layer_style_payload(lit)) {
                write_generated(out, "lfx2", *payload, psb);
            }
        }
    }
    if (encoded.kind == kEncodedAdjustmentLayer && !encoded.native_colors) {
        write_adjustment_blocks(out, *layer, psb);
    }
    if (should_write_generated_text_block(encoded)) {
        std::optional<std::int32_t> text_index;
        if (encoded.text_object_index) {
            // The index is stored signed, so values above 2,147,483,647 are capped there instead
            // of turning negative.
            text_index = static_cast<std::int32_t>(
                std::min<std::uint32_t>(*encoded.text_object_index, std::numeric_limits<std::int32_t>::max()));
        }
        if (const std::optional<Bytes> payload =
                photoshop_type_tool_payload_for_layer(*layer, encoded.bounds, text_index)) {
            write_generated(out, "TySh", *payload, psb);
            state.type = true;
        }
    }
    if (vector_step_applies(encoded, *layer, canvas)) {
        state.vector_content = write_vector_blocks(out, *layer, psb, canvas);
    }
    if (const std::uint32_t protection = psd_protection_for_layer(*layer); protection != 0) {
        write_generated(out, "lspf", u32_payload(protection), psb);
    }
    const std::uint16_t label = layer->color_label();
    // A kept "lclr" with the same label goes out whole, so its bytes after the first two survive.
    // With label 0 and a kept label of 3 neither branch writes, and the old block is dropped in
    // the kept step, which clears the label.
    const UnknownPsdBlock* kept_label = find_layer_block(*layer, "lclr");
    if (kept_label != nullptr && kept_label->payload.size() >= 2 &&
        ((kept_label->payload[0] << 8) | kept_label->payload[1]) == label) {
        write_generated(out, "lclr", kept_label->payload, psb);
    } else if (label != 0) {
        const Bytes payload{static_cast<std::uint8_t>(label >> 8), static_cast<std::uint8_t>(label & 0xFF), 0, 0, 0,
                            0, 0, 0};
        write_generated(out, "lclr", payload, psb);
    }
    // Each is written only when the value differs from what LayerRecord assumes without the block:
    // false for the first three, true for "clbl". Resetting an option thus means leaving its block
    // out, since kept ones do not go back.
    if (style.layer_mask_hides_effects) write_generated(out, "lmgm", four_bytes(1, 0, 0, 0), psb);
    if (style.vector_mask_hides_effects) write_generated(out, "vmgm", four_bytes(1, 0, 0, 0), psb);
    if (style.blend_interior_elements) write_generated(out, "infx", four_bytes(1, 0, 0, 0), psb);
    if (!style.blend_clipped_elements) write_generated(out, "clbl", four_bytes(0, 0, 0, 0), psb);
    if (layer->channel_restriction_supported() && layer->restricted_channels() != 0) {
        BigEndianWriter restricted;
        // Turns the bit mask into a list of channel numbers, the form interpret_block reads: 5
        // (binary 101) writes 0 and 2, eight bytes.
        for (std::uint32_t channel = 0; channel < 3; ++channel) {
            if ((layer->restricted_channels() & (1u << channel)) != 0) {
                restricted.write_u32(channel);
            }
        }
        write_generated(out, "brst", restricted.bytes(), psb);
    }
}

// A kept adjustment block of a Lab layer written in the file's mode, with
// the current values put into the bytes that hold them; none when the block
// goes back unchanged.
std::optional<Bytes> native_lab_adjustment_payload(const Layer& layer, const UnknownPsdBlock& block) {
    // Acts only on layers in mode 9 whose metadata differs from that of the source layer; with
    // equal metadata the settings are untouched and the stored bytes can stay.
    const std::shared_ptr<const PsdNativeLayerColors>& colors = layer.psd_native_colors();
    if (colors == nullptr || colors->color_space == nullptr || colors->color_space->mode != 9 ||
        colors->source_layer == nullptr || layer.metadata() == colors->source_layer->metadata()) {
        return std::nullopt;
    }
    const std::optional<AdjustmentSettings> settings = adjustment_settings_from_layer(layer);
    if (!settings) {
        return std::nullopt;
    }
    const std::string_view key = block.key;
    // Edited as a copy, so bytes not overwritten below keep their stored values.
    Bytes payload = block.payload;
    switch (settings->kind) {
    case AdjustmentKind::curves:
        if (key == "curv") {
            return detail::adjustment_block_payload(*settings, &block);
        }
        break;
    case AdjustmentKind::levels:
        if (key == "levl" && payload.size() >= 42) {
            const std::optional<Bytes> levels = detail::adjustment_block_payload(*settings, nullptr);
            if (levels && levels->size() >= 42) {
                // Replaces 40 bytes, from 2 to 41; the first two and everything from byte 42 on
                // stay as kept. Both sizes are checked first.
                std::copy(levels->begin() + 2, levels->begin() + 42, payload.begin() + 2);
                return payload;
            }
        }
        break;
    case AdjustmentKind::posterize:
    case AdjustmentKind::threshold:
        if (((settings->kind == AdjustmentKind::posterize && key == "post") ||
             (settings->kind == AdjustmentKind::threshold && key == "thrs")) &&
            payload.size() >= 2) {
            const std::int32_t value = settings->kind == AdjustmentKind::posterize ? settings->posterize.levels
                                                                                    : settings->threshold.level;
            // A big-endian 16-bit value with a zero high byte: level 4 becomes 00 04.
            payload[0] = 0;
            payload[1] = static_cast<std::uint8_t>(value & 0xFF);
            return payload;
        }
        break;
    case AdjustmentKind::brightness_contrast:
        if (key == "brit" && settings->brightness_contrast.use_legacy && payload.size() >= 4) {
            // The casts keep the sign in two's complement: -20 becomes 0xFFEC, stored as FF EC.
            const auto brightness = static_cast<std::uint16_t>(settings->brightness_contrast.brightness);
            const auto contrast = static_cast<std::uint16_t>(settings->brightness_contrast.contrast);
            payload[0] = static_cast<std::uint8_t>(brightness >> 8);
            payload[1] = static_cast<std::uint8_t>(brightness & 0xFF);
            payload[2] = static_cast<std::uint8_t>(contrast >> 8);
            payload[3] = static_cast<std::uint8_t>(contrast & 0xFF);
            return payload;
        }
        // The descriptor form ("CgEd") is rewritten by the adjustment block codec.
        break;
    default:
        break;
    }
    return std::nullopt;
}

// Whether a kept block is dropped before it could be written; rules that
// rewrite a block write it themselves and answer true.
bool drop_or_rewrite_kept(BigEndianWriter& out, const EncodedLayer& encoded, const UnknownPsdBlock& block,
                          bool omit_placed_blocks, bool psb, GeneratedState& state) {
    // The first rule that fits decides, so their order counts. False hands the block back to the
    // caller, which writes it as read or with its light adjusted.
    const Layer& layer = *encoded.layer;
    const std::string_view key = block.key;
    const bool adjustment = encoded.kind == kEncodedAdjustmentLayer;
    const bool group = encoded.kind == kEncodedGroupFolder;
    static constexpr std::array<std::string_view, 10> kRegenerated{"vvcl", "vvfi", "luni", "vlFX", "lspf",
                                                                   "lclr", "lmgm", "vmgm", "infx", "clbl"};
    // These do not go back as read. All but "vlFX" have been written by write_generated_blocks
    // where the layer needs them, so a kept copy would be a duplicate or bring back an old value.
    if (key_in(kRegenerated, key)) return true;
    if (adjustment && key == "vlAD") return true;
    // Where restriction is supported, the layer's own mask has decided, even if it is 0 and no
    // block was written; elsewhere the kept block is passed on.
    if (key == "brst" && layer.channel_restriction_supported()) return true;
    if (state.vector_content && (detail::is_vector_content_block_key(key) || key == "vowv")) return true;
    // Tried before the dirty test, because a changed layer may still yield a current payload for
    // its kept block. A dirty layer for which none comes back has an outdated block, which the
    // next rule drops.
    if (is_placed_key(key) && !omit_placed_blocks) {
        if (const std::optional<Bytes> current = regenerated_placed_layer_block(layer, block)) {
            write_kept(out, key, *current, block.long_length, psb);
            return true;
        }
    }
    if (is_placed_key(key) && layer_smart_object_block_dirty(layer)) return true;
    // Under this same condition write_adjustment_blocks has run and decides what is written for
    // these keys.
    if (adjustment && !encoded.native_colors) {
        if (is_native_adjustment_block_key(key)) return true;
        if (key == "CgEd") {
            const std::optional<AdjustmentSettings> settings = adjustment_settings_from_layer(layer);
            if (settings && settings->kind == AdjustmentKind::brightness_contrast) return true;
            if (settings && settings->kind == AdjustmentKind::channel_mixer) {
                // Kept only while the mixer block written for the layer reproduces it.
                const UnknownPsdBlock* mixer = find_layer_block(layer, "mixr");
                if (mixer == nullptr) return true;
                const std::optional<Bytes> again = detail::adjustment_block_payload(*settings, mixer);
                if (!again || *again != mixer->payload) return true;
            }
        }
    }
    if (state.effects && is_effects_key(key)) return true;
    if (state.type && (key == "TySh" || key == "tySh")) return true;
    if (group && (key == "lsct" || key == "lsdk")) return true;
    if (group && is_artboard_block_key(key) && !state.artboard_kept) return true;
    // The first four-byte "iOpa" takes the current fill opacity in byte 0 and keeps its other
    // three bytes; further ones are dropped. When the opacity rounds to 255 none is written.
    if (key == "iOpa" && block.payload.size() == 4) {
        if (!state.fill_opacity_written && std::lroundf(layer.fill_opacity() * 255.0f) < 255) {
            Bytes payload = block.payload;
            payload[0] = clamped_byte(layer.fill_opacity());
            write_kept(out, key, payload, block.long_length, psb);
            state.fill_opacity_written = true;
        }
        return true;
    }
    if (omit_placed_blocks && is_placed_key(key)) return true;
    if (!block_key_from_string(key)) return true;
    // In the file's own colours no adjustment block was generated, so changed values are put into
    // the kept one, at its place in the list.
    if (adjustment && encoded.native_colors) {
        if (std::optional<Bytes> rewritten = native_lab_adjustment_payload(layer, block)) {
            write_kept(out, key, *rewritten, block.long_length, psb);
            return true;
        }
    }
    return false;
}

void write_kept_blocks(BigEndianWriter& out, const EncodedLayer& encoded, bool omit_placed_blocks, bool psb,
                       GlobalLight global_light, GeneratedState& state) {
    const Layer& layer = *encoded.layer;
    const std::optional<GlobalLight>& recorded = layer.layer_style().source_global_light;
    for (const UnknownPsdBlock& block : layer.unknown_psd_blocks()) {
        if (drop_or_rewrite_kept(out, encoded, block, omit_placed_blocks, psb, state)) {
            continue;
        }
        // Effects that follow the global light would look different under another one, so the
        // descriptor blocks are adjusted when the recorded light differs from the one being
        // written. "lrFX" is left out, and a block that yields no adjusted payload goes back as
        // read.
        if (recorded && *recorded != global_light &&
            (block.key == "lfx2" || block.key == "lmfx" || block.key == "lfxs")) {
            if (const std::optional<Bytes> lit = layer_effects_with_global_light(block.payload, global_light)) {
                write_kept(out, block.key, *lit, block.long_length, psb);
                continue;
            }
        }
        write_kept(out, block.key, block.payload, block.long_length, psb);
    }
}

void write_late_blocks(BigEndianWriter& out, const EncodedLayer& encoded, bool psb, GeneratedState& state) {
    const Layer& layer = *encoded.layer;
    // Comes after the kept blocks because one of them may already carry the value. A fill opacity
    // of 0.5 gives the payload 128, 0, 0, 0; one that rounds to 255 needs no block.
    if (!state.fill_opacity_written && std::lroundf(layer.fill_opacity() * 255.0f) < 255) {
        write_generated(out, "iOpa", four_bytes(clamped_byte(layer.fill_opacity()), 0, 0, 0), psb);
        state.fill_opacity_written = true;
    }
}

}  // namespace

bool is_native_adjustment_block_key(std::string_view key) noexcept {
    return key_in(kNativeAdjustmentKeys, key);
}

bool is_understood_layer_block_key(std::string_view key) noexcept {
    return is_native_adjustment_block_key(key) || detail::is_vector_content_block_key(key) ||
           is_artboard_block_key(key) || key_in(kUnderstoodLayerKeys, key);
}

bool is_understood_global_block_key(std::string_view key) noexcept {
    return key_in(kUnderstoodGlobalKeys, key);
}

void write_layer_record(BigEndianWriter& out, const EncodedLayer& encoded, bool omit_placed_blocks, bool psb,
                        std::uint32_t layer_id, Rect canvas, GlobalLight global_light) {
    const Layer* layer = encoded.layer;
    // A null layer is treated like a divider, so the uses of `layer` below are all guarded by
    // group_end.
    const bool group_end = encoded.kind == kEncodedGroupEnd || layer == nullptr;
    const bool group = encoded.kind == kEncodedGroupFolder;

    write_rect(out, encoded.bounds);
    out.write_u16(checked_u16(encoded.channels.size(), "layer channel count"));
    for (const EncodedChannel& channel : encoded.channels) {
        out.write_u16(channel.id);
        // The stored length counts the 2-byte compression code as well: 100 data bytes give 102.
        // Outside PSB it must fit 32 bits, which is why it goes through checked_u32.
        const std::size_t length = channel.bytes.size() + 2;
        if (psb) {
            out.write_u64(length);
        } else {
            out.write_u32(checked_u32(length, "layer channel data length"));
        }
    }
    write_signature(out, FourCharKey{'8', 'B', 'I', 'M'});
    write_signature(out, blend_mode_key(writable_layer_blend_mode(group_end ? BlendMode::normal : layer->blend_mode())));
    out.write_u8(group_end ? 255 : clamped_byte(layer->opacity()));
    // Folders are written as not clipped even if the group is.
    out.write_u8(!group_end && !group && layer->clipped() ? 1 : 0);
    // Value 8 is set in each record, dividers included, and the others add to it. 2 means hidden,
    // as read_layer_record has it.
    std::uint8_t flags = 8;
    if (!group_end) {
        if (!layer->visible()) flags |= 2;
        if (layer_is_vector_shape(*layer)) flags |= 16;
        // A recorded state wins, also when it is false; without one, the flag is set if the layer
        // has a smart filter stack.
        const std::optional<bool> expanded = layer_fx_expanded(*layer);
        if (expanded ? *expanded : layer->smart_filter_stack() != nullptr) flags |= 32;
    }
    out.write_u8(flags);
    out.write_u8(0);

    BigEndianWriter extra;
    write_mask_data(extra, encoded, canvas);
    // Without ranges a length of 0 is still needed, because the reader expects that field before
    // the name.
    if (encoded.blending_ranges != nullptr) {
        write_length_prefixed_block(extra, *encoded.blending_ranges);
    } else {
        extra.write_u32(0);
    }
    write_pascal_string(extra, group_end ? kGroupEndName : std::string_view(layer->name()), 4);

    GeneratedState state;
    write_generated_blocks(extra, encoded, psb, layer_id, canvas, global_light, state);
    if (!group_end) {
        write_kept_blocks(extra, encoded, omit_placed_blocks, psb, global_light, state);
        write_late_blocks(extra, encoded, psb, state);
    }
    // The filler is added before the length is written and so counts in it: 101 bytes are stored
    // with length 102.
    if (extra.bytes().size() % 2 != 0) {
        extra.write_u8(0);
    }
    write_length_prefixed_block(out, extra.bytes());
}

}  // namespace velmor::psd
