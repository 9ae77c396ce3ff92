// Adjustments over a 4096 × 4096 RGBA buffer at 8 and 16 bits: ours (8 bits
// through apply_adjustment_to_pixels with its lookup tables, 16 bits through
// apply_adjustment_to_deep_pixels: tables of every sample for the kinds that
// act per channel, a DeepAdjuster per pixel otherwise), libvips (vips_maplut for the table kinds,
// vips_recomb for the channel mixer) and GEGL in process (gegl:levels,
// gegl:invert-gamma, gegl:hue-chroma, gegl:channel-mixer), all on every
// worker thread. libvips and GEGL write into a new image each time, which
// their times include. The last pair flattens a 4096 × 4096 document of
// three pixel layers with and without five adjustment layers above them.
//
// Exposure, Channel Mixer and Posterize also run through the `gegl` program
// (gegl:exposure, gegl:channel-mixer, gegl:posterize) and Channel Mixer
// through `vips recomb`, on the same picture saved as PNG: their times include
// reading and writing the file; Levels also runs through `gegl` (gegl:levels)
// and Levels and Curves through `vips maplut` with our tables saved as PNG.
// The preview cases time a slider step of the Color Balance, Channel Mixer,
// Curves, Hue/Saturation and Black & White dialogs on a 4096 × 4096 document in the
// shown window: the preview layer's settings rewritten and the canvas
// repainted.
//
// The settings are alike, not equal: libvips gets our own tables for the
// table kinds, and GEGL's operations have their own models (no levels gamma,
// hue and chroma in LCh, brightness/contrast as an offset and a slope).
// Brightness/Contrast runs twice in the modern form, brightening and
// darkening (whose curve is the inverse of the brightening one).

#include <benchmark/benchmark.h>

#include <gegl.h>
#include <vips/vips.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegion>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "canvas_bench_workspace.h"

#include "core/adjust/adjustment_application.h"
#include "core/adjust/adjustment_metadata.h"
#include "core/adjust/deep_adjuster.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/sample_access.h"
#include "core/process/worker_threads.h"
#include "render/compositor.h"
#include "ui/adjustments/adjustment_pixels.h"
#include "ui/canvas/filter_selection.h"

namespace {

using velmor::AdjustmentKind;
using velmor::AdjustmentSettings;
using velmor::BitDepth;
using velmor::PixelBuffer;
using velmor::PixelFormat;

constexpr int kSide = 4096;
// Lies outside the values of Kind (0 to 9), so in preview_step it matches none of the kind tests
// and reaches the final branch. It is no index into kNames.
constexpr int kColorBalancePreview = 100;  // the preview benchmark's other kind

// The values serve as benchmark arguments, as indices into kNames and as loop bounds:
// flatten_document takes the first five, and kinds() runs from the first to the last. A new kind
// needs a name at the same position, and its place decides whether those loops pick it up.
enum Kind : int {
    kLevels,
    kCurves,
    kInvert,
    kHueSaturation,
    kChannelMixer,
    kExposure,
    kPosterize,
    kBlackWhite,
    kBrightnessContrast,
    kBrightnessContrastDarker,
};
const char* const kNames[] = {"levels",        "curves",   "invert",    "hue_saturation",      "channel_mixer",
                              "exposure",      "posterize", "black_white", "brightness_contrast",
                              "brightness_contrast_darker"};

// Turns a benchmark argument into one fixed setting, so that the cases of one kind work from the
// same numbers. Fields not set here keep their defaults, as the Black & White weights do. An
// argument without a case of its own gets the channel mixer.
AdjustmentSettings settings_for(int kind) {
    AdjustmentSettings s;
    switch (kind) {
    case kLevels:
        s.kind = AdjustmentKind::levels;
        // Input 10 to 240 and output 5 to 250; gegl_operation and gegl_program repeat these four
        // as fractions of 255. The 120 has no counterpart there.
        s.levels.master = {10, 240, 120, 5, 250};
        break;
    case kCurves:
        s.kind = AdjustmentKind::curves;
        s.curves.rgb = {{0, 0}, {64, 48}, {192, 208}, {255, 255}};
        break;
    case kInvert:
        s.kind = AdjustmentKind::invert;
        break;
    case kHueSaturation:
        s.kind = AdjustmentKind::hue_saturation;
        s.hue_saturation.hue_shift = 30;
        s.hue_saturation.saturation_delta = 20;
        break;
    case kExposure:
        s.kind = AdjustmentKind::exposure;
        s.exposure = {100, 0, 100};
        break;
    case kPosterize:
        s.kind = AdjustmentKind::posterize;
        s.posterize.levels = 4;
        break;
    case kBlackWhite:
        s.kind = AdjustmentKind::black_white;
        break;
    case kBrightnessContrast:
    case kBrightnessContrastDarker:
        s.kind = AdjustmentKind::brightness_contrast;
        s.brightness_contrast.brightness = kind == kBrightnessContrast ? 40 : -40;
        s.brightness_contrast.contrast = 30;
        break;
    default:
        s.kind = AdjustmentKind::channel_mixer;
        // Percentages per output channel. The same rows appear as 0.8, 0.2 and so on in the
        // libvips matrices and the GEGL gains, so a change here has to be made in those places
        // too.
        s.channel_mixer.red = {80, 20, 0, 0};
        s.channel_mixer.green = {10, 80, 10, 0};
        s.channel_mixer.blue = {0, 20, 80, 0};
        break;
    }
    return s;
}

// Fills the buffer row by row from floats on a 0 to 255 scale; store_rgba_row takes the same row
// for either depth, so both pictures come from one formula. Red follows x, green follows y and
// blue the diagonal, which spreads the samples over the 256 levels. Alpha is opaque.
PixelBuffer picture(BitDepth depth, int width = kSide, int height = kSide) {
    PixelBuffer p(width, height, PixelFormat{velmor::ColorMode::rgb, depth, 4});
    std::vector<float> row(static_cast<std::size_t>(width) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float* o = row.data() + static_cast<std::size_t>(x) * 4;
            // Adds 0 to 0.6 depending on the row, so red also has values between whole 8-bit
            // levels, which matter at 16 bits.
            o[0] = static_cast<float>(x % 256) + static_cast<float>(y % 7) * 0.1f;
            o[1] = static_cast<float>(y % 256);
            o[2] = static_cast<float>((x + y) % 256);
            o[3] = 255.0f;
        }
        velmor::store_rgba_row(p, y, 0, width, velmor::DeepDomain::display, row);
    }
    return p;
}

