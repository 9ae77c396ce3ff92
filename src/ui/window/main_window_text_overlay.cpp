// When the transformed overlay shows an inline text edit, and the mouse
// events the window's filter hands to it or to the plain editor's viewport.

#include "ui/window/text_editor_overlay_routing.h"

#include <QMouseEvent>
#include <QPointer>
#include <QPointingDevice>
#include <QTextCursor>
#include <QTextEdit>
#include <QTransform>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/text/transformed_text_edit_overlay.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/text/inline_text_editor_geometry.h"
#include "ui/text/inline_text_editor_layout.h"
#include "ui/text/inline_text_editor_properties.h"
#include "ui/text/text_layer_metadata.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// Rounds to the nearest pixel instead of cutting off the fraction: 2.6 becomes 3, and halves go
// away from zero, so -2.5 becomes -3.
[[nodiscard]] QPoint rounded(QPointF point) {
    return {static_cast<int>(std::lround(point.x())), static_cast<int>(std::lround(point.y()))};
}

// A property that is unset or does not convert to a number gives no id, since ok stays false. A
// stored 0 still counts as an id.
[[nodiscard]] std::optional<std::uint64_t> layer_id_of(const QObject& editor, const char* name) {
    const QVariant value = editor.property(name);
    bool ok = false;
    const qulonglong id = value.isValid() ? value.toULongLong(&ok) : 0;
    return ok ? std::optional<std::uint64_t>(id) : std::nullopt;
}

[[nodiscard]] bool finished(const QObject& editor) { return text_editor_bool(editor, "velmor.textEditorFinished"); }

// Looks only at the scale, rotation and shear terms. A move by (40, 10) passes, while a quarter
// turn fails because m11 is 0. The tolerance absorbs rounding in computed matrices.
[[nodiscard]] bool linear_identity(const QTransform& t) {
    return std::abs(t.m11() - 1) <= 1e-6 && std::abs(t.m12()) <= 1e-6 && std::abs(t.m21()) <= 1e-6 &&
           std::abs(t.m22() - 1) <= 1e-6;
}

// The first four values are the linear part in QTransform's order, and the last two are the
// translation.
[[nodiscard]] QTransform qtransform_of(const LayerAffineTransform& m) { return {m[0], m[1], m[2], m[3], m[4], m[5]}; }

}  // namespace

