// Scrubbing: dragging left or right on a number's label, on the gap before
// its field, or inside the field while it is not typed into changes the value
// one step a pixel (a tenth with Alt, ten with Shift).

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCursor>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QStyleHints>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/scrub_labels_p.h"

namespace velmor::ui {

namespace {

class ScrubGesture;

// State shared by all gestures: the one now scrubbing, the one with a move waiting, and the
// settings made for tests. Gestures enter themselves here and must take themselves out before they
// die.
struct ScrubProcessState {
    ScrubGesture* scrubbing = nullptr;
    ScrubGesture* with_pending_move = nullptr;
    ScrubMoveCoalescing mode = ScrubMoveCoalescing::Automatic;
    int held_moves = 0;
    QPoint* warp_destination = nullptr;
};

ScrubProcessState& scrub_state() {
    static ScrubProcessState state;
    return state;
}

// Shift is tested first, so Shift and Alt together give 10. Only these three constants are
// returned, which is why callers can compare factors with !=.
[[nodiscard]] double factor_for(Qt::KeyboardModifiers modifiers) {
    if (modifiers & Qt::ShiftModifier) {
        return 10.0;
    }
    if (modifiers & Qt::AltModifier) {
        return 0.1;
    }
    return 1.0;
}

// A box that is neither integer nor double reads as 0.
[[nodiscard]] double present_value(const QAbstractSpinBox* spin) {
    if (const auto* integer = qobject_cast<const QSpinBox*>(spin)) {
        return integer->value();
    }
    if (const auto* real = qobject_cast<const QDoubleSpinBox*>(spin)) {
        return real->value();
    }
    return 0.0;
}

// A move put off until the next pass, with the modifiers it was made with, so that it is applied
// as it was meant even if the keys have changed by then.
struct HeldMove {
    QPoint point;
    Qt::KeyboardModifiers modifiers;
};

// One drag from press() through move() to finish(). It is active from the press and scrubbing once
// the pointer has gone the drag distance. During a scrub the first move of an event-loop pass is
// applied at once; later ones replace each other in held_, and begin_pass() applies the last. With
// moves to 10, 11, 12 and 13 in one pass, only 10 and 13 set a value.
class ScrubGesture {
public:
    ScrubGesture() : pass_context_(std::make_unique<QObject>()) {}
    // The shared state holds plain pointers, which would dangle if they were left here. Copying is
    // disabled for the same reason.
    ~ScrubGesture() {
        ScrubProcessState& state = scrub_state();
        if (state.scrubbing == this) {
            state.scrubbing = nullptr;
        }
        if (state.with_pending_move == this) {
            state.with_pending_move = nullptr;
        }
    }
    ScrubGesture(const ScrubGesture&) = delete;
    ScrubGesture& operator=(const ScrubGesture&) = delete;

    [[nodiscard]] bool active() const { return active_; }
    [[nodiscard]] bool scrubbing() const { return scrubbing_; }
    [[nodiscard]] QAbstractSpinBox* spin() const { return spin_.data(); }

    // Changes no value yet, as the press may turn out to be a click. pass_posted_ is left alone
    // because a pass queued by an earlier drag may still arrive and resets it itself.
    void press(QAbstractSpinBox* spin, QPoint global) {
        drop_held();
        spin_ = spin;
        active_ = true;
        scrubbing_ = false;
        press_point_ = global;
        last_x_ = global.x();
        warp_offset_ = 0;
    }

    // Returns true when the move counts as scrubbing, even if it is only held for later, and false
    // before the drag distance is reached, without a press, or once the field is gone.
    bool move(QPoint global, Qt::KeyboardModifiers modifiers, bool from_window_system) {
        if (!active_ || spin_.isNull()) {
            return false;
        }
        if (!scrubbing_) {
            drop_held();
            return apply_move(global, modifiers);
        }
        // The held move was made with the old factor. It is applied first, so that its distance
        // counts at that factor before apply_move() starts anew with the other one.
        if (factor_for(modifiers) != factor_) {
            apply_held();
            return apply_move(global, modifiers);
        }
        const ScrubMoveCoalescing mode = scrub_state().mode;
        // Automatic holds back only moves that come from the window system; Always holds back the
        // others as well.
        if (mode != ScrubMoveCoalescing::Never && (mode == ScrubMoveCoalescing::Always || from_window_system)) {
            // No pass is open, so this move takes effect at once and opens one. Moves that follow
            // before the queued call runs are held.
            if (!pass_posted_) {
                pass_posted_ = true;
                post_pass();
                drop_held();
                return apply_move(global, modifiers);
            }
            // A move that reaches the screen edge is not held, because warp_pointer() has to see
            // it while the pointer is still there. The older held move can go, since this position
            // includes its distance.
            QScreen* screen = QGuiApplication::screenAt(global);
            const bool same_x = global.x() == last_x_;
            if (screen != nullptr && !same_x) {
                const QRect geometry = screen->geometry();
                const bool right = global.x() > last_x_;
                const bool at_edge = right ? global.x() >= geometry.right() - 1 : global.x() <= geometry.left() + 1;
                if (at_edge) {
                    drop_held();
                    return apply_move(global, modifiers);
                }
            }
            // Positions are absolute, so overwriting an earlier held move loses no distance. The
            // shared pointer lets detail::apply_pending_scrub_move() find this gesture.
            held_ = HeldMove{global, modifiers};
            scrub_state().with_pending_move = this;
            ensure_slider_drag_coalescing();
            ++scrub_state().held_moves;
            return true;
        }
        drop_held();
        return apply_move(global, modifiers);
    }

