// Opening a layered TIFF: a 4096 × 4096 RGB document of 50 RLE-compressed
// RGBA layers (1024 × 1024 each, spread over the canvas) written by
// ImageMagick (/usr/bin/convert) as a PSD, its layer and mask section then
// carried by python3-tifffile in tag 37724 of a TIFF (the tests' script),
// once with the blocks in the Motorola order of the PSD and once in Intel
// order ("MIB8" blocks, which the reader converts). Beside our reader of the TIFF: our reader of
// the PSD itself, and ImageMagick in process (MagickWand) reading the TIFF
// with its layers, every layer decoded, under resource limits that keep its
// pixel cache in memory. The ratio counters compare each entry's time per
// open with ours on the Motorola-order TIFF; compare the real times.
//
// The files are generated once and kept in $TMPDIR/velmor-bench-layered-tiff.

#include <benchmark/benchmark.h>

#include <wand/MagickWand.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "formats/psd/document_reader.h"
#include "formats/psd/layered_tiff.h"
#include "formats/psd/psd_layered_tiff_scripts.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLayers = 50;

constexpr const char* kGenerator = R"sh(set -e
out="$1"
args=()
for i in $(seq 0 49); do
  x=$(( (i % 8) * 384 + 16 )); y=$(( (i / 8) * 512 ))
  args+=( "(" mpr:tile -modulate 100,100,$(( (i * 37) % 200 )) -repage +${x}+${y} ")" )
done
/usr/bin/convert \
  "(" -size 1024x1024 -define gradient:angle=30 gradient:'#ff8000-#0040c0' \
      "(" -size 1024x1024 xc:black -fill white -draw 'ellipse 512,512 400,300 0,360' \
          -draw 'rectangle 100,800 900,950' ")" \
      -alpha off -compose CopyOpacity -composite \
      "(" -size 1024x200 xc:gray50 +noise Random ")" -geometry +0+100 -compose Over -composite \
      -write mpr:tile +delete ")" \
  "(" -size 4096x4096 xc:gray80 ")" \
  "${args[@]}" -type TrueColorAlpha -depth 8 -compress RLE "$out"
)sh";

fs::path work_folder() {
    const char* tmp = std::getenv("TMPDIR");
    fs::path folder = fs::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") / "velmor-bench-layered-tiff";
    fs::create_directories(folder);
    return folder;
}

void write_text(const fs::path& path, const char* text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

void run(const std::string& command, const char* what) {
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error(what);
    }
}

struct BenchFiles {
    fs::path psd;
    fs::path tiff;         // Motorola-order blocks
    fs::path intel_tiff;   // Intel-order blocks
};

const BenchFiles& bench_files() {
    static const BenchFiles files = [] {
        const fs::path folder = work_folder();
        BenchFiles made{folder / "layers50-4096.psd", folder / "layers50-4096.tif", folder / "layers50-4096-le.tif"};
        if (!fs::exists(made.psd)) {
            write_text(folder / "generate.sh", kGenerator);
            const fs::path partial = folder / "partial.psd";
            run("bash '" + (folder / "generate.sh").string() + "' '" + partial.string() + "'",
                "could not generate the benchmark PSD with ImageMagick");
            fs::rename(partial, made.psd);
        }
        write_text(folder / "wrap.py", velmor::psd::testing::kWriteLayeredTiff);
        for (const auto& [target, order] : {std::pair{made.tiff, ">"}, std::pair{made.intel_tiff, "le"}}) {
            if (!fs::exists(target)) {
                const fs::path partial = folder / "partial.tif";
                run("/usr/bin/python3 '" + (folder / "wrap.py").string() + "' '" + made.psd.string() + "' '" +
                        partial.string() + "' '" + order + "' zlib >/dev/null",
                    "could not wrap the benchmark PSD in a TIFF with tifffile");
                fs::rename(partial, target);
            }
        }
        return made;
    }();
    return files;
}

velmor::psd::ReadOptions open_options(std::vector<std::string>* notices) {
    velmor::psd::ReadOptions options;
    options.keep_native_colors = true;
    options.notices = notices;
    return options;
}

// Seconds per open of our reader on the Motorola-order TIFF, for the ratios.
double& tiff_seconds() {
    static double seconds = 0;
    return seconds;
}

template <typename Open>
void open_with_velmor(benchmark::State& state, const fs::path& file, Open open, bool reference) {
    std::size_t layers = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::vector<std::string> notices;
        const velmor::Document document = open(file, open_options(&notices));
        layers = document.layers().size();
        benchmark::DoNotOptimize(document.layers().data());
    }
    const double per_open =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / state.iterations();
    if (reference) {
        tiff_seconds() = per_open;
    } else if (tiff_seconds() > 0) {
        state.counters["ratio_to_tiff"] = per_open / tiff_seconds();
    }
    state.counters["layers"] = static_cast<double>(layers);
    state.counters["file_MiB"] = static_cast<double>(fs::file_size(file)) / (1 << 20);
}

velmor::Document read_tiff(const fs::path& file, velmor::psd::ReadOptions options) {
    return velmor::psd::read_layered_tiff_file(file, options);
}

velmor::Document read_psd(const fs::path& file, velmor::psd::ReadOptions options) {
    return velmor::psd::DocumentIo::read_file(file, options);
}

void BM_LayeredTiffOpen(benchmark::State& state) { open_with_velmor(state, bench_files().tiff, read_tiff, true); }
void BM_LayeredTiffOpenIntelOrder(benchmark::State& state) {
    open_with_velmor(state, bench_files().intel_tiff, read_tiff, false);
}
void BM_SamePsdOpen(benchmark::State& state) { open_with_velmor(state, bench_files().psd, read_psd, false); }

void BM_MagickWandReadLayeredTiff(benchmark::State& state) {
    const fs::path& file = bench_files().tiff;
    MagickWandGenesis();
    MagickSetResourceLimit(MemoryResource, 16ULL << 30);
    MagickSetResourceLimit(MapResource, 16ULL << 30);
    MagickSetResourceLimit(AreaResource, 16ULL << 30);
    MagickSetResourceLimit(DiskResource, 16ULL << 30);
    std::size_t images = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        MagickWand* wand = NewMagickWand();
        if (MagickReadImage(wand, file.c_str()) == MagickFalse) {
            DestroyMagickWand(wand);
            state.SkipWithError("ImageMagick could not read the layered TIFF");
            break;
        }
        images = MagickGetNumberImages(wand);
        DestroyMagickWand(wand);
    }
    const double per_open =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / state.iterations();
    MagickWandTerminus();
    if (tiff_seconds() > 0) {
        state.counters["ratio_to_tiff"] = per_open / tiff_seconds();
    }
    // The composite and one image per layer.
    state.counters["images"] = static_cast<double>(images);
}

BENCHMARK(BM_LayeredTiffOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LayeredTiffOpenIntelOrder)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_SamePsdOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_MagickWandReadLayeredTiff)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
