// The brush adjust drag: Alt with the right mouse button (or the pen's
// barrel button) dragged sideways resizes the brush and up or down softens
// it, with a translucent disc or tip image and a readout pill at the drag's
// centre. Release keeps the new values, Escape restores the old ones.

#include <QCoreApplication>
#include <QPainter>
#include <QPen>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

#include "ui/canvas/canvas_marks.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/pointer_history.h"
#include "ui/shell/platform_window_fixes.h"

namespace velmor::ui {

namespace {

// std::lround takes halves away from zero, 2.5 to 3 and -2.5 to -3, so equal drags left and right
// change the size by equal amounts.
[[nodiscard]] int rounded_away(double v) noexcept { return static_cast<int>(std::lround(v)); }
[[nodiscard]] QPoint rounded_away(QPointF p) noexcept { return QPoint(rounded_away(p.x()), rounded_away(p.y())); }

}  // namespace

// During a locked drag the mark stays at the anchor while the pointer travels. An unlocked drag
// has no held pointer, so the mark follows it.
QPoint CanvasWidget::brush_centre_point() const noexcept {
    if (brush_adjust_.active) {
        return brush_adjust_.unlocked ? brush_adjust_.pointer : brush_adjust_.anchor;
    }
    return brush_hover_position_;
}

// Records the press point and the starting values. Later updates work from these rather than from
// the previous step, so rounding does not pile up and a cancel can put them back.
void CanvasWidget::begin_brush_adjust_drag(QPoint widget_point, bool from_pen) {
    BrushAdjustDrag& drag = brush_adjust_;
    drag.active = true;
    drag.from_pen = from_pen;
    drag.anchor = widget_point;
    drag.pointer = widget_point;
    // The same choice by tool recurs in the update and the end of the drag, so a tool given its
    // own size needs a branch in all three.
    drag.start_size = tool_ == CanvasTool::QuickSelect      ? quick_select_size_
                      : tool_ == CanvasTool::SelectionBrush ? selection_brush_size_
                                                            : brush_size_;
    drag.start_softness = active_outline_brush_softness();
    drag.unlocked = from_pen;
    drag.relative = false;
    drag.resync = false;
    drag.virtual_position = QPointF(widget_point);
    drag.offset = QPointF();
    drag.lock.reset();
    if (!from_pen) {
        PointerLockEvents events;
        // A lock reported after the drag has ended must not switch on relative mode, hence the
        // check of active.
        events.on_locked = [this] {
            if (brush_adjust_.active) {
                brush_adjust_.relative = true;
            }
        };
        events.on_unlocked = [this] {
            if (brush_adjust_.relative) {
                // Once the lock goes, absolute positions drive the drag again. The resync flag
                // makes the next one line up with the virtual position instead of causing a jump.
                brush_adjust_.relative = false;
                brush_adjust_.resync = true;
            }
        };
        events.on_motion = [this](QPointF delta) { brush_adjust_pointer_moved_relative(delta); };
        drag.lock = std::shared_ptr<PointerLockSession>(lock_pointer_at(*this, widget_point, std::move(events)));
        // With no lock session and no way to put the pointer back, the mouse drag behaves like a
        // pen drag, with the mark following the pointer.
        if (drag.lock == nullptr && !platform_can_move_pointer()) {
            drag.unlocked = true;
        }
    }
    clear_move_hover_outline();
    setCursor(Qt::BlankCursor);
    update();
}

void CanvasWidget::update_brush_adjust_drag(QPoint widget_point) {
    BrushAdjustDrag& drag = brush_adjust_;
    // At the locked rate of 2 the disc's edge keeps pace with the pointer: at zoom 2, 30 pixels
    // right add 30 to the size, which is 60 screen pixels of diameter and 30 of radius. Unlocked
    // drags change the size twice as fast.
    const double rate = drag.unlocked ? 4.0 : 2.0;
    const int change = rounded_away((widget_point.x() - drag.anchor.x()) / std::max(zoom_, 0.0001) * rate);
    const int most = tool_ == CanvasTool::QuickSelect ? 512 : 1024;
    const int size = std::clamp(drag.start_size + change, 1, most);
    drag.pointer = widget_point;
    last_widget_position_ = widget_point;
    const bool quick = tool_ == CanvasTool::QuickSelect;
    // Widget y grows downwards, so moving up softens. From softness 30, a move 50 pixels up gives
    // 30 + 20 = 50. Quick Select has no softness and uses 0.
    const int softness =
        quick ? 0 : std::clamp(drag.start_softness - rounded_away((widget_point.y() - drag.anchor.y()) * 0.4), 0, 100);
    bool changed = false;
    if (tool_ == CanvasTool::QuickSelect) {
        changed = size != quick_select_size_;
        quick_select_size_ = size;
    } else if (tool_ == CanvasTool::SelectionBrush) {
        // The selection brush stores hardness, the complement of softness, so softness 30 is
        // written as hardness 70.
        changed = size != selection_brush_size_ || 100 - softness != selection_brush_hardness_;
        selection_brush_size_ = size;
        selection_brush_hardness_ = 100 - softness;
    } else {
        changed = size != brush_size_ || softness != brush_softness_;
        brush_size_ = size;
        brush_softness_ = softness;
    }
    // An unlocked mark moves with the pointer, so it needs a repaint even when the values are
    // clamped or unchanged.
    if (changed || drag.unlocked) {
        update();
    }
}

// Takes absolute positions, which are ignored while relative motion drives the drag, or the same
// movement could count twice.
void CanvasWidget::brush_adjust_pointer_moved(QPoint widget_point) {
    BrushAdjustDrag& drag = brush_adjust_;
    if (drag.relative) {
        return;
    }
    if (drag.resync) {
        drag.resync = false;
        // If the virtual x is 300 and the pointer is reported at 100, the offset becomes 200. A
        // next report at 110 then gives 310, so the size carries on smoothly.
        drag.offset = drag.virtual_position - QPointF(widget_point);
    }
    drag.virtual_position = QPointF(widget_point) + drag.offset;
    update_brush_adjust_drag(rounded_away(drag.virtual_position));
}

void CanvasWidget::brush_adjust_pointer_moved_relative(QPointF delta) {
    if (!brush_adjust_.active || !brush_adjust_.relative) {
        return;
    }
    // The sum keeps fractions of a pixel and is rounded only for the update. Three deltas of 0.4
    // add up to 1.2 and count as one pixel, where rounding each would lose them all.
    brush_adjust_.virtual_position += delta;
    update_brush_adjust_drag(rounded_away(brush_adjust_.virtual_position));
}

// Ends the drag once; a further call returns early. With keep false the starting values go back
// into the fields of the current tool.
void CanvasWidget::end_brush_adjust_drag(bool keep) {
    BrushAdjustDrag& drag = brush_adjust_;
    if (!drag.active) {
        return;
    }
    drag.active = false;
    // The flag is copied because the pointer choice below needs it. It is cleared before the lock
    // is released, so an unlock callback arriving then finds nothing to resync.
    const bool relative = drag.relative;
    drag.relative = false;
    drag.resync = false;
    drag.lock.reset();
    if (!keep) {
        if (tool_ == CanvasTool::QuickSelect) {
            quick_select_size_ = drag.start_size;
        } else if (tool_ == CanvasTool::SelectionBrush) {
            selection_brush_size_ = drag.start_size;
            selection_brush_hardness_ = 100 - drag.start_softness;
        } else {
            brush_size_ = drag.start_size;
            brush_softness_ = drag.start_softness;
        }
    }
    // A pen keeps the hover position it had. A mouse resumes at the last followed point if
    // unlocked, or at the anchor if it was locked or can be moved back there. Otherwise the offset
    // is taken off again to get from the virtual to the reported position.
    QPoint pointer = brush_hover_position_;
    if (!drag.from_pen) {
        if (drag.unlocked) {
            pointer = drag.pointer;
        } else if (relative) {
            pointer = drag.anchor;
        } else if (platform_can_move_pointer()) {
            move_pointer_to_global_position(mapToGlobal(drag.anchor));
            pointer = drag.anchor;
        } else {
            pointer = rounded_away(drag.virtual_position - drag.offset);
        }
        // Updates stored virtual positions here, so the real pointer position has to replace them
        // before ordinary tracking resumes.
        last_widget_position_ = pointer;
        brush_hover_position_ = pointer;
    }
    update_tool_cursor();
    if (keep) {
        notify_brush_settings_changed();
    }
    update();
}

void CanvasWidget::draw_brush_adjust_overlay(QPainter& painter) {
    if (!brush_adjust_.active) {
        return;
    }
    const QPointF p(brush_centre_point());
    const int size = active_outline_brush_size();
    const int softness = active_outline_brush_softness();
    // This is the diameter on screen; it is halved for the disc below.
    const double r0 = size * zoom_;
    const QColor tint(232, 64, 64);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if ((tool_ == CanvasTool::Brush || tool_ == CanvasTool::Eraser || tool_ == CanvasTool::PatternStamp ||
         tool_ == CanvasTool::MixerBrush) &&
        has_brush_tip_) {
        const QImage stamp = brush_tip_stamp_image(brush_size_, brush_softness_);
        if (!stamp.isNull()) {
            QImage tinted(stamp.size(), QImage::Format_ARGB32_Premultiplied);
            for (int y = 0; y < stamp.height(); ++y) {
                const uchar* in = stamp.constScanLine(y);
                auto* out = reinterpret_cast<QRgb*>(tinted.scanLine(y));
                for (int x = 0; x < stamp.width(); ++x) {
                    // Each stamp byte is read as coverage and capped at alpha 190. The format is
                    // premultiplied, so colours are scaled by that alpha: full coverage gives red
                    // 232 * 190 / 255 = 172.
                    const int a = in[x] * 190 / 255;
                    out[x] = qRgba(tint.red() * a / 255, tint.green() * a / 255, tint.blue() * a / 255, a);
                }
            }
            const int w = std::max(rounded_away(stamp.width() * zoom_), 3);
            const int h = std::max(rounded_away(stamp.height() * zoom_), 3);
            const QImage scaled = tinted.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            painter.drawImage(QPointF(p.x() - w / 2.0, p.y() - h / 2.0), scaled);
            draw_brush_adjust_readout(painter, p, std::max(w, h) * 0.5);
            painter.restore();
            return;
        }
    }
    const double r = std::max(r0 * 0.5, 1.5);
    painter.setPen(Qt::NoPen);
    QColor fill = tint;
    fill.setAlpha(150);
    // At softness 30 the fill stays solid to 0.7 of the radius and fades to clear at the rim.
    // Softness 0 takes the plain fill.
    if (softness >= 1) {
        QRadialGradient gradient(p, r);
        QColor clear = fill;
        clear.setAlpha(0);
        gradient.setColorAt(0.0, fill);
        gradient.setColorAt(std::clamp(1.0 - softness / 100.0, 0.0, 1.0), fill);
        gradient.setColorAt(1.0, clear);
        painter.setBrush(gradient);
    } else {
        painter.setBrush(fill);
    }
    painter.drawEllipse(p, r, r);
    painter.setBrush(Qt::NoBrush);
    // The wide dark ring goes first and the narrower light one over it, leaving about 0.6 pixels
    // of dark on either side.
    painter.setPen(QPen(QColor(20, 23, 28, 200), 2.4, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawEllipse(p, r, r);
    painter.setPen(QPen(QColor(245, 248, 252, 235), 1.2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawEllipse(p, r, r);
    draw_brush_adjust_readout(painter, p, r);
    painter.restore();
}

void CanvasWidget::draw_brush_adjust_readout(QPainter& painter, QPointF centre, double radius) {
    const auto text_of = [](const char* text) { return QCoreApplication::translate("velmor::ui::MainWindow", text); };
    QString text;
    if (tool_ == CanvasTool::SelectionBrush) {
        text = text_of("Size: %1 px  Hardness: %2%")
                   .arg(QString::number(selection_brush_size_), QString::number(selection_brush_hardness_));
    } else if (tool_ == CanvasTool::QuickSelect) {
        text = text_of("Size: %1 px").arg(QString::number(quick_select_size_));
    } else {
        text = text_of("Size: %1 px  Soft: %2%").arg(QString::number(brush_size_), QString::number(brush_softness_));
    }
    const QSize pill = canvas_hud_pill_size(painter.fontMetrics(), text);
    QRect box(QPoint(rounded_away(centre.x()) - pill.width() / 2, rounded_away(centre.y() + radius) + 8), pill);
    // The viewport leaves out the rulers when they are shown.
    const QRect view = view_content_rect().toRect();
    // Right and bottom are corrected before left and top, so a pill too large for the view keeps
    // its start visible.
    if (box.right() > view.right() - 4) {
        box.moveRight(view.right() - 4);
    }
    if (box.bottom() > view.bottom() - 4) {
        box.moveBottom(view.bottom() - 4);
    }
    if (box.left() < view.left() + 4) {
        box.moveLeft(view.left() + 4);
    }
    if (box.top() < view.top() + 4) {
        box.moveTop(view.top() + 4);
    }
    paint_canvas_hud_pill(painter, box, text);
}

}  // namespace velmor::ui
