// SVG import of a file of 2000 filled and stroked curved paths on a
// 4096 × 4096 canvas: our read (shape layers rendered over their bounds), the
// read with the document's composite, beside rsvg-convert rendering the same
// file to PNG (its time includes starting the program and encoding the PNG)
// and ImageMagick's own SVG renderer in process, in the same run. Two more
// files, each read and converted beside each other the same way: 2000 such
// paths painted with linear and radial gradients, 500 masked ones and 500
// under pattern paints (the import takes at most 2000 drawables from one file).
// Last, 5000 marked paths: five files of 1000 curved, stroked paths on a
// 4096 × 4096 canvas, each path with a dot at its start and an arrow at its
// end: 2000 marker instances per file, as many as the import draws from one.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>
#include <wand/MagickWand.h>

#include "formats/flatten.h"
#include "formats/svg/svg_reader.h"

namespace {

// Each benchmark times one way of reading or converting SVG text that is generated here from fixed
// seeds, so every run sees the same input. A generator builds the text, and a function-local
// static keeps it for the rest of the process. The import benchmarks pass those bytes straight to
// DocumentIo::read, while the outside renderers need files. All files go into one temporary
// folder, which svg_file() creates and removes again at exit, so code that wants to write there
// asks svg_file() for the folder first. Texts and files for the painted and marked sets are
// prepared before their timed loops begin.
constexpr int kSide = 4096;
constexpr int kPaths = 2000;

// Fixed notation with two decimals, independent of the locale, so a decimal comma can never get
// into the SVG. to_chars writes no terminator, which is why the string is built from the returned
// end pointer. 12.345 takes five characters and the largest coordinates here seven, far below the
// 32 of the buffer.
std::string number(double value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2).ptr;
    return std::string(buffer, end);
}

// The outline of a blob of eight cubic curves around (cx, cy).
template <typename Next>
std::string blob(Next& next, double cx, double cy, double r) {
    // The caller's generator is taken by reference and advanced exactly eight times, once per
    // curve, so a change to the number of curves shifts every later random value in the file.
    std::string d = "M" + number(cx + r) + " " + number(cy);
    for (int k = 1; k <= 8; ++k) {
        // 0.785398 is an eighth of a full turn in radians, so the eight steps go once round the
        // centre.
        const double a0 = (k - 1) * 0.785398;
        const double a1 = k * 0.785398;
        // The curve ends between 0.7 r and r from the centre. No control point lies further out
        // than r either, so the whole blob stays within r of (cx, cy). For r = 100 the ends fall
        // between 70 and 100.
        const double rr = r * (0.7 + 0.3 * next());
        d += " C" + number(cx + r * std::cos(a0 + 0.3)) + " " + number(cy + r * std::sin(a0 + 0.3)) + " " +
             number(cx + rr * std::cos(a1 - 0.3)) + " " + number(cy + rr * std::sin(a1 - 0.3)) + " " +
             number(cx + rr * std::cos(a1)) + " " + number(cy + rr * std::sin(a1));
    }
    // The last curve ends at angle 0 but at its own random radius, not at the starting point, so Z
    // usually adds a short straight edge.
    return d + " Z";
}

// Blobs of eight cubic curves, every tenth with a hole wound against it.
std::string many_paths() {
    std::uint32_t seed = 12345;
    // A linear congruential generator whose unsigned arithmetic wraps at 2^32. The low eight bits,
    // which repeat soonest, are dropped and the other 24 are scaled to at least 0 and below 1. A
    // colour made from next() * 255 is therefore between 0 and 254.
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / static_cast<double>(1u << 24);
    };
    std::string text = "<svg xmlns='http://www.w3.org/2000/svg' width='" + std::to_string(kSide) + "' height='" +
                       std::to_string(kSide) + "'>\n";
    for (int i = 0; i < kPaths; ++i) {
        // Centres lie between 100 and 3996 and radii between 20 and 200, so a blob near the border
        // can reach up to 100 units past the canvas.
        const double cx = 100 + next() * (kSide - 200);
        const double cy = 100 + next() * (kSide - 200);
        const double r = 20 + next() * 180;
        std::string d = blob(next, cx, cy, r);
        // The blob runs clockwise on screen, as y points down, and this square goes down, right
        // and up, which is anticlockwise. Under SVG's default nonzero rule the two windings cancel
        // to 0 and leave a hole. With r = 100 the square is 60 wide and its corners are about 42
        // from the centre, inside the 70 that the curve ends keep.
        if (i % 10 == 0) {
            const double h = r * 0.3;
            d += " M" + number(cx - h) + " " + number(cy - h) + " v" + number(2 * h) + " h" + number(2 * h) + " v" +
                 number(-2 * h) + " Z";
        }
        const int red = static_cast<int>(next() * 255);
        const int green = static_cast<int>(next() * 255);
        text += "<path d='" + d + "' fill='rgb(" + std::to_string(red) + "," + std::to_string(green) +
                ",160)' fill-opacity='0.8' stroke='#202020' stroke-width='" + number(1 + next() * 4) + "'/>\n";
    }
    return text + "</svg>\n";
}

