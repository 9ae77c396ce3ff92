// Opening a 4096 × 4096 Affinity document of 20 raster layers (half of their
// tiles zstd streams, half zlib streams), its tiles decoded on one and on all
// worker threads, beside ImageMagick decoding the same 20 layers from PNG in
// the same run; each open's peak memory is measured in a child process and
// reported against the read's stream budget and its canvas limit. Beside it,
// a document of 1,000 shape layers and 200 text layers, and one of 20
// blurred 2048 × 2048 layers whose Gaussian blurs are baked at the end of the
// read.

#include "core/process/worker_threads.h"
#include "formats/af/af_file_builder.h"
#include "formats/af/af_reader.h"
#include "formats/decoded_pixel_limit.h"

#include "bench_application.h"
#include "forked_peak.h"
#include "ui/text/imported_text_layers.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace af_files = velmor::test::af_files;

// Side of the square canvas; the layer offsets in affinity_file are wrapped so that each layer
// stays inside it.
constexpr int kCanvas = 4096;
constexpr int kLayers = 20;
constexpr int kLayerSide = 1024;  // as the Krita benchmark: 20 full layers would hold 1.3 GiB
// 256 MiB, in force for a read only while a ScopedReadBudget holds it. The blurred document uses a
// larger budget of its own.
constexpr std::uint64_t kStreamBudget = std::uint64_t{256} << 20;

// Gradients with some noise and a transparent strip.
std::vector<std::uint8_t> layer_pixels(std::uint32_t seed) {
    // The seed is the layer's index, and the generator's sequence is fixed by the C++ standard.
    // affinity_file and png_folder therefore get identical pixels for the same layer, which makes
    // the comparison with ImageMagick one of equal content.
    std::mt19937 random(seed);
    std::vector<std::uint8_t> pixels(std::size_t(kLayerSide) * kLayerSide * 4);
    std::uint8_t* p = pixels.data();
    for (int y = 0; y < kLayerSide; ++y) {
        for (int x = 0; x < kLayerSide; ++x, p += 4) {
            // 0 to 7, drawn once per pixel and shared by green and blue.
            const auto noise = static_cast<int>(random() % 8);
            // The seed shifts red so that no two layers are equal. At x = 5, y = 3 with seed 2 the
            // value is (5 ^ 3) + 2 = 8.
            p[0] = static_cast<std::uint8_t>(((x ^ y) + seed) & 255);
            p[1] = static_cast<std::uint8_t>((y + noise) & 255);
            p[2] = static_cast<std::uint8_t>((x + noise) & 255);
            // The leftmost eighth, 128 columns, is fully transparent and the rest opaque.
            p[3] = static_cast<std::uint8_t>(x < kLayerSide / 8 ? 0 : 255);
        }
    }
    return pixels;
}

// Built on first use and kept for the process. A forked child inherits the bytes, so they count in
// its starting memory and drop out of the peak difference.
const std::vector<std::uint8_t>& affinity_file() {
    static const std::vector<std::uint8_t> bytes = [] {
        af_files::Container container;
        std::vector<std::pair<std::string, af_files::Body>> nodes;
        for (int i = 0; i < kLayers; ++i) {
            // The remainder keeps offsets below 3072, so a 1024-pixel layer ends inside the
            // canvas. Layer 10 lands at x = 1570 and y = 3110 % 3072 = 38.
            const double x = (i * 157) % (kCanvas - kLayerSide);
            const double y = (i * 311) % (kCanvas - kLayerSide);
            // All layers write into the one container, so each gets its own name prefix. Even
            // layers are packed with zstd and odd ones with zlib, ten of each.
            const af_files::Body bitmap = af_files::bitmap_body(
                af_files::rgba_raster(kLayerSide, kLayerSide, layer_pixels(std::uint32_t(i))), container,
                "l" + std::to_string(i) + "-", i % 2 == 0 ? af_files::Packing::zstd : af_files::Packing::zlib);
            // The six numbers are the two rows of an affine matrix: no scaling or rotation, only a
            // shift by x and y.
            nodes.emplace_back("PxlN", af_files::pixel_node("Layer " + std::to_string(i), bitmap, {1, 0, x, 0, 1, y}));
        }
        // The tree is made from the finished node list, so it comes after the loop, and build()
        // comes after the last add.
        container.add("doc.dat", af_files::document_tree(kCanvas, kCanvas, nodes));
        return container.build();
    }();
    return bytes;
}

// Only the value 1 is special here; any other number, such as the 0 from the registration, leaves
// all worker threads available. Both scopes last until the read has returned.
velmor::Document open_document(int threads) {
    // A budget of 1 keeps the tile decoders and the conversion bands on one thread.
    const velmor::BlockingFanoutBudgetScope fanout(threads == 1 ? 1 : -1);
    const velmor::af::ScopedReadBudget budget(kStreamBudget);
    return velmor::af::DocumentIo::read(affinity_file(), nullptr);
}

