#pragma once

// Documents kept by an undo history without the pixel buffers that their
// neighbouring document already holds.
//
// A whole-document snapshot shares pixel storage with the live document
// until the live document writes; from then on it keeps a whole buffer even
// when the edit changed ten pixels of it. Once the snapshot's neighbour in
// the history is fixed (the next newer state, or the live document while no
// change is made without a recorded state), every layer-pixel, layer-mask
// and channel buffer of the snapshot that has a counterpart of the same size
// and format there can be left out: the snapshot keeps only the rectangles
// where its bytes differ, and gets the buffer back from the neighbour by
// writing those rectangles into it. Every other part of the snapshot (layer
// records, structure, the buffers without a counterpart) stays as it is, so
// an edit that also renamed, added, removed or reordered layers still
// restores exactly.
//
// Leaving a buffer out and putting it back move no revision: the bytes put
// back are exactly those the revisions describe.
//
// All functions run on the thread that owns the documents; the comparison
// fans out over row bands.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/model/pixel_buffer.h"
#include "core/model/pixel_format.h"
#include "core/model/rect.h"
#include "core/model/stroke_patch.h"

namespace velmor {

class Document;

// A rectangle of a buffer (its own coordinates) and the pixels it holds there.
struct PixelPatch {
    Rect rect{};
    PixelBuffer pixels;
};

// A buffer that a kept document leaves out: the counterpart of the same
// target in the neighbouring document, with `patches` written, gives it back.
struct OmittedBuffer {
    StrokePatch::Target target = StrokePatch::Target::layer_pixels;
    std::uint64_t layer_id = 0;    // targets layer_pixels and layer_mask
    std::uint64_t channel_id = 0;  // target channel
    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::rgba8();
    // Disjoint; empty when the bytes are equal.
    std::vector<PixelPatch> patches;
};

// Disjoint rectangles (buffer coordinates, in row order) that cover every
// pixel whose bytes differ between the two buffers, found tile by tile so
// that distant changes stay apart. Empty for equal buffers (shared storage is
// equal without a look). None when the sizes or formats differ or when the
// rectangles would cover more than `max_area` pixels.
[[nodiscard]] std::optional<std::vector<Rect>> changed_pixel_rects(const PixelBuffer& a, const PixelBuffer& b,
                                                                   std::uint64_t max_area);

// Leaves out of `kept` every layer-pixel, layer-mask and channel buffer with
// bytes whose target appears once in `kept`, has a counterpart of the same
// size and format in `neighbour`, and differs from it in at most half of its
// pixels; answers what was left out. The kept document is fit only for
// put_back_omitted_buffers and exchange_omitted_buffers until then.
[[nodiscard]] std::vector<OmittedBuffer> omit_neighbour_buffers(Document& kept, const Document& neighbour);

// Puts the omitted buffers back into `kept` from copies of their
// counterparts in `neighbour` (shared storage, copied where a patch is
// written). False when a counterpart is missing or no longer fits; that
// buffer then comes back transparent apart from its patches.
bool put_back_omitted_buffers(Document& kept, const Document& neighbour, const std::vector<OmittedBuffer>& omitted);

// The same when the neighbour is the live document that `kept` replaces: the
// counterparts move from `outgoing` into `kept` without a copy, and
// afterwards `omitted` describes what `outgoing` leaves out relative to
// `kept` (the same rectangles, holding outgoing's bytes). False as above; a
// missing counterpart's entry is dropped.
bool exchange_omitted_buffers(Document& kept, Document& outgoing, std::vector<OmittedBuffer>& omitted);

// Leaves the target buffer out of `kept` without patches when it shares its
// storage with the same target of `live`, so that `live` may write its buffer
// in place: whoever then changes a rectangle of `live` first keeps its pixels
// there as a patch of the entry. None, changing nothing, otherwise (the target
// missing, empty, another counterpart, or `kept` holding it twice).
[[nodiscard]] std::optional<OmittedBuffer> omit_shared_buffer(Document& kept, const Document& live,
                                                              StrokePatch::Target target, std::uint64_t layer_id,
                                                              std::uint64_t channel_id);

// Bytes of the patches' pixels.
[[nodiscard]] std::uint64_t omitted_patch_bytes(const std::vector<OmittedBuffer>& omitted) noexcept;

}  // namespace velmor
