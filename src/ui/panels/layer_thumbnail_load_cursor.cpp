/*
 * Watches the layer list's viewport through an event filter and hands pointer moves to a
 * SelectionLoadCursor, which asks back through callbacks what lies under the pointer. Key watching
 * starts with a move and ends on leave, so a modifier change can act while the pointer rests on
 * the list.
 */
#include "ui/panels/layer_thumbnail_load_cursor.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QPointer>

#include "ui/canvas/selection_load_cursor.h"
#include "ui/panels/layer_list_widget.h"

namespace velmor::ui {

namespace {

class LayerThumbnailLoadCursor : public QObject {
public:
    // The viewport is the parent, so Qt deletes the filter along with it.
    explicit LayerThumbnailLoadCursor(LayerListWidget& list)
        : QObject(list.viewport()),
          list_(&list),
          cursor_([this](QPoint global) { return list_.isNull() ? nullptr : list_->selection_load_cursor_hit(global); },
                  [this]() -> const QWidget* { return list_.isNull() ? nullptr : list_->clip_cursor_widget(); },
                  [this](Qt::KeyboardModifiers modifiers) {
                      // Alt pressed or released while the pointer rests shows or hides the clip cursor.
                      if (list_.isNull() || QApplication::mouseButtons() != Qt::NoButton) {
                          return;
                      }
                      QWidget* port = list_->viewport();
                      QWidget* under = QApplication::widgetAt(QCursor::pos());
                      // The widget under the pointer may be a child of a row, or a window lying
                      // above the list; the latter is ignored.
                      if (under != nullptr && (under == port || port->isAncestorOf(under))) {
                          list_->update_clip_boundary_cursor(under, port->mapFromGlobal(QCursor::pos()), modifiers);
                      }
                  }) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseMove) {
            const auto* move = static_cast<QMouseEvent*>(event);
            cursor_.watch_modifier_keys(true);
            // With a button down the modifiers are passed as none, so a drag with Control held
            // does not count as one.
            cursor_.update(move->globalPosition().toPoint(),
                           move->buttons() == Qt::NoButton ? move->modifiers() : Qt::KeyboardModifiers());
        } else if (event->type() == QEvent::Leave) {
            cursor_.watch_modifier_keys(false);
            cursor_.clear();
        }
        // The event is observed, not consumed: the list still handles it.
        return QObject::eventFilter(watched, event);
    }

private:
    // Reads as null once the list is gone, which each callback checks first.
    QPointer<LayerListWidget> list_;
    SelectionLoadCursor cursor_;
};

}  // namespace

void install_layer_thumbnail_load_cursor(LayerListWidget& list) {
    if (list.viewport() != nullptr) {
        // Moves without a button must arrive for the cursor to follow.
        list.viewport()->setMouseTracking(true);
        list.viewport()->installEventFilter(new LayerThumbnailLoadCursor(list));
    }
}

}  // namespace velmor::ui
