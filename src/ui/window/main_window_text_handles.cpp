// The handles of an open text box: resize handles and edge bands that make
// it box text of the dragged size, rotate zones outside its corners that
// turn it (Shift snaps to 15 degrees), and the move cursor Control shows.
// The widgets are direct children of the canvas with the main window as
// their event filter, kept until the edit ends.

#include "ui/window/main_window.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainterPath>
#include <QRegion>
#include <QTextEdit>
#include <QToolTip>
#include <QTransform>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/text_warp.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/drawn_cursors.h"
#include "ui/canvas/text/transformed_text_edit_overlay.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/themed_style.h"
#include "ui/text/inline_text_editor_layout.h"
#include "ui/text/inline_text_editor_properties.h"
#include "ui/text/inline_text_preview.h"
#include "ui/text/text_box_handles.h"
#include "ui/text/text_layer_metadata.h"
#include "ui/window/text_editor_overlay_routing.h"

namespace velmor::ui {

namespace {

// Tool tip of the bottom right handle while lines are hidden; it is translated where it is used.
constexpr char kOverflowMessage[] = "Some text does not fit. Drag to enlarge the box.";

// One resize widget: the object name it is found by, the side or corner word that text_box_resized
// receives, and its cursor.
struct HandleRow {
    const char* name;
    const char* corner;
    Qt::CursorShape cursor;
};

// In the order of the layout's handle centres.
constexpr HandleRow kHandles[] = {
    {"textBoxResizeHandleTopLeft", "topLeft", Qt::SizeFDiagCursor},
    {"textBoxResizeHandleTopRight", "topRight", Qt::SizeBDiagCursor},
    {"textBoxResizeHandleBottomLeft", "bottomLeft", Qt::SizeBDiagCursor},
    {"textBoxResizeHandleBottomRight", "bottomRight", Qt::SizeFDiagCursor},
    {"textBoxResizeHandleTop", "top", Qt::SizeVerCursor},
    {"textBoxResizeHandleBottom", "bottom", Qt::SizeVerCursor},
    {"textBoxResizeHandleLeft", "left", Qt::SizeHorCursor},
    {"textBoxResizeHandleRight", "right", Qt::SizeHorCursor},
};

// Must keep the order of the layout's bands, which are read by the same index. The side words
// equal those of the side handles, so a band drags just as its handle does.
constexpr HandleRow kBands[] = {
    {"textBoxResizeBandTop", "top", Qt::SizeVerCursor},
    {"textBoxResizeBandBottom", "bottom", Qt::SizeVerCursor},
    {"textBoxResizeBandLeft", "left", Qt::SizeHorCursor},
    {"textBoxResizeBandRight", "right", Qt::SizeHorCursor},
};

// The order matches the layout's corners and the directions below; all three are read with one
// index.
constexpr const char* kZoneNames[] = {"textBoxRotateZoneTopLeft", "textBoxRotateZoneTopRight",
                                      "textBoxRotateZoneBottomLeft", "textBoxRotateZoneBottomRight"};
// Degrees with y pointing down: 225 points up and left, which suits the top left corner, and 45
// points down and right.
constexpr double kZoneDirections[] = {225.0, 315.0, 135.0, 45.0};

[[nodiscard]] double degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

// Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3, and drags in opposite directions
// behave alike.
[[nodiscard]] int nearest(double value) { return static_cast<int>(std::lround(value)); }

[[nodiscard]] QPoint rounded(QPointF point) { return {nearest(point.x()), nearest(point.y())}; }

[[nodiscard]] QWidget* canvas_child(CanvasWidget& canvas, const char* name) {
    return canvas.findChild<QWidget*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
}

// Also returns a finished editor; callers that must not touch one check editor_finished
// themselves.
[[nodiscard]] QTextEdit* canvas_editor(CanvasWidget* canvas) {
    return canvas == nullptr ? nullptr : canvas->findChild<QTextEdit*>(QStringLiteral("inlineTextEditor"));
}

[[nodiscard]] bool editor_finished(const QObject& editor) {
    return text_editor_bool(editor, "velmor.textEditorFinished");
}

// A plain see-through band or zone with its cursor. The window's filter on
// the application already sees its events.
[[nodiscard]] QWidget* plain_handle_widget(CanvasWidget& canvas, const char* name, const QCursor& cursor) {
    // Widgets are reused by name, so repeated updates add none. The cursor is set only when the
    // widget is created.
    if (QWidget* existing = canvas_child(canvas, name)) {
        return existing;
    }
    auto* widget = new QWidget(&canvas);
    widget->setObjectName(QLatin1String(name));
    widget->setCursor(cursor);
    // A press on the widget must not take the keyboard focus from the editor.
    widget->setFocusPolicy(Qt::NoFocus);
    set_themed_style(*widget,
                     QStringLiteral("#%1 { background: transparent; border: none; }").arg(QLatin1String(name)));
    return widget;
}

}  // namespace

// Only horizontal box text can be turned here, without an area, a path, a type mask or an
// effective warp.
bool MainWindow::text_editor_box_rotatable(const QTextEdit& editor) const {
    if (!text_editor_flow_is_box(editor) || text_editor_area(editor) || text_editor_path(editor) ||
        text_editor_is_vertical(editor) || text_editor_bool(editor, "velmor.typeMask") || editor_finished(editor)) {
        return false;
    }
    const QVariant id = editor.property("velmor.editingLayerId");
    // Text without a layer id has no layer whose warp or transform could forbid turning. An id
    // whose layer is not found, however, answers false below.
    if (!id.isValid() || !has_active_document()) {
        return true;
    }
    const Layer* layer = document().find_layer(id.toULongLong());
    if (layer == nullptr) {
        return false;
    }
    if (const std::optional<TextWarp> warp = text_warp_from_layer(*layer); warp && !text_warp_is_identity(*warp)) {
        return false;
    }
    if (text_editor_bool(editor, "velmor.usesPsdTextFrame")) {
        const auto it = layer->metadata().find("velmor.psd.text.transform");
        if (it != layer->metadata().end()) {
            if (const std::optional<LayerAffineTransform> m = parse_layer_affine_transform(it->second)) {
                // Both diagonal elements must be 1 within 1e-6. A scale of 2 fails, and so does a
                // turn of 30 degrees, whose diagonal is about 0.866. A missing or unreadable
                // transform does not forbid turning.
                return std::abs((*m)[0] - 1) <= 1e-6 && std::abs((*m)[3] - 1) <= 1e-6;
            }
        }
    }
    return true;
}

// Places every handle from the editor's current geometry. Bands come first and collect the region
// that the rotate zones must leave free, then come the zones, and last the handles, which are thus
// raised above both.
void MainWindow::update_text_editor_handles(QTextEdit* editor) {
    CanvasWidget* canvas = active_canvas_;
    // A hidden editor (a command's batch edit) shows no handles.
    if (editor == nullptr || canvas == nullptr || editor->isHidden()) {
        return;
    }
    // Runs before velmor.textHiddenLines is read for the overflow marker further down.
    refresh_text_editor_hidden_lines(editor);
    const bool rotatable = text_editor_box_rotatable(*editor);
    // Stored before the overlay check, because text_box_rotate_zone_at needs the answer with the
    // overlay active too.
    editor->setProperty("velmor.textBoxRotateZones", rotatable);
    if (text_editor_bool(*editor, "velmor.transformedPreviewOverlayActive")) {
        remove_text_editor_handles();
        return;
    }
    const QRect box = editor->geometry();
    const TextBoxHandleLayout layout = text_box_handle_layout(box);
    // Name of the handle or band being dragged, set at the press and removed at the release.
    const QString active = text_editor_string(*editor, "velmor.activeTextResizeHandleName");
    QRegion handle_region;
    for (std::size_t i = 0; i < std::size(kBands); ++i) {
        const HandleRow& row = kBands[i];
        QWidget* band = plain_handle_widget(*canvas, row.name, QCursor(row.cursor));
        band->setProperty("velmor.textResizeHandle", true);
        band->setProperty("velmor.textResizeBand", true);
        band->setProperty("velmor.textResizeCorner", QLatin1String(row.corner));
        const QRect rect = layout.bands[i];
        // A small box has no room for bands. The dragged one stays, so that shrinking the box in
        // mid-drag does not hide the widget that grabbed the mouse.
        if ((active == QLatin1String(row.name) || !layout.small) && !rect.isEmpty()) {
            band->setGeometry(rect);
            canvas->clip_child_to_view(band);
            band->show();
            band->raise();
            handle_region += rect;
        } else {
            band->hide();
        }
    }
    // QRect takes both corners as inclusive, so the side is twice the reach plus one: reach 4
    // gives 9 pixels, 12 gives 25 and 29 gives 59, each centred on the point.
    const auto square = [](QPoint p, int reach) { return QRect(p - QPoint(reach, reach), p + QPoint(reach, reach)); };
    for (std::size_t i = 0; i < layout.handle_centres.size(); ++i) {
        // The first four centres are the corners, which even a small box keeps. A reach of 12 is
        // the 4 of the drawn square plus the 8 pixel margin in text_editor_resize_handle_at, so
        // the zones leave the whole grab area free.
        if (i < 4 || !layout.small) {
            handle_region += square(layout.handle_centres[i], 12);
        }
    }
    for (std::size_t i = 0; i < std::size(kZoneNames); ++i) {
        QWidget* existing = canvas_child(*canvas, kZoneNames[i]);
        // Zones are created only once a box can be turned; until then there may be nothing to
        // hide.
        if (!rotatable) {
            if (existing != nullptr) {
                existing->hide();
            }
            continue;
        }
        QWidget* zone = plain_handle_widget(*canvas, kZoneNames[i], corner_rotate_cursor(kZoneDirections[i]));
        zone->setProperty("velmor.textRotateZone", true);
        const QRect rect = square(layout.corners[i], 29);
        // The three quarters of a circle around the corner that lie outside
        // the box, without the handle squares.
        QRegion shape = QRegion(rect, QRegion::Ellipse).subtracted(QRegion(box)).subtracted(handle_region);
        // Shapes of a widget are in its own coordinates. For a corner at (100, 100) the square
        // starts at (71, 71), and this moves that point to (0, 0).
        shape.translate(-rect.topLeft());
        zone->setGeometry(rect);
        canvas->clip_child_to_view(zone, shape);
        zone->show();
        zone->raise();
    }
    const bool hidden_lines = text_editor_bool(*editor, "velmor.textHiddenLines");
    const QString message = QCoreApplication::translate("velmor::ui::MainWindow", kOverflowMessage);
    for (std::size_t i = 0; i < std::size(kHandles); ++i) {
        const HandleRow& row = kHandles[i];
        QWidget* handle = canvas_child(*canvas, row.name);
        if (handle == nullptr) {
            handle = new TextBoxResizeHandle(canvas);
            handle->setObjectName(QLatin1String(row.name));
            handle->setProperty("velmor.textResizeHandle", true);
            handle->setProperty("velmor.textResizeCorner", QLatin1String(row.corner));
            handle->setCursor(row.cursor);
            handle->setFocusPolicy(Qt::NoFocus);
            // Lets the style sheet draw the background and border of a QWidget subclass.
            handle->setAttribute(Qt::WA_StyledBackground);
            handle->setMouseTracking(true);
            set_themed_style(*handle, QStringLiteral("#%1 { background: @resize_handle_bg; border: 1px solid "
                                                     "@resize_handle_border; border-radius: 1px; }")
                                          .arg(QLatin1String(row.name)));
        }
        // In a small box the side handles give way to the corners, again except for the one being
        // dragged.
        if (i >= 4 && layout.small && active != QLatin1String(row.name)) {
            handle->hide();
            continue;
        }
        handle->setGeometry(square(layout.handle_centres[i], 4));
        canvas->clip_child_to_view(handle);
        // Index 3 is the bottom right handle, the only one to carry the overflow marker.
        const bool marker = i == 3 && hidden_lines;
        // Changing a dynamic property repaints nothing by itself, so update() is called, but only
        // when the marker really changes.
        if (handle->property("velmor.textOverflowMarker").toBool() != marker) {
            handle->setProperty("velmor.textOverflowMarker", marker);
            handle->update();
        }
        // An empty text removes the tip once all lines fit again.
        handle->setToolTip(marker ? message : QString());
        handle->show();
        handle->raise();
    }
}

// Picks the resize widget for a point in canvas coordinates. Handles win over bands, and among
// handles whose margins overlap the one with the nearest centre wins. Points outside the visible
// view find nothing.
QWidget* MainWindow::text_editor_resize_handle_at(QPoint canvas_point) const {
    CanvasWidget* canvas = active_canvas_;
    if (canvas == nullptr || !canvas->view_content_rect().contains(QPointF(canvas_point))) {
        return nullptr;
    }
    QWidget* nearest_handle = nullptr;
    qint64 nearest_distance = 0;
    QWidget* band = nullptr;
    for (QWidget* child : canvas->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!child->isVisible() || !text_editor_bool(*child, "velmor.textResizeHandle")) {
            continue;
        }
        const QRect rect = child->geometry();
        if (text_editor_bool(*child, "velmor.textResizeBand")) {
            // The first band that holds the point is kept, but the search goes on, since a handle
            // may still win.
            if (band == nullptr && rect.contains(canvas_point)) {
                band = child;
            }
            continue;
        }
        // The 9 pixel square can be grabbed within 25 by 25 pixels.
        if (!rect.adjusted(-8, -8, 8, 8).contains(canvas_point)) {
            continue;
        }
        const QPoint d = rect.center() - canvas_point;
        // Squared distances are enough for comparing, and 64 bits keep the products from
        // overflowing. On a tie the handle found first stays.
        const qint64 distance = static_cast<qint64>(d.x()) * d.x() + static_cast<qint64>(d.y()) * d.y();
        if (nearest_handle == nullptr || distance < nearest_distance) {
            nearest_handle = child;
            nearest_distance = distance;
        }
    }
    return nearest_handle != nullptr ? nearest_handle : band;
}

