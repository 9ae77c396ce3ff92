// File information walked from a large JPEG carrying 1 MiB of XMP and from a
// 600 MiB TIFF (of which 64 MiB is examined), and metadata injected into
// that JPEG. Then a 50 MB HEIF (heif-enc's file with a large free box), a
// 30 MB CR3 built from the container's layout, a 200-page PDF written by
// ghostscript and a 20 MB SVG, each walked beside exiftool reading the same
// file in the same run (exiftool's time includes starting Perl).

#include "formats/metadata/file_info_extraction.h"
#include "formats/metadata/metadata_injection.h"
#include "formats/metadata/xmp_packet.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds large files of several formats and times reading their metadata, plus writing metadata
// into one of them. The JPEG lives in memory as a static shared by the first two benchmarks, while
// the TIFF is made and removed inside its own benchmark. The remaining files belong to one
// LargeFiles object, and extract_large() runs either the library or exiftool over them. A file
// that could not be made is an empty path, which extract_large() turns into a skipped run. The
// description here, 1,048,576 characters, is far beyond the 65,535 bytes a JPEG segment can hold,
// so the packet must be split.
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
    // The segment lengths count their own two bytes: 0x0010 is 2 + 14 here, and 0x0008 is 2 + 6 in
    // the scan header below. There is no frame header, so the result suits walking segments, not
    // decoding a picture.
    Bytes plain = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    const Bytes sos = {0xFF, 0xDA, 0x00, 0x08, 1, 1, 0, 0, 0x3F, 0};
    plain.insert(plain.end(), sos.begin(), sos.end());
    for (std::size_t i = 0; i < 19u * 1000u * 1000u; ++i) {
        // The remainder by 255 is at most 254, so 0xFF comes only from the multiples of 4093: i =
        // 0 gives 0xFF, i = 1 gives 131, i = 2 gives 262 % 255 = 7.
        plain.push_back(static_cast<std::uint8_t>(i % 4093 == 0 ? 0xFF : (i * 131u) % 255u));
        // Inside a scan, 0xFF followed by a nonzero byte could be read as a marker and end the
        // scan early. The zero marks it as data and adds 4,643 bytes over the whole loop.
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
    // At 200,000 bytes the profile cannot fit one JPEG segment either, so the injection has to
    // spread it over several.
    metadata.icc_profile.assign(200000, 7);
    // The smallest useful TIFF block: a big-endian header pointing to offset 8, where a directory
    // with no entries stands.
    metadata.exif = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0};
    for (auto _ : state) {
        // inject_metadata is given the vector to consume, so every iteration needs its own.
        // Copying about 20 MB is therefore part of the measured time.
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
        // A directory with one entry. Its text, Cam and the closing zero, is exactly 4 bytes and
        // so sits in the entry itself instead of behind an offset.
        const Bytes header = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x0F, 0x01, 2, 0, 4, 0, 0, 0, 'C', 'a', 'm', 0, 0, 0, 0, 0};
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    }
    // The block above has closed the stream, so the 26 header bytes are on file before it grows.
    // The added part reads as zeros and takes no disk space where the file system supports sparse
    // files.
    std::filesystem::resize_file(file, 600ull << 20);
    for (auto _ : state) {
        const velmor::DocumentFileInfo info = velmor::metadata::extract_file_info_from_path(file);
        benchmark::DoNotOptimize(info.file_size);
    }
    std::filesystem::remove(file);
}
BENCHMARK(BM_ExtractHugeTiffByItsStart)->Unit(benchmark::kMillisecond);

// The files of the side-by-side runs, made once in a folder of their own.
class LargeFiles {
public:
    LargeFiles() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmor-file-info-bench-XXXXXX").string();
        // mkdtemp replaces the X's inside the string itself, so pattern holds the real name only
        // after the call. If it fails, all four paths stay empty and their benchmarks are skipped.
        if (mkdtemp(pattern.data()) == nullptr) {
            return;
        }
        // Must come before the make functions, which all place their files in folder_.
        folder_ = pattern;
        heif_ = make_heif();
        cr3_ = make_cr3();
        pdf_ = make_pdf();
        svg_ = make_svg();
    }
    ~LargeFiles() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    // A copy's destructor would delete the folder while the other object still pointed into it.
    LargeFiles(const LargeFiles&) = delete;
    LargeFiles& operator=(const LargeFiles&) = delete;

    std::filesystem::path heif_;
    std::filesystem::path cr3_;
    std::filesystem::path pdf_;
    std::filesystem::path svg_;

