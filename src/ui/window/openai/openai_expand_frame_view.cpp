/*
 * Draws a scaled preview of a picture on a canvas that grows by four margins, and lets the mouse
 * drag the grown frame's edges and corners to change those margins. The same scale and frame
 * rectangle serve painting, hit testing and dragging, so what is drawn and what can be grabbed
 * agree. A press stores the edges, margins and scale; moves work out new margins from that stored
 * state; a release ends the drag.
 */
#include "ui/window/openai/openai_expand_frame_view.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

constexpr int kGrab = 7;
constexpr int kMaxMargin = 10000;

// Turns a dragged margin into whole pixels from 0 to 10000: 12.5 becomes 13, and -3.2 becomes 0,
// so pulling an edge inward past the picture stops at no margin.
int dragged(double value) {
    const double rounded = std::round(value);  // halves away from zero
    return static_cast<int>(std::clamp(rounded, 0.0, double(kMaxMargin)));
}

}  // namespace

OpenAiExpandFrameView::OpenAiExpandFrameView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("openAiImagesExpandView"));
    setMouseTracking(true);
    setMinimumHeight(180);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void OpenAiExpandFrameView::set_image(const QImage& picture, QSize canvas_size) {
    picture_ = picture;
    canvas_size_ = canvas_size;
    update();
}

void OpenAiExpandFrameView::set_margins(const QMargins& margins) {
    if (margins == margins_) {
        return;
    }
    margins_ = margins;
    update();
}

// Fits the canvas plus margins into the widget with 14 px to spare on both sides of the tighter
// axis. A 1000 x 500 canvas with a left margin of 200 in a 628 x 428 widget gives min(600 / 1200,
// 400 / 500) = 0.5. The tiny lower bound keeps the scale positive in a very small widget, since
// mouseMoveEvent divides by it.
double OpenAiExpandFrameView::layout_scale() const {
    const double w = double(canvas_size_.width()) + margins_.left() + margins_.right();
    const double h = double(canvas_size_.height()) + margins_.top() + margins_.bottom();
    if (w < 1 || h < 1) {
        return 1.0;
    }
    return std::max(0.000001, std::min((width() - 28) / w, (height() - 28) / h));
}

QRectF OpenAiExpandFrameView::frame_rect() const {
    const double s = layout_scale();
    const double w = s * (double(canvas_size_.width()) + margins_.left() + margins_.right());
    const double h = s * (double(canvas_size_.height()) + margins_.top() + margins_.bottom());
    return {(width() - w) / 2.0, (height() - h) / 2.0, w, h};
}

int OpenAiExpandFrameView::edges_at(QPointF p) const {
    if (!has_canvas()) {
        return 0;
    }
    const QRectF frame = frame_rect();
    if (!frame.adjusted(-kGrab, -kGrab, kGrab, kGrab).contains(p)) {
        return 0;
    }
    int edges = 0;
    // Left is tested before right, and top before bottom, so a frame thinner than the grab range
    // still gives at most one edge per axis, and opposite edges are never dragged together.
    if (std::abs(p.x() - frame.left()) <= kGrab) {
        edges |= 1;
    } else if (std::abs(p.x() - frame.right()) <= kGrab) {
        edges |= 4;
    }
    if (std::abs(p.y() - frame.top()) <= kGrab) {
        edges |= 2;
    } else if (std::abs(p.y() - frame.bottom()) <= kGrab) {
        edges |= 8;
    }
    return edges;
}

void OpenAiExpandFrameView::update_cursor(int edges) {
    const bool horizontal = (edges & 5) != 0;
    const bool vertical = (edges & 10) != 0;
    if (horizontal && vertical) {
        // 3 is left plus top and 12 is right plus bottom, the two corners on the falling diagonal;
        // 6 and 9 are the other two.
        setCursor(edges == 3 || edges == 12 ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
    } else if (horizontal) {
        setCursor(Qt::SizeHorCursor);
    } else if (vertical) {
        setCursor(Qt::SizeVerCursor);
    } else {
        unsetCursor();
    }
}

void OpenAiExpandFrameView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        drag_edges_ = edges_at(event->position());
        if (drag_edges_ != 0) {
            press_position_ = event->position();
            press_margins_ = margins_;
            // The scale is frozen for the whole drag. New margins change layout_scale, so dividing
            // by the live value would turn the same pointer distance into a different number of
            // pixels as the drag goes on.
            press_scale_ = layout_scale();
            event->accept();
            return;
        }
    } else {
        drag_edges_ = 0;
    }
    QWidget::mousePressEvent(event);
}

void OpenAiExpandFrameView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && drag_edges_ != 0) {
        drag_edges_ = 0;
        update();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void OpenAiExpandFrameView::mouseMoveEvent(QMouseEvent* event) {
    if (drag_edges_ == 0) {
        update_cursor(edges_at(event->position()));
        return;
    }
    const double dx = (event->position().x() - press_position_.x()) / press_scale_;
    const double dy = (event->position().y() - press_position_.y()) / press_scale_;
    // Moving left or up gives a negative dx or dy, which must enlarge the left or top margin,
    // hence the subtraction. At scale 0.5, dragging the left edge 40 px outward adds 80 to its
    // margin.
    const QMargins next((drag_edges_ & 1) != 0 ? dragged(press_margins_.left() - dx) : press_margins_.left(),
                        (drag_edges_ & 2) != 0 ? dragged(press_margins_.top() - dy) : press_margins_.top(),
                        (drag_edges_ & 4) != 0 ? dragged(press_margins_.right() + dx) : press_margins_.right(),
                        (drag_edges_ & 8) != 0 ? dragged(press_margins_.bottom() + dy) : press_margins_.bottom());
    if (next != margins_) {
        margins_ = next;
        update();
        if (on_margins_changed) {
            on_margins_changed(margins_);
        }
    }
    event->accept();
}

void OpenAiExpandFrameView::leaveEvent(QEvent* event) {
    if (drag_edges_ == 0) {
        unsetCursor();
    }
    QWidget::leaveEvent(event);
}

void OpenAiExpandFrameView::paintEvent(QPaintEvent* /*event*/) {
    const ThemePalette& palette = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(rect(), palette.field_bg_large);
    if (!has_canvas()) {
        return;
    }
    const QRectF frame = frame_rect();
    const double s = layout_scale();
    QColor fill = palette.accent;
    fill.setAlpha(60);
    painter.fillRect(frame, fill);
    const QRectF picture_rect(frame.left() + s * margins_.left(), frame.top() + s * margins_.top(),
                              s * canvas_size_.width(), s * canvas_size_.height());
    if (!picture_.isNull()) {
        painter.drawImage(picture_rect, picture_);
    }
    QPen dashed(palette.text_secondary, 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(dashed);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(picture_rect);
    painter.setPen(QPen(palette.accent, 1.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawRect(frame);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.accent);
    const double xs[] = {frame.left(), frame.center().x(), frame.right()};
    const double ys[] = {frame.top(), frame.center().y(), frame.bottom()};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (i == 1 && j == 1) {
                continue;
            }
            painter.drawRect(QRectF(xs[i] - 3.5, ys[j] - 3.5, 7, 7));
        }
    }
}

}  // namespace velmor::ui
