// Opening a 4096 × 4096 Krita document of 20 paint layers, its tiles decoded
// on one and on all worker threads, beside our OpenRaster open of the same
// document exported by Krita as .ora (by our OpenRaster writer where Krita is
// not installed), in one run; each open's peak memory is measured in a child
// process and reported against the read's pixel budget.

#include "core/process/worker_threads.h"
#include "formats/kra/kra_reader.h"
#include "formats/kra/kra_test_support.h"
#include "formats/ora/ora_codec.h"

#include "forked_peak.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

namespace kf = velmor::test::kra_files;

// Builds a Krita archive in memory, derives an OpenRaster file from it, and times our readers on
// both. layer_tiles makes the pixels, krita_file packs them with the layer list, and
// openraster_file converts the result through Krita or our own reader and writer. Both files are
// made once, on first use and ahead of the timing loops. After its loop each benchmark opens its
// file once more through report_peak for the memory figures.
constexpr int kCanvas = 4096;
constexpr int kLayers = 20;
constexpr int kLayerSide = 1024;  // as the OpenRaster benchmark: 20 full layers would hold 1.3 GiB
// kLayerSide has to stay a multiple of this, since the tile loops divide by it; 1024 / 64 gives 16
// by 16, or 256 tiles a layer.
constexpr int kTile = 64;

// One layer's tiles: gradients with some noise, stored planar as Krita does.
std::vector<std::uint8_t> layer_tiles(std::uint32_t seed) {
    // Seeding with the layer's number makes the noise differ between layers yet repeat from run to
    // run.
    std::mt19937 random(seed);
    std::vector<kf::Tile> tiles;
    for (int ty = 0; ty < kLayerSide / kTile; ++ty) {
        for (int tx = 0; tx < kLayerSide / kTile; ++tx) {
            std::vector<std::uint8_t> interleaved(kTile * kTile * 4);
            std::uint8_t* p = interleaved.data();
            for (int y = 0; y < kTile; ++y) {
                for (int x = 0; x < kTile; ++x, p += 4) {
                    const auto noise = static_cast<int>(random() % 8);
                    const int gx = tx * kTile + x;
                    const int gy = ty * kTile + y;
                    // The sum wraps at 256: gx = 255, gy = 0 and seed 19 give 274, stored as 18.
                    p[0] = static_cast<std::uint8_t>(((gx ^ gy) + seed) & 255);
                    p[1] = static_cast<std::uint8_t>((gy + noise) & 255);
                    p[2] = static_cast<std::uint8_t>((gx + noise) & 255);
                    // The left 128 columns are transparent, which is exactly the first two tile
                    // columns.
                    p[3] = static_cast<std::uint8_t>(gx < kLayerSide / 8 ? 0 : 255);
                }
            }
            // Tile positions are pixel offsets within the layer, not tile indices: tx = 3 is
            // written as "192".
            tiles.push_back(kf::Tile{std::to_string(tx * kTile), std::to_string(ty * kTile), "LZF",
                                     kf::raw_payload(interleaved, 4), std::nullopt});
        }
    }
    return kf::tile_stream(kf::header(4, static_cast<int>(tiles.size())), tiles);
}

