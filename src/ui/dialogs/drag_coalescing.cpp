// Drag moves thinned to the newest one per event-loop pass, for sliders whose
// handle is held, marked widgets and widgets that offer their moves.

#include <QAbstractSlider>
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>

#include <memory>

#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/scrub_labels_p.h"

namespace velmor::ui {

namespace {

// Application-wide event filter that limits a drag to one delivered move per event-loop pass. The
// first move goes straight through and posts a pass; later ones replace each other in held_move_
// until begin_pass() sends the newest. Button and key events flush first, so a release never
// overtakes the last position.
class SliderDragCoalescer final : public QObject {
public:
    using QObject::QObject;

    // Created on first use and owned by the application. Without an application it returns null,
    // so callers check the result.
    static SliderDragCoalescer* instance() {
        if (instance_.isNull() && QCoreApplication::instance() != nullptr) {
            auto* coalescer = new SliderDragCoalescer(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(coalescer);
            instance_ = coalescer;
        }
        return instance_.data();
    }

    // Also admits synthesized moves and moves sent from code, which are otherwise passed through.
    bool all_moves = false;
    int moves_coalesced = 0;
    QPointer<QWidget> explicit_widget;

    // Returns true when the move was held and the caller must not process it now.
    bool defer_move(QObject* object, const QMouseEvent& move, bool explicit_offer) {
        // While flush() is delivering, the move has to pass, or it would be held again and never
        // arrive.
        if (dispatching_ || (move.source() != Qt::MouseEventNotSynthesized && !all_moves) ||
            (!move.spontaneous() && !explicit_offer && !all_moves)) {
            return false;
        }
        auto* widget = qobject_cast<QWidget*>(object);
        if (!dragging(widget, move.buttons())) {
            return false;
        }
        // This widget offers its own moves, so the filter lets them reach it.
        if (!explicit_offer && widget == explicit_widget.data()) {
            return false;
        }
        if (pass_posted_) {
            // A move held for another widget is delivered before its slot is reused.
            if (!target_.isNull() && target_ != widget) {
                flush();
            }
            target_ = widget;
            held_move_.reset(move.clone());
            ++moves_coalesced;
            return true;
        }
        pass_posted_ = true;
        post_pass();
        return false;
    }

    void flush() {
        if (!held_move_) {
            return;
        }
        // Both members are emptied before sending, so a flush() called from within the handler
        // finds nothing to repeat.
        std::unique_ptr<QMouseEvent> move = std::move(held_move_);
        QPointer<QWidget> target = target_;
        target_.clear();
        // The move is dropped if the widget is gone or the drag has ended.
        if (!target.isNull() && dragging(target, move->buttons())) {
            dispatching_ = true;
            QCoreApplication::sendEvent(target, move.get());
            dispatching_ = false;
        }
    }

    [[nodiscard]] bool dispatching() const { return dispatching_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
                if (!dispatching_) {
                    flush();
                }
                detail::apply_pending_scrub_move();
                break;
            case QEvent::MouseMove:
                if (defer_move(watched, *static_cast<QMouseEvent*>(event), false)) {
                    return true;
                }
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // A slider counts by its handle state alone; other widgets need a pressed button and either
    // the property or an explicit offer.
    [[nodiscard]] bool dragging(QWidget* widget, Qt::MouseButtons buttons) const {
        if (widget == nullptr) {
            return false;
        }
        if (auto* slider = qobject_cast<QAbstractSlider*>(widget)) {
            return slider->isSliderDown();
        }
        if (buttons != Qt::NoButton) {
            return widget == explicit_widget.data() || widget->property(kCoalesceDragMovesProperty).toBool();
        }
        return false;
    }

    void post_pass() {
        QMetaObject::invokeMethod(this, [this] { begin_pass(); }, Qt::QueuedConnection);
    }

    void begin_pass() {
        pass_posted_ = false;
        // Tested before flush() empties held_move_. Another pass follows as long as moves keep
        // arriving; a pass with none held lets the next move through at once.
        if (held_move_ && dragging(target_, held_move_->buttons())) {
            pass_posted_ = true;
            post_pass();
        }
        flush();
    }

    static inline QPointer<SliderDragCoalescer> instance_;
    bool pass_posted_ = false;
    bool dispatching_ = false;
    QPointer<QWidget> target_;
    std::unique_ptr<QMouseEvent> held_move_;
};

}  // namespace

void ensure_slider_drag_coalescing() { (void)SliderDragCoalescer::instance(); }

void coalesce_widget_drag_moves(QWidget& widget) {
    widget.setProperty(kCoalesceDragMovesProperty, true);
    ensure_slider_drag_coalescing();
}

// For a widget to call from its own move handler. On true it returns without acting; the held move
// comes back later through the same handler, and this call then gives false.
bool defer_widget_drag_move(QWidget& widget, const QMouseEvent& move) {
    SliderDragCoalescer* coalescer = SliderDragCoalescer::instance();
    if (coalescer == nullptr) {
        return false;
    }
    coalescer->explicit_widget = &widget;
    return coalescer->defer_move(&widget, move, true);
}

// Brings the widget up to date before its drag state is used. During a delivery nothing is held,
// so the call is skipped.
void flush_widget_drag_move() {
    if (SliderDragCoalescer* coalescer = SliderDragCoalescer::instance(); coalescer != nullptr &&
                                                                          !coalescer->dispatching()) {
        coalescer->flush();
    }
}

void set_slider_drag_coalescing_all_moves_for_testing(bool all_moves) {
    if (SliderDragCoalescer* coalescer = SliderDragCoalescer::instance()) {
        coalescer->all_moves = all_moves;
    }
}

int slider_drag_moves_coalesced_for_testing() {
    SliderDragCoalescer* coalescer = SliderDragCoalescer::instance();
    return coalescer != nullptr ? coalescer->moves_coalesced : 0;
}

}  // namespace velmor::ui