void BM_AffinityOpen(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(open_document(threads));
    }
    // The benchmark argument 0 would say little in the report, so the real number of workers is
    // shown.
    state.counters["threads"] = threads == 1 ? 1 : velmor::hardware_worker_threads();
    state.counters["file_MiB"] = static_cast<double>(affinity_file().size()) / (1 << 20);
    // Measured after the timed loop. The layer count travels back through the double, since
    // nothing else the child writes to memory reaches this process. An exception thrown by the
    // read ends up as ok == false.
    const velmor::bench::ForkedPeak peak = velmor::bench::forked_peak([&](double& layers) {
        layers = static_cast<double>(open_document(threads).layers().size());
        return true;
    });
    if (!peak.ok) {
        state.SkipWithError("the open failed");
        return;
    }
    // What the child had resident at the fork is subtracted, leaving the growth caused by the
    // open.
    state.counters["peak_MiB"] = peak.peak_mib - peak.start_mib;
    state.counters["layers"] = peak.value;
    state.counters["stream_budget_MiB"] = static_cast<double>(kStreamBudget) / (1 << 20);
    // Four bytes per pixel turn the pixel limit into MiB of 8-bit RGBA, the same unit as the peak
    // beside it.
    state.counters["canvas_limit_MiB"] = static_cast<double>(velmor::formats::kMaxDecodedPixels) * 4.0 / (1 << 20);
}
// Argument 1 is the run on one thread and 0 the run on all of them.
BENCHMARK(BM_AffinityOpen)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The 20 layers as PNG files, decoded by ImageMagick in one command.
std::filesystem::path png_folder() {
    static const std::filesystem::path folder = [] {
        const std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("velmor-affinity-open-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        for (int i = 0; i < kLayers; ++i) {
            // The same seeds as in affinity_file, hence the same pixels layer by layer.
            const std::vector<std::uint8_t> png =
                af_files::png_of(kLayerSide, kLayerSide, layer_pixels(std::uint32_t(i)));
            std::ofstream out(path / ("layer" + std::to_string(i) + ".png"), std::ios::binary);
            out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        }
        return path;
    }();
    return folder;
}

