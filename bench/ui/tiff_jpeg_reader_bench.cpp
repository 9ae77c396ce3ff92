// Reading a JPEG-compressed TIFF: a 4000 × 3000 RGB picture written by tiffcp
// as YCbCr 2×2-subsampled JPEG in 256 × 256 tiles and in 64-row strips.
// Beside our reader (the directory walk, tables spliced into each piece,
// Qt's JPEG reader, assembly): libtiff in process reading the same file to
// RGBA with TIFFReadRGBAImageOriented. The ratio counter is libtiff's time
// over ours; compare the real times.
//
// The files are generated once and kept in $TMPDIR/velmor-bench-tiff-jpeg.

#include <benchmark/benchmark.h>

#include <tiffio.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/open/tiff_jpeg_reader.h"

namespace {

namespace fs = std::filesystem;

// Returns the file at once if it exists, and otherwise makes it from a plain picture that both
// layouts share. Only the name is checked, so after a change to a command below, the old files
// must be deleted for it to take effect. A tool that reports failure raises an exception.
fs::path bench_file(const std::string& name, const std::string& layout) {
    const fs::path folder = fs::temp_directory_path() / "velmor-bench-tiff-jpeg";
    const fs::path path = folder / name;
    if (fs::exists(path)) {
        return path;
    }
    fs::create_directories(folder);
    const fs::path plain = folder / "plain.tif";
    if (!fs::exists(plain)) {
        // The fixed seed makes the random picture repeatable, and the "!" forces exactly 4000 ×
        // 3000. The quotes around the path keep a folder name with spaces in one piece for the
        // shell.
        const std::string make = "/usr/bin/convert -seed 3 -size 1000x750 plasma:fractal -resize 4000x3000! -depth 8 "
                                 "-compress none '" + plain.string() + "'";
        if (std::system(make.c_str()) != 0) {
            throw std::runtime_error("convert failed");
        }
    }
    // The layout is left unquoted on purpose of the command's form: the shell has to split it into
    // separate options such as "-t", "-w" and "256".
    const std::string copy = "tiffcp -c jpeg:85 " + layout + " '" + plain.string() + "' '" + path.string() + "'";
    if (std::system(copy.c_str()) != 0) {
        throw std::runtime_error("tiffcp failed");
    }
    return path;
}

std::vector<std::uint8_t> file_bytes(const fs::path& path) {
    // Binary mode together with stream buffer iterators copies each byte as it is, without
    // skipping white space or translating line ends.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Times decoding from memory only, since the caller has already read the file. A null image counts
// as failure and raises the reader's own message.
double ours_seconds(const std::vector<std::uint8_t>& bytes) {
    const auto start = std::chrono::steady_clock::now();
    const velmor::ui::tiff_jpeg::Result read = velmor::ui::tiff_jpeg::read_jpeg_compressed_tiff(bytes, 0);
    if (read.image.isNull()) {
        throw std::runtime_error(read.error.toStdString());
    }
    benchmark::DoNotOptimize(read.image.constBits());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The clock covers opening the file, allocating the raster, decoding and closing, so file access
// is included here, unlike in ours_seconds.
double libtiff_seconds(const fs::path& path) {
    const auto start = std::chrono::steady_clock::now();
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    // One 32-bit value per pixel, 48,000,000 bytes for 4000 × 3000. Widening the first factor
    // makes the product a size_t calculation instead of a 32-bit one.
    std::vector<std::uint32_t> raster(std::size_t(width) * height);
    if (TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 0) != 1) {
        // The handle has no destructor to release it, so it is closed by hand before the exception
        // leaves the function.
        TIFFClose(tiff);
        throw std::runtime_error("libtiff failed");
    }
    TIFFClose(tiff);
    benchmark::DoNotOptimize(raster.data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Both readers run in each pass on the same file. The time the framework reports therefore covers
// both of them and the file read, and the separate results are in the counters.
void run(benchmark::State& state, const std::string& name, const std::string& layout) {
    const fs::path path = bench_file(name, layout);
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        const std::vector<std::uint8_t> bytes = file_bytes(path);
        ours += ours_seconds(bytes);
        theirs += libtiff_seconds(path);
    }
    state.counters["ours_ms"] = benchmark::Counter(ours * 1000 / double(state.iterations()));
    state.counters["libtiff_ms"] = benchmark::Counter(theirs * 1000 / double(state.iterations()));
    // Above 1 means our reader is faster: 1.5 s against 0.5 s gives 3.
    state.counters["libtiff_over_ours"] = benchmark::Counter(theirs / ours);
}

void BM_JpegTiffTiles(benchmark::State& state) { run(state, "tiles.tif", "-t -w 256 -l 256"); }
void BM_JpegTiffStrips(benchmark::State& state) { run(state, "strips.tif", "-r 64"); }

BENCHMARK(BM_JpegTiffTiles)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_JpegTiffStrips)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