// Built on the first call and kept until the process ends. svg_bytes() hands out a view of this
// string, so it must stay static and unchanged.
const std::string& svg_text() {
    static const std::string text = many_paths();
    return text;
}

const std::filesystem::path& svg_file() {
    // The process id keeps two benchmark runs at the same time out of each other's folder.
    static const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("velmor-svg-import-bench-" + std::to_string(::getpid()));
    static const std::filesystem::path file = [] {
        std::filesystem::create_directories(folder);
        const std::filesystem::path path = folder / "paths.svg";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before another program opens it.
        std::ofstream(path, std::ios::binary) << svg_text();
        // This also clears away the PNG output and the SVG files that other benchmarks put in the
        // folder. The handler is registered after the static folder path was constructed, so it
        // runs before that path is destroyed and can still use it.
        std::atexit([] { std::filesystem::remove_all(folder); });
        return path;
    }();
    return file;
}

std::span<const std::uint8_t> svg_bytes() {
    return {reinterpret_cast<const std::uint8_t*>(svg_text().data()), svg_text().size()};
}

// The document is destroyed inside the loop, so the time covers freeing the layers as well as
// reading them.
void BM_SvgImport(benchmark::State& state) {
    for (auto _ : state) {
        velmor::Document document = velmor::svg::DocumentIo::read(svg_bytes(), nullptr);
        benchmark::DoNotOptimize(document);
    }
    state.SetLabel("2000 paths, 4096x4096");
}
BENCHMARK(BM_SvgImport)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same read as BM_SvgImport followed by flattening, so the difference between the two times is
// about the cost of the composite.
void BM_SvgImportAndComposite(benchmark::State& state) {
    for (auto _ : state) {
        const velmor::Document document = velmor::svg::DocumentIo::read(svg_bytes(), nullptr);
        velmor::PixelBuffer composite = velmor::flatten_document_rgba8(document);
        benchmark::DoNotOptimize(composite);
    }
    state.SetLabel("2000 paths, 4096x4096");
}
BENCHMARK(BM_SvgImportAndComposite)->Unit(benchmark::kMillisecond)->UseRealTime();

// Asking for the file before the loop keeps generating and writing it out of the time. The PNG is
// named paths.svg.png and is overwritten on every iteration.
void BM_RsvgConvert(benchmark::State& state) {
    const std::filesystem::path& file = svg_file();
    const std::string command = "/usr/bin/rsvg-convert -f png -o '" + file.string() + ".png' '" + file.string() + "'";
    for (auto _ : state) {
        // A missing program also gives a nonzero status, through the shell, so the benchmark
        // reports an error instead of the time of a failed start. The loop has to be left after
        // SkipWithError.
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("rsvg-convert failed");
            break;
        }
    }
    state.SetLabel("2000 paths, 4096x4096, PNG out");
}
// Wall-clock time is essential here: the work happens in a child process, whose CPU time is not
// counted for the benchmark's own thread.
BENCHMARK(BM_RsvgConvert)->Unit(benchmark::kMillisecond)->UseRealTime();