// Made on first use, so a run filtered to other cases doesn't pay for its 64 MiB. Callers share
// one buffer by reference: what a benchmark writes into it stays for those that come after.
PixelBuffer& picture8() {
    static PixelBuffer p = picture(BitDepth::u8);
    return p;
}

// The 16-bit twin, 128 MiB, with the same sharing.
PixelBuffer& picture16() {
    static PixelBuffer p = picture(BitDepth::u16);
    return p;
}

// Edits the shared picture in place, so each pass starts from the result of the one before and no
// copy of the picture is part of the time. The picture is fetched before the loop, which keeps its
// first construction out of the measurement.
void ours_8(benchmark::State& state) {
    const AdjustmentSettings s = settings_for(static_cast<int>(state.range(0)));
    PixelBuffer& p = picture8();
    for (auto _ : state) {
        velmor::apply_adjustment_to_pixels(p, s);
        benchmark::DoNotOptimize(p.data().data());
    }
    state.SetLabel(kNames[state.range(0)]);
}

// The same loop as ours_8 on the 16-bit picture, through the deep path.
void ours_16(benchmark::State& state) {
    const AdjustmentSettings s = settings_for(static_cast<int>(state.range(0)));
    PixelBuffer& p = picture16();
    for (auto _ : state) {
        velmor::apply_adjustment_to_deep_pixels(p, s);
        benchmark::DoNotOptimize(p.data().data());
    }
    state.SetLabel(kNames[state.range(0)]);
}

// Starts libvips once for the whole process and remembers whether it worked; the benchmarks that
// use the library call this before any other libvips function.
bool vips_ready() {
    static const bool ready = [] {
        if (VIPS_INIT("adjustment_bench") != 0) {
            return false;
        }
        // Gives libvips the same number of threads as our own code may use.
        vips_concurrency_set(velmor::hardware_worker_threads());
        // libvips remembers finished operations and hands back the old result for a repeated call
        // with equal arguments. With the cache at zero, every pass of the loops computes its
        // pixels again.
        vips_cache_set_max(0);
        return true;
    }();
    return ready;
}

