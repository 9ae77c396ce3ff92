// Layer effects at 4096 × 4096: the flatten of a document whose layer
// carries a drop shadow of size 20, an outer glow and an inner glow, and of
// one whose layer carries a stroke of size 10 and a smooth inner bevel of
// size 20, beside the same document without effects; the mask kernels alone (the exact
// distance transform, the drop shadow's soft mask of size 20); and GEGL's
// gegl:dropshadow of the same radius in process.

#include <benchmark/benchmark.h>
#include <gegl.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/process/worker_threads.h"
#include "render/compositor.h"
#include "render/mask_morphology.h"
#include "render/soft_masks.h"

namespace {

// Measures what layer effects cost, from single kernels up to a whole flatten, all on one shared
// shape. shape_mask() supplies that shape as a float plane: the two kernel benchmarks work on it
// directly, shape_document() turns it into the alpha of a layer, and gegl_dropshadow() copies it
// into a GEGL buffer. The flatten benchmarks differ just in the Effects value they pass, so
// subtracting the time without effects gives the cost of a set of effects.
constexpr int kSide = 4096;

// A disc and a rectangle, opaque, on a transparent plane.
const std::vector<float>& shape_mask() {
    static const std::vector<float> mask = [] {
        std::vector<float> m(static_cast<std::size_t>(kSide) * kSide, 0.0f);
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const long long dx = x - 1500;
                const long long dy = y - 1800;
                // The disc covers x from 601 to 2399 and the box x from 2601 to 3799, so they
                // never touch. At least 296 empty pixels remain on each side of the canvas, which
                // leaves room for effects of size 20.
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
        for (std::size_t i = 0; i < mask.size(); ++i) {
            // The transform overwrites its input, so the plane is seeded again in each iteration
            // and the time includes this loop. Shape pixels start at 0 and the others at the
            // unreached value; the result is the squared distance to the nearest shape pixel, for
            // example 9 at (3802, 2000), three columns right of the box.
            plane[i] = mask[i] > 0.0f ? 0.0f : velmor::render_detail::kEdtUnreached;
        }
        velmor::render_detail::exact_squared_distance_transform(plane, kSide, kSide);
        benchmark::DoNotOptimize(plane.data());
    }
}

void drop_shadow_soft_mask(benchmark::State& state) {
    const std::vector<float>& mask = shape_mask();
    for (auto _ : state) {
        // The shared mask is const and is needed by the other benchmarks, so the kernel gets a
        // fresh copy; the copying is part of the time.
        std::vector<float> plane = mask;
        velmor::render_detail::prepare_layer_style_soft_mask(plane, kSide, kSide, 20.0f, 0.0f, nullptr);
        benchmark::DoNotOptimize(plane.data());
    }
}

// The shape as an opaque layer over a white background, with or without effects.
enum class Effects { none, shadow_and_glows, stroke_and_bevel };

velmor::Document shape_document(Effects effects) {
    using namespace velmor;
    Document document(kSide, kSide, PixelFormat::rgb8());
    PixelBuffer background(kSide, kSide, PixelFormat::rgba8());
    background.clear(255);
    // The ids are given by hand here, not allocated by the document, so the two layers must keep
    // different numbers.
    Layer back(1, "background", std::move(background));
    back.set_bounds({0, 0, kSide, kSide});
    document.add_layer(std::move(back));
    const std::vector<float>& mask = shape_mask();
    PixelBuffer pixels(kSide, kSide, PixelFormat::rgba8());
    std::uint8_t* p = pixels.data().data();
    for (std::size_t i = 0; i < mask.size(); ++i) {
        p[i * 4] = 200;
        p[i * 4 + 1] = 60;
        p[i * 4 + 2] = 30;
        // The colour is written under transparent pixels too; alpha alone carries the shape.
        p[i * 4 + 3] = mask[i] > 0.0f ? 255 : 0;
    }
    Layer shape(2, "shape", std::move(pixels));
    shape.set_bounds({0, 0, kSide, kSide});
    // Effects::none matches neither branch, which leaves the style untouched and the rest of the
    // document identical. The style has to be filled in before the layer is moved into the
    // document below.
    if (effects == Effects::stroke_and_bevel) {
        LayerStroke stroke;
        stroke.enabled = true;
        stroke.size = 10.0f;
        shape.layer_style().strokes.push_back(stroke);
        LayerBevelEmboss bevel;
        bevel.enabled = true;
        bevel.size = 20.0f;
        shape.layer_style().bevels.push_back(bevel);
    }
    if (effects == Effects::shadow_and_glows) {
        LayerStyle& style = shape.layer_style();
        LayerDropShadow shadow;
        shadow.enabled = true;
        shadow.size = 20.0f;
        shadow.distance = 14.0f;
        style.drop_shadows.push_back(shadow);
        LayerOuterGlow glow;
        glow.enabled = true;
        glow.size = 10.0f;
        style.outer_glows.push_back(glow);
        LayerInnerGlow inner;
        inner.enabled = true;
        inner.size = 10.0f;
        style.inner_glows.push_back(inner);
    }
    document.add_layer(std::move(shape));
    return document;
}

void flatten(benchmark::State& state, Effects effects) {
    // Built before the loop and therefore not timed, but built again whenever the library calls
    // the function anew to settle the iteration count.
    const velmor::Document document = shape_document(effects);
    for (auto _ : state) {
        velmor::PixelBuffer flat = velmor::Compositor{}.flatten_rgb8(document, nullptr);
        benchmark::DoNotOptimize(flat.data().data());
    }
    state.counters["worker_threads"] = velmor::hardware_worker_threads();
}

void flatten_without_effects(benchmark::State& state) { flatten(state, Effects::none); }
void flatten_with_shadow_and_glows(benchmark::State& state) { flatten(state, Effects::shadow_and_glows); }
void flatten_with_stroke_and_bevel(benchmark::State& state) { flatten(state, Effects::stroke_and_bevel); }

bool gegl_ready() {
    static const bool ready = [] {
        // Set before gegl_init so that the value is in place when GEGL starts. The final 0 keeps a
        // GEGL_THREADS already present in the environment; otherwise 16 worker threads give "16"
        // and 128 give "64".
        setenv("GEGL_THREADS", std::to_string(std::min(velmor::hardware_worker_threads(), 64)).c_str(), 0);
        gegl_init(nullptr, nullptr);
        return true;
    }();
    return ready;
}

void gegl_dropshadow(benchmark::State& state) {
    // Has to precede the other Babl and GEGL calls in this function.
    gegl_ready();
    const std::vector<float>& mask = shape_mask();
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
        // A new graph for each iteration keeps GEGL from reusing nodes of the previous one;
        // building it is part of the time.
        GeglNode* graph = gegl_node_new();
        GeglNode* source = gegl_node_new_child(graph, "operation", "gegl:buffer-source", "buffer", buffer, nullptr);
        // The property list is variadic, so the numbers must be written as doubles and the list
        // must end with nullptr. Offsets of 10 and 10 put the shadow about 14.1 pixels away, close
        // to the distance of 14 in shape_document().
        GeglNode* shadow = gegl_node_new_child(graph, "operation", "gegl:dropshadow", "x", 10.0, "y", 10.0, "radius",
                                               20.0, "opacity", 0.75, nullptr);
        gegl_node_link(source, shadow);
        // Linking computes nothing; the blit is what makes the graph render into `out`.
        gegl_node_blit(shadow, 1.0, &rectangle, format, out.data(), kSide * 4, GEGL_BLIT_DEFAULT);
        benchmark::DoNotOptimize(out.data());
        // The graph owns its child nodes, so this one unref releases the source and the shadow as
        // well. The buffer is shared by all iterations and is released after the loop.
        g_object_unref(graph);
    }
    g_object_unref(buffer);
}

}  // namespace

// Wall time, since CPU time of the main thread would leave out work done on worker threads.
BENCHMARK(flatten_without_effects)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(flatten_with_shadow_and_glows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(flatten_with_stroke_and_bevel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(exact_distance_transform)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(drop_shadow_soft_mask)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(gegl_dropshadow)->Unit(benchmark::kMillisecond)->UseRealTime();
