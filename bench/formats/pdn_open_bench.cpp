// Opening a 4096 × 4096 Paint.NET document of 20 layers whose memory blocks
// are deferred after the uncompressed graph (behind the marker 0x00 0x01) in
// gzip-compressed 1 MiB chunks, on one and on all worker threads, beside
// ImageMagick (MagickWand, in process) decoding the same 20 layers from PNG
// files to 8-bit RGBA in the same run; each side's peak memory is measured
// in a child process.

#include "core/process/worker_threads.h"
#include "formats/pdn/nrbf_builder.h"
#include "formats/pdn/pdn_document.h"

#include "forked_peak.h"

#include <benchmark/benchmark.h>
#include <wand/MagickWand.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace nb = velmor::nrbf::test;
using Bytes = std::vector<std::uint8_t>;

constexpr int kSide = 4096;
constexpr int kLayers = 20;
constexpr std::uint32_t kChunk = 1u << 20;
constexpr std::int32_t kLibrary = 2;

// Gradients with some noise, compressible like painted layers; BGRA as Paint.NET stores them.
Bytes layer_bgra(std::uint32_t seed) {
    Bytes pixels(static_cast<std::size_t>(kSide) * kSide * 4);
    std::mt19937 random(seed);
    std::uint8_t* p = pixels.data();
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x, p += 4) {
            const auto noise = static_cast<int>(random() % 8);
            p[0] = static_cast<std::uint8_t>(((x ^ y) + static_cast<int>(seed)) & 255);
            p[1] = static_cast<std::uint8_t>((y + noise) & 255);
            p[2] = static_cast<std::uint8_t>((x + noise) & 255);
            p[3] = static_cast<std::uint8_t>(x < kSide / 8 ? 0 : 255);
        }
    }
    return pixels;
}

// One gzip member, as Paint.NET writes each chunk.
Bytes gzip(std::span<const std::uint8_t> bytes) {
    z_stream stream{};
    if (deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    Bytes out(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 32);
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        throw std::runtime_error("deflate failed");
    }
    return out;
}

void be32(Bytes& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) {
        out.push_back(static_cast<std::uint8_t>(v >> s));
    }
}

const std::vector<Bytes>& layers() {
    static const std::vector<Bytes> all = [] {
        std::vector<Bytes> out;
        for (int i = 0; i < kLayers; ++i) {
            out.push_back(layer_bgra(static_cast<std::uint32_t>(i)));
        }
        return out;
    }();
    return all;
}

// The document graph with the deferred section after it, behind a "PDN3" header.
const Bytes& pdn_file() {
    static const Bytes file = [] {
        nb::Writer w;
        w.header(1).library(kLibrary, "PaintDotNet.Core");
        w.typed_class(1, "PaintDotNet.Document",
                      {nb::prim("width", nb::kInt32), nb::prim("height", nb::kInt32),
                       nb::cls("layers", "PaintDotNet.LayerList", kLibrary)},
                      kLibrary);
        w.i32(kSide).i32(kSide);
        w.typed_class(2, "PaintDotNet.LayerList", {nb::object_array_member("ArrayList+_items"), nb::prim("ArrayList+_size", nb::kInt32)},
                      kLibrary);
        w.object_array(3, kLayers);
        for (int i = 0; i < kLayers; ++i) {
            w.reference(1000 + i * 10);
        }
        w.i32(kLayers);
        Bytes deferred;
        for (int i = 0; i < kLayers; ++i) {
            const std::int32_t id = 1000 + i * 10;
            const bool first = i == 0;
            if (first) {
                w.typed_class(id, "PaintDotNet.BitmapLayer", {nb::obj("Layer+properties"), nb::obj("surface")}, kLibrary);
            } else {
                w.class_with_id(id, 1000);
            }
            if (first) {
                w.typed_class(id + 1, "PaintDotNet.Layer+LayerProperties",
                              {nb::str_member("name"), nb::prim("visible", nb::kBoolean), nb::prim("opacity", nb::kByte)},
                              kLibrary);
            } else {
                w.class_with_id(id + 1, 1001);
            }
            w.string_object(id + 2, "Layer " + std::to_string(i + 1)).u8(1).u8(255);
            if (first) {
                w.typed_class(id + 3, "PaintDotNet.Surface",
                              {nb::prim("width", nb::kInt32), nb::prim("height", nb::kInt32),
                               nb::prim("stride", nb::kInt32), nb::obj("scan0")},
                              kLibrary);
            } else {
                w.class_with_id(id + 3, 1003);
            }
            w.i32(kSide).i32(kSide).i32(kSide * 4);
            if (first) {
                w.typed_class(id + 4, "PaintDotNet.MemoryBlock",
                              {nb::prim("length64", nb::kInt64), nb::prim("hasParent", nb::kBoolean),
                               nb::prim("deferred", nb::kBoolean)},
                              kLibrary);
            } else {
                w.class_with_id(id + 4, 1004);
            }
            const Bytes& pixels = layers()[static_cast<std::size_t>(i)];
            w.i64(static_cast<std::int64_t>(pixels.size())).u8(0).u8(1);
            deferred.push_back(0);
            be32(deferred, kChunk);
            for (std::uint32_t c = 0; c * std::size_t{kChunk} < pixels.size(); ++c) {
                const Bytes member = gzip(std::span(pixels).subspan(c * std::size_t{kChunk}, kChunk));
                be32(deferred, c);
                be32(deferred, static_cast<std::uint32_t>(member.size()));
                deferred.insert(deferred.end(), member.begin(), member.end());
            }
        }
        w.end().raw(deferred);
        const std::string header = "<pdnImage width=\"" + std::to_string(kSide) + "\" height=\"" +
                                   std::to_string(kSide) + "\" layers=\"" + std::to_string(kLayers) +
                                   "\" savedWithVersion=\"4.3.12\"><custom></custom></pdnImage>";
        Bytes out = {'P', 'D', 'N', '3', static_cast<std::uint8_t>(header.size()),
                     static_cast<std::uint8_t>(header.size() >> 8), static_cast<std::uint8_t>(header.size() >> 16)};
        out.insert(out.end(), header.begin(), header.end());
        // The marker 0x00 0x01 and the graph uncompressed; gzip over chunks that are gzip already only adds a
        // serial inflate of the whole file.
        out.push_back(0x00);
        out.push_back(0x01);
        out.insert(out.end(), w.out.begin(), w.out.end());
        return out;
    }();
    return file;
}