// Our tables (alpha kept) as a libvips lookup image: 256 entries at 8 bits,
// 65536 from the deep adjuster at 16.
VipsImage* vips_lut(const AdjustmentSettings& s, bool deep) {
    if (!deep) {
        // Dereferenced without a test, so the kind must be one that has a table. The callers'
        // argument lists leave out Hue/Saturation and Black & White, and vips_run takes a matrix
        // for the channel mixer.
        const velmor::AdjustmentLut lut = *velmor::build_adjustment_lut(s);
        std::vector<std::uint8_t> bytes(256 * 4);
        for (std::size_t i = 0; i < 256; ++i) {
            bytes[i * 4] = lut.red[i];
            bytes[i * 4 + 1] = lut.green[i];
            bytes[i * 4 + 2] = lut.blue[i];
            // An identity table for the fourth band: maplut sends alpha through the lookup as
            // well, and this returns it unchanged.
            bytes[i * 4 + 3] = static_cast<std::uint8_t>(i);
        }
        // The copying constructor is needed because `bytes` is gone when the function returns. The
        // caller owns the image and must unref it.
        return vips_image_new_from_memory_copy(bytes.data(), bytes.size(), 256, 1, 4, VIPS_FORMAT_UCHAR);
    }
    const velmor::DeepAdjuster adjuster(s, velmor::DeepDomain::display);
    std::vector<std::uint16_t> words(65536 * 4);
    for (std::size_t i = 0; i < 65536; ++i) {
        // The adjuster works on a 0 to 255 scale, and 65535 / 257 is exactly 255. Sample 25700
        // becomes 100.0, and a result of 100.0 is stored as 25700 again.
        const float v = static_cast<float>(i) / 257.0f;
        // One grey input gives all three tables at once. That holds only for kinds where an output
        // channel depends on its own input channel alone.
        const std::array<float, 3> o = adjuster.apply({v, v, v});
        for (std::size_t k = 0; k < 3; ++k) {
            words[i * 4 + k] = static_cast<std::uint16_t>(std::lround(o[k] * 257.0f));
        }
        words[i * 4 + 3] = static_cast<std::uint16_t>(i);
    }
    return vips_image_new_from_memory_copy(words.data(), words.size() * 2, 65536, 1, 4, VIPS_FORMAT_USHORT);
}

// Times one libvips operation on the shared picture: recomb with a matrix for the channel mixer,
// maplut with our tables for the others. Table and matrix are built before the loop and so are not
// timed.
void vips_run(benchmark::State& state, bool deep) {
    if (!vips_ready()) {
        state.SkipWithError("libvips did not start");
        return;
    }
    const int kind = static_cast<int>(state.range(0));
    const AdjustmentSettings s = settings_for(kind);
    PixelBuffer& p = deep ? picture16() : picture8();
    // Wraps the pixels without copying them, so the buffer must outlive the image; the static
    // pictures do. Rows are taken as packed, with no padding between them.
    VipsImage* in = vips_image_new_from_memory(p.data().data(), p.data().size(), kSide, kSide, 4,
                                               deep ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR);
    VipsImage* lut = kind == kChannelMixer ? nullptr : vips_lut(s, deep);
    VipsImage* matrix = nullptr;
    if (kind == kChannelMixer) {
        // Four by four because the picture has four bands. The first three rows are the mixer's
        // percentages as fractions, and the last one passes alpha through.
        matrix = vips_image_new_matrixv(4, 4, 0.8, 0.2, 0.0, 0.0, 0.1, 0.8, 0.1, 0.0, 0.0, 0.2, 0.8, 0.0, 0.0, 0.0,
                                        0.0, 1.0);
    }
    for (auto _ : state) {
        VipsImage* out = nullptr;
        const int failed = matrix ? vips_recomb(in, &out, matrix, nullptr) : vips_maplut(in, &out, lut, nullptr);
        std::size_t size = 0;
        // libvips calls only set up a pipeline; the pixels are computed here, when the result is
        // written to memory. Without this step the loop would time almost nothing.
        void* bytes = failed ? nullptr : vips_image_write_to_memory(out, &size);
        if (bytes == nullptr) {
            state.SkipWithError(vips_error_buffer());
            // The operation may have succeeded and only the write failed, in which case `out`
            // still holds a reference to give back.
            if (out) {
                g_object_unref(out);
            }
            break;
        }
        benchmark::DoNotOptimize(bytes);
        g_free(bytes);
        g_object_unref(out);
    }
    // Either the table or the matrix is null, depending on the kind, hence the test.
    for (VipsImage* image : {in, lut, matrix}) {
        if (image) {
            g_object_unref(image);
        }
    }
    state.SetLabel(kNames[kind]);
}

void vips_8(benchmark::State& state) { vips_run(state, false); }
void vips_16(benchmark::State& state) { vips_run(state, true); }

// Sets GEGL up once. The order matters: the thread count has to be in the environment and the
// licence in the configuration before gegl_init and before any operation is created.
bool gegl_ready() {
    static const bool ready = [] {
        // The final 0 keeps a GEGL_THREADS value that the user has already set. Otherwise the
        // count is that of our workers, at most 64.
        setenv("GEGL_THREADS", std::to_string(std::min(velmor::hardware_worker_threads(), 64)).c_str(), 0);
        // The channel mixer is among GEGL's GPL3 operations.
        g_object_set(gegl_config(), "application-license", "GPL3", nullptr);
        gegl_init(nullptr, nullptr);
        return true;
    }();
    return ready;
}

