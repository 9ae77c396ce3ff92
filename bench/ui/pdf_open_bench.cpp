// An A4 page of 10,000 paths, 2,000 words and 20 images drawn at 300 ppi,
// read as layers and its image layers drawn by the open road's image pass,
// beside pdftoppm -r 300 of the same page in the same run: time, peak memory
// and the image pass's share. (A PDF does not open through app.open in this
// build, so the page is read and drawn through the same calls the open road
// makes after its loader.)

#include "bench_window.h"
#include "formats/pdf/pdf_page_reader.h"
#include "formats/pdf_bench_pages.h"
#include "ui/window/pdf/pdf_page_image_layers.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kImages = 20;

struct OpenPageFixture {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("velmor-pdf-open-bench-" + std::to_string(getpid()));
    std::filesystem::path path = folder / "page.pdf";
    std::vector<std::uint8_t> bytes;

    OpenPageFixture() {
        std::filesystem::create_directories(folder);
        const std::string text = velmor::bench::layered_page_file(kImages);
        bytes.assign(text.begin(), text.end());
        std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    ~OpenPageFixture() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

void BM_PdfPageOpenBesidePoppler(benchmark::State& state) {
    static velmor::bench::BenchWindow window("pdf_open_bench");
    static const OpenPageFixture input;
    double read_ms = 0;
    double images_ms = 0;
    double poppler_ms = 0;
    double peak = 0;
    for (auto _ : state) {
        velmor::bench::reset_peak_resident();
        const double before = velmor::bench::peak_resident_kib();
        const auto start = std::chrono::steady_clock::now();
        {
            velmor::pdf::VectorReadOptions options;
            options.scale = 300.0 / 72;
            velmor::pdf::VectorReadResult result = velmor::pdf::read_page_as_vectors(input.bytes, options);
            if (result.image_layers != kImages) {
                throw std::runtime_error("the benchmark page did not give its image layers");
            }
            const auto read = std::chrono::steady_clock::now();
            velmor::ui::render_pending_pdf_image_layers(*window.window, result.document);
            const auto drawn = std::chrono::steady_clock::now();
            read_ms += std::chrono::duration<double, std::milli>(read - start).count();
            images_ms += std::chrono::duration<double, std::milli>(drawn - read).count();
        }
        peak = std::max(peak, velmor::bench::peak_resident_kib() - before);
        const auto poppler_start = std::chrono::steady_clock::now();
        const std::string command = "pdftoppm -r 300 -png '" + input.path.string() + "' '" +
                                    (input.folder / "page").string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            throw std::runtime_error("pdftoppm failed");
        }
        poppler_ms +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - poppler_start).count();
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = (read_ms + images_ms) / iterations;
    state.counters["image_pass_ms"] = images_ms / iterations;
    state.counters["image_pass_share"] = read_ms + images_ms > 0 ? images_ms / (read_ms + images_ms) : 0;
    state.counters["pdftoppm_300_ms"] = poppler_ms / iterations;
    state.counters["ratio_to_pdftoppm"] = poppler_ms > 0 ? (read_ms + images_ms) / poppler_ms : 0;
    state.counters["peak_MiB"] = peak / 1024;
}
BENCHMARK(BM_PdfPageOpenBesidePoppler)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
