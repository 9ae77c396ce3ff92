// File information walked from a large JPEG carrying 1 MiB of XMP and from a
// 600 MiB TIFF (of which 64 MiB is examined), and metadata injected into
// that JPEG.

#include "formats/metadata/file_info_extraction.h"
#include "formats/metadata/metadata_injection.h"
#include "formats/metadata/xmp_packet.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string big_xmp() {
    velmor::metadata::XmpPacket packet;
    packet.set_lang_alt("http://purl.org/dc/elements/1.1/", "title", "Benchmark");
    packet.set_lang_alt("http://purl.org/dc/elements/1.1/", "description", std::string(1u << 20, 'd'));
    return velmor::metadata::serialize_xmp(packet, 2048);
}

// A JPEG of about 20 MB: JFIF, the XMP as standard and Extended XMP
// segments, then one scan of 19 MB of entropy-coded bytes with stuffed 0xFF.
Bytes big_jpeg() {
    velmor::metadata::SaveMetadata metadata;
    metadata.xmp = big_xmp();
    Bytes plain = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    const Bytes sos = {0xFF, 0xDA, 0x00, 0x08, 1, 1, 0, 0, 0x3F, 0};
    plain.insert(plain.end(), sos.begin(), sos.end());
    for (std::size_t i = 0; i < 19u * 1000u * 1000u; ++i) {
        plain.push_back(static_cast<std::uint8_t>(i % 4093 == 0 ? 0xFF : (i * 131u) % 255u));
        if (plain.back() == 0xFF) {
            plain.push_back(0x00);
        }
    }
    plain.push_back(0xFF);
    plain.push_back(0xD9);
    return velmor::metadata::inject_metadata(std::move(plain), "jpg", metadata);
}

const Bytes& jpeg() {
    static const Bytes bytes = big_jpeg();
    return bytes;
}

void BM_ExtractLargeJpegWithExtendedXmp(benchmark::State& state) {
    const Bytes& bytes = jpeg();
    for (auto _ : state) {
        const velmor::DocumentFileInfo info = velmor::metadata::extract_file_info(bytes);
        benchmark::DoNotOptimize(info.xmp);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ExtractLargeJpegWithExtendedXmp)->Unit(benchmark::kMillisecond);

void BM_InjectIntoLargeJpeg(benchmark::State& state) {
    const Bytes& bytes = jpeg();
    velmor::metadata::SaveMetadata metadata;
    metadata.xmp = big_xmp();
    metadata.icc_profile.assign(200000, 7);
    metadata.exif = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0};
    for (auto _ : state) {
        Bytes copy = bytes;
        const Bytes out = velmor::metadata::inject_metadata(std::move(copy), "jpg", metadata);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_InjectIntoLargeJpeg)->Unit(benchmark::kMillisecond);

// A sparse 600 MiB file behind a small TIFF header: the walk reads 64 MiB.
void BM_ExtractHugeTiffByItsStart(benchmark::State& state) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "velmor-file-info-bench.tif";
    {
        const Bytes header = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x0F, 0x01, 2, 0, 4, 0, 0, 0, 'C', 'a', 'm', 0, 0, 0, 0, 0};
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    }
    std::filesystem::resize_file(file, 600ull << 20);
    for (auto _ : state) {
        const velmor::DocumentFileInfo info = velmor::metadata::extract_file_info_from_path(file);
        benchmark::DoNotOptimize(info.file_size);
    }
    std::filesystem::remove(file);
}
BENCHMARK(BM_ExtractHugeTiffByItsStart)->Unit(benchmark::kMillisecond);

}  // namespace