// Decides afresh on each call whether the editor is shown by the overlay or as a plain widget, so
// it can be called again after the view, the layer or the override changes.
void update_text_editor_transform_overlay(MainWindow& window, QTextEdit* editor) {
    CanvasWidget* canvas = window.active_canvas();
    if (editor == nullptr) {
        window.remove_text_editor_transform_overlay(nullptr);
        return;
    }
    const bool contour = text_editor_has_contour(*editor);
    const bool turned = canvas != nullptr && !canvas->view_axis_aligned();
    const std::optional<LayerAffineTransform> override_transform = text_editor_transform_override(*editor);
    const bool override_turns = override_transform && !linear_identity(qtransform_of(*override_transform));
    std::optional<std::uint64_t> layer_id = layer_id_of(*editor, "velmor.editingLayerId");
    // The provisional layer stands in only when contour text, a turned view or a turning override
    // may need the overlay. Otherwise the id stays empty, no layer is found and the overlay is
    // removed.
    if (!layer_id && (contour || turned || override_turns)) {
        layer_id = layer_id_of(*editor, "velmor.provisionalTextLayerId");
    }
    // Set ahead of the canvas check, so the property is up to date even when there is no canvas.
    editor->setProperty("velmor.textBoxRotateZones", window.text_editor_box_rotatable(*editor));
    if (canvas == nullptr) {
        return;
    }
    // Read before the property is changed further down. It tells the removal whether plain handles
    // must return, and the last step whether the overlay has only just taken over.
    const bool was_active = text_editor_bool(*editor, "velmor.transformedPreviewOverlayActive");
    const auto remove = [&window, editor, was_active] {
        window.remove_text_editor_transform_overlay(editor);
        // The plain editor's handles come back with the upright edit.
        if (was_active && !finished(*editor)) {
            window.update_text_editor_handles(editor);
        }
    };
    const Layer* layer =
        layer_id && canvas->document() != nullptr ? canvas->document()->find_layer(*layer_id) : nullptr;
    // A hidden editor (a command's batch edit) is shown by nothing, as it has no handles.
    if (finished(*editor) || editor->isHidden() || !text_editor_bool(*editor, "velmor.previewPaintsText") ||
        text_editor_bool(*editor, "velmor.usesPsdTextFrame") || layer == nullptr) {
        remove();
        return;
    }
    QTransform transform;
    // The editor's override comes first, then the layer's own transform. Text with neither gets a
    // plain translation to its document position, and only if a contour or turned view needs the
    // overlay.
    if (override_transform) {
        transform = qtransform_of(*override_transform);
    } else if (const std::optional<LayerAffineTransform> canonical =
                   canonical_text_affine_transform_for_layer(*layer)) {
        transform = qtransform_of(*canonical);
    } else if (contour || turned) {
        transform = QTransform::fromTranslate(text_editor_real(*editor, "velmor.documentTextX").value_or(0.0),
                                              text_editor_real(*editor, "velmor.documentTextY").value_or(0.0));
    } else {
        remove();
        return;
    }
    // Translation alone never calls for the overlay.
    if (!contour && linear_identity(transform) && std::abs(transform.m13()) <= 1e-6 &&
        std::abs(transform.m23()) <= 1e-6 && !turned) {
        // An override that only moves plain text by (30, 12) in an upright view ends here; the
        // same override on contour text or in a turned view goes on.
        remove();
        return;
    }
    // An overlay already on the canvas is used again, so repeated updates do not pile up new ones.
    TransformedTextEditOverlay* overlay = transformed_text_edit_overlay_for_canvas(canvas);
    if (overlay == nullptr) {
        overlay = new TransformedTextEditOverlay(*canvas);
    }
    // While this is true, handle_text_editor_viewport_mouse_event stands aside and
    // extend_text_entry_selection asks the overlay for positions.
    editor->setProperty("velmor.transformedPreviewOverlayActive", true);
    QPointer<MainWindow> guarded(&window);
    // This runs on every update, even when the overlay was already active, so that it gets the
    // current transform. The callback holds a guarded pointer and does nothing once the window is
    // gone.
    overlay->configure(editor, transform, [guarded](QTextEdit* changed) {
        if (guarded != nullptr) {
            guarded->mark_text_editor_changed(changed);
            guarded->relayout_text_editor(changed, false);
            guarded->schedule_text_editor_preview(changed);
        }
    });
    // Done only on the switch from the plain editor: its handles go, and its viewport is repainted
    // for the new state.
    if (!was_active) {
        window.remove_text_editor_handles();
        editor->viewport()->update();
    }
}

