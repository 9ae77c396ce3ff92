// Rendering text layers from their metadata, as reopening, merging and
// rasterizing do: short point text, a long justified box, and the width
// calibration of imported PSD box text (up to 35 renders of the box).

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cstdlib>
#include <optional>
#include <string>

#include "core/model/layer.h"
#include "ui/text/text_layer_metadata.h"
#include "ui/text/text_layer_render.h"
#include "ui/text/text_pixel_render.h"

namespace {

// The benchmarks describe a text layer purely by string metadata, build it once through
// text_layer(), and time the work that starts from it. Two of them render the layer and check that
// pixels of a plausible size came out. The third gives the layer stored pixels first, then times
// the search for the width scale. A failed check marks the run as an error and leaves the loop.
void application() {
    static int argc = 1;
    // The name and argument arrays are static because QGuiApplication goes on using them after its
    // constructor returns.
    static char name[] = "text_render_bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

std::string words(std::size_t characters) {
    const std::string sample = "the quick brown fox jumps over the lazy dog ";
    std::string text;
    while (text.size() < characters) {
        text += sample;
    }
    // The loop may overshoot, so the text is cut to the exact length: 300 characters come from
    // seven copies, or 308.
    return text.substr(0, characters);
}

// The layer gets bounds but no pixels here, so a benchmark that needs stored pixels must set them
// itself.
velmor::Layer text_layer(std::map<std::string, std::string> metadata) {
    velmor::Layer layer(1, "text", velmor::LayerKind::pixel);
    layer.set_bounds({0, 0, 400, 300});
    layer.metadata() = std::move(metadata);
    return layer;
}

void BM_RenderPointTextHi(benchmark::State& state) {
    application();
    const velmor::Layer layer = text_layer({{"velmor.text", "Hi"}, {"velmor.text.font", "Liberation Sans"}});
    for (auto _ : state) {
        const std::optional<velmor::ui::RenderedTextPixels> pixels =
            velmor::ui::render_text_layer_from_metadata(layer);
        // The optional is tested before it is dereferenced; an empty buffer counts as a failure as
        // well.
        if (!pixels || pixels->pixels.empty()) {
            state.SkipWithError("nothing was rendered");
            break;
        }
        benchmark::DoNotOptimize(pixels->pixels.width());
    }
}
BENCHMARK(BM_RenderPointTextHi)->Unit(benchmark::kMillisecond);

void BM_RenderJustifiedBox2000(benchmark::State& state) {
    application();
    // Numbers are passed as text, as metadata holds only strings. The paragraph run's 2000 matches
    // words(2000), so the two must change together.
    const velmor::Layer layer = text_layer({{"velmor.text", words(2000)},
                                            {"velmor.text.font", "DejaVu Sans"},
                                            {"velmor.text.size", "16"},
                                            {"velmor.text.flow", "box"},
                                            {"velmor.text.box_width", "400"},
                                            {"velmor.text.box_height", "4000"},
                                            {"velmor.text.paragraph_runs", "v1\n0\t2000\tjustify"}});
    for (auto _ : state) {
        const std::optional<velmor::ui::RenderedTextPixels> pixels =
            velmor::ui::render_text_layer_from_metadata(layer);
        // One line of 16-size text would be far lower than 200, so this height shows that the box
        // really wrapped.
        if (!pixels || pixels->pixels.height() < 200) {
            state.SkipWithError("the box text did not wrap");
            break;
        }
        benchmark::DoNotOptimize(pixels->pixels.height());
    }
}
BENCHMARK(BM_RenderJustifiedBox2000)->Unit(benchmark::kMillisecond);

// The stored pixels are the same box drawn 20% narrower, so the full search runs.
void BM_CalibratePsdBoxText(benchmark::State& state) {
    application();
    velmor::Layer layer = text_layer({{"velmor.text", words(300)},
                                      {"velmor.text.font", "DejaVu Sans"},
                                      {"velmor.text.size", "16"},
                                      {"velmor.text.flow", "box"},
                                      {"velmor.text.box_width", "300"},
                                      {"velmor.text.box_height", "300"},
                                      {"velmor.text.layout", "photoshop"}});
    // The inputs are read once, before the layer has pixels, and serve both the stored drawing and
    // the timed search.
    const std::optional<velmor::ui::LayerTextRenderInputs> inputs = velmor::ui::text_render_inputs_from_layer(layer);
    if (!inputs) {
        state.SkipWithError("the layer has no text");
        return;
    }
    // Overflow drawing is switched on in a copy, so the search below still gets the settings as
    // they were read from the layer.
    velmor::ui::TextToolSettings stored = inputs->settings;
    stored.draw_overflow = true;
    // The 0.8 here is what makes the stored box narrower; the search is called with the unchanged
    // inputs and has to find a scale for it.
    layer.set_pixels(velmor::ui::render_text_pixels_with_local_rect(stored, inputs->color, inputs->point_width,
                                                                    inputs->paragraph_runs, inputs->runs,
                                                                    std::nullopt, 0.8, QTransform(), 1.0)
                         .pixels);
    for (auto _ : state) {
        const std::optional<double> scale = velmor::ui::calibrated_box_text_metric_scale(
            layer, inputs->settings, inputs->color, inputs->point_width, inputs->paragraph_runs, inputs->runs,
            std::nullopt, 1.0);
        if (!scale) {
            state.SkipWithError("no width scale was found");
            break;
        }
        benchmark::DoNotOptimize(*scale);
    }
}
BENCHMARK(BM_CalibratePsdBoxText)->Unit(benchmark::kMillisecond);

}  // namespace
