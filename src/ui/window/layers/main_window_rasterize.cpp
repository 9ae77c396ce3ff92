// Rasterize and Rasterize Layer Style: each layer is drawn alone in a
// scratch document at the document's size and depth, so what it becomes
// is what the canvas showed.

#include <QCoreApplication>
#include <QImage>
#include <QRect>
#include <QStatusBar>

#include <optional>
#include <utility>
#include <vector>

#include "core/model/bit_depth.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_metadata_transforms.h"
#include "core/model/smart_object_placement.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/layers/layer_content.h"
#include "ui/layers/layer_rasterize_targets.h"
#include "ui/render/document_image.h"
#include "ui/render/image_conversion.h"
#include "ui/render/render_profile.h"
#include "ui/selection/selection_region.h"
#include "ui/shell/localization.h"
#include "ui/text/text_layer_render.h"
#include "ui/window/layers/layer_mask_commands.h"
#include "ui/window/layers/layer_rasterize_commands.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("velmor::ui::MainWindow", text); }

struct RasterizedPixels {
    PixelBuffer pixels;
    Rect bounds;
};

// Holds what has to be known about a layer before it changes. By the time the pixels are set and
// the text or shape data is being stripped, the old bounds and the former kind can no longer be
// relied on.
struct PendingRasterize {
    std::uint64_t layer_id = 0;
    RasterizedPixels result;
    Rect old_render_bounds;
    bool was_text = false;
    bool was_smart_object = false;
    bool was_vector_shape = false;
};

bool is_text(const Layer& layer) { return layer.kind() == LayerKind::text || layer_is_text(layer); }

// Draws a changed copy of the layer alone and leaves the original untouched. Returns nothing if
// the layer has no content to rasterize, its text cannot be turned into pixels, or nothing of it
// lies on the canvas.
std::optional<RasterizedPixels> render_rasterized_layer_pixels(const Document& document, const Layer& layer,
                                                               bool keep_style) {
    if (!layer_has_rasterizable_content(layer)) {
        return std::nullopt;
    }
    Layer copy = layer;
    // Opacity, blend mode, mask and blend-if stay on the real layer afterwards, so they are
    // neutralized in the copy. Drawn in, they would act twice: a layer at 50% opacity would end up
    // at 25%.
    copy.set_visible(true);
    copy.set_opacity(1.0f);
    // Without baking, the style and fill opacity also remain on the layer and must not be drawn
    // in.
    if (!keep_style) {
        copy.set_fill_opacity(1.0f);
        copy.layer_style() = LayerStyle{};
    }
    copy.set_blend_mode(BlendMode::normal);
    copy.clear_mask();
    copy.set_blend_if_payload({}, true);
    if (!replace_text_layer_with_pixels(copy) || copy.pixels().empty()) {
        return std::nullopt;
    }
    const QRect canvas(0, 0, document.width(), document.height());
    // With the style, the area includes effects such as a shadow that reach past the pixels.
    // Clipping to the canvas drops what lies outside: a layer from x = -20 to 80 keeps only the
    // part from 0 to 80.
    const QRect area =
        to_qrect(keep_style ? layer_render_bounds(copy) : layer_pixel_bounds(copy)).intersected(canvas);
    if (area.isEmpty()) {
        return std::nullopt;
    }
    const BitDepth depth = document_bit_depth(document);
    Document scratch(document.width(), document.height(), document.format());
    scratch.color_state().depth = document.color_state().depth;
    scratch.add_layer(std::move(copy));
    QImage image;
    {
        // The scope limits the deep rendering mode to this one image.
        const ScopedDocumentDepthRender deep;
        image = qimage_from_document_rect(scratch, area, true);
    }
    if (image.isNull()) {
        return std::nullopt;
    }
    // The image covers exactly the area, so the area serves as the new layer's bounds.
    return RasterizedPixels{pixels_from_image_at_depth(image, depth), to_core_rect(area)};
}

// Commits what the canvas and the text editor hold before layers change.
bool prepare(MainWindow& window) {
    if (!window.has_active_document()) {
        return false;
    }
    window.finish_active_text_editor();
    // Asked again rather than assumed, because finishing the text editor runs code that may change
    // the window's state.
    return window.has_active_document();
}

// A single locked layer is enough to blame the lock; otherwise the caller's message is shown. That
// message arrives untranslated and is translated here.
void report_nothing(MainWindow& window, const std::vector<std::uint64_t>& ids, const char* otherwise) {
    for (const std::uint64_t id : ids) {
        if (window.document().find_layer(id) != nullptr && window.layer_id_locks_image_pixels(id)) {
            window.show_status_error(tr("Layer pixels are locked."));
            return;
        }
    }
    window.show_status_error(tr(otherwise));
}

void finish(MainWindow& window, QRect dirty, const char* message) {
    refresh_layer_list_keeping_selection(window);
    window.refresh_layer_controls();
    if (CanvasWidget* canvas = window.active_canvas()) {
        canvas->document_changed(dirty.isEmpty() ? QRect() : dirty);
    }
    window.statusBar()->showMessage(tr(message));
}

