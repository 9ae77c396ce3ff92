// DDS writing of a 4096 × 4096 RGBA document with its full mip chain, ours in
// BC1, BC3 and BC7 (block rows in bands over the worker threads, reported;
// the top level's root mean square error against the picture as a counter)
// beside ImageMagick's DXT1 and DXT5 coder in process (MagickWand) on the
// same pixels, and our decode of ImageMagick's files. Radiance HDR reading and
// writing of 4096 × 4096 floats, ours beside libvips and ImageMagick.

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "core/process/worker_threads.h"
#include "formats/dds/dds_codec.h"
#include "formats/dds/dds_writer.h"
#include "formats/hdr/hdr_codec.h"

#include <benchmark/benchmark.h>

#include <vips/vips.h>
#include <wand/MagickWand.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Gradients with noise and runs; alpha varies across the columns.
velmor::PixelBuffer picture(int width, int height, bool alpha) {
    // The loop below steps one pointer by four bytes per pixel and never skips between rows, so it
    // relies on the buffer holding its rows back to back.
    velmor::PixelBuffer pixels(width, height, velmor::PixelFormat::rgba8());
    std::uint32_t noise = 12345u;
    std::uint8_t* p = pixels.data().data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, p += 4) {
            // The seed is fixed and the unsigned arithmetic wraps modulo 2^32, so each call with
            // the same arguments gives the same picture and runs can be compared.
            noise = noise * 1664525u + 1013904223u;
            // Flat 8 × 8 blocks lie along diagonals: in the top row of blocks, columns 0 to 7 give
            // 0 % 3 and are flat, 8 to 23 are not, and 24 to 31 are flat again.
            const bool run = ((x / 8 + y / 8) % 3) == 0;
            // The shift leaves noise of 0 to 7 on top of the ramp. At x = 4095 of 4096 the ramp is
            // 254, so a noise of 7 makes 261 and the cast keeps the low eight bits, 5.
            p[0] = static_cast<std::uint8_t>(run ? 40 : (x * 255 / width + (noise >> 29)));
            p[1] = static_cast<std::uint8_t>(run ? 200 : (y * 255 / height));
            p[2] = static_cast<std::uint8_t>(run ? 90 : ((x ^ y) & 255));
            // At width 4096 alpha falls from 255 in the first column to 255 - 127 = 128 in the
            // last, so no pixel is fully transparent.
            p[3] = static_cast<std::uint8_t>(alpha ? 255 - (x * 128 / width) : 255);
        }
    }
    return pixels;
}

// Both documents are built on the first call, whichever one is asked for, and live until the
// program ends. Callers may therefore keep references to their layers, and every DDS benchmark
// encodes the same pixels.
const velmor::Document& document(bool alpha) {
    static const auto make = [](bool a) {
        velmor::Document d(4096, 4096, velmor::PixelFormat::rgba8());
        d.add_pixel_layer("Picture", picture(4096, 4096, a));
        return d;
    };
    static const velmor::Document opaque = make(false);
    static const velmor::Document translucent = make(true);
    return alpha ? translucent : opaque;
}

// Ties MagickWand's start and shutdown to an object's lifetime, so that a static instance shuts
// the library down at program exit.
struct MagickSession {
    MagickSession() { MagickWandGenesis(); }
    ~MagickSession() { MagickWandTerminus(); }
};

// The static is constructed on the first call only, which makes repeated calls harmless. It has to
// run before a wand is made.
void start_magick() { static const MagickSession session; }

