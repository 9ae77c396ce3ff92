// Laying text out again, as the inline editor does on every key: building
// the render document and the layout plan of each kind of text.

#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QTextDocument>

#include <cstdlib>

#include "ui/text/text_area_layout.h"
#include "ui/text/text_glyph_runs.h"
#include "ui/text/text_layout_plan.h"
#include "ui/text/text_path_line_plan.h"
#include "ui/text/text_render_document.h"
#include "ui/text/text_vertical_layout.h"

namespace {

// The static initialiser runs once, so every benchmark can call this and share one application.
// QGuiApplication keeps a reference to argc and uses argv for its whole life, which is why both
// are static. The platform variable has to be set before the constructor, which picks the platform
// plugin.
void application() {
    static int argc = 1;
    static char name[] = "text_layout_bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

// Copies of the 44-character sample are added until there is enough, then cut: 100 characters come
// from three copies, 132 characters.
QString words(int characters) {
    const QString sample = QStringLiteral("the quick brown fox jumps over the lazy dog ");
    QString text;
    while (text.size() < characters) {
        text += sample;
    }
    return text.left(characters);
}

// Holds what the four benchmarks share. Each then sets the fields that choose its own kind of
// layout: the box, the vertical flag, the path or the area.
velmor::ui::TextToolSettings settings_of(int characters) {
    velmor::ui::TextToolSettings settings;
    settings.text = words(characters);
    settings.family = "DejaVu Sans";
    settings.size = 16;
    return settings;
}

// Four cubic curves, one per quarter, with handles of about 0.5523 r, the usual approximation of a
// circle. In each anchor the second pair of numbers points back to the previous anchor and the
// third on to the next. For circle(200, 200, 150), k is about 82.8, so the first anchor (350, 200)
// has handles at y = 117.2 and y = 282.8.
velmor::VectorPath circle(double cx, double cy, double r) {
    const double k = r * 0.5522847498;
    velmor::VectorPath path;
    velmor::PathSubpath subpath;
    subpath.anchors = {velmor::PathAnchor{cx + r, cy, cx + r, cy - k, cx + r, cy + k, true},
                       velmor::PathAnchor{cx, cy + r, cx + k, cy + r, cx - k, cy + r, true},
                       velmor::PathAnchor{cx - r, cy, cx - r, cy + k, cx - r, cy - k, true},
                       velmor::PathAnchor{cx, cy - r, cx - k, cy - r, cx + k, cy - r, true}};
    path.subpaths.push_back(subpath);
    return path;
}

// Built and laid out, as the plans expect.
velmor::ui::TextRenderDocument build(const velmor::ui::TextToolSettings& settings, const QString& paragraph_runs = {}) {
    // The document size is requested for its side effect: it makes the lazy text layout finish
    // before the document is returned.
    velmor::ui::TextRenderDocument built =
        velmor::ui::build_text_render_document(settings, Qt::black, 64, paragraph_runs, {}, 1.0, 1.0, 1.0);
    (void)built.document->documentLayout()->documentSize();
    return built;
}

void BM_JustifiedBoxText2000(benchmark::State& state) {
    application();
    velmor::ui::TextToolSettings settings = settings_of(2000);
    settings.box = true;
    settings.box_width = 400;
    // The 2000 here has to match the character count given to settings_of, so that the run covers
    // the whole text.
    const QString paragraph_runs = "v4\n0\t2000\tjustify\t0\t0\t0\t0\t0\t1.2\tltr";
    for (auto _ : state) {
        const velmor::ui::TextRenderDocument built = build(settings, paragraph_runs);
        const velmor::ui::PhotoshopTextLayoutPlan plan = velmor::ui::photoshop_text_layout_plan(*built.document, true);
        // Fewer than 20 lines would mean over 100 characters a line, too many for a box 400 wide
        // at this size. The check keeps unwrapped text from being timed as wrapped. SkipWithError
        // does not leave the loop by itself, hence the break.
        if (plan.lines.size() < 20) {
            state.SkipWithError("the box text did not wrap");
            break;
        }
        benchmark::DoNotOptimize(plan.bounds);
    }
}
BENCHMARK(BM_JustifiedBoxText2000)->Unit(benchmark::kMillisecond);

void BM_VerticalText200(benchmark::State& state) {
    application();
    velmor::ui::TextToolSettings settings = settings_of(200);
    settings.vertical = true;
    for (auto _ : state) {
        const velmor::ui::TextRenderDocument built = build(settings);
        const velmor::ui::VerticalTextLayoutPlan plan = velmor::ui::vertical_text_layout_plan(*built.document, false, 0, 0);
        // valid is tested first, so the first column is read only from a valid plan. It must hold
        // at least half of the 200 characters.
        if (!plan.valid || plan.columns.front().cells.size() < 100) {
            state.SkipWithError("the text did not lay out vertically");
            break;
        }
        benchmark::DoNotOptimize(plan.bounds);
    }
}
BENCHMARK(BM_VerticalText200)->Unit(benchmark::kMillisecond);

void BM_CircleText100(benchmark::State& state) {
    application();
    velmor::ui::TextToolSettings settings = settings_of(100);
    settings.path = circle(200, 200, 150);
    // The range is computed from the path, so the path has to be set first.
    settings.path_range = velmor::full_text_path_range(*settings.path);
    for (auto _ : state) {
        const velmor::ui::TextRenderDocument built = build(settings);
        const velmor::ui::TextPathLinePlan plan = velmor::ui::text_path_line_plan(
            *built.document, *settings.path, settings.path_range, 1.0);
        const QRectF ink = velmor::ui::path_text_ink_rect(*built.document, plan, 0.0);
        // The circle is 300 across, so ink narrower than 100 means the text did not spread along
        // it.
        if (!plan.valid || ink.width() < 100.0) {
            state.SkipWithError("the text did not go onto the circle");
            break;
        }
        benchmark::DoNotOptimize(ink);
    }
}
BENCHMARK(BM_CircleText100)->Unit(benchmark::kMillisecond);

void BM_AreaTextInCircle(benchmark::State& state) {
    application();
    velmor::ui::TextToolSettings settings = settings_of(600);
    const velmor::VectorPath area = circle(150, 150, 120);
    // The same outline goes into the settings and into the plan call below; keep the two equal, or
    // the document and the plan would describe different areas.
    settings.area = area;
    for (auto _ : state) {
        velmor::ui::TextRenderDocument built = build(settings);
        const velmor::ui::AreaTextLayoutPlan plan = velmor::ui::area_text_layout_plan(*built.document, area, 1.0);
        // The plan is checked before its bounds count as a result, since an area with hardly a
        // line in it would give a time for almost no work.
        if (plan.lines.size() < 5) {
            state.SkipWithError("the area holds no text");
            break;
        }
        benchmark::DoNotOptimize(plan.bounds);
    }
}
BENCHMARK(BM_AreaTextInCircle)->Unit(benchmark::kMillisecond);

}  // namespace
