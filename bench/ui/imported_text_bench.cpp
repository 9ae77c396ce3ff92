// Text that other programs' files bring: each pass over a document of 500
// marked text layers (SVG, Affinity, GIMP outlines, PDF runs), the PDF fit of
// one 200-character line, and the SVG pass beside rsvg-convert drawing the
// same 500 lines of SVG text in the same run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <optional>
#include <unistd.h>
#include <string>
#include <vector>

#include "bench_application.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "formats/svg/svg_reader.h"
#include "ui/text/imported_pdf_text.h"
#include "ui/text/imported_text_layers.h"
#include "ui/text/text_layer_metadata.h"

namespace {

// Times how text marked by a file import becomes drawn layers. Three benchmarks build a document
// of kLayers text layers whose metadata carries the marks for one pass, and run_pass hands that
// pass a fresh copy in each iteration. Two others take a single line without the pass: measuring
// it gives the character starts, and altered copies of those become the targets of the fit. The
// SVG benchmark writes a real file, so that the reader and rsvg-convert work from the same text.
constexpr int kLayers = 500;

std::string words(std::size_t characters) {
    const std::string sample = "the quick brown fox jumps over the lazy dog ";
    std::string text;
    // Asked for 200 characters, the loop stops after five copies of the 44-character sample, at
    // 220, and the cut below leaves exactly 200, ending in "jump" and not in a space.
    while (text.size() < characters) {
        text += sample;
    }
    return text.substr(0, characters);
}

// The common base of the benchmark layers: text, font and size, without any pending mark. The
// callers add what their pass looks for.
velmor::Layer text_layer(std::uint64_t id, int i) {
    velmor::Layer layer(id, "text " + std::to_string(i), velmor::LayerKind::text);
    auto& m = layer.metadata();
    m["velmor.text"] = "Line " + std::to_string(i) + " of imported text";
    m["velmor.text.font"] = "Liberation Sans";
    m["velmor.text.size"] = "18";
    return layer;
}

velmor::Document marked_document(const std::function<void(velmor::Layer&, int)>& mark) {
    velmor::Document document(1200, 12000, velmor::PixelFormat::rgba8());
    for (int i = 0; i < kLayers; ++i) {
        velmor::Layer layer = text_layer(document.allocate_layer_id(), i);
        // The mark runs once text and font are set, so it can build on them, as BM_PdfTextPass
        // does when it spaces out the characters of the text.
        mark(layer, i);
        document.add_layer(std::move(layer));
    }
    return document;
}

void run_pass(benchmark::State& state, const velmor::Document& marked,
              const std::function<void(velmor::Document&)>& pass) {
    // Qt's font and text drawing needs an application object, so this has to come before the first
    // pass.
    velmor::bench::offscreen_application("imported_text_bench");
    for (auto _ : state) {
        // A pass works on the document in place. Each iteration therefore starts from an
        // unrendered copy, made while the clock is stopped.
        state.PauseTiming();
        velmor::Document document = marked;
        state.ResumeTiming();
        pass(document);
        benchmark::DoNotOptimize(document.layers().back().pixels().width());
    }
    // A rate counter is divided by the elapsed time, so the total number of layers becomes layers
    // per second: 10 iterations in 2 seconds give 5000 / 2 = 2500.
    state.counters["layers_per_s"] =
        benchmark::Counter(static_cast<double>(kLayers) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

void BM_AfTextPass(benchmark::State& state) {
    const velmor::Document marked = marked_document([](velmor::Layer& layer, int i) {
        auto& m = layer.metadata();
        m["velmor.af.pending_text_render"] = "1";
        m["velmor.af.text_frame"] = "20 " + std::to_string(i * 22) + " 600 0";
        m["velmor.af.text_ascent"] = "16";
        // Alignment runs through 0, 1 and 2 while every odd layer also gets a transform, so any
        // six layers in a row hold each alignment once with and once without it.
        m["velmor.af.text_align"] = std::to_string(i % 3);
        if (i % 2 == 1) {
            // 0.96 and 0.26 are close to the cosine and sine of 15 degrees, so this is a turn and
            // not just a shift.
            m["velmor.af.text_xfrm"] = "0.96 -0.26 40 0.26 0.96 10";
        }
    });
    run_pass(state, marked, [](velmor::Document& d) { velmor::ui::render_pending_af_text_layers(d); });
}
BENCHMARK(BM_AfTextPass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_XcfOutlinePass(benchmark::State& state) {
    const velmor::Document marked = marked_document([](velmor::Layer& layer, int i) {
        // The bounds give a position with a size of only one pixel. Layers are 22 apart, so the
        // last, i = 499, sits at 10978, inside the document's height of 12000.
        layer.set_bounds(velmor::Rect{20, i * 22, 1, 1});
        layer.metadata()["velmor.xcf.pending_outline"] = "outside 2 #ff0000 1 fill";
    });
    run_pass(state, marked, [](velmor::Document& d) { velmor::ui::render_pending_xcf_text_layers(d); });
}
BENCHMARK(BM_XcfOutlinePass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PdfTextPass(benchmark::State& state) {
    const velmor::Document marked = marked_document([](velmor::Layer& layer, int i) {
        auto& m = layer.metadata();
        const std::string text = m["velmor.text"];
        m["velmor.pdf.pending_text_render"] = "1";
        // The scale of 18 matches the font size, and its y part is negative because PDF text space
        // points up while document rows count down. For i = 2 the origin is 20, 64.
        m["velmor.pdf.text_xfrm"] = "18 0 0 -18 20 " + std::to_string(20 + i * 22);
        std::string starts;
        for (std::size_t c = 0; c < text.size(); ++c) {
            starts += (c == 0 ? "" : " ") + std::to_string(c * 9.5);
        }
        m["velmor.pdf.text_character_starts"] = starts;
        m["velmor.pdf.text_intended_width"] = std::to_string(text.size() * 9.5);
    });
    run_pass(state, marked, [](velmor::Document& d) { velmor::ui::render_pending_pdf_text_layers(d); });
}
BENCHMARK(BM_PdfTextPass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PdfFitOf200Characters(benchmark::State& state) {
    velmor::bench::offscreen_application("imported_text_bench");
    velmor::Layer layer = text_layer(1, 0);
    const QString text = QString::fromStdString(words(200));
    layer.metadata()["velmor.text"] = text.toStdString();
    const std::optional<velmor::ui::LayerTextRenderInputs> inputs = velmor::ui::text_render_inputs_from_layer(layer);
    const std::optional<velmor::ui::PdfTextLineMeasure> measure = velmor::ui::measure_pdf_text_line(*inputs);
    // 200 characters give 201 positions, one before each character and one at the end of the line.
    // Any other count would mean the fit is timed on a different line.
    if (!measure || measure->character_starts.size() != 201) {
        throw std::runtime_error("the benchmark line did not measure");
    }
    std::vector<double> targets = measure->character_starts;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        // A stretch of 3 percent plus a jump of 4 from index 101 on, which one even spacing cannot
        // match: a start at 100 would become 103 before the jump and 107 after it.
        targets[i] = targets[i] * 1.03 + (i > 100 ? 4.0 : 0.0);
    }
    for (auto _ : state) {
        // Fitting a copy lets each iteration begin with the unfitted layer; the cost of the copy
        // is part of the time.
        velmor::Layer copy = layer;
        benchmark::DoNotOptimize(
            velmor::ui::fit_pdf_text_to_character_starts(copy, text, measure->character_starts, targets));
    }
}
BENCHMARK(BM_PdfFitOf200Characters)->Unit(benchmark::kMicrosecond);

// Measure and fit together, as the pass runs them for each run of text.
void BM_PdfMeasureAndFitOf200Characters(benchmark::State& state) {
    velmor::bench::offscreen_application("imported_text_bench");
    velmor::Layer layer = text_layer(1, 0);
    const QString text = QString::fromStdString(words(200));
    layer.metadata()["velmor.text"] = text.toStdString();
    // The inputs are gathered once, outside the loop, so the time covers only measuring, making
    // the targets, copying the layer and fitting.
    const std::optional<velmor::ui::LayerTextRenderInputs> inputs = velmor::ui::text_render_inputs_from_layer(layer);
    for (auto _ : state) {
        const std::optional<velmor::ui::PdfTextLineMeasure> measure = velmor::ui::measure_pdf_text_line(*inputs);
        std::vector<double> targets = measure->character_starts;
        for (double& t : targets) {
            // An even stretch without the jump used in BM_PdfFitOf200Characters, so the difference
            // between the two times is not purely the cost of measuring.
            t *= 1.03;
        }
        velmor::Layer copy = layer;
        benchmark::DoNotOptimize(
            velmor::ui::fit_pdf_text_to_character_starts(copy, text, measure->character_starts, targets));
    }
}
BENCHMARK(BM_PdfMeasureAndFitOf200Characters)->Unit(benchmark::kMicrosecond);

// The SVG file is read and its text drawn; rsvg-convert reads the same file
// and draws it into a PNG.
void BM_SvgTextBesideRsvg(benchmark::State& state) {
    velmor::bench::offscreen_application("imported_text_bench");
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("velmor-imported-text-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path svg = folder / "lines.svg";
    {
        // The stream lives in its own block so that it is closed, and the text flushed, before the
        // file is read back.
        std::ofstream out(svg);
        out << "<svg xmlns='http://www.w3.org/2000/svg' width='1200' height='12000'>";
        const char* anchors[] = {"start", "middle", "end"};
        for (int i = 0; i < kLayers; ++i) {
            // x = 600 is the middle of the page, so the three anchors put the text to the right of
            // it, across it and to the left of it.
            out << "<text x='600' y='" << (20 + i * 22) << "' font-family='Liberation Sans' font-size='18' "
                << "text-anchor='" << anchors[i % 3] << "'>Line " << i << " of imported text</text>";
        }
        out << "</svg>";
    }
    std::ifstream in(svg, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration. Loading happens
    // before the loop, so our time starts at parsing, while rsvg-convert's includes process start,
    // file reading and PNG writing.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    double ours_ms = 0;
    double pass_ms = 0;
    double rsvg_ms = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        velmor::Document document = velmor::svg::DocumentIo::read(bytes, nullptr);
        const auto read = std::chrono::steady_clock::now();
        velmor::ui::render_pending_svg_text_layers(document);
        const auto drawn = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(document.layers().size());
        const std::string command = "rsvg-convert -o '" + (folder / "lines.png").string() + "' '" + svg.string() +
                                    "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            throw std::runtime_error("rsvg-convert failed");
        }
        const auto rsvg = std::chrono::steady_clock::now();
        // With start at 0, read at 4, drawn at 10 and rsvg at 30 ms, ours grows by 10, the pass by
        // 6 and rsvg by 20, a ratio of 0.5. The benchmark's own time spans both programs, so the
        // counters are what tell them apart.
        ours_ms += std::chrono::duration<double, std::milli>(drawn - start).count();
        pass_ms += std::chrono::duration<double, std::milli>(drawn - read).count();
        rsvg_ms += std::chrono::duration<double, std::milli>(rsvg - drawn).count();
    }
    std::filesystem::remove_all(folder);
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours_ms / iterations;
    state.counters["svg_pass_ms"] = pass_ms / iterations;
    state.counters["rsvg_convert_ms"] = rsvg_ms / iterations;
    state.counters["ratio_to_rsvg"] = rsvg_ms > 0 ? ours_ms / rsvg_ms : 0;
}
BENCHMARK(BM_SvgTextBesideRsvg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