    // Ends the drag and tells whether it scrubbed; false after a press means a plain click. The
    // held move comes first, because apply_held() drops it once the flags below are cleared. The
    // property is reset before the signal, so that slots of editingFinished see the field as no
    // longer scrubbed.
    bool finish(bool emit_editing_finished) {
        apply_held();
        const bool was = active_ && scrubbing_;
        active_ = false;
        scrubbing_ = false;
        if (scrub_state().scrubbing == this) {
            scrub_state().scrubbing = nullptr;
        }
        if (was && spin_) {
            spin_->setProperty(kScrubActiveProperty, false);
            if (emit_editing_finished) {
                emit spin_->editingFinished();
            }
        }
        return was;
    }

    // Applies the held move now, when the gesture still scrubs a live field.
    void apply_held() {
        if (!held_) {
            return;
        }
        // Copied and cleared before it is applied: setting the value runs slots, and one that asks
        // for the pending move again must find none.
        const HeldMove move = *held_;
        drop_held();
        if (active_ && scrubbing_ && spin_) {
            apply_move(move.point, move.modifiers);
        }
    }

private:
    void drop_held() {
        held_.reset();
        if (scrub_state().with_pending_move == this) {
            scrub_state().with_pending_move = nullptr;
        }
    }

    void post_pass() {
        // The context object is owned by the gesture, so a call still queued when the gesture is
        // destroyed is dropped and does not run on a dead object.
        QMetaObject::invokeMethod(pass_context_.get(), [this] { begin_pass(); }, Qt::QueuedConnection);
    }

    // With nothing held the chain of passes ends, and the next move is applied at once again.
    // Otherwise the next pass is queued before the held move is applied, so that moves arriving
    // while slots run are held too.
    void begin_pass() {
        pass_posted_ = false;
        if (!held_) {
            return;
        }
        if (active_) {
            pass_posted_ = true;
            post_pass();
        }
        apply_held();
    }

    // Makes v the new zero point: the distance is 0 there, and the value goes on from what the
    // field shows now.
    void anchor_at(std::int64_t v, Qt::KeyboardModifiers modifiers) {
        anchor_x_ = v;
        base_value_ = present_value(spin_);
        factor_ = factor_for(modifiers);
    }

    // Computes the value from the whole distance to the anchor, not from the last move, so
    // rounding does not add up. The value must be set before warp_pointer(), which checks whether
    // it has reached its limit.
    bool apply_move(QPoint global, Qt::KeyboardModifiers modifiers) {
        if (spin_.isNull()) {
            return false;
        }
        // The position as if the screen had no edges: the real x plus all jumps so far. It is 64
        // bits wide because repeated jumps let it grow far beyond a screen.
        const std::int64_t v = static_cast<std::int64_t>(global.x()) + warp_offset_;
        if (!scrubbing_) {
            if (std::llabs(v - press_point_.x()) < QGuiApplication::styleHints()->startDragDistance()) {
                return false;
            }
            scrubbing_ = true;
            scrub_state().scrubbing = this;
            spin_->setProperty(kScrubActiveProperty, true);
            // Anchored at the press and not at the present point. With a drag distance of 10 and a
            // press at 100, a move to 109 does nothing and one to 110 changes the value by ten
            // steps.
            anchor_x_ = press_point_.x();
            base_value_ = present_value(spin_);
            factor_ = factor_for(modifiers);
        } else if (factor_for(modifiers) != factor_) {
            // Keeps the value from jumping when a key goes down or up. If the field shows 50 and
            // Shift is first seen at 305, the value stays 50 there and becomes 70 at 307 with a
            // step of 1.
            anchor_at(v, modifiers);
        }
        const double d = factor_ * static_cast<double>(v - anchor_x_);
        set_value(d);
        warp_pointer(global, v);
        return true;
    }