// Copies the document's pixels into a wand, encodes them and returns the file in a vector of its
// own. Every failure throws, after the wand has been destroyed.
Bytes magick_dds(bool alpha) {
    start_magick();
    const velmor::PixelBuffer& pixels = document(alpha).layers().front().pixels();
    MagickWand* wand = NewMagickWand();
    if (MagickConstituteImage(wand, 4096, 4096, "RGBA", CharPixel, pixels.data().data()) == MagickFalse) {
        DestroyMagickWand(wand);
        throw std::runtime_error("MagickConstituteImage failed");
    }
    MagickSetOption(wand, "dds:compression", alpha ? "dxt5" : "dxt1");
    // 4096 halves twelve times to reach 1 (2048, 1024, ... 1), so twelve levels below the top one
    // complete the chain.
    MagickSetOption(wand, "dds:mipmaps", "12");
    MagickSetImageFormat(wand, "DDS");
    size_t length = 0;
    unsigned char* blob = MagickGetImagesBlob(wand, &length);
    // The blob is an allocation separate from the wand, so the wand can go first, which covers the
    // failure path as well.
    DestroyMagickWand(wand);
    if (blob == nullptr) {
        throw std::runtime_error("ImageMagick could not encode DDS");
    }
    Bytes bytes(blob, blob + length);
    // Memory handed out by MagickWand has to go back through its own release function, hence the
    // copy into the vector before this.
    MagickRelinquishMemory(blob);
    return bytes;
}

// Root mean square error over the RGBA bytes of the top level as our reader
// decodes the file.
double top_level_rmse(const Bytes& file, const velmor::PixelBuffer& source) {
    const velmor::FormatReadResult result = velmor::dds::read_dds(file);
    const velmor::PixelBuffer& decoded = result.document.layers().front().pixels();
    // The decoded layer may have fewer channels than the four of the source, so the two buffers
    // are indexed with different strides. Both are taken to hold one byte per channel and to have
    // the same width and height.
    const std::size_t channels = decoded.format().channel_count;
    const std::uint8_t* d = decoded.data().data();
    const std::uint8_t* s = source.data().data();
    const std::size_t pixels = static_cast<std::size_t>(source.width()) * static_cast<std::size_t>(source.height());
    double total = 0.0;
    for (std::size_t i = 0; i < pixels; ++i) {
        for (std::size_t c = 0; c < 4; ++c) {
            // A channel the decoded picture lacks counts as 255. With three channels, an opaque
            // source thus adds no error for alpha.
            const double ours = c < channels ? d[i * channels + c] : 255.0;
            const double diff = ours - s[i * 4 + c];
            total += diff * diff;
        }
    }
    // The mean is over single bytes, not pixels: if every byte were off by 2, the result would be
    // 2.
    return std::sqrt(total / static_cast<double>(pixels * 4));
}

