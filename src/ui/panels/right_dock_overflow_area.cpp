/*
 * Decides both scroll bar policies from the content's minimum need instead of leaving them to Qt.
 * Resizes and layout requests lead to one placement step, which compares that need with the outer
 * size, sets the policies, sizes the content and stores whether the horizontal bar is on. The
 * stored flag feeds the minimum height, so a change of it asks the parent layout for new geometry.
 */
#include "ui/panels/right_dock_overflow_area_p.h"

#include <QEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace velmor::ui {

RightDockOverflowArea::RightDockOverflowArea(QWidget* parent) : QScrollArea(parent) {}

RightDockOverflowArea::~RightDockOverflowArea() = default;

// Without content the result is an invalid QSize (-1, -1); both callers test for content first, so
// it never enters their sums.
QSize RightDockOverflowArea::need() const {
    const QWidget* content = widget();
    if (content == nullptr) {
        return {};
    }
    return content->minimumSizeHint().expandedTo(content->minimumSize());
}

QSize RightDockOverflowArea::sizeHint() const {
    const QWidget* content = widget();
    if (content == nullptr) {
        return QScrollArea::sizeHint();
    }
    // The frame counts on both sides: a hint of 200, a minimum of 240 and a frame of 1 give 240 +
    // 2 = 242.
    const int frame = 2 * frameWidth();
    const QSize hint = content->sizeHint();
    const QSize minimum = content->minimumSize();
    const QSize minimum_hint = content->minimumSizeHint();
    return {std::max({hint.width(), minimum.width(), minimum_hint.width()}) + frame,
            std::max({hint.height(), minimum.height(), minimum_hint.height()}) + frame};
}

QSize RightDockOverflowArea::minimumSizeHint() const {
    if (widget() == nullptr) {
        return QAbstractScrollArea::minimumSizeHint();
    }
    const int bar = horizontal_bar_shown_ ? horizontalScrollBar()->sizeHint().height() : 0;
    return {0, need().height() + 2 * frameWidth() + bar};
}

void RightDockOverflowArea::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    place_content();
}

bool RightDockOverflowArea::viewportEvent(QEvent* event) {
    const bool answer = QAbstractScrollArea::viewportEvent(event);
    if (event->type() == QEvent::Resize) {
        place_content();
    } else if (event->type() == QEvent::LayoutRequest) {
        place_content();
        updateGeometry();
    }
    return answer;
}

void RightDockOverflowArea::place_content() {
    QWidget* content = widget();
    // Setting a policy or resizing the content can resize the viewport and come back here through
    // the event handlers; the flag stops that recursion.
    if (content == nullptr || placing_) {
        return;
    }
    placing_ = true;
    const QSize wanted = need();
    const int frame = 2 * frameWidth();
    const int bar_height = horizontalScrollBar()->sizeHint().height();
    const int bar_width = verticalScrollBar()->sizeHint().width();

    // Measured from the outer size, because the viewport's own size already depends on which bars
    // are on.
    bool horizontal = wanted.width() > width() - frame;
    const int available = height() - frame - (horizontal ? bar_height : 0);
    Qt::ScrollBarPolicy vertical_policy = Qt::ScrollBarAlwaysOff;
    if (wanted.height() > available) {
        if (verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOn && !rechecking_) {
            // A section often grows within the same turn: look again before
            // turning the bar on.
            if (!recheck_scheduled_) {
                recheck_scheduled_ = true;
                QTimer::singleShot(0, this, [this] {
                    recheck_scheduled_ = false;
                    rechecking_ = true;
                    place_content();
                    rechecking_ = false;
                });
            }
        } else {
            vertical_policy = Qt::ScrollBarAlwaysOn;
            if (!horizontal) {
                // The vertical bar takes width too: content of 300 fits 310 - 2 = 308, but not the
                // 293 left beside a bar of 15.
                horizontal = wanted.width() > width() - frame - bar_width;
            }
        }
    }
    const Qt::ScrollBarPolicy horizontal_policy = horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (verticalScrollBarPolicy() != vertical_policy) {
        setVerticalScrollBarPolicy(vertical_policy);
    }
    if (horizontalScrollBarPolicy() != horizontal_policy) {
        setHorizontalScrollBarPolicy(horizontal_policy);
    }
    // The content fills the viewport when there is room and never goes below its need.
    content->resize(viewport()->size().expandedTo(wanted));
    placing_ = false;
    if (horizontal != horizontal_bar_shown_) {
        horizontal_bar_shown_ = horizontal;
        updateGeometry();
    }
}

}  // namespace velmor::ui