// Adds the operation for a kind to the graph, which owns the new node. GEGL takes levels as
// fractions, so input 10 becomes 10 / 255, about 0.039. Curves has no case and gives null, which
// gegl_run would pass on to the link call; gegl_kinds therefore leaves it out.
GeglNode* gegl_operation(GeglNode* graph, int kind) {
    switch (kind) {
    case kLevels:
        return gegl_node_new_child(graph, "operation", "gegl:levels", "in-low", 10.0 / 255.0, "in-high",
                                   240.0 / 255.0, "out-low", 5.0 / 255.0, "out-high", 250.0 / 255.0, nullptr);
    case kInvert:
        return gegl_node_new_child(graph, "operation", "gegl:invert-gamma", nullptr);
    case kHueSaturation:
        return gegl_node_new_child(graph, "operation", "gegl:hue-chroma", "hue", 30.0, "chroma", 20.0, nullptr);
    case kExposure:
        return gegl_node_new_child(graph, "operation", "gegl:exposure", "exposure", 1.0, nullptr);
    case kPosterize:
        return gegl_node_new_child(graph, "operation", "gegl:posterize", "levels", 4, nullptr);
    case kBlackWhite:
        return gegl_node_new_child(graph, "operation", "gegl:mono-mixer", "red", 0.4, "green", 0.4, "blue", 0.2,
                                   nullptr);
    case kBrightnessContrast:
    case kBrightnessContrastDarker:
        return gegl_node_new_child(graph, "operation", "gegl:brightness-contrast", "brightness",
                                   kind == kBrightnessContrast ? 0.16 : -0.16, "contrast", 1.3, nullptr);
    case kChannelMixer:
        return gegl_node_new_child(graph, "operation", "gegl:channel-mixer", "rr-gain", 0.8, "rg-gain", 0.2,
                                   "rb-gain", 0.0, "gr-gain", 0.1, "gg-gain", 0.8, "gb-gain", 0.1, "br-gain", 0.0,
                                   "bg-gain", 0.2, "bb-gain", 0.8, nullptr);
    default:
        return nullptr;
    }
}

// Runs source, operation and blit over the whole picture. The pixels are copied into a GeglBuffer
// once before the loop, so the shared picture is only read here.
void gegl_run(benchmark::State& state, bool deep) {
    gegl_ready();
    const int kind = static_cast<int>(state.range(0));
    PixelBuffer& p = deep ? picture16() : picture8();
    // The primes mean gamma-encoded colour, with alpha not premultiplied. Source and result use
    // the same format, so any conversion an operation needs for its own working space is part of
    // its time.
    const Babl* format = babl_format(deep ? "R'G'B'A u16" : "R'G'B'A u8");
    const GeglRectangle rectangle{0, 0, kSide, kSide};
    // Bytes per packed row: 4096 × 4 = 16384 at 8 bits and twice that at 16. It describes both the
    // picture and `out`, which has the picture's size.
    const int stride = kSide * 4 * (deep ? 2 : 1);
    std::vector<std::uint8_t> out(p.data().size());
    GeglBuffer* buffer = gegl_buffer_new(&rectangle, format);
    gegl_buffer_set(buffer, &rectangle, 0, format, p.data().data(), stride);
    for (auto _ : state) {
        // A fresh graph per pass leaves no result cached in a node from the pass before. Building
        // it and freeing it are part of the time.
        GeglNode* graph = gegl_node_new();
        GeglNode* source = gegl_node_new_child(graph, "operation", "gegl:buffer-source", "buffer", buffer, nullptr);
        GeglNode* op = gegl_operation(graph, kind);
        gegl_node_link(source, op);
        // Linking computes nothing; the blit pulls the rectangle through the graph and into `out`,
        // which is reused from pass to pass.
        gegl_node_blit(op, 1.0, &rectangle, format, out.data(), stride, GEGL_BLIT_DEFAULT);
        benchmark::DoNotOptimize(out.data());
        g_object_unref(graph);
    }
    g_object_unref(buffer);
    state.SetLabel(kNames[kind]);
}

void gegl_8(benchmark::State& state) { gegl_run(state, false); }
void gegl_16(benchmark::State& state) { gegl_run(state, true); }

// Stacks three copies of the picture: opaque, then half transparent, then half transparent with
// multiply, so the compositor has real blending to do. With `adjusted`, the adjustment layers go
// on top of them.
velmor::Document flatten_document(bool adjusted) {
    velmor::Document document(kSide, kSide, PixelFormat::rgb8());
    for (int k = 0; k < 3; ++k) {
        PixelBuffer pixels = picture8();
        velmor::Layer layer(static_cast<std::uint64_t>(k + 1), "layer", std::move(pixels));
        layer.set_bounds({0, 0, kSide, kSide});
        layer.set_opacity(k == 0 ? 1.0f : 0.5f);
        layer.set_blend_mode(k == 2 ? velmor::BlendMode::multiply : velmor::BlendMode::normal);
        document.add_layer(std::move(layer));
    }
    if (adjusted) {
        // Relies on the order of Kind: 0 to 4 are levels, curves, invert, hue/saturation and
        // channel mixer. Their ids start at 10 to stay clear of the pixel layers' 1 to 3.
        for (int kind = 0; kind < 5; ++kind) {
            velmor::Layer layer(static_cast<std::uint64_t>(10 + kind), "adjustment", velmor::LayerKind::adjustment);
            velmor::configure_adjustment_layer(layer, settings_for(kind));
            // One layer at half opacity, so the case also covers mixing an adjusted result with
            // what lies below it.
            layer.set_opacity(kind == kInvert ? 0.5f : 1.0f);
            document.add_layer(std::move(layer));
        }
    }
    return document;
}

