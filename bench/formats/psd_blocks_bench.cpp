// PSD style and vector blocks: parsing and writing an "lfx2" payload that
// holds every effect kind; parsing a "vmsk" of 2000 anchors and deriving its
// coverage plane on a 4096 × 4096 canvas; writing and opening a PSD of 200
// layers that each carry a style and a vector mask; a PSD of 50 artboards of
// 20 layers each, written and opened; reading a contour library of 10,000
// contours.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "formats/psd/document_reader.h"
#include "formats/psd/layer_effects.h"
#include "formats/psd/vector_blocks.h"
#include "formats/presets/shc_file.h"

namespace {

using namespace velmor;

LayerStyle every_kind_style() {
    LayerStyle style;
    LayerStyleGradient gradient;
    gradient.definition.color_stops = {GradientColorStop{0.0f, RgbColor{255, 0, 0}, 0.5f},
                                       GradientColorStop{1.0f, RgbColor{0, 0, 255}, 0.5f}};
    LayerDropShadow shadow;
    shadow.enabled = true;
    shadow.contour = StyleContour{"Bump", {{0, 0, false}, {128, 200, false}, {255, 255, false}}};
    style.drop_shadows = {shadow, shadow};
    style.inner_shadows = {LayerInnerShadow{}};
    LayerOuterGlow glow;
    glow.gradient = gradient;
    style.outer_glows = {glow};
    style.inner_glows = {LayerInnerGlow{}};
    style.satins = {LayerSatin{}};
    LayerBevelEmboss bevel;
    bevel.contour.enabled = true;
    bevel.texture.enabled = true;
    style.bevels = {bevel};
    style.color_overlays = {LayerColorOverlay{}};
    LayerGradientFill fill;
    fill.gradient = gradient;
    style.gradient_fills = {fill};
    style.pattern_overlays = {LayerPatternOverlay{}};
    LayerStroke stroke;
    stroke.uses_gradient = true;
    stroke.gradient = gradient;
    style.strokes = {stroke, LayerStroke{}};
    return style;
}

// A closed polygon of `count` anchors on a circle filling most of the canvas.
VectorPath circle_path(int count, double canvas) {
    PathSubpath subpath;
    for (int i = 0; i < count; ++i) {
        const double angle = 2.0 * 3.14159265358979323846 * i / count;
        const double x = canvas / 2 + canvas * 0.45 * std::cos(angle);
        const double y = canvas / 2 + canvas * 0.45 * std::sin(angle);
        subpath.anchors.push_back(PathAnchor{x, y, x, y, x, y, false});
    }
    VectorPath path;
    path.subpaths.push_back(subpath);
    return path;
}

void BM_Lfx2ParseEveryKind(benchmark::State& state) {
    const std::vector<std::uint8_t> payload = psd::photoshop_lfx2_layer_style_payload(every_kind_style());
    const psd::CmykColorConverter converter;
    for (auto _ : state) {
        benchmark::DoNotOptimize(psd::parse_lfx2_layer_style(payload, converter));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
}
BENCHMARK(BM_Lfx2ParseEveryKind);

void BM_Lfx2WriteEveryKind(benchmark::State& state) {
    const LayerStyle style = every_kind_style();
    for (auto _ : state) {
        benchmark::DoNotOptimize(psd::photoshop_lfx2_layer_style_payload(style));
    }
}
BENCHMARK(BM_Lfx2WriteEveryKind);

void BM_VmskParse2000Anchors(benchmark::State& state) {
    const std::vector<std::uint8_t> payload =
        psd::vector_mask_block_payload(circle_path(2000, 4096), false, false, false, 4096, 4096);
    for (auto _ : state) {
        benchmark::DoNotOptimize(psd::parse_vector_mask_block(payload, 4096, 4096));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
}
BENCHMARK(BM_VmskParse2000Anchors);

void BM_VmskCoveragePlane4096(benchmark::State& state) {
    LayerVectorMask mask;
    mask.path = circle_path(2000, 4096);
    for (auto _ : state) {
        benchmark::DoNotOptimize(psd::vector_mask_derived_plane(mask, Rect{0, 0, 4096, 4096}));
    }
}
BENCHMARK(BM_VmskCoveragePlane4096)->Unit(benchmark::kMillisecond);

Document styled_masked_document() {
    Document document(1024, 1024, PixelFormat::rgba8());
    const LayerStyle style = every_kind_style();
    for (int i = 0; i < 200; ++i) {
        PixelBuffer pixels(64, 64, PixelFormat::rgba8());
        for (std::size_t at = 0; at < pixels.data().size(); at += 4) {
            pixels.data()[at] = static_cast<std::uint8_t>(i);
            pixels.data()[at + 3] = 255;
        }
        Layer layer(static_cast<std::uint64_t>(i + 1), "layer " + std::to_string(i), pixels);
        layer.set_bounds(Rect{(i % 14) * 70, (i / 14) * 70, 64, 64});
        layer.layer_style() = style;
        LayerVectorMask mask;
        mask.path = circle_path(16, 64);
        layer.set_vector_mask(mask);
        document.add_layer(std::move(layer));
    }
    return document;
}

void BM_PsdSave200StyledMaskedLayers(benchmark::State& state) {
    const Document document = styled_masked_document();
    for (auto _ : state) {
        benchmark::DoNotOptimize(psd::DocumentIo::write_layered_rgb8(document, {}));
    }
}
BENCHMARK(BM_PsdSave200StyledMaskedLayers)->Unit(benchmark::kMillisecond);

void BM_PsdOpen200StyledMaskedLayers(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = psd::DocumentIo::write_layered_rgb8(styled_masked_document(), {});
    for (auto _ : state) {
        benchmark::DoNotOptimize(psd::DocumentIo::read(bytes, psd::ReadOptions{}));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_PsdOpen200StyledMaskedLayers)->Unit(benchmark::kMillisecond);

// 50 artboards in a 10 × 5 grid, each holding 20 small pixel layers.
Document artboard_document() {
    Document document(2000, 1000, PixelFormat::rgba8());
    std::uint64_t id = 1;
    for (int board = 0; board < 50; ++board) {
        Layer group(id++, "Artboard " + std::to_string(board + 1), LayerKind::group);
        LayerArtboard artboard;
        artboard.bounds = Rect{(board % 10) * 200, (board / 10) * 200, 190, 190};
        group.set_artboard(artboard);
        for (int i = 0; i < 20; ++i) {
            PixelBuffer pixels(32, 32, PixelFormat::rgba8());
            for (std::size_t at = 0; at < pixels.data().size(); at += 4) {
                pixels.data()[at] = static_cast<std::uint8_t>(board * 5);
                pixels.data()[at + 1] = static_cast<std::uint8_t>(i * 12);
                pixels.data()[at + 3] = 255;
            }
            Layer layer(id++, "Layer " + std::to_string(i + 1), pixels);
            layer.set_bounds(Rect{artboard.bounds.x + (i % 5) * 36, artboard.bounds.y + (i / 5) * 36, 32, 32});
            group.children().push_back(std::move(layer));
        }
        document.add_layer(std::move(group));
    }
    document.metadata().artboard_settings = DocumentArtboardSettings{};
    return document;
}

void BM_PsdSave50ArtboardsOf20Layers(benchmark::State& state) {
    const Document document = artboard_document();
    for (auto _ : state) {
        benchmark::DoNotOptimize(psd::DocumentIo::write_layered_rgb8(document, {}));
    }
}
BENCHMARK(BM_PsdSave50ArtboardsOf20Layers)->Unit(benchmark::kMillisecond);

void BM_PsdOpen50ArtboardsOf20Layers(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = psd::DocumentIo::write_layered_rgb8(artboard_document(), {});
    for (auto _ : state) {
        benchmark::DoNotOptimize(psd::DocumentIo::read(bytes, psd::ReadOptions{}));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_PsdOpen50ArtboardsOf20Layers)->Unit(benchmark::kMillisecond);

void BM_ShcRead10000Contours(benchmark::State& state) {
    std::vector<StyleContour> contours;
    for (int i = 0; i < 10000; ++i) {
        contours.push_back(StyleContour{
            "Contour " + std::to_string(i),
            {{0, 0, false}, {64, static_cast<float>(i % 256), true}, {160, 200, false}, {255, 255, false}}});
    }
    const std::vector<std::uint8_t> file = psd::write_shc(contours);
    std::string error;
    for (auto _ : state) {
        benchmark::DoNotOptimize(psd::read_shc(file, error));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ShcRead10000Contours)->Unit(benchmark::kMillisecond);

}  // namespace