// Runs a resize drag from press to release. The start values are kept as properties on the handle
// or band, and each move is computed from them and not from the last box, so rounding errors do
// not add up. True means the event is used up.
bool MainWindow::handle_text_editor_resize_event(QWidget* widget, QTextEdit* editor, QEvent* event) {
    CanvasWidget* canvas = active_canvas_;
    if (widget == nullptr || editor == nullptr || canvas == nullptr || editor_finished(*editor)) {
        return false;
    }
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress) {
        const auto& press = *static_cast<QMouseEvent*>(event);
        if (press.button() != Qt::LeftButton) {
            return false;
        }
        QToolTip::hideText();
        // Global coordinates, because the handle moves with the box during the drag and its local
        // coordinates shift with it.
        widget->setProperty("velmor.dragStartGlobal", rounded(press.globalPosition()));
        widget->setProperty("velmor.dragStartX", text_editor_document_x(*editor));
        widget->setProperty("velmor.dragStartY", text_editor_document_y(*editor));
        widget->setProperty("velmor.dragStartWidth", text_editor_box_width(*editor));
        widget->setProperty("velmor.dragStartHeight", text_editor_box_height(*editor));
        // Keeps this handle visible in update_text_editor_handles and lets
        // route_text_box_handle_event send it moves and releases that reach the canvas.
        editor->setProperty("velmor.activeTextResizeHandleName", widget->objectName());
        widget->grabMouse();
        return true;
    }
    if (type == QEvent::MouseMove) {
        const auto& move = *static_cast<QMouseEvent*>(event);
        const QVariant start_global = widget->property("velmor.dragStartGlobal");
        // A valid start position is what marks a running drag, so a move without a press here is
        // ignored.
        if (!move.buttons().testFlag(Qt::LeftButton) || !start_global.isValid()) {
            return false;
        }
        // A deferred move counts as handled; the release flushes it.
        if (defer_widget_drag_move(*widget, move)) {
            return true;
        }
        // The lower limit keeps the divisions below from dividing by zero.
        const double z = std::max(canvas->zoom(), 1e-4);
        const QPoint g = rounded(move.globalPosition());
        const QPoint start = start_global.toPoint();
        // Screen pixels become document pixels: at zoom 2, a drag of 30 pixels changes the box by
        // 15.
        const int dx = nearest((g.x() - start.x()) / z);
        const int dy = nearest((g.y() - start.y()) / z);
        const QRect from(widget->property("velmor.dragStartX").toInt(), widget->property("velmor.dragStartY").toInt(),
                         widget->property("velmor.dragStartWidth").toInt(),
                         widget->property("velmor.dragStartHeight").toInt());
        const QRect box = text_box_resized(widget->property("velmor.textResizeCorner").toString(), from, dx, dy);
        mark_text_editor_changed(editor);
        // Resizing point text makes it box text.
        editor->setProperty("velmor.documentTextFlow", QStringLiteral("box"));
        // These values belong to the text before the drag and are dropped, so that the relayout
        // does not use them for the new box.
        for (const char* name :
             {"velmor.sourceVisibleAnchor", "velmor.sourceVisibleSize", "velmor.sourceInkOffset",
              "velmor.sourceFirstBaseline", "velmor.textRenderLocalRect", "velmor.textVisibleLocalRect"}) {
            clear_text_editor_property(*editor, name);
        }
        const QVariant edited = editor->property("velmor.editingLayerId");
        const Layer* layer =
            edited.isValid() && has_active_document() ? document().find_layer(edited.toULongLong()) : nullptr;
        // A transform of the text or its layer is replaced by a plain move to the new top left
        // corner; otherwise it would go on placing the text by the old box.
        if (text_editor_transform_override(*editor) || (layer != nullptr && velmor_text_transform_for_layer(*layer))) {
            set_text_editor_transform_override(
                *editor, {1.0, 0.0, 0.0, 1.0, static_cast<double>(box.x()), static_cast<double>(box.y())});
        } else {
            clear_text_editor_property(*editor, "velmor.textTransformOverride");
        }
        // The new box must be stored before the relayout below, which works on the editor's
        // properties.
        editor->setProperty("velmor.documentTextX", box.x());
        editor->setProperty("velmor.documentTextY", box.y());
        editor->setProperty("velmor.documentTextWidth", box.width());
        editor->setProperty("velmor.documentTextHeight", box.height());
        relayout_text_editor(editor, false);
        schedule_text_editor_preview(editor);
        return true;
    }
    if (type == QEvent::MouseButtonRelease) {
        // Flushed while the start position is still set, because a move without one is ignored and
        // the last step of the drag would be lost.
        flush_widget_drag_move();
        // An invalid QVariant removes the property, which ends the drag for the check in the move
        // branch.
        widget->setProperty("velmor.dragStartGlobal", QVariant());
        editor->setProperty("velmor.activeTextResizeHandleName", QVariant());
        widget->releaseMouse();
        return true;
    }
    return false;
}

