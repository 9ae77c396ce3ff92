// The Red Eye tool: a click on a red pupil or a box dragged around the eye;
// the red area found there is corrected in the active pixel layer.

#include <QCoreApplication>
#include <QPainter>
#include <QPen>
#include <QRegion>

#include <algorithm>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/retouch/red_eye.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

namespace {

// Names the translation context outright, since a free function has no tr() of the widget class to
// use.
[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::CanvasWidget", text);
}

// The normalized rectangle of two points when at least 3 × 3 pixels, else null.
[[nodiscard]] QRect drag_box(QPoint a, QPoint b) {
    // Both corners belong to the box: (10, 10) and (12, 12) make 3 × 3 pixels and pass, while (10,
    // 10) and (11, 30) are only 2 wide and give a null rectangle.
    const QRect box = QRect(a, b).normalized();
    return box.width() >= 3 && box.height() >= 3 ? box : QRect();
}

}  // namespace

void CanvasWidget::begin_red_eye_gesture(QPoint document_point) {
    // Start and current point begin equal, so a release without movement has no box and counts as
    // a click.
    red_eye_gesture_active_ = true;
    red_eye_gesture_start_ = document_point;
    red_eye_gesture_current_ = document_point;
}

void CanvasWidget::update_red_eye_gesture(QPoint document_point) {
    if (!red_eye_gesture_active_ || document_point == red_eye_gesture_current_) {
        return;
    }
    red_eye_gesture_current_ = document_point;
    update();
}

void CanvasWidget::cancel_red_eye_gesture() {
    if (!red_eye_gesture_active_) {
        return;
    }
    red_eye_gesture_active_ = false;
    update();
}

// Null while the drag is too small. The overlay and the release both ask here, so a frame is on
// screen just when the release would correct a box.
QRect CanvasWidget::red_eye_drag_box() const { return drag_box(red_eye_gesture_start_, red_eye_gesture_current_); }

void CanvasWidget::finish_red_eye_gesture(QPoint document_point) {
    if (!red_eye_gesture_active_) {
        return;
    }
    red_eye_gesture_current_ = document_point;
    const QRect box = red_eye_drag_box();
    // The gesture ends and a repaint is requested before the correction runs, so the frame goes
    // away even when the correction fails.
    red_eye_gesture_active_ = false;
    update();
    // A box is searched from its centre, for example x 15 for columns 10 to 20. A click is
    // searched from where the button went down, not from where it was released.
    if (!box.isNull()) {
        const QPoint centre((box.left() + box.right()) / 2, (box.top() + box.bottom()) / 2);
        (void)apply_red_eye_at(centre, box, red_eye_pupil_size_, red_eye_darken_amount_, true);
    } else {
        (void)apply_red_eye_at(red_eye_gesture_start_, std::nullopt, red_eye_pupil_size_, red_eye_darken_amount_, true);
    }
}

