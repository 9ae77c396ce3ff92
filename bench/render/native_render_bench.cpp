// A 4096 × 4096 CMYK document of ten layers (ghostscript's CMYK profile, the
// layers' imported inks kept) flattened three ways: our native render on its
// inks (also with the separated-layer cache held to 128 MiB), our RGB render tree over the same layers' RGB pixels, and
// ImageMagick's convert reading the ten ink planes, laying each over the
// result so far (-composite, which is -flatten for full-canvas layers; the
// Debian resource policy refuses ten 4096² layers held at once) and
// converting through the same profile to sRGB, in one run of the program.
//
// The layers are full-canvas, alternately opaque and with alpha varying over
// the canvas. ImageMagick's time includes reading its raw planes (about
// 640 MiB) and writing a raw RGB result to /dev/null; ours starts from the
// document in memory and ends with the RGB8 picture.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "core/color/icc_transform.h"
#include "core/model/document.h"
#include "render/compositor.h"
#include "render/native_renders.h"
#include "render/native_renders_p.h"

namespace {

using velmor::Document;
using velmor::Layer;
using velmor::PixelBuffer;
using velmor::PixelFormat;

constexpr int kSize = 4096;
constexpr int kLayers = 10;

struct Fixture {
    Document native;
    Document edited;  // the same layers without their imported inks: each is separated through the profile
    Document rgb;
    std::filesystem::path folder;  // ImageMagick's planes, about 800 MiB
    std::string magick;