struct MagickSession {
    MagickSession() { MagickWandGenesis(); }
    ~MagickSession() { MagickWandTerminus(); }
};

// The same 20 layers as PNG files that ImageMagick wrote.
const std::vector<Bytes>& png_files() {
    static const MagickSession session;
    static const std::vector<Bytes> files = [] {
        std::vector<Bytes> out;
        for (const Bytes& bgra : layers()) {
            MagickWand* wand = NewMagickWand();
            if (MagickConstituteImage(wand, kSide, kSide, "BGRA", CharPixel, bgra.data()) == MagickFalse) {
                throw std::runtime_error("MagickConstituteImage failed");
            }
            MagickSetImageFormat(wand, "PNG32");
            MagickSetImageCompressionQuality(wand, 75);
            size_t length = 0;
            unsigned char* blob = MagickGetImageBlob(wand, &length);
            out.emplace_back(blob, blob + length);
            MagickRelinquishMemory(blob);
            DestroyMagickWand(wand);
        }
        return out;
    }();
    return files;
}

// Every layer decoded to 8-bit RGBA and kept, as a document holds its layers.
std::vector<Bytes> magick_decode_all() {
    std::vector<Bytes> decoded;
    for (const Bytes& file : png_files()) {
        MagickWand* wand = NewMagickWand();
        if (MagickReadImageBlob(wand, file.data(), file.size()) == MagickFalse) {
            DestroyMagickWand(wand);
            throw std::runtime_error("ImageMagick could not decode a layer");
        }
        Bytes rgba(static_cast<std::size_t>(kSide) * kSide * 4);
        MagickExportImagePixels(wand, 0, 0, kSide, kSide, "RGBA", CharPixel, rgba.data());
        DestroyMagickWand(wand);
        decoded.push_back(std::move(rgba));
    }
    return decoded;
}

void report_peak(benchmark::State& state, const std::function<bool(double&)>& open) {
    const velmor::bench::ForkedPeak peak = velmor::bench::forked_peak(open);
    if (!peak.ok) {
        state.SkipWithError("the open failed");
        return;
    }
    state.counters["peak_MiB"] = peak.peak_mib - peak.start_mib;
    state.counters["layers"] = peak.value;
}

void BM_PdnOpen(benchmark::State& state) {
    const Bytes& bytes = pdn_file();
    const int threads = static_cast<int>(state.range(0));
    const auto open = [&] {
        // A budget of 1 keeps the chunk decoding and the conversion bands on the calling thread.
        const velmor::BlockingFanoutBudgetScope budget(threads == 1 ? 1 : -1);
        std::vector<std::string> notices;
        velmor::Document document = velmor::pdn::DocumentIo::read(bytes, &notices);
        if (!notices.empty() || document.layers().size() != kLayers) {
            throw std::runtime_error("the benchmark file did not open cleanly");
        }
        return document;
    };
    for (auto _ : state) {
        benchmark::DoNotOptimize(open());
    }
    state.counters["threads"] = threads == 1 ? 1 : std::min(16, velmor::hardware_worker_threads());
    state.counters["file_MiB"] = static_cast<double>(bytes.size()) / (1 << 20);
    report_peak(state, [&](double& count) {
        count = static_cast<double>(open().layers().size());
        return true;
    });
}
BENCHMARK(BM_PdnOpen)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ImageMagickDecodesTheSameLayersFromPng(benchmark::State& state) {
    const std::vector<Bytes>& files = png_files();
    std::size_t total = 0;
    for (const Bytes& file : files) {
        total += file.size();
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(magick_decode_all());
    }
    state.counters["files_MiB"] = static_cast<double>(total) / (1 << 20);
    report_peak(state, [&](double& count) {
        count = static_cast<double>(magick_decode_all().size());
        return true;
    });
}
BENCHMARK(BM_ImageMagickDecodesTheSameLayersFromPng)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