// Answers with the direction in degrees that the rotate cursor should show, or with nothing when
// the point lies in no zone.
std::optional<double> MainWindow::text_box_rotate_zone_at(const QTextEdit& editor, QPointF canvas_point) const {
    CanvasWidget* canvas = active_canvas_;
    if (canvas == nullptr || !text_editor_bool(editor, "velmor.textBoxRotateZones")) {
        return std::nullopt;
    }
    // The transformed overlay keeps zones of its own; none stand on the canvas then.
    if (text_editor_bool(editor, "velmor.transformedPreviewOverlayActive")) {
        const TransformedTextEditOverlay* overlay = transformed_text_edit_overlay_for_canvas(canvas);
        // The overlay must be visible and belong to this very editor. The point is moved into the
        // overlay's coordinates before it is asked.
        if (overlay == nullptr || overlay->tracked_editor() != &editor || !overlay->isVisible() ||
            !canvas->view_content_rect().contains(canvas_point)) {
            return std::nullopt;
        }
        return overlay->rotate_corner_direction_at(canvas_point - QPointF(overlay->pos()));
    }
    const QPoint point = rounded(canvas_point);
    // Resizing wins wherever the two grab areas meet.
    if (text_editor_resize_handle_at(point) != nullptr) {
        return std::nullopt;
    }
    for (QWidget* child : canvas->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!child->isVisible() || !text_editor_bool(*child, "velmor.textRotateZone") ||
            !child->geometry().contains(point)) {
            continue;
        }
        const QRegion mask = child->mask();
        // The geometry is the full square around the corner; the mask cuts it to the part that
        // counts. An empty mask means that none is set, so the whole square counts.
        if (!mask.isEmpty() && !mask.contains(point - child->pos())) {
            continue;
        }
        const QRect box = editor.geometry();
        const QPointF centre(box.x() + box.width() * 0.5, box.y() + box.height() * 0.5);
        // Direction from the box centre to the pointer. With the centre at (100, 100) and the
        // pointer at (160, 40) it is -45, the same as 315, the top right direction.
        return degrees(std::atan2(canvas_point.y() - centre.y(), canvas_point.x() - centre.x()));
    }
    return std::nullopt;
}

