/*
 * Keeps a layer's state and draws new revision numbers as it changes, so that caches can tell by
 * comparison what is out of date. Mutable accessors advance revisions before handing out a
 * reference, whereas setters that check their input do so first, then store, then advance. Shared
 * records are replaced by new objects, which leaves copies of the layer with the old ones. The
 * knockout and feather-canvas functions look through a const view first and ask for mutable access
 * only when something must change.
 */
#include "core/model/layer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <limits>
#include <set>
#include <stdexcept>
#include <utility>

#include "core/model/smart_filter_stack.h"
#include "core/process/environment.h"
#include "core/vector/vector_content.h"

namespace velmor {

namespace {

// Shared by all layers, so a number drawn by one is not drawn again by another.
std::atomic<std::uint64_t> g_layer_revision_counter{0};

// Adding 1 makes the first number 1, so a drawn revision differs from the initial 0. Relaxed order
// is enough to keep numbers distinct, but it does not publish a layer's other data to another
// thread.
std::uint64_t next_layer_revision() noexcept {
    return g_layer_revision_counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

bool revision_trace_enabled() {
    static const bool enabled = environment_variable_is_set("VELMOR_REV_TRACE");
    return enabled;
}

// NaN fails both comparisons and is refused with the other out-of-range values.
bool is_unit_interval(float value) noexcept { return value >= 0.0f && value <= 1.0f; }

// The position is the label number, so the order must not change: 9 gives "indigo", and 12 is past
// the end.
constexpr std::array<std::string_view, 12> kColorLabelIds{
    "none", "red", "orange", "yellow", "green", "blue",
    "violet", "gray", "seafoam", "indigo", "magenta", "fuchsia",
};

constexpr std::string_view kLayerIdKey = "lyid";
constexpr std::string_view kKnockoutKey = "knko";

std::optional<std::uint32_t> big_endian_u32(const std::vector<std::uint8_t>& bytes) noexcept {
    if (bytes.size() != 4) {
        return std::nullopt;
    }
    // Each byte is widened before shifting, because a byte of 128 or more shifted by 24 would not
    // fit a signed int. The bytes {0, 0, 1, 2} give 258.
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           std::uint32_t{bytes[3]};
}

void collect_photoshop_layer_ids(const std::vector<Layer>& layers, std::vector<std::uint32_t>& ids) {
    for (const Layer& layer : layers) {
        if (const std::optional<std::uint32_t> id = photoshop_layer_id(layer)) {
            ids.push_back(*id);
        }
        collect_photoshop_layer_ids(layer.children(), ids);
    }
}

// An unfeathered mask does not count as stale, whatever canvas it holds.
bool feather_canvas_is_stale(const Layer& layer, Rect canvas) noexcept {
    const std::optional<LayerMask>& mask = layer.mask();
    return mask && mask->feather > 0.0 && mask->feather_canvas != canvas;
}

bool tree_has_stale_feather_canvas(const Layer& layer, Rect canvas) noexcept {
    if (feather_canvas_is_stale(layer, canvas)) {
        return true;
    }
    return std::any_of(layer.children().begin(), layer.children().end(),
                       [canvas](const Layer& child) { return tree_has_stale_feather_canvas(child, canvas); });
}

}  // namespace

// Members initialise in declaration order, and bounds_ is declared before pixels_, so the size is
// read before the buffer is moved. Swapping the two declarations would break this.
Layer::Layer(std::uint64_t id, std::string name, PixelBuffer pixels)
    : id_(id),
      name_(without_rtl_isolates(std::move(name))),
      bounds_{0, 0, pixels.width(), pixels.height()},
      pixels_(std::move(pixels)) {
    bump_render();
    bump_content();
    bump_pixel();
}

Layer::Layer(std::uint64_t id, std::string name, LayerKind kind)
    : id_(id), name_(without_rtl_isolates(std::move(name))), kind_(kind) {
    bump_render();
    bump_content();
    bump_pixel();
}

// Each function draws its own number, so revisions advanced together still differ: a first layer
// built with no other thread drawing gets render 1, content 2 and pixel 3. Compare a revision only
// with an earlier one of the same kind.
void Layer::bump_render() noexcept { render_revision_ = next_layer_revision(); }
void Layer::bump_content() noexcept { content_revision_ = next_layer_revision(); }
void Layer::bump_pixel() noexcept { pixel_revision_ = next_layer_revision(); }

void Layer::trace_bump(const char* word) const {
    if (revision_trace_enabled()) {
        std::fprintf(stderr, "REVBUMP %s %s\n", word, name_.c_str());
    }
}

// The revisions move at the call, not at the write. A reference kept from an earlier call can
// change the pixels without moving any revision, so ask again for each edit that caches must see.
PixelBuffer& Layer::pixels() {
    trace_bump("pixels");
    bump_render();
    bump_content();
    bump_pixel();
    return pixels_;
}

// Swaps the member directly, because pixels() would advance all three revisions. The bounds are
// not adjusted either.
void Layer::exchange_stored_pixels(PixelBuffer& other) noexcept {
    std::swap(pixels_, other);
}

void Layer::exchange_stored_mask_pixels(PixelBuffer& other) noexcept {
    if (mask_.has_value()) {
        std::swap(mask_->pixels, other);
    }
}

// A layer has no link to its parent, so only its own revisions move here. Ancestors move when the
// caller reaches the layer through their mutable children().
std::vector<Layer>& Layer::children() {
    trace_bump("children");
    bump_render();
    bump_content();
    return children_;
}

std::map<std::string, std::string>& Layer::metadata() {
    trace_bump("metadata");
    bump_render();
    bump_content();
    return metadata_;
}

std::optional<LayerMask>& Layer::mask() {
    trace_bump("mask");
    bump_render();
    bump_content();
    return mask_;
}

std::vector<UnknownPsdBlock>& Layer::unknown_psd_blocks() {
    trace_bump("unknown_psd_blocks");
    bump_render();
    bump_content();
    return unknown_psd_blocks_;
}

LayerStyle& Layer::layer_style() {
    trace_bump("layer_style");
    bump_render();
    bump_content();
    return layer_style_;
}

std::map<std::string, std::string>& Layer::metadata_without_content_bump() {
    bump_render();
    return metadata_;
}

std::vector<UnknownPsdBlock>& Layer::unknown_psd_blocks_without_content_bump() {
    bump_render();
    return unknown_psd_blocks_;
}

void Layer::set_name(std::string name) {
    name_ = without_rtl_isolates(std::move(name));
    bump_render();
}

void Layer::set_clipped(bool clipped) {
    clipped_ = clipped;
    bump_render();
}

void Layer::set_opacity(float opacity) {
    if (!is_unit_interval(opacity)) {
        throw std::out_of_range("Layer opacity must be in the inclusive range [0, 1]");
    }
    opacity_ = opacity;
    bump_render();
    bump_content();
}

void Layer::set_fill_opacity(float fill_opacity) {
    if (!is_unit_interval(fill_opacity)) {
        throw std::out_of_range("Layer fill opacity must be in the inclusive range [0, 1]");
    }
    fill_opacity_ = fill_opacity;
    bump_render();
    bump_content();
}

void Layer::set_blend_mode(BlendMode mode) {
    blend_mode_ = mode;
    bump_render();
    bump_content();
}

void Layer::set_lock_flags(std::uint32_t flags) {
    lock_flags_ = flags & 15u;
    bump_render();
    bump_content();
}

void Layer::set_bounds(Rect bounds) {
    bounds_ = bounds;
    bump_render();
}

void Layer::set_pixels(PixelBuffer pixels) {
    bounds_ = Rect{0, 0, pixels.width(), pixels.height()};
    pixels_ = std::move(pixels);
    kind_ = LayerKind::pixel;
    bump_render();
    bump_content();
    bump_pixel();
}

void Layer::set_mask(LayerMask mask) {
    const PixelFormat format = mask.pixels.format();
    if (format.channel_count != 1 || format.color_model != ColorMode::gray) {
        throw std::invalid_argument("Layer masks must use 8-bit grayscale pixels");
    }
    if (mask.bounds.width != mask.pixels.width() || mask.bounds.height != mask.pixels.height()) {
        throw std::invalid_argument("Layer mask bounds must match mask pixel dimensions");
    }
    mask_ = std::move(mask);
    bump_render();
    bump_content();
}

void Layer::clear_mask() {
    mask_.reset();
    bump_render();
    bump_content();
}

LayerBlendIf Layer::blend_if() const noexcept { return decode_layer_blend_if(raw_psd_blending_ranges_).blend_if; }

// Bytes that decode are still reported as unsupported when the flag marks them as not
// RGB-compatible and they would have an effect. Identity ranges do nothing, so they keep their
// status.
BlendIfPayloadStatus Layer::blend_if_payload_status() const noexcept {
    const DecodedLayerBlendIf decoded = decode_layer_blend_if(raw_psd_blending_ranges_);
    if (decoded.status == BlendIfPayloadStatus::decoded && !blend_if_rgb_compatible_ &&
        !blend_if_is_identity(decoded.blend_if)) {
        return BlendIfPayloadStatus::unsupported;
    }
    return decoded.status;
}

// Returning true means `wanted` is in force, whether or not bytes were written. The members change
// only after encode_layer_blend_if has returned, so an exception from it leaves the layer intact.
bool Layer::set_blend_if(const LayerBlendIf& wanted, bool replace_unsupported) {
    const DecodedLayerBlendIf decoded = decode_layer_blend_if(raw_psd_blending_ranges_);
    if (!blend_if_rgb_compatible_ && decoded.status == BlendIfPayloadStatus::decoded) {
        // Ranges of a foreign colour mode are only replaced when asked to or
        // when they do nothing anyway.
        if (!replace_unsupported && !blend_if_is_identity(decoded.blend_if)) {
            return false;
        }
    } else {
        if (decoded.status == BlendIfPayloadStatus::unsupported && !replace_unsupported) {
            return false;
        }
        // Compared as decoded settings, so bytes that already mean `wanted` are kept and not
        // encoded again.
        if (blend_if_rgb_compatible_ && decoded.status == BlendIfPayloadStatus::decoded &&
            decoded.blend_if == wanted) {
            return true;
        }
    }
    // With replace_unsupported the encoder is given no old bytes, even if they decode; otherwise
    // it gets them as its base.
    std::vector<std::uint8_t> encoded = encode_layer_blend_if(
        wanted, replace_unsupported ? std::span<const std::uint8_t>{} : std::span<const std::uint8_t>{
                                                                            raw_psd_blending_ranges_});
    // Equal bytes are not enough while the flag is false: it must still become true, and that
    // counts as a change.
    if (encoded == raw_psd_blending_ranges_ && blend_if_rgb_compatible_) {
        return true;
    }
    raw_psd_blending_ranges_ = std::move(encoded);
    blend_if_rgb_compatible_ = true;
    bump_render();
    bump_content();
    return true;
}

void Layer::set_blend_if_payload(std::vector<std::uint8_t> payload, bool rgb_compatible) {
    if (payload == raw_psd_blending_ranges_ && rgb_compatible == blend_if_rgb_compatible_) {
        return;
    }
    raw_psd_blending_ranges_ = std::move(payload);
    blend_if_rgb_compatible_ = rgb_compatible;
    bump_render();
    bump_content();
}

void Layer::set_restricted_channels(std::uint8_t bits) {
    const std::uint8_t value = bits & 7u;
    // The support flag is part of the comparison, so setting 0 after
    // set_channel_restriction_unsupported is a change although the stored bits are already 0.
    if (value == restricted_channels_ && channel_restriction_supported_) {
        return;
    }
    restricted_channels_ = value;
    channel_restriction_supported_ = true;
    bump_render();
    bump_content();
}

void Layer::set_channel_restriction_unsupported() noexcept {
    restricted_channels_ = 0;
    channel_restriction_supported_ = false;
}

void Layer::set_smart_filter_stack(SmartFilterStack stack) {
    smart_filter_stack_ = std::make_shared<const SmartFilterStack>(std::move(stack));
    bump_render();
    bump_content();
}

void Layer::clear_smart_filter_stack() {
    if (!smart_filter_stack_) {
        return;
    }
    smart_filter_stack_.reset();
    bump_render();
    bump_content();
}

void Layer::set_vector_shape(VectorShapeContent content) {
    vector_shape_ = std::make_shared<const VectorShapeContent>(std::move(content));
    bump_render();
    bump_content();
}

// Differs from set_vector_shape only in leaving the content revision alone, so a cache that
// compares content revisions sees no change after a move.
void Layer::set_vector_shape_translated(VectorShapeContent content) {
    vector_shape_ = std::make_shared<const VectorShapeContent>(std::move(content));
    bump_render();
}

void Layer::clear_vector_shape() {
    if (!vector_shape_) {
        return;
    }
    vector_shape_.reset();
    bump_render();
    bump_content();
}

void Layer::set_vector_mask(LayerVectorMask mask) {
    vector_mask_ = std::make_shared<const LayerVectorMask>(std::move(mask));
    bump_render();
    bump_content();
}

void Layer::set_vector_mask_translated(LayerVectorMask mask) {
    vector_mask_ = std::make_shared<const LayerVectorMask>(std::move(mask));
    bump_render();
}

void Layer::clear_vector_mask() {
    if (!vector_mask_) {
        return;
    }
    vector_mask_.reset();
    bump_render();
    bump_content();
}

// Growing the vector may relocate the existing children, so references and pointers to them must
// not be used afterwards.
void Layer::add_child(Layer child) {
    children_.push_back(std::move(child));
    kind_ = LayerKind::group;
    bump_render();
    bump_content();
}

void Layer::set_artboard(LayerArtboard artboard) {
    if (kind_ != LayerKind::group) {
        throw std::logic_error("Only a layer group can be an artboard");
    }
    artboard_ = std::move(artboard);
    bump_render();
    bump_content();
}

void Layer::clear_artboard() {
    if (!artboard_) {
        return;
    }
    artboard_.reset();
    bump_render();
    bump_content();
}

void Layer::translate_artboard(int dx, int dy) {
    if ((dx == 0 && dy == 0) || !artboard_) {
        return;
    }
    artboard_->bounds.x += dx;
    artboard_->bounds.y += dy;
    bump_render();
}

// Uses mask_ directly, as mask() would also advance the content revision. The feather canvas stays
// where it is.
void Layer::translate_linked_mask(int dx, int dy) {
    if (!mask_) {
        return;
    }
    mask_->bounds.x += dx;
    mask_->bounds.y += dy;
    bump_render();
}

void Layer::mark_render_changed() { bump_render(); }

// Only the top id is replaced. Descendants keep their ids, and "lyid" blocks are copied too, so a
// caller that needs unique ones must renumber them. The revisions match as well and cannot tell
// the copy from the original.
Layer Layer::clone_with_id(std::uint64_t id) const {
    Layer copy = *this;
    copy.id_ = id;
    return copy;
}

std::string_view layer_color_label_id(std::uint16_t label) noexcept {
    return label < kColorLabelIds.size() ? kColorLabelIds[label] : kColorLabelIds[0];
}

std::optional<std::uint16_t> layer_color_label_from_id(std::string_view id) noexcept {
    for (std::size_t i = 0; i < kColorLabelIds.size(); ++i) {
        if (kColorLabelIds[i] == id) {
            return static_cast<std::uint16_t>(i);
        }
    }
    return std::nullopt;
}

std::optional<std::uint32_t> photoshop_layer_id(const Layer& layer) {
    for (const UnknownPsdBlock& block : layer.unknown_psd_blocks()) {
        if (block.key != kLayerIdKey) {
            continue;
        }
        const std::optional<std::uint32_t> value = big_endian_u32(block.payload);
        // A block of the wrong length or holding 0 is passed over, so a later valid one still
        // counts.
        if (value && *value != 0) {
            return value;
        }
    }
    return std::nullopt;
}

void set_photoshop_layer_id(Layer& layer, std::uint32_t id) {
    // Tested before the mutable accessor below, which advances revisions as soon as it is called.
    if (id == 0) {
        throw std::invalid_argument("Photoshop layer id 0 is reserved");
    }
    std::vector<UnknownPsdBlock>& blocks = layer.unknown_psd_blocks();
    UnknownPsdBlock kept;
    std::size_t index = blocks.size();
    const auto first = std::find_if(blocks.begin(), blocks.end(),
                                    [](const UnknownPsdBlock& block) { return block.key == kLayerIdKey; });
    if (first != blocks.end()) {
        // Keeps the first block's length form and position, since only key and payload are
        // rewritten. The copy must precede the erase, which invalidates `first`.
        kept = *first;
        index = static_cast<std::size_t>(first - blocks.begin());
    }
    // The index stays right because nothing ahead of the first match is removed: {A, lyid, B,
    // lyid} with index 1 shrinks to {A, B}, and the new block goes between them.
    std::erase_if(blocks, [](const UnknownPsdBlock& block) { return block.key == kLayerIdKey; });
    kept.key = kLayerIdKey;
    kept.payload = {static_cast<std::uint8_t>(id >> 24), static_cast<std::uint8_t>(id >> 16),
                    static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id)};
    index = std::min(index, blocks.size());
    blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(index), std::move(kept));
}