// Argument 0 flattens the pixel layers alone and 1 adds the adjustments; the difference between
// the two times is the cost of those five layers. The document is built once, outside the loop.
void flatten(benchmark::State& state) {
    const velmor::Document document = flatten_document(state.range(0) != 0);
    for (auto _ : state) {
        PixelBuffer flat = velmor::Compositor{}.flatten_rgb8(document, nullptr);
        benchmark::DoNotOptimize(flat.data().data());
    }
    state.SetLabel(state.range(0) != 0 ? "five adjustment layers" : "pixel layers only");
}

// ---- The programs, on the picture saved as PNG once.

const QString& picture_png() {
    // Declared before `path`, whose initializer writes into it. The folder and everything the
    // programs put there are removed when the process ends.
    static QTemporaryDir folder;
    static const QString path = [] {
        // The file gets the shared picture as it stands at the first call; later calls return the
        // same path and don't write it again.
        const PixelBuffer& p = picture8();
        const QImage image(p.data().data(), kSide, kSide, kSide * 4, QImage::Format_RGBA8888);
        const QString file = folder.filePath(QStringLiteral("picture.png"));
        image.save(file, "PNG", 10);
        return file;
    }();
    return path;
}

// Starts the program anew on each pass and waits for it, so process start, loading and file work
// are all timed.
void run_program(benchmark::State& state, const QString& program, const QStringList& arguments) {
    for (auto _ : state) {
        QProcess process;
        process.start(program, arguments);
        // Waits up to ten minutes. The wait also returns false when the program can't be started,
        // so a machine without it reports an error for the case and no time.
        if (!process.waitForFinished(600000) || process.exitCode() != 0) {
            state.SkipWithError((program + QStringLiteral(" failed: ") +
                                 QString::fromUtf8(process.readAllStandardError()))
                                    .toStdString()
                                    .c_str());
            break;
        }
    }
}

// Passes one operation to the command line program. The chain of conditions ends in the channel
// mixer, so a kind without its own branch would run that one under another label; the registration
// lists only kinds that match.
void gegl_program(benchmark::State& state) {
    const QString in = picture_png();
    const QString out = QFileInfo(in).dir().filePath(QStringLiteral("gegl-out.png"));
    const int kind = static_cast<int>(state.range(0));
    // Levels: the master record 10..240 in, 5..250 out, as fractions (no gamma).
    const QStringList op = kind == kLevels ? QStringList{"gegl:levels", "in-low=0.0392", "in-high=0.9412",
                                                         "out-low=0.0196", "out-high=0.9804"}
                           : kind == kExposure ? QStringList{"gegl:exposure", "exposure=1.0"}
                           : kind == kPosterize        ? QStringList{"gegl:posterize", "levels=4"}
                           : kind == kHueSaturation    ? QStringList{"gegl:hue-chroma", "hue=30", "chroma=20"}
                           : kind == kBlackWhite
                               ? QStringList{"gegl:mono-mixer", "red=0.4", "green=0.4", "blue=0.2"}
                               : QStringList{"gegl:channel-mixer", "rr-gain=0.8", "rg-gain=0.2", "rb-gain=0.0",
                                             "gr-gain=0.1", "gg-gain=0.8", "gb-gain=0.1", "br-gain=0.0",
                                             "bg-gain=0.2", "bb-gain=0.8"};
    // Everything after "--" is read as the operation chain, so it has to come after the input and
    // the output option.
    run_program(state, QStringLiteral("gegl"), QStringList{in, "-o", out, "--"} + op);
    state.SetLabel(std::string(kNames[kind]) + " (gegl program, PNG in and out)");
}

void vips_recomb_program(benchmark::State& state) {
    const QString in = picture_png();
    const QDir dir = QFileInfo(in).dir();
    const QString matrix = dir.filePath(QStringLiteral("mixer.mat"));
    {
        // The inner scope closes the file, and so flushes it, before the program is started to
        // read it.
        QFile file(matrix);
        file.open(QIODevice::WriteOnly);
        // The first line gives width and height, and the rows are the same mix as in vips_run,
        // with alpha passed through.
        file.write("4 4\n0.8 0.2 0 0\n0.1 0.8 0.1 0\n0 0.2 0.8 0\n0 0 0 1\n");
    }
    run_program(state, QStringLiteral("vips"),
                {"recomb", in, dir.filePath(QStringLiteral("vips-out.png")), matrix});
    state.SetLabel("channel_mixer (vips recomb program, PNG in and out)");
}

