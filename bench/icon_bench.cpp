// The tool palette's icons: making and painting the themed tool icons at
// 32 px at device pixel ratios 1 and 2, cold (new icons, artwork parsed
// afresh), warm (kept icons) and after a scheme switch (kept icons reload
// their artwork), building and painting a palette of the tool buttons, and,
// beside ours in the same run, ImageMagick's own SVG renderer drawing the
// same artwork at the same device size.

#include <benchmark/benchmark.h>

#include <QAction>
#include <QPainter>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>

#include <wand/MagickWand.h>

#include <string>
#include <vector>

#include "bench_application.h"
#include "ui/canvas/canvas_tool.h"
#include "ui/shell/theme_icons.h"
#include "ui/shell/theme_palette.h"
#include "ui/tools/tool_icon.h"

namespace {

using velmor::ui::CanvasTool;

constexpr int kSide = 32;

void application() { (void)velmor::bench::offscreen_application("icon_bench"); }

std::vector<CanvasTool> tools() {
    std::vector<CanvasTool> all;
    for (int value = 1; value < velmor::ui::kCanvasToolCount; ++value) {
        all.push_back(static_cast<CanvasTool>(value));
    }
    return all;
}

// Paints the icon as a widget on a device of that ratio does.
void paint(const QIcon& icon, QPixmap& target) {
    target.fill(Qt::transparent);
    QPainter painter(&target);
    icon.paint(&painter, QRect(0, 0, kSide, kSide));
}

QPixmap device_target(double ratio) {
    QPixmap target(static_cast<int>(kSide * ratio), static_cast<int>(kSide * ratio));
    target.setDevicePixelRatio(ratio);
    return target;
}

void BM_ToolIconsCold(benchmark::State& state) {
    application();
    const double ratio = static_cast<double>(state.range(0));
    QPixmap target = device_target(ratio);
    const std::vector<CanvasTool> all = tools();
    for (auto _ : state) {
        for (const CanvasTool tool : all) {
            paint(velmor::ui::tool_icon(tool), target);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(all.size()));
    state.SetLabel("51 tool icons made and painted, 32 px");
}
BENCHMARK(BM_ToolIconsCold)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Paints kept tool icons, running `before` ahead of each round.
template <typename Before>
void paint_kept_icons(benchmark::State& state, Before before) {
    application();
    QPixmap target = device_target(static_cast<double>(state.range(0)));
    std::vector<QIcon> icons;
    for (const CanvasTool tool : tools()) {
        icons.push_back(velmor::ui::tool_icon(tool));
        paint(icons.back(), target);
    }
    for (auto _ : state) {
        before();
        for (const QIcon& icon : icons) {
            paint(icon, target);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(icons.size()));
}

void BM_ToolIconsWarm(benchmark::State& state) {
    paint_kept_icons(state, [] {});
    state.SetLabel("51 kept tool icons painted, 32 px");
}
BENCHMARK(BM_ToolIconsWarm)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_ToolIconsAfterSchemeSwitch(benchmark::State& state) {
    bool light = false;
    paint_kept_icons(state, [&light] {
        light = !light;
        velmor::ui::set_active_color_scheme(light ? velmor::ui::ColorScheme::Light : velmor::ui::ColorScheme::Dark);
    });
    velmor::ui::set_active_color_scheme(velmor::ui::ColorScheme::Dark);
    state.SetLabel("scheme switched, 51 kept tool icons reloaded and painted, 32 px");
}
BENCHMARK(BM_ToolIconsAfterSchemeSwitch)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_ToolPaletteConstruction(benchmark::State& state) {
    application();
    const std::vector<CanvasTool> all = tools();
    for (auto _ : state) {
        QToolBar bar;
        bar.setOrientation(Qt::Vertical);
        bar.setIconSize(QSize(20, 20));
        bar.setToolButtonStyle(Qt::ToolButtonIconOnly);
        for (const CanvasTool tool : all) {
            auto* action = new QAction(velmor::ui::tool_name(tool), &bar);
            velmor::ui::apply_tool_icon(*action, tool);
            bar.addAction(action);
        }
        bar.adjustSize();
        benchmark::DoNotOptimize(bar.grab());
    }
    state.SetLabel("51 tool buttons made and the bar painted once");
}
BENCHMARK(BM_ToolPaletteConstruction)->Unit(benchmark::kMillisecond);

// The same artwork, recoloured as ours is, drawn by ImageMagick's own SVG
// renderer at the same device size.
void BM_MagickToolIcons(benchmark::State& state) {
    application();
    const int pixels = kSide * static_cast<int>(state.range(0));
    std::vector<QByteArray> artwork;
    for (const CanvasTool tool : tools()) {
        artwork.push_back(velmor::ui::themed_icon_svg(QString::fromLatin1(velmor::ui::tool_icon_name(tool))));
    }
    MagickWandGenesis();
    const std::string size = std::to_string(pixels) + "x" + std::to_string(pixels);
    for (auto _ : state) {
        for (const QByteArray& svg : artwork) {
            MagickWand* wand = NewMagickWand();
            MagickSetSize(wand, static_cast<size_t>(pixels), static_cast<size_t>(pixels));
            MagickSetResolution(wand, 72.0 * pixels / kSide, 72.0 * pixels / kSide);
            PixelWand* clear = NewPixelWand();
            PixelSetColor(clear, "none");
            MagickSetBackgroundColor(wand, clear);
            MagickSetFormat(wand, "MSVG");
            if (MagickReadImageBlob(wand, svg.constData(), static_cast<size_t>(svg.size())) == MagickFalse) {
                DestroyPixelWand(clear);
                DestroyMagickWand(wand);
                state.SkipWithError("ImageMagick could not draw the artwork");
                break;
            }
            benchmark::DoNotOptimize(MagickGetImageWidth(wand));
            DestroyPixelWand(clear);
            DestroyMagickWand(wand);
        }
    }
    MagickWandTerminus();
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(artwork.size()));
    state.SetLabel("51 tool artworks drawn by ImageMagick, " + size);
}
BENCHMARK(BM_MagickToolIcons)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
