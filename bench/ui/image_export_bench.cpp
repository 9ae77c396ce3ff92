// Flat image export of a 4096 × 4096 document through the flat writer
// (in-memory encoding: render, encode, metadata, a private temporary file;
// a plain WebP stays in memory throughout) beside libvips saving the same
// RGBA pixels to memory with pngsave, jpegsave (Q 90), tiffsave (8 and 16
// bits, Deflate) and webpsave (Q 80) in the same run. The WebP pair is also
// measured to a file: the document saved as a file beside webpsave of the
// pixels to a file in the same folder. The CMYK JPEG separates through ghostscript's default CMYK profile.
// The web encoding is the work of a script's `encodeForWeb("jpeg")` (the
// bytes and the picture's size) beside the same jpegsave.

#include <vips/vips.h>

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_application.h"
#include "core/color/cmyk_working_space.h"
#include "core/model/bit_depth.h"
#include "core/model/document.h"
#include "ui/export/flat_image_writer.h"
#include "ui/export/web_export_decode.h"
#include "ui/export/web_export_preview_engine.h"

namespace {

using namespace velmor;

// Repeats one save of a shared picture per benchmark and reports the size of the last result as a
// counter, so speed can be read against compression. The BM_ functions bind a format and quality
// to a few shared drivers. Each driver first starts the environment and fetches the cached pixels
// or document, so that this setup stays out of the timed loop. The picture caches, the temporary
// folder and the working CMYK space outlive one benchmark, so the first benchmark to need them
// pays for them.
constexpr int kSide = 4096;

// Every driver calls this first. The function-local static runs the start-up once; later calls
// return at once. If libvips fails to start, the exception leaves the static unset and the next
// call tries again.
void ensure_environment() {
    static QGuiApplication* application = [] {
        // The last argument 0 keeps a platform that is already set in the environment. The
        // variable has to be set before the application object exists, because Qt picks its
        // platform plugin while constructing it.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        if (VIPS_INIT("image_export_bench") != 0) {
            throw std::runtime_error("libvips did not start");
        }
        return &velmor::bench::offscreen_application("image_export_bench");
    }();
    (void)application;
}

// Smooth gradients with some high-frequency texture, so encoders have work.
const PixelBuffer& pixels() {
    // Built on the first call and then shared, so both sides encode identical bytes and the
    // libvips images can point into this buffer for the whole run.
    static const PixelBuffer buffer = [] {
        PixelBuffer out(kSide, kSide, PixelFormat::rgba8());
        for (int y = 0; y < kSide; ++y) {
            std::uint8_t* p = out.row(y).data();
            for (int x = 0; x < kSide; ++x, p += 4) {
                // Red and green are slow ramps that just fill a byte: 4095 / 16 = 255. Blue
                // changes by 7 per column and 13 per row and wraps, for example x = 100, y = 50
                // gives 1350 & 0xFF = 70.
                p[0] = static_cast<std::uint8_t>(x / 16);
                p[1] = static_cast<std::uint8_t>(y / 16);
                p[2] = static_cast<std::uint8_t>((x * 7 + y * 13) & 0xFF);
                // Full opacity everywhere, so dropping the alpha for JPEG does not change the
                // colours.
                p[3] = 255;
            }
        }
        return out;
    }();
    return buffer;
}

// Returns the cached document for a bit depth; a value other than 16 gives the 8-bit one. Both
// statics are initialised on the first call whatever the argument, so callers fetch the document
// before their timed loop.
const Document& document(int bits) {
    static const Document eight = [] {
        Document d(kSide, kSide, PixelFormat::rgba8());
        d.add_pixel_layer("Pixels", pixels());
        return d;
    }();
    static const Document sixteen = [] {
        // Works on a copy, as the conversion changes the document in place and the 8-bit one must
        // stay as it is.
        Document d = eight;
        convert_document_depth(d, BitDepth::u16);
        return d;
    }();
    return bits == 16 ? sixteen : eight;
}

