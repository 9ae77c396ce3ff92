/*
 * Finds the pixel storage that documents hold and builds undo patches out of the part a stroke
 * changed. One recursive walk over a document's buffers feeds both the byte accounting and the
 * test that a stroke touched a single buffer; both tell buffers apart by the address of their
 * first byte. Capturing resolves the target in the earlier and the later document, compares the
 * two, moves the changed area into buffer coordinates and copies the old pixels. Applying a patch
 * looks the target up again by id, checks that the rectangle fits and only then writes. The row
 * copies at the end test nothing, so the checks before them are what keeps memory access in range.
 */
#include "core/model/stroke_patch.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/model/document.h"
#include "core/model/omitted_buffers.h"
#include "core/model/smart_filter_layer_preview.h"
#include "core/model/smart_filter_stack.h"

namespace velmor {

namespace {

// Visits the layer's own buffers before its children's, recursing through nested layers. The const
// reference selects the read-only accessors, so a walk does not advance any revision. A buffer
// kind that is left out here is missing from the byte totals and also from the test that nothing
// but the target changed.
void visit_layer_buffers(const Layer& layer, const std::function<void(const PixelBuffer&)>& visit) {
    visit(layer.pixels());
    if (layer.mask().has_value()) {
        visit(layer.mask()->pixels);
    }
    if (const SmartFilterStack* stack = layer.smart_filter_stack()) {
        visit(stack->mask.pixels);
        if (stack->saved_preview) {
            visit(stack->saved_preview->filter_result_pixels);
            visit(stack->saved_preview->layer_pixels);
        }
    }
    for (const Layer& child : layer.children()) {
        visit_layer_buffers(child, visit);
    }
}

// Reads the address only and not the pixels. Callers first drop buffers of zero bytes, because
// those own no storage that an address could identify.
[[nodiscard]] const void* storage_identity(const PixelBuffer& buffer) noexcept {
    return buffer.data().data();
}

// A buffer together with the document position of its pixel (0, 0). A null buffer means that the
// target does not exist, and the origin then has no meaning.
struct ResolvedTarget {
    const PixelBuffer* buffer = nullptr;
    int origin_x = 0;
    int origin_y = 0;
};

// Read-only lookup that both capture functions and target_pixel_buffer share. Layer ids matter for
// the two layer targets and the channel id for a channel; the unused id is ignored.
[[nodiscard]] ResolvedTarget resolve_target(const Document& document, StrokePatch::Target target,
                                            std::uint64_t layer_id, std::uint64_t channel_id) {
    switch (target) {
        case StrokePatch::Target::layer_pixels:
            if (const Layer* layer = document.find_layer(layer_id)) {
                return {&layer->pixels(), layer->bounds().x, layer->bounds().y};
            }
            break;
        case StrokePatch::Target::layer_mask:
            if (const Layer* layer = document.find_layer(layer_id); layer != nullptr && layer->mask().has_value()) {
                return {&layer->mask()->pixels, layer->mask()->bounds.x, layer->mask()->bounds.y};
            }
            break;
        case StrokePatch::Target::channel:
            if (const DocumentChannel* channel = document.find_channel(channel_id)) {
                // Channel pixels start at the document's origin, so their buffer and document
                // coordinates are the same.
                return {&channel->pixels(), 0, 0};
            }
            break;
    }
    return {};
}

// Left, right, top and bottom edges meet; a non-positive extent gives 0, 0, 0, 0.
[[nodiscard]] Rect patch_intersection(Rect a, Rect b) noexcept {
    // The sums are formed in 64 bits: an x of 2147483600 with a width of 100 would overflow an int
    // before the edges could be compared.
    const long long left = std::max<long long>(a.x, b.x);
    const long long top = std::max<long long>(a.y, b.y);
    const long long right = std::min<long long>(static_cast<long long>(a.x) + a.width,
                                                static_cast<long long>(b.x) + b.width);
    const long long bottom = std::min<long long>(static_cast<long long>(a.y) + a.height,
                                                 static_cast<long long>(b.y) + b.height);
    if (right <= left || bottom <= top) {
        return {};
    }
    // Narrowing loses nothing here: left and top are coordinates of one of the inputs, and the
    // extent is no larger than the smaller input extent.
    return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
            static_cast<int>(bottom - top)};
}

// Moves the rectangle and keeps its size. A position that leaves the 32-bit range sticks at the
// limit instead of wrapping round to the other side.
[[nodiscard]] Rect offset_rect(Rect r, long long dx, long long dy) noexcept {
    const auto clamp_int = [](long long v) {
        return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
    };
    return {clamp_int(r.x + dx), clamp_int(r.y + dy), r.width, r.height};
}

}  // namespace

