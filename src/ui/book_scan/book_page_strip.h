#pragma once

// The one-row strip of a book's pages on the scanning step. Clicks are the
// strip's own: a left press and its release over the same item (or over
// empty space) make one click, reported with the keyboard modifiers; the
// list's own selection, drags and rubber band never start. The wizard sets
// the selection itself. GUI thread only.

#include <QListWidget>

#include <functional>

namespace velmor::ui {

class BookPageStrip : public QListWidget {
public:
    explicit BookPageStrip(QWidget* parent = nullptr);

    std::function<void(int row, Qt::KeyboardModifiers modifiers)> page_clicked;
    std::function<void(Qt::KeyboardModifiers modifiers)> empty_clicked;
    int pressed_row = -1;
    bool pressed = false;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    [[nodiscard]] int row_at(QPointF position) const;
};

}  // namespace velmor::ui
