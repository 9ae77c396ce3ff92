// Text recognition: band planning and area-average scaling of a large photo
// (beside libvips's box shrink), detection post-processing of a full detector
// map, CTC decoding of a page of lines, and the Tesseract engine on a 300 ppi
// A4 page beside the tesseract command on the same file.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

#include "ocr/bands.h"
#include "ocr/line_recognition.h"
#include "ocr/tesseract_engine.h"
#include "ocr/text_detection.h"
#include "vips_in_memory.h"

namespace {

using namespace velmor::ocr;

// Filled on the first call and kept until the program ends, so the scaling and the libvips
// benchmark shrink the same 8000 × 6000 × 4 = 192,000,000 bytes, and the fixed seed repeats them
// in every run. Rows follow each other without padding, hence the stride of 8000 * 4 in the view.
[[nodiscard]] const std::vector<unsigned char>& photo() {
    static const std::vector<unsigned char> pixels = [] {
        std::vector<unsigned char> bytes(std::size_t{8000} * 6000 * 4);
        std::mt19937 random(7);
        for (auto& byte : bytes) {
            byte = static_cast<unsigned char>(random());
        }
        return bytes;
    }();
    return pixels;
}

// Takes sizes and no pixels, so this is the cost of planning alone.
void BM_PlanBands(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(plan_bands(6000, 8000 + static_cast<int>(state.iterations() % 2), 1536));
    }
}