// Our Levels or Curves tables saved as a 256 × 1 PNG, through `vips maplut`.
void vips_maplut_program(benchmark::State& state) {
    // The library itself is needed here too, to write the table as PNG before the program runs.
    if (!vips_ready()) {
        state.SkipWithError("libvips did not start");
        return;
    }
    const int kind = static_cast<int>(state.range(0));
    const QString in = picture_png();
    const QDir dir = QFileInfo(in).dir();
    // The kind is part of the name, so Levels and Curves have separate tables in the shared
    // folder.
    const QString table = dir.filePath(QStringLiteral("%1-lut.png").arg(QString::fromLatin1(kNames[kind])));
    VipsImage* lut = vips_lut(settings_for(kind), false);
    // A missing table counts as a failure as well, so both cases end in the same error report
    // below.
    const int failed = lut == nullptr ? -1 : vips_image_write_to_file(lut, table.toUtf8().constData(), nullptr);
    if (lut != nullptr) {
        g_object_unref(lut);
    }
    if (failed != 0) {
        state.SkipWithError(vips_error_buffer());
        return;
    }
    run_program(state, QStringLiteral("vips"), {"maplut", in, dir.filePath(QStringLiteral("vips-out.png")), table});
    state.SetLabel(std::string(kNames[kind]) + " (vips maplut program, PNG in and out)");
}

// ---- A dialog's slider step, to the repainted canvas.

void preview_step(benchmark::State& state) {
    velmor::Document document(kSide, kSide, PixelFormat::rgba8());
    document.add_pixel_layer("Picture", picture8());
    velmor::bench::Workspace workspace(std::move(document));
    velmor::ui::MainWindow& window = workspace.window();
    velmor::ui::CanvasWidget* canvas = &workspace.canvas();
    const bool mixer = state.range(0) == kChannelMixer;
    const bool curves = state.range(0) == kCurves;
    const bool hue = state.range(0) == kHueSaturation;
    const bool black_white = state.range(0) == kBlackWhite;
    // Empty at first and handed to every update, then to the removal, so that the passes work on
    // one preview layer.
    std::optional<std::uint64_t> preview;
    // The layer that was active before the preview began, read before the first update can change
    // it.
    const std::optional<std::uint64_t> restore = window.document().active_layer_id();
    int step = 0;
    for (auto _ : state) {
        AdjustmentSettings s;
        // The settings have to differ from the pass before, or a step could find nothing to
        // redraw. The moduli keep the values in range: the hue shift runs from 1 to 179 and the
        // colour balance from 1 to 99, neither reaching zero.
        ++step;
        if (hue) {
            s.kind = AdjustmentKind::hue_saturation;
            s.hue_saturation.hue_shift = 1 + step % 179;
        } else if (black_white) {
            s.kind = AdjustmentKind::black_white;
            s.black_white.weights[0] = 40 + step % 200;
        } else if (curves) {
            s.kind = AdjustmentKind::curves;
            s.curves.rgb = {{0, 0}, {128, 100 + step % 50}, {255, 255}};
        } else if (mixer) {
            s.kind = AdjustmentKind::channel_mixer;
            // The two weights add up to 100 at each step: step 7 gives 93 and 7.
            s.channel_mixer.red = {100 - step % 50, step % 50, 0, 0};
        } else {
            s.kind = AdjustmentKind::color_balance;
            s.color_balance.midtones.cyan_red = 1 + step % 99;
        }
        window.update_adjustment_layer_preview(QStringLiteral("Preview"), s, true, preview, restore);
        // Qt's repaint() paints before it returns. update() would only queue the work for the
        // event loop, and the paint would fall outside the time.
        canvas->repaint();
    }
    // Cleans up after the loop, untimed, with the same two ids that the updates used.
    window.remove_adjustment_layer_preview(preview, restore);
    state.SetLabel(hue           ? "hue_saturation preview layer"
                   : black_white ? "black_white preview layer"
                   : curves      ? "curves preview layer"
                   : mixer ? "channel_mixer preview layer"
                           : "color_balance preview layer");
}

// ---- Destructive Levels and Curves on a 6000 × 4000 layer under a soft
// selection (ui/adjustments/adjustment_pixels.h): the selection's box is
// inset by 500 pixels with a 200-pixel feathered rim, so the coverage mix
// runs on the rim and the copy of the unedited pixels on every call. Beside
// it, libvips maps the same buffer through the same tables (vips_maplut) and,
// for the selection, blends the mapped image with the original by the same
// coverage (vips_ifthenelse with blend); the whole-buffer pairs have no
// selection.

constexpr int kLayerWidth = 6000;
// With four channels the layer takes 96 million bytes at 8 bits and twice that at 16.
constexpr int kLayerHeight = 4000;
constexpr int kInset = 500;
constexpr int kFeather = 200;

