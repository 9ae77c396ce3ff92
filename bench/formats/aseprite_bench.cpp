// Aseprite sprites: opening and saving a 256 × 256 animation of 500 frames
// whose frames reuse linked cels, and a 4096 × 4096 single frame, with the
// open's peak memory beside the read's decode allowance. libvips saves and
// loads the same 4096 × 4096 pixels as a zlib-compressed PNG in the same run:
// both spend their time in zlib over the same bytes.

#include "core/model/document.h"
#include "formats/aseprite/aseprite_document.h"
#include "formats/aseprite/aseprite_file_builder.h"
#include "forked_peak.h"

#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

namespace ase = velmor::aseprite::test;

// Builds two Aseprite files in memory, times reading and writing them, and times libvips on the
// pixels of the larger one. painted() supplies the pixels, and each fixture is a static made at
// first use and then lent out by reference. The open and save benchmarks pick their file with an
// argument through file_of(). The libvips pair shares vips_png(), which is the timed work when
// saving and the preparation when loading. vips_ready() has to succeed before any other libvips
// call.
constexpr int kFrames = 500;
constexpr std::uint16_t kSmall = 256;
constexpr std::uint16_t kLarge = 4096;

// Smooth gradients with some noise, compressible like painted cels.
std::vector<std::uint8_t> painted(int width, int height, std::uint32_t seed) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    // The standard fixes mt19937's sequence for a given seed, so the same arguments give the same
    // pixels in every run.
    std::mt19937 random(seed);
    std::uint8_t* p = pixels.data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, p += 4) {
            // One draw of 0 to 7 per pixel serves both red and green. The mask wraps the sums: x =
            // 250 with noise 7 gives 257, stored as 1.
            const auto noise = static_cast<int>(random() % 8);
            p[0] = static_cast<std::uint8_t>((x + noise) & 255);
            p[1] = static_cast<std::uint8_t>((y + noise + static_cast<int>(seed)) & 255);
            p[2] = static_cast<std::uint8_t>((x ^ y) & 255);
            // The left eighth is fully transparent, which is 32 columns of a 256-wide cel and 12
            // of a 96-wide one.
            p[3] = static_cast<std::uint8_t>(x < width / 8 ? 0 : 255);
        }
    }
    return pixels;
}

// A background and an outline linked from frame 1 in every frame, and a
// character cel of its own in every eighth frame, linked in between.
const std::vector<std::uint8_t>& animation() {
    static const std::vector<std::uint8_t> bytes = [] {
        ase::FileParts parts;
        parts.width = kSmall;
        parts.height = kSmall;
        parts.frames.resize(kFrames);
        // Cels name their layer by its position in this list, so 0 is Background, 1 is Character
        // and 2 is Outline. Reordering the layers means changing the first argument of every cel
        // below.
        parts.frames[0].chunks = {ase::layer_chunk({"Background"}), ase::layer_chunk({"Character"}),
                                 ase::layer_chunk({"Outline"}),
                                 ase::image_cel(0, 0, 0, kSmall, kSmall, painted(kSmall, kSmall, 1))};
        parts.frames[0].chunks.push_back(ase::image_cel(2, 0, 0, kSmall, kSmall, painted(kSmall, kSmall, 2)));
        for (int f = 0; f < kFrames; ++f) {
            std::vector<ase::Chunk>& chunks = parts.frames[static_cast<std::size_t>(f)].chunks;
            // Frame 0 is left out because it holds the two real cels that these links point to.
            if (f > 0) {
                chunks.push_back(ase::linked_cel(0, 0));
                chunks.push_back(ase::linked_cel(2, 0));
            }
            if (f % 8 == 0) {
                chunks.push_back(ase::image_cel(1, f % 64, 10, 96, 128, painted(96, 128, static_cast<std::uint32_t>(f))));
            } else {
                // f - f % 8 is the latest frame with a character image of its own: frame 13 links
                // to frame 8, and frames 497 to 499 link to 496. The position is still the linking
                // frame's, so frame 13 sits at x = 13 while its source sits at 8. In all, 63
                // frames carry an image.
                chunks.push_back(ase::linked_cel(1, static_cast<std::uint16_t>(f - f % 8), f % 64, 10));
            }
        }
        return ase::build_file(parts);
    }();
    return bytes;
}

const std::vector<std::uint8_t>& large_pixels() {
    // These 64 MiB stay alive until exit. The Aseprite file and the PNG are both made from them,
    // and libvips reads them in place.
    static const std::vector<std::uint8_t> pixels = painted(kLarge, kLarge, 3);
    return pixels;
}

const std::vector<std::uint8_t>& large_file() {
    static const std::vector<std::uint8_t> bytes = ase::one_layer_file(kLarge, kLarge, large_pixels());
    return bytes;
}