// Starts, follows and ends a turn. A press in a zone fills text_box_rotate_drag_ and lets the
// canvas grab the mouse; while that state is set, the mouse events handled here belong to the
// drag. The editor may be null.
bool MainWindow::handle_text_box_rotate_event(QTextEdit* editor, QEvent* event) {
    CanvasWidget* canvas = active_canvas_;
    const QEvent::Type type = event->type();
    if (canvas == nullptr || (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
                              type != QEvent::MouseButtonDblClick && type != QEvent::MouseMove)) {
        return false;
    }
    const auto& mouse = *static_cast<QMouseEvent*>(event);
    if (text_box_rotate_drag_) {
        QTextEdit* dragged = text_box_rotate_drag_->editor;
        // The drag is dropped when its editor is gone, replaced or finished. Only a release is
        // used up then; other events go on to their normal handling.
        if (dragged == nullptr || dragged != editor || editor_finished(*dragged)) {
            text_box_rotate_drag_.reset();
            canvas->releaseMouse();
            return type == QEvent::MouseButtonRelease;
        }
        if (type == QEvent::MouseMove) {
            if (!defer_widget_drag_move(*canvas, mouse)) {
                apply_text_box_rotate_drag(mouse.globalPosition(), mouse.modifiers());
            }
        } else if (type == QEvent::MouseButtonRelease && mouse.button() == Qt::LeftButton) {
            flush_widget_drag_move();
            // Checked again because flushing a pending move may have ended the drag.
            if (text_box_rotate_drag_) {
                // Applied once more at the release point, so the final angle fits the pointer and
                // the Shift key at that moment.
                apply_text_box_rotate_drag(mouse.globalPosition(), mouse.modifiers());
                const bool changed = text_box_rotate_drag_->changed;
                text_box_rotate_drag_.reset();
                canvas->releaseMouse();
                // A click without a turn changed nothing and needs no new preview.
                if (changed) {
                    update_text_editor_preview(editor);
                }
            }
        }
        return true;
    }
    if (type != QEvent::MouseButtonPress || mouse.button() != Qt::LeftButton || editor == nullptr ||
        editor_finished(*editor)) {
        return false;
    }
    // The event may come from the canvas or one of its children, whose local coordinates differ,
    // so the global position is mapped.
    const QPointF at = canvas->mapFromGlobal(rounded(mouse.globalPosition()));
    const std::optional<double> zone = text_box_rotate_zone_at(*editor, at);
    if (!zone) {
        return false;
    }
    QToolTip::hideText();
    // Elements in the order m11, m12, m21, m22, dx, dy. By default the text is unturned at its
    // document position.
    LayerAffineTransform start{1.0,
                               0.0,
                               0.0,
                               1.0,
                               static_cast<double>(text_editor_document_x(*editor)),
                               static_cast<double>(text_editor_document_y(*editor))};
    // An override, such as an earlier turn in this edit, comes before the transform of the editor
    // or layer, which is asked for only while the overlay shows it.
    if (const std::optional<LayerAffineTransform> override_transform = text_editor_transform_override(*editor)) {
        start = *override_transform;
    } else if (text_editor_bool(*editor, "velmor.transformedPreviewOverlayActive")) {
        const QVariant edited = editor->property("velmor.editingLayerId");
        const Layer* layer =
            edited.isValid() && has_active_document() ? document().find_layer(edited.toULongLong()) : nullptr;
        if (const std::optional<QTransform> t =
                layer != nullptr ? text_transform_for_editor_or_layer(*editor, layer) : std::nullopt) {
            start = {t->m11(), t->m12(), t->m21(), t->m22(), t->dx(), t->dy()};
        }
    }
    const double w = std::max(kTextBoxMinimumSide, text_editor_box_width(*editor));
    const double h = std::max(kTextBoxMinimumSide, text_editor_box_height(*editor));
    // Sends the middle of the box through the start transform. An unturned box of 200 by 100 at
    // (10, 20) has its centre at (110, 70).
    const QPointF centre(start[0] * w / 2 + start[2] * h / 2 + start[4],
                         start[1] * w / 2 + start[3] * h / 2 + start[5]);
    // Angles are measured in document coordinates, so the zoom does not affect them.
    const QPointF pointer = canvas->document_position_f(at);
    TextBoxRotateDrag drag;
    drag.editor = editor;
    drag.start = start;
    drag.centre = centre;
    drag.start_angle = degrees(std::atan2(pointer.y() - centre.y(), pointer.x() - centre.x()));
    // The turn the text already has, read from its first axis: (0.866, 0.5) gives 30 degrees. The
    // snapping needs it beside the pointer's start angle.
    drag.base_angle = degrees(std::atan2(start[1], start[0]));
    text_box_rotate_drag_ = drag;
    editor->setFocus(Qt::MouseFocusReason);
    // The grab keeps the moves coming and the rotate cursor showing after the pointer leaves the
    // small zone.
    canvas->grabMouse(corner_rotate_cursor(*zone));
    return true;
}