// Returns whether the overlay consumed the event. False covers other event types, a hidden overlay
// and one that tracks a different editor.
bool handle_text_editor_transform_overlay_event(MainWindow& window, QTextEdit* editor, QEvent* event) {
    CanvasWidget* canvas = window.active_canvas();
    const QEvent::Type type = event->type();
    if (canvas == nullptr || editor == nullptr ||
        (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
         type != QEvent::MouseButtonDblClick && type != QEvent::MouseMove)) {
        return false;
    }
    TransformedTextEditOverlay* overlay = transformed_text_edit_overlay_for_canvas(canvas);
    if (overlay == nullptr || overlay->tracked_editor() != editor || !overlay->isVisible()) {
        return false;
    }
    auto& mouse = *static_cast<QMouseEvent*>(event);
    // During a drag, a move that can be deferred is accepted and goes no further here. A release
    // first flushes the waiting move, so the drag gets its last position before it ends.
    if (overlay->drag_active()) {
        if (type == QEvent::MouseButtonRelease) {
            flush_widget_drag_move();
        } else if (type == QEvent::MouseMove && mouse.buttons() != Qt::NoButton &&
                   defer_widget_drag_move(*canvas, mouse)) {
            event->accept();
            return true;
        }
    }
    // The event's local position belongs to the widget that received it, so the global position is
    // mapped into the canvas instead.
    const QPointF at(canvas->mapFromGlobal(rounded(mouse.globalPosition())));
    const bool consumed = overlay->handle_canvas_mouse_event(&mouse, at);

    // Checked after the overlay has handled the move, so selecting() reflects this event. Other
    // overlay drags do not start edge scrolling from here.
    if (type == QEvent::MouseMove && mouse.buttons().testFlag(Qt::LeftButton) && overlay->selecting()) {
        QPointer<CanvasWidget> guarded_canvas(canvas);
        QPointer<QTextEdit> guarded_editor(editor);
        canvas->track_external_drag_edge_scroll(
            mouse.globalPosition(), DragEdgeScrollReach::Unlimited, [guarded_canvas, guarded_editor](QPointF global) {
                if (guarded_canvas == nullptr || guarded_editor == nullptr) {
                    return false;
                }
                // The overlay is looked up again at each step, because it may have been removed or
                // given another editor since the drag began.
                TransformedTextEditOverlay* tracking = transformed_text_edit_overlay_for_canvas(guarded_canvas);
                if (tracking == nullptr || tracking->tracked_editor() != guarded_editor || !tracking->selecting()) {
                    return false;
                }
                // Scrolling shifts the text under a pointer that may be still, so the global point
                // is mapped again and sent as a made-up move. A move has no button of its own, but
                // the left one is reported as held.
                const QPointF point(guarded_canvas->mapFromGlobal(rounded(global)));
                QMouseEvent step(QEvent::MouseMove, point, global, Qt::NoButton, Qt::LeftButton, Qt::NoModifier,
                                 QPointingDevice::primaryPointingDevice());
                tracking->handle_canvas_mouse_event(&step, point);
                return tracking->selecting();
            });
    }
    if (type == QEvent::MouseButtonRelease) {
        canvas->end_external_drag_edge_scroll();
    }
    return consumed;
}

