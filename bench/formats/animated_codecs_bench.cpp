// Animated PNG and WebP, 100 frames of 1024 × 1024 (a square moving over a
// still gradient, as in a typical animation), encoded and decoded by us and,
// in the same run, by the independent programs: apngasm (which optimises
// harder), Pillow's APNG writer and reader, and libwebp's img2webp. The
// programs' rows time the whole command, reading and writing their files
// included, on wall-clock time.

#include "core/model/pixel_buffer.h"
#include "formats/apng/apng.h"
#include "formats/webp/webp_animation.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Draws one animation in memory, keeps it for the life of the process, and times encoding and
// decoding it through the library and through outside commands. The library's rows call the
// encoders directly on frames(). The commands' rows go through run(), which first has workspace()
// fill a temporary folder and then starts a shell in it. Decoding rows on both sides read what
// encode_apng() and encode_webp(false) produce. Input made before a benchmark's loop stays out of
// its time.
constexpr int kSide = 1024;
constexpr int kFrames = 100;

velmor::PixelBuffer frame(int index) {
    velmor::PixelBuffer pixels(kSide, kSide, velmor::PixelFormat::rgba8());
    std::uint8_t* p = pixels.data().data();
    // With 100 frames the square never jumps back: at index 99 it stands at left 693 and top 495,
    // below the 896 where the remainder returns to 0. Taking 128 off the side keeps the whole
    // square inside the picture at larger indices too.
    const int left = (index * 7) % (kSide - 128);
    const int top = (index * 5) % (kSide - 128);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x, p += 4) {
            const bool square = x >= left && x < left + 128 && y >= top && y < top + 128;
            // The gradients just fill a byte: x / 4 ends at 1023 / 4 = 255 and (x + y) / 8 at 2046
            // / 8 = 255. A larger kSide would make them wrap.
            p[0] = static_cast<std::uint8_t>(square ? 250 : x / 4);
            p[1] = static_cast<std::uint8_t>(square ? 30 : y / 4);
            p[2] = static_cast<std::uint8_t>(square ? 60 : (x + y) / 8);
            p[3] = 255;
        }
    }
    return pixels;
}

const std::vector<velmor::PixelBuffer>& frames() {
    // Drawn at the first call and shared by reference afterwards, because the pixels take 100 × 4
    // MiB = 400 MiB.
    static const std::vector<velmor::PixelBuffer> all = [] {
        std::vector<velmor::PixelBuffer> list;
        for (int i = 0; i < kFrames; ++i) {
            list.push_back(frame(i));
        }
        return list;
    }();
    return all;
}

std::vector<std::uint8_t> encode_apng() {
    velmor::apng::AnimationEncoder encoder(kSide, kSide, 0, 2835, 2835);
    for (const velmor::PixelBuffer& pixels : frames()) {
        // The 40 has to agree with the commands below, which use duration=40, -d 40 and, for
        // apngasm, 1/25 of a second.
        encoder.add(pixels, 40);
    }
    return encoder.finish();
}

std::vector<std::uint8_t> encode_webp(bool lossless) {
    // Quality 75 pairs with img2webp's -q 75, and lossless = false with its -lossy.
    velmor::webp::AnimationEncoder encoder(kSide, kSide, 0, 75, lossless);
    for (const velmor::PixelBuffer& pixels : frames()) {
        encoder.add(pixels, 40);
    }
    return encoder.finish();
}

