/*
 * Settles smart filters, smart objects and native colors on a layer tree once its layers and
 * stores have been read. Each pass walks the children before their parent and changes the layers
 * in place. The filter pass may drop a layer's "filters" lock, which the smart object pass reads
 * when it counts editable layers, so the filter pass has to come first. The native color pass
 * takes snapshots of the layers and so belongs after the passes that change pixels, bounds or
 * metadata.
 */
#include "formats/psd/read_finalization.h"

#include "core/model/smart_filter_layer_preview.h"
#include "core/model/smart_filter_stack.h"
#include "core/model/smart_object_placement.h"
#include "filters/kernels/smart_filter_mask.h"
#include "formats/psd/filter_effects_block.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <utility>

namespace velmor::psd {

namespace {

// The key's presence marks a smart object; its value is the id looked up in the store.
constexpr const char* kSmartObjectKey = "velmor.smart_object";
constexpr const char* kPlacedKey = "velmor.smart_object.placed";
// Absent or empty means not locked. The reasons handled here are "unparsed", "external" and
// "filters"; the first reason set is kept.
constexpr const char* kLockKey = "velmor.smart_object.lock";
// The largest combined area the saved mask is recombined over.
constexpr std::uint64_t kRecombinedPixelLimit = 67108864;

// A missing key and an empty value give the same result; where presence matters, is_smart_object
// asks for the key itself.
std::string metadata_value(const Layer& layer, const char* key) {
    const auto it = layer.metadata().find(key);
    return it == layer.metadata().end() ? std::string() : it->second;
}

bool is_smart_object(const Layer& layer) {
    return layer.metadata().count(kSmartObjectKey) != 0;
}

bool holds_unread_link_block(const SmartObjectStore& store) {
    return std::any_of(store.blocks.begin(), store.blocks.end(),
                       [](const SmartObjectLinkBlock& block) { return block.opaque; });
}

void append_count_notice(std::uint64_t count, const char* tail, std::vector<std::string>* notices) {
    if (count == 0) {
        return;
    }
    std::string notice = std::to_string(count) + " smart object layer";
    if (count != 1) {
        notice += 's';
    }
    notice += tail;
    notices->push_back(std::move(notice));
}

}  // namespace

// Decides per layer whether its filter stack can be rebuilt (support 0) or the file's preview has
// to stand for it (support 1). The stack is edited as a copy and set back on the layer on both
// ways out.
void finalize_smart_filter_layers(std::vector<Layer>& layers, const SmartFilterEffectsStore& store,
                                  bool rgb_8_or_16) {
    for (Layer& layer : layers) {
        if (!layer.children().empty()) {
            finalize_smart_filter_layers(layer.children(), store, rgb_8_or_16);
        }
        if (layer.smart_filter_stack() == nullptr) {
            continue;
        }
        SmartFilterStack stack = *layer.smart_filter_stack();
        // A mask the stack already carries counts as saved unless the record below brings mask
        // data of its own.
        bool saved_mask = !stack.mask.pixels.empty();
        const SmartFilterEffectsRecord* record = store.find_unique(metadata_value(layer, kPlacedKey));
        if (record == nullptr || !record->header_read || !record->unique) {
            // The file's preview stands for a stack the program cannot rebuild.
            stack.support = 1;
            layer.set_smart_filter_stack(std::move(stack));
            continue;
        }
        if (record->has_mask_data) {
            const SmartFilterEffectsMask* mask = record->mask ? &*record->mask : nullptr;
            // The byte count has to match the area exactly, since the copy below fills a buffer of
            // width times height.
            const bool usable =
                record->mask_decoded && mask != nullptr && !mask->bounds.empty() && mask->bytes &&
                mask->bytes->size() == std::size_t(mask->bounds.width) * std::size_t(mask->bounds.height);
            if (usable) {
                saved_mask = true;
                stack.mask.bounds = mask->bounds;
                // The mask's deeper pixels are kept just for a 16-bit layer; otherwise an 8-bit
                // gray buffer is built from the bytes.
                if (!mask->pixels.empty() && layer.pixels().format().depth == BitDepth::u16) {
                    stack.mask.pixels = mask->pixels;
                } else {
                    PixelBuffer pixels(mask->bounds.width, mask->bounds.height, PixelFormat::gray8());
                    std::copy(mask->bytes->begin(), mask->bytes->end(), pixels.data().begin());
                    stack.mask.pixels = std::move(pixels);
                }
            } else {
                // Unusable mask data in the record overrides a mask the stack already had, so the
                // layer falls back to its preview.
                saved_mask = false;
            }
        }
        // An unknown filter blocks rebuilding only while it would take effect: both the stack and
        // the entry must be enabled.
        const bool unknown_enabled =
            stack.enabled && std::any_of(stack.entries.begin(), stack.entries.end(), [](const SmartFilterEntry& e) {
                return e.enabled && e.kind == SmartFilterKind::unknown;
            });
        const bool needs_preview = !saved_mask || stack.entries.empty() || stack.mask.linked || unknown_enabled;
        stack.support = needs_preview ? 1 : 0;
        // The file's pixels are the stack's result before its mask; the
        // record caches the unfiltered contents: mix them by the saved mask.
        const PixelBuffer& read = layer.pixels();
        const auto layer_depth = static_cast<std::uint32_t>(read.format().depth);
        // Mixing needs a mask that has an effect, a cache of the layer's own depth, and pixels
        // that match the layer's bounds. If a condition, the cache decoding or the mixing fails,
        // the layer keeps the pixels it was read with.
        if (rgb_8_or_16 && stack.enabled && stack.valid_at_position && record->mask_decoded &&
            smart_filter_mask_modulates(stack.mask) && record->depth == layer_depth &&
            read.width() == layer.bounds().width && read.height() == layer.bounds().height) {
            if (std::optional<PixelBuffer> cache = decode_rgb_filter_effects_cache(*record)) {
                const FilterRenderResult unfiltered{std::move(*cache), record->bounds};
                const FilterRenderResult filtered{read, layer.bounds()};
                if (std::optional<FilterRenderResult> mixed =
                        apply_saved_smart_filter_mask(unfiltered, filtered, stack.mask, kRecombinedPixelLimit)) {
                    auto preview = std::make_shared<SmartFilterLayerPreview>();
                    // `read` refers to the layer's own pixels, so the unmasked result has to be
                    // copied here, before set_pixels replaces it with the mixed one.
                    preview->filter_result_pixels = read;
                    preview->filter_result_bounds = layer.bounds();
                    // Copied, because the same buffer is moved into the layer just below.
                    preview->layer_pixels = mixed->pixels;
                    preview->layer_bounds = mixed->bounds;
                    stack.saved_preview = std::move(preview);
                    layer.set_pixels(std::move(mixed->pixels));
                    layer.set_bounds(mixed->bounds);
                }
            }
        }
        layer.set_smart_filter_stack(std::move(stack));
        // Only the lock set for filters is lifted; another reason still holds when the stack can
        // be rebuilt.
        if (!needs_preview && metadata_value(layer, kLockKey) == "filters") {
            layer.metadata().erase(kLockKey);
        }
    }
}

// Adds each smart object layer to exactly one of the counts, which accumulate over the recursion
// and are not reset here.
void finalize_smart_object_layers(std::vector<Layer>& layers, const SmartObjectStore& store,
                                  SmartObjectImportCounts& counts) {
    for (Layer& layer : layers) {
        if (!layer.children().empty()) {
            finalize_smart_object_layers(layer.children(), store, counts);
        }
        if (!is_smart_object(layer)) {
            continue;
        }
        const std::string id = metadata_value(layer, kSmartObjectKey);
        const std::string lock = metadata_value(layer, kLockKey);
        if (id.empty() && lock == "unparsed") {
            ++counts.preview_only;
            continue;
        }
        const SmartObjectSource* source = store.find(id);
        // Must come before the missing case, which would strip the smart object metadata from a
        // layer whose source may still exist.
        if (source == nullptr && holds_unread_link_block(store)) {
            // The source may sit in link data the reader keeps unread: the
            // layer stays a smart object showing its preview, locked.
            if (lock.empty()) {
                layer.metadata()[kLockKey] = "unparsed";
            }
            ++counts.preview_only;
            continue;
        }
        if (source == nullptr) {
            clear_layer_smart_object_metadata(layer);
            ++counts.missing;
            continue;
        }
        std::string reason = lock;
        // An earlier lock wins over "external": a layer locked for "filters" with an external
        // source stays so and is counted as preview only.
        if (source->kind != 0 && reason.empty()) {
            reason = "external";
            layer.metadata()[kLockKey] = reason;
        }
        if (reason.empty()) {
            ++counts.editable;
        } else if (reason == "external") {
            ++counts.external;
        } else {
            ++counts.preview_only;
        }
    }
}

void append_smart_object_notices(const SmartObjectImportCounts& counts, std::vector<std::string>* notices) {
    if (notices == nullptr) {
        return;
    }
    append_count_notice(counts.preview_only,
                        " use warp, perspective, smart filters, or unsupported data; Photoshop's preview is shown "
                        "(rasterize the layer to edit it in Velmor).",
                        notices);
    append_count_notice(counts.external, " reference external files; the embedded preview is shown.", notices);
    append_count_notice(counts.missing, " reference missing source data and were imported as regular layers.",
                        notices);
}

// Completes the native color record of each layer that has one with the color space, the content
// revision, the smart object source if found, and a snapshot of the layer as it is now. A later
// change to the layer is not reflected in the snapshot.
void complete_native_layer_colors(std::vector<Layer>& layers,
                                  const std::shared_ptr<const PsdNativeColorSpace>& color_space,
                                  const SmartObjectStore& store) {
    for (Layer& layer : layers) {
        if (!layer.children().empty()) {
            complete_native_layer_colors(layer.children(), color_space, store);
        }
        if (!layer.psd_native_colors()) {
            continue;
        }
        // A new record is filled and then swapped in, so other holders of the old one do not see
        // it change.
        auto record = std::make_shared<PsdNativeLayerColors>(*layer.psd_native_colors());
        record->color_space = color_space;
        record->content_revision = layer.content_revision();
        if (is_smart_object(layer)) {
            if (const SmartObjectSource* source = store.find(metadata_value(layer, kSmartObjectKey))) {
                record->source_smart_object = std::make_shared<const SmartObjectSource>(*source);
            }
        }
        Layer snapshot = layer;
        // Without this the snapshot would keep the previous record alive inside the new one.
        snapshot.set_psd_native_colors(nullptr);
        if (!snapshot.children().empty()) {
            // Children are dropped so that a group's snapshot does not hold a copy of its subtree.
            snapshot.children().clear();
        }
        record->source_layer = std::make_shared<const Layer>(std::move(snapshot));
        layer.set_psd_native_colors(std::move(record));
    }
}

// Joins the values with single spaces: 1, 0, 0, 1, 0.5, 0 becomes "1 0 0 1 0.5 0". Seventeen
// significant digits let a finite double be read back exactly, and to_chars does not depend on the
// locale.
std::string serialize_double_array(const std::array<double, 6>& values) {
    std::string out;
    char buffer[40];
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            out.push_back(' ');
        }
        const auto result =
            std::to_chars(buffer, buffer + sizeof(buffer), values[i], std::chars_format::general, 17);
        // to_chars writes no terminator, so the end comes from the returned pointer. The longest
        // value takes 24 characters, well within the buffer.
        out.append(buffer, result.ptr);
    }
    return out;
}

}  // namespace velmor::psd