void BM_ImageMagickDecodesTheAffinityLayersFromPng(benchmark::State& state) {
    // Assembled before the loop. The first png_folder call writes the files, so that cost stays
    // out of the timing.
    std::string command = "convert";
    for (int i = 0; i < kLayers; ++i) {
        // The quotes let the temporary folder's path contain spaces.
        command += " '" + (png_folder() / ("layer" + std::to_string(i) + ".png")).string() + "'";
    }
    // The null: output drops the decoded images, so no encoding is timed.
    command += " null: 2>/dev/null";
    for (auto _ : state) {
        // The time includes starting the shell and the program, as one command line would.
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ImageMagick failed");
            break;
        }
    }
    // In a child of its own, so that only ImageMagick's run counts.
    const velmor::bench::ForkedPeak peak = velmor::bench::forked_peak([&](double& mib) {
        if (std::system(command.c_str()) != 0) {
            return false;
        }
        rusage usage{};
        // RUSAGE_CHILDREN covers children that have ended and been waited for, which std::system
        // has done by now. ru_maxrss is in KiB on Linux and is the largest single process, not a
        // sum.
        getrusage(RUSAGE_CHILDREN, &usage);
        mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
        return true;
    });
    // The value reported by the work is used and not peak_mib, which would describe the forked
    // benchmark process and not ImageMagick.
    state.counters["peak_MiB"] = peak.value;
    std::error_code ignored;
    // Removal waits until the child has run, because png_folder writes its files only once per
    // process. The error_code overload keeps a failed clean-up from throwing.
    std::filesystem::remove_all(png_folder(), ignored);
}
BENCHMARK(BM_ImageMagickDecodesTheAffinityLayersFromPng)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Rectangles, ellipses, stars and curves with fills and strokes, and text
// blocks of two styled runs, spread over the canvas.
const std::vector<std::uint8_t>& shapes_and_text_file() {
    static const std::vector<std::uint8_t> bytes = [] {
        af_files::Container container;
        std::vector<std::pair<std::string, af_files::Body>> nodes;
        const char* kinds[] = {"ShNR", "ShpE", "ShSt", "ShCg"};
        for (int i = 0; i < 1000; ++i) {
            // Positions stay below 3800 and sides run from 64 to 255, so every shape ends inside
            // the 4096 canvas. Shape 10 gets x = 170, y = 510 and side 242.
            const double x = (i * 397) % 3800;
            const double y = (i * 811) % 3800;
            const double side = 64 + (i * 37) % 192;
            af_files::Body node;
            node.str("Desc", "Shape " + std::to_string(i));
            // The cast makes this a float division; shade runs from 0 to 0.9 in steps of a tenth.
            const float shade = static_cast<float>(i % 10) / 10;
            // Every fifth node is a curve, 200 of the 1000. The other 800 take their kind from i %
            // 4.
            if (i % 5 == 4) {
                // A triangle: the top left corner, a point a full side to the right and a third
                // down, and the middle of the bottom edge.
                node.child("Crvs", "Crvs",
                           af_files::curves({{-1, af_files::anchors({{x, y}, {x + side, y + side / 3},
                                                                     {x + side / 2, y + side}})}}));
                nodes.emplace_back("PCrv", std::move(node));
            } else {
                node.child("Shpe", kinds[i % 4], af_files::Body{});
                // Left, top, right and bottom; the height is three quarters of the width.
                node.f64s("ShpB", {x, y, x + side, y + side * 0.75});
                nodes.emplace_back("ShpN", std::move(node));
            }
            // The node has been moved into the list, so fill and stroke go to the stored element.
            // The reference holds only until the next emplace_back, which may move the elements.
            af_files::Body& added = nodes.back().second;
            added.child("BFFl", "FilD", af_files::solid_fill({shade, 0.4f, 1 - shade, 1}));
            // Every second node also gets an opaque black stroke; the second argument of
            // line_style cycles through 0, 1 and 2.
            if (i % 2 == 0) {
                added.child("LILn", "LnSt", af_files::line_style(3, i % 3));
                added.child("LIFl", "FilD", af_files::solid_fill({0, 0, 0, 1}));
            }
        }
        for (int i = 0; i < 200; ++i) {
            af_files::Body first;
            // The index 6 equals the length of "Title ", the start of the text set below. The
            // second run carries no index.
            first.i32("Indx", 6).child("Item", "ChAt",
                                       af_files::Body{}
                                           .child("DFnt", "DFnt", af_files::Body{}.str("Famy", "DejaVu Sans"))
                                           .f64s("Doub", {24}));
            af_files::Body second;
            second.child("Item", "ChAt",
                         af_files::Body{}
                             .child("DFnt", "DFnt", af_files::Body{}.str("Famy", "DejaVu Serif").i32("Wegt", 700))
                             .f64s("Doub", {18}));
            af_files::Body block;
            block.child("Glyp", "Glyp", af_files::Body{}.str("Utf8", "Title " + std::to_string(i) + " of the set"));
            block.child("GAtt", "GAtt", af_files::Body{}.children("Runs", {{"Run ", first}, {"Run ", second}}));
            af_files::Body text;
            text.str("Desc", "Text " + std::to_string(i));
            // The same block goes in twice, so each text layer has two equal blocks.
            text.child("StSt", "StSt", af_files::Body{}.children("Blok", {{"Blok", block}, {"Blok", block}}));
            text.child("TxtH", "TxtH", af_files::Body{}.f64s("FrmB", {0, 0, 300, 80}));
            // A pure shift again. Offsets stay below 3700 and 4000, so the 300 by 80 frame ends
            // inside the canvas.
            text.f64s("Xfrm", {1, 0, double((i * 173) % 3700), 0, 1, double((i * 419) % 4000)});
            nodes.emplace_back("TxtF", std::move(text));
        }
        container.add("doc.dat", af_files::document_tree(kCanvas, kCanvas, nodes));
        return container.build();
    }();
    return bytes;
}

void BM_AffinityOpenShapesAndText(benchmark::State& state) {
    // Shared by the timed loop and the forked child, so both open the file under the same budget.
    // No fan-out limit is set.
    const auto open = [] {
        const velmor::af::ScopedReadBudget budget(kStreamBudget);
        return velmor::af::DocumentIo::read(shapes_and_text_file(), nullptr);
    };
    for (auto _ : state) {
        benchmark::DoNotOptimize(open());
    }
    const velmor::bench::ForkedPeak peak = velmor::bench::forked_peak([&](double& layers) {
        layers = static_cast<double>(open().layers().size());
        return true;
    });
    if (!peak.ok) {
        state.SkipWithError("the open failed");
        return;
    }
    state.counters["peak_MiB"] = peak.peak_mib - peak.start_mib;
    state.counters["layers"] = peak.value;
    state.counters["file_MiB"] = static_cast<double>(shapes_and_text_file().size()) / (1 << 20);
}
BENCHMARK(BM_AffinityOpenShapesAndText)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The open as the window finishes it: the 200 text layers the reader leaves
// for drawing are laid out and drawn after the read.
void BM_AffinityOpenShapesAndDrawTheText(benchmark::State& state) {
    // The last argument 0 keeps a platform the caller has already chosen. The variable has to be
    // set before the application is created, because Qt picks its platform plugin at that point.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    (void)velmor::bench::offscreen_application("affinity_open_bench");
    for (auto _ : state) {
        const velmor::af::ScopedReadBudget budget(kStreamBudget);
        // Not const, because the drawing step below changes the document in place; both steps are
        // timed.
        velmor::Document document = velmor::af::DocumentIo::read(shapes_and_text_file(), nullptr);
        velmor::ui::render_pending_af_text_layers(document);
        benchmark::DoNotOptimize(document);
    }
}
BENCHMARK(BM_AffinityOpenShapesAndDrawTheText)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