struct Folder {
    std::filesystem::path path;
    // Runs at program exit for the static in workspace(). The error_code overload keeps a failed
    // removal from throwing out of the destructor.
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// A folder with the frames as PNG files (f001.png …) and our outputs, for the programs.
const std::filesystem::path& workspace() {
    static const Folder folder{[] {
        const std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("velmor-animated-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        const auto write = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
            std::ofstream out(path / name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        };
        write("ours.png", encode_apng());
        write("ours.webp", encode_webp(false));
        // Single-frame PNGs from our own encoder: a one-frame APNG is a plain PNG.
        for (int i = 0; i < kFrames; ++i) {
            velmor::apng::AnimationEncoder single(kSide, kSide, 0, 0, 0);
            single.add(frames()[static_cast<std::size_t>(i)], 40);
            char name[16];
            // Names run from f001.png to f100.png. The zero padding makes name order equal frame
            // order, which sorted(glob) and the shell's f*.png depend on. Output names must not
            // start with f, or those patterns would pick them up as frames.
            std::snprintf(name, sizeof name, "f%03d.png", i + 1);
            std::vector<std::uint8_t> bytes = single.finish();
            write(name, bytes);
        }
        return path;
    }()};
    return folder.path;
}

void run(benchmark::State& state, const std::string& command) {
    // Calling workspace() here, before the loop, keeps writing the files out of the timing. The
    // folder stands in single quotes, and the Python scripts are single-quoted too, so they use
    // double quotes inside.
    const std::string line = "cd '" + workspace().string() + "' && " + command + " >/dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(line.c_str()) != 0) {
            state.SkipWithError(("failed: " + command).c_str());
            return;
        }
    }
}

void BM_ApngEncodeOurs(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(encode_apng());
    }
}

void BM_ApngDecodeOurs(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = encode_apng();
    for (auto _ : state) {
        benchmark::DoNotOptimize(velmor::apng::read_animated_png(bytes));
    }
}

void BM_WebpEncodeOursLossy(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(encode_webp(false));
    }
}

void BM_WebpDecodeOurs(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = encode_webp(false);
    for (auto _ : state) {
        std::size_t count = 0;
        // Each frame arrives by value and is dropped when the callback returns, so decoded frames
        // do not pile up here.
        benchmark::DoNotOptimize(velmor::webp::decode_animation(
            bytes, 0, [](const velmor::webp::AnimationInfo&) {},
            [&](velmor::PixelBuffer pixels, std::uint32_t) { count += pixels.byte_size() != 0; }));
    }
}

void BM_ApngEncodeApngasm(benchmark::State& state) { run(state, "apngasm apngasm.png f001.png 1 25 -z0"); }

void BM_ApngEncodePillow(benchmark::State& state) {
    run(state, "/usr/bin/python3 -c 'from PIL import Image\nimport glob\nf = [Image.open(n) for n in sorted(glob.glob(\"f*.png\"))]\n"
               "f[0].save(\"pillow.png\", save_all=True, append_images=f[1:], duration=40, loop=0)'");
}

void BM_ApngDecodePillow(benchmark::State& state) {
    // Pillow opens files lazily, so seek, convert and tobytes are what force every frame to be
    // decoded.
    run(state, "/usr/bin/python3 -c 'from PIL import Image\nim = Image.open(\"ours.png\")\nfor i in range(im.n_frames):\n"
               " im.seek(i); im.convert(\"RGBA\").tobytes()'");
}

void BM_WebpEncodeImg2webpLossy(benchmark::State& state) { run(state, "img2webp -lossy -q 75 -d 40 f*.png -o img2webp.webp"); }

void BM_WebpDecodePillow(benchmark::State& state) {
    run(state, "/usr/bin/python3 -c 'from PIL import Image\nim = Image.open(\"ours.webp\")\nfor i in range(im.n_frames):\n"
               " im.seek(i); im.convert(\"RGBA\").tobytes()'");
}

}  // namespace

// Wall-clock time is needed because the commands work in child processes, whose CPU time does not
// count as this process's own.
BENCHMARK(BM_ApngEncodeOurs)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ApngEncodeApngasm)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ApngEncodePillow)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ApngDecodeOurs)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ApngDecodePillow)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_WebpEncodeOursLossy)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_WebpEncodeImg2webpLossy)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_WebpDecodeOurs)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_WebpDecodePillow)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
