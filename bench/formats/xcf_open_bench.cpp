// Opening a 4096 × 4096 GIMP file of 20 layers written by GIMP 2.10: our
// reader (its tiles on worker threads) beside ImageMagick's XCF coder in
// process (MagickWand reading the same bytes). The file is made once with
// GIMP's batch mode into the temporary folder; without GIMP the benchmark
// says so instead of running.
//
// Our bzip2 and xz decoders beside Debian's bzip2 and xz programs (`-dc`,
// writing to /dev/null) on the same 512 MiB of RGBA rows of a noisy gradient
// wrapped by `bzip2 -9` and `xz -6`; all report MB/s of output.
//
// The clip-to-backdrop pass alone over 20 layers of 4096 × 4096 (no library
// does this work): two union layers, then 18 that each get a mask made from
// the backdrop.
//
// A damaged compressed file that unpacks to far more than it holds (the
// 867-byte bzip2 stream of 1 GiB whose image property list never ends, and
// a gzip stream of the same at 512 MiB) read as it is unpacked, beside the
// same file unpacked whole before it is read; time and the forked child's
// peak memory.
//
// The Gaussian blur bake of a GIMP layer effect on a 4096 × 4096 layer at
// deviations 2, 20 and 200 beside the gegl program blurring the same PNG
// (its own default filter, as GIMP runs it); gegl's time includes reading
// and writing the PNG, which BM_GeglProgramCopiesPng measures alone.

#include "formats/png/plain_png.h"
#include "formats/xcf/xcf_document_p.h"
#include "formats/xcf/xcf_reader.h"
#include "forked_peak.h"

#include <benchmark/benchmark.h>

#include <wand/MagickWand.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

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

constexpr std::uint64_t kWrappedPayload = 512ULL << 20;

// The payload wrapped by `tool` ("bzip2 -9" or "xz -6") into `file`. The
// file appears only once whole, so that a run stopped while writing it, or
// one beside it, never reads a part.
const Bytes* wrapped_payload(const std::filesystem::path& file, const std::string& tool) {
    if (!std::filesystem::exists(file)) {
        const std::string own = "." + std::to_string(::getpid());
        const std::filesystem::path raw = file.string() + own + ".raw";
        const std::filesystem::path part = file.string() + own + ".part";
        {
            std::ofstream out(raw, std::ios::binary);
            std::vector<char> row(4096 * 4);
            std::uint32_t seed = 1;
            for (std::uint64_t y = 0; y < kWrappedPayload / row.size(); ++y) {
                for (std::size_t x = 0; x < 4096; ++x) {
                    seed = seed * 1103515245u + 12345u;
                    const auto noise = static_cast<int>((seed >> 16) & 7);
                    row[x * 4] = static_cast<char>((x / 16 + y / 16 + noise) & 0xFF);
                    row[x * 4 + 1] = static_cast<char>((x / 8 + noise) & 0xFF);
                    row[x * 4 + 2] = static_cast<char>((y / 8 + noise) & 0xFF);
                    row[x * 4 + 3] = static_cast<char>(0xFF);
                }
                out.write(row.data(), static_cast<std::streamsize>(row.size()));
            }
        }
        const std::string command = tool + " -c '" + raw.string() + "' > '" + part.string() + "'";
        std::error_code ignored;
        if (std::system(command.c_str()) == 0) {
            std::filesystem::rename(part, file, ignored);
        }
        std::filesystem::remove(part, ignored);
        std::filesystem::remove(raw, ignored);
    }
    static std::vector<std::pair<std::filesystem::path, Bytes>> loaded;
    for (const auto& [path, bytes] : loaded) {
        if (path == file) {
            return &bytes;
        }
    }
    std::ifstream in(file, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
        return nullptr;
    }
    loaded.emplace_back(file, std::move(bytes));
    return &loaded.back().second;
}

const std::filesystem::path kBzip2File = std::filesystem::temp_directory_path() / "velmor-xcf-bench-512mib.bz2";
const std::filesystem::path kXzFile = std::filesystem::temp_directory_path() / "velmor-xcf-bench-512mib.xz";