// Kept apart from picture8, so the edits made by the layer cases don't reach the square picture.
// It is shared and changed in place in the same way.
PixelBuffer& layer8() {
    static PixelBuffer p = picture(BitDepth::u8, kLayerWidth, kLayerHeight);
    return p;
}

PixelBuffer& layer16() {
    static PixelBuffer p = picture(BitDepth::u16, kLayerWidth, kLayerHeight);
    return p;
}

// Builds the selection once. The mask covers only its own box, 5000 × 3000, and its pixel (0, 0)
// lies at (500, 500) of the layer; region and mask bounds describe that same box.
const velmor::ui::FilterSelection& soft_selection() {
    static const velmor::ui::FilterSelection selection = [] {
        velmor::ui::FilterSelection s;
        const int w = kLayerWidth - 2 * kInset;
        const int h = kLayerHeight - 2 * kInset;
        s.region = QRegion(kInset, kInset, w, h);
        s.mask_bounds = {kInset, kInset, w, h};
        s.mask = PixelBuffer(w, h, PixelFormat::gray8());
        for (int y = 0; y < h; ++y) {
            std::uint8_t* row = s.mask.row(y).data();
            for (int x = 0; x < w; ++x) {
                // The distance to the nearest side of the box, 0 on the outermost pixels.
                const int edge = std::min({x, y, w - 1 - x, h - 1 - y});
                // Coverage rises in a straight line over the rim: distance 0 gives 0, 50 gives 255
                // × 50 / 200 = 63 after truncation, and 200 or more gives 255. Multiplying first
                // keeps the integer division from yielding zero all along the rim.
                row[x] = static_cast<std::uint8_t>(edge >= kFeather ? 255 : 255 * edge / kFeather);
            }
        }
        return s;
    }();
    return selection;
}

// The coverage over the whole layer as a one-band libvips image.
VipsImage* vips_coverage() {
    static std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> all(static_cast<std::size_t>(kLayerWidth) * kLayerHeight, 0);
        const velmor::ui::FilterSelection& s = soft_selection();
        for (int y = 0; y < s.mask_bounds.height; ++y) {
            // Shifts each row by the box's offset: mask row 0 starts at 500 × 6000 + 500 =
            // 3000500.
            std::copy_n(s.mask.row(y).data(), s.mask_bounds.width,
                        all.data() + static_cast<std::size_t>(y + s.mask_bounds.y) * kLayerWidth + s.mask_bounds.x);
        }
        return all;
    }();
    return vips_image_new_from_memory(bytes.data(), bytes.size(), kLayerWidth, kLayerHeight, 1, VIPS_FORMAT_UCHAR);
}

// Arguments: kind (levels or curves), 0 whole buffer or 1 soft selection.
void ours_layer(benchmark::State& state, bool deep) {
    const int kind = static_cast<int>(state.range(0));
    const bool selected = state.range(1) != 0;
    const AdjustmentSettings s = settings_for(kind);
    PixelBuffer& p = deep ? layer16() : layer8();
    const velmor::ui::FilterSelection none;
    // Both sides are const objects of the same type, so this binds a reference and copies no mask.
    // The empty selection stands for the whole layer.
    const velmor::ui::FilterSelection& selection = selected ? soft_selection() : none;
    const velmor::Rect rect{0, 0, kLayerWidth, kLayerHeight};
    for (auto _ : state) {
        if (kind == kLevels) {
            velmor::ui::apply_levels_to_pixels(p, rect, selection, s.levels);
        } else if (kind == kHueSaturation) {
            velmor::ui::apply_adjustment_settings_to_pixels(p, rect, selection, s);
        } else {
            velmor::ui::apply_curves_to_pixels(p, rect, selection, s.curves);
        }
        benchmark::DoNotOptimize(p.data().data());
    }
    state.SetLabel(std::string(kNames[kind]) + (selected ? " soft selection" : " whole layer"));
}