// Turns the text to the pointer's angle. Each call starts from the transform saved at the press,
// so repeated moves do not pile up errors.
void MainWindow::apply_text_box_rotate_drag(QPointF global_position, Qt::KeyboardModifiers modifiers) {
    CanvasWidget* canvas = active_canvas_;
    if (canvas == nullptr || !text_box_rotate_drag_ || text_box_rotate_drag_->editor == nullptr ||
        editor_finished(*text_box_rotate_drag_->editor)) {
        return;
    }
    TextBoxRotateDrag& drag = *text_box_rotate_drag_;
    QTextEdit* editor = drag.editor;
    const QPointF pointer = canvas->document_position_f(canvas->mapFromGlobal(rounded(global_position)));
    const QPointF d = pointer - drag.centre;
    // At the very centre the pointer has no direction, so the last angle stays.
    if (std::hypot(d.x(), d.y()) < 1e-6) {
        return;
    }
    const double delta = text_box_rotate_delta(degrees(std::atan2(d.y(), d.x())), drag.start_angle, drag.base_angle,
                                               modifiers.testFlag(Qt::ShiftModifier));
    // Until the first real turn the editor is not marked changed, so a press without movement
    // leaves the text as it was. Once changed, a delta of zero is applied too, which lets the user
    // turn back to the start.
    if (!drag.changed) {
        if (std::abs(delta) < 1e-6) {
            return;
        }
        drag.changed = true;
        mark_text_editor_changed(editor);
        // From here on a baked preview layer shows the turned text.
        editor->setProperty("velmor.usesPsdTextFrame", false);
        editor->setProperty("velmor.sourceRasterPreview", false);
        editor->setProperty("velmor.forceBakedPreview", true);
        editor->setProperty("velmor.textPreviewEnabled", true);
        editor->setProperty("velmor.previewPaintsText", true);
    }
    const LayerAffineTransform& s = drag.start;
    // QTransform products work from left to right: the start transform, the centre moved to the
    // origin, the turn, and the centre moved back. Without the two moves the text would swing
    // around the document's origin.
    const QTransform turned = QTransform(s[0], s[1], s[2], s[3], s[4], s[5]) *
                              QTransform::fromTranslate(-drag.centre.x(), -drag.centre.y()) *
                              QTransform().rotate(delta) * QTransform::fromTranslate(drag.centre.x(), drag.centre.y());
    set_text_editor_transform_override(
        *editor, {turned.m11(), turned.m12(), turned.m21(), turned.m22(), turned.dx(), turned.dy()});
    update_text_editor_transform_overlay(*this, editor);
    relayout_text_editor(editor, false);
    update_text_editor_preview(editor);
}