    Fixture() = default;
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;
    ~Fixture() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

std::uint8_t alpha_at(int layer, int x, int y) {
    return layer % 2 == 0 ? 255 : static_cast<std::uint8_t>((x / 16 + y / 32 + layer * 40) & 255);
}

const Fixture& fixture() {
    static const std::unique_ptr<Fixture> made = [] {
        auto f = std::make_unique<Fixture>();
        const std::vector<std::uint8_t>& profile = velmor::default_cmyk_profile();
        const std::optional<velmor::CmykToRgbTransform> to_rgb = velmor::CmykToRgbTransform::from_icc_profile(profile);
        if (!to_rgb) {
            throw std::runtime_error("no CMYK profile (ghostscript's default_cmyk.icc)");
        }
        auto space = std::make_shared<velmor::PsdNativeColorSpace>();
        space->mode = 4;
        space->depth = velmor::BitDepth::u8;
        space->icc_profile = profile;
        f->native = Document(kSize, kSize, PixelFormat::rgba8());
        f->native.metadata().native_color_space = space;
        f->folder = std::filesystem::temp_directory_path() / "velmor-native-render-bench";
        std::filesystem::create_directories(f->folder);
        const std::filesystem::path icc = f->folder / "cmyk.icc";
        std::ofstream(icc, std::ios::binary)
            .write(reinterpret_cast<const char*>(profile.data()), static_cast<std::streamsize>(profile.size()));
        f->magick = "/usr/bin/convert -size " + std::to_string(kSize) + "x" + std::to_string(kSize) + " -depth 8";
        const std::size_t n = static_cast<std::size_t>(kSize) * kSize;
        std::vector<std::uint8_t> inks(n * 4);
        std::vector<std::uint8_t> row_rgb(static_cast<std::size_t>(kSize) * 3);
        for (int l = 0; l < kLayers; ++l) {
            PixelBuffer pixels(kSize, kSize, PixelFormat::rgba8());
            auto colors = std::make_shared<velmor::PsdNativeLayerColors>();
            colors->color_space = space;
            colors->width = kSize;
            colors->height = kSize;
            for (auto& plane : colors->planes) {
                plane.resize(n);
            }
            std::vector<std::uint8_t> file(n * 5);  // normal inks and alpha for ImageMagick
            std::uint8_t* p = pixels.data().data();
            for (int y = 0; y < kSize; ++y) {
                for (int x = 0; x < kSize; ++x) {
                    const std::size_t i = static_cast<std::size_t>(y) * kSize + static_cast<std::size_t>(x);
                    const std::uint8_t c = static_cast<std::uint8_t>(255 - ((x / 16) * (l + 1) & 255));
                    const std::uint8_t m = static_cast<std::uint8_t>(255 - ((y / 16) * (l + 2) & 255));
                    const std::uint8_t yy = static_cast<std::uint8_t>(255 - (((x + y) / 32) * (l + 3) & 255));
                    const std::uint8_t k = static_cast<std::uint8_t>(255 - ((l * 20 + x / 64) & 127));
                    colors->planes[0][i] = c;
                    colors->planes[1][i] = m;
                    colors->planes[2][i] = yy;
                    colors->planes[3][i] = k;
                    inks[i * 4] = c;
                    inks[i * 4 + 1] = m;
                    inks[i * 4 + 2] = yy;
                    inks[i * 4 + 3] = k;
                    const std::uint8_t a = alpha_at(l, x, y);
                    p[i * 4 + 3] = a;
                    file[i * 5] = static_cast<std::uint8_t>(255 - c);
                    file[i * 5 + 1] = static_cast<std::uint8_t>(255 - m);
                    file[i * 5 + 2] = static_cast<std::uint8_t>(255 - yy);
                    file[i * 5 + 3] = static_cast<std::uint8_t>(255 - k);
                    file[i * 5 + 4] = a;
                }
                to_rgb->convert(inks.data() + static_cast<std::size_t>(y) * kSize * 4, row_rgb.data(), kSize);
                for (int x = 0; x < kSize; ++x) {
                    std::uint8_t* q = p + (static_cast<std::size_t>(y) * kSize + static_cast<std::size_t>(x)) * 4;
                    q[0] = row_rgb[static_cast<std::size_t>(x) * 3];
                    q[1] = row_rgb[static_cast<std::size_t>(x) * 3 + 1];
                    q[2] = row_rgb[static_cast<std::size_t>(x) * 3 + 2];
                }
            }
            const std::filesystem::path raw = f->folder / ("layer" + std::to_string(l) + ".cmyka");
            std::ofstream(raw, std::ios::binary)
                .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
            f->magick += " cmyka:" + raw.string() + (l > 0 ? " -composite" : "");
            Layer layer(static_cast<std::uint64_t>(l + 1), "Layer", std::move(pixels));
            colors->source_layer = std::make_shared<const Layer>(layer);
            layer.set_psd_native_colors(colors);
            f->native.add_layer(std::move(layer));
        }
        f->edited = f->native;
        // A colour space of its own, so no separation of the imported document is found for it.
        f->edited.metadata().native_color_space = std::make_shared<velmor::PsdNativeColorSpace>(*space);
        for (Layer& layer : f->edited.layers()) {
            layer.set_psd_native_colors(nullptr);
        }
        f->rgb = f->native;
        f->rgb.metadata().native_color_space = nullptr;
        f->magick += " -profile " + icc.string() +
                     " -profile /usr/share/color/icc/sRGB.icc -depth 8 rgb:/dev/null";
        return f;
    }();
    return *made;
}

void BM_NativeCmykRender(benchmark::State& state) {
    const Fixture& f = fixture();
    const velmor::Compositor compositor;
    (void)compositor.flatten_rgb8(f.native, nullptr);  // the first render fills the layer cache
    for (auto _ : state) {
        benchmark::DoNotOptimize(compositor.flatten_rgb8(f.native, nullptr));
    }
    state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(kSize) * kSize / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

// The same with the 128 MiB the separated-layer cache once had: one layer's
// pair fits, so every render separates the other nine again.
void BM_NativeCmykRenderSmallCache(benchmark::State& state) {
    const Fixture& f = fixture();
    const velmor::Compositor compositor;
    const std::size_t limit = velmor::render_detail::set_separated_layer_cache_limit_for_testing(128u << 20);
    (void)compositor.flatten_rgb8(f.native, nullptr);
    for (auto _ : state) {
        benchmark::DoNotOptimize(compositor.flatten_rgb8(f.native, nullptr));
    }
    (void)velmor::render_detail::set_separated_layer_cache_limit_for_testing(limit);
    state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(kSize) * kSize / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

// Edited layers: a render separates every layer it cannot find in the cache.
void native_render_edited(benchmark::State& state, std::size_t cache_limit) {
    const Fixture& f = fixture();
    const velmor::Compositor compositor;
    const std::size_t limit = velmor::render_detail::set_separated_layer_cache_limit_for_testing(cache_limit);
    (void)compositor.flatten_rgb8(f.edited, nullptr);
    for (auto _ : state) {
        benchmark::DoNotOptimize(compositor.flatten_rgb8(f.edited, nullptr));
    }
    (void)velmor::render_detail::set_separated_layer_cache_limit_for_testing(limit);
    state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(kSize) * kSize / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

void BM_NativeCmykRenderEdited(benchmark::State& state) { native_render_edited(state, std::size_t{2} << 30); }
void BM_NativeCmykRenderEditedSmallCache(benchmark::State& state) { native_render_edited(state, 128u << 20); }

void BM_RgbRenderTree(benchmark::State& state) {
    const Fixture& f = fixture();
    const velmor::Compositor compositor;
    for (auto _ : state) {
        benchmark::DoNotOptimize(compositor.flatten_rgb8(f.rgb, nullptr));
    }
    state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(kSize) * kSize / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ImageMagickFlatten(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(f.magick.c_str()) != 0) {
            state.SkipWithError("convert failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(kSize) * kSize / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_NativeCmykRender)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NativeCmykRenderSmallCache)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NativeCmykRenderEdited)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NativeCmykRenderEditedSmallCache)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RgbRenderTree)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImageMagickFlatten)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
