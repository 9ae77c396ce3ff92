// Opening a 4096 × 4096 PSD of 20 RGBA layers stored with RLE, written by
// ImageMagick (/usr/bin/convert), with the open command's read options, on
// all worker threads and on one ("VELMOR_RENDER_SINGLE_THREADED"). Beside it
// the same file read by ImageMagick itself, every layer decoded
// ("/usr/bin/convert file.psd null:" run as a child process and timed from
// start to exit), under a resource policy that keeps its pixel cache in
// memory. One entry opens the file in a forked child and reports its peak
// resident memory (VmHWM) above what it held before the open, against the
// decoded size of the document.
//
// The file is generated once and kept in $TMPDIR/velmor-bench-psd.

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/process/worker_threads.h"
#include "forked_peak.h"
#include "formats/psd/document_reader.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kGenerator = R"sh(set -e
out="$1"
args=()
for i in $(seq 0 19); do
  dx=$(( (i * 211) % 4096 )); dy=$(( (i * 353) % 4096 ))
  args+=( "(" mpr:base -roll +${dx}+${dy} -modulate 100,100,$(( (i * 17) % 200 )) ")" )
done
/usr/bin/convert \
  "(" -size 4096x4096 -define gradient:angle=30 gradient:'#ff8000-#0040c0' \
      "(" -size 4096x4096 xc:black -fill white -draw 'ellipse 2048,2048 1500,1100 0,360' \
          -draw 'rectangle 200,3000 3900,3800' ")" \
      -alpha off -compose CopyOpacity -composite \
      "(" -size 4096x800 xc:gray50 +noise Random ")" -geometry +0+400 -compose Over -composite \
      -write mpr:base +delete ")" \
  "(" mpr:base -background white -flatten ")" \
  "${args[@]}" -type TrueColorAlpha -depth 8 -compress RLE "$out"
)sh";

// ImageMagick's default policy caps its pixel cache far below 20 such layers.
constexpr const char* kPolicy = R"(<policymap>
  <policy domain="resource" name="memory" value="16GiB"/>
  <policy domain="resource" name="map" value="16GiB"/>
  <policy domain="resource" name="area" value="16GP"/>
  <policy domain="resource" name="disk" value="16GiB"/>
</policymap>
)";

fs::path work_folder() {
    const char* tmp = std::getenv("TMPDIR");
    fs::path folder = fs::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") / "velmor-bench-psd";
    fs::create_directories(folder);
    return folder;
}

void write_text(const fs::path& path, const char* text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

const fs::path& bench_file() {
    static const fs::path path = [] {
        const fs::path folder = work_folder();
        write_text(folder / "policy.xml", kPolicy);
        const fs::path file = folder / "layers20-4096-rle.psd";
        if (!fs::exists(file)) {
            write_text(folder / "generate.sh", kGenerator);
            const fs::path partial = folder / "layers20-4096-rle.partial.psd";
            const std::string command = "MAGICK_CONFIGURE_PATH='" + folder.string() + "' bash '" +
                                        (folder / "generate.sh").string() + "' '" + partial.string() + "'";
            if (std::system(command.c_str()) != 0) {
                throw std::runtime_error("could not generate the benchmark PSD with ImageMagick");
            }
            fs::rename(partial, file);
        }
        return file;
    }();
    return path;
}

velmor::psd::ReadOptions open_command_options(std::vector<std::string>* notices) {
    velmor::psd::ReadOptions options;
    options.keep_native_colors = true;
    options.prefer_composite = false;
    options.keep_composite = true;
    options.notices = notices;
    return options;
}

std::size_t layer_bytes(const velmor::Layer& layer) {
    std::size_t bytes = layer.pixels().byte_size();
    if (layer.mask()) {
        bytes += layer.mask()->pixels.byte_size();
    }
    if (layer.psd_native_colors()) {
        for (const auto& plane : layer.psd_native_colors()->planes) {
            bytes += plane.size();
        }
    }
    for (const velmor::Layer& child : layer.children()) {
        bytes += layer_bytes(child);
    }
    return bytes;
}

// Every pixel the document holds: layers, masks, kept native planes, the
// saved composite and the saved channels.
std::size_t decoded_bytes(const velmor::Document& document) {
    std::size_t bytes = 0;
    for (const velmor::Layer& layer : document.layers()) {
        bytes += layer_bytes(layer);
    }
    if (document.metadata().flat_composite) {
        bytes += document.metadata().flat_composite->byte_size();
    }
    for (const velmor::DocumentChannel& channel : document.channels()) {
        bytes += channel.pixels().byte_size();
    }
    return bytes;
}

void open_with_velmor(benchmark::State& state, bool single_threaded) {
    const fs::path& file = bench_file();
    if (single_threaded) {
        setenv("VELMOR_RENDER_SINGLE_THREADED", "1", 1);
    } else {
        unsetenv("VELMOR_RENDER_SINGLE_THREADED");
    }
    std::size_t layers = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::vector<std::string> notices;
        const velmor::Document document = velmor::psd::DocumentIo::read_file(file, open_command_options(&notices));
        layers = document.layers().size();
        bytes = decoded_bytes(document);
        benchmark::DoNotOptimize(document.layers().data());
    }
    unsetenv("VELMOR_RENDER_SINGLE_THREADED");
    state.counters["threads"] = single_threaded ? 1 : velmor::hardware_worker_threads();
    state.counters["layers"] = static_cast<double>(layers);
    state.counters["decoded_MiB"] = static_cast<double>(bytes) / (1 << 20);
    state.counters["file_MiB"] = static_cast<double>(fs::file_size(file)) / (1 << 20);
}

void BM_PsdOpenAllThreads(benchmark::State& state) { open_with_velmor(state, false); }
void BM_PsdOpenSingleThread(benchmark::State& state) { open_with_velmor(state, true); }

void BM_ImageMagickReadAllLayers(benchmark::State& state) {
    const fs::path& file = bench_file();
    const std::string command = "MAGICK_CONFIGURE_PATH='" + work_folder().string() + "' /usr/bin/convert '" +
                                file.string() + "' null:";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int status = std::system(command.c_str());
        const auto end = std::chrono::steady_clock::now();
        if (status != 0) {
            state.SkipWithError("ImageMagick could not read the file");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

// The open in a forked child, so that nothing the benchmark process already
// touched or freed counts; the child reports its peak above its resident
// size before the open, on all worker threads.
void BM_PsdOpenPeakMemory(benchmark::State& state) {
    const fs::path& file = bench_file();
    double peak_mib = 0;
    double decoded_mib = 0;
    for (auto _ : state) {
        const velmor::bench::ForkedPeak child = velmor::bench::forked_peak([&](double& decoded) {
            const velmor::Document document = velmor::psd::DocumentIo::read_file(file, open_command_options(nullptr));
            decoded = static_cast<double>(decoded_bytes(document)) / (1 << 20);
            return true;
        });
        if (!child.ok || child.value == 0) {
            state.SkipWithError("the child could not open the file");
            break;
        }
        peak_mib = child.peak_mib - child.start_mib;
        decoded_mib = child.value;
    }
    state.counters["peak_MiB"] = peak_mib;
    state.counters["decoded_MiB"] = decoded_mib;
    state.counters["peak_per_decoded"] = decoded_mib > 0 ? peak_mib / decoded_mib : 0;
}

// The memory entry runs first: a child forked after the process's worker
// pool has started would inherit the pool without its threads.
BENCHMARK(BM_PsdOpenPeakMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PsdOpenAllThreads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PsdOpenSingleThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ImageMagickReadAllLayers)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

}  // namespace