std::uint32_t next_photoshop_layer_id(const std::vector<Layer>& layers) {
    std::vector<std::uint32_t> ids;
    collect_photoshop_layer_ids(layers, ids);
    if (ids.empty()) {
        return 1;
    }
    const std::uint32_t largest = *std::max_element(ids.begin(), ids.end());
    if (largest < std::numeric_limits<std::uint32_t>::max()) {
        return largest + 1;
    }
    // Reached only when the largest id cannot be raised. The set yields ids in ascending order
    // without duplicates, so one pass finds the first gap: with 1, 2, 4 and 0xFFFFFFFF the
    // candidate reaches 3, and 4 ends the loop.
    const std::set<std::uint32_t> used(ids.begin(), ids.end());
    std::uint32_t candidate = 1;
    for (const std::uint32_t value : used) {
        if (value == candidate) {
            ++candidate;
        } else if (value > candidate) {
            break;
        }
    }
    // Every value in use would leave the count wrapped to 0; 1 is the answer then.
    return candidate == 0 ? 1 : candidate;
}

// The first "knko" block decides. No block reads as 0, while an empty result means a block is
// present but its length or first byte does not fit.
std::optional<std::uint8_t> layer_knockout_setting(const Layer& layer) {
    const std::vector<UnknownPsdBlock>& blocks = layer.unknown_psd_blocks();
    const auto block = std::find_if(blocks.begin(), blocks.end(),
                                    [](const UnknownPsdBlock& b) { return b.key == kKnockoutKey; });
    if (block == blocks.end()) {
        return std::uint8_t{0};
    }
    if (block->payload.size() == 4 && block->payload[0] <= 2) {
        return block->payload[0];
    }
    return std::nullopt;
}