// The cursor goes on the viewport, since that is the part of a QTextEdit under the pointer. An
// overlay that tracks this editor gets the same one.
void MainWindow::apply_text_editor_ctrl_cursor(bool pressed) {
    QTextEdit* editor = canvas_editor(active_canvas_);
    if (editor == nullptr || editor_finished(*editor)) {
        return;
    }
    const QCursor cursor(pressed ? Qt::SizeAllCursor : Qt::IBeamCursor);
    editor->viewport()->setCursor(cursor);
    if (TransformedTextEditOverlay* overlay = transformed_text_edit_overlay_for_canvas(active_canvas_);
        overlay != nullptr && overlay->tracked_editor() == editor) {
        overlay->setCursor(cursor);
    }
}

// Sorts the events seen by the window's filter, and the order matters: Control key, rotation, the
// swallowed press, the transform overlay, presses and drags on the canvas, and last the handle
// widgets themselves. True stops the event there.
bool MainWindow::route_text_box_handle_event(QObject* watched, QEvent* event) {
    CanvasWidget* canvas = active_canvas_;
    if (canvas == nullptr || !watched->isWidgetType()) {
        return false;
    }
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && canvas->tool() == CanvasTool::Type) {
        const auto& key = *static_cast<QKeyEvent*>(event);
        // Auto-repeat is skipped, as holding the key changes nothing more. Key events are always
        // passed on, so the editor still gets its shortcuts.
        if (key.key() == Qt::Key_Control && !key.isAutoRepeat()) {
            apply_text_editor_ctrl_cursor(type == QEvent::KeyPress);
        }
        return false;
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick &&
        type != QEvent::MouseMove) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    QTextEdit* editor = canvas_editor(canvas);
    if (widget == canvas || canvas->isAncestorOf(widget)) {
        // Called without an editor too while a drag is set, so that the drag can be dropped and
        // the mouse released.
        if ((editor != nullptr || text_box_rotate_drag_) && handle_text_box_rotate_event(editor, event)) {
            return true;
        }
    }
    // After an edit ended by a press on the canvas: its release or the next press goes no further.
    if (widget == canvas && property(kSwallowNextCanvasPress).toBool()) {
        // A release or double click uses up the flag and goes on below; moves leave it set.
        if (type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick) {
            setProperty(kSwallowNextCanvasPress, false);
        } else if (type == QEvent::MouseButtonPress) {
            setProperty(kSwallowNextCanvasPress, false);
            // Only a left press is stopped. Another button clears the flag but is handled as
            // usual.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                return true;
            }
        }
    }
    // The overlay's own events come here too, so that its drags scroll the canvas at its edges.
    if ((widget == canvas || widget->objectName() == QLatin1String("transformedTextEditOverlay")) &&
        editor != nullptr && !editor_finished(*editor) &&
        handle_text_editor_transform_overlay_event(*this, editor, event)) {
        return true;
    }
    if (widget == canvas && editor != nullptr && !editor_finished(*editor)) {
        const auto& mouse = *static_cast<QMouseEvent*>(event);
        if (type == QEvent::MouseButtonPress && mouse.button() == Qt::LeftButton) {
            // The event is the canvas's own here, so its position is already in canvas
            // coordinates. Presses in the margin around a handle land on the canvas and are passed
            // to that handle.
            if (QWidget* handle = text_editor_resize_handle_at(mouse.position().toPoint())) {
                return handle_text_editor_resize_event(handle, editor, event);
            }
            // A press that misses every handle ends the edit and starts nothing else.
            return commit_active_text_editor();
        }
        if (type == QEvent::MouseButtonRelease || type == QEvent::MouseMove) {
            // The rest of a drag may reach the canvas instead of the handle; the stored name leads
            // back to it.
            const QString active = text_editor_string(*editor, "velmor.activeTextResizeHandleName");
            QWidget* handle = active.isEmpty() ? nullptr : canvas_child(*canvas, active.toLatin1().constData());
            if (handle != nullptr && text_editor_bool(*handle, "velmor.textResizeHandle")) {
                return handle_text_editor_resize_event(handle, editor, event);
            }
        }
    }
    // Events that land on a handle or band itself. A missing or finished editor makes the resize
    // method answer false.
    if (text_editor_bool(*widget, "velmor.textResizeHandle")) {
        return handle_text_editor_resize_event(widget, editor, event);
    }
    return false;
}

}  // namespace velmor::ui