// The libvips side of ours_layer: the layer goes through our tables and, when selected, is mixed
// with the original by coverage. Input, table and coverage are made once; the loop builds and runs
// the pipeline.
void vips_layer(benchmark::State& state, bool deep) {
    if (!vips_ready()) {
        state.SkipWithError("libvips did not start");
        return;
    }
    const int kind = static_cast<int>(state.range(0));
    const bool selected = state.range(1) != 0;
    PixelBuffer& p = deep ? layer16() : layer8();
    VipsImage* in = vips_image_new_from_memory(p.data().data(), p.data().size(), kLayerWidth, kLayerHeight, 4,
                                               deep ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR);
    VipsImage* lut = vips_lut(settings_for(kind), deep);
    VipsImage* coverage = selected ? vips_coverage() : nullptr;
    for (auto _ : state) {
        VipsImage* mapped = nullptr;
        VipsImage* out = nullptr;
        int failed = vips_maplut(in, &mapped, lut, nullptr);
        if (!failed && coverage != nullptr) {
            // With "blend" on, the condition is a weight: 255 takes the mapped pixel, 0 the
            // original, and values between mix the two. Without it any nonzero coverage would take
            // the mapped pixel in full, and the soft rim would be lost.
            failed = vips_ifthenelse(coverage, mapped, in, &out, "blend", TRUE, nullptr);
        } else if (!failed) {
            out = mapped;
            // `out` and `mapped` are now the same image, and the cleanup below drops one reference
            // for each name, so it needs a second one.
            g_object_ref(out);
        }
        std::size_t size = 0;
        void* bytes = failed ? nullptr : vips_image_write_to_memory(out, &size);
        // Done before the result is checked, so a failed pass releases its images too. `bytes` is
        // a separate allocation and stays valid.
        for (VipsImage* image : {mapped, out}) {
            if (image) {
                g_object_unref(image);
            }
        }
        if (bytes == nullptr) {
            state.SkipWithError(vips_error_buffer());
            break;
        }
        benchmark::DoNotOptimize(bytes);
        g_free(bytes);
    }
    for (VipsImage* image : {in, lut, coverage}) {
        if (image) {
            g_object_unref(image);
        }
    }
    state.SetLabel(std::string(kNames[kind]) + (selected ? " soft selection" : " whole layer"));
}

void ours_layer_8(benchmark::State& state) { ours_layer(state, false); }
void ours_layer_16(benchmark::State& state) { ours_layer(state, true); }
void vips_layer_8(benchmark::State& state) { vips_layer(state, false); }
void vips_layer_16(benchmark::State& state) { vips_layer(state, true); }

// libvips has no table for Hue/Saturation: that pair is ours beside gegl:hue-chroma.
void ours_layer_cases(benchmark::internal::Benchmark* b) {
    for (int kind : {kLevels, kCurves, kHueSaturation}) {
        for (int selected : {0, 1}) {
            b->Args({kind, selected});
        }
    }
}

void layer_cases(benchmark::internal::Benchmark* b) {
    for (int kind : {kLevels, kCurves}) {
        for (int selected : {0, 1}) {
            b->Args({kind, selected});
        }
    }
}

// Goes by the order of Kind; a kind added after the last name here would be skipped.
void kinds(benchmark::internal::Benchmark* b) {
    for (int kind = kLevels; kind <= kBrightnessContrastDarker; ++kind) {
        b->Arg(kind);
    }
}

// The kinds vips_run can handle: those with a table, plus the channel mixer, which takes the
// matrix. Adding another without a table would break vips_lut.
void table_kinds(benchmark::internal::Benchmark* b) {
    for (int kind : {kLevels, kCurves, kInvert, kChannelMixer, kExposure, kPosterize, kBrightnessContrast,
                     kBrightnessContrastDarker}) {
        b->Arg(kind);
    }
}

// Must match the cases of gegl_operation; Curves is absent because it has none there.
void gegl_kinds(benchmark::internal::Benchmark* b) {
    for (int kind : {kLevels, kInvert, kHueSaturation, kChannelMixer, kExposure, kPosterize, kBlackWhite,
                     kBrightnessContrast, kBrightnessContrastDarker}) {
        b->Arg(kind);
    }
}

// Real time is used because the work is spread over worker threads, and the CPU time of the
// calling thread would miss most of it.
BENCHMARK(ours_8)->Apply(kinds)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(vips_8)->Apply(table_kinds)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(gegl_8)->Apply(gegl_kinds)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ours_16)->Apply(kinds)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(vips_16)->Apply(table_kinds)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(gegl_16)->Apply(gegl_kinds)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(flatten)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// The work happens in another process, so only elapsed time shows it. Two fixed passes bound the
// run, since each one reads and writes a whole PNG.
BENCHMARK(gegl_program)
    ->Arg(kLevels)
    ->Arg(kExposure)
    ->Arg(kChannelMixer)
    ->Arg(kPosterize)
    ->Arg(kHueSaturation)
    ->Arg(kBlackWhite)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(vips_recomb_program)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(vips_maplut_program)->Arg(kLevels)->Arg(kCurves)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(2);
// The colour balance argument comes from its own constant, the others from Kind; preview_step
// tells them apart by value.
BENCHMARK(preview_step)
    ->Arg(kColorBalancePreview)
    ->Arg(kChannelMixer)
    ->Arg(kCurves)
    ->Arg(kHueSaturation)
    ->Arg(kBlackWhite)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Each pair gets the kind first and the selection second, which is the order ours_layer and
// vips_layer read them in.
BENCHMARK(ours_layer_8)->Apply(ours_layer_cases)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(vips_layer_8)->Apply(layer_cases)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ours_layer_16)->Apply(ours_layer_cases)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(vips_layer_16)->Apply(layer_cases)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