void visit_pixel_buffers(const Document& document, const std::function<void(const PixelBuffer&)>& visit) {
    for (const Layer& layer : document.layers()) {
        visit_layer_buffers(layer, visit);
    }
    for (const DocumentChannel& channel : document.channels()) {
        visit(channel.pixels());
    }
    if (document.metadata().flat_composite.has_value()) {
        visit(*document.metadata().flat_composite);
    }
    // Masks in the effects store are passed on only when they hold pixels, so an empty one does
    // not add to a count of visited buffers.
    for (const SmartFilterEffectsBlock& block : document.metadata().smart_filter_effects_store.blocks) {
        for (const SmartFilterEffectsRecord& record : block.records) {
            if (record.mask.has_value() && !record.mask->pixels.empty()) {
                visit(record.mask->pixels);
            }
        }
    }
}

void collect_pixel_storage(const Document& document, PixelStorageSet& storage) {
    visit_pixel_buffers(document, [&](const PixelBuffer& buffer) {
        if (buffer.byte_size() != 0) {
            storage.insert(storage_identity(buffer));
        }
    });
}

// Storage found in `excluded` is skipped without entering `counted`. If two snapshots share one 4
// MB buffer and are passed one after the other with the same `counted`, the first call adds 4 MB
// and the second adds 0 for it.
std::uint64_t accumulate_unique_pixel_bytes(const Document& document, const PixelStorageSet& excluded,
                                            PixelStorageSet& counted) {
    std::uint64_t total = 0;
    visit_pixel_buffers(document, [&](const PixelBuffer& buffer) {
        if (buffer.byte_size() == 0) {
            return;
        }
        const void* identity = storage_identity(buffer);
        if (excluded.contains(identity)) {
            return;
        }
        // The insertion reports true only for an address that is new to the set, which also covers
        // two buffers sharing storage inside a single document.
        if (counted.insert(identity).second) {
            total += buffer.byte_size();
        }
    });
    return total;
}

namespace {

// The stroke may have changed the target buffer only: every other buffer of
// the later document must still share its storage with the earlier one.
[[nodiscard]] bool only_target_storage_differs(const Document& earlier, const Document& later,
                                               const PixelBuffer* target) {
    // Collects the earlier document's addresses, then looks for buffers of the later one that are
    // not among them. `target` must point into `later`, since it is compared with the addresses of
    // the visited buffer objects.
    PixelStorageSet earlier_storage;
    std::size_t earlier_count = 0;
    visit_pixel_buffers(earlier, [&](const PixelBuffer& buffer) {
        // Empty buffers count too, so adding or removing a layer without pixels still makes the
        // two totals differ.
        ++earlier_count;
        if (buffer.byte_size() != 0) {
            earlier_storage.insert(storage_identity(buffer));
        }
    });
    std::size_t later_count = 0;
    std::size_t own_storage = 0;
    bool own_is_target = false;
    visit_pixel_buffers(later, [&](const PixelBuffer& buffer) {
        ++later_count;
        if (buffer.byte_size() != 0 && !earlier_storage.contains(storage_identity(buffer))) {
            // Counts buffers, not distinct addresses: two later buffers that share one new block
            // give 2, and the patch is refused.
            ++own_storage;
            own_is_target = own_is_target || &buffer == target;
        }
    });
    // A count of 0 is refused as well, because then the target still shares its storage and there
    // is no change to record.
    return earlier_count == later_count && own_storage == 1 && own_is_target;
}

}  // namespace

// The result holds pixels of `earlier` only. Neither document is modified, and any failed
// condition gives no patch, so the caller has to keep another way to undo.
std::optional<StrokePatch> capture_stroke_patch(const Document& earlier, const Document& later,
                                                StrokePatch::Target target, std::uint64_t layer_id,
                                                std::uint64_t channel_id, Rect changed) {
    const ResolvedTarget before = resolve_target(earlier, target, layer_id, channel_id);
    const ResolvedTarget after = resolve_target(later, target, layer_id, channel_id);
    // With equal origin, size and format, one local rectangle addresses the same pixels in both
    // buffers. A moved or resized target fails this test.
    if (before.buffer == nullptr || after.buffer == nullptr || before.origin_x != after.origin_x ||
        before.origin_y != after.origin_y || before.buffer->width() != after.buffer->width() ||
        before.buffer->height() != after.buffer->height() || before.buffer->format() != after.buffer->format() ||
        before.buffer->empty()) {
        return std::nullopt;
    }
    if (!only_target_storage_differs(earlier, later, after.buffer)) {
        return std::nullopt;
    }

    // Subtracting the origin turns document coordinates into buffer coordinates. With the buffer
    // at (100, 50), a change of 30 by 20 at (90, 60) becomes (-10, 10) and is cut to 20 by 20 at
    // (0, 10); document_rect then reads 20 by 20 at (100, 60).
    const Rect local = patch_intersection(offset_rect(changed, -static_cast<long long>(before.origin_x),
                                                      -static_cast<long long>(before.origin_y)),
                                          Rect{0, 0, before.buffer->width(), before.buffer->height()});
    if (local.empty()) {
        return std::nullopt;
    }
    StrokePatch patch;
    patch.target = target;
    patch.layer_id = layer_id;
    patch.channel_id = channel_id;
    patch.rect = local;
    patch.document_rect = offset_rect(local, before.origin_x, before.origin_y);
    patch.before = copy_pixel_rect(*before.buffer, local);
    return patch;
}

