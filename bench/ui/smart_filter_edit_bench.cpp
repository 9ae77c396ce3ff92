// Smart filter edits on a 6000 × 4000 smart object: committing a five-filter
// stack (the render from the source through the whole stack, the effects
// record, the placed-layer blocks and the undo snapshot), and the whole-stack
// render an editing dialog's first preview makes over the unfiltered source.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

#include "bench_application.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "filters/kernels/smart_filter_stack_render.h"
#include "ui/filters/editable_smart_filter_kinds.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/smart_objects/smart_object_previews.h"
#include "ui/window/main_window.h"
#include "ui/window/smart_objects/smart_filter_stack_edits.h"

namespace {

using namespace velmor;

// Two smooth ramps plus an XOR texture, so the filters meet both flat and busy areas. The ramps
// stop just short of full: at x = 5999 of 6000, red is 5999 * 255 / 6000 = 254.
QImage pattern(int width, int height) {
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y) {
        // Fetched per row, because QImage owns the row stride; within a row a pixel is four bytes
        // in R, G, B, A order.
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            row[4 * x] = static_cast<uchar>(x * 255 / width);
            row[4 * x + 1] = static_cast<uchar>(y * 255 / height);
            row[4 * x + 2] = static_cast<uchar>((x ^ y) & 255);
            row[4 * x + 3] = 255;
        }
    }
    return image;
}

// Gives the five filters their default settings except for the blur radius, which callers vary to
// make one stack differ from another.
SmartFilterStack five_filters(const Document& document, double radius) {
    SmartFilterStack stack;
    stack.mask = ui::new_smart_filter_stack_mask(document, nullptr);
    for (const SmartFilterKind kind : {SmartFilterKind::gaussian_blur, SmartFilterKind::unsharp_mask,
                                       SmartFilterKind::add_noise, SmartFilterKind::motion_blur,
                                       SmartFilterKind::high_pass}) {
        // The result is dereferenced directly, so the list above may hold only kinds for which an
        // entry can be made.
        stack.entries.push_back(
            *ui::make_editable_smart_filter_entry(kind, ui::editable_smart_filter_invocation(kind), {}, {}));
    }
    // Relies on the Gaussian blur being first in the list; reordering the kinds would put blur
    // settings on another filter's entry.
    stack.entries[0].settings = GaussianBlurSmartFilter{radius};
    return stack;
}

// The folders are declared before the window and so are destroyed after it.
struct Workspace {
    QTemporaryDir settings;
    QTemporaryDir files;
    std::unique_ptr<ui::MainWindow> window;
    std::uint64_t layer_id = 0;

    Workspace() {
        bench::offscreen_application("smart_filter_edit_bench");
        // Redirected before the window is built, so that it starts on the temporary settings.
        ui::set_app_settings_root(settings.path());
        qputenv("VELMOR_SETTINGS_DIR", settings.path().toUtf8());
        qputenv("VELMOR_RECOVERY_DIR", settings.path().toUtf8());
        window = std::make_unique<ui::MainWindow>();
        const QString png = files.filePath(QStringLiteral("large.png"));
        // PNG is lossless at any quality; 100 only asks Qt for the lightest compression, which
        // keeps the setup short.
        if (!pattern(6000, 4000).save(png, "PNG", 100)) {
            throw std::runtime_error("could not write the image");
        }
        window->add_document_session(Document(6000, 4000, PixelFormat::rgba8()), "bench", QString(), "Open",
                                     ui::MainWindow::SessionActivation::activate, {});
        QString error;
        const std::optional<std::uint64_t> placed =
            window->place_file_as_smart_object(window->session(), png, {}, {}, &error, nullptr);
        if (!placed) {
            throw std::runtime_error(error.toStdString());
        }
        layer_id = *placed;
    }
};

// Both benchmarks share one placed smart object. If the constructor throws, the static stays
// uninitialised and the next call tries again.
Workspace& workspace() {
    static Workspace instance;
    return instance;
}

void BM_CommitFiveFilterStack(benchmark::State& state) {
    Workspace& w = workspace();
    double radius = 2.0;
    for (auto _ : state) {
        // Alternates 3, 2, 3 over the passes, so each commit differs from the one before it. The
        // exact comparison holds because only the literals 2.0 and 3.0 are ever assigned.
        radius = radius == 2.0 ? 3.0 : 2.0;
        // Built inside the loop because the commit takes the stack by move; its mask and entries
        // are part of the time.
        SmartFilterStack stack = five_filters(w.window->session().document, radius);
        if (!ui::commit_smart_filter_stack_edit(*w.window, w.layer_id, std::move(stack),
                                                {}, QStringLiteral("Edit"), QString(),
                                                ui::SmartFilterCacheEdit::keep)) {
            state.SkipWithError("the commit was refused");
            return;
        }
    }
}
BENCHMARK(BM_CommitFiveFilterStack)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FirstWholeStackPreview(benchmark::State& state) {
    Workspace& w = workspace();
    const Document& document = w.window->session().document;
    const Layer* layer = document.find_layer(w.layer_id);
    // Rendered once ahead of the loop, so that the loop times the filter stack alone. The pair
    // supplies both the pixels and the bounds from which the canvas is derived.
    const auto source = ui::render_smart_object_unfiltered_layer_preview(
        document, *layer, ui::TransformInterpolation::bicubic, QString(), nullptr);
    if (!source) {
        state.SkipWithError("the smart object did not render");
        return;
    }
    const Rect canvas = ui::smart_filter_canvas_bounds(document.width(), document.height(), source->second);
    const SmartFilterStack stack = five_filters(document, 2.0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(render_smart_filter_stack(source->first, source->second, canvas, stack, nullptr,
                                                           nullptr));
    }
}
BENCHMARK(BM_FirstWholeStackPreview)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