// Genesis and Terminus enclose all use of the wand library. A failed read leaves by break, not
// return, so that Terminus still runs, and the wand is destroyed on both ways out.
void BM_MagickOwnRenderer(benchmark::State& state) {
    MagickWandGenesis();
    const std::string source = "msvg:" + svg_file().string();
    for (auto _ : state) {
        MagickWand* wand = NewMagickWand();
        if (MagickReadImage(wand, source.c_str()) == MagickFalse) {
            DestroyMagickWand(wand);
            state.SkipWithError("ImageMagick could not render the file");
            break;
        }
        benchmark::DoNotOptimize(wand);
        DestroyMagickWand(wand);
    }
    MagickWandTerminus();
    state.SetLabel("2000 paths, 4096x4096");
}
BENCHMARK(BM_MagickOwnRenderer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

constexpr int kMasked = 500;

// 2000 blobs under 40 linear and radial gradients (a quarter in user space,
// some under a gradient transform), or 500 gradient-filled blobs each masked
// by a circle and a darker band of its own.
std::string painted_paths(bool masked) {
    // The gradients are written before anything depends on masked, so from this one seed both
    // kinds of file get the same 40 gradients.
    std::uint32_t seed = 777;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / static_cast<double>(1u << 24);
    };
    const auto colour = [&next] {
        return "rgb(" + std::to_string(static_cast<int>(next() * 255)) + "," +
               std::to_string(static_cast<int>(next() * 255)) + ",120)";
    };
    std::string text = "<svg xmlns='http://www.w3.org/2000/svg' width='" + std::to_string(kSide) + "' height='" +
                       std::to_string(kSide) + "'>\n<defs>\n";
    for (int g = 0; g < 40; ++g) {
        const bool radial = g % 2 == 1;
        // g % 4 == 2 holds only for even g, so a user-space gradient is always linear and its x1
        // to y2 attributes apply. Of each four gradients one is linear in the shape's box, one
        // linear in user space, and two are radial with SVG's default centre and radius.
        const bool user = g % 4 == 2;
        text += std::string(radial ? "<radialGradient" : "<linearGradient") + " id='g" + std::to_string(g) + "'";
        if (user) {
            text += " gradientUnits='userSpaceOnUse' x1='0' y1='0' x2='" + std::to_string(kSide) + "' y2='" +
                    std::to_string(kSide / 3) + "'";
        } else if (!radial) {
            text += " x2='" + number(next()) + "' y2='" + number(next()) + "'";
        }
        // Eight gradients are turned by up to 90 degrees. In box units (0.5, 0.5) is the middle of
        // the shape, but for the user-space ones, g = 10 and g = 30, it is a point next to the
        // canvas corner.
        if (g % 5 == 0) {
            text += " gradientTransform='rotate(" + number(next() * 90) + ", 0.5, 0.5)'";
        }
        text += "><stop offset='0' stop-color='" + colour() + "'/><stop offset='0.5' stop-color='" + colour() +
                "' stop-opacity='0.8'/><stop offset='1' stop-color='" + colour() + "'/>";
        text += radial ? "</radialGradient>\n" : "</linearGradient>\n";
    }
    // A mask belongs inside defs and its path after it, yet both need the same centre and radius.
    // One loop therefore makes the pair, writes the mask at once and holds the path back here
    // until defs is closed.
    std::vector<std::string> shapes;
    for (int i = 0; masked && i < kMasked; ++i) {
        const double cx = 100 + next() * (kSide - 200);
        const double cy = 100 + next() * (kSide - 200);
        const double r = 20 + next() * 180;
        // A mask works by luminance: the white circle shows the paint fully, and the #404040 band,
        // drawn over it, lets about a quarter through. For r = 60 the band runs from 20 above the
        // centre to 10 below it. The blob is built with 1.2 r, so parts of it can reach beyond the
        // circle and be cut off.
        text += "<mask id='m" + std::to_string(i) + "'><circle cx='" + number(cx) + "' cy='" + number(cy) + "' r='" +
                number(r) + "' fill='#fff'/><rect x='" + number(cx - r) + "' y='" + number(cy - r / 3) + "' width='" +
                number(2 * r) + "' height='" + number(r / 2) + "' fill='#404040'/></mask>\n";
        shapes.push_back("<path d='" + blob(next, cx, cy, r * 1.2) + "' fill='url(#g" + std::to_string(i % 40) +
                         ")' mask='url(#m" + std::to_string(i) + ")'/>\n");
    }
    text += "</defs>\n";
    // The two shape loops exclude each other through masked. Here i % 40 gives each gradient to 50
    // blobs.
    for (int i = 0; !masked && i < kPaths; ++i) {
        const double cx = 100 + next() * (kSide - 200);
        const double cy = 100 + next() * (kSide - 200);
        text += "<path d='" + blob(next, cx, cy, 20 + next() * 180) + "' fill='url(#g" + std::to_string(i % 40) +
                ")' fill-opacity='0.9'/>\n";
    }
    for (const std::string& shape : shapes) {
        text += shape;
    }
    return text + "</svg>\n";
}

constexpr int kPatterned = 500;