    // d is the distance in steps, counted from base_value_.
    void set_value(double d) {
        if (auto* integer = qobject_cast<QSpinBox*>(spin_)) {
            double step = integer->singleStep();
            // The step follows the size of the base value, not the present one, so it stays the
            // same until the next anchor. For a base of 1234 the logarithm's floor is 3 and the
            // step 10 to the power of 2, that is 100.
            if (integer->stepType() == QAbstractSpinBox::AdaptiveDecimalStepType && std::fabs(base_value_) >= 100.0) {
                step = std::max(step, std::pow(10.0, std::floor(std::log10(std::fabs(base_value_))) - 1.0));
            }
            // Computed in double and clamped before converting: warped drags
            // can travel arbitrarily far.
            const double value = std::clamp(std::trunc(d) * step + base_value_,
                                            static_cast<double>(integer->minimum()),
                                            static_cast<double>(integer->maximum()));
            integer->setValue(static_cast<int>(std::round(value)));
        } else if (auto* real = qobject_cast<QDoubleSpinBox*>(spin_)) {
            // Fractions of a step count here: 25 pixels with Alt and a step of 0.1 add 0.25. In an
            // integer field the same drag gives 2.5, cut to 2 whole steps. The box itself rounds
            // to its decimals and keeps to its range.
            real->setValue(d * real->singleStep() + base_value_);
        }
    }

    // Moves the pointer to the other side at a screen edge, so that a drag can go on. On a screen
    // from 0 to 1919 a move right to 1918 jumps to 2 and adds 1916 to the offset; the next move,
    // to 3, counts as 1919, just one pixel further.
    void warp_pointer(QPoint global, std::int64_t v) {
        const int x = global.x();
        // Without sideways movement there is no direction, and so no edge to test.
        if (x == last_x_) {
            return;
        }
        const bool right = x > last_x_;
        last_x_ = x;
        QScreen* screen = QGuiApplication::screenAt(global);
        if (screen == nullptr) {
            return;
        }
        const QRect geometry = screen->geometry();
        int destination = 0;
        if (right && x >= geometry.right() - 1) {
            // One pixel clear of the zone that triggers a jump at that side, so the pointer does
            // not jump straight back.
            destination = geometry.left() + 2;
        } else if (!right && x <= geometry.left() + 1) {
            destination = geometry.right() - 2;
        } else {
            return;
        }
        const char* bound = right ? "maximum" : "minimum";
        // At its limit the value can go no further, so the pointer stays. The new anchor makes the
        // first pixel back change the value, instead of first undoing the overshoot. The limit is
        // read as a property because the common base class has no accessor for it.
        if (present_value(spin_) == spin_->property(bound).toDouble()) {
            anchor_x_ = v;
            base_value_ = present_value(spin_);
            return;
        }
        const QPoint target(destination, global.y());
        if (QPoint* sink = scrub_state().warp_destination) {
            *sink = target;
        } else {
            // On these platforms the pointer is not moved, and the function must leave before the
            // offset changes; otherwise the next position would be off by about a screen's width.
            const QString platform = QGuiApplication::platformName();
            if (platform.startsWith(QLatin1String("wayland")) || platform == QLatin1String("minimal") ||
                platform == QLatin1String("offscreen")) {
                return;
            }
            QCursor::setPos(screen, target);
        }
        // Done only after a jump. last_x_ becomes the target, so that the next move's direction is
        // judged from there.
        warp_offset_ += x - destination;
        last_x_ = destination;
    }

