// DDS writing of a 4096 × 4096 RGBA document with its full mip chain, ours in
// BC1 and BC3 (block rows in bands over the worker threads, reported) beside
// ImageMagick's DXT1 and DXT5 coder in process (MagickWand) on the same
// pixels, and the decode of each side's file by the other.

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "core/process/worker_threads.h"
#include "formats/dds/dds_codec.h"
#include "formats/dds/dds_writer.h"

#include <benchmark/benchmark.h>

#include <wand/MagickWand.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Gradients with noise and runs; alpha varies across the columns.
velmor::PixelBuffer picture(int width, int height, bool alpha) {
    velmor::PixelBuffer pixels(width, height, velmor::PixelFormat::rgba8());
    std::uint32_t noise = 12345u;
    // p runs through the whole picture without returning to a row start, so the buffer has to hold
    // its rows without padding.
    std::uint8_t* p = pixels.data().data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, p += 4) {
            noise = noise * 1664525u + 1013904223u;
            // Squares of 8 × 8 pixels, every third one along a row or column in one flat colour.
            // They line up with the 4 × 4 blocks of BC1 and BC3, so the coders meet whole blocks
            // of one colour among the gradient ones.
            const bool run = ((x / 8 + y / 8) % 3) == 0;
            // The top three noise bits add 0 to 7. Near the right edge the sum can pass 255 and
            // the cast keeps its low byte: 254 + 7 = 261 is stored as 5.
            p[0] = static_cast<std::uint8_t>(run ? 40 : (x * 255 / width + (noise >> 29)));
            p[1] = static_cast<std::uint8_t>(run ? 200 : (y * 255 / height));
            p[2] = static_cast<std::uint8_t>(run ? 90 : ((x ^ y) & 255));
            // Falls from 255 at the left edge to 255 - 127 = 128 at the right, so no pixel is
            // fully transparent.
            p[3] = static_cast<std::uint8_t>(alpha ? 255 - (x * 128 / width) : 255);
        }
    }
    return pixels;
}

const velmor::Document& document(bool alpha) {
    static const auto make = [](bool a) {
        velmor::Document d(4096, 4096, velmor::PixelFormat::rgba8());
        d.add_pixel_layer("Picture", picture(4096, 4096, a));
        return d;
    };
    // Both documents are built on the first call, whichever is asked for, and stay until the
    // program ends, so references to their pixels remain valid.
    static const velmor::Document opaque = make(false);
    static const velmor::Document translucent = make(true);
    return alpha ? translucent : opaque;
}

struct MagickSession {
    MagickSession() { MagickWandGenesis(); }
    ~MagickSession() { MagickWandTerminus(); }
};

Bytes magick_dds(bool alpha) {
    static const MagickSession session;
    const velmor::PixelBuffer& pixels = document(alpha).layers().front().pixels();
    MagickWand* wand = NewMagickWand();
    if (MagickConstituteImage(wand, 4096, 4096, "RGBA", CharPixel, pixels.data().data()) == MagickFalse) {
        DestroyMagickWand(wand);
        throw std::runtime_error("MagickConstituteImage failed");
    }
    MagickSetOption(wand, "dds:compression", alpha ? "dxt5" : "dxt1");
    // 4096 is 2 to the power of 12, so 12 levels lie below the full picture, from 2048 down to 1.
    MagickSetOption(wand, "dds:mipmaps", "12");
    MagickSetImageFormat(wand, "DDS");
    size_t length = 0;
    // The blob is memory of its own and outlives the wand, which can therefore go before the null
    // check. It belongs to ImageMagick's allocator, so it is copied and then given back with
    // MagickRelinquishMemory.
    unsigned char* blob = MagickGetImagesBlob(wand, &length);
    DestroyMagickWand(wand);
    if (blob == nullptr) {
        throw std::runtime_error("ImageMagick could not encode DDS");
    }
    Bytes bytes(blob, blob + length);
    MagickRelinquishMemory(blob);
    return bytes;
}

void BM_Ours_Dds_Mips(benchmark::State& state, velmor::dds::Compression compression, bool alpha) {
    const velmor::Document& doc = document(alpha);
    for (auto _ : state) {
        Bytes bytes = velmor::dds::write_dds(doc, velmor::dds::WriteOptions{compression, true}, nullptr);
        benchmark::DoNotOptimize(bytes.data());
        state.counters["bytes"] = static_cast<double>(bytes.size());
    }
    state.counters["threads"] = velmor::hardware_worker_threads();
}

void BM_Magick_Dds_Mips(benchmark::State& state, bool alpha) {
    for (auto _ : state) {
        Bytes bytes = magick_dds(alpha);
        benchmark::DoNotOptimize(bytes.data());
        state.counters["bytes"] = static_cast<double>(bytes.size());
    }
}

void BM_Ours_Read_Magick_Dds(benchmark::State& state, bool alpha) {
    // Encoded before the loop, so the time is that of the decode.
    const Bytes file = magick_dds(alpha);
    for (auto _ : state) {
        velmor::FormatReadResult result = velmor::dds::read_dds(file);
        benchmark::DoNotOptimize(result.document.width());
    }
}

// BC1 and DXT1 are one coding of 8 bytes per 4 × 4 block: the full level takes 1024 × 1024 × 8 =
// 8,388,608 bytes and the smaller levels add about a third. BC3 and DXT5 take 16 bytes, twice as
// much, and carry the varying alpha.
BENCHMARK_CAPTURE(BM_Ours_Dds_Mips, Bc1, velmor::dds::Compression::bc1, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Magick_Dds_Mips, Dxt1, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ours_Dds_Mips, Bc3, velmor::dds::Compression::bc3, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Magick_Dds_Mips, Dxt5, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ours_Read_Magick_Dds, Dxt1, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ours_Read_Magick_Dds, Dxt5, true)->Unit(benchmark::kMillisecond);

}  // namespace
