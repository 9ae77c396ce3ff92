// Image trace: a 2048 x 2048 photo-like picture at 16 colours and a 4096 x
// 4096 two-colour logo, per stage (labelling, region clean-up) and whole, on
// one worker and on all; and the logo in black and white beside potrace on
// the same bitmap as PBM in the same run (time ratio, both anchor counts;
// potrace's time includes starting the program, reading the PBM and writing
// its SVG). Then Layer > Trace Image to Shapes' own cost in a shown window on
// a 2048 x 2048 eight-colour picture, the trace made beforehand: the copy of
// the source pixels for the dialog and the insertion of the traced group with
// its undo step and the window's refresh, beside potrace on the picture's
// black-and-white version in the same run.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QApplication>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "bench_window.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/process/worker_threads.h"
#include "core/retouch/image_trace.h"
#include "core/retouch/image_trace_stages.h"
#include "ui/window/main_window.h"

namespace velmor {
namespace {

using namespace image_trace_detail;

// Smooth colour fields with grain, as a photograph after compression.
[[nodiscard]] PixelBuffer photo_like(int side) {
    PixelBuffer pixels(side, side, PixelFormat::rgba8());
    std::uint32_t seed = 12345;
    for (int y = 0; y < side; ++y) {
        std::uint8_t* row = pixels.pixel(0, y);
        for (int x = 0; x < side; ++x) {
            seed = seed * 1664525U + 1013904223U;
            // The top four bits give 0 to 15, shifted to a grain of -8 to 7.
            const int grain = static_cast<int>(seed >> 28) - 8;
            const double u = x / 180.0;
            const double v = y / 150.0;
            // All three channels of a pixel share one grain value, so the noise changes brightness
            // more than hue. The clamp comes before the narrowing cast, which would otherwise wrap
            // a value outside 0 to 255.
            const auto channel = [&](double value) {
                return static_cast<std::uint8_t>(std::clamp(static_cast<int>(value) + grain, 0, 255));
            };
            row[x * 4 + 0] = channel(128 + 100 * std::sin(u) * std::cos(v * 0.7));
            row[x * 4 + 1] = channel(128 + 90 * std::sin(u * 0.6 + v));
            row[x * 4 + 2] = channel(128 + 110 * std::cos(u * 1.3 - v * 0.4));
            row[x * 4 + 3] = 255;
        }
    }
    return pixels;
}

// Decides each pixel from its position alone. The logo picture and the PBM for potrace both call
// it, which is what makes the two tracers work on the same shape.
[[nodiscard]] bool logo_ink(int x, int y, int side) {
    const double cx = x - side * 0.5;
    const double cy = y - side * 0.5;
    const double r = std::sqrt(cx * cx + cy * cy);
    const bool ring = r > side * 0.30 && r < side * 0.42;
    const bool bar = std::abs(cx + cy * 0.3) < side * 0.05 && std::abs(cy) < side * 0.3;
    // Splits the picture into 16 x 16 cells and fills every fifth diagonal of them outside the
    // ring. At side 4096 a cell is 256 pixels, so (300, 1100) lies in cell (1, 4), whose sum 5
    // passes. The side must be at least 16, or the integer division makes a zero divisor.
    const bool dots = ((x / (side / 16)) + (y / (side / 16))) % 5 == 0 && r > side * 0.44;
    return ring || bar || dots;
}

// Three bytes per pixel and no alpha, unlike the photo. The edges are hard, with no blended
// pixels, so exactly two colours occur.
[[nodiscard]] PixelBuffer two_colour_logo(int side) {
    PixelBuffer pixels(side, side, PixelFormat::rgb8());
    for (int y = 0; y < side; ++y) {
        std::uint8_t* row = pixels.pixel(0, y);
        for (int x = 0; x < side; ++x) {
            const bool ink = logo_ink(x, y, side);
            row[x * 3 + 0] = ink ? 20 : 250;
            row[x * 3 + 1] = ink ? 30 : 250;
            row[x * 3 + 2] = ink ? 90 : 245;
        }
    }
    return pixels;
}

// Both pictures are built on the first call, whichever is asked for, and live until the program
// ends. Later calls cost nothing and the returned reference stays valid across benchmarks.
const PixelBuffer& picture(int which) {
    static const PixelBuffer photo = photo_like(2048);
    static const PixelBuffer logo = two_colour_logo(4096);
    return which == 0 ? photo : logo;
}

const CancelQuery never = [] { return false; };

// Args: picture (0 photo, 1 logo), stage (0 labels, 1 clean-up, 2 whole), workers (1, or 0 for all).
void BM_ImageTrace(benchmark::State& state) {
    const PixelBuffer& pixels = picture(static_cast<int>(state.range(0)));
    const auto stage = state.range(1);
    const int workers = static_cast<int>(state.range(2));
    ImageTraceOptions options;
    options.colors = state.range(0) == 0 ? 16 : 2;
    // Built once before timing starts, as the input of the clean-up stage. The other stages don't
    // read it.
    const LabelMap labelled = build_label_map(pixels, options, never, workers, nullptr);
    std::uint64_t anchors = 0;
    for (auto _ : state) {
        if (stage == 0) {
            LabelMap map = build_label_map(pixels, options, never, workers, nullptr);
            benchmark::DoNotOptimize(map.labels.data());
        } else if (stage == 1) {
            // The clean-up changes the map in place, so each run works on its own copy. That copy
            // is made on the clock and is part of this stage's time.
            LabelMap map = labelled;
            remove_speckles(map, options.noise, never);
            const ComponentMap components = label_components(map);
            benchmark::DoNotOptimize(components.components.data());
        } else {
            const ImageTraceResult result = trace_image(pixels, options, {}, workers, nullptr);
            anchors = result.anchor_count;
        }
    }
    // Only a label for the report: with 0 passed as the worker count it shows the machine's count,
    // capped at 8.
    state.counters["workers"] = workers == 1 ? 1 : std::min(hardware_worker_threads(), 8);
    if (stage == 2) {
        state.counters["anchors"] = static_cast<double>(anchors);
    }
}
// The product of the three lists gives 2 x 3 x 2 = 12 runs.
BENCHMARK(BM_ImageTrace)
    ->ArgsProduct({{0, 1}, {0, 1, 2}, {1, 0}})
    ->ArgNames({"logo", "stage", "workers"})
    ->Unit(benchmark::kMillisecond);

// The segments of potrace's SVG paths: each curve or line piece ends at one anchor.
[[nodiscard]] std::uint64_t potrace_svg_anchors(const std::string& svg) {
    std::uint64_t anchors = 0;
    std::size_t at = 0;
    // The leading space in the pattern keeps attributes such as id from matching, because only a
    // separate d attribute starts with it.
    while ((at = svg.find(" d=\"", at)) != std::string::npos) {
        at += 4;
        const std::size_t end = svg.find('"', at);
        char command = 0;
        int numbers = 0;
        for (std::size_t i = at; i < end;) {
            const char c = svg[i];
            if (std::isalpha(static_cast<unsigned char>(c))) {
                // Numbers are counted per command letter, since a path may give the letter once
                // and follow it with several sets of coordinates.
                command = c;
                numbers = 0;
                ++i;
                continue;
            }
            // A minus sign or a digit starts a number, and a later minus sign ends it, so "10-5"
            // is read as two numbers.
            if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.') {
                std::size_t j = i + 1;
                while (j < end && (std::isdigit(static_cast<unsigned char>(svg[j])) || svg[j] == '.')) {
                    ++j;
                }
                ++numbers;
                // A curve takes six numbers and a line two. "M1 2c1 2 3 4 5 6 7 8 9 1 2 3l4 5z"
                // gives two anchors for the twelve curve numbers and one for the line, three in
                // all. The move's numbers match neither branch and add nothing.
                if ((command == 'c' || command == 'C') && numbers % 6 == 0) {
                    ++anchors;
                } else if ((command == 'l' || command == 'L') && numbers % 2 == 0) {
                    ++anchors;
                }
                i = j;
                continue;
            }
            ++i;
        }
        at = end;
    }
    return anchors;
}

// A binary PBM of `side` x `side` pixels, black where `ink` holds, as potrace reads it.
void write_pbm(const std::filesystem::path& path, int side, const std::function<bool(int, int)>& ink) {
    // Binary mode keeps the packed bytes from being altered by newline translation on platforms
    // that do it.
    std::ofstream out(path, std::ios::binary);
    out << "P4\n" << side << " " << side << "\n";
    // PBM rows are padded to whole bytes: 4096 pixels take 512 bytes, and 10 pixels would take 2.
    std::string row(static_cast<std::size_t>(side + 7) / 8, '\0');
    for (int y = 0; y < side; ++y) {
        // The loop below only sets bits, so without this reset the ink of earlier rows would stay
        // in the buffer.
        std::fill(row.begin(), row.end(), '\0');
        for (int x = 0; x < side; ++x) {
            if (ink(x, y)) {
                // The leftmost pixel is the highest bit. For x = 10 this sets 0x80 >> 2 = 0x20 in
                // byte 1.
                row[static_cast<std::size_t>(x) / 8] |= static_cast<char>(0x80 >> (x % 8));
            }
        }
        out.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
}

void BM_BlackAndWhiteBesidePotrace(benchmark::State& state) {
    // Has to equal the side that picture uses for the logo, or the PBM would show the shape at
    // another size than the buffer traced here.
    const int side = 4096;
    const PixelBuffer& logo = picture(1);
    // The process id in the name keeps two benchmark processes running at once from writing into
    // the same folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("velmor-trace-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path pbm = folder / "logo.pbm";
    const std::filesystem::path svg = folder / "logo.svg";
    write_pbm(pbm, side, [side](int x, int y) { return logo_ink(x, y, side); });
    ImageTraceOptions options;
    options.mode = 2;
    // The quotes keep a temporary path with spaces together as one shell argument.
    const std::string command = "potrace -s -o '" + svg.string() + "' '" + pbm.string() + "'";
    double ours = 0.0;
    double theirs = 0.0;
    std::uint64_t our_anchors = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const ImageTraceResult result = trace_image(logo, options, {}, 0, nullptr);
        const auto middle = std::chrono::steady_clock::now();
        // The call waits for the program to end, so its whole run falls between middle and end. A
        // nonzero status, as when the shell can't find potrace, ends the benchmark.
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("potrace did not run");
            break;
        }
        const auto end = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(middle - start).count();
        theirs += std::chrono::duration<double>(end - middle).count();
        our_anchors = result.anchor_count;
        // Only the in-process trace counts as the iteration's time. The time of potrace appears in
        // the counters alone.
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }
    // Reads the SVG of the last run, so it must come before the folder is removed. If no file was
    // written, the text is empty and the anchor count is 0.
    std::ifstream in(svg);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // At least 1, so that leaving the loop early can't cause a division by zero in the averages.
    const auto n = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["velmor_ms"] = ours / n * 1000.0;
    state.counters["potrace_ms"] = theirs / n * 1000.0;
    // Below 1 means the in-process trace was faster: 500 ms against 1000 ms gives 0.5.
    state.counters["ratio"] = theirs > 0.0 ? ours / theirs : 0.0;
    state.counters["velmor_anchors"] = static_cast<double>(our_anchors);
    state.counters["potrace_anchors"] = static_cast<double>(potrace_svg_anchors(text));
    // With an error code passed, a failed removal is ignored instead of throwing after the results
    // are in.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
// Manual time takes what SetIterationTime reported, and the fixed count of 3 limits how often both
// tracers run.
BENCHMARK(BM_BlackAndWhiteBesidePotrace)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Eight flat colours in overlapping discs and bands, as a poster or logo is:
// every colour in several regions with curved edges.
[[nodiscard]] PixelBuffer eight_colour_poster(int side) {
    static constexpr std::array<std::array<std::uint8_t, 3>, 8> kColours{{{250, 248, 240},
                                                                         {20, 24, 40},
                                                                         {210, 40, 40},
                                                                         {30, 140, 60},
                                                                         {40, 80, 200},
                                                                         {240, 200, 30},
                                                                         {140, 50, 160},
                                                                         {250, 130, 20}}};
    PixelBuffer pixels(side, side, PixelFormat::rgba8());
    for (int y = 0; y < side; ++y) {
        std::uint8_t* row = pixels.pixel(0, y);
        for (int x = 0; x < side; ++x) {
            // Coordinates are scaled to the range 0 to 1, so the layout is the same at every side.
            const double u = static_cast<double>(x) / side;
            const double v = static_cast<double>(y) / side;
            int colour = 0;
            // Later colours paint over earlier ones, because the last k that matches wins. Colour
            // 0 remains where none does.
            for (int k = 1; k < 8; ++k) {
                const double cx = 0.5 + 0.33 * std::cos(k * 0.9);
                const double cy = 0.5 + 0.33 * std::sin(k * 1.3);
                const double r = 0.08 + 0.02 * k;
                const double dx = u - cx;
                const double dy = v - cy;
                // The first test is a disc whose radius grows from 0.10 for k = 1 to 0.22 for k =
                // 7. The second keeps only the narrow crests of a sine, giving slanted bands that
                // get finer and more numerous as k rises.
                if (dx * dx + dy * dy < r * r || std::abs(std::sin((u + 0.4 * v) * 3.0 * k)) > 0.985) {
                    colour = k;
                }
            }
            const auto& c = kColours[static_cast<std::size_t>(colour)];
            row[x * 4 + 0] = c[0];
            row[x * 4 + 1] = c[1];
            row[x * 4 + 2] = c[2];
            row[x * 4 + 3] = 255;
        }
    }
    return pixels;
}

// The command's cost per run: the source copy the dialog gets, then
// insert_image_trace_layers (one undo step, the hidden source, the layer
// list, controls, Paths panel and canvas refreshed); the undo between runs is
// not timed. potrace traces the picture's black-and-white version (dark from
// luminance below 128) as PBM in the same run. The build of the group alone
// (the shape layers and their rasters) is timed once beside it.
void BM_TraceCommandBesidePotrace(benchmark::State& state) {
    constexpr int kSide = 2048;
    const PixelBuffer poster = eight_colour_poster(kSide);
    ImageTraceOptions options;
    options.colors = 8;
    // Traced once, outside the timing. Every run inserts this same result, so the tracing itself
    // is not part of the command's cost.
    const ImageTraceResult traced = trace_image(poster, options, {}, 0, nullptr);
    if (traced.layers.empty()) {
        state.SkipWithError("nothing traced");
        return;
    }

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("velmor-trace-command-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path pbm = folder / "poster.pbm";
    const std::filesystem::path svg = folder / "poster.svg";
    write_pbm(pbm, kSide, [&poster](int x, int y) {
        const std::uint8_t* p = poster.pixel(x, y);
        // The weights add up to 1000, so the threshold is scaled by 1000 and no fractions are
        // needed. The red {210, 40, 40} gives 90830, below 128000, and turns black; the yellow
        // {240, 200, 30} gives 192580 and stays white.
        return p[0] * 299 + p[1] * 587 + p[2] * 114 < 128 * 1000;
    });
    const std::string potrace = "potrace -s -o '" + svg.string() + "' '" + pbm.string() + "'";

    bench::BenchWindow bench("image_trace_bench");
    ui::MainWindow& window = *bench.window;
    window.set_unattended_automation(false);
    window.show();
    Document document(kSide, kSide, PixelFormat::rgba8());
    Layer layer(document.allocate_layer_id(), "Poster", poster);
    layer.set_bounds(Rect{0, 0, kSide, kSide});
    // The id is taken before the document is moved into the window. From then on the layer is
    // reached through window.document() with this id.
    const std::uint64_t id = document.add_layer(std::move(layer))->id();
    document.set_active_layer(id);
    window.add_document_session(std::move(document), QStringLiteral("Poster"), QString(), QString(),
                                ui::MainWindow::SessionActivation::activate, {});
    // Handles the events queued by showing the window and adding the document, so that they don't
    // fall into the first timed run.
    QApplication::processEvents();
    // The shape layers' own build and render, which the insertion includes, for the share it takes.
    double building = 0.0;
    {
        // A separate document receives the trial group, which leaves the window's document and its
        // undo history untouched.
        Document scratch(kSide, kSide, PixelFormat::rgba8());
        const auto start = std::chrono::steady_clock::now();
        const Layer group = build_image_trace_group(scratch, traced, 0, 0, "Traced");
        building = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(group.children().size());
    }

    double ours = 0.0;
    double copying = 0.0;
    double theirs = 0.0;
    std::size_t shapes = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Looked up again in each run, since the insertion and the undo change the document
        // between runs and an old pointer might not survive that.
        const Layer* source = window.document().find_layer(id);
        auto copy = std::make_shared<const PixelBuffer>(source->pixels());
        benchmark::DoNotOptimize(copy->data().data());
        // A mark inside the measured span, not the start of a new one: copy_ms is a part of
        // command_ms and must not be added to it.
        const auto copied = std::chrono::steady_clock::now();
        const std::optional<std::uint64_t> group = window.insert_image_trace_layers(id, traced);
        const auto middle = std::chrono::steady_clock::now();
        if (!group) {
            state.SkipWithError("nothing inserted");
            break;
        }
        shapes = window.document().find_layer(*group)->children().size();
        if (std::system(potrace.c_str()) != 0) {
            state.SkipWithError("potrace did not run");
            break;
        }
        const auto end = std::chrono::steady_clock::now();
        // The sums are only updated once both programs have succeeded, so a failed run adds to
        // none of them.
        ours += std::chrono::duration<double>(middle - start).count();
        copying += std::chrono::duration<double>(copied - start).count();
        theirs += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
        state.PauseTiming();
        // Takes back the inserted group so that the next run starts from the same document. One
        // call is enough only as long as the insertion is a single undo step.
        window.undo();
        // Lets the window finish the refresh caused by the undo, which would otherwise be handled
        // during later work.
        QApplication::processEvents();
        state.ResumeTiming();
    }
    const auto n = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["command_ms"] = ours / n * 1000.0;
    state.counters["copy_ms"] = copying / n * 1000.0;
    // Not divided by the number of runs, because the group was built only once.
    state.counters["group_build_ms"] = building * 1000.0;
    state.counters["potrace_ms"] = theirs / n * 1000.0;
    state.counters["ratio"] = theirs > 0.0 ? ours / theirs : 0.0;
    state.counters["shape_layers"] = static_cast<double>(shapes);
    state.counters["anchors"] = static_cast<double>(traced.anchor_count);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_TraceCommandBesidePotrace)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
}  // namespace velmor