// The document is fetched before the loop so that building it is not timed. The last encoded file
// outlives the loop, and the error is measured on it afterwards, since decoding it must not count
// towards the writing time.
void BM_Ours_Dds_Mips(benchmark::State& state, velmor::dds::Compression compression, bool alpha) {
    const velmor::Document& doc = document(alpha);
    Bytes bytes;
    for (auto _ : state) {
        bytes = velmor::dds::write_dds(doc, velmor::dds::WriteOptions{compression, true}, nullptr);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
    state.counters["threads"] = velmor::hardware_worker_threads();
    state.counters["rmse"] = top_level_rmse(bytes, doc.layers().front().pixels());
}

// Each iteration goes through the whole of magick_dds, so the time includes filling a new wand
// with the pixels and copying the blob out, as well as the encoding.
void BM_Magick_Dds_Mips(benchmark::State& state, bool alpha) {
    for (auto _ : state) {
        Bytes bytes = magick_dds(alpha);
        benchmark::DoNotOptimize(bytes.data());
        state.counters["bytes"] = static_cast<double>(bytes.size());
    }
}

// The file is encoded once before the loop, so only our reader is timed.
void BM_Ours_Read_Magick_Dds(benchmark::State& state, bool alpha) {
    const Bytes file = magick_dds(alpha);
    for (auto _ : state) {
        velmor::FormatReadResult result = velmor::dds::read_dds(file);
        benchmark::DoNotOptimize(result.document.width());
    }
}

// The opaque document goes with BC1 and DXT1, the translucent one with BC3 and DXT5, so each pair
// encodes equal pixels. BC7 runs on both documents and has no ImageMagick counterpart here.
BENCHMARK_CAPTURE(BM_Ours_Dds_Mips, Bc1, velmor::dds::Compression::bc1, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Magick_Dds_Mips, Dxt1, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ours_Dds_Mips, Bc3, velmor::dds::Compression::bc3, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Magick_Dds_Mips, Dxt5, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ours_Dds_Mips, Bc7, velmor::dds::Compression::bc7, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ours_Dds_Mips, Bc7Alpha, velmor::dds::Compression::bc7, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ours_Read_Magick_Dds, Dxt1, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ours_Read_Magick_Dds, Dxt5, true)->Unit(benchmark::kMillisecond);

// A 4096 × 4096 float picture with values above 1, and its Radiance file as
// we write it.
const velmor::Document& hdr_document() {
    // The 8-bit picture is written as Radiance and read back to obtain a float document, which is
    // then modified in place. This happens once, on first use.
    static const velmor::Document doc = [] {
        velmor::Document d(4096, 4096, velmor::PixelFormat::rgba8());
        d.add_pixel_layer("Picture", picture(4096, 4096, false));
        const Bytes file = velmor::hdr::write_hdr(d);
        velmor::Document floats = velmor::hdr::read_hdr(file).document;
        // Brighten the left half past 1 so that exponents vary.
        velmor::PixelBuffer& pixels = floats.layers().front().pixels();
        // The cast relies on the reader's layer holding 32-bit floats, four per pixel, with rows
        // back to back.
        auto* f = reinterpret_cast<float*>(pixels.data().data());
        for (std::size_t y = 0; y < 4096; ++y) {
            for (std::size_t x = 0; x < 2048; ++x) {
                for (std::size_t c = 0; c < 3; ++c) {
                    // The factor grows from 1 at x = 0 to nearly 33 at x = 2047. The fourth float
                    // of each pixel is left alone.
                    f[(y * 4096 + x) * 4 + c] *= 1.0f + static_cast<float>(x) / 64.0f;
                }
            }
        }
        return floats;
    }();
    return doc;
}

// Encoded once and shared, so that all three readers decode the same bytes.
const Bytes& hdr_file() {
    static const Bytes file = velmor::hdr::write_hdr(hdr_document());
    return file;
}

// The picture as packed RGB floats, as libvips and ImageMagick take them.
const std::vector<float>& hdr_rgb() {
    static const std::vector<float> rgb = [] {
        const velmor::PixelBuffer& pixels = hdr_document().layers().front().pixels();
        const auto* f = reinterpret_cast<const float*>(pixels.data().data());
        // Starting from std::size_t keeps the products out of int. The result is 50,331,648
        // floats, or 192 MiB.
        std::vector<float> out(std::size_t{4096} * 4096 * 3);
        for (std::size_t i = 0; i < std::size_t{4096} * 4096; ++i) {
            for (std::size_t c = 0; c < 3; ++c) {
                // Four floats per pixel become three; the fourth is dropped.
                out[i * 3 + c] = f[i * 4 + c];
            }
        }
        return out;
    }();
    return rgb;
}

void start_vips() {
    // VIPS_INIT returns 0 on success. The outcome is kept, so after a failure every later call
    // throws again without another attempt.
    static const bool started = VIPS_INIT("texture_codecs_bench") == 0;
    if (!started) {
        throw std::runtime_error("libvips did not start");
    }
}

void BM_Ours_Hdr_Read(benchmark::State& state) {
    const Bytes& file = hdr_file();
    for (auto _ : state) {
        velmor::FormatReadResult result = velmor::hdr::read_hdr(file);
        benchmark::DoNotOptimize(result.document.width());
    }
    state.counters["bytes"] = static_cast<double>(file.size());
}

void BM_Vips_Hdr_Read(benchmark::State& state) {
    start_vips();
    const Bytes& file = hdr_file();
    for (auto _ : state) {
        // libvips does not copy the buffer, so the file must outlive the image; the static behind
        // hdr_file() does.
        VipsImage* image = vips_image_new_from_buffer(file.data(), file.size(), "", nullptr);
        VipsImage* floats = nullptr;
        if (image == nullptr || vips_rad2float(image, &floats, nullptr) != 0) {
            throw std::runtime_error("libvips could not read the HDR file");
        }
        std::size_t size = 0;
        // libvips evaluates lazily: the calls above only set up the pipeline, and this one makes
        // it compute every pixel. Without it the benchmark would not time the decoding.
        void* memory = vips_image_write_to_memory(floats, &size);
        benchmark::DoNotOptimize(memory);
        g_free(memory);
        // Each reference obtained above is dropped separately; the converted image holds its own
        // on its input.
        g_object_unref(floats);
        g_object_unref(image);
    }
}

void BM_Magick_Hdr_Read(benchmark::State& state) {
    start_magick();
    const Bytes& file = hdr_file();
    // Allocated once outside the loop, so the iterations reuse the same memory for the exported
    // pixels.
    std::vector<float> out(std::size_t{4096} * 4096 * 3);
    for (auto _ : state) {
        MagickWand* wand = NewMagickWand();
        // The export runs only if the read succeeded, and either failure leaves through the same
        // cleanup.
        if (MagickReadImageBlob(wand, file.data(), file.size()) == MagickFalse ||
            MagickExportImagePixels(wand, 0, 0, 4096, 4096, "RGB", FloatPixel, out.data()) == MagickFalse) {
            DestroyMagickWand(wand);
            throw std::runtime_error("ImageMagick could not read the HDR file");
        }
        benchmark::DoNotOptimize(out.data());
        DestroyMagickWand(wand);
    }
}

void BM_Ours_Hdr_Write(benchmark::State& state) {
    const velmor::Document& doc = hdr_document();
    state.counters["threads"] = velmor::hardware_worker_threads();
    for (auto _ : state) {
        Bytes bytes = velmor::hdr::write_hdr(doc);
        benchmark::DoNotOptimize(bytes.data());
    }
}

void BM_Vips_Hdr_Write(benchmark::State& state) {
    start_vips();
    const std::vector<float>& rgb = hdr_rgb();
    for (auto _ : state) {
        // The image wraps the floats without copying them, so the vector must stay alive and
        // unchanged while it is in use. The byte count has to match 4096 × 4096 × 3 floats.
        VipsImage* image =
            vips_image_new_from_memory(rgb.data(), rgb.size() * sizeof(float), 4096, 4096, 3, VIPS_FORMAT_FLOAT);
        void* buffer = nullptr;
        std::size_t length = 0;
        // The suffix selects the Radiance saver, and this call does the encoding. The buffer it
        // returns belongs to the caller and is freed with g_free.
        if (image == nullptr || vips_image_write_to_buffer(image, ".hdr", &buffer, &length, nullptr) != 0) {
            throw std::runtime_error("libvips could not write the HDR file");
        }
        benchmark::DoNotOptimize(buffer);
        g_free(buffer);
        g_object_unref(image);
    }
}

void BM_Magick_Hdr_Write(benchmark::State& state) {
    start_magick();
    const std::vector<float>& rgb = hdr_rgb();
    for (auto _ : state) {
        MagickWand* wand = NewMagickWand();
        // The floats are copied into a new wand in each iteration, so that import is part of the
        // measured time.
        if (MagickConstituteImage(wand, 4096, 4096, "RGB", FloatPixel, rgb.data()) == MagickFalse) {
            DestroyMagickWand(wand);
            throw std::runtime_error("MagickConstituteImage failed");
        }
        MagickSetImageFormat(wand, "HDR");
        size_t length = 0;
        unsigned char* blob = MagickGetImagesBlob(wand, &length);
        DestroyMagickWand(wand);
        if (blob == nullptr) {
            throw std::runtime_error("ImageMagick could not write the HDR file");
        }
        benchmark::DoNotOptimize(blob);
        MagickRelinquishMemory(blob);
    }
}

// The writers start from the same picture, ours from the four-channel document and the other two
// from the packed RGB copy, which is prepared before their loops.
BENCHMARK(BM_Ours_Hdr_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vips_Hdr_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Magick_Hdr_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Hdr_Write)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vips_Hdr_Write)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Magick_Hdr_Write)->Unit(benchmark::kMillisecond);

}  // namespace
