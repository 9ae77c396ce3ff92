// Recognize Text from the window on an A4 page at 300 ppi (2480 x 3508, 40
// lines of text) with the system engine, beside the `tesseract` program on
// the same page and the engine alone in process: the command's own cost
// (source image, grouping, layers, undo) is the command less the engine.

#include <benchmark/benchmark.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_window.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "ui/book/ocr_choice.h"
#include "ui/render/image_conversion.h"
#include "ui/session/document_session.h"
#include "ui/window/ocr/recognition_worker.h"
#include "ui/window/ocr/text_recognition_commands.h"

namespace {

// Measures text recognition of one generated page in three ways: as an external program, as an
// engine called in process, and as the full window command. page() draws the page once and records
// whether that worked, and each benchmark tests this before it uses the file. The two in-process
// benchmarks load the same PNG, one as a bare image and the other as the Background layer of a
// document. As all three share the page and the engine name, their times can be subtracted from
// one another.
struct Page {
    std::filesystem::path folder;
    std::filesystem::path file;
    bool ok = false;
};

const Page& page() {
    static const Page made = [] {
        Page p;
        std::string pattern = (std::filesystem::temp_directory_path() / "velmor-recognize-bench-XXXXXX").string();
        // mkdtemp() replaces the six X characters in place, so it needs a writable string, and
        // afterwards pattern holds the real folder name. On failure the page is returned with ok
        // still false, and the benchmarks skip.
        if (mkdtemp(pattern.data()) == nullptr) {
            return p;
        }
        p.folder = pattern;
        p.file = p.folder / "page.png";
        std::string draw;
        for (int line = 0; line < 40; ++line) {
            draw += " -annotate +240+" + std::to_string(300 + line * 75) + " 'Line " + std::to_string(line + 1) +
                    " of the quick brown fox jumping over lazy dogs'";
        }
        const std::string command =
            "convert -size 2480x3508 xc:white -font /usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf "
            "-pointsize 42 -fill black" +
            draw + " -depth 8 '" + p.file.string() + "'";
        // Asks for the file as well as a zero exit status, so ok means there is a page to read.
        p.ok = std::system(command.c_str()) == 0 && std::filesystem::exists(p.file);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(page().folder, ignored);
        });
        return p;
    }();
    return made;
}

// Call it only once page().ok is known to be true, since it doesn't check whether the image
// loaded.
velmor::Document page_document() {
    const QImage image = QImage(QString::fromStdString(page().file.string())).convertToFormat(QImage::Format_RGBA8888);
    velmor::Document document(image.width(), image.height(), velmor::PixelFormat::rgba8());
    velmor::Layer layer(document.allocate_layer_id(), "Background", velmor::ui::pixels_from_image_rgba(image));
    // The bounds cover the whole canvas, so the layer lines up with the document pixel for pixel.
    layer.set_bounds(velmor::Rect{0, 0, image.width(), image.height()});
    document.add_layer(std::move(layer));
    return document;
}

void BM_TesseractProgramOnA4Page(benchmark::State& state) {
    if (!page().ok) {
        state.SkipWithError("ImageMagick could not write the page");
        return;
    }
    const std::string command = "tesseract '" + page().file.string() + "' stdout -l eng >/dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("tesseract failed");
            return;
        }
    }
}
// Wall-clock time is needed here because the work happens in a child process, whose CPU time is
// not counted for this one.
BENCHMARK(BM_TesseractProgramOnA4Page)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SystemEngineAloneOnA4Page(benchmark::State& state) {
    static velmor::bench::BenchWindow bench("recognize_text_command_bench");
    if (!page().ok) {
        state.SkipWithError("ImageMagick could not write the page");
        return;
    }
    const QImage image = QImage(QString::fromStdString(page().file.string())).convertToFormat(QImage::Format_RGBA8888);
    const velmor::ui::OcrChoice choice =
        velmor::ui::resolve_ocr_choice(QStringLiteral("tesseract"), QString(), nullptr);
    // Without an engine there is nothing to time, so the benchmark reports the reason and ends
    // before the loop.
    if (!choice.engine) {
        state.SkipWithError("no system engine");
        return;
    }
    std::size_t lines = 0;
    for (auto _ : state) {
        velmor::ocr::Cancel cancel;
        // Each run overwrites the count, so the counter shows the lines found in the last run. It
        // helps to tell a fast run from one that recognised little.
        lines = velmor::ui::recognize_on_worker(choice.engine, choice.language, image, cancel, [] {}).lines.size();
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_SystemEngineAloneOnA4Page)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole command: one recognition of the image into one layer per line,
// with its undo snapshot; the group is undone between runs, untimed.
void BM_RecognizeTextCommandOnA4Page(benchmark::State& state) {
    static velmor::bench::BenchWindow bench("recognize_text_command_bench");
    if (!page().ok) {
        state.SkipWithError("ImageMagick could not write the page");
        return;
    }
    velmor::ui::MainWindow& window = *bench.window;
    // The new session is activated, so window.session() in the loop refers to this page.
    window.add_document_session(page_document(), QStringLiteral("Page"), QString(), QString(),
                                velmor::ui::MainWindow::SessionActivation::activate, {});
    velmor::ui::RecognizeTextChoice choice;
    choice.engine_id = QStringLiteral("tesseract");
    choice.source = velmor::ui::OcrSource::image;
    choice.layer_mode = velmor::ui::OcrLayerMode::visible;
    choice.grouping = velmor::ui::OcrGrouping::lines;
    std::size_t layers = 0;
    for (auto _ : state) {
        velmor::ui::run_recognize_text_choice(window, choice);
        state.PauseTiming();
        const velmor::Document& document = window.session().document;
        // Two top-level layers are expected, Background and the inserted group. Any other number
        // means the command did not do its work, and the time would be meaningless.
        if (document.layers().size() != 2) {
            state.SkipWithError("no group was inserted");
            return;
        }
        // The group is the last top-level layer and has one child per text line. The count has to
        // be read before the undo below takes the group away.
        layers = document.layers().back().children().size();
        // Returns the document to its single layer. Without it the second run would end with three
        // layers and fail the check above.
        window.undo();
        state.ResumeTiming();
    }
    state.counters["text_layers"] = static_cast<double>(layers);
}
BENCHMARK(BM_RecognizeTextCommandOnA4Page)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

