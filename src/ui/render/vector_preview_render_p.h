#pragma once

// The steps of a vector preview render, shared by its source files and
// their tests: the byte budget and the resamplers, view patterns, the move
// into view space and the rasterisation of one tile. Everything runs on the
// render's own thread and throws VectorPreviewFallback values.

#include <QSize>

#include <cstdint>
#include <string>
#include <vector>

#include "core/model/layer.h"
#include "core/model/pattern_store.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "core/vector/vector_content.h"
#include "render/render_bounds.h"
#include "ui/render/vector_preview_render.h"

namespace velmor::ui::vector_preview {

inline constexpr double kCoordinateLimit = 1000000.0;

// Bytes a render keeps alive, the largest working set seen and the working
// set of the tile being rendered, against 128 MiB.
struct RasterBudget {
    std::uint64_t used = 0;
    std::uint64_t peak = 0;
    std::uint64_t reserve = 0;

    void raise_reserve(std::uint64_t bytes);
    void check_fits(std::uint64_t bytes);
    void keep(const PixelBuffer& buffer);
};

// Throws CoordinateRange unless finite and within ±1,000,000.
double checked(double value);

// One axis of the bilinear resampler: the source position of each output
// position and the share (0..256) taken from the next one.
struct SmoothAxis {
    std::vector<int> index;
    std::vector<std::uint16_t> weight;
};

[[nodiscard]] SmoothAxis smooth_axis(int start, int count, double offset, double scale, int extent);
// Nearest-neighbour: 8-bit RGBA (colour) or gray (mask) of the target's size;
// only the source rectangle's x and y (its origin in document pixels) are read.
[[nodiscard]] PixelBuffer sample_pixels(const PixelBuffer& source, Rect source_rect, Rect target,
                                        const VectorPreviewView& view, RasterBudget& budget, bool mask,
                                        std::uint8_t fill);
// Bilinear with alpha weighting; positions clamp into the canvas.
[[nodiscard]] PixelBuffer sample_pixels_smooth(const PixelBuffer& source, Rect source_rect, Rect target,
                                               const VectorPreviewView& view, QSize canvas, RasterBudget& budget,
                                               bool mask, std::uint8_t fill);

[[nodiscard]] std::string view_pattern_id(std::uint64_t layer_id, const std::string& role);
// A pattern paint made a view pattern (recorded in `patterns` when given and
// usable) or its placement moved into view space.
void transform_paint(VectorFill& paint, const VectorPreviewView& view, std::vector<VectorPreviewPattern>* patterns,
                     std::uint64_t layer_id, const std::string& role, const PatternStore& store);
void transform_pattern(float& scale, float& phase_x, float& phase_y, bool linked, const VectorPreviewView& view,
                       double angle_degrees);
// Renders the pattern over `target` (view pixels) and appends it to `store`.
void add_view_pattern(const VectorPreviewPattern& pattern, QPointF reference_point, Rect target,
                      const VectorPreviewView& view, QSize canvas, PatternStore& store, RasterBudget& budget);

void check_path(const VectorPath& path, double pad);
[[nodiscard]] Layer native_group_tree(const VectorPreviewNode& node, std::uint64_t& cost);
[[nodiscard]] Rect native_gradient_bounds(const VectorShapeContent& content, Rect document_rect, bool for_stroke,
                                          RasterBudget& budget);
// Moves the nodes into view space; returns the tile margin in device pixels.
int transform_nodes(std::vector<VectorPreviewNode>& nodes, const VectorPreviewView& view, Rect document_rect,
                    render_detail::RasterViewContext& context, RasterBudget& budget, const PatternStore& patterns,
                    int incoming_margin);

// Appends one layer per node for the tile rectangle (view pixels).
void raster_nodes(const std::vector<VectorPreviewNode>& nodes, std::vector<Layer>& out, Rect tile,
                  const VectorPreviewView& view, QSize canvas_size, Rect canvas_rect, PatternStore& store,
                  RasterBudget& budget, int depth, const std::atomic<bool>* cancel);

}  // namespace velmor::ui::vector_preview