bool handle_text_editor_viewport_mouse_event(MainWindow& window, QTextEdit* editor, QEvent* event) {
    CanvasWidget* canvas = window.active_canvas();
    const QEvent::Type type = event->type();
    if (editor == nullptr || event == nullptr || finished(*editor) ||
        text_editor_bool(*editor, "velmor.transformedPreviewOverlayActive") ||
        (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
         type != QEvent::MouseButtonDblClick && type != QEvent::MouseMove)) {
        return false;
    }
    auto& mouse = *static_cast<QMouseEvent*>(event);
    QWidget* viewport = editor->viewport();
    // A release flushes the waiting move and ends edge scrolling, then returns false so that the
    // editor's normal handling still sees it.
    if (type == QEvent::MouseButtonRelease) {
        if (mouse.button() == Qt::LeftButton && canvas != nullptr) {
            flush_widget_drag_move();
            canvas->end_external_drag_edge_scroll();
        }
        return false;
    }
    if (type == QEvent::MouseMove) {
        // A move without the left button cannot be a selection drag, so scrolling left over from
        // one is ended.
        if (!mouse.buttons().testFlag(Qt::LeftButton)) {
            if (canvas != nullptr) {
                canvas->end_external_drag_edge_scroll();
            }
            return false;
        }
        if (viewport != nullptr && defer_widget_drag_move(*viewport, mouse)) {
            event->accept();
            return true;
        }
    } else if (mouse.button() != Qt::LeftButton) {
        return false;
    }
    const int position = text_editor_position_at_viewport_point(*editor, mouse.position());
    QTextCursor cursor = editor->textCursor();
    if (type == QEvent::MouseButtonPress) {
        editor->setFocus(Qt::MouseFocusReason);
        const bool shift = mouse.modifiers().testFlag(Qt::ShiftModifier);
        // Every press disarms the triple click, Shift or not.
        const bool triple = text_editor_press_completes_triple_click(*editor, mouse.globalPosition());
        // If the pressed line covers positions 10 to 25, the anchor goes to 10 and the caret to
        // 25, selecting the line. With Shift held, the press extends the selection instead.
        if (triple && !shift) {
            const auto [start, end] = text_editor_line_range_at(*editor, position);
            cursor.setPosition(start);
            cursor.setPosition(end, QTextCursor::KeepAnchor);
        } else {
            // With the anchor at 5, a Shift press at 9 selects 5 to 9; without Shift the caret
            // simply lands at 9.
            cursor.setPosition(position, shift ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
        }
    } else if (type == QEvent::MouseButtonDblClick) {
        // The place of the double click is noted so that the next press can be tested as the third
        // click.
        arm_text_editor_triple_click(*editor, mouse.globalPosition());
        cursor.setPosition(position);
        cursor.select(QTextCursor::WordUnderCursor);
    } else {
        // Only the caret end moves during a drag; the anchor stays where the press put it.
        cursor.setPosition(position, QTextCursor::KeepAnchor);
    }
    editor->setTextCursor(cursor);
    if (type == QEvent::MouseMove && canvas != nullptr) {
        QPointer<QTextEdit> guarded(editor);
        canvas->track_external_drag_edge_scroll(
            mouse.globalPosition(), DragEdgeScrollReach::Unlimited, [guarded](QPointF global) {
                if (guarded == nullptr || guarded->viewport() == nullptr || finished(*guarded) ||
                    text_editor_bool(*guarded, "velmor.transformedPreviewOverlayActive")) {
                    return false;
                }
                // The viewport position is worked out anew at each step, since scrolling changes
                // which character lies under the same global point.
                const int at =
                    text_editor_position_at_viewport_point(*guarded, guarded->viewport()->mapFromGlobal(global));
                QTextCursor moved = guarded->textCursor();
                if (moved.position() != at) {
                    moved.setPosition(at, QTextCursor::KeepAnchor);
                    guarded->setTextCursor(moved);
                }
                return true;
            });
    }
    // The selection is already set, so the event is consumed and QTextEdit does not handle the
    // same click again.
    event->accept();
    return true;
}

// Called with begin set to record the starting caret, then without it for each drag point. True
// means the drag belongs to the current editor, even if the selection did not change.
bool MainWindow::extend_text_entry_selection(QPointF canvas_point, bool begin) {
    CanvasWidget* canvas = active_canvas_;
    QTextEdit* editor = canvas != nullptr ? canvas->findChild<QTextEdit*>(QStringLiteral("inlineTextEditor")) : nullptr;
    if (editor == nullptr || !editor->isVisible() || finished(*editor)) {
        // Forgetting the editor means a later drag point cannot carry on until a new begin.
        text_selection_extension_editor_ = nullptr;
        return false;
    }
    if (begin) {
        text_selection_extension_editor_ = editor;
        text_selection_extension_anchor_ = editor->textCursor().position();
        return true;
    }
    // A drag that began in an editor since replaced leaves the new one alone.
    if (text_selection_extension_editor_ != editor) {
        return false;
    }
    std::optional<int> target;
    if (text_editor_bool(*editor, "velmor.transformedPreviewOverlayActive")) {
        const TransformedTextEditOverlay* overlay = transformed_text_edit_overlay_for_canvas(canvas);
        if (overlay != nullptr && overlay->tracked_editor() == editor) {
            target = overlay->drag_cursor_position_for_canvas_point(canvas_point);
        }
    } else if (QWidget* viewport = editor->viewport()) {
        // Subtracting the viewport's origin turns a canvas point into a viewport point: with the
        // viewport at (100, 40), the point (130, 55) becomes (30, 15).
        target =
            text_editor_position_at_viewport_point(*editor, canvas_point - QPointF(viewport->mapTo(canvas, QPoint())));
    }
    if (!target) {
        // No position could be found for this point, so the selection stays as it is while the
        // drag goes on.
        return true;
    }
    // characterCount includes the closing paragraph separator, so "abc" counts 4 and its last
    // caret position is 3. If text was deleted since the drag began, an anchor of 8 is pulled back
    // to 3.
    const int count = editor->document()->characterCount();
    const int last = count < 2 ? 0 : count - 1;
    const int anchor = std::clamp(text_selection_extension_anchor_, 0, last);
    QTextCursor cursor = editor->textCursor();
    // The cursor is set only when an end has changed. The anchor is placed first, because a plain
    // setPosition moves both ends and the second call then stretches the selection.
    if (cursor.anchor() != anchor || cursor.position() != *target) {
        cursor.setPosition(anchor);
        cursor.setPosition(*target, QTextCursor::KeepAnchor);
        editor->setTextCursor(cursor);
    }
    return true;
}

}  // namespace velmor::ui
