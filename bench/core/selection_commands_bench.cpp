// The Magic Wand's contiguous flood of a 10000² and a 6000² RGBA8 image
// beside ImageMagick's fuzz flood fill (MagickFloodfillPaintImage) of the same
// pixels, ours also run once in a forked child for its peak memory (a child
// forked after ImageMagick started its threads can hang, so its peak is not
// taken here); and
// Select > Feather by 50 of a 4096² selection beside libvips gaussblur of the
// same mask with the sigma our three box passes approximate (25.5). Debian's
// ImageMagick resource policy (128 MP area, 1 GiB disk) refuses the 10000²
// flood, so the side-by-side figure is the 6000² one. Also a Quick Select
// stroke across a 4096² image (the segmentation of one stroke's working
// region) and a live-wire path query of the Magnetic Lasso over a fresh cost
// field.

#include <benchmark/benchmark.h>

#include <vips/vips.h>
#include <wand/MagickWand.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "forked_peak.h"
#include "core/model/pixel_buffer.h"
#include "core/selection/color_flood.h"
#include "core/selection/live_wire.h"
#include "core/selection/quick_select.h"
#include "core/selection/selection_smoothing.h"

namespace {

using velmor::PixelBuffer;
using velmor::PixelFormat;

constexpr int kFeatherSide = 4096;
constexpr int kTolerance = 10;

// A field within the tolerance of its mean, crossed by walls that stop the
// fill, so that the flood reaches about three quarters of the image.
const std::vector<std::uint8_t>& flood_pixels(int side) {
    static std::vector<std::uint8_t> pixels;
    static int made = 0;
    if (made != side) {
        pixels = {};
        std::vector<std::uint8_t> p(static_cast<std::size_t>(side) * side * 4);
        for (int y = 0; y < side; ++y) {
            std::uint8_t* row = p.data() + static_cast<std::size_t>(y) * side * 4;
            for (int x = 0; x < side; ++x) {
                const bool wall =
                    (x == side / 2 && y > side / 2) || (y == side / 2 && x > side / 2);
                const auto v = static_cast<std::uint8_t>(100 + ((x * 3 + y * 5) & 7));
                row[x * 4 + 0] = wall ? 250 : v;
                row[x * 4 + 1] = wall ? 10 : v;
                row[x * 4 + 2] = wall ? 10 : v;
                row[x * 4 + 3] = 255;
            }
        }
        pixels = std::move(p);
        made = side;
    }
    return pixels;
}

velmor::FloodSampleImage flood_view(int side) {
    return {flood_pixels(side).data(), side, side, static_cast<std::int64_t>(side) * 4};
}

constexpr std::uint8_t kSeed[4] = {103, 103, 103, 255};

void BM_VelmorWandFlood(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    const velmor::FloodSampleImage view = flood_view(side);
    std::int64_t count = 0;
    for (auto _ : state) {
        const velmor::ColorFloodMask flood = velmor::flood_color_region(view, 0, 0, kSeed, kTolerance);
        count = flood.count;
        benchmark::DoNotOptimize(flood.mask.data());
    }
    state.counters["selected_px"] = static_cast<double>(count);
    const velmor::bench::ForkedPeak peak = velmor::bench::forked_peak([&view](double& value) {
        value = static_cast<double>(velmor::flood_color_region(view, 0, 0, kSeed, kTolerance).count);
        return true;
    });
    state.counters["peak_MiB_above_start"] = peak.ok ? peak.peak_mib - peak.start_mib : -1;
    state.SetItemsProcessed(state.iterations() * side * side);
}

// The fuzz ImageMagick compares against: twice our tolerance as a distance, in quanta.
bool magick_flood(int side) {
    MagickWand* wand = NewMagickWand();
    PixelWand* fill = NewPixelWand();
    PixelSetColor(fill, "white");
    const double fuzz = 2.0 * kTolerance / 255.0 * QuantumRange;
    const bool ok =
        MagickConstituteImage(wand, side, side, "RGBA", CharPixel, flood_pixels(side).data()) != MagickFalse &&
        MagickFloodfillPaintImage(wand, DefaultChannels, fill, fuzz, nullptr, 0, 0, MagickFalse) != MagickFalse;
    DestroyPixelWand(fill);
    DestroyMagickWand(wand);
    return ok;
}

void BM_MagickFuzzFloodfill(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    static const bool started = [] {
        MagickWandGenesis();
        return true;
    }();
    (void)started;
    for (auto _ : state) {
        if (!magick_flood(side)) {
            state.SkipWithError("ImageMagick flood fill failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}

// A hard disc filling most of the canvas.
const PixelBuffer& selection_coverage() {
    static const PixelBuffer coverage = [] {
        PixelBuffer c(kFeatherSide, kFeatherSide, PixelFormat::gray8());
        const long long r = kFeatherSide * 2 / 5;
        for (int y = 0; y < kFeatherSide; ++y) {
            std::uint8_t* row = c.row(y).data();
            for (int x = 0; x < kFeatherSide; ++x) {
                const long long dx = x - kFeatherSide / 2;
                const long long dy = y - kFeatherSide / 2;
                row[x] = dx * dx + dy * dy <= r * r ? 255 : 0;
            }
        }
        return c;
    }();
    return coverage;
}

void BM_VelmorFeather50(benchmark::State& state) {
    for (auto _ : state) {
        PixelBuffer mask = selection_coverage();
        velmor::feather_selection_mask(mask, 50.0);
        benchmark::DoNotOptimize(mask.data().data());
    }
    state.SetItemsProcessed(state.iterations() * kFeatherSide * kFeatherSide);
}

void BM_VipsGaussblur(benchmark::State& state) {
    if (VIPS_INIT("bench") != 0) {
        state.SkipWithError("libvips did not start");
        return;
    }
    const PixelBuffer& coverage = selection_coverage();
    for (auto _ : state) {
        VipsImage* in = vips_image_new_from_memory(coverage.data().data(), coverage.data().size(), kFeatherSide,
                                                   kFeatherSide, 1, VIPS_FORMAT_UCHAR);
        VipsImage* out = nullptr;
        if (in == nullptr ||
            vips_gaussblur(in, &out, 25.5, "precision", VIPS_PRECISION_INTEGER, nullptr) != 0) {
            state.SkipWithError("libvips gaussblur failed");
            return;
        }
        std::size_t size = 0;
        void* bytes = vips_image_write_to_memory(out, &size);
        benchmark::DoNotOptimize(bytes);
        g_free(bytes);
        g_object_unref(out);
        g_object_unref(in);
    }
    state.SetItemsProcessed(state.iterations() * kFeatherSide * kFeatherSide);
}

// Soft blobs over a gradient: an object with a clear but not trivial edge.
const std::vector<std::uint8_t>& object_pixels(int side) {
    static std::vector<std::uint8_t> pixels;
    static int made = 0;
    if (made != side) {
        pixels.assign(static_cast<std::size_t>(side) * side * 4, 255);
        const int c = side / 2;
        const long long r2 = static_cast<long long>(side / 5) * (side / 5);
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                std::uint8_t* p = pixels.data() + (static_cast<std::size_t>(y) * side + x) * 4;
                const long long d2 = static_cast<long long>(x - c) * (x - c) + static_cast<long long>(y - c) * (y - c);
                const bool inside = d2 < r2;
                p[0] = static_cast<std::uint8_t>(inside ? 200 + ((x ^ y) & 15) : 40 + (x * 64) / side);
                p[1] = static_cast<std::uint8_t>(inside ? 60 : 90 + (y * 64) / side);
                p[2] = static_cast<std::uint8_t>(inside ? 50 : 120);
            }
        }
        made = side;
    }
    return pixels;
}

// One stroke of a 60-pixel brush across the middle of the object: the region around it is segmented.
void BM_QuickSelectStroke(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    const std::vector<std::uint8_t>& image = object_pixels(side);
    std::vector<std::uint8_t> stroke(static_cast<std::size_t>(side) * side, 0);
    const int c = side / 2;
    const int reach = side / 6;
    for (int y = c - 30; y < c + 30; ++y) {
        std::fill_n(stroke.data() + static_cast<std::size_t>(y) * side + (c - reach), 2 * reach, std::uint8_t{255});
    }
    velmor::QuickSelectParams params;
    params.brush_radius = 30;
    std::size_t runs = 0;
    for (auto _ : state) {
        const velmor::QuickSelectResult result = velmor::quick_select_segment(
            image.data(), side, side, static_cast<std::int64_t>(side) * 4, nullptr, stroke.data(),
            velmor::Rect{c - reach, c - 30, 2 * reach, 60}, params);
        runs = result.runs.size();
        benchmark::DoNotOptimize(result.bounds);
    }
    state.counters["runs"] = static_cast<double>(runs);
}

// A fresh anchor each time, so every query builds and solves a 773² cost field.
void BM_LiveWirePathQuery(benchmark::State& state) {
    const int side = 4096;
    const std::vector<std::uint8_t>& image = object_pixels(side);
    velmor::LiveWireEngine engine;
    engine.set_image(image.data(), side, side, static_cast<long>(side) * 4);
    engine.set_params({10, 10, 600000});
    const int c = side / 2;
    const int r = side / 5;
    int turn = 0;
    std::size_t length = 0;
    for (auto _ : state) {
        engine.set_anchor({c - r, c + (turn++ & 1)});
        const std::vector<velmor::PointI32> path = engine.path_to({c - r + 200, c - 300});
        length = path.size();
        benchmark::DoNotOptimize(path.data());
    }
    state.counters["path_points"] = static_cast<double>(length);
}

}  // namespace

BENCHMARK(BM_QuickSelectStroke)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LiveWirePathQuery)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_VelmorWandFlood)->Arg(10000)->Arg(6000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MagickFuzzFloodfill)->Arg(10000)->Arg(6000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_VelmorFeather50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsGaussblur)->Unit(benchmark::kMillisecond)->UseRealTime();