    QPointer<QAbstractSpinBox> spin_;
    bool active_ = false;
    bool scrubbing_ = false;
    QPoint press_point_;
    // Measured like v in apply_move(), with the jumps included, so it must not be compared with a
    // raw screen position after a jump.
    std::int64_t anchor_x_ = 0;
    double base_value_ = 0.0;
    double factor_ = 1.0;
    std::int64_t warp_offset_ = 0;
    // The x of the last applied move or the target of the last jump; held moves do not change it.
    int last_x_ = 0;
    // True while a queued begin_pass() is outstanding, so that there is one chain of passes at a
    // time.
    bool pass_posted_ = false;
    std::optional<HeldMove> held_;
    std::unique_ptr<QObject> pass_context_;
};

// Asked at each press, so a field disabled or made read-only later stops accepting new drags. Null
// is allowed because spin_at() returns it for "none".
[[nodiscard]] bool spin_accepts_scrub(const QAbstractSpinBox* spin) {
    return spin != nullptr && spin->isEnabled() && !spin->isReadOnly();
}

[[nodiscard]] QPoint rounded_global(const QMouseEvent* event) { return event->globalPosition().toPoint(); }

// True for genuine mouse input: neither made up from touch nor sent by the program. Under
// Automatic the other moves are applied one by one.
[[nodiscard]] bool from_window_system(const QMouseEvent* event) {
    return event->source() == Qt::MouseEventNotSynthesized && event->spontaneous();
}

// Scrubs the field from its label. The label owns it, and the field may be destroyed earlier; the
// filter then lets the label's events pass.
class ScrubLabelHandle final : public QObject {
public:
    ScrubLabelHandle(QLabel& label, QAbstractSpinBox& spin) : QObject(&label), label_(&label), spin_(&spin) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != label_ || spin_.isNull()) {
            return QObject::eventFilter(watched, event);
        }
        // Null for events other than mouse events; only the mouse cases below use it.
        auto* mouse = dynamic_cast<QMouseEvent*>(event);
        switch (event->type()) {
            case QEvent::MouseButtonPress:
                if (mouse->button() == Qt::LeftButton && spin_accepts_scrub(spin_)) {
                    gesture_.press(spin_, rounded_global(mouse));
                    return true;
                }
                break;
            case QEvent::MouseMove:
                if (gesture_.active()) {
                    // The event is consumed even while the drag distance is not reached, because
                    // the gesture owns the pointer from the press on.
                    gesture_.move(rounded_global(mouse), mouse->modifiers(), from_window_system(mouse));
                    return true;
                }
                break;
            case QEvent::MouseButtonRelease:
                if (mouse->button() == Qt::LeftButton && gesture_.active()) {
                    gesture_.finish(true);
                    return true;
                }
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QLabel> label_;
    QPointer<QAbstractSpinBox> spin_;
    ScrubGesture gesture_;
};

// Scrubs from the empty space between a label and its field. That space belongs to the parent
// widget, so one filter on the parent serves all its pairs. A cursor the parent already had when
// the filter was made is left alone.
class ScrubGapZones final : public QObject {
public:
    explicit ScrubGapZones(QWidget& container)
        : QObject(&container), container_(&container), own_cursor_(container.testAttribute(Qt::WA_SetCursor)) {}

