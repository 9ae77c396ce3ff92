#pragma once

// Bitmap to vector tracing: a picture is reduced to a small palette, every
// pixel is labelled with a palette entry, the label map is cleaned, the
// outline of every region is followed and fitted with Bézier curves, and the
// result is one layer per colour (or per colour and nesting depth) with its
// closed paths. Pure functions; they keep no state between calls and may run
// on any thread, fanning out only inside one call.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/model/pixel_buffer.h"
#include "core/model/pixel_format.h"
#include "core/vector/vector_path.h"

namespace velmor {

class Document;
class Layer;

struct ImageTraceOptions {
    std::uint8_t mode = 0;          // 0 colour, 1 grayscale, 2 black and white; others trace nothing
    std::int32_t colors = 16;       // 2..256
    std::int32_t threshold = 128;   // 1..255; black and white: white from this luminance up
    std::int32_t paths = 50;        // 0..100, path fidelity
    std::int32_t corners = 75;      // 0..100, corner sensitivity
    std::int32_t noise = 25;        // smallest kept region in pixels; below 2 off, at most 100
    std::int32_t smoothing = 0;     // blur radius before labelling, 0..10; from 1 also a majority filter
    std::int32_t merge_colors = 0;  // 0..100, 0 off
    std::int32_t max_anchors = 0;   // 0 or less: no budget
    std::uint8_t method = 0;        // 1 overlapping, anything else abutting
    bool snap_curves_to_lines = false;
    bool ignore_white = false;  // colours with all channels at least 240 are not traced

    friend bool operator==(const ImageTraceOptions&, const ImageTraceOptions&) = default;
};

struct ImageTraceLayer {
    RgbColor color{};
    // Closed subpaths: outer boundaries unite, holes subtract; one shape group
    // each, numbered in the order of addition.
    VectorPath path;
    std::int64_t area = 0;   // pixels of the regions the layer stands for
    std::int32_t depth = 0;  // nesting depth, always 0 when abutting
};

// No layers and both counts 0 is the empty result.
struct ImageTraceResult {
    std::vector<ImageTraceLayer> layers;  // bottom of the stack first
    std::uint64_t anchor_count = 0;
    std::uint64_t palette_size = 0;
};

// 4 · 2^(−4p/100) pixels: 4 at 0, 1 at 50, 0.25 at 100 (p clamped to 0..100).
[[nodiscard]] double image_trace_fit_tolerance(int paths) noexcept;
// 120 − 0.9 · p degrees.
[[nodiscard]] double image_trace_corner_angle(int corners) noexcept;
// 9 · p², a squared weighted colour distance.
[[nodiscard]] int image_trace_merge_distance(int merge_colors) noexcept;

// Traces 1 to 4 channels at any depth. An empty `cancel` never cancels; a
// cancelled trace answers a result without layers. `worker_count` of 0 or less
// leaves the fan-out to the machine. `palette_source`, when given, decides the
// colours (not in black and white mode). Unsupported input gives the empty
// result.
[[nodiscard]] ImageTraceResult trace_image(const PixelBuffer& pixels, const ImageTraceOptions& options,
                                           const std::function<bool()>& cancel, int worker_count,
                                           const PixelBuffer* palette_source);

// The regions painted bottom first into a transparent RGBA raster of the
// traced image's size; an empty buffer when either size is below 1.
[[nodiscard]] PixelBuffer render_image_trace(const ImageTraceResult& result, int width, int height);

// A pass-through group named `name` with one shape layer per region, the first
// region at the bottom, paths moved by the offset. The document gives the ids,
// canvas size and pattern store and is otherwise left unchanged.
[[nodiscard]] Layer build_image_trace_group(Document& document, const ImageTraceResult& result, int offset_x,
                                            int offset_y, std::string name);

}  // namespace velmor
