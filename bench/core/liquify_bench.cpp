// Liquify: a 4096 x 4096 RGBA layer rendered through a warped mesh made on
// the 720-pixel preview, on one worker and on all, beside libvips mapim with
// the same displacement field as its index image in the same run (ratio);
// and one preview dab at 720 x 540 with the re-render that follows it.

#include <benchmark/benchmark.h>

#include <vips/vips.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <vector>

#include "core/process/worker_threads.h"
#include "core/retouch/liquify_mesh.h"

namespace velmor {
namespace {

constexpr int kSide = 4096;

[[nodiscard]] PixelBuffer layer_pixels(int width, int height) {
    PixelBuffer pixels(width, height, PixelFormat::rgba8());
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = pixels.pixel(0, y);
        for (int x = 0; x < width; ++x) {
            row[x * 4 + 0] = static_cast<std::uint8_t>(x);
            row[x * 4 + 1] = static_cast<std::uint8_t>(y);
            row[x * 4 + 2] = static_cast<std::uint8_t>((x ^ y) >> 3);
            row[x * 4 + 3] = static_cast<std::uint8_t>(((x >> 6) + (y >> 6)) % 5 == 0 ? 0 : 255);
        }
    }
    return pixels;
}

// A mesh of the 720 x 720 preview with warps, twirls and bloats all over it.
[[nodiscard]] LiquifyMesh warped_mesh() {
    LiquifyMesh mesh(720, 720, 129);
    for (int i = 0; i < 12; ++i) {
        const double x = 60.0 + 50.0 * i;
        mesh.apply_stroke(LiquifyTool::warp, x, 100, x + 30, 600, 120, 80, 50);
        mesh.apply_stroke(LiquifyTool::twirl_clockwise, 700 - x, 360, 700 - x, 360, 150, 100, 50);
        mesh.apply_stroke(LiquifyTool::bloat, x, 650 - x * 0.5, x, 650 - x * 0.5, 100, 100, 50);
    }
    return mesh;
}

// The same field at the layer's size: source coordinates per pixel, x and y.
[[nodiscard]] std::vector<float> index_field(const LiquifyMesh& mesh, int width, int height) {
    std::vector<float> field(static_cast<std::size_t>(width) * height * 2);
    const double sx = static_cast<double>(mesh.width() - 1) / (width - 1);
    const double sy = static_cast<double>(mesh.height() - 1) / (height - 1);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto [dx, dy] = mesh.displacement_at(x * sx, y * sy);
            const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 2;
            field[i] = static_cast<float>(x + dx / sx);
            field[i + 1] = static_cast<float>(y + dy / sy);
        }
    }
    return field;
}

void ensure_vips() {
    static const bool started = [] {
        if (VIPS_INIT("liquify_bench") != 0) {
            std::abort();
        }
        return true;
    }();
    (void)started;
}

[[nodiscard]] double vips_mapim_seconds(const PixelBuffer& pixels, const std::vector<float>& field) {
    VipsImage* in = vips_image_new_from_memory(pixels.const_bytes().data(), pixels.const_bytes().size(),
                                               pixels.width(), pixels.height(), 4, VIPS_FORMAT_UCHAR);
    VipsImage* index = vips_image_new_from_memory(field.data(), field.size() * sizeof(float), pixels.width(),
                                                  pixels.height(), 2, VIPS_FORMAT_FLOAT);
    const auto start = std::chrono::steady_clock::now();
    VipsImage* out = nullptr;
    if (vips_mapim(in, &out, index, "interpolate", vips_interpolate_bilinear_static(), nullptr) != 0) {
        std::abort();
    }
    std::size_t size = 0;
    void* memory = vips_image_write_to_memory(out, &size);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(memory);
    g_free(memory);
    g_object_unref(out);
    g_object_unref(index);
    g_object_unref(in);
    return seconds;
}

// Arg 1: one worker for both; Arg 0: every worker for both.
void BM_LiquifyRenderBesideVipsMapim(benchmark::State& state) {
    ensure_vips();
    const bool single = state.range(0) == 1;
    const PixelBuffer pixels = layer_pixels(kSide, kSide);
    const LiquifyMesh mesh = warped_mesh();
    const std::vector<float> field = index_field(mesh, kSide, kSide);
    std::optional<ThreadFanoutBudgetScope> budget;
    if (single) {
        budget.emplace(1);
    }
    vips_concurrency_set(single ? 1 : hardware_worker_threads());
    double ours = 0.0;
    double theirs = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::optional<PixelBuffer> rendered = mesh.render(pixels);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(rendered);
        ours += seconds;
        theirs += vips_mapim_seconds(pixels, field);
        state.SetIterationTime(seconds);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["velmor_ms"] = ours / n * 1000.0;
    state.counters["vips_mapim_ms"] = theirs / n * 1000.0;
    state.counters["ratio"] = theirs > 0.0 ? ours / theirs : 0.0;
    state.counters["workers"] = single ? 1 : hardware_worker_threads();
}

// One dab of the 27-pixel brush on the 720 x 540 preview and the render after it.
void BM_LiquifyPreviewDab(benchmark::State& state) {
    const PixelBuffer pixels = layer_pixels(720, 540);
    LiquifyMesh mesh(720, 540, 129);
    double x = 100.0;
    for (auto _ : state) {
        mesh.apply_stroke(LiquifyTool::warp, x, 270, x + 4, 272, 27, 50, 50);
        std::optional<PixelBuffer> rendered = mesh.render(pixels);
        benchmark::DoNotOptimize(rendered);
        x = x > 600 ? 100.0 : x + 4;
    }
}

BENCHMARK(BM_LiquifyRenderBesideVipsMapim)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_LiquifyPreviewDab)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmor
