/*
 * Turns raw mouse events into whole clicks: a press stores the row under the pointer, and a left
 * release over that same row calls the page or empty-space callback. The handlers accept their
 * events without passing them to QListWidget, which is what keeps its own selecting and dragging
 * from starting.
 */
#include "ui/book_scan/book_page_strip.h"

#include <QMouseEvent>

namespace velmor::ui {

BookPageStrip::BookPageStrip(QWidget* parent) : QListWidget(parent) {}

int BookPageStrip::row_at(QPointF position) const {
    QListWidgetItem* item = itemAt(position.toPoint());
    return item != nullptr ? row(item) : -1;
}

void BookPageStrip::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton) {
        pressed_row = row_at(event->position());
        pressed = true;
    } else {
        // Any other button cancels a left press waiting for its release.
        pressed_row = 0;
        pressed = false;
    }
}

// Qt sends a double click in place of the second press; treating it as a press lets the second
// release count as a click too.
void BookPageStrip::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void BookPageStrip::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton || !pressed) {
        return;
    }
    pressed = false;
    const int released = row_at(event->position());
    if (released != pressed_row) {
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (pressed_row < 0) {
        if (empty_clicked) {
            empty_clicked(modifiers);
        }
    } else if (page_clicked) {
        page_clicked(pressed_row, modifiers);
    }
}

void BookPageStrip::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

}  // namespace velmor::ui
