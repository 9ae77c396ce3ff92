#pragma once

// The paint bucket's flood: where a flood reads pixels, how a pixel is
// compared with the seed at any bit depth, the region it collects
// (contiguous or global) and the soft edge of a feathered fill. Everything
// lives for one call on the calling thread; the views below do not own what
// they point at.

#include <cstdint>
#include <vector>

#include "core/edit/edit_target.h"
#include "core/model/pixel_buffer.h"
#include "core/model/pixel_format.h"
#include "core/model/rect.h"
#include "core/selection/color_flood.h"

namespace velmor {

class Document;

// The layer's buffer placed at `bounds`, or a sample image when `sample` is set.
struct FloodSource {
    const PixelBuffer* buffer = nullptr;
    Rect bounds;
    const FloodSampleImage* sample = nullptr;
    PixelFormat format = PixelFormat::rgba8();

    // The pixel at a document position, or null outside what is read.
    [[nodiscard]] const std::uint8_t* pixel(std::int32_t x, std::int32_t y) const noexcept;
};

// The seed read once; pixels outside the source compare as transparent black.
// Deep pixels compare on the same 0..255 display-encoded scale as 8-bit ones.
struct FloodColorTest {
    static constexpr std::uint8_t kTransparent[4] = {0, 0, 0, 0};

    FloodColorTest(const FloodSource& source, std::int32_t seed_x, std::int32_t seed_y, std::int32_t tolerance,
                   bool skip_transparent);

    [[nodiscard]] bool matches(std::int32_t x, std::int32_t y) const;
    // The Euclidean distance to the seed over the channels `matches` compares
    // (on the same scale); a match lies within twice the tolerance.
    [[nodiscard]] double distance(std::int32_t x, std::int32_t y) const;

    FloodSource source;
    std::uint16_t channels = 4;
    bool deep = false;
    std::int32_t tolerance = 0;
    bool skip_transparent = false;
    std::uint8_t seed[4] = {0, 0, 0, 0};
    float seed_deep[4] = {0.0F, 0.0F, 0.0F, 0.0F};
};

// The pixels a flood accepted over the rectangle searched: mask bytes 0 not
// visited, 1 accepted, 2 rejected; `filled` bounds the accepted ones.
struct FloodRegion {
    Rect region;
    Rect filled;
    std::vector<std::uint8_t> mask;
};

// Whether a flood may take the pixel: any selection coverage above 0.
[[nodiscard]] bool flood_point_selected(const EditOptions& options, std::int32_t x, std::int32_t y);

// Contiguous (4-connected, from the seed) or global by `options.contiguous`,
// within the selection; `counter` counts visits and calls `options.tick`
// every 4096 of them. Without selection callables a global flood judges its
// rows in bands and calls `options.tick` once, after them.
[[nodiscard]] FloodRegion collect_flood_region(Rect region, std::int32_t seed_x, std::int32_t seed_y,
                                               const EditOptions& options, const FloodColorTest& test,
                                               std::uint64_t& counter);

// One factor per pixel of `rect`, row-major: the chamfer distance of each
// filled pixel to the nearest unfilled one, eased to 0..1 over `radius` by
// the quintic smootherstep; 0 outside the fill.
[[nodiscard]] std::vector<float> compute_fill_feather(const FloodRegion& flood, const EditOptions& options, Rect rect,
                                                      double radius);

// Fills the region around (x, y) of the layer with `options.color` (tolerance,
// contiguity, feather, locked transparency and the selection as set), growing
// the layer where the fill reaches beyond it unless it cannot take
// transparency. The rectangle of changed pixels; empty when nothing changed.
[[nodiscard]] Rect flood_fill(Document& document, std::uint64_t layer_id, std::int32_t x, std::int32_t y,
                              const EditOptions& options);

}  // namespace velmor