const std::vector<std::uint8_t>& krita_file() {
    static const std::vector<std::uint8_t> bytes = [] {
        kf::Archive archive;
        std::string layers;
        // Counts down, so layer 19 comes first in the layer list and layer 0 last.
        for (int i = kLayers - 1; i >= 0; --i) {
            const std::string file = "layer" + std::to_string(i);
            // The remainder by 3072 keeps a whole layer inside the canvas. Layer 19 gets x = 2983
            // and y = 5909 % 3072 = 2837, so it ends at 4007 and 3861.
            const int x = (i * 157) % (kCanvas - kLayerSide);
            const int y = (i * 311) % (kCanvas - kLayerSide);
            layers += kf::paint_layer("Layer " + std::to_string(i), file,
                                      "x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"");
            // The entry name must use the same file string as the paint_layer element above, which
            // is how the two are tied together.
            archive.add("Image/layers/" + file, layer_tiles(static_cast<std::uint32_t>(i)));
        }
        archive.maindoc = kf::maindoc(kCanvas, kCanvas, layers);
        return archive.build();
    }();
    return bytes;
}

// Single quotes keep a path with spaces as one shell argument.
std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Set while openraster_file builds its bytes, so it means something only after that function has
// run.
bool exported_by_krita = false;

// Krita's own export of the document when Krita is installed, else ours.
const std::vector<std::uint8_t>& openraster_file() {
    static const std::vector<std::uint8_t> bytes = [] {
        // The process id keeps benchmarks running at the same time out of each other's folder.
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("velmor-krita-open-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        {
            // The enclosing block closes the stream, so the file is flushed before Krita is
            // started on it.
            std::ofstream out(folder / "big.kra", std::ios::binary);
            out.write(reinterpret_cast<const char*>(krita_file().data()),
                      static_cast<std::streamsize>(krita_file().size()));
        }
        // HOME points into the scratch folder, which keeps the user's own Krita settings out of
        // the export, and xvfb-run supplies a display where there is none.
        const std::string command = "HOME=" + quoted(folder) + " xvfb-run -a krita " + quoted(folder / "big.kra") +
                                    " --export --export-filename " + quoted(folder / "big.ora") + " >/dev/null 2>&1";
        std::vector<std::uint8_t> exported;
        if (std::system("command -v krita >/dev/null 2>&1") == 0 && std::system(command.c_str()) == 0) {
            std::ifstream in(folder / "big.ora", std::ios::binary);
            // If Krita left no output file, the stream yields nothing and the vector stays empty,
            // which leads to the fallback below.
            exported.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        std::error_code ignored;
        // The export is already in memory here; the error_code overload keeps a failed clean-up
        // from throwing.
        std::filesystem::remove_all(folder, ignored);
        if (!exported.empty()) {
            exported_by_krita = true;
            return exported;
        }
        const velmor::Document document = velmor::kra::DocumentIo::read(krita_file(), nullptr, {}, {}, nullptr);
        return velmor::ora::DocumentIo::write(document, nullptr);
    }();
    return bytes;
}

// The open runs in a child process, so its result has to come back through the double it is given;
// a captured variable would change only in the child.
void report_peak(benchmark::State& state, const std::function<bool(double&)>& open) {
    const velmor::bench::ForkedPeak peak = velmor::bench::forked_peak(open);
    if (!peak.ok) {
        state.SkipWithError("the open failed");
        return;
    }
    // Subtracting the starting figure leaves out what was already held before the open, such as
    // the file's bytes: a start of 300 and a peak of 700 report 400.
    state.counters["peak_MiB"] = peak.peak_mib - peak.start_mib;
    state.counters["layers"] = peak.value;
    // Four bytes a pixel of the budget a read may decode.
    state.counters["budget_MiB"] = static_cast<double>(velmor::kra::kMaxDecodedPixels) * 4.0 / (1 << 20);
}

void BM_KritaOpen(benchmark::State& state) {
    const std::vector<std::uint8_t>& bytes = krita_file();
    const int threads = static_cast<int>(state.range(0));
    // The budget scope sits inside the lambda, so the timed opens and the one measured for memory
    // run under the same thread limit.
    const auto open = [&] {
        // A budget of 1 keeps the tile decoders and the conversion bands on one thread.
        const velmor::BlockingFanoutBudgetScope budget(threads == 1 ? 1 : -1);
        return velmor::kra::DocumentIo::read(bytes, nullptr, {}, {}, nullptr);
    };
    for (auto _ : state) {
        benchmark::DoNotOptimize(open());
    }
    state.counters["threads"] = threads == 1 ? 1 : velmor::hardware_worker_threads();
    state.counters["file_MiB"] = static_cast<double>(bytes.size()) / (1 << 20);
    report_peak(state, [&](double& layers) {
        layers = static_cast<double>(open().layers().size());
        return true;
    });
}
// Argument 1 means one thread and 0 means all worker threads.
BENCHMARK(BM_KritaOpen)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_OpenRasterOpenOfTheSameDocument(benchmark::State& state) {
    // This call has to precede the by_krita counter below, because it may set the flag.
    const std::vector<std::uint8_t>& bytes = openraster_file();
    for (auto _ : state) {
        benchmark::DoNotOptimize(velmor::ora::DocumentIo::read(bytes, nullptr));
    }
    state.counters["file_MiB"] = static_cast<double>(bytes.size()) / (1 << 20);
    state.counters["by_krita"] = exported_by_krita ? 1 : 0;
    report_peak(state, [&](double& layers) {
        layers = static_cast<double>(velmor::ora::DocumentIo::read(bytes, nullptr).layers().size());
        return true;
    });
}
BENCHMARK(BM_OpenRasterOpenOfTheSameDocument)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
