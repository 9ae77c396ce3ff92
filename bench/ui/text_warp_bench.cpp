// Warped text: a 200-character line at 100 px bent through each of the
// fifteen styles, one live-preview step of the Warp Text dialog (the layer
// put back and warped again), and opening a PSD of 200 type layers that
// arrive without pixels (read, then drawn from their text).

#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <QTransform>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_links.h"
#include "core/vector/text_warp.h"
#include "formats/psd/document_reader.h"
#include "ui/text/imported_psd_text.h"
#include "ui/text/text_layer_metadata.h"
#include "ui/text/text_warp_render.h"
#include "ui/text/warp_text_dialog.h"

namespace {

// Creates the Qt application on the first call, through the initialiser of a function-local
// static, so every later call returns at once. The pointer is never deleted and the object lives
// until the process ends. argc and argv are static too, because QGuiApplication keeps referring to
// them for its whole life.
void application() {
    static int argc = 1;
    static char name[] = "text_warp_bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        // Qt chooses its platform plugin while the application object is constructed, so the
        // variable has to be set before the next line. The last argument overwrites a value
        // already in the environment, which lets the benchmark run without a display.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

// Appends the 44-character sample until the text is long enough, then cuts it to the exact length.
// For 200 characters, five copies make 220 and the last 20 are dropped; for 0 the result is empty.
std::string words(std::size_t characters) {
    const std::string sample = "the quick brown fox jumps over the lazy dog ";
    std::string text;
    while (text.size() < characters) {
        text += sample;
    }
    return text.substr(0, characters);
}

// The layer carries its text, font and size only as metadata strings and is given no pixels here,
// so whatever is drawn has to come from the text. Both warp benchmarks start from this same layer.
velmor::Layer line_layer() {
    velmor::Layer layer(1, "text", velmor::LayerKind::text);
    layer.set_bounds({0, 0, 400, 120});
    layer.metadata() = {{"velmor.text", words(200)},
                        {"velmor.text.font", "Liberation Sans"},
                        {"velmor.text.size", "100"}};
    return layer;
}

void BM_WarpedLine200At100px(benchmark::State& state) {
    application();
    // The benchmark argument is used directly as an index into the style table, without a bounds
    // check, so the range registered below must stay within the table.
    const auto& [label, id] = velmor::ui::kWarpStyles[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(label);
    // Derived once, ahead of the timed loop, so the measured time is that of rendering the warped
    // text and not of reading the metadata.
    const std::optional<velmor::ui::LayerTextRenderInputs> inputs =
        velmor::ui::text_render_inputs_from_layer(line_layer());
    if (!inputs) {
        state.SkipWithError("the text has no render inputs");
        return;
    }
    // Bend and horizontal distortion are the same for each style, so a difference between two runs
    // comes from the style alone.
    velmor::TextWarp warp;
    warp.style = id;
    warp.bend = 50;
    warp.horizontal_distortion = 10;
    for (auto _ : state) {
        const std::optional<velmor::ui::PlacedTextPixels> bent =
            velmor::ui::render_warped_text_pixels_for_layer(*inputs, warp, QTransform::fromTranslate(20, 20), nullptr);
        if (!bent) {
            // SkipWithError only marks the run as failed and does not leave the loop, so the break
            // is needed before the empty optional would be read below.
            state.SkipWithError("nothing was rendered");
            break;
        }
        benchmark::DoNotOptimize(bent->pixels.width());
    }
}
// DenseRange includes both ends, so 0 to 14 gives fifteen runs, each labelled with its style's
// name.
BENCHMARK(BM_WarpedLine200At100px)->DenseRange(0, 14)->Unit(benchmark::kMillisecond);

// The preview's work for one slider value: the saved layer back, then warped.
void BM_WarpDialogPreviewStep(benchmark::State& state) {
    application();
    // The untouched copy that each pass starts from; only the second layer is ever changed.
    const velmor::Layer saved = line_layer();
    velmor::Layer layer = saved;
    velmor::TextWarp warp;
    warp.style = "warpArc";
    int bend = 0;
    for (auto _ : state) {
        // The warp is applied to the layer itself, so pixels, bounds and metadata are all put back
        // first. Without this, each pass would start from the previous pass's result. The
        // restoring is part of the timed step.
        layer.set_pixels(saved.pixels());
        layer.set_bounds(saved.bounds());
        layer.metadata() = saved.metadata();
        // Bend runs from 20 to 79 and then starts again: pass 0 uses 20, pass 59 uses 79 and pass
        // 60 uses 20. Two passes in a row therefore never ask for the same warp.
        warp.bend = 20 + (bend++ % 60);
        if (!velmor::ui::apply_text_warp_to_layer(layer, warp)) {
            state.SkipWithError("the warp was not applied");
            break;
        }
        benchmark::DoNotOptimize(layer.bounds().width);
    }
}
BENCHMARK(BM_WarpDialogPreviewStep)->Unit(benchmark::kMillisecond);

// text.psd (ag-psd) keeps its two type layers without pixels; its first one
// copied 200 times, spread down the canvas, and written as one file.
std::vector<std::uint8_t> raster_less_type_psd() {
    // The data folder is joined to the file name by literal concatenation, so the macro must
    // expand to a string literal and not to an expression.
    QFile file(QStringLiteral(VELMOR_BENCH_DATA_DIR "/psd/text.psd"));
    // An empty vector is this function's only failure signal here; the caller tests for it and
    // skips the benchmark.
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = file.readAll();
    // The span refers to the memory of the byte array without copying it, so the array has to stay
    // alive and unchanged during the read.
    velmor::Document source = velmor::psd::DocumentIo::read(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size()),
        velmor::psd::ReadOptions{});
    const velmor::Layer* type = nullptr;
    for (const velmor::Layer& layer : source.layers()) {
        // The loop runs on after a match, and the null test is what keeps the first text layer
        // rather than the last. The pointer refers into the source document, which must therefore
        // outlive the copying loop and keep its layers unchanged.
        if (velmor::ui::text_metadata_value(layer, "velmor.text") != nullptr && type == nullptr) {
            type = &layer;
        }
    }
    if (type == nullptr) {
        return {};
    }
    velmor::Document document(source.width(), source.height() * 100, source.format());
    for (int i = 0; i < 200; ++i) {
        velmor::Layer copy = velmor::clone_layer_with_fresh_ids(document, *type);
        copy.set_name("Type " + std::to_string(i));
        // Each copy is taken from the same source layer, so the offsets do not add up: copy 0
        // keeps its place, copy 1 sits 16 pixels lower and copy 199 sits 3184 pixels lower.
        velmor::Rect bounds = copy.bounds();
        bounds.y += 16 * i;
        copy.set_bounds(bounds);
        document.add_layer(std::move(copy));
    }
    return velmor::psd::DocumentIo::write_layered_rgb8(document, velmor::psd::WriteOptions{});
}

void BM_OpenPsdOf200RasterLessTypeLayers(benchmark::State& state) {
    application();
    const std::vector<std::uint8_t> bytes = raster_less_type_psd();
    if (bytes.empty()) {
        state.SkipWithError("the PSD could not be made");
        return;
    }
    for (auto _ : state) {
        // Declared inside the loop, so a pass covers parsing the bytes, finishing the text and
        // destroying the document.
        velmor::Document document = velmor::psd::DocumentIo::read(bytes, velmor::psd::ReadOptions{});
        velmor::ui::finish_read_document_text(document);
        benchmark::DoNotOptimize(document.layers().size());
    }
    // Every layer drawn from its text, not left as an empty placeholder.
    velmor::Document document = velmor::psd::DocumentIo::read(bytes, velmor::psd::ReadOptions{});
    const std::size_t count = document.layers().size();
    velmor::ui::finish_read_document_text(document);
    int drawn = 0;
    for (const velmor::Layer& layer : document.layers()) {
        const std::string* status = velmor::ui::text_metadata_value(layer, "velmor.text.raster_status");
        // The null test comes first, so a layer without the status entry counts as 0 instead of
        // being dereferenced. When the two counters below are equal, each layer reached the
        // expected status.
        drawn += status != nullptr && *status == "psd_raster_preview" ? 1 : 0;
    }
    state.counters["layers"] = static_cast<double>(count);
    state.counters["drawn"] = drawn;
}
BENCHMARK(BM_OpenPsdOf200RasterLessTypeLayers)->Unit(benchmark::kMillisecond);

}  // namespace
