#include "ui/menus/filter_settings_run.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRect>

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <memory>
#include <system_error>
#include <string_view>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/filters/filter_preview_pixels.h"
#include "ui/filters/filter_settings_dialog.h"
#include "ui/filters/remembered_filter_settings.h"
#include "ui/layers/pixel_mask_helpers.h"
#include "ui/session/document_session.h"
#include "ui/shell/background_workers.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

QRect qrect(Rect r) { return {r.x, r.y, r.width, r.height}; }

// The layer's preview: one render at a time on a worker, the newest request
// waiting; a render made stale by a newer request or the close stops at its
// next progress report. GUI thread except `generation`.
struct CanvasPreview {
    std::int64_t session_id = 0;
    std::uint64_t layer_id = 0;
    std::shared_ptr<const PixelBuffer> saved;
    Rect saved_bounds;
    FilterSelection selection;
    std::shared_ptr<const FilterRegistry> registry;
    Rect last_rect;  // where the layer last lay on the canvas
    bool showing_saved = true;
    bool closed = false;
    bool running = false;
    std::atomic<std::uint64_t> generation{0};
    std::optional<FilterPreviewSettings> pending;
};

struct PreviewResult {
    std::optional<FilterRenderResult> result;
};

Layer* preview_layer(MainWindow& window, const CanvasPreview& preview, CanvasWidget** canvas) {
    DocumentSession* session = window.session_with_id(preview.session_id);
    if (session == nullptr) {
        return nullptr;
    }
    *canvas = session->canvas;
    return session->document.find_layer(preview.layer_id);
}

void show_on_layer(MainWindow& window, CanvasPreview& preview, PixelBuffer pixels, Rect bounds) {
    CanvasWidget* canvas = nullptr;
    Layer* layer = preview_layer(window, preview, &canvas);
    if (layer == nullptr) {
        return;
    }
    set_layer_pixels_with_bounds(*layer, std::move(pixels), bounds);
    const Rect changed = unite_rect(preview.last_rect, bounds);
    preview.last_rect = bounds;
    if (canvas != nullptr) {
        canvas->document_changed(qrect(changed));
    }
}

void show_saved(MainWindow& window, CanvasPreview& preview) {
    if (preview.showing_saved) {
        return;
    }
    preview.showing_saved = true;
    show_on_layer(window, preview, *preview.saved, preview.saved_bounds);
}

void start_render(MainWindow& window, const std::shared_ptr<CanvasPreview>& preview, FilterPreviewSettings settings) {
    preview->running = true;
    const std::uint64_t generation = preview->generation.fetch_add(1) + 1;
    QPointer<MainWindow> guarded(&window);
    auto outcome = std::make_shared<PreviewResult>();
    const auto finish = [guarded, preview, generation, outcome] {
        preview->running = false;
        if (!guarded || preview->closed) {
            return;
        }
        if (generation == preview->generation.load() && outcome->result) {
            preview->showing_saved = false;
            show_on_layer(*guarded, *preview, std::move(outcome->result->pixels), outcome->result->bounds);
        }
        if (preview->pending) {
            FilterPreviewSettings next = std::move(*preview->pending);
            preview->pending.reset();
            start_render(*guarded, preview, std::move(next));
        }
    };
    try {
        run_tracked_background_worker([preview, settings = std::move(settings), generation, outcome, finish] {
            const FilterProgress progress{
                [preview, generation](int, int, FilterProgressStage) { return preview->generation.load() == generation; }};
            try {
                FilterRenderResult rendered;
                rendered.pixels = build_filter_preview_pixels(*preview->saved, preview->selection, preview->saved_bounds,
                                                              *preview->registry, settings, &progress, &rendered.bounds);
                outcome->result = std::move(rendered);
            } catch (const std::exception&) {
                outcome->result.reset();
            }
            if (QCoreApplication* application = QCoreApplication::instance()) {
                QMetaObject::invokeMethod(application, finish, Qt::QueuedConnection);
            }
        });
    } catch (const std::system_error&) {
        // No thread: the request is dropped and the next one may start.
        preview->running = false;
    }
}

void request_preview(MainWindow& window, const std::shared_ptr<CanvasPreview>& preview,
                     const FilterPreviewSettings& settings) {
    if (preview->closed) {
        return;
    }
    if (!settings.preview_enabled) {
        preview->pending.reset();
        preview->generation.fetch_add(1);
        show_saved(window, *preview);
        return;
    }
    if (preview->running) {
        preview->pending = settings;
        // The running render is stale now and stops at its next report.
        preview->generation.fetch_add(1);
        return;
    }
    start_render(window, preview, settings);
}

}  // namespace

bool filter_applies_without_settings_dialog(const std::string& id) {
    static constexpr std::array<std::string_view, 11> kWithoutDialog{
        "velmor.filters.invert",        "velmor.filters.blur",          "velmor.filters.blur_more",
        "velmor.filters.average",       "velmor.filters.sharpen_edges", "velmor.filters.sharpen_more",
        "velmor.filters.solarize",      "velmor.filters.find_edges",    "velmor.filters.auto_tone",
        "velmor.filters.auto_contrast", "velmor.filters.auto_color"};
    return std::find(kWithoutDialog.begin(), kWithoutDialog.end(), id) != kWithoutDialog.end();
}

std::optional<FilterInvocation> run_filter_settings_dialog(MainWindow& window, const FilterDefinition& definition,
                                                           const FilterInvocation& defaults, std::uint64_t layer_id,
                                                           const FilterSelection& selection) {
    const Layer* layer = std::as_const(window.document()).find_layer(layer_id);
    if (layer == nullptr) {
        return std::nullopt;
    }
    const FilterDialogDescription description = filter_dialog_description_for(definition);
    auto preview = std::make_shared<CanvasPreview>();
    preview->session_id = window.session().id;
    preview->layer_id = layer_id;
    preview->saved = std::make_shared<const PixelBuffer>(layer->pixels());
    preview->saved_bounds = layer->bounds();
    preview->last_rect = preview->saved_bounds;
    preview->selection = selection;
    preview->registry = std::make_shared<const FilterRegistry>(window.filter_registry());

    FilterDialogPreviewSource source;
    source.pixels = preview->saved.get();
    source.area = preview->saved_bounds;
    source.selection = selection;
    source.registry = &window.filter_registry();
    source.shared_pixels = preview->saved;

    MainWindow::PreviewDialogEditLock lock = window.lock_preview_dialog_edits();
    std::optional<FilterInvocation> chosen;
    std::exception_ptr failure;
    try {
        chosen = request_filter_settings(
            &window, description,
            [&window, preview](const FilterPreviewSettings& settings) { request_preview(window, preview, settings); },
            remembered_filter_settings(description, defaults), &source, nullptr, {}, nullptr);
    } catch (...) {
        failure = std::current_exception();
    }
    preview->closed = true;
    preview->generation.fetch_add(1);
    preview->pending.reset();
    show_saved(window, *preview);
    lock.release();
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (chosen) {
        remember_filter_settings(description, *chosen);
    }
    return chosen;
}

}  // namespace velmor::ui