constexpr int kBlurSide = 2048;
// 1 GiB. One 2048 x 2048 RGBA layer is 16 MiB, so the twenty layers hold 320 MiB of pixels, more
// than all of kStreamBudget.
constexpr std::uint64_t kBlurStreamBudget = std::uint64_t{1} << 30;

std::vector<std::uint8_t> blur_pixels(std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> pixels(std::size_t(kBlurSide) * kBlurSide * 4);
    std::uint8_t* p = pixels.data();
    for (int y = 0; y < kBlurSide; ++y) {
        for (int x = 0; x < kBlurSide; ++x, p += 4) {
            // Each layer shifts the red ramp by another 13 columns, so the layers differ beyond
            // their noise.
            p[0] = static_cast<std::uint8_t>((x + seed * 13) & 255);
            p[1] = static_cast<std::uint8_t>((y ^ x) & 255);
            p[2] = static_cast<std::uint8_t>(random() & 255);
            // Integer division gives 64-pixel squares, and every third diagonal of them is
            // transparent: the squares at x = 0 and x = 192 in the top row are, the two between
            // are not. The blurs thus meet hard alpha edges.
            p[3] = static_cast<std::uint8_t>(((x / 64 + y / 64) % 3) == 0 ? 0 : 255);
        }
    }
    return pixels;
}

// Twenty full-canvas layers, each with a Gaussian blur of radius 4 to 40.
const std::vector<std::uint8_t>& blurred_file() {
    static const std::vector<std::uint8_t> bytes = [] {
        af_files::Container container;
        std::vector<std::pair<std::string, af_files::Body>> nodes;
        for (int i = 0; i < kLayers; ++i) {
            // No shift is passed for these layers: they are as large as the canvas.
            const af_files::Body bitmap = af_files::bitmap_body(
                af_files::rgba_raster(kBlurSide, kBlurSide, blur_pixels(std::uint32_t(i))), container,
                "b" + std::to_string(i) + "-");
            af_files::Body node = af_files::pixel_node("Blurred " + std::to_string(i), bitmap);
            // The radius grows by 2 per layer, from 4 for the first to 42 for the last.
            node.children("FiEf", {{"Gaus", af_files::Body{}.boolean("Enab", true).f64("Radi", 4 + 2 * i)}});
            nodes.emplace_back("PxlN", std::move(node));
        }
        container.add("doc.dat", af_files::document_tree(kBlurSide, kBlurSide, nodes));
        return container.build();
    }();
    return bytes;
}

void BM_AffinityOpenBlurredLayers(benchmark::State& state) {
    const auto open = [] {
        const velmor::af::ScopedReadBudget budget(kBlurStreamBudget);
        std::vector<std::string> notices;
        velmor::Document document = velmor::af::DocumentIo::read(blurred_file(), &notices);
        // Only the number of notices leaves the lambda; the strings end with it, while the
        // document is moved out.
        return std::pair{std::move(document), notices.size()};
    };
    std::size_t notices = 0;
    for (auto _ : state) {
        auto opened = open();
        // Each iteration overwrites the count, so the counter shows the last open.
        notices = opened.second;
        benchmark::DoNotOptimize(opened);
    }
    const velmor::bench::ForkedPeak peak = velmor::bench::forked_peak([&](double& baked) {
        baked = static_cast<double>(open().second);
        return true;
    });
    if (!peak.ok) {
        state.SkipWithError("the open failed");
        return;
    }
    state.counters["peak_MiB"] = peak.peak_mib - peak.start_mib;
    state.counters["notices"] = static_cast<double>(notices);
    // This benchmark sets no fan-out limit, so the count of all workers is reported.
    state.counters["threads"] = velmor::hardware_worker_threads();
    state.counters["stream_budget_MiB"] = static_cast<double>(kBlurStreamBudget) / (1 << 20);
}
BENCHMARK(BM_AffinityOpenBlurredLayers)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