// Here the earlier document still has the target, but with an empty buffer, so size and format are
// compared with the record in `omitted`. The emptied buffer is still visited and counted, which
// keeps the storage test below valid: the later target is then the one buffer with storage of its
// own.
std::optional<StrokePatch> capture_stroke_patch_over_omitted(const Document& earlier, const OmittedBuffer& omitted,
                                                             const Document& later, Rect changed) {
    const ResolvedTarget before = resolve_target(earlier, omitted.target, omitted.layer_id, omitted.channel_id);
    const ResolvedTarget after = resolve_target(later, omitted.target, omitted.layer_id, omitted.channel_id);
    if (before.buffer == nullptr || after.buffer == nullptr || before.origin_x != after.origin_x ||
        before.origin_y != after.origin_y || after.buffer->width() != omitted.width ||
        after.buffer->height() != omitted.height || after.buffer->format() != omitted.format ||
        after.buffer->empty() || before.buffer->byte_size() != 0) {
        return std::nullopt;
    }
    if (!only_target_storage_differs(earlier, later, after.buffer)) {
        return std::nullopt;
    }
    const Rect local = patch_intersection(offset_rect(changed, -static_cast<long long>(before.origin_x),
                                                      -static_cast<long long>(before.origin_y)),
                                          Rect{0, 0, omitted.width, omitted.height});
    if (local.empty()) {
        return std::nullopt;
    }
    // Every patch must lie inside the buffer, or the buffer it gives back is not the earlier one.
    for (const PixelPatch& kept : omitted.patches) {
        // A rectangle equals its own intersection with the buffer only if no part of it sticks
        // out. The pixel size and format must match as well, because the copies below rely on them
        // without testing.
        if (patch_intersection(kept.rect, Rect{0, 0, omitted.width, omitted.height}) != kept.rect ||
            kept.pixels.width() != kept.rect.width || kept.pixels.height() != kept.rect.height ||
            kept.pixels.format() != omitted.format) {
            return std::nullopt;
        }
    }
    StrokePatch patch;
    patch.target = omitted.target;
    patch.layer_id = omitted.layer_id;
    patch.channel_id = omitted.channel_id;
    patch.rect = local;
    patch.document_rect = offset_rect(local, before.origin_x, before.origin_y);
    // Outside the kept patches the omitted buffer equals the later one, so the later pixels are
    // the starting point and the patches then overwrite the places that differ.
    patch.before = copy_pixel_rect(*after.buffer, local);
    // Patches are written in list order; where two overlap, the one further on in the list decides
    // the pixel.
    for (const PixelPatch& kept : omitted.patches) {
        const Rect meet = patch_intersection(kept.rect, local);
        if (meet.empty()) {
            continue;
        }
        // `meet` is in buffer coordinates and is shifted once for each side. With local 20 by 20
        // at (10, 10) and a kept patch 10 by 10 at (25, 5), meet is 5 by 5 at (25, 10): it is read
        // at (0, 5) in the patch and written at (15, 0) in `before`.
        const PixelBuffer part =
            copy_pixel_rect(kept.pixels, offset_rect(meet, -static_cast<long long>(kept.rect.x),
                                                     -static_cast<long long>(kept.rect.y)));
        write_pixel_rect(patch.before,
                         offset_rect(meet, -static_cast<long long>(local.x), -static_cast<long long>(local.y)), part);
    }
    return patch;
}