// 500 blobs under 50 pattern paints: stripes and dots of their own sizes, in
// user space or the blob's box, some turned or scaled by their transform.
std::string pattern_paths() {
    std::uint32_t seed = 4242;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / static_cast<double>(1u << 24);
    };
    std::string text = "<svg xmlns='http://www.w3.org/2000/svg' width='" + std::to_string(kSide) + "' height='" +
                       std::to_string(kSide) + "'>\n<defs>\n";
    for (int p = 0; p < 50; ++p) {
        // Drawn for every pattern, also for those in box units that make no use of it.
        const double size = 6 + next() * 40;
        text += "<pattern id='p" + std::to_string(p) + "'";
        // Without patternUnits the tile is measured in the shape's bounding box, so 0.1 means ten
        // tiles across and ten down, whatever the size of the blob.
        if (p % 3 == 0) {
            text += " width='0.1' height='0.1'";
        } else {
            text += " patternUnits='userSpaceOnUse' width='" + number(size) + "' height='" + number(size) + "'";
        }
        if (p % 4 == 1) {
            // The rightmost transform applies first: the tile is scaled by 0.5 to 1.5 and then
            // turned.
            text += " patternTransform='rotate(" + number(next() * 90) + ") scale(" + number(0.5 + next()) + ")'";
        }
        text += "><rect width='" + number(p % 3 == 0 ? 0.05 : size / 2) + "' height='" +
                number(p % 3 == 0 ? 0.1 : size) + "' fill='rgb(" + std::to_string(static_cast<int>(next() * 255)) +
                ",80,160)'/>";
        // In a user-space tile the dot sits in the half that the stripe leaves free. For size 20
        // the stripe covers 0 to 10 and the dot, with centre 15 and radius 4, covers 11 to 19.
        if (p % 2 == 0) {
            text += "<circle cx='" + number(p % 3 == 0 ? 0.075 : size * 0.75) + "' cy='" +
                    number(p % 3 == 0 ? 0.05 : size / 2) + "' r='" + number(p % 3 == 0 ? 0.02 : size / 5) +
                    "' fill='#203040' fill-opacity='0.7'/>";
        }
        text += "</pattern>\n";
    }
    text += "</defs>\n";
    for (int i = 0; i < kPatterned; ++i) {
        const double cx = 100 + next() * (kSide - 200);
        const double cy = 100 + next() * (kSide - 200);
        text += "<path d='" + blob(next, cx, cy, 20 + next() * 180) + "' fill='url(#p" + std::to_string(i % 50) +
                ")'/>\n";
    }
    return text + "</svg>\n";
}

// 0 the gradients, 1 the masks, 2 the patterns.
const std::string& painted_text(int kind) {
    // The first call builds all three texts, whichever kind it asks for. Both callers make it
    // before their timed loop.
    static const std::string gradients = painted_paths(false);
    static const std::string masks = painted_paths(true);
    static const std::string patterns = pattern_paths();
    return kind == 2 ? patterns : kind == 1 ? masks : gradients;
}

const char* painted_label(int kind) {
    return kind == 2   ? "500 pattern-filled paths, 4096x4096"
           : kind == 1 ? "500 masked gradient paths, 4096x4096"
                       : "2000 gradient paths, 4096x4096";
}

// state.range(0): 0 for the gradients, 1 for the masks, 2 for the patterns.
void BM_SvgImportPainted(benchmark::State& state) {
    // Holds the kind from 0 to 2, not a yes or no. painted_text() and painted_label() must keep
    // the same numbering, or a time is reported under the wrong label.
    const int masked = static_cast<int>(state.range(0));
    const std::string& text = painted_text(masked);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    for (auto _ : state) {
        velmor::Document document = velmor::svg::DocumentIo::read(bytes, nullptr);
        benchmark::DoNotOptimize(document);
    }
    state.SetLabel(painted_label(masked));
}
BENCHMARK(BM_SvgImportPainted)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RsvgConvertPainted(benchmark::State& state) {
    const int masked = static_cast<int>(state.range(0));
    // svg_file() is called for its folder, which it creates on first use and schedules for
    // removal. Each kind has its own file name, so no kind overwrites another's input or output.
    const std::filesystem::path file =
        svg_file().parent_path() / (masked == 2 ? "patterns.svg" : masked == 1 ? "masks.svg" : "gradients.svg");
    std::ofstream(file, std::ios::binary) << painted_text(masked);
    const std::string command = "/usr/bin/rsvg-convert -f png -o '" + file.string() + ".png' '" + file.string() + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("rsvg-convert failed");
            break;
        }
    }
    state.SetLabel(std::string(painted_label(masked)) + ", PNG out");
}
BENCHMARK(BM_RsvgConvertPainted)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kMarkedFiles = 5;
constexpr int kMarkedPerFile = 1000;