    void add(QLabel* label, QAbstractSpinBox* spin) { pairs_.push_back({label, spin}); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != container_) {
            return QObject::eventFilter(watched, event);
        }
        auto* mouse = dynamic_cast<QMouseEvent*>(event);
        switch (event->type()) {
            case QEvent::MouseButtonPress:
                if (mouse->button() == Qt::LeftButton) {
                    QAbstractSpinBox* spin = spin_at(mouse->position().toPoint());
                    if (spin_accepts_scrub(spin)) {
                        gesture_.press(spin, rounded_global(mouse));
                        return true;
                    }
                }
                break;
            case QEvent::MouseButtonRelease:
                if (mouse->button() == Qt::LeftButton && gesture_.active()) {
                    gesture_.finish(true);
                    // The moves of a drag do not touch the cursor, so it is brought up to date for
                    // wherever the button was released.
                    show_cursor(spin_at(mouse->position().toPoint()) != nullptr);
                    return true;
                }
                break;
            case QEvent::MouseMove:
                if (gesture_.active()) {
                    gesture_.move(rounded_global(mouse), mouse->modifiers(), from_window_system(mouse));
                    return true;
                }
                // Moves without a button reach this point because install_scrub_handles() turns on
                // mouse tracking for the container.
                show_cursor(spin_at(mouse->position().toPoint()) != nullptr);
                break;
            case QEvent::Leave:
                if (!gesture_.active()) {
                    show_cursor(false);
                }
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    struct Pair {
        QPointer<QLabel> label;
        QPointer<QAbstractSpinBox> spin;
    };

    // Finds the field whose gap holds the point, in container coordinates; the first matching pair
    // wins. Pairs with a destroyed or hidden widget are skipped. Positions are mapped at each
    // call, so layout changes need no notice.
    [[nodiscard]] QAbstractSpinBox* spin_at(QPoint point) const {
        for (const Pair& pair : pairs_) {
            if (pair.label.isNull() || pair.spin.isNull() || !pair.label->isVisible() || !pair.spin->isVisible()) {
                continue;
            }
            const QRect label(pair.label->mapTo(container_, QPoint(0, 0)), pair.label->size());
            const QRect spin(pair.spin->mapTo(container_, QPoint(0, 0)), pair.spin->size());
            // right() is the label's last pixel, so a gap of 1 means that the two touch. A label
            // ending at 49 and a field starting at 58 give 9 and a zone from 50 to 57. Pairs that
            // share no row of pixels or lie more than 25 apart are left out.
            const int gap = spin.left() - label.right();
            if (gap < 2 || gap > 25 || spin.top() > label.bottom() || label.top() > spin.bottom()) {
                continue;
            }
            const QRect zone(QPoint(label.right() + 1, std::min(label.top(), spin.top())),
                             QPoint(spin.left() - 1, std::max(label.bottom(), spin.bottom())));
            if (zone.contains(point)) {
                return pair.spin;
            }
        }
        return nullptr;
    }

    void show_cursor(bool on) {
        // Unchanged states return early, as this runs on each hover move.
        if (own_cursor_ || container_.isNull() || on == cursor_shown_) {
            return;
        }
        cursor_shown_ = on;
        if (on) {
            container_->setCursor(Qt::SizeHorCursor);
        } else {
            container_->unsetCursor();
        }
    }

    QPointer<QWidget> container_;
    bool own_cursor_ = false;
    bool cursor_shown_ = false;
    std::vector<Pair> pairs_;
    ScrubGesture gesture_;
};

// Scrubbing from inside the field while it is not typed into; a click enters
// text entry with everything selected.
class ScrubFieldHandle final : public QObject {
public:
    ScrubFieldHandle(QLineEdit& edit, QAbstractSpinBox& spin, bool prefix_scrub)
        : QObject(&edit), edit_(&edit), spin_(&spin), edit_object_(&edit), spin_object_(&spin),
          prefix_scrub_(prefix_scrub) {
        edit.installEventFilter(this);
        spin.installEventFilter(this);
        edit.setCursor(Qt::SizeHorCursor);
        // Remembers which widget had the focus before it came into the field from outside, so that
        // a scrub can hand it back. Changes between the box and its line edit do not count.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
            if (now != nullptr && (now == spin_.data() || now == edit_.data()) && old != spin_.data() &&
                old != edit_.data()) {
                previous_focus_ = old;
            }
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (edit_.isNull() || spin_.isNull()) {
            return QObject::eventFilter(watched, event);
        }
        // The box's events are only observed and then passed on; the drag itself runs on the line
        // edit's events.
        if (watched == spin_object_) {
            watch_spin(event);
            return QObject::eventFilter(watched, event);
        }
        if (watched != edit_object_ || dynamic_cast<QLineEdit*>(watched) == nullptr) {
            return QObject::eventFilter(watched, event);
        }
        auto* mouse = dynamic_cast<QMouseEvent*>(event);
        switch (event->type()) {
            case QEvent::MouseButtonPress: {
                // Leaving the switch hands the press to the line edit as usual.
                if (mouse->button() != Qt::LeftButton || !spin_accepts_scrub(spin_) ||
                    over_popup_chevron(mouse->position().toPoint().x())) {
                    break;
                }
                const bool prefix = over_prefix(mouse->position().toPoint());
                const bool focused = focused_by_press_;
                focused_by_press_ = false;
                // During text entry a press places the text cursor, unless it is over the prefix
                // or is the very press that brought the focus.
                if (!prefix && editing_ && !focused) {
                    break;
                }
                gesture_.press(spin_, rounded_global(mouse));
                // Decides where the focus goes after a scrub: back to the earlier widget if this
                // press took it, nowhere if the field had none, and it stays if the field already
                // had it.
                if (focused) {
                    restore_focus_ = true;
                    return_focus_to_ = previous_focus_;
                } else {
                    restore_focus_ = !spin_->hasFocus();
                    return_focus_to_.clear();
                }
                return true;
            }
            case QEvent::MouseMove:
                if (gesture_.active()) {
                    if (gesture_.move(rounded_global(mouse), mouse->modifiers(), from_window_system(mouse))) {
                        edit_->deselect();
                    }
                    return true;
                }
                update_cursor(mouse->position().toPoint());
                break;
            case QEvent::MouseButtonRelease: {
                if (mouse->button() != Qt::LeftButton || !gesture_.active()) {
                    break;
                }
                // Read before finish() clears it.
                const bool was_scrubbing = gesture_.scrubbing();
                // A spin box emits editingFinished itself when it loses the focus. If a scrub is
                // about to give the focus away, emitting it here as well would report the same
                // edit twice.
                const bool emit_finished = was_scrubbing && restore_focus_ ? !spin_->hasFocus() : true;
                if (!gesture_.finish(emit_finished)) {
                    editing_ = true;
                    spin_->setFocus(Qt::MouseFocusReason);
                    spin_->selectAll();
                } else if (restore_focus_) {
                    // The earlier widget may have been destroyed or hidden during the drag; then
                    // the field just gives the focus up.
                    if (return_focus_to_ && return_focus_to_->isVisible()) {
                        return_focus_to_->setFocus(Qt::OtherFocusReason);
                    } else {
                        spin_->clearFocus();
                    }
                } else if (spin_->hasFocus()) {
                    spin_->selectAll();
                }
                update_cursor(mouse->position().toPoint());
                return true;
            }
            case QEvent::Leave:
                if (!gesture_.active()) {
                    edit_->setCursor(editing_ ? Qt::IBeamCursor : Qt::SizeHorCursor);
                }
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Keeps editing_ in step with the box's keys and focus. Tab or a shortcut starts text entry,
    // and so does a key other than a modifier; Escape, Return, Enter or losing the focus ends it.
    // A popup such as the context menu takes the focus only for a while and does not end it.
    void watch_spin(QEvent* event) {
        switch (event->type()) {
            case QEvent::KeyPress: {
                const int key = static_cast<QKeyEvent*>(event)->key();
                if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
                    editing_ = false;
                } else if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Meta &&
                           key != Qt::Key_Alt) {
                    editing_ = true;
                }
                break;
            }
            case QEvent::FocusOut:
                if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
                    editing_ = false;
                }
                break;
            case QEvent::FocusIn: {
                const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
                if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                    reason == Qt::ShortcutFocusReason) {
                    editing_ = true;
                } else if (reason == Qt::MouseFocusReason) {
                    // Focus by mouse does not start text entry, as the same press may begin a
                    // scrub. The mark lasts until the event loop's next turn, so that a click that
                    // does not reach the line edit, as on the arrow buttons, leaves nothing behind
                    // for a later press.
                    focused_by_press_ = true;
                    QTimer::singleShot(0, this, [this] { focused_by_press_ = false; });
                }
                break;
            }
            default:
                return;
        }
        edit_->setCursor(editing_ ? Qt::IBeamCursor : Qt::SizeHorCursor);
    }

