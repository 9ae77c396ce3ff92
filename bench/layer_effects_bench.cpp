// Layer-effect mask kernels on a 4096 × 4096 plane: the exact distance
// transform and the drop shadow's soft mask of size 20, beside GEGL's
// gegl:dropshadow of the same radius in process.

#include <benchmark/benchmark.h>
#include <gegl.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/process/worker_threads.h"
#include "render/mask_morphology.h"
#include "render/soft_masks.h"

namespace {

// Times two in-place mask kernels and a GEGL graph on one shared picture, so their wall times can
// be set side by side. The shape mask is built on first use and only read afterwards; each
// benchmark fetches it before its loop, which keeps the build off the clock. Every iteration then
// starts from fresh input or a fresh graph, so no run works on the result of the one before.
constexpr int kSide = 4096;

// A disc and a rectangle, opaque, on a transparent plane.
const std::vector<float>& shape_mask() {
    static const std::vector<float> mask = [] {
        std::vector<float> m(static_cast<std::size_t>(kSide) * kSide, 0.0f);
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const long long dx = x - 1500;
                const long long dy = y - 1800;
                // Both tests are strict: on row 1800 the disc covers x 601 to 2399 and the box
                // starts at 2601, which leaves 201 clear columns between them.
                const bool disc = dx * dx + dy * dy < 900LL * 900LL;
                const bool box = x > 2600 && x < 3800 && y > 400 && y < 3600;
                m[static_cast<std::size_t>(y) * kSide + x] = disc || box ? 1.0f : 0.0f;
            }
        }
        return m;
    }();
    return mask;
}

void exact_distance_transform(benchmark::State& state) {
    const std::vector<float>& mask = shape_mask();
    std::vector<float> plane(mask.size());
    for (auto _ : state) {
        // The transform overwrites the plane, so it is seeded again each time, inside the timing:
        // 0 on the shape, the unreached value elsewhere.
        for (std::size_t i = 0; i < mask.size(); ++i) {
            plane[i] = mask[i] > 0.0f ? 0.0f : velmor::render_detail::kEdtUnreached;
        }
        velmor::render_detail::exact_squared_distance_transform(plane, kSide, kSide);
        benchmark::DoNotOptimize(plane.data());
    }
}

void drop_shadow_soft_mask(benchmark::State& state) {
    const std::vector<float>& mask = shape_mask();
    for (auto _ : state) {
        std::vector<float> plane = mask;
        velmor::render_detail::prepare_layer_style_soft_mask(plane, kSide, kSide, 20.0f, 0.0f, nullptr);
        benchmark::DoNotOptimize(plane.data());
    }
}

bool gegl_ready() {
    static const bool ready = [] {
        // Must run before gegl_init, which reads the environment. The final 0 keeps a value the
        // caller has already set; otherwise 96 workers, say, give "64".
        setenv("GEGL_THREADS", std::to_string(std::min(velmor::hardware_worker_threads(), 64)).c_str(), 0);
        gegl_init(nullptr, nullptr);
        return true;
    }();
    return ready;
}

void gegl_dropshadow(benchmark::State& state) {
    gegl_ready();
    const std::vector<float>& mask = shape_mask();
    // Zero-filled, so green and blue stay 0 and only red and alpha need writing.
    std::vector<std::uint8_t> rgba(mask.size() * 4);
    for (std::size_t i = 0; i < mask.size(); ++i) {
        rgba[i * 4] = 200;
        rgba[i * 4 + 3] = mask[i] > 0.0f ? 255 : 0;
    }
    const Babl* format = babl_format("R'G'B'A u8");
    const GeglRectangle rectangle{0, 0, kSide, kSide};
    GeglBuffer* buffer = gegl_buffer_new(&rectangle, format);
    gegl_buffer_set(buffer, &rectangle, 0, format, rgba.data(), kSide * 4);
    std::vector<std::uint8_t> out(rgba.size());
    for (auto _ : state) {
        GeglNode* graph = gegl_node_new();
        GeglNode* source = gegl_node_new_child(graph, "operation", "gegl:buffer-source", "buffer", buffer, nullptr);
        GeglNode* shadow = gegl_node_new_child(graph, "operation", "gegl:dropshadow", "x", 10.0, "y", 10.0, "radius",
                                               20.0, "opacity", 0.75, nullptr);
        gegl_node_link(source, shadow);
        // GEGL computes nothing until this pull. The output holds the source over its shadow,
        // clipped to the canvas, so it covers more work than the mask alone.
        gegl_node_blit(shadow, 1.0, &rectangle, format, out.data(), kSide * 4, GEGL_BLIT_DEFAULT);
        benchmark::DoNotOptimize(out.data());
        g_object_unref(graph);
    }
    g_object_unref(buffer);
}

}  // namespace

BENCHMARK(exact_distance_transform)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(drop_shadow_soft_mask)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(gegl_dropshadow)->Unit(benchmark::kMillisecond)->UseRealTime();