void set_layer_knockout(Layer& layer, std::uint8_t value) {
    const std::uint8_t setting = std::min<std::uint8_t>(value, 2);
    // as_const picks the read-only overload; a plain call on the mutable layer would advance
    // revisions even when nothing changes.
    const std::vector<UnknownPsdBlock>& blocks = std::as_const(layer).unknown_psd_blocks();
    const auto block = std::find_if(blocks.begin(), blocks.end(),
                                    [](const UnknownPsdBlock& b) { return b.key == kKnockoutKey; });
    if (block != blocks.end()) {
        // The length test comes first, so payload[0] is not read from an empty payload. Going back
        // to 0 rewrites an existing block and does not remove it.
        if (block->payload.size() != 4 || block->payload[0] == setting || block->payload[0] > 2) {
            return;
        }
        const std::size_t index = static_cast<std::size_t>(block - blocks.begin());
        layer.unknown_psd_blocks()[index].payload[0] = setting;
        return;
    }
    if (value == 0) {
        return;
    }
    UnknownPsdBlock created;
    created.key = kKnockoutKey;
    created.payload = {setting, 0, 0, 0};
    layer.unknown_psd_blocks().push_back(std::move(created));
}

// One pass keeps a stack of open isolates, so a closing mark is dropped exactly when the isolate
// it closes was. Writing RLI, LRI and PDI for the marks, "RLI a LRI b PDI c PDI" becomes "a LRI b
// PDI c". An RLI that is never closed is dropped too.
std::string without_rtl_isolates(std::string text) {
    static constexpr std::string_view kRightToLeftIsolate = "\xE2\x81\xA7";
    if (text.find(kRightToLeftIsolate) == std::string::npos) {
        return text;
    }
    std::string result;
    result.reserve(text.size());
    // true for a right-to-left isolate, false for the other kinds.
    std::vector<bool> open;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // The four marks share the UTF-8 bytes E2 81 and differ in the third. A sequence cut off
        // at the end of the text fails the length test and is copied bytewise, as are other
        // characters that start with E2 81.
        if (byte == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x81) {
            const auto last = static_cast<unsigned char>(text[i + 2]);
            bool keep = true;
            bool isolate = true;
            switch (last) {
            case 0xA7:
                open.push_back(true);
                keep = false;
                break;
            case 0xA6:
            case 0xA8:
                open.push_back(false);
                break;
            case 0xA9:
                if (!open.empty()) {
                    keep = !open.back();
                    open.pop_back();
                }
                break;
            default:
                isolate = false;
                break;
            }
            if (isolate) {
                if (keep) {
                    result.append(text, i, 3);
                }
                i += 3;
                continue;
            }
        }
        result.push_back(text[i]);
        ++i;
    }
    return result;
}

void sync_layer_mask_feather_canvas(Layer& layer, Rect canvas) {
    const Layer& view = layer;
    // The whole subtree is tested before any mutable access. The recursion repeats the test for
    // each child, so branches without a stale mask keep their revisions.
    if (!tree_has_stale_feather_canvas(view, canvas)) {
        return;
    }
    if (feather_canvas_is_stale(view, canvas)) {
        layer.mask()->feather_canvas = canvas;
    }
    // The mutable children() advances this layer even when only a descendant is stale, which is
    // how the ancestors of a changed mask get new revisions.
    for (Layer& child : layer.children()) {
        sync_layer_mask_feather_canvas(child, canvas);
    }
}

}  // namespace velmor
