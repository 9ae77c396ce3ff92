// Font matching: the first and a cached family match, the first face-name
// index build, the font problems of a text layer with 20 runs, and building
// and registering one language copy of a font.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench_application.h"
#include "core/model/layer.h"
#include "ui/fonts/font_face_name_index.h"
#include "ui/fonts/text_family_match.h"
#include "ui/fonts/text_font_substitutes.h"
#include "ui/fonts/text_language_font.h"

namespace {

// The framework's own font database is filled here, so that the first
// lookups below measure this program's indexes, not fontconfig.
QApplication& application() {
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        auto* created = &velmor::bench::offscreen_application("font_matching_bench");
        (void)QFontDatabase::families();
        return created;
    }();
    return *app;
}

void BM_FirstFamilyMatch(benchmark::State& state) {
    application();
    for (auto _ : state) {
        benchmark::DoNotOptimize(velmor::ui::available_text_family_match("De-javu Sans"));
    }
}
BENCHMARK(BM_FirstFamilyMatch)->Iterations(1)->Unit(benchmark::kMicrosecond);

void BM_CachedFamilyMatch(benchmark::State& state) {
    application();
    for (auto _ : state) {
        benchmark::DoNotOptimize(velmor::ui::available_text_family_match("liberation sans [Foundry]"));
    }
}
BENCHMARK(BM_CachedFamilyMatch)->Unit(benchmark::kMicrosecond);

// A name no installed face carries: every installed family is indexed.
void BM_FirstFaceNameIndexBuild(benchmark::State& state) {
    application();
    for (auto _ : state) {
        benchmark::DoNotOptimize(velmor::ui::font_face_for_name_table_name("ZzqNotInstalled-Bold"));
    }
    state.counters["families"] =
        static_cast<double>(velmor::ui::font_families_without_foundries(QFontDatabase::families()).size());
}
BENCHMARK(BM_FirstFaceNameIndexBuild)->Iterations(1)->Unit(benchmark::kMillisecond);

// Twenty runs over Latin, Cyrillic and Arabic text in installed, missing and
// PostScript-named families.
velmor::Layer twenty_run_layer() {
    const std::vector<std::string> families = {"DejaVu Sans",   "Liberation Sans",     "Arial",
                                               "Noto Sans",     "LiberationSerif-Bold", "Missing Family",
                                               "Noto Naskh Arabic", "liberation mono",  "Times New Roman",
                                               "DejaVu Serif"};
    const std::string word = "Text текст نص ";  // 14 UTF-16 units
    std::string text;
    std::string runs = "v1\n";
    for (int i = 0; i < 20; ++i) {
        text += word;
        const std::string& family = families[static_cast<std::size_t>(i) % families.size()];
        runs += std::to_string(i * 14) + "\t14\t36\t#000000\t\t0\t" +
                QByteArray::fromStdString(family).toPercentEncoding().toStdString() + "\t0\n";
    }
    velmor::Layer layer(1, "Text", velmor::LayerKind::pixel);
    layer.metadata()["velmor.text"] = text;
    layer.metadata()["velmor.text.font"] = "DejaVu Sans";
    layer.metadata()["velmor.text.runs"] = runs;
    return layer;
}

void BM_TwentyRunLayerFontProblems(benchmark::State& state) {
    application();
    const velmor::Layer layer = twenty_run_layer();
    for (auto _ : state) {
        benchmark::DoNotOptimize(velmor::ui::text_font_problems_for_layer(layer));
    }
}
BENCHMARK(BM_TwentyRunLayerFontProblems)->Unit(benchmark::kMillisecond);

// Each iteration builds and registers a copy of another face and language.
void BM_OneLanguageCopy(benchmark::State& state) {
    application();
    struct Request {
        const char* family;
        int weight;
        int language;
    };
    std::vector<Request> requests;
    for (const char* family : {"DejaVu Sans", "DejaVu Serif", "Noto Sans", "Noto Serif"}) {
        for (const int weight : {400, 700}) {
            for (const int language : {17, 21, 24}) {
                requests.push_back({family, weight, language});
            }
        }
    }
    std::size_t next = 0;
    for (auto _ : state) {
        const Request& request = requests[next++ % requests.size()];
        QFont font(request.family);
        font.setWeight(static_cast<QFont::Weight>(request.weight));
        benchmark::DoNotOptimize(velmor::ui::text_language_font_families(font, request.language));
    }
}
BENCHMARK(BM_OneLanguageCopy)->Iterations(24)->Unit(benchmark::kMillisecond);

}  // namespace