void decoder_bench(benchmark::State& state, const std::filesystem::path& file, const std::string& tool,
                   std::vector<std::uint8_t> (*decode)(std::span<const std::uint8_t>, std::uint64_t)) {
    const Bytes* bytes = wrapped_payload(file, tool);
    if (bytes == nullptr) {
        state.SkipWithError("the benchmark file could not be written");
        return;
    }
    for (auto _ : state) {
        const Bytes out = decode(*bytes, 1ULL << 34);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kWrappedPayload));
}

void program_bench(benchmark::State& state, const std::filesystem::path& file, const std::string& tool,
                   const std::string& program) {
    if (wrapped_payload(file, tool) == nullptr) {
        state.SkipWithError("the benchmark file could not be written");
        return;
    }
    const std::string command = program + " -dc '" + file.string() + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("the program could not decode the file");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kWrappedPayload));
}

void BM_VelmorBzip2Decoder(benchmark::State& state) {
    decoder_bench(state, kBzip2File, "bzip2 -9", velmor::xcf::detail::decompress_bzip2);
}
void BM_Bzip2ProgramDecodes(benchmark::State& state) { program_bench(state, kBzip2File, "bzip2 -9", "bzip2"); }
void BM_VelmorXzDecoder(benchmark::State& state) {
    decoder_bench(state, kXzFile, "xz -6", velmor::xcf::detail::decompress_xz);
}
void BM_XzProgramDecodes(benchmark::State& state) { program_bench(state, kXzFile, "xz -6", "xz"); }

void BM_ClipPassOverTwentyLayers(benchmark::State& state) {
    constexpr int kSize = 4096;
    velmor::Document document(kSize, kSize, velmor::PixelFormat::rgba8());
    velmor::xcf::detail::Build build;
    build.document = &document;
    for (int i = 0; i < 20; ++i) {
        velmor::PixelBuffer pixels(kSize, kSize, velmor::PixelFormat::rgba8());
        for (int y = 0; y < kSize; ++y) {
            std::uint8_t* row = pixels.pixel(0, y);
            for (int x = 0; x < kSize; ++x) {
                row[x * 4 + 3] = static_cast<std::uint8_t>((x + y + 13 * i) & 0xFF);
            }
        }
        document.add_pixel_layer("Layer " + std::to_string(i), std::move(pixels));
        build.composite_modes[document.layers().back().id()] = i < 2 ? 1 : 2;
    }
    for (auto _ : state) {
        state.PauseTiming();
        for (velmor::Layer& layer : document.layers()) {
            layer.clear_mask();
        }
        build.decoded_bytes = 0;
        state.ResumeTiming();
        velmor::xcf::detail::ClipPass pass;
        pass.build = &build;
        pass.width = kSize;
        pass.height = kSize;
        velmor::xcf::detail::AlphaPlane below = velmor::xcf::detail::charged_plane(build, kSize, kSize);
        bool drawn = false;
        velmor::xcf::detail::clip_pass(pass, document.layers(), below, drawn);
        benchmark::DoNotOptimize(pass.masks_made);
    }
}

const std::filesystem::path kBlurPng = std::filesystem::temp_directory_path() / "velmor-xcf-bench-plasma-4096.png";

