// Finding the prints on a 10200 × 14040 scan (A4 at 1200 ppi) in 8-bit and
// 16-bit RGB, and measuring a 600 ppi two-page spread with detect_spread;
// beside ImageMagick's mask pass in process (`-threshold 75% -morphology Open
// Square:1 -connected-components 8`, what our reduction, cleanup and
// labelling stand in for). Debian's ImageMagick policy caps an image at 128
// megapixels (and its pixel cache at 256 MiB of memory, 512 MiB mapped, 1 GiB
// on disk), so it cannot take the 143-megapixel scan, and past the memory
// budget (already at 600 ppi) its labelling reads every matrix element from
// disk: both sides also run on the same scene at 300 ppi (2550 × 3510). Each
// run is forked so that "peak_mib" is the memory the work itself added.

#include <benchmark/benchmark.h>

#include <wand/MagickWand.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

#include "core/edit/book_outline.h"
#include "core/edit/photo_regions.h"
#include "forked_peak.h"

namespace {

using velmor::PixelBuffer;
using velmor::PixelFormat;

constexpr int kScanWidth = 10200;
constexpr int kScanHeight = 14040;

struct Print {
    double cx, cy, w, h, degrees;
};

// A pale bed with three noise-filled prints, turned 0, 7 and −12 degrees.
template <typename Sample>
PixelBuffer scan_with_prints(PixelFormat format, int width, int height, const std::vector<Print>& prints,
                             double scale) {
    PixelBuffer scan(width, height, format);
    std::uint32_t state = 977u;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<Sample*>(scan.row(y).data());
        for (int x = 0; x < width; ++x) {
            int level = 225;
            for (const Print& p : prints) {
                const double t = p.degrees * std::numbers::pi / 180.0;
                const double dx = x + 0.5 - p.cx;
                const double dy = y + 0.5 - p.cy;
                if (std::abs(dx * std::cos(t) + dy * std::sin(t)) <= p.w / 2 &&
                    std::abs(-dx * std::sin(t) + dy * std::cos(t)) <= p.h / 2) {
                    state = state * 1664525u + 1013904223u;
                    level = 40 + static_cast<int>(state >> 25);
                }
            }
            for (int c = 0; c < 3; ++c) {
                row[x * 3 + c] = static_cast<Sample>(level * scale);
            }
        }
    }
    return scan;
}

const std::vector<Print>& a4_prints() {
    static const std::vector<Print> prints{{2600, 2600, 4200, 3000, 0.0},
                                           {7500, 3000, 3600, 2400, 7.0},
                                           {5000, 9500, 6000, 4000, -12.0}};
    return prints;
}

const PixelBuffer& scan8() {
    static const PixelBuffer scan =
        scan_with_prints<std::uint8_t>(PixelFormat::rgb8(), kScanWidth, kScanHeight, a4_prints(), 1.0);
    return scan;
}

const PixelBuffer& scan8_300() {
    static const std::vector<Print> prints = [] {
        std::vector<Print> half = a4_prints();
        for (Print& p : half) {
            p.cx /= 4;
            p.cy /= 4;
            p.w /= 4;
            p.h /= 4;
        }
        return half;
    }();
    static const PixelBuffer scan =
        scan_with_prints<std::uint8_t>(PixelFormat::rgb8(), kScanWidth / 4, kScanHeight / 4, prints, 1.0);
    return scan;
}

const PixelBuffer& scan16() {
    static const PixelBuffer scan =
        scan_with_prints<std::uint16_t>(PixelFormat::rgb16(), kScanWidth, kScanHeight, a4_prints(), 257.0);
    return scan;
}

void report_peak(benchmark::State& state, const std::function<bool(double&)>& work) {
    const velmor::bench::ForkedPeak peak = velmor::bench::forked_peak(work);
    if (!peak.ok) {
        state.SkipWithError("the forked run failed");
        return;
    }
    state.counters["peak_mib"] = peak.peak_mib - peak.start_mib;
    state.counters["found"] = peak.value;
}