// The one quality value goes into both the JPEG and the WebP option, so the format string alone
// decides which of them counts. The formats without a quality pass -1.
void velmor_export(benchmark::State& state, const char* format, int bits, int quality, bool cmyk) {
    ensure_environment();
    ui::ImageSaveOptions options;
    options.jpeg_quality = quality;
    options.webp_quality = quality;
    options.export_metadata = metadata::MetadataPolicy::none;
    options.export_cmyk = cmyk;
    // The working CMYK space is global to the process. It is replaced only while it has no
    // profile, and it stays set for later benchmarks; loading the profile happens before the
    // timing starts.
    if (cmyk && !working_cmyk_space()->has_profile()) {
        set_working_cmyk_space(CmykWorkingSpace::from_profile_file(
            "/usr/share/color/icc/ghostscript/default_cmyk.icc", RenderingIntent::relative_colorimetric, true));
    }
    const Document& source = document(bits);
    std::size_t bytes = 0;
    for (auto _ : state) {
        // The encoded vector is created and released within each iteration, so its allocation is
        // part of the measured time.
        const std::vector<std::uint8_t> encoded = ui::encode_flat_image_bytes(source, format, options, nullptr);
        bytes = encoded.size();
        benchmark::DoNotOptimize(encoded.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

// One folder for both file benchmarks, so they write to the same file system; their different file
// names keep them apart. Being static, the folder and its files are removed when the program ends
// normally.
QTemporaryDir& file_folder() {
    static QTemporaryDir folder;
    if (!folder.isValid()) {
        throw std::runtime_error("No folder for the exported files.");
    }
    return folder;
}

// Each iteration writes to the same path, so runs after the first replace an existing file. The
// size is read from disk after the loop and belongs to the last write.
void velmor_webp_file(benchmark::State& state) {
    ensure_environment();
    ui::ImageSaveOptions options;
    options.webp_quality = 80;
    options.export_metadata = metadata::MetadataPolicy::none;
    const Document& source = document(8);
    const QString path = file_folder().filePath(QStringLiteral("velmor.webp"));
    for (auto _ : state) {
        ui::write_flat_image_file(source, path, QStringLiteral("webp"), options, nullptr);
    }
    state.counters["bytes"] = static_cast<double>(QFileInfo(path).size());
}

void vips_webp_file(benchmark::State& state) {
    ensure_environment();
    const PixelBuffer& source = pixels();
    const std::string path = file_folder().filePath(QStringLiteral("vips.webp")).toStdString();
    for (auto _ : state) {
        // Wraps the pixel memory without copying it, so the source must outlive the image. The
        // shared static buffer does.
        VipsImage* image = vips_image_new_from_memory(source.const_bytes().data(), source.const_bytes().size(),
                                                      kSide, kSide, 4, VIPS_FORMAT_UCHAR);
        const int failed = vips_webpsave(image, path.c_str(), "Q", 80, nullptr);
        // Released before the result is checked, so the failure path does not leak the image.
        g_object_unref(image);
        if (failed != 0) {
            state.SkipWithError(vips_error_buffer());
            vips_error_clear();
            break;
        }
    }
    state.counters["bytes"] = static_cast<double>(QFileInfo(QString::fromStdString(path)).size());
}

// Quality is the only setting that varies. Metadata and the sRGB conversion are switched off to
// keep the work close to a bare JPEG save.
void velmor_web_jpeg(benchmark::State& state, int quality) {
    ensure_environment();
    ui::WebExportJob job;
    job.format = ui::WebExportFormat::jpeg;
    job.options.jpeg_quality = quality;
    job.options.export_metadata = metadata::MetadataPolicy::none;
    job.convert_to_srgb = false;
    const Document& source = document(8);
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::vector<std::string> warnings;
        const std::vector<std::uint8_t> encoded =
            ui::WebExportPreviewEngine::encode_still(source, job, nullptr, warnings);
        // Reads the size back from the encoded bytes inside the loop, since it is part of the work
        // being compared.
        const QSize size = ui::web_export_picture_size(job.format, encoded);
        bytes = encoded.size();
        benchmark::DoNotOptimize(size.width());
        benchmark::DoNotOptimize(encoded.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

// Selects the libvips call in vips_export; tiff16 is separate because it needs a widening step
// before the save.
enum class VipsSaver { png, jpeg, tiff, tiff16, webp };

// Our TIFFs are Deflate level 6 with the horizontal predictor; libvips does the same work.
constexpr VipsForeignTiffCompression kTiffDeflate = VIPS_FOREIGN_TIFF_COMPRESSION_DEFLATE;
// The horizontal predictor stores differences between neighbouring samples, which Deflate packs
// better on smooth ramps: 10, 12, 15 becomes 10, 2, 3.
constexpr VipsForeignTiffPredictor kTiffPredictor = VIPS_FOREIGN_TIFF_PREDICTOR_HORIZONTAL;

// The image is wrapped anew in each iteration. libvips evaluates lazily, so flattening or widening
// mostly happens during the save call and is timed with it.
void vips_export(benchmark::State& state, VipsSaver saver) {
    ensure_environment();
    const PixelBuffer& source = pixels();
    std::size_t bytes = 0;
    for (auto _ : state) {
        VipsImage* image =
            vips_image_new_from_memory(source.const_bytes().data(), source.const_bytes().size(), kSide, kSide, 4,
                                       VIPS_FORMAT_UCHAR);
        void* buffer = nullptr;
        size_t length = 0;
        int failed = 0;
        switch (saver) {
            case VipsSaver::png:
                failed = vips_pngsave_buffer(image, &buffer, &length, nullptr);
                break;
            case VipsSaver::jpeg: {
                VipsImage* flat = nullptr;
                // JPEG has no alpha channel, so the image is flattened first. The || stops at the
                // first failure, so the saver never receives a null image, and it turns the result
                // into 0 or 1.
                failed = vips_flatten(image, &flat, nullptr) ||
                         vips_jpegsave_buffer(flat, &buffer, &length, "Q", 90, nullptr);
                // The intermediate image exists even when only the save failed, so it is released
                // on both paths.
                if (flat != nullptr) {
                    g_object_unref(flat);
                }
                break;
            }
            case VipsSaver::tiff:
                failed = vips_tiffsave_buffer(image, &buffer, &length, "compression", kTiffDeflate, "predictor",
                                              kTiffPredictor, "level", 6, nullptr);
                break;
            case VipsSaver::tiff16: {
                VipsImage* wide = nullptr;
                // With shift on, the 8-bit values are scaled up to the 16-bit range instead of
                // keeping their small numbers, which would give nearly black pixels.
                failed = vips_cast(image, &wide, VIPS_FORMAT_USHORT, "shift", TRUE, nullptr) ||
                         vips_tiffsave_buffer(wide, &buffer, &length, "compression", kTiffDeflate, "predictor",
                                              kTiffPredictor, "level", 6, nullptr);
                if (wide != nullptr) {
                    g_object_unref(wide);
                }
                break;
            }
            case VipsSaver::webp:
                failed = vips_webpsave_buffer(image, &buffer, &length, "Q", 80, nullptr);
                break;
        }
        g_object_unref(image);
        if (failed != 0) {
            // The message has to be handed over before the buffer is cleared; clearing keeps it
            // from showing up in a later benchmark's error. After SkipWithError the loop must be
            // left by hand.
            state.SkipWithError(vips_error_buffer());
            vips_error_clear();
            break;
        }
        bytes = length;
        // libvips allocates the result with GLib, so it is released with g_free and not with free
        // or delete.
        g_free(buffer);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

// BENCHMARK registers a function that takes only the state, so these wrappers supply the fixed
// arguments.
void BM_VelmorPng(benchmark::State& state) { velmor_export(state, "png", 8, -1, false); }
void BM_VipsPng(benchmark::State& state) { vips_export(state, VipsSaver::png); }
void BM_VelmorJpeg90(benchmark::State& state) { velmor_export(state, "jpg", 8, 90, false); }
void BM_VipsJpeg90(benchmark::State& state) { vips_export(state, VipsSaver::jpeg); }
void BM_VelmorTiff8(benchmark::State& state) { velmor_export(state, "tif", 8, -1, false); }
void BM_VipsTiff8(benchmark::State& state) { vips_export(state, VipsSaver::tiff); }
void BM_VelmorTiff16(benchmark::State& state) { velmor_export(state, "tif", 16, -1, false); }
void BM_VipsTiff16(benchmark::State& state) { vips_export(state, VipsSaver::tiff16); }
void BM_VelmorWebp80(benchmark::State& state) { velmor_export(state, "webp", 8, 80, false); }
void BM_VipsWebp80(benchmark::State& state) { vips_export(state, VipsSaver::webp); }
void BM_VelmorWebp80File(benchmark::State& state) { velmor_webp_file(state); }
void BM_VipsWebp80File(benchmark::State& state) { vips_webp_file(state); }
void BM_VelmorCmykJpeg90(benchmark::State& state) { velmor_export(state, "jpg", 8, 90, true); }
void BM_VelmorWebJpeg90(benchmark::State& state) { velmor_web_jpeg(state, 90); }

// Benchmarks run in the order of registration, which puts each pair side by side. Wall-clock time
// is used because work on encoder threads is missing from the main thread's CPU time.
BENCHMARK(BM_VelmorPng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsPng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VelmorJpeg90)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsJpeg90)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VelmorTiff8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsTiff8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VelmorTiff16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsTiff16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VelmorWebp80)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsWebp80)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VelmorWebp80File)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsWebp80File)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VelmorCmykJpeg90)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VelmorWebJpeg90)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