// Curved open paths with start dots and end arrows.
std::string marked_paths(int file) {
    // A seed for each file, 9000 to 9004, makes the five files differ from each other while
    // staying the same from run to run.
    std::uint32_t seed = 9000 + static_cast<std::uint32_t>(file);
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / static_cast<double>(1u << 24);
    };
    // Marker sizes count in stroke widths by default, so a stroke of 2 gives an arrow box 8 units
    // wide. refX and refY put the middle of the view box on the path's end point. Only the arrow
    // needs orient, as a dot looks the same at any angle.
    std::string text = "<svg xmlns='http://www.w3.org/2000/svg' width='" + std::to_string(kSide) + "' height='" +
                       std::to_string(kSide) + "'>\n<defs>\n"
                       "<marker id='arrow' viewBox='0 0 10 10' refX='5' refY='5' markerWidth='4' markerHeight='4' "
                       "orient='auto'><path d='M0 0 L10 5 L0 10 z' fill='context-stroke'/></marker>\n"
                       "<marker id='dot' viewBox='0 0 10 10' refX='5' refY='5' markerWidth='3' markerHeight='3'>"
                       "<circle cx='5' cy='5' r='4' fill='#ffffff' stroke='context-stroke' stroke-width='2'/></marker>\n"
                       "</defs>\n";
    for (int i = 0; i < kMarkedPerFile; ++i) {
        // Starts lie between 100 and 3796 and no point is more than 200 further right or down, so
        // the curves end by 3996 and stay on the canvas.
        const double x = 100 + next() * (kSide - 400);
        const double y = 100 + next() * (kSide - 400);
        std::string d = "M" + number(x) + " " + number(y);
        // The curves end 60, 120 and 180 to the right of the start. The inner joints get no
        // marker, as only marker-start and marker-end are set, which makes two instances per path.
        for (int k = 0; k < 3; ++k) {
            d += " Q" + number(x + next() * 200) + " " + number(y + next() * 200) + " " + number(x + 60 * (k + 1)) +
                 " " + number(y + next() * 100);
        }
        text += "<path d='" + d + "' fill='none' stroke='rgb(" + std::to_string(static_cast<int>(next() * 200)) +
                ",60,120)' stroke-width='" + number(1 + next() * 3) +
                "' marker-start='url(#dot)' marker-end='url(#arrow)'/>\n";
    }
    return text + "</svg>\n";
}

const std::vector<std::string>& marked_texts() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> all;
        for (int f = 0; f < kMarkedFiles; ++f) {
            all.push_back(marked_paths(f));
        }
        return all;
    }();
    return texts;
}

void BM_SvgImportMarked(benchmark::State& state) {
    // Every instance is drawn: no file reaches the marker budget.
    for (const std::string& text : marked_texts()) {
        std::vector<std::string> notices;
        // An untimed read of each file that checks the result before anything is measured. Only
        // this read collects notices.
        const velmor::Document document = velmor::svg::DocumentIo::read(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), &notices);
        std::size_t instances = 0;
        for (const velmor::Layer& layer : document.layers()) {
            // One child of each top-level layer is taken to be the path itself and the rest its
            // markers. A file of 1000 paths with three children each gives the expected 2000.
            instances += layer.children().size() - 1;
        }
        if (!notices.empty() || instances != 2 * kMarkedPerFile) {
            state.SkipWithError("the marked paths did not all draw their markers");
            return;
        }
    }
    // One iteration reads all five files, to match the five conversions in BM_RsvgConvertMarked.
    // Each document is freed before the next file is read.
    for (auto _ : state) {
        for (const std::string& text : marked_texts()) {
            const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
            velmor::Document document = velmor::svg::DocumentIo::read(bytes, nullptr);
            benchmark::DoNotOptimize(document);
        }
    }
    state.SetLabel("5000 marked paths in 5 files, 4096x4096");
}
BENCHMARK(BM_SvgImportMarked)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RsvgConvertMarked(benchmark::State& state) {
    std::string command;
    for (int f = 0; f < kMarkedFiles; ++f) {
        const std::filesystem::path file = svg_file().parent_path() / ("marked" + std::to_string(f) + ".svg");
        std::ofstream(file, std::ios::binary) << marked_texts()[static_cast<std::size_t>(f)];
        // The commands are joined with &&, so the first failure stops the chain and its status
        // reaches the check below. The time includes five program starts, one for each file.
        command += (f == 0 ? "" : " && ") + std::string("/usr/bin/rsvg-convert -f png -o '") + file.string() +
                   ".png' '" + file.string() + "'";
    }
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("rsvg-convert failed");
            break;
        }
    }
    state.SetLabel("5000 marked paths in 5 files, 4096x4096, PNG out");
}
BENCHMARK(BM_RsvgConvertMarked)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