void detect(benchmark::State& state, const PixelBuffer& scan) {
    std::size_t found = 0;
    const double resolution = 1200.0 * scan.width() / kScanWidth;
    for (auto _ : state) {
        found = velmor::detect_photo_regions(scan, {50, resolution}, {}).regions.size();
        benchmark::DoNotOptimize(found);
    }
    if (found != 3) {
        state.SkipWithError("the three prints were not found");
        return;
    }
    report_peak(state, [&scan, resolution](double& value) {
        value = static_cast<double>(velmor::detect_photo_regions(scan, {50, resolution}, {}).regions.size());
        return true;
    });
}

void BM_DetectPhotos8(benchmark::State& state) { detect(state, scan8()); }
void BM_DetectPhotos16(benchmark::State& state) { detect(state, scan16()); }
void BM_DetectPhotos8At300(benchmark::State& state) { detect(state, scan8_300()); }

// An open book on a 600 ppi A3 bed: two 4200 × 5900 pages with a darker gutter.
void BM_DetectSpread600(benchmark::State& state) {
    constexpr int width = 9921;
    constexpr int height = 7016;
    static const PixelBuffer spread = [] {
        PixelBuffer scan(width, height, PixelFormat::rgb8());
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = scan.row(y).data();
            for (int x = 0; x < width; ++x) {
                const bool book = x >= 760 && x < 9160 && y >= 560 && y < 6460;
                const int gutter = std::abs(x - 4960);
                const int level = !book ? 30 : gutter < 60 ? 140 + gutter : 235;
                row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = static_cast<std::uint8_t>(level);
            }
        }
        return scan;
    }();
    double gutter = 0.0;
    for (auto _ : state) {
        gutter = velmor::detect_spread(spread, {50, 600}, std::nullopt, {}, {}).gutter;
        benchmark::DoNotOptimize(gutter);
    }
    if (std::abs(gutter - 0.5) > 0.01) {
        state.SkipWithError("the gutter was not found");
        return;
    }
    report_peak(state, [](double& value) {
        value = velmor::detect_spread(spread, {50, 600}, std::nullopt, {}, {}).gutter;
        return true;
    });
}

// ImageMagick's threshold, opening and eight-connected labelling of the same
// 8-bit scan, from the pixels in memory.
bool magick_mask_pass(const PixelBuffer& scan) {
    MagickWand* wand = NewMagickWand();
    PixelWand* white = NewPixelWand();
    PixelSetColor(white, "white");
    const auto width = static_cast<std::size_t>(scan.width());
    const auto height = static_cast<std::size_t>(scan.height());
    bool ok = MagickNewImage(wand, width, height, white) != MagickFalse &&
              MagickImportImagePixels(wand, 0, 0, width, height, "RGB", CharPixel, scan.data().data()) != MagickFalse;
    DestroyPixelWand(white);
    // Between the bed (225) and the prints (40..167), so each print is one solid object.
    ok = ok && MagickThresholdImage(wand, QuantumRange * 0.75) != MagickFalse;
    KernelInfo* kernel = AcquireKernelInfo("Square:1");
    ok = ok && kernel != nullptr && MagickMorphologyImage(wand, OpenMorphology, 1, kernel) != MagickFalse;
    if (kernel != nullptr) {
        DestroyKernelInfo(kernel);
    }
    if (ok) {
        ExceptionInfo* exception = AcquireExceptionInfo();
        Image* labelled = ConnectedComponentsImage(GetImageFromMagickWand(wand), 8, exception);
        ok = labelled != nullptr;
        if (labelled != nullptr) {
            DestroyImage(labelled);
        }
        DestroyExceptionInfo(exception);
    }
    DestroyMagickWand(wand);
    return ok;
}

void BM_MagickMaskPass8At300(benchmark::State& state) {
    const PixelBuffer& scan = scan8_300();
    // Measured first: ImageMagick's OpenMP threads do not survive a fork, so
    // the child starts ImageMagick itself before the parent ever does.
    static bool measured = false;
    if (!measured) {
        measured = true;
        report_peak(state, [&scan](double&) {
            MagickWandGenesis();
            return magick_mask_pass(scan);
        });
    }
    static const bool started = [] {
        MagickWandGenesis();
        return true;
    }();
    benchmark::DoNotOptimize(started);
    for (auto _ : state) {
        if (!magick_mask_pass(scan)) {
            state.SkipWithError("ImageMagick's pass failed");
            return;
        }
    }
}

BENCHMARK(BM_DetectPhotos8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DetectPhotos16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DetectSpread600)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DetectPhotos8At300)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MagickMaskPass8At300)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