// Works for undo and redo alike, since only the source of the pixels differs. A redo before the
// first undo finds `after` empty and returns false.
bool apply_stroke_patch(Document& document, StrokePatch& patch, bool undo) {
    // The checks go through the const lookup, so a refused patch does not advance the target's
    // revisions.
    const PixelBuffer* current = stroke_patch_buffer(std::as_const(document), patch);
    if (current == nullptr || current->format() != patch.before.format()) {
        return false;
    }
    const Rect r = patch.rect;
    // The document may have changed since the capture, so the rectangle is tested against the
    // buffer as it is now. The copies that follow have no bounds check of their own.
    if (r.x < 0 || r.y < 0 || r.width <= 0 || r.height <= 0 ||
        static_cast<long long>(r.x) + r.width > current->width() ||
        static_cast<long long>(r.y) + r.height > current->height()) {
        return false;
    }
    // Must come before the write, which destroys these pixels. Later undos keep the first copy, so
    // redo brings back the state that the first undo found.
    if (undo && patch.after.empty()) {
        patch.after = copy_pixel_rect(*current, r);
    }
    const PixelBuffer& source = undo ? patch.before : patch.after;
    if (source.empty()) {
        return false;
    }
    // Mutable access is requested last, once nothing but a missing target can stop the write.
    PixelBuffer* target = stroke_patch_buffer(document, patch);
    if (target == nullptr) {
        return false;
    }
    write_pixel_rect(*target, r, source);
    return true;
}

const PixelBuffer* target_pixel_buffer(const Document& document, StrokePatch::Target target, std::uint64_t layer_id,
                                       std::uint64_t channel_id) {
    return resolve_target(document, target, layer_id, channel_id).buffer;
}

const PixelBuffer* stroke_patch_buffer(const Document& document, const StrokePatch& patch) {
    return target_pixel_buffer(document, patch.target, patch.layer_id, patch.channel_id);
}

// Follows the same choice of buffer as resolve_target, so a new kind of target has to be added in
// both places.
PixelBuffer* stroke_patch_buffer(Document& document, const StrokePatch& patch) {
    switch (patch.target) {
        case StrokePatch::Target::layer_pixels:
            if (Layer* layer = document.find_layer(patch.layer_id)) {
                return &layer->pixels();
            }
            break;
        case StrokePatch::Target::layer_mask:
            // The presence test uses the const accessor; asking the mutable one would advance the
            // revisions even for a layer that has no mask.
            if (Layer* layer = document.find_layer(patch.layer_id);
                layer != nullptr && std::as_const(*layer).mask().has_value()) {
                return &layer->mask()->pixels;
            }
            break;
        case StrokePatch::Target::channel:
            if (DocumentChannel* channel = document.find_channel(patch.channel_id)) {
                return &channel->pixels();
            }
            break;
    }
    return nullptr;
}

// Returns a buffer of the rectangle's size in the source's format. A negative extent or a corner
// outside the source is not caught and would read foreign memory.
PixelBuffer copy_pixel_rect(const PixelBuffer& buffer, Rect rect) {
    PixelBuffer copy(rect.width, rect.height, buffer.format());
    const std::size_t bpp = bytes_per_pixel(buffer.format());
    const std::size_t row_bytes = bpp * static_cast<std::size_t>(rect.width);
    const std::uint8_t* source = buffer.data().data();
    std::uint8_t* destination = copy.data().data();
    const std::size_t source_stride = buffer.stride_bytes();
    for (int i = 0; i < rect.height; ++i) {
        // Rows of the copy are placed back to back, which relies on a new buffer having no
        // padding, while the source is stepped by its own stride. With 4 bytes per pixel, a stride
        // of 40 and a rectangle at (3, 2), the first row is read from byte 2 * 40 + 3 * 4 = 92.
        std::memcpy(destination + static_cast<std::size_t>(i) * row_bytes,
                    source + static_cast<std::size_t>(rect.y + i) * source_stride +
                        static_cast<std::size_t>(rect.x) * bpp,
                    row_bytes);
    }
    return copy;
}

// The top-left pixel of `source` lands on the corner of `rect`. The source needs the same format
// and at least the rectangle's size, because the pixel size is taken from the destination alone.
void write_pixel_rect(PixelBuffer& buffer, Rect rect, const PixelBuffer& source) {
    const std::size_t bpp = bytes_per_pixel(buffer.format());
    const std::size_t row_bytes = bpp * static_cast<std::size_t>(rect.width);
    const std::size_t stride = buffer.stride_bytes();
    const std::size_t source_stride = source.stride_bytes();
    const std::uint8_t* from = source.data().data();
    std::uint8_t* to = buffer.data().data();
    for (int i = 0; i < rect.height; ++i) {
        std::memcpy(to + static_cast<std::size_t>(rect.y + i) * stride + static_cast<std::size_t>(rect.x) * bpp,
                    from + static_cast<std::size_t>(i) * source_stride, row_bytes);
    }
}

}  // namespace velmor