    void update_cursor(QPoint point) {
        if (!editing_ || over_prefix(point)) {
            edit_->setCursor(Qt::SizeHorCursor);
        } else {
            edit_->setCursor(Qt::IBeamCursor);
        }
    }

    // Tells whether the point is where a drag scrubs even during text entry. With a prefix of 3
    // characters these are the text positions 0 to 2.
    [[nodiscard]] bool over_prefix(QPoint point) const {
        if (!prefix_scrub_) {
            return false;
        }
        const QString prefix = spin_->property("prefix").toString();
        if (!prefix.isEmpty()) {
            return edit_->cursorPositionAt(point) < prefix.size();
        }
        const QString text = edit_->text();
        if (text.isEmpty() || point.x() < 0 || edit_->cursorPositionAt(point) != 0) {
            return false;
        }
        // Without a prefix the zone is the blank space left of the text. Position 0 is also
        // reported over the left half of the first character, so a point half a character and 2
        // pixels further right is tested too. For an 8-pixel character that is 6 pixels, which
        // gives position 1 when the point was on the character.
        const int half = (edit_->fontMetrics().horizontalAdvance(text.front()) + 1) / 2;
        return edit_->cursorPositionAt(point + QPoint(half + 2, 0)) == 0;
    }

    // While the property is set, the last 14 pixels are kept out of scrubbing and a press there
    // goes to the line edit.
    [[nodiscard]] bool over_popup_chevron(int x) const {
        return spin_->property("velmor.numericPopupInstalled").toBool() && x >= edit_->width() - 14;
    }