// gegl's plasma at 8 bits, written once by the gegl program.
const velmor::PixelBuffer* blur_source() {
    static const std::optional<velmor::PixelBuffer> pixels = []() -> std::optional<velmor::PixelBuffer> {
        if (!std::filesystem::exists(kBlurPng)) {
            const std::string command = "gegl -- gegl:plasma width=4096 height=4096 gegl:png-save path='" +
                                        kBlurPng.string() + "' bitdepth=8 2>/dev/null";
            if (std::system(command.c_str()) != 0) {
                return std::nullopt;
            }
        }
        std::ifstream in(kBlurPng, std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return velmor::png::decode_plain_png(bytes);
    }();
    return pixels ? &*pixels : nullptr;
}

void BM_VelmorBlurBake(benchmark::State& state) {
    const velmor::PixelBuffer* source = blur_source();
    if (source == nullptr) {
        state.SkipWithError("gegl could not write the PNG");
        return;
    }
    const auto deviation = static_cast<float>(state.range(0));
    Bytes value(4);
    const auto bits = std::bit_cast<std::uint32_t>(deviation);
    for (int i = 0; i < 4; ++i) {
        value[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (24 - 8 * i));
    }
    velmor::xcf::detail::EffectRecord effect;
    effect.operation = "gegl:gaussian-blur";
    effect.mode = 62;
    effect.arguments = {{"std-dev-x", 3, value}, {"std-dev-y", 3, value}};
    velmor::Document document(source->width(), source->height(), velmor::PixelFormat::rgba8());
    velmor::xcf::detail::Build build;
    build.document = &document;
    for (auto _ : state) {
        state.PauseTiming();
        velmor::Layer layer(1, "plasma", *source);
        build.decoded_bytes = 0;
        state.ResumeTiming();
        velmor::xcf::detail::bake_gaussian_blur(build, layer, effect, nullptr);
        benchmark::DoNotOptimize(layer.pixels().const_bytes().data());
    }
    state.SetItemsProcessed(state.iterations() * source->width() * source->height());
}

void gegl_program_bench(benchmark::State& state, const std::string& operation) {
    if (blur_source() == nullptr) {
        state.SkipWithError("gegl could not write the PNG");
        return;
    }
    const std::filesystem::path out = kBlurPng.string() + ".out.png";
    const std::string command = "gegl '" + kBlurPng.string() + "' -o '" + out.string() + "'" +
                                (operation.empty() ? "" : " -- " + operation) + " 2>/dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("gegl failed");
            break;
        }
    }
    std::filesystem::remove(out);
    state.SetItemsProcessed(state.iterations() * 4096 * 4096);
}

void BM_GeglProgramBlurs(benchmark::State& state) {
    const std::string deviation = std::to_string(state.range(0));
    gegl_program_bench(state, "gegl:gaussian-blur std-dev-x=" + deviation + " std-dev-y=" + deviation);
}
void BM_GeglProgramCopiesPng(benchmark::State& state) { gegl_program_bench(state, ""); }

const Bytes& damaged_bomb(bool gzip) {
    static const Bytes bzip2 = [] {
        std::ifstream in(std::string(VELMOR_BENCH_DATA_DIR) + "/xcf/endless.xcf.bz2", std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }();
    static const Bytes gz = [] {
        const std::string command = "bzip2 -dc '" + std::string(VELMOR_BENCH_DATA_DIR) +
                                    "/xcf/endless.xcf.bz2' | head -c 536870912 | gzip -9";
        Bytes out;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[65536];
            for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
                out.insert(out.end(), buffer, buffer + got);
            }
            ::pclose(pipe);
        }
        return out;
    }();
    return gzip ? gz : bzip2;
}

// Arg 0 bzip2, 1 gzip; the second arg 1 unpacks the whole stream first, as the reader used to.
void BM_VelmorRefusesCompressedBomb(benchmark::State& state) {
    const Bytes& bytes = damaged_bomb(state.range(0) == 1);
    const bool whole_first = state.range(1) == 1;
    const auto refuse = [&] {
        try {
            if (whole_first) {
                (void)velmor::xcf::DocumentIo::read(velmor::xcf::unwrap(bytes), nullptr);
            } else {
                (void)velmor::xcf::DocumentIo::read(bytes, nullptr);
            }
        } catch (const std::runtime_error&) {
            return true;
        }
        return false;
    };
    for (auto _ : state) {
        benchmark::DoNotOptimize(refuse());
    }
    const velmor::bench::ForkedPeak peak = velmor::bench::forked_peak([&](double&) { return refuse(); });
    state.counters["file_KiB"] = static_cast<double>(bytes.size()) / 1024.0;
    state.counters["peak_MiB"] = peak.peak_mib - peak.start_mib;
}

BENCHMARK(BM_VelmorRefusesCompressedBomb)
    ->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_VelmorBlurBake)->Arg(2)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_GeglProgramBlurs)->Arg(2)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_GeglProgramCopiesPng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ClipPassOverTwentyLayers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_VelmorBzip2Decoder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Bzip2ProgramDecodes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_VelmorXzDecoder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_XzProgramDecodes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_VelmorOpensGimpFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ImageMagickOpensGimpFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
