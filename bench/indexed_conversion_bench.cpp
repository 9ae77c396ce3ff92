// Convert to Indexed of a 4096 × 4096 photograph-like RGBA8 layer (smooth
// gradients under fine noise): the optimized 256-colour palette, its look-up
// table and Floyd–Steinberg mapping of the layer, as the window's command
// runs them, beside ImageMagick (QuantizeImage with 256 colours and
// Floyd–Steinberg dithering, the work of "-dither FloydSteinberg -colors 256")
// on the same pixels in process. Then the palette compliance check of a
// 2000 × 2000 palette document, the largest one the window checks.

#include <benchmark/benchmark.h>

#include <wand/MagickWand.h>

#include <cstdint>
#include <vector>

#include "core/model/document.h"
#include "core/retouch/palette_apply.h"
#include "core/retouch/palette_lut.h"
#include "core/retouch/palette_quantize.h"
#include "ui/color_panel/palette_convert_dialog.h"
#include "ui/window/main_window.h"

namespace {

using velmor::PixelBuffer;
using velmor::PixelFormat;

constexpr int kPhotoSide = 4096;
constexpr int kCheckedSide = 2000;

// Deterministic: a hash of the position stands in for sensor noise.
PixelBuffer photo_pixels(int side) {
    PixelBuffer pixels(side, side, PixelFormat::rgba8());
    for (int y = 0; y < side; ++y) {
        std::uint8_t* row = pixels.row(y).data();
        for (int x = 0; x < side; ++x) {
            std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093U ^ static_cast<std::uint32_t>(y) * 19349663U;
            h ^= h >> 13;
            const int noise = static_cast<int>(h % 9U) - 4;
            const auto clamp = [](int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
            row[x * 4 + 0] = clamp(x * 255 / side + noise);
            row[x * 4 + 1] = clamp(y * 255 / side + noise);
            row[x * 4 + 2] = clamp(((x + y) / 2) * 255 / side / 2 + 64 + noise);
            row[x * 4 + 3] = 255;
        }
    }
    return pixels;
}

const PixelBuffer& photo() {
    static const PixelBuffer pixels = photo_pixels(kPhotoSide);
    return pixels;
}

void BM_VelmorConvertToIndexed(benchmark::State& state) {
    const PixelBuffer& source = photo();
    for (auto _ : state) {
        const velmor::Palette palette = velmor::quantize_to_palette(source, 256, 0);
        velmor::PaletteLut lut;
        lut.build(palette.colors);
        velmor::Document document(kPhotoSide, kPhotoSide, PixelFormat::rgba8());
        document.add_pixel_layer("Photo", source);
        velmor::ui::apply_palette_to_layers(document.layers(), lut, velmor::PaletteDither::floyd_steinberg, 128, {});
        benchmark::DoNotOptimize(document.layers()[0].pixels().row(0).data());
    }
    state.SetItemsProcessed(state.iterations() * kPhotoSide * kPhotoSide);
}

// The wand's own quantize call takes only a dither flag; the core call takes the method.
bool quantize_floyd_steinberg(MagickWand* wand) {
    QuantizeInfo info;
    GetQuantizeInfo(&info);
    info.number_colors = 256;
    info.dither = MagickTrue;
    info.dither_method = FloydSteinbergDitherMethod;
    return QuantizeImage(&info, GetImageFromMagickWand(wand)) != MagickFalse;
}

void BM_MagickQuantizeFloydSteinberg(benchmark::State& state) {
    static const bool started = [] {
        MagickWandGenesis();
        return true;
    }();
    benchmark::DoNotOptimize(started);
    const PixelBuffer& source = photo();
    for (auto _ : state) {
        MagickWand* wand = NewMagickWand();
        if (MagickConstituteImage(wand, kPhotoSide, kPhotoSide, "RGBA", CharPixel, source.row(0).data()) ==
                MagickFalse ||
            !quantize_floyd_steinberg(wand)) {
            DestroyMagickWand(wand);
            state.SkipWithError("ImageMagick quantize failed");
            break;
        }
        DestroyMagickWand(wand);
    }
    state.SetItemsProcessed(state.iterations() * kPhotoSide * kPhotoSide);
}

// A palette document that complies: the check walks every pixel.
void BM_VelmorPaletteComplianceCheck(benchmark::State& state) {
    PixelBuffer pixels = photo_pixels(kCheckedSide);
    const velmor::Palette palette = velmor::quantize_to_palette(pixels, 256, 0);
    velmor::PaletteLut lut;
    lut.build(palette.colors);
    (void)velmor::apply_palette_to_pixels(pixels, lut, velmor::PaletteDither::none, 128, 100);
    velmor::Document document(kCheckedSide, kCheckedSide, PixelFormat::rgba8());
    document.add_pixel_layer("Layer 1", std::move(pixels));
    for (auto _ : state) {
        const bool clean = velmor::ui::MainWindow::layers_are_palette_clean(document.layers(), lut);
        if (!clean) {
            state.SkipWithError("the mapped document should comply");
            break;
        }
        benchmark::DoNotOptimize(clean);
    }
    state.SetItemsProcessed(state.iterations() * kCheckedSide * kCheckedSide);
}

}  // namespace

BENCHMARK(BM_VelmorConvertToIndexed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MagickQuantizeFloydSteinberg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VelmorPaletteComplianceCheck)->Unit(benchmark::kMillisecond)->UseRealTime();