    QPointer<QLineEdit> edit_;
    QPointer<QAbstractSpinBox> spin_;
    // The two as plain objects, only compared with the watched one: the
    // filter also sees events of their teardown, once they no longer are a
    // line edit and a spin box (read through the pointers above, that is undefined).
    const QObject* edit_object_;
    const QObject* spin_object_;
    bool prefix_scrub_ = false;
    // True during text entry: presses then place the text cursor and the pointer is an I-beam
    // outside the prefix zone.
    bool editing_ = false;
    bool focused_by_press_ = false;
    bool restore_focus_ = false;
    QPointer<QWidget> previous_focus_;
    QPointer<QWidget> return_focus_to_;
    ScrubGesture gesture_;
};

class SelectAllOnFocusFilter final : public QObject {
public:
    SelectAllOnFocusFilter(QWidget& widget, QLineEdit& edit) : QObject(&widget), widget_(&widget), edit_(&edit) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == QEvent::FocusIn) {
            QPointer<QWidget> widget = widget_;
            QPointer<QLineEdit> edit = edit_;
            // Put off to the event loop's next turn, because the mouse press that brings the focus
            // would place the cursor and undo the selection. By then the widgets may be gone or
            // the focus elsewhere, hence the checks.
            QTimer::singleShot(0, widget_, [widget, edit] {
                if (widget && edit && widget->hasFocus()) {
                    edit->selectAll();
                }
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> widget_;
    QPointer<QLineEdit> edit_;
};

// Sets up the label, the gap and the inside of the field; each handle is owned by the widget it
// watches. Callers check has_scrub_handles() first, since a second call would add a second set of
// filters. A label needs its parent by now, or it gets no gap zone.
void install_scrub_handles(QLabel* label, QAbstractSpinBox* spin, bool prefix_scrub) {
    spin->setProperty(kScrubHandleInstalledProperty, true);
    if (label != nullptr) {
        label->installEventFilter(new ScrubLabelHandle(*label, *spin));
        label->setCursor(Qt::SizeHorCursor);
        if (auto* container = label->parentWidget()) {
            // The container's filter is found again through a property, so that further labels
            // join it. The cast is dynamic_cast because the class has no Q_OBJECT macro, which
            // qobject_cast needs.
            auto* zones =
                dynamic_cast<ScrubGapZones*>(qvariant_cast<QObject*>(container->property("velmor.scrubGapZones")));
            if (zones == nullptr) {
                zones = new ScrubGapZones(*container);
                container->setMouseTracking(true);
                container->installEventFilter(zones);
                container->setProperty("velmor.scrubGapZones", QVariant::fromValue(static_cast<QObject*>(zones)));
            }
            zones->add(label, spin);
        }
    }
    if (auto* edit = spin->findChild<QLineEdit*>()) {
        // Not a leak: the constructor makes the line edit its parent and installs the filters.
        new ScrubFieldHandle(*edit, *spin, prefix_scrub);
    }
}

[[nodiscard]] bool has_scrub_handles(const QAbstractSpinBox* spin) {
    return spin->property(kScrubHandleInstalledProperty).toBool();
}

// A label counts when it has at least one letter: "W:" does, while "%" or "×" does not. Beyond
// ASCII, Unicode's letter property decides. The exempt property overrides the text.
[[nodiscard]] bool label_names_a_field(const QLabel& label) {
    if (label.property(kScrubLabelExemptProperty).toBool()) {
        return false;
    }
    for (const QChar c : label.text()) {
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c.unicode() >= 0x80 && c.isLetter())) {
            return true;
        }
    }
    return false;
}

// The layouts to search inside a widget: its own, that of a scroll area's content, or those of all
// pages of a tab widget. A spin box gives none, so its inner parts are not searched.
// first_scrub_control() takes an empty result to mean a single control.
[[nodiscard]] std::vector<QLayout*> scrub_child_layouts(QWidget* widget) {
    if (widget == nullptr || qobject_cast<QAbstractSpinBox*>(widget) != nullptr) {
        return {};
    }
    if (auto* scroll = qobject_cast<QScrollArea*>(widget)) {
        if (scroll->widget() != nullptr && scroll->widget()->layout() != nullptr) {
            return {scroll->widget()->layout()};
        }
        return {};
    }
    if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
        std::vector<QLayout*> layouts;
        for (int i = 0; i < tabs->count(); ++i) {
            for (QLayout* layout : scrub_child_layouts(tabs->widget(i))) {
                layouts.push_back(layout);
            }
        }
        return layouts;
    }
    if (widget->layout() != nullptr) {
        return {widget->layout()};
    }
    return {};
}

// Declared ahead because the two functions call each other for nested containers.
QWidget* first_scrub_control(QLayout* layout);

[[nodiscard]] QWidget* first_control_in(QWidget* widget) {
    for (QLayout* layout : scrub_child_layouts(widget)) {
        if (QWidget* found = first_scrub_control(layout)) {
            return found;
        }
    }
    return nullptr;
}

// Returns the first control in layout order, depth first, passing over sliders and labels without
// letters. A label that names a field is returned as well, to stop the search: in "Size" followed
// by a box with "W:" and a field, "Size" gets the "W:" label, which is no spin box, and the field
// is left to "W:".
QWidget* first_scrub_control(QLayout* layout) {
    for (int i = 0; layout != nullptr && i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QLayout* inner = item->layout()) {
            if (QWidget* found = first_scrub_control(inner)) {
                return found;
            }
            continue;
        }
        QWidget* widget = item->widget();
        if (widget == nullptr || qobject_cast<QSlider*>(widget) != nullptr) {
            continue;
        }
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (label_names_a_field(*label)) {
                return label;
            }
            continue;
        }
        const std::vector<QLayout*> children = scrub_child_layouts(widget);
        if (children.empty()) {
            // Other controls, such as a check box, also end the search, so a label does not reach
            // past its own control to a later field.
            return widget;
        }
        if (QWidget* found = first_control_in(widget)) {
            return found;
        }
    }
    return nullptr;
}

