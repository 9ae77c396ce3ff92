#pragma once

// Pixel storage accounting and stroke patches for the undo history.
//
// Undo snapshots are whole-document copies that share pixel storage with the
// live document (copy on write), so what a history really holds is the
// storage its snapshots do not share. The enumeration and the accounting
// below count exactly that, without reading pixel data. A StrokePatch
// replaces a snapshot taken before a stroke that changed one rectangle of one
// buffer by the pixels of that rectangle.
//
// All functions run on the thread that owns the documents; identity sets are
// plain containers owned by the caller.

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_set>

#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"

namespace velmor {

class Document;
struct OmittedBuffer;

// The address of a buffer's first byte: buffers that share storage agree on it.
using PixelStorageSet = std::unordered_set<const void*>;

struct StrokePatch {
    enum class Target : std::int32_t {
        layer_pixels = 0,
        layer_mask = 1,
        channel = 2,
    };

    Target target = Target::layer_pixels;
    std::uint64_t layer_id = 0;    // targets layer_pixels and layer_mask
    std::uint64_t channel_id = 0;  // target channel
    Rect rect{};                   // in the target buffer's own coordinates
    Rect document_rect{};          // the same area in document coordinates
    PixelBuffer before;
    // Empty until the patch is first written back in the undo direction.
    PixelBuffer after;
};

// Every pixel buffer of the document, empty ones included: layers depth first
// (pixels, mask pixels, smart-filter mask pixels, saved preview buffers),
// then the extra channels, the stored flat composite, and the masks of the
// smart-filter effects store.
void visit_pixel_buffers(const Document& document, const std::function<void(const PixelBuffer&)>& visit);

// Inserts the identity of every non-empty buffer of the document.
void collect_pixel_storage(const Document& document, PixelStorageSet& storage);

// Bytes of the document's non-empty buffers whose storage is neither in
// `excluded` nor already in `counted`; each newly counted block goes into
// `counted`, so shared storage counts once over all documents passed with
// the same set.
[[nodiscard]] std::uint64_t accumulate_unique_pixel_bytes(const Document& document, const PixelStorageSet& excluded,
                                                          PixelStorageSet& counted);

// A patch of `changed` (document coordinates) when the target buffer exists
// in both documents with the same origin, size and format, the earlier one is
// not empty, the target's storage is the only storage `later` does not share
// with `earlier`, and the area meets the buffer; the part outside the buffer
// is dropped. Otherwise none. Holds the earlier pixels; `after` stays empty.
[[nodiscard]] std::optional<StrokePatch> capture_stroke_patch(const Document& earlier, const Document& later,
                                                              StrokePatch::Target target, std::uint64_t layer_id,
                                                              std::uint64_t channel_id, Rect changed);

// The same when `earlier` leaves the target buffer out (`omitted`: the later
// buffer with its patches written gives it back): the patch's before pixels
// come from the later buffer with the patches that meet the area written.
[[nodiscard]] std::optional<StrokePatch> capture_stroke_patch_over_omitted(const Document& earlier,
                                                                           const OmittedBuffer& omitted,
                                                                           const Document& later, Rect changed);

// Writes the before pixels (undo) or the after pixels (redo) into the target
// buffer; the first undo first keeps the buffer's current pixels as `after`.
// False, writing nothing, when the target is missing, has another format,
// the rectangle does not fit the buffer, or the pixels to write are empty.
bool apply_stroke_patch(Document& document, StrokePatch& patch, bool undo);

// The buffer of a target: a layer's pixels or mask pixels by layer id, a
// channel's pixels by channel id; null when it does not exist.
[[nodiscard]] const PixelBuffer* target_pixel_buffer(const Document& document, StrokePatch::Target target,
                                                     std::uint64_t layer_id, std::uint64_t channel_id);

// The patch's target buffer, or null. The mutable form goes through the
// mutable accessors, which advance the layer's or channel's revisions.
[[nodiscard]] const PixelBuffer* stroke_patch_buffer(const Document& document, const StrokePatch& patch);
[[nodiscard]] PixelBuffer* stroke_patch_buffer(Document& document, const StrokePatch& patch);

// Neither tests its rectangle: it must lie inside the buffers.
[[nodiscard]] PixelBuffer copy_pixel_rect(const PixelBuffer& buffer, Rect rect);
void write_pixel_rect(PixelBuffer& buffer, Rect rect, const PixelBuffer& source);

}  // namespace velmor