// 8000 × 6000 RGBA shrunk to 1536 wide, as one run of rows.
void BM_ScaleAreaAverage(benchmark::State& state) {
    const ImageView view{photo().data(), 8000, 6000, 8000 * 4, PixelLayout::rgba8};
    const BandPlan plan = plan_bands(8000, 6000, 1536);
    for (auto _ : state) {
        benchmark::DoNotOptimize(scaled_rows_bgra(view, plan.width, plan.height, 0, plan.height).pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t{8000} * 6000);
}

// libvips's box shrink of the same pixels to the same width, beside ours.
void BM_VipsShrinkSameSize(benchmark::State& state) {
    if (VIPS_INIT("text_recognition_bench") != 0) {
        state.SkipWithError("libvips did not start");
        return;
    }
    const BandPlan plan = plan_bands(8000, 6000, 1536);
    // One factor for both axes keeps the proportions: a plan 1536 wide gives 8000 / 1536 ≈ 5.21,
    // which takes the 6000 rows to about 1152. Reading the width from the same plan_bands call
    // keeps both benchmarks at one target size.
    const double factor = 8000.0 / plan.width;
    for (auto _ : state) {
        if (!velmor::bench::vips_in_memory(
                photo().data(), photo().size(), 8000, 6000, 4,
                [&](VipsImage* in, VipsImage** out) { return vips_shrink(in, out, factor, factor, nullptr); })) {
            state.SkipWithError("vips_shrink failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t{8000} * 6000);
}

// A 1536² map holding 60 rows of 12 word blobs each.
void BM_DetectionPostProcess(benchmark::State& state) {
    constexpr int side = 1536;
    std::vector<float> map(static_cast<std::size_t>(side) * side, 0.02F);
    for (int row = 0; row < 60; ++row) {
        for (int word = 0; word < 12; ++word) {
            // A blob is 16 rows by 110 columns; steps of 25 and 125 leave gaps of 9 rows and 15
            // columns between neighbours. The last blob ends at row 1510 and column 1494, inside
            // the side of 1536. The write below has no bounds check, so other counts or steps must
            // keep to that limit.
            for (int y = 20 + row * 25; y < 36 + row * 25; ++y) {
                for (int x = 10 + word * 125; x < 120 + word * 125; ++x) {
                    map[static_cast<std::size_t>(y) * side + x] = 0.9F;
                }
            }
        }
    }
    const TextDetectSettings settings;
    std::size_t found = 0;
    for (auto _ : state) {
        found = detected_text(map, side, side, 1.0, 1.0, settings).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["regions"] = static_cast<double>(found);
}

// 1000 lines of 80 steps over 97 classes.
void BM_CtcDecode(benchmark::State& state) {
    constexpr int steps = 80;
    std::vector<std::string> characters;
    // Printable ASCII without the space, 94 characters. The loop ends even with a signed char,
    // because c stops at 127.
    for (char c = '!'; c <= '~'; ++c) {
        characters.emplace_back(1, c);
    }
    characters.emplace_back("\xC3\xA9");
    // 94 + 1 characters and two further classes make 97, so a line holds 80 × 97 = 7760 values.
    const int classes = static_cast<int>(characters.size()) + 2;
    std::mt19937 random(3);
    std::vector<float> line(static_cast<std::size_t>(steps) * classes);
    for (auto& value : line) {
        value = std::uniform_real_distribution<float>(0.0F, 1.0F)(random);
    }
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            benchmark::DoNotOptimize(decode_line(line, steps, classes, characters).text.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

// Removes its folder when the program ends.
struct ScratchPage {
    // Must lie directly in a folder made for it alone, since the destructor removes the parent
    // folder with all it holds. A copy would remove that folder too when it dies, so the page
    // stays one static object.
    std::filesystem::path path;
    ~ScratchPage() {
        std::error_code ignored;
        std::filesystem::remove_all(path.parent_path(), ignored);
    }
};

// A 300 ppi A4 page of 40 lines of text, drawn once by ImageMagick.
[[nodiscard]] const std::filesystem::path& a4_page() {
    static const ScratchPage page{[] {
        // mkdtemp writes the unique name over the six X in place, so the pattern is a mutable
        // string that holds the real folder afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "velmor-ocr-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("no scratch folder for the page");
        }
        const std::filesystem::path path = std::filesystem::path(pattern) / "page.png";
        QProcess convert;
        // One line is drawn, -duplicate 39 adds the other 39 and -append stacks them; -extent then
        // centres the stack on 2480 × 3508, which is A4 at 300 ppi (210 / 25.4 × 300 ≈ 2480). The
        // arguments go over as a list without a shell, so the spaces in the label need no quoting.
        convert.start(
            QStringLiteral("convert"),
            {QStringLiteral("-font"), QStringLiteral("DejaVu-Sans"), QStringLiteral("-pointsize"), QStringLiteral("40"),
             QStringLiteral("label:Text recognition reads a whole page of printed lines like this one"),
             QStringLiteral("-duplicate"), QStringLiteral("39"), QStringLiteral("-append"), QStringLiteral("-gravity"),
             QStringLiteral("center"), QStringLiteral("-background"), QStringLiteral("white"),
             QStringLiteral("-extent"), QStringLiteral("2480x3508"), QStringLiteral("+repage"),
             QString::fromStdString(path.string())});
        if (!convert.waitForFinished(60000) || convert.exitCode() != 0) {
            throw std::runtime_error("convert could not draw the page");
        }
        return path;
    }()};
    return page.path;
}

void BM_TesseractEngineA4(benchmark::State& state) {
    const QImage page = QImage(QString::fromStdString(a4_page().string())).convertToFormat(QImage::Format_Grayscale8);
    const ImageView view{page.constBits(), page.width(), page.height(), page.bytesPerLine(), PixelLayout::gray8};
    const std::shared_ptr<Engine> engine = make_tesseract_engine(tesseract_data_folder());
    // Opened once before the loop, so opening is not timed, while the command below pays for its
    // start and for reading the PNG in each iteration.
    std::unique_ptr<Recognizer> recognizer = engine->open(engine->default_language());
    std::size_t lines = 0;
    for (auto _ : state) {
        lines = recognizer->recognize(view, nullptr).lines.size();
    }
    state.counters["lines"] = static_cast<double>(lines);
}

void BM_TesseractCommandA4(benchmark::State& state) {
    const QString file = QString::fromStdString(a4_page().string());
    std::size_t lines = 0;
    for (auto _ : state) {
        QProcess tesseract;
        tesseract.start(QStringLiteral("tesseract"), {file, QStringLiteral("stdout")});
        if (!tesseract.waitForFinished(120000) || tesseract.exitCode() != 0) {
            state.SkipWithError("the tesseract command failed");
            return;
        }
        // Counts newlines, blank lines included, so this figure need not equal the engine's count
        // of lines.
        lines = static_cast<std::size_t>(tesseract.readAllStandardOutput().count('\n'));
    }
    state.counters["text_lines"] = static_cast<double>(lines);
}

}  // namespace

BENCHMARK(BM_PlanBands);
BENCHMARK(BM_ScaleAreaAverage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsShrinkSameSize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DetectionPostProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CtcDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TesseractEngineA4)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
// Wall-clock time, because the command works in a child process whose CPU time is not this
// thread's.
BENCHMARK(BM_TesseractCommandA4)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
