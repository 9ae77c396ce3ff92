// Content beyond the canvas edges, shown faintly around the canvas, and the
// seamless tiling preview. The outside content renders on a tracked worker
// over a private copy of the document and is redone only when the document
// changes; its result is dropped when the generation moved on meanwhile.

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/preview_scale.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/zoom_ladder.h"
#include "ui/render/document_image.h"
#include "ui/render/image_conversion.h"
#include "ui/shell/background_workers.h"

namespace velmor::ui {

namespace {

constexpr double kOutsideCanvasOpacity = 0.44;
// The count includes the document's own tile, so a 5 by 5 view of 25 tiles is still drawn tile by
// tile and a larger one goes through the pattern brush.
constexpr int kMaxDirectTiles = 25;
constexpr int kCheckerPeriod = 24;
// Outside areas larger than this render from a reduced copy of the document.
constexpr double kFullSizeOutsidePixels = 4'000'000.0;
// Stops the search for a reduction level in build_outside_canvas_patches however large the outside
// area is.
constexpr int kMaxOutsideLevel = 20;

// Consecutive leaves rendered together.
struct Run {
    // True when the run holds layers from the live list; it is copied into the patches made from
    // the run.
    bool live = false;
    // Area to render, in full-size document pixels. It stays empty when the run's layers
    // contribute nothing to draw.
    QRegion region;
    // The leaves that stay visible while this run renders; the other collected leaves are hidden.
    std::vector<std::uint64_t> layer_ids;
};

// Walks the layer tree depth first and appends to `runs` and `leaves`, so both keep the stacking
// order. `margin` is the style padding gathered from the enclosing groups: a group with padding 5
// inside one with padding 10 gives its leaves a margin of 15.
void collect_runs(const std::vector<Layer>& layers, int margin, const QRect& canvas,
                  const std::vector<std::uint64_t>& live_ids, const RenderedDocumentPatch& floating,
                  std::vector<Run>& runs, std::vector<std::uint64_t>& leaves) {
    for (const Layer& layer : layers) {
        // Skipping a group here also skips its children. Skipped leaves never enter `leaves`, so
        // they are not put on a hidden list either.
        if (!layer.visible() || layer.opacity() <= 0.0f) {
            continue;
        }
        if (layer.kind() == LayerKind::group) {
            collect_runs(layer.children(), margin + layer_style_effect_padding(layer.layer_style()), canvas, live_ids,
                         floating, runs, leaves);
            continue;
        }
        const bool listed = std::find(live_ids.begin(), live_ids.end(), layer.id()) != live_ids.end();
        // With a floating image the listed layer stays in a still run, and the image gets a live
        // run of its own further down.
        const bool live = listed && floating.image.isNull();
        // A new run starts whenever the live state flips, so a live layer between two still ones
        // gives three runs and the patches can be stacked in layer order.
        if (runs.empty() || runs.back().live != live) {
            runs.push_back(Run{live, {}, {}});
        }
        runs.back().layer_ids.push_back(layer.id());
        leaves.push_back(layer.id());
        // An adjustment layer has no area of its own, but its id stays in the run so that it is
        // not hidden when the run renders.
        if (layer.kind() != LayerKind::adjustment) {
            const Rect bounds = layer_bounds_with_effects(layer, layer_pixel_bounds(layer));
            if (!bounds.empty()) {
                QRegion area(QRect(bounds.x, bounds.y, bounds.width, bounds.height)
                                 .adjusted(-margin, -margin, margin, margin));
                // Still content is needed beyond the canvas only. A live run keeps the part under
                // the canvas as well, which draw_outside_canvas clips away.
                if (!live) {
                    area -= canvas;
                }
                runs.back().region += area;
            }
        }
        if (listed && !floating.image.isNull()) {
            runs.push_back(Run{true, QRegion(floating.rect), {layer.id()}});
        }
    }
}

}  // namespace

// Runs on the worker without a widget, so it may use nothing but its arguments. It splits the
// layers into runs, picks one reduction level for all of them, then renders every rectangle of a
// run with the other leaves hidden.
std::vector<CanvasWidget::OutsideCanvasPatch> CanvasWidget::build_outside_canvas_patches(
    const Document& document, const std::vector<std::uint64_t>& live_layer_ids, const RenderedDocumentPatch& floating) {
    std::vector<Run> runs;
    std::vector<std::uint64_t> leaves;
    const QRect canvas(0, 0, document.width(), document.height());
    collect_runs(document.layers(), 0, canvas, live_layer_ids, floating, runs, leaves);

    // Rectangles within one region don't overlap, but areas shared by two runs count twice, since
    // both are rendered.
    double total = 0.0;
    for (const Run& run : runs) {
        for (const QRect& rect : run.region) {
            total += static_cast<double>(rect.width()) * rect.height();
        }
    }
    int level = 0;
    if (total > kFullSizeOutsidePixels) {
        level = 1;
        // One level halves both sides and so quarters the area. An area of 100 million pixels
        // gives 25, 6.25 and then 1.5625 million, so the loop stops at level 3 with a scale of 8.
        while (level < kMaxOutsideLevel && total / std::ldexp(1.0, 2 * level) > kFullSizeOutsidePixels) {
            ++level;
        }
    }
    const double scale = std::ldexp(1.0, level);
    std::optional<Document> reduced;
    if (level > 0) {
        reduced = build_preview_scaled_document(document, level, nullptr);
    }
    const Document& base = reduced.has_value() ? *reduced : document;
    std::optional<Document> floating_copy;
    if (!floating.image.isNull() && !live_layer_ids.empty()) {
        // The floating rectangle is in full-size document pixels, so it is placed into a full-size
        // copy first and that copy is reduced afterwards.
        floating_copy.emplace(document);
        if (Layer* layer = floating_copy->find_layer(live_layer_ids.front()); layer != nullptr) {
            layer->set_pixels(pixels_from_image_native(floating.image));
            layer->set_bounds(Rect{floating.rect.x(), floating.rect.y(), floating.rect.width(), floating.rect.height()});
        }
        if (level > 0) {
            floating_copy = build_preview_scaled_document(*floating_copy, level, nullptr);
        }
    }

    std::vector<OutsideCanvasPatch> patches;
    for (const Run& run : runs) {
        // Happens for still runs that lie wholly inside the canvas and for runs made of adjustment
        // layers alone.
        if (run.region.isEmpty()) {
            continue;
        }
        const Document& source = (run.live && floating_copy.has_value()) ? *floating_copy : base;
        std::vector<std::uint64_t> hidden;
        // A single run holds every leaf, so there is nothing to hide and the search can be
        // skipped.
        if (runs.size() >= 2) {
            for (const std::uint64_t id : leaves) {
                if (std::find(run.layer_ids.begin(), run.layer_ids.end(), id) == run.layer_ids.end()) {
                    hidden.push_back(id);
                }
            }
        }
        for (const QRect& full : run.region) {
            // Rounds outward so that no edge pixel is lost. At scale 8, x -101 with width 50 spans
            // -12.625 to -6.375 and becomes -13 to -6, which maps back to -104 to -48.
            const QRect rect = QRectF(full.x() / scale, full.y() / scale, full.width() / scale, full.height() / scale)
                                   .toAlignedRect();
            const QImage image = render_pasteboard_patch(source, rect, hidden);
            if (!image.isNull()) {
                // The rectangle is scaled back to document pixels, so drawing doesn't need to know
                // the level.
                patches.push_back(OutsideCanvasPatch{
                    QRectF(rect.x() * scale, rect.y() * scale, rect.width() * scale, rect.height() * scale),
                    image.convertToFormat(QImage::Format_ARGB32_Premultiplied), run.live});
            }
        }
    }
    return patches;
}

// The flag stays set from here until the result has arrived, so repeated paints cannot start a
// second refresh.
void CanvasWidget::request_outside_canvas_refresh() {
    if (outside_canvas_refresh_scheduled_ || outside_canvas_built_generation_ == outside_canvas_generation_) {
        return;
    }
    outside_canvas_refresh_scheduled_ = true;
    // The zero timer moves the document copy and the thread start out of the paint event. With the
    // widget as context, the call is dropped if the widget is destroyed first.
    QTimer::singleShot(0, this, [this] { (void)run_event_work([this] { start_outside_canvas_refresh(); }); });
}

void CanvasWidget::start_outside_canvas_refresh() {
    if (!show_outside_canvas_ || !has_document()) {
        // The flag has to be cleared on this way out too, or no later request would get through.
        outside_canvas_refresh_scheduled_ = false;
        return;
    }
    auto snapshot = std::make_shared<const Document>(*document_);
    // Taken together with the snapshot, so a later comparison tells whether the result still
    // matches the document.
    const std::uint64_t generation = outside_canvas_generation_;
    const std::vector<std::uint64_t> live_ids = outside_canvas_live_layer_ids_;
    // The widget can be destroyed while the worker runs; the guard is then null and the result is
    // discarded.
    QPointer<CanvasWidget> guard(this);
    const auto complete = [guard, generation](std::vector<OutsideCanvasPatch> patches) {
        CanvasWidget* canvas = guard.data();
        if (canvas == nullptr) {
            return;
        }
        canvas->outside_canvas_refresh_scheduled_ = false;
        // If generation 7 was captured and the widget is at 8 by now, the patches are dropped. The
        // cleared flag and the update below then let the next paint request a new refresh.
        if (generation == canvas->outside_canvas_generation_) {
            const bool live = std::any_of(patches.begin(), patches.end(), [](const auto& p) { return p.live; });
            const bool still = std::any_of(patches.begin(), patches.end(), [](const auto& p) { return !p.live; });
            // Live and still patches can overlap, so they are merged before the common opacity is
            // applied.
            canvas->outside_canvas_compose_offscreen_ = live && still;
            canvas->outside_canvas_patches_ = std::move(patches);
            canvas->outside_canvas_built_generation_ = generation;
            ++canvas->render_diagnostics_.outside_canvas_refreshes;
        }
        canvas->update();
    };
    try {
        run_tracked_background_worker([snapshot, live_ids, complete] {
            std::vector<OutsideCanvasPatch> patches;
            try {
                patches = build_outside_canvas_patches(*snapshot, live_ids, RenderedDocumentPatch{QRect(), QImage()});
            } catch (const std::exception&) {
                // A failed build still completes with an empty list. That clears the flag and
                // counts as the result for this generation, so paints don't repeat the failing
                // work.
                patches.clear();
            }
            // The completion touches widget state, so it is queued to the application's thread and
            // not called from the worker.
            if (QCoreApplication* app = QCoreApplication::instance()) {
                QMetaObject::invokeMethod(
                    app, [complete, patches = std::move(patches)]() mutable { complete(std::move(patches)); },
                    Qt::QueuedConnection);
            }
        });
    } catch (const std::system_error&) {
        outside_canvas_refresh_scheduled_ = false;  // no thread: the next paint asks again
    }
}

void CanvasWidget::draw_outside_canvas(QPainter& painter, const QRect& exposed) {
    // No layer moves live on this canvas yet, so every patch is still content.
    if (!outside_canvas_live_layer_ids_.empty() || outside_canvas_floating_key_ != 0) {
        outside_canvas_live_layer_ids_.clear();
        outside_canvas_floating_key_ = 0;
        if (show_outside_canvas_) {
            // Patches built with the old live list no longer fit, so the new generation forces a
            // rebuild.
            ++outside_canvas_generation_;
            update();
        }
    }
    // Asked before the empty check, because the first paint has no patches yet. Older patches stay
    // on screen until the new ones arrive.
    if (!outside_canvas_refresh_scheduled_ && outside_canvas_built_generation_ != outside_canvas_generation_) {
        request_outside_canvas_refresh();
    }
    if (outside_canvas_patches_.empty()) {
        return;
    }
    const CanvasViewTransform transform = view_transform();
    QPainterPath clip;
    clip.addRect(view_content_rect().intersected(QRectF(exposed)));
    QPainterPath canvas;
    // Mapped as a polygon, not a rectangle, so that the cut-out also fits a rotated view.
    canvas.addPolygon(transform.map_document_rect(QRectF(0, 0, document_->width(), document_->height())));
    canvas.closeSubpath();
    painter.save();
    painter.setClipPath(clip.subtracted(canvas), Qt::IntersectClip);
    painter.setOpacity(kOutsideCanvasOpacity);
    const auto draw_patches = [&](QPainter& p) {
        const QTransform base = p.worldTransform();
        p.setRenderHint(QPainter::SmoothPixmapTransform,
                        uses_smooth_display_scaling(view_zoom(), deep_zoom_pixels_active()));
        // Document coordinates go to the widget first and then through the painter's own
        // transform, which in the offscreen case holds the shift to the exposed corner.
        p.setWorldTransform(transform.to_widget() * base);
        for (const OutsideCanvasPatch& patch : outside_canvas_patches_) {
            p.drawImage(patch.rect, patch.image);
        }
        p.setWorldTransform(base);
    };
    if (outside_canvas_compose_offscreen_) {
        const qreal ratio = devicePixelRatioF();
        // Sized in device pixels: 200 by 100 exposed at a ratio of 1.5 gives 300 by 150. Setting
        // the ratio afterwards lets the patches be drawn in widget coordinates.
        QImage layer(static_cast<int>(std::lround(exposed.width() * ratio)),
                     static_cast<int>(std::lround(exposed.height() * ratio)), QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(ratio);
        layer.fill(Qt::transparent);
        {
            // Draws at full opacity; the faint opacity is applied once, when the merged layer goes
            // to the widget. The inner scope ends this painter before the image is used.
            QPainter offscreen(&layer);
            offscreen.translate(-exposed.topLeft());
            draw_patches(offscreen);
        }
        painter.drawImage(exposed.topLeft(), layer);
    } else {
        draw_patches(painter);
    }
    painter.restore();
}

// ---- Tiling preview.

bool CanvasWidget::tiling_ghosts_visible(const QRect& exposed) const {
    // Tiles narrower or lower than 4 widget pixels are not shown: a document 100 pixels wide at
    // zoom 0.03 measures 3.
    if (!tiling_preview_enabled_ || !has_document() || !exposed.isValid() || document_->width() * zoom_ < 4.0 ||
        document_->height() * zoom_ < 4.0) {
        return false;
    }
    const QPointF a = widget_position_f(QPointF(0.0, 0.0));
    const QPointF b = widget_position_f(QPointF(document_->width(), document_->height()));
    // When the document covers the whole exposed area there is no room for a ghost.
    return !QRectF(a, b).normalized().contains(QRectF(exposed));
}

// Returns tile positions in whole documents relative to the real one. The list is also empty when
// there are too many tiles, which draw_tiling_preview answers with the pattern brush.
std::vector<QPoint> CanvasWidget::tiling_direct_offsets(const QRect& exposed) const {
    if (!tiling_ghosts_visible(exposed)) {
        return {};
    }
    const double tx = document_->width() * zoom_;
    const double ty = document_->height() * zoom_;
    // Floor, not truncation, puts positions left of the document into tile -1. With pan 100, a
    // tile width of 200 and exposed 0 to 799, the columns run from -1 to 3.
    const int first_column = static_cast<int>(std::floor((exposed.left() - pan_.x()) / tx));
    const int last_column = static_cast<int>(std::floor((exposed.right() - pan_.x()) / tx));
    const int first_row = static_cast<int>(std::floor((exposed.top() - pan_.y()) / ty));
    const int last_row = static_cast<int>(std::floor((exposed.bottom() - pan_.y()) / ty));
    const long long tiles =
        static_cast<long long>(last_column - first_column + 1) * static_cast<long long>(last_row - first_row + 1);
    if (tiles > kMaxDirectTiles) {
        return {};
    }
    std::vector<QPoint> offsets;
    for (int row = first_row; row <= last_row; ++row) {
        for (int column = first_column; column <= last_column; ++column) {
            if (column != 0 || row != 0) {
                offsets.emplace_back(column, row);
            }
        }
    }
    return offsets;
}

void CanvasWidget::draw_tiling_preview(QPainter& painter, const QRectF& canvas_rect, bool pixel_aligned,
                                       const QRect& exposed) {
    if (!tiling_ghosts_visible(exposed)) {
        return;
    }
    const QImage& image = proof_display_image(zoom_ < 1.0 ? display_image_for_zoom() : display_image_);
    if (image.isNull()) {
        return;
    }
    const QRect aligned = canvas_rect.toAlignedRect();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform,
                          uses_smooth_display_scaling(view_zoom(), deep_zoom_pixels_active()));
    // The hole is one pixel smaller than the canvas on every side, so the ghosts reach slightly
    // under its edge and rounding leaves no gap.
    painter.setClipRegion(QRegion(exposed) - aligned.adjusted(1, 1, -1, -1), Qt::ReplaceClip);
    const std::vector<QPoint> offsets = tiling_direct_offsets(exposed);
    const int w = document_->width();
    const int h = document_->height();
    for (const QPoint& offset : offsets) {
        const QPoint from(offset.x() * w, offset.y() * h);
        const QPoint to((offset.x() + 1) * w, (offset.y() + 1) * h);
        // Both corners are mapped from document positions, so neighbouring tiles share the same
        // edge and don't drift apart.
        const QRectF target = pixel_aligned ? QRectF(QPointF(widget_position(from)), QPointF(widget_position(to)))
                                            : QRectF(widget_position_f(from), widget_position_f(to));
        draw_checkerboard(painter, target, exposed);
        painter.drawImage(target, image);
    }
    if (offsets.empty()) {
        const QSize tile(std::max(aligned.width(), 1), std::max(aligned.height(), 1));
        // Width in the upper half, height in the lower. The key covers the size alone, so new
        // content at an unchanged size shows up only after the pixmap has been cleared.
        const std::uint64_t key = (static_cast<std::uint64_t>(tile.width()) << 32) | static_cast<std::uint32_t>(tile.height());
        if (tiling_tile_pixmap_.isNull() || tiling_tile_key_ != key) {
            tiling_tile_pixmap_ = QPixmap::fromImage(image.scaled(
                tile, Qt::IgnoreAspectRatio, zoom_ < 1.0 ? Qt::SmoothTransformation : Qt::FastTransformation));
            tiling_tile_key_ = key;
        }
        // Finds the last whole checker period at or before the exposed edge. Origin 10 and edge
        // 100 give 82; edge -20 gives -38. The pattern therefore keeps its phase whichever part is
        // repainted.
        const auto start = [](int origin, int edge) {
            const int steps = static_cast<int>(std::floor(double(edge - origin) / kCheckerPeriod));
            return origin + steps * kCheckerPeriod;
        };
        const QPoint board_start(start(aligned.left(), exposed.left()), start(aligned.top(), exposed.top()));
        // The bottom right of a QRect is its last pixel, so one is added to reach the outer edge.
        draw_checkerboard(painter, QRectF(QPointF(board_start), QPointF(exposed.bottomRight() + QPoint(1, 1))),
                          exposed);
        // Anchors the repeated pixmap to the canvas corner; otherwise the ghosts would not line up
        // with the document.
        painter.setBrushOrigin(aligned.topLeft());
        painter.fillRect(exposed, QBrush(tiling_tile_pixmap_));
    }
    painter.restore();
}

}  // namespace velmor::ui