// Finds what the item after a label offers: a spin box directly, or the first control inside a
// layout or container. A plain control of another kind has no layout and gives null.
[[nodiscard]] QWidget* control_of_item(QLayoutItem* item) {
    if (item == nullptr) {
        return nullptr;
    }
    if (QLayout* layout = item->layout()) {
        return first_scrub_control(layout);
    }
    QWidget* widget = item->widget();
    if (widget == nullptr || qobject_cast<QAbstractSpinBox*>(widget) != nullptr) {
        return widget;
    }
    return first_control_in(widget);
}

}  // namespace

void detail::apply_pending_scrub_move() {
    if (ScrubGesture* gesture = scrub_state().with_pending_move) {
        gesture->apply_held();
    }
}

// A field keeps the first handles it gets, so running the installers again over the same dialog
// changes nothing. A null field is accepted, which lets the layout walk pass on whatever it found.
void install_scrub_label(QLabel* label, QAbstractSpinBox* spin) {
    if (label == nullptr || spin == nullptr || has_scrub_handles(spin) ||
        (qobject_cast<QSpinBox*>(spin) == nullptr && qobject_cast<QDoubleSpinBox*>(spin) == nullptr)) {
        return;
    }
    install_scrub_handles(label, spin, false);
}

void install_prefix_scrub(QSpinBox* spin) {
    if (spin == nullptr || has_scrub_handles(spin)) {
        return;
    }
    // Without a label only the field itself scrubs; the flag lets over_prefix() keep the prefix
    // zone draggable during text entry.
    install_scrub_handles(nullptr, spin, true);
}

void install_scrub_labels_in(QWidget* widget) {
    if (widget != nullptr) {
        install_scrub_labels_in_layout(widget->layout());
    }
}

// Walks nested layouts and containers and pairs each naming label with a field. A buddy that is a
// spin box comes first, then the item that follows the label.
void install_scrub_labels_in_layout(QLayout* layout) {
    if (layout == nullptr) {
        return;
    }
    const int count = layout->count();
    for (int i = 0; i < count; ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QLayout* inner = item->layout()) {
            install_scrub_labels_in_layout(inner);
            continue;
        }
        QWidget* widget = item->widget();
        if (widget == nullptr) {
            continue;
        }
        auto* label = qobject_cast<QLabel*>(widget);
        if (label == nullptr) {
            for (QLayout* child : scrub_child_layouts(widget)) {
                install_scrub_labels_in_layout(child);
            }
            continue;
        }
        if (!label_names_a_field(*label)) {
            continue;
        }
        auto* spin = qobject_cast<QAbstractSpinBox*>(label->buddy());
        if (spin == nullptr) {
            QLayoutItem* next = i + 1 < count ? layout->itemAt(i + 1) : nullptr;
            // A slider between label and field is skipped: in label, slider, field the label at i
            // gets the field at i + 2.
            if (next != nullptr && qobject_cast<QSlider*>(next->widget()) != nullptr) {
                next = i + 2 < count ? layout->itemAt(i + 2) : nullptr;
            }
            spin = qobject_cast<QAbstractSpinBox*>(control_of_item(next));
        }
        install_scrub_label(label, spin);
    }
}

// True from the moment the drag distance is reached until finish(), not from the press.
bool spin_box_scrub_active(const QAbstractSpinBox* spin) {
    return spin != nullptr && spin->property(kScrubActiveProperty).toBool();
}

bool scrub_in_progress() { return scrub_state().scrubbing != nullptr; }

// The property keeps a second call from installing another filter.
void select_all_on_focus(QLineEdit& edit) {
    if (edit.property("velmor.selectAllOnFocus").toBool()) {
        return;
    }
    edit.setProperty("velmor.selectAllOnFocus", true);
    edit.installEventFilter(new SelectAllOnFocusFilter(edit, edit));
}

// The focus is watched on the box, but the selection is made in its line edit; a box without one
// is left as it is.
void select_all_on_focus(QAbstractSpinBox& spin) {
    QLineEdit* edit = spin.findChild<QLineEdit*>();
    if (edit == nullptr || spin.property("velmor.selectAllOnFocus").toBool()) {
        return;
    }
    spin.setProperty("velmor.selectAllOnFocus", true);
    spin.installEventFilter(new SelectAllOnFocusFilter(spin, *edit));
}

void set_scrub_move_coalescing_for_testing(ScrubMoveCoalescing mode) { scrub_state().mode = mode; }

// A running total for all gestures; callers compare it before and after.
int scrub_moves_coalesced_for_testing() { return scrub_state().held_moves; }

// The pointer is kept, so the point must live until another one or null is set. While it is set,
// jumps are written there and the real pointer stays put; null brings back real jumps.
void set_scrub_warp_destination_for_testing(QPoint* destination) { scrub_state().warp_destination = destination; }

}  // namespace velmor::ui