private:
    static bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }
    static std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }
    // Writes a box as a 4-byte big-endian size, a 4-character type and the payload. The size
    // includes those 8 bytes: a 32-byte payload gives 40, written 00 00 00 28. Only 32 bits are
    // kept, so a box must stay below 4 GiB.
    static void append_box(Bytes& out, const char* type, const Bytes& payload) {
        const std::uint64_t size = payload.size() + 8;
        for (int shift = 24; shift >= 0; shift -= 8) {
            out.push_back(static_cast<std::uint8_t>(size >> shift));
        }
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), payload.begin(), payload.end());
    }
    static void write(const std::filesystem::path& path, const Bytes& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::filesystem::path make_heif() {
        const std::filesystem::path jpeg = folder_ / "source.jpg";
        const std::filesystem::path file = folder_ / "large.heic";
        // Each step needs the file left by the one before, and || stops at the first that fails.
        // The tags go into the JPEG before heif-enc reads it.
        if (!run("/usr/bin/convert -size 640x480 plasma:fractal " + quoted(jpeg)) ||
            !run("exiftool -q -q -overwrite_original -Make=Benchcam -XMP-dc:Title=Bench " + quoted(jpeg)) ||
            !run("heif-enc -q 60 " + quoted(jpeg) + " -o " + quoted(file))) {
            return {};
        }
        std::ifstream in(file, std::ios::binary);
        Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // The subtraction is unsigned, so the encoded file must be smaller than 50 MB, which a 640
        // × 480 picture is by far. Padding at the end leaves the earlier bytes where they were, so
        // offsets stored in the file still hold. The total is 50,000,008 bytes with the box
        // header.
        append_box(bytes, "free", Bytes(50u * 1000u * 1000u - bytes.size(), 0));
        write(file, bytes);
        return file;
    }
    std::filesystem::path make_cr3() {
        // Canon and its closing zero take 6 bytes, too many for the entry's 4-byte value field.
        // The entry holds offset 26 instead, just behind the header and directory: 8 + 2 + 12 + 4.
        Bytes tiff = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x0F, 0x01, 2, 0, 6, 0, 0, 0, 26, 0, 0, 0, 0, 0, 0, 0,
                      'C', 'a', 'n', 'o', 'n', 0};
        // A uuid box begins with a 16-byte identifier, so these bytes must come first and the CMT
        // boxes follow them.
        Bytes canon = {0x85, 0xC0, 0xB6, 0x87, 0x82, 0x0F, 0x11, 0xE0, 0x81, 0x11, 0xF4, 0xCE, 0x46, 0x2B, 0x6A, 0x48};
        append_box(canon, "CMT1", tiff);
        append_box(canon, "CMT2", tiff);
        append_box(canon, "CMT3", Bytes(60000, 3));
        Bytes moov;
        // Boxes are built from the inside out because each one's size is written ahead of its
        // payload. The CMT boxes and identifier make 60,104 bytes, the uuid box 60,112 and the
        // moov box 60,120.
        append_box(moov, "uuid", canon);
        Bytes file;
        append_box(file, "ftyp", Bytes{'c', 'r', 'x', ' ', 0, 0, 0, 1, 'c', 'r', 'x', ' ', 'i', 's', 'o', 'm'});
        append_box(file, "moov", moov);
        append_box(file, "mdat", Bytes(30u * 1000u * 1000u, 0x55));
        const std::filesystem::path path = folder_ / "large.cr3";
        write(path, file);
        return path;
    }
    std::filesystem::path make_pdf() {
        const std::filesystem::path source = folder_ / "pages.ps";
        {
            // The inner block closes the stream, so the whole script is written out before
            // ghostscript opens it.
            std::ofstream out(source);
            out << "%!PS\n[ /Title (Two hundred pages) /Author (Bench) /DOCINFO pdfmark\n";
            for (int page = 0; page < 200; ++page) {
                // The line's end moves from height 200 to 399, so no two pages have the same
                // content.
                out << "newpath 20 20 moveto 300 " << 200 + page << " lineto stroke showpage\n";
            }
        }
        const std::filesystem::path file = folder_ / "pages.pdf";
        return run("gs -q -sDEVICE=pdfwrite -o " + quoted(file) + " " + quoted(source)) ? file : std::filesystem::path();
    }
    std::filesystem::path make_svg() {
        const std::filesystem::path file = folder_ / "large.svg";
        std::ofstream out(file);
        out << "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
               "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:cc=\"http://creativecommons.org/ns#\" "
               "width=\"1000\" height=\"1000\">\n<title>Large drawing</title>\n<metadata><rdf:RDF><cc:Work "
               "rdf:about=\"\"><dc:title>Large drawing</dc:title></cc:Work></rdf:RDF></metadata>\n";
        std::size_t written = 0;
        // Only the path elements are counted, so the file ends slightly above 20 MB. The two
        // remainders repeat together only after 997 × 991 = 988,027 elements. At 50 bytes or more
        // each, fewer than half that many are written, so no element occurs twice.
        for (int i = 0; written < 20u * 1000u * 1000u; ++i) {
            const std::string path = "<path d=\"M" + std::to_string(i % 997) + " 10 L500 " + std::to_string(i % 991) +
                                     " L20 900 Z\" fill=\"#336699\"/>\n";
            out << path;
            written += path.size();
        }
        out << "</svg>\n";
        return file;
    }

    std::filesystem::path folder_;
};