// Finds the red area, checks it against the selection and corrects it in the active layer. A
// refusal returns a result with a message; a success returns the pixel count and the changed
// rectangle in document coordinates. Without interactive, no error is put in the status bar and
// begin_edit is not called here.
RedEyeResult CanvasWidget::apply_red_eye_at(QPoint document_point, std::optional<QRect> box, int pupil_size,
                                            int darken_amount, bool interactive) {
    // Builds the refusal. With reported false the message still goes back to the caller but is not
    // shown here, as in the checks for an editable layer.
    const auto fail = [&](const char* text, bool reported) {
        RedEyeResult result;
        result.message = translated(text);
        if (reported && interactive) {
            report_status_error(result.message);
        }
        return result;
    };
    if (document_ == nullptr) {
        return fail("Red Eye needs an open document", true);
    }
    if (editing_grayscale_target()) {
        return fail("Red Eye is unavailable while editing a mask or channel", true);
    }
    if (!can_begin_pixel_edit(interactive) || active_pixel_layer() == nullptr || !document_->active_layer_id()) {
        return fail("Red Eye needs an editable pixel layer", false);
    }
    const std::uint64_t layer_id = *document_->active_layer_id();
    Layer* layer = document_->find_layer(layer_id);
    if (layer == nullptr) {
        return fail("Red Eye needs an editable pixel layer", false);
    }
    const velmor::Rect bounds = layer->bounds();

    std::optional<velmor::Rect> search;
    // An empty box is passed over, and the search then runs without one, as for a click.
    if (box.has_value() && box->right() >= box->left() && box->bottom() >= box->top()) {
        const QRect normal = box->normalized();
        search = velmor::Rect{normal.x(), normal.y(), normal.width(), normal.height()};
    }
    const RedEyeOptions options{std::clamp(pupil_size, 1, 100), std::clamp(darken_amount, 1, 100)};
    const RedEyeMask mask = find_red_eye_at(layer->pixels(), bounds, document_->width(), document_->height(),
                                            document_point.x(), document_point.y(), search, options);
    if (mask.pupil_pixels == 0) {
        return fail(box ? "Red Eye found no red pixels in the box" : "Red Eye found no red pixels near the click",
                    true);
    }
    std::function<float(int, int)> weight;
    if (has_selection()) {
        // The mask counts from the layer's own corner and the selection from the document's, so
        // the layer's offset is added: pixel 5 of a layer at x 40 is tested at 45. An alpha of 128
        // gives a weight of about 0.5. Without a selection the function stays empty.
        weight = [this, bounds](int x, int y) {
            return static_cast<float>(selection_alpha_at(QPoint(x + bounds.x, y + bounds.y))) / 255.0f;
        };
        // Looks for one red pixel that is at least partly selected, and stops at the first. This
        // comes before begin_edit, so a click outside the selection opens no edit.
        bool inside = false;
        for (int y = mask.bounds.y; y < mask.bounds.y + mask.bounds.height && !inside; ++y) {
            for (int x = mask.bounds.x; x < mask.bounds.x + mask.bounds.width; ++x) {
                if (mask.at(x, y) != 0 && weight(x, y) > 0.0f) {
                    inside = true;
                    break;
                }
            }
        }
        if (!inside) {
            return fail("Red Eye: the red area is outside the selection", true);
        }
    }
    if (interactive && !begin_edit(translated("Red Eye"))) {
        return fail("Red Eye needs an editable pixel layer", false);
    }
    // Looked up again after begin_edit, so the pixels are written only if the same layer is still
    // active and still found, and through a fresh pointer.
    if (!document_->active_layer_id() || *document_->active_layer_id() != layer_id ||
        (layer = document_->find_layer(layer_id)) == nullptr) {
        return fail("Red Eye needs an editable pixel layer", false);
    }
    const velmor::Rect changed = apply_red_eye(layer->pixels(), mask, options, weight, palette_snap_for_edits());
    RedEyeResult result;
    if (changed.empty()) {
        notify_document_changed(DocumentChangeReason::Edit);
        return result;
    }
    // The number of red pixels found, which can be more than were altered when the selection holds
    // some of them back.
    result.pixels = mask.pupil_pixels;
    // The change is reported in layer coordinates; the layer's offset turns it into the document
    // rectangle that the repaint needs.
    result.changed = QRect(changed.x + bounds.x, changed.y + bounds.y, changed.width, changed.height);
    active_edit_target_changed_impl(QRegion(result.changed), DocumentChangeReason::Edit);
    return result;
}

void CanvasWidget::draw_red_eye_overlay(QPainter& painter) const {
    if (!red_eye_gesture_active_) {
        return;
    }
    const QRect box = red_eye_drag_box();
    if (box.isNull()) {
        return;
    }
    const QPointF a = widget_position_f(QPointF(box.left(), box.top()));
    // The last column and row belong to the box, so the frame ends one further: columns 10 to 12
    // are framed from 10 to 13.
    const QPointF b = widget_position_f(QPointF(box.right() + 1, box.bottom() + 1));
    const QRectF frame = QRectF(a, b).normalized();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    QPen pen(Qt::black, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(pen);
    painter.drawRect(frame);
    pen.setColor(Qt::white);
    // White dashes of four pixels with gaps of four over the solid black frame, so the black shows
    // through the gaps and the frame can be seen on any background.
    pen.setDashPattern({4, 4});
    painter.setPen(pen);
    painter.drawRect(frame);
    painter.restore();
}

}  // namespace velmor::ui