// Renders every layer that qualifies before anything changes; `style`
// bakes the layer style, otherwise the procedural content is drawn.
std::vector<PendingRasterize> collect_rasterized(MainWindow& window, const std::vector<std::uint64_t>& ids,
                                                 bool style) {
    const Document& doc = window.document();
    std::vector<PendingRasterize> pending;
    for (const std::uint64_t id : ids) {
        const Layer* layer = doc.find_layer(id);
        if (layer == nullptr || window.layer_id_locks_image_pixels(id) ||
            !(style ? layer_can_rasterize_layer_style(*layer) : layer_can_rasterize(*layer))) {
            continue;
        }
        std::optional<RasterizedPixels> result = render_rasterized_layer_pixels(doc, *layer, style);
        if (result) {
            // For a style bake the smart object and shape flags stay false, since apply_rasterized
            // strips that data from each baked layer anyway. The text flag is always set, because
            // it also decides about the new name.
            pending.push_back({id, std::move(*result), layer_render_bounds(*layer), is_text(*layer),
                               !style && layer_is_smart_object(*layer), !style && layer_is_vector_shape(*layer)});
        }
    }
    return pending;
}

// Gives each layer still there its new pixels; `baked` also drops the style
// and all procedural data. Answers the rectangle that changed.
QRect apply_rasterized(Document& doc, std::vector<PendingRasterize>& pending, bool baked) {
    QRect dirty;
    for (PendingRasterize& record : pending) {
        Layer* layer = doc.find_layer(record.layer_id);
        if (layer == nullptr) {
            continue;
        }
        // The new pixels may cover less than before, so the old area is added to repaint what
        // disappears.
        dirty |= to_qrect(record.old_render_bounds);
        layer->set_pixels(std::move(record.result.pixels));
        layer->set_bounds(record.result.bounds);
        if (baked) {
            clear_layer_psd_style_source(*layer);
            layer->layer_style() = LayerStyle{};
            // The fill opacity is part of the baked pixels now. Kept at 0.5, it would be applied
            // again and leave 0.25.
            layer->set_fill_opacity(1.0f);
        }
        if (record.was_text) {
            // Set only on layers that were text, whose names may carry a prefix that no longer
            // fits.
            layer->set_name(rasterized_text_layer_name(*layer).toStdString());
            clear_layer_text_metadata(*layer);
        }
        if (baked || record.was_smart_object) {
            strip_layer_smart_object_data(doc, *layer);
        }
        if (baked || record.was_vector_shape) {
            strip_layer_vector_data(*layer);
        }
        // Measured last, when the layer has its new pixels and bounds and the old data is gone.
        dirty |= to_qrect(layer_render_bounds(*layer));
    }
    return dirty;
}

std::vector<std::uint64_t> command_targets(MainWindow& window) {
    return rasterize_target_layer_ids(window.document(), window.selected_or_active_layer_ids());
}

// Both commands: render all, then one undo step for every change.
void rasterize(MainWindow& window, const std::vector<std::uint64_t>& ids, bool style) {
    if (ids.empty()) {
        return;
    }
    std::vector<PendingRasterize> pending = collect_rasterized(window, ids, style);
    if (pending.empty()) {
        report_nothing(window, ids, style ? "No layer styles to rasterize" : "No rasterizable layers selected");
        return;
    }
    const bool one = pending.size() == 1;
    const char* label = style ? (one ? "Rasterize layer style" : "Rasterize layer styles")
                              : (one ? "Rasterize layer" : "Rasterize layers");
    window.push_undo_snapshot(tr(label));
    const QRect dirty = apply_rasterized(window.document(), pending, style);
    finish(window, dirty,
           style ? (one ? "Rasterized layer style" : "Rasterized layer styles")
                 : (one ? "Rasterized layer" : "Rasterized layers"));
}

}  // namespace

// Removes one leading "Text: " in English or in the current language, ignoring case: "text: Title"
// becomes "Title". Only the first match is cut, so "Text: Text: A" becomes "Text: A". If nothing
// would be left after the prefix, the trimmed name is kept whole.
QString rasterized_text_layer_name(const Layer& layer) {
    const QString name = QString::fromStdString(layer.name()).trimmed();
    // Filling the placeholder with an empty string leaves just the translated prefix. Direction
    // isolates are removed because a plain layer name would not match with them inside.
    const QString translated = without_direction_isolates(tr("Text: %1").arg(QString()));
    for (const QString& prefix : {QStringLiteral("Text: "), translated}) {
        // An empty prefix would match every name, so it is skipped.
        if (prefix.isEmpty() || !name.startsWith(prefix, Qt::CaseInsensitive)) {
            continue;
        }
        const QString rest = name.mid(prefix.size()).trimmed();
        if (!rest.isEmpty()) {
            return rest;
        }
        break;
    }
    return name;
}

// Takes the ids as given, without resolving the selection and without finishing an open text
// editor, which is left to the caller.
void rasterize_layer_ids(MainWindow& window, const std::vector<std::uint64_t>& ids) {
    if (window.has_active_document()) {
        rasterize(window, ids, false);
    }
}

void rasterize_active_layers(MainWindow& window) {
    if (prepare(window)) {
        // The targets are collected only after prepare has finished the text editor, because
        // committing the text can change the layers they are chosen from.
        rasterize(window, command_targets(window), false);
    }
}

void rasterize_active_layer_styles(MainWindow& window) {
    if (prepare(window)) {
        rasterize(window, command_targets(window), true);
    }
}

}  // namespace velmor::ui