const LargeFiles& large_files() {
    // The first call makes all four files, even if only one benchmark is selected. It runs while
    // the arguments of extract_large() are evaluated, before any timed loop, and the folder goes
    // away at program exit.
    static const LargeFiles files;
    return files;
}

enum class Side { velmor, exiftool };

// Both sides start from the path, so opening and reading the file counts for each. The size
// counter is in decimal megabytes, unlike the MiB used for the TIFF.
void extract_large(benchmark::State& state, const std::filesystem::path& file, Side side) {
    if (file.empty()) {
        state.SkipWithError("the file could not be made (ImageMagick, exiftool, heif-enc or ghostscript missing)");
        return;
    }
    const std::string command = "exiftool -j -G1 -a '" + file.string() + "' >/dev/null 2>&1";
    for (auto _ : state) {
        if (side == Side::velmor) {
            const velmor::DocumentFileInfo info = velmor::metadata::extract_file_info_from_path(file);
            benchmark::DoNotOptimize(info.segments.size());
        } else if (std::system(command.c_str()) != 0) {
            state.SkipWithError("exiftool failed");
            return;
        }
    }
    state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
}

void BM_ExtractHeif50Mb(benchmark::State& state) { extract_large(state, large_files().heif_, Side::velmor); }
void BM_ExiftoolHeif50Mb(benchmark::State& state) { extract_large(state, large_files().heif_, Side::exiftool); }
void BM_ExtractCr330Mb(benchmark::State& state) { extract_large(state, large_files().cr3_, Side::velmor); }
void BM_ExiftoolCr330Mb(benchmark::State& state) { extract_large(state, large_files().cr3_, Side::exiftool); }
void BM_ExtractPdf200Pages(benchmark::State& state) { extract_large(state, large_files().pdf_, Side::velmor); }
void BM_ExiftoolPdf200Pages(benchmark::State& state) { extract_large(state, large_files().pdf_, Side::exiftool); }
void BM_ExtractSvg20Mb(benchmark::State& state) { extract_large(state, large_files().svg_, Side::velmor); }
void BM_ExiftoolSvg20Mb(benchmark::State& state) { extract_large(state, large_files().svg_, Side::exiftool); }
BENCHMARK(BM_ExtractHeif50Mb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExiftoolHeif50Mb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractCr330Mb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExiftoolCr330Mb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractPdf200Pages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExiftoolPdf200Pages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractSvg20Mb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExiftoolSvg20Mb)->Unit(benchmark::kMillisecond);

}  // namespace
