/*
 * Lets a kept document give up pixel buffers that a neighbouring document can supply again. An
 * omitted entry records the buffer's target, size and format, with patches holding the kept pixels
 * wherever the two documents differ. Rebuilding takes the neighbour's buffer, copied or moved,
 * writes the patches over it and exchanges it into the empty slot. Only size and format are
 * checked then, so the neighbour must still hold the pixels it had when the entry was made. The
 * difference search works in tiles on several threads and gives up once too much has changed.
 */
#include "core/model/omitted_buffers.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer_id_index.h"
#include "core/process/parallel_rows.h"
#include "core/process/worker_threads.h"

namespace velmor {

namespace {

// Changes farther apart than a tile stay in rectangles of their own.
constexpr int kTileSide = 64;

// Index of the first byte where the ranges differ, or `count`.
[[nodiscard]] std::size_t first_difference(const std::uint8_t* a, const std::uint8_t* b, std::size_t count) noexcept {
    std::size_t i = 0;
    while (i < count && a[i] == b[i]) {
        ++i;
    }
    return i;
}

// Index of the last byte where the ranges differ; only called when one does.
[[nodiscard]] std::size_t last_difference(const std::uint8_t* a, const std::uint8_t* b, std::size_t count) noexcept {
    // Without a difference, `i` would reach 0 and the result would wrap to the largest size_t, so
    // callers first make sure that the ranges differ.
    std::size_t i = count;
    while (i > 0 && a[i - 1] == b[i - 1]) {
        --i;
    }
    return i - 1;
}

[[nodiscard]] std::uint64_t area_of(Rect r) noexcept {
    // Both sides are widened before multiplying, so that a large area does not overflow int.
    return static_cast<std::uint64_t>(r.width) * static_cast<std::uint64_t>(r.height);
}

// Rectangles of one band of tile rows, tile row by tile row: every tile's box
// of differing pixels, then runs of neighbouring changed tiles united.
void changed_rects_of_tile_rows(const PixelBuffer& a, const PixelBuffer& b, int first_tile_row, int end_tile_row,
                                std::vector<std::vector<Rect>>& rows, std::atomic<std::uint64_t>& area,
                                std::uint64_t max_area, std::atomic<bool>& over) {
    const int width = a.width();
    const int height = a.height();
    const std::size_t bpp = bytes_per_pixel(a.format());
    // The stride of `a` serves both buffers, since changed_pixel_rects has checked that size,
    // format and byte count agree.
    const std::size_t stride = a.stride_bytes();
    const std::uint8_t* bytes_a = a.data().data();
    const std::uint8_t* bytes_b = b.data().data();
    // Rounds up so that a partial last tile counts: a width of 130 gives three columns, the last
    // two pixels wide.
    const int tile_columns = (width + kTileSide - 1) / kTileSide;
    std::vector<Rect> boxes(static_cast<std::size_t>(tile_columns));
    for (int tile_row = first_tile_row; tile_row < end_tile_row; ++tile_row) {
        // Only a hint to stop early. Relaxed order is enough, because the caller discards every
        // row once the flag is set.
        if (over.load(std::memory_order_relaxed)) {
            return;
        }
        // The boxes are reused for each tile row; an empty one marks a tile with no change so far.
        std::fill(boxes.begin(), boxes.end(), Rect{});
        const int top = tile_row * kTileSide;
        const int bottom = std::min(height, top + kTileSide);
        for (int y = top; y < bottom; ++y) {
            const std::uint8_t* row_a = bytes_a + static_cast<std::size_t>(y) * stride;
            const std::uint8_t* row_b = bytes_b + static_cast<std::size_t>(y) * stride;
            // Skips equal rows cheaply and also guarantees the difference that last_difference
            // needs.
            if (std::memcmp(row_a, row_b, stride) == 0) {
                continue;
            }
            // Dividing a byte offset by the pixel size gives the pixel that contains the byte: at
            // 4 bytes per pixel, byte 262 lies in pixel 65 and so in tile 1.
            const int row_first = static_cast<int>(first_difference(row_a, row_b, stride) / bpp);
            const int row_last = static_cast<int>(last_difference(row_a, row_b, stride) / bpp);
            for (int tile = row_first / kTileSide; tile <= row_last / kTileSide; ++tile) {
                // Each tile is cut to the changed span of the row. For changes between pixels 60
                // and 130, the tiles cover 60 to 63, 64 to 127 and 128 to 130.
                const int from = std::max(tile * kTileSide, row_first);
                const int to = std::min((tile + 1) * kTileSide, row_last + 1);
                const std::size_t offset = static_cast<std::size_t>(from) * bpp;
                const std::size_t count = static_cast<std::size_t>(to - from) * bpp;
                const std::size_t first = first_difference(row_a + offset, row_b + offset, count);
                // A tile between the first and last change can itself be unchanged, and
                // last_difference must not be called for it.
                if (first == count) {
                    continue;
                }
                const int x0 = from + static_cast<int>(first / bpp);
                const int x1 = from + static_cast<int>(last_difference(row_a + offset, row_b + offset, count) / bpp);
                Rect& box = boxes[static_cast<std::size_t>(tile)];
                box = unite_rect(box, Rect{x0, y, x1 - x0 + 1, 1});
            }
        }
        // A change that crosses a tile edge becomes one rectangle again.
        std::vector<Rect>& out = rows[static_cast<std::size_t>(tile_row)];
        std::uint64_t band_area = 0;
        // The loop head has no increment, because the inner loop leaves `tile` at the first column
        // that did not join the run.
        for (int tile = 0; tile < tile_columns;) {
            if (boxes[static_cast<std::size_t>(tile)].empty()) {
                ++tile;
                continue;
            }
            Rect run = boxes[static_cast<std::size_t>(tile)];
            while (++tile < tile_columns) {
                const Rect next = boxes[static_cast<std::size_t>(tile)];
                // Boxes join only when they touch at the tile edge and share a row. A run ending
                // at x 64 with rows 3 to 5 joins a box starting at x 64 with rows 5 to 9. Each
                // test uses the run as grown so far.
                if (next.empty() || run.x + run.width != next.x || next.y >= run.y + run.height ||
                    run.y >= next.y + next.height) {
                    break;
                }
                run = unite_rect(run, next);
            }
            out.push_back(run);
            // Counts the whole united rectangle, including unchanged pixels inside it, because
            // that is what a patch would store.
            band_area += area_of(run);
        }
        // fetch_add returns the total before the addition, so the band's own area is added again
        // for the comparison. The total is shared by all workers; reaching max_area exactly is
        // still accepted.
        if (area.fetch_add(band_area, std::memory_order_relaxed) + band_area > max_area) {
            over.store(true, std::memory_order_relaxed);
            return;
        }
    }
}

// Names one buffer by kind and id. The id that does not apply stays 0, and omit_shared_buffer
// relies on that when it compares keys.
struct TargetKey {
    StrokePatch::Target target = StrokePatch::Target::layer_pixels;
    std::uint64_t layer_id = 0;
    std::uint64_t channel_id = 0;
};

// target_pixel_buffer through an index of the same document.
[[nodiscard]] const PixelBuffer* indexed_target_buffer(const Document& document, const LayerIdIndex& index,
                                                       const TargetKey& key) {
    // The index covers layers only, so channels are looked up through the document.
    if (key.target == StrokePatch::Target::channel) {
        return target_pixel_buffer(document, key.target, key.layer_id, key.channel_id);
    }
    const Layer* layer = index.find(key.layer_id);
    if (layer == nullptr) {
        return nullptr;
    }
    if (key.target == StrokePatch::Target::layer_pixels) {
        return &layer->pixels();
    }
    return layer->mask().has_value() ? &layer->mask()->pixels : nullptr;
}

void count_layer_ids(const std::vector<Layer>& layers, std::unordered_map<std::uint64_t, int>& counts,
                     std::vector<std::uint64_t>& order) {
    for (const Layer& layer : layers) {
        // The first access creates a count of 0, so an id enters `order` once, at its first place
        // in tree order. Targets are then listed in that order and not in the map's.
        if (counts[layer.id()]++ == 0) {
            order.push_back(layer.id());
        }
        count_layer_ids(layer.children(), counts, order);
    }
}

// Every target of the document that names one buffer only.
[[nodiscard]] std::vector<TargetKey> unique_targets(const Document& document) {
    std::unordered_map<std::uint64_t, int> counts;
    std::vector<std::uint64_t> order;
    count_layer_ids(document.layers(), counts, order);
    std::vector<TargetKey> keys;
    const LayerIdIndex index(std::as_const(document).layers());
    for (const std::uint64_t id : order) {
        // An id used by several layers cannot tell which buffer an entry belongs to, so neither
        // their pixels nor their masks are offered.
        if (counts[id] != 1) {
            continue;
        }
        keys.push_back({StrokePatch::Target::layer_pixels, id, 0});
        if (index.find(id)->mask().has_value()) {
            keys.push_back({StrokePatch::Target::layer_mask, id, 0});
        }
    }
    std::unordered_map<std::uint64_t, int> channel_counts;
    // Channels are counted apart from layers, so a channel sharing its number with a layer still
    // qualifies.
    for (const DocumentChannel& channel : document.channels()) {
        ++channel_counts[channel.id()];
    }
    for (const DocumentChannel& channel : document.channels()) {
        if (channel_counts[channel.id()] == 1) {
            keys.push_back({StrokePatch::Target::channel, 0, channel.id()});
        }
    }
    return keys;
}

// Swaps the target's stored buffer with `other` without moving a revision.
bool exchange_target_storage(Document& document, StrokePatch::Target target, std::uint64_t layer_id,
                             std::uint64_t channel_id, PixelBuffer& other) noexcept {
    // On success `other` holds the slot's former buffer. On false it is unchanged, so the caller
    // still owns what it passed in.
    switch (target) {
        case StrokePatch::Target::layer_pixels:
            if (Layer* layer = document.find_layer(layer_id)) {
                layer->exchange_stored_pixels(other);
                return true;
            }
            break;
        case StrokePatch::Target::layer_mask:
            if (Layer* layer = document.find_layer(layer_id);
                layer != nullptr && std::as_const(*layer).mask().has_value()) {
                layer->exchange_stored_mask_pixels(other);
                return true;
            }
            break;
        case StrokePatch::Target::channel:
            if (DocumentChannel* channel = document.find_channel(channel_id)) {
                channel->exchange_stored_pixels(other);
                return true;
            }
            break;
    }
    return false;
}

// exchange_target_storage through an index of the same document.
bool exchange_indexed_storage(Document& document, const LayerIdIndex& index, StrokePatch::Target target,
                              std::uint64_t layer_id, std::uint64_t channel_id, PixelBuffer& other) noexcept {
    if (target == StrokePatch::Target::channel) {
        return exchange_target_storage(document, target, layer_id, channel_id, other);
    }
    // Exchanging storage replaces a buffer and leaves the layers in place, so one index can serve
    // a whole loop of exchanges.
    Layer* layer = index.find_mutable(layer_id);
    if (layer == nullptr) {
        return false;
    }
    if (target == StrokePatch::Target::layer_pixels) {
        layer->exchange_stored_pixels(other);
        return true;
    }
    if (std::as_const(*layer).mask().has_value()) {
        layer->exchange_stored_mask_pixels(other);
        return true;
    }
    return false;
}

[[nodiscard]] TargetKey key_of(const OmittedBuffer& entry) noexcept {
    return TargetKey{entry.target, entry.layer_id, entry.channel_id};
}

[[nodiscard]] bool fits(const PixelBuffer* buffer, const OmittedBuffer& entry) noexcept {
    // An empty buffer is refused too, so a neighbour whose own buffer has been omitted cannot
    // serve as a source.
    return buffer != nullptr && buffer->width() == entry.width && buffer->height() == entry.height &&
           buffer->format() == entry.format && !buffer->empty();
}

void write_patches(PixelBuffer& buffer, const std::vector<PixelPatch>& patches) {
    for (const PixelPatch& patch : patches) {
        write_pixel_rect(buffer, patch.rect, patch.pixels);
    }
}

// The slot of `kept` takes `buffer` with the entry's patches written.
void fill_slot(Document& kept, const LayerIdIndex& index, const OmittedBuffer& entry, PixelBuffer buffer) {
    // The patches go into the local buffer before the exchange, so the slot receives finished
    // pixels. Whatever the slot held before is released when `buffer` goes out of scope.
    write_patches(buffer, entry.patches);
    exchange_indexed_storage(kept, index, entry.target, entry.layer_id, entry.channel_id, buffer);
}

}  // namespace

std::optional<std::vector<Rect>> changed_pixel_rects(const PixelBuffer& a, const PixelBuffer& b,
                                                     std::uint64_t max_area) {
    // No value means that the buffers cannot be compared or differ too much; an empty list means
    // that they are equal.
    if (a.width() != b.width() || a.height() != b.height() || a.format() != b.format() ||
        a.byte_size() != b.byte_size()) {
        return std::nullopt;
    }
    // Buffers with the same data pointer share storage, so they are equal without a scan.
    if (a.width() <= 0 || a.height() <= 0 || a.data().data() == b.data().data()) {
        return std::vector<Rect>{};
    }
    // The scan steps through the data by whole strides, so the byte count has to match the rows
    // exactly.
    if (a.byte_size() != a.stride_bytes() * static_cast<std::size_t>(a.height())) {
        return std::nullopt;
    }
    const int tile_rows = (a.height() + kTileSide - 1) / kTileSide;
    // One slot for each tile row, sized before the workers start: they append to separate vectors
    // without a lock, and the joined result runs from top to bottom whatever the timing.
    std::vector<std::vector<Rect>> rows(static_cast<std::size_t>(tile_rows));
    std::atomic<std::uint64_t> area{0};
    std::atomic<bool> over{false};
    parallel_for_row_bands(tile_rows, hardware_worker_threads(), 2, [&](int first, int end) {
        changed_rects_of_tile_rows(a, b, first, end, rows, area, max_area, over);
    });
    if (over.load()) {
        return std::nullopt;
    }
    std::vector<Rect> rects;
    for (std::vector<Rect>& row : rows) {
        rects.insert(rects.end(), row.begin(), row.end());
    }
    return rects;
}

std::vector<OmittedBuffer> omit_neighbour_buffers(Document& kept, const Document& neighbour) {
    std::vector<OmittedBuffer> omitted;
    const LayerIdIndex kept_index(std::as_const(kept).layers());
    const LayerIdIndex neighbour_index(std::as_const(neighbour).layers());
    for (const TargetKey& key : unique_targets(kept)) {
        const PixelBuffer* own = indexed_target_buffer(kept, kept_index, key);
        const PixelBuffer* other = indexed_target_buffer(neighbour, neighbour_index, key);
        if (own == nullptr || other == nullptr || own->byte_size() == 0) {
            continue;
        }
        OmittedBuffer entry{key.target, key.layer_id, key.channel_id, own->width(), own->height(), own->format(), {}};
        if (!fits(other, entry)) {
            continue;
        }
        // The limit is half the pixels, rounded down: for 100 by 100 pixels, rectangles covering
        // 5000 are accepted and 5001 leave the buffer in place.
        const std::uint64_t half = area_of(Rect{0, 0, own->width(), own->height()}) / 2;
        const std::optional<std::vector<Rect>> rects = changed_pixel_rects(*own, *other, half);
        if (!rects.has_value()) {
            continue;
        }
        // Copied while `own` still has its pixels, since the exchange below empties that slot.
        // Buffers sharing storage give no rectangles and so an entry without patches.
        for (const Rect& rect : *rects) {
            entry.patches.push_back({rect, copy_pixel_rect(*own, rect)});
        }
        // Starts empty, takes the kept buffer in the exchange and drops it at the end of this
        // pass.
        PixelBuffer released;
        exchange_indexed_storage(kept, kept_index, key.target, key.layer_id, key.channel_id, released);
        omitted.push_back(std::move(entry));
    }
    return omitted;
}

bool put_back_omitted_buffers(Document& kept, const Document& neighbour, const std::vector<OmittedBuffer>& omitted) {
    bool all_fitted = true;
    const LayerIdIndex kept_index(std::as_const(kept).layers());
    const LayerIdIndex neighbour_index(std::as_const(neighbour).layers());
    for (const OmittedBuffer& entry : omitted) {
        const PixelBuffer* source = indexed_target_buffer(neighbour, neighbour_index, key_of(entry));
        if (fits(source, entry)) {
            // Passing by value gives the slot its own PixelBuffer, so the neighbour keeps its
            // buffer.
            fill_slot(kept, kept_index, entry, *source);
        } else {
            // Without a fitting source, the slot still gets a buffer of the recorded size and
            // format with the patches written. The other entries are still processed, and the
            // result reports the failure.
            all_fitted = false;
            fill_slot(kept, kept_index, entry, PixelBuffer(entry.width, entry.height, entry.format));
        }
    }
    return all_fitted;
}

bool exchange_omitted_buffers(Document& kept, Document& outgoing, std::vector<OmittedBuffer>& omitted) {
    bool all_fitted = true;
    std::vector<OmittedBuffer> left_out;
    left_out.reserve(omitted.size());
    const LayerIdIndex kept_index(std::as_const(kept).layers());
    const LayerIdIndex outgoing_index(std::as_const(outgoing).layers());
    for (OmittedBuffer& entry : omitted) {
        if (!fits(indexed_target_buffer(outgoing, outgoing_index, key_of(entry)), entry)) {
            all_fitted = false;
            // The outgoing slot is not touched here, so the entry is not carried over: nothing was
            // left out of that document.
            fill_slot(kept, kept_index, entry, PixelBuffer(entry.width, entry.height, entry.format));
            continue;
        }
        PixelBuffer moved;
        exchange_indexed_storage(outgoing, outgoing_index, entry.target, entry.layer_id, entry.channel_id, moved);
        std::vector<PixelPatch> outgoing_patches;
        outgoing_patches.reserve(entry.patches.size());
        for (const PixelPatch& patch : entry.patches) {
            // The outgoing pixels must be saved before fill_slot writes over them. Where kept had
            // 10 and outgoing 20, `moved` holds 20: the new patch stores 20, then the old patch
            // writes 10 and the buffer goes to kept.
            outgoing_patches.push_back({patch.rect, copy_pixel_rect(moved, patch.rect)});
        }
        fill_slot(kept, kept_index, entry, std::move(moved));
        entry.patches = std::move(outgoing_patches);
        left_out.push_back(std::move(entry));
    }
    // The roles are now reversed: the entries describe what `outgoing` lacks, with `kept` as the
    // neighbour to rebuild it from.
    omitted = std::move(left_out);
    return all_fitted;
}

std::optional<OmittedBuffer> omit_shared_buffer(Document& kept, const Document& live, StrokePatch::Target target,
                                               std::uint64_t layer_id, std::uint64_t channel_id) {
    const PixelBuffer* own = target_pixel_buffer(kept, target, layer_id, channel_id);
    const PixelBuffer* other = target_pixel_buffer(live, target, layer_id, channel_id);
    // Shared storage proves the pixels equal, so the entry needs no patches and no comparison is
    // run.
    if (own == nullptr || other == nullptr || own->empty() || own->data().data() != other->data().data()) {
        return std::nullopt;
    }
    const std::vector<TargetKey> targets = unique_targets(kept);
    // The id that does not apply has to be 0, as in the keys: a mask request with channel_id 3
    // matches nothing and is refused.
    const bool once = std::any_of(targets.begin(), targets.end(), [&](const TargetKey& key) {
        return key.target == target && key.layer_id == layer_id && key.channel_id == channel_id;
    });
    if (!once) {
        return std::nullopt;
    }
    // Size and format are read before the exchange, after which `own` refers to the emptied slot.
    OmittedBuffer entry{target, layer_id, channel_id, own->width(), own->height(), own->format(), {}};
    PixelBuffer released;
    exchange_target_storage(kept, target, layer_id, channel_id, released);
    return entry;
}

std::uint64_t omitted_patch_bytes(const std::vector<OmittedBuffer>& omitted) noexcept {
    std::uint64_t total = 0;
    for (const OmittedBuffer& entry : omitted) {
        for (const PixelPatch& patch : entry.patches) {
            // Adds up only the patch pixels still held; the size of the omitted buffers themselves
            // is not counted.
            total += patch.pixels.byte_size();
        }
    }
    return total;
}

}  // namespace velmor