const std::vector<std::uint8_t>& file_of(int which) { return which == 0 ? animation() : large_file(); }

void report_peak(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
    const velmor::bench::ForkedPeak peak = velmor::bench::forked_peak([&](double& layers) {
        layers = static_cast<double>(velmor::aseprite::DocumentIo::read(bytes).layers().size());
        return true;
    });
    if (!peak.ok) {
        state.SkipWithError("the open failed");
        return;
    }
    // Subtracting the starting figure leaves the growth caused by the open, without what the
    // process already held, such as the fixtures.
    state.counters["peak_MiB"] = peak.peak_mib - peak.start_mib;
    state.counters["top_layers"] = peak.value;
    state.counters["allowance_MiB"] = static_cast<double>(velmor::aseprite::kDefaultDecodeAllowance) / (1 << 20);
}

// Argument 0: the animation; 1: the large single frame.
void BM_AsepriteOpen(benchmark::State& state) {
    const std::vector<std::uint8_t>& bytes = file_of(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(velmor::aseprite::DocumentIo::read(bytes));
    }
    state.counters["file_MiB"] = static_cast<double>(bytes.size()) / (1 << 20);
    // Called after the loop, so the extra open that measures memory adds nothing to the timing.
    report_peak(state, bytes);
}
BENCHMARK(BM_AsepriteOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_AsepriteSave(benchmark::State& state) {
    // Reading happens once, ahead of the loop, so only the write is timed. The size reported below
    // is that of the last file written.
    const velmor::Document document = velmor::aseprite::DocumentIo::read(file_of(static_cast<int>(state.range(0))));
    std::size_t size = 0;
    for (auto _ : state) {
        const std::vector<std::uint8_t> written = velmor::aseprite::DocumentIo::write(document);
        size = written.size();
        benchmark::DoNotOptimize(written.data());
    }
    state.counters["file_MiB"] = static_cast<double>(size) / (1 << 20);
}
BENCHMARK(BM_AsepriteSave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

bool vips_ready(benchmark::State& state) {
    if (VIPS_INIT("bench") != 0) {
        state.SkipWithError("vips_init failed");
        return false;
    }
    return true;
}

// The same 4096 × 4096 RGBA pixels as a PNG at zlib level 6, unfiltered like a cel.
std::vector<std::uint8_t> vips_png(benchmark::State& state) {
    // libvips does not copy this memory, so the pixels must outlive the image. The static in
    // large_pixels() sees to that.
    VipsImage* image =
        vips_image_new_from_memory(large_pixels().data(), large_pixels().size(), kLarge, kLarge, 4, VIPS_FORMAT_UCHAR);
    void* buffer = nullptr;
    std::size_t length = 0;
    std::vector<std::uint8_t> out;
    // The null test comes first so that a failed image is never handed to the saver. On either
    // failure the run is marked as skipped and the result is an empty vector.
    if (image == nullptr || vips_pngsave_buffer(image, &buffer, &length, "compression", 6, "filter",
                                                VIPS_FOREIGN_PNG_FILTER_NONE, nullptr) != 0) {
        state.SkipWithError(vips_error_buffer());
    } else {
        out.assign(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + length);
        // The saver allocates the buffer with GLib and leaves it to the caller, so it goes back
        // through g_free once copied.
        g_free(buffer);
    }
    if (image != nullptr) {
        g_object_unref(image);
    }
    return out;
}

void BM_VipsPngSave(benchmark::State& state) {
    if (!vips_ready(state)) {
        return;
    }
    std::size_t size = 0;
    for (auto _ : state) {
        size = vips_png(state).size();
    }
    state.counters["file_MiB"] = static_cast<double>(size) / (1 << 20);
}
BENCHMARK(BM_VipsPngSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_VipsPngLoad(benchmark::State& state) {
    if (!vips_ready(state)) {
        return;
    }
    // If this fails, the state is already marked as skipped and the loop below runs no iteration.
    const std::vector<std::uint8_t> png = vips_png(state);
    for (auto _ : state) {
        VipsImage* image = nullptr;
        if (vips_pngload_buffer(const_cast<std::uint8_t*>(png.data()), png.size(), &image, nullptr) != 0) {
            state.SkipWithError(vips_error_buffer());
            return;
        }
        std::size_t size = 0;
        // Loading is lazy: pngload_buffer mostly reads the header, and the pixels are decompressed
        // here. The PNG bytes must therefore stay alive until the image is released.
        void* memory = vips_image_write_to_memory(image, &size);
        benchmark::DoNotOptimize(memory);
        g_free(memory);
        g_object_unref(image);
    }
}
BENCHMARK(BM_VipsPngLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
