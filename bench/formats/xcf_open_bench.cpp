// Opening a 4096 × 4096 GIMP file of 20 layers written by GIMP 2.10: our
// reader (its tiles on worker threads) beside ImageMagick's XCF coder in
// process (MagickWand reading the same bytes). The file is made once with
// GIMP's batch mode into the temporary folder; without GIMP the benchmark
// says so instead of running.

#include "formats/xcf/xcf_reader.h"

#include <benchmark/benchmark.h>

#include <wand/MagickWand.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::filesystem::path kFile = std::filesystem::temp_directory_path() / "velmor-xcf-bench-4096x4096x20.xcf";

// Plasma on the bottom layer, then 19 copies at other offsets and opacities.
// The legacy Normal mode lets GIMP write the oldest version of the format
// (4-byte pointers), the only one ImageMagick's coder reads.
constexpr const char* kScript = R"((let* ((image (car (gimp-image-new 4096 4096 RGB)))
       (base (car (gimp-layer-new image 4096 4096 RGBA-IMAGE "Layer 0" 100 LAYER-MODE-NORMAL-LEGACY))))
  (gimp-image-insert-layer image base 0 0)
  (plug-in-plasma RUN-NONINTERACTIVE image base 7 2.5)
  (let loop ((i 1))
    (when (< i 20)
      (let ((copy (car (gimp-layer-copy base TRUE))))
        (gimp-image-insert-layer image copy 0 0)
        (gimp-item-set-name copy (string-append "Layer " (number->string i)))
        (gimp-layer-set-offsets copy (* i 16) (* i 8))
        (gimp-layer-set-opacity copy (- 100 (* i 3))))
      (loop (+ i 1))))
  (gimp-xcf-save 0 image base "%1" "%1")
  (gimp-quit 0)))";

const Bytes* file_bytes() {
    static const Bytes bytes = [] {
        if (!std::filesystem::exists(kFile)) {
            std::string script = kScript;
            for (std::size_t at; (at = script.find("%1")) != std::string::npos;) {
                script.replace(at, 2, kFile.string());
            }
            const std::filesystem::path scm = kFile.string() + ".scm";
            std::ofstream(scm) << script;
            const std::string command = "gimp -i -d -f -b - < '" + scm.string() + "' > /dev/null 2>&1";
            if (std::system(command.c_str()) != 0) {
                std::filesystem::remove(kFile);
            }
        }
        std::ifstream in(kFile, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }();
    return bytes.empty() ? nullptr : &bytes;
}

void BM_VelmorOpensGimpFile(benchmark::State& state) {
    const Bytes* bytes = file_bytes();
    if (bytes == nullptr) {
        state.SkipWithError("GIMP could not write the benchmark file");
        return;
    }
    for (auto _ : state) {
        velmor::Document document = velmor::xcf::DocumentIo::read(*bytes, nullptr);
        benchmark::DoNotOptimize(document.layers().data());
    }
    state.counters["file_MiB"] = static_cast<double>(bytes->size()) / 1048576.0;
}

void BM_ImageMagickOpensGimpFile(benchmark::State& state) {
    const Bytes* bytes = file_bytes();
    if (bytes == nullptr) {
        state.SkipWithError("GIMP could not write the benchmark file");
        return;
    }
    // Debian's policy caps ImageMagick's pixel cache far below 20 layers of
    // this size; a policy of its own lets it hold the whole file.
    const std::filesystem::path policy = std::filesystem::temp_directory_path() / "velmor-xcf-bench-magick";
    std::filesystem::create_directories(policy);
    std::ofstream(policy / "policy.xml")
        << "<policymap><policy domain=\"resource\" name=\"memory\" value=\"8GiB\"/>"
           "<policy domain=\"resource\" name=\"map\" value=\"8GiB\"/>"
           "<policy domain=\"resource\" name=\"area\" value=\"4GP\"/>"
           "<policy domain=\"resource\" name=\"disk\" value=\"16GiB\"/></policymap>";
    ::setenv("MAGICK_CONFIGURE_PATH", policy.c_str(), 1);
    MagickWandGenesis();
    for (auto _ : state) {
        MagickWand* wand = NewMagickWand();
        MagickSetFormat(wand, "XCF");
        if (MagickReadImageBlob(wand, bytes->data(), bytes->size()) == MagickFalse) {
            DestroyMagickWand(wand);
            state.SkipWithError("ImageMagick could not read the file");
            break;
        }
        benchmark::DoNotOptimize(MagickGetNumberImages(wand));
        DestroyMagickWand(wand);
    }
    MagickWandTerminus();
}

BENCHMARK(BM_VelmorOpensGimpFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ImageMagickOpensGimpFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
