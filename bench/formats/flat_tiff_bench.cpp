// Flat TIFF in and out beside libvips, on 4096 × 4096 RGB images at 8 and 16
// bits (a gradient with a little noise, so that Deflate has work of both
// kinds): our strip writer against vips tiffsave of the same pixels (Deflate
// level 6, horizontal predictor), and our flat TIFF reader against vips
// tiffload of the same file decoded whole into memory.

#include <benchmark/benchmark.h>

#include <vips/vips.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "formats/psd/flat_tiff_reader.h"
#include "formats/psd/layered_tiff_writer.h"
#include "vips_tiff_save.h"

namespace {

// Times four operations on one synthetic picture at two sample depths. pixels builds the samples,
// strip_image hands them row by row to our writer, and tiff_file keeps the encoded result so that
// both readers decode the same bytes, while the libvips save takes the samples directly. Inputs
// live in function-local statics and are fetched before each timing loop, so making them is not
// measured.
constexpr std::size_t kSide = 4096;

// Native-order samples, RGB.
const std::vector<std::uint8_t>& pixels(int depth) {
    static const auto make = [](int bits) {
        const std::size_t b = std::size_t(bits) / 8;
        std::vector<std::uint8_t> data(kSide * kSide * 3 * b);
        std::uint32_t state = 12345;
        for (std::size_t y = 0; y < kSide; ++y) {
            for (std::size_t x = 0; x < kSide; ++x) {
                for (std::size_t c = 0; c < 3; ++c) {
                    // The state starts from a constant and advances once a sample, so both depths
                    // and repeated runs see the same sequence; its top four bits give a value from
                    // 0 to 15.
                    state = state * 1664525u + 1013904223u;
                    const std::uint32_t noise = state >> 28;
                    // A column adds 16, a row 16, 32 or 48 by channel, and the mask wraps the ramp
                    // at 65536. With x = 10, y = 2, c = 1 the ramp is 14 * 16 = 224, so v lies in
                    // 224 to 239.
                    const std::uint32_t v = ((x + y * (c + 1)) * 16 + noise) & 0xffff;
                    std::uint8_t* at = data.data() + ((y * kSide + x) * 3 + c) * b;
                    if (b == 1) {
                        *at = std::uint8_t(v >> 4);
                    } else {
                        const std::uint16_t w = std::uint16_t(v);
                        std::memcpy(at, &w, 2);
                    }
                }
            }
        }
        return data;
    };
    // The first call makes both depths, whichever was asked for: 48 MiB and 96 MiB, held until
    // exit, so returned references stay valid.
    static const std::vector<std::uint8_t> eight = make(8);
    static const std::vector<std::uint8_t> sixteen = make(16);
    return depth == 8 ? eight : sixteen;
}

velmor::psd::StripImage strip_image(int depth) {
    const std::vector<std::uint8_t>& data = pixels(depth);
    velmor::psd::StripImage image;
    image.width = kSide;
    image.height = kSide;
    image.channels = 3;
    image.depth = std::size_t(depth);
    const std::size_t b = std::size_t(depth) / 8;
    // The capture refers to the static vector itself, so the callback outlives this function
    // without a copy; b is a local and has to be captured by value.
    image.row = [&data, b](std::size_t y, std::uint8_t* row) {
        const std::uint8_t* line = data.data() + y * kSide * 3 * b;
        if (b == 1) {
            std::memcpy(row, line, kSide * 3);
            return;
        }
        // Swaps the two bytes of each sample: on a little-endian machine 0x1234 lies as 34 12 and
        // goes out as 12 34, high byte first.
        for (std::size_t i = 0; i < kSide * 3; ++i) {
            row[2 * i] = line[2 * i + 1];
            row[2 * i + 1] = line[2 * i];
        }
    };
    return image;
}

const std::vector<std::uint8_t>& tiff_file(int depth) {
    static const std::vector<std::uint8_t> eight = velmor::psd::write_flat_tiff(strip_image(8), 72, 72);
    static const std::vector<std::uint8_t> sixteen = velmor::psd::write_flat_tiff(strip_image(16), 72, 72);
    return depth == 8 ? eight : sixteen;
}

// After a false return the caller must leave before its timing loop, as the state already carries
// the error.
bool vips_ready(benchmark::State& state) {
    if (VIPS_INIT("bench") != 0) {
        state.SkipWithError("vips_init failed");
        return false;
    }
    return true;
}

void BM_VelmorFlatTiffWrite(benchmark::State& state) {
    const velmor::psd::StripImage image = strip_image(int(state.range(0)));
    for (auto _ : state) {
        // The writer gets its pixels through image.row, so the 16-bit byte swap counts towards our
        // time.
        std::vector<std::uint8_t> bytes = velmor::psd::write_flat_tiff(image, 72, 72);
        benchmark::DoNotOptimize(bytes.data());
    }
}

void BM_VipsTiffsave(benchmark::State& state) {
    if (!vips_ready(state)) {
        return;
    }
    const int depth = int(state.range(0));
    const std::vector<std::uint8_t>& data = pixels(depth);
    for (auto _ : state) {
        if (!velmor::bench::vips_tiffsave_deflate(state, data, int(kSide), 3,
                                                  depth == 8 ? VIPS_FORMAT_UCHAR : VIPS_FORMAT_USHORT)) {
            return;
        }
    }
}

void BM_VelmorFlatTiffRead(benchmark::State& state) {
    const std::vector<std::uint8_t>& file = tiff_file(int(state.range(0)));
    for (auto _ : state) {
        velmor::Document document = velmor::psd::read_flat_tiff(file);
        benchmark::DoNotOptimize(document.layers().data());
    }
}

void BM_VipsTiffload(benchmark::State& state) {
    if (!vips_ready(state)) {
        return;
    }
    const std::vector<std::uint8_t>& file = tiff_file(int(state.range(0)));
    for (auto _ : state) {
        VipsImage* image = nullptr;
        if (vips_tiffload_buffer(const_cast<std::uint8_t*>(file.data()), file.size(), &image, nullptr) != 0) {
            state.SkipWithError(vips_error_buffer());
            return;
        }
        std::size_t size = 0;
        // Loading is lazy in libvips; asking for the whole image in memory is what forces the
        // pixels to be decoded.
        void* memory = vips_image_write_to_memory(image, &size);
        benchmark::DoNotOptimize(memory);
        g_free(memory);
        g_object_unref(image);
    }
}

// The argument is the bit depth. Wall-clock time is reported because work done on other threads
// would not show in the main thread's CPU time.
BENCHMARK(BM_VelmorFlatTiffWrite)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_VipsTiffsave)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_VelmorFlatTiffRead)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_VipsTiffload)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
