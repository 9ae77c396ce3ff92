#pragma once

#include "core/color/blend_mode.h"
#include "core/model/pixel_buffer.h"
#include "core/model/pixel_format.h"
#include "core/model/rect.h"
#include "filters/gmic/gmic_engine.h"
#include "ui/window/gmic/gmic_run_input.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A G'MIC run input turned into what the document should become: new pixels
// for existing layers and layers to add. The render reads only its run input
// and the snapshots, never the live document, so it may run on any thread and
// several may run at once. Pixels cross to the interpreter as planar floats on
// the 0..255 scale, display-encoded at every depth.
namespace velmor::ui {

struct GmicLayerResult {
    std::uint64_t layer_id = 0;
    // In the layer's format, or its four-channel form when the output brought
    // transparency to a layer without alpha.
    PixelBuffer pixels;
    Rect bounds;
    Rect previous_bounds;
    // Where the output would have gone when a selection fitted it into the
    // layer's rectangle; empty otherwise.
    Rect output_bounds;
};

struct GmicNewLayer {
    PixelBuffer pixels;
    Rect bounds;
    std::string name;
    BlendMode blend_mode = BlendMode::normal;
    float opacity = 1.0f;
    std::uint64_t anchor_id = 0;
    bool visible = true;
};

struct GmicRenderResult {
    bool ok = false;
    bool cancelled = false;
    bool no_matching_layers = false;
    bool no_editable_layers = false;
    // The estimate in MiB when the memory budget refused the run.
    std::int64_t memory_needed_mb = 0;
    std::string error;
    std::string status;
    std::vector<GmicLayerResult> layers;
    std::vector<GmicNewLayer> new_layers;
    std::uint64_t locked_layer_count = 0;
    bool combined_into_active = false;
};

// Float images of the largest run that the engine holds together: the one
// handed in, the interpreter's copy of it and what the filter's own commands
// build beside them (gradients, tensors, blurred copies, split layers).
inline constexpr double kGmicEngineCopies = 12.0;
// The interpreter itself with its standard library, whatever the images.
inline constexpr double kGmicEngineBaseMb = 80.0;

// The memory a run needs in MiB, and the limit it must stay within (0: none):
// "VELMOR_GMIC_MEMORY_LIMIT_MB" when above 0, else 60 % of the physical memory.
[[nodiscard]] std::int64_t gmic_memory_estimate_mb(const GmicRunInput& input);
[[nodiscard]] std::int64_t gmic_memory_limit_mb();

// Blocks until done and never throws: every failure is in the result. The
// control (may be null) carries cancel requests and progress.
[[nodiscard]] GmicRenderResult render_gmic_filter(const GmicRunInput& input, gmic::RunControl* control);

// Helpers of the render, public for tests.
void add_gmic_layer_result(const GmicRunInput& input, const GmicLayerSnapshot& snapshot, gmic::Image& image,
                           Rect frame, std::int32_t reduced_width, std::int32_t reduced_height,
                           GmicRenderResult& result);
void add_gmic_new_layer(const GmicRunInput& input, const gmic::Image& image, Rect frame, std::uint64_t anchor_id,
                        GmicRenderResult& result);
[[nodiscard]] PixelBuffer pixels_from_gmic_image(const gmic::Image& image, PixelFormat format);
// Area average; colour weighted by alpha for images of 2 or 4 channels.
[[nodiscard]] gmic::Image reduced_image(const gmic::Image& image, std::int32_t width, std::int32_t height);
// Bilinear with pixel centres aligned.
[[nodiscard]] gmic::Image enlarged_image(const gmic::Image& image, std::int32_t width, std::int32_t height);
// Crops pixels and bounds to the pixels with alpha above 0.
void trim_to_content(PixelBuffer& pixels, Rect& bounds);
[[nodiscard]] BlendMode blend_mode_from_gmic(std::string_view word);

}  // namespace velmor::ui
