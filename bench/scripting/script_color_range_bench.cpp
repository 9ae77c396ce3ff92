// selection.selectColorRange "reds" on a 6000 × 4000 photograph-like document
// (ImageMagick's plasma, opened once), beside ImageMagick making the mask of
// the same range in the same run: "-fuzz … -fill white -opaque red" then
// everything else black, raw pixels in and out so that neither side pays for
// a codec.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "bench_application.h"
#include "script_bench_workspace.h"

namespace {

// Times a colour selection made by a script against an ImageMagick process that writes a mask from
// the same pixels. picture() creates the input files on its first call and returns an empty path
// if that fails, in which case both benchmarks skip. The script side opens the document once
// before its loop, while each ImageMagick iteration includes starting the process and reading and
// writing raw files.
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

QApplication& application() { return velmor::bench::offscreen_application("script_color_range_bench"); }

std::filesystem::path folder() {
    // Initialised once per process; the process id in the name keeps runs at the same time apart.
    static const std::filesystem::path path = [] {
        std::filesystem::path made =
            std::filesystem::temp_directory_path() / ("velmor-color-range-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(made);
        return made;
    }();
    return path;
}

// The plasma as a PNG for us and as raw RGB for ImageMagick.
const std::filesystem::path& picture() {
    // The result is kept, failure included, so a failed attempt is not repeated by the second
    // benchmark.
    static const std::filesystem::path png = [] {
        const std::filesystem::path made = folder() / "plasma.png";
        const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
        // The raw file is converted from the finished PNG, so both sides get the same picture, and
        // && skips that step if the first fails.
        const std::string command = "/usr/bin/convert -seed 11 -size " + size + " plasma:red-blue '" + made.string() +
                                    "' && /usr/bin/convert '" + made.string() + "' -depth 8 'rgb:" +
                                    (folder() / "plasma.rgb").string() + "'";
        if (std::system(command.c_str()) != 0) {
            return std::filesystem::path();
        }
        return made;
    }();
    return png;
}

void BM_ScriptSelectsReds(benchmark::State& state) {
    if (picture().empty()) {
        state.SkipWithError("ImageMagick could not make the picture");
        return;
    }
    velmor::bench::ScriptWorkspace workspace(application());
    const QJsonValue opened = workspace.run(
        QStringLiteral("velmor.setResult(app.open('%1').id);").arg(QString::fromStdString(picture().string())));
    // Deselecting first makes `exists` report on this iteration's selection and not on one left
    // from before.
    const QString source = QStringLiteral("var d = app.getDocument('%1'); d.selection.deselect();"
                                          "d.selection.selectColorRange({range: 'reds'});"
                                          "velmor.setResult(d.selection.exists);")
                               .arg(opened.toString());
    for (auto _ : state) {
        // toBool() is also false when the result is no boolean, so a script that set none ends the
        // run here.
        if (!workspace.run(source).toBool()) {
            state.SkipWithError("nothing was selected");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_ScriptSelectsReds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ImageMagickMasksReds(benchmark::State& state) {
    if (picture().empty()) {
        state.SkipWithError("ImageMagick could not make the picture");
        return;
    }
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    // Raw RGB has no header, so size and depth must be stated again. Reds turn white first,
    // because +opaque then blackens whatever does not match white.
    const std::string command = "/usr/bin/convert -size " + size + " -depth 8 'rgb:" +
                                (folder() / "plasma.rgb").string() +
                                "' -fuzz 25% -fill white -opaque red -fill black +opaque white -depth 8 'gray:" +
                                (folder() / "mask.gray").string() + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ImageMagick failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
// Wall time is needed, as the work happens in a child process whose processor time is not counted
// here.
BENCHMARK(BM_ImageMagickMasksReds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
