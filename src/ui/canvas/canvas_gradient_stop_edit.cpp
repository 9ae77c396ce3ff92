// Editing one gradient stop of the on-canvas handles: Delete on the selected
// stop, a double click, the stop context menu and the opacity popup. Like the
// drags, every change leaves through the gradient fill edit callback.

#include <QAction>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

namespace {

using Kind = GradientHandlePartKind;

// A free function has no tr(), so the translation context is spelled out here, and lookups depend
// on that string matching the class name.
QString translated(const char* text) { return QCoreApplication::translate("velmor::ui::CanvasWidget", text); }

QString keeps_two_stops(bool opacity) {
    return opacity ? translated("A gradient keeps at least two opacity stops.")
                   : translated("A gradient keeps at least two color stops.");
}

// Enter keeps the popup's value and Esc puts it back; hiding the frame keeps it.
class GradientOpacityPopupKeys : public QObject {
public:
    // The frame becomes the parent, so the filter dies with the popup and parent() in eventFilter
    // identifies the frame among the three watched widgets.
    GradientOpacityPopupKeys(QFrame* frame, QSpinBox* spin, std::function<void(bool)> finish)
        : QObject(frame), spin_(spin), finish_(std::move(finish)) {}

protected:
    // Runs before the watched widget sees the event. Returning true swallows Enter and Esc, so
    // neither the spin box nor the popup frame handles them a second time.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A click outside closes a Qt::Popup window without any key press, and this Hide is the
        // sole notice of it. Hide also arrives after Enter or Esc has closed the frame; by then
        // the edit is gone and finish_ returns at its first test.
        if (event->type() == QEvent::Hide && watched == parent()) {
            finish_(true);
            return false;
        }
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Text still being typed may not be the spin box's value yet. interpretText() settles
            // it, and a resulting valueChanged updates current_percent before finish_ reads it.
            if (spin_ != nullptr) {
                spin_->interpretText();
            }
            finish_(true);
            return true;
        }
        if (key == Qt::Key_Escape) {
            finish_(false);
            return true;
        }
        return false;
    }

private:
    // The spin box is a sibling under the same frame and can be destroyed before this object,
    // hence a pointer that turns null.
    QPointer<QSpinBox> spin_;
    std::function<void(bool)> finish_;
};

// The edit's gradient with the popup's value on its opacity stop (added when
// there is none); the stop's index.
std::pair<LayerStyleGradient, std::int32_t> with_popup_opacity(const LayerStyleGradient& original,
                                                               std::int32_t opacity_index, float location,
                                                               std::int32_t percent) {
    // Starts from a copy of the opening gradient each time. Were the values applied on top of each
    // other, an index of -1 would add another stop for each slider step.
    LayerStyleGradient gradient = original;
    // A negative index means there is no stop at the location yet; the index returned for the
    // added one is used instead. With 45 percent the stop then gets an opacity of 0.45.
    const std::int32_t index = opacity_index >= 0 ? opacity_index : add_gradient_alpha_stop(gradient, location);
    gradient.definition.alpha_stops[static_cast<std::size_t>(index)].opacity = static_cast<float>(percent) / 100.0f;
    return {std::move(gradient), index};
}

}  // namespace

void CanvasWidget::set_shape_appearance_requested_callback(std::function<void()> callback) {
    shape_appearance_requested_callback_ = std::move(callback);
}

// Returns true when the key was used up here. A held key acts once: a refusal at two stops keeps
// the selection, so without the auto-repeat test the same message would be reported again on each
// repeat.
bool CanvasWidget::handle_gradient_handle_key(const QKeyEvent& event) {
    const int key = event.key();
    if (gradient_handles_enabled() && event.modifiers() == Qt::NoModifier &&
        (key == Qt::Key_Delete || key == Qt::Key_Backspace) && !event.isAutoRepeat() &&
        delete_selected_gradient_stop()) {
        return true;
    }
    if (gradient_handle_drag_ && key == Qt::Key_Escape) {
        cancel_gradient_fill_handle_drag();
        return true;
    }
    return false;
}

// Returns true whenever a selected stop took the key, even if a lock or the two-stop minimum
// prevented the removal. False means that there was no usable selection or that a drag was
// running.
bool CanvasWidget::delete_selected_gradient_stop() {
    const std::optional<GradientHandlePart> selected = gradient_fill_selected_stop();
    // The remembered selection may no longer resolve to a stop. It is forgotten then, and also
    // during a drag, so that its mark does not linger on the canvas.
    if (!selected || gradient_handle_drag_) {
        if (gradient_selected_stop_) {
            gradient_selected_stop_.reset();
            update();
        }
        return false;
    }
    // A resolved selection is taken to imply that the handle layer and its gradient exist, which
    // is why neither is tested before being dereferenced.
    const Layer* layer = gradient_fill_handle_layer();
    if (gradient_handle_layer_locked(*layer)) {
        return true;
    }
    // The removal works on a copy; the layer itself is not written here, so a refused removal
    // leaves nothing to undo.
    LayerStyleGradient gradient = *gradient_handle_gradient(*layer);
    const bool opacity = selected->kind == Kind::OpacityStop;
    if (!(opacity ? remove_gradient_alpha_stop(gradient, selected->index)
                  : remove_gradient_color_stop(gradient, selected->index))) {
        report_status_error(keeps_two_stops(opacity));
        return true;
    }
    // The target has to be read before the reset destroys it. The reset in turn comes before the
    // callback, because the index now names another stop: after removing stop 2 of 0 to 3, index 2
    // is the former stop 3.
    const GradientHandleTarget target = gradient_selected_stop_->target;
    gradient_selected_stop_.reset();
    if (gradient_fill_edit_callback_) {
        send_gradient_fill_edit(layer->id(), gradient, GradientFillEditPhase::Commit, ++gradient_edit_serial_,
                                opacity ? translated("Delete Opacity Stop") : translated("Delete Color Stop"), target);
    }
    update();
    return true;
}

// Returns true for a hit on any handle part, including parts that have no double click action and
// stops on a locked layer, so the click counts as handled. A running drag or a click beside the
// handles returns false.
bool CanvasWidget::double_click_gradient_fill_handle(const QMouseEvent& event) {
    if (event.button() != Qt::LeftButton || gradient_handle_drag_) {
        return false;
    }
    const std::optional<GradientFillHandles> handles = gradient_fill_handles();
    if (!handles) {
        return false;
    }
    const GradientHandlePart part = gradient_fill_handle_part_at(event.position());
    if (part.kind == Kind::None) {
        return false;
    }
    if (part.kind == Kind::ColorStop) {
        if (!gradient_handle_layer_locked(*gradient_fill_handle_layer()) &&
            gradient_fill_stop_color_requested_callback_) {
            // Calling through a copy keeps the function object alive even if the call leads to the
            // member being replaced.
            const GradientFillStopColorRequestedCallback callback = gradient_fill_stop_color_requested_callback_;
            callback(handles->layer_id, part.index, handles->target);
        }
    } else if (part.kind == Kind::OpacityStop) {
        open_gradient_opacity_popup(part);
    }
    return true;
}

// Returns false when the position is not on a color or opacity stop or a drag is running, and then
// neither the selection nor any menu is touched.
bool CanvasWidget::show_gradient_stop_context_menu(QPoint widget_position, QPoint global_position) {
    const std::optional<GradientFillHandles> handles = gradient_fill_handles();
    if (!handles || gradient_handle_drag_) {
        return false;
    }
    const GradientHandlePart part = gradient_fill_handle_part_at(QPointF(widget_position));
    if (part.kind != Kind::ColorStop && part.kind != Kind::OpacityStop) {
        return false;
    }
    const bool opacity = part.kind == Kind::OpacityStop;
    // Held by value in the actions below, since popup() returns at once and they fire later. The
    // selection is set to the same stop before the menu appears, which is what the check in each
    // action compares against.
    const GradientSelectedStop stop{handles->layer_id, opacity, part.index, handles->target};
    gradient_selected_stop_ = stop;
    update();
    // Only stops of the clicked kind count: with two color stops and five opacity stops, Delete is
    // disabled on a color stop and enabled on an opacity stop.
    const std::size_t count =
        opacity ? handles->gradient.definition.alpha_stops.size() : handles->gradient.definition.color_stops.size();

    QMenu* menu = open_canvas_context_menu(QStringLiteral("gradientStopContextMenu"));
    // QMenu hides action tooltips by default, and the reason for a disabled Delete is given in
    // one.
    menu->setToolTipsVisible(true);
    // Each action acts only while its stop is still the selected one.
    const auto add = [this, menu, stop](const QString& text, const char* name, std::function<void()> effect) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        // If the selection was cleared or moved while the menu was open, the stored index may
        // belong to a different stop, so the effect is skipped. Using the canvas as context ends
        // the connection when the canvas is destroyed.
        connect(action, &QAction::triggered, this, [this, stop, effect = std::move(effect)] {
            if (gradient_selected_stop_ && gradient_selected_stop_->layer_id == stop.layer_id &&
                gradient_selected_stop_->opacity == stop.opacity && gradient_selected_stop_->index == stop.index) {
                effect();
            }
        });
        return action;
    };
    if (opacity) {
        add(translated("Opacity..."), "gradientStopOpacityAction", [this, part] { open_gradient_opacity_popup(part); });
    }
    QAction* remove =
        add(translated("Delete Stop"), "gradientStopDeleteAction", [this] { delete_selected_gradient_stop(); });
    if (count <= 2) {
        remove->setEnabled(false);
        remove->setToolTip(keeps_two_stops(opacity));
    }
    if (opacity) {
        add(translated("Fill Layer Settings..."), "gradientStopFillSettingsAction", [this] {
            if (shape_appearance_requested_callback_) {
                const std::function<void()> callback = shape_appearance_requested_callback_;
                callback();
            }
        });
    } else {
        add(translated("Change Color..."), "gradientStopColorAction", [this, stop] {
            if (gradient_fill_stop_color_requested_callback_) {
                const GradientFillStopColorRequestedCallback callback = gradient_fill_stop_color_requested_callback_;
                callback(stop.layer_id, stop.index, stop.target);
            }
        });
        // Passes the color stop itself; the popup then looks for an opacity stop at the same
        // location and falls back to adding one.
        QAction* here = add(translated("Opacity Here..."), "gradientStopOpacityHereAction",
                            [this, part] { open_gradient_opacity_popup(part); });
        here->setToolTip(
            translated("Set the gradient's opacity at this color stop (adds an opacity stop here when there is none)"));
    }
    menu->popup(global_position);
    return true;
}

// Allows one popup at a time. A locked layer returns true without opening anything, while false
// means that the part, layer or index cannot be edited.
bool CanvasWidget::open_gradient_opacity_popup(GradientHandlePart part) {
    if (gradient_handle_drag_ || gradient_opacity_edit_ ||
        (part.kind != Kind::ColorStop && part.kind != Kind::OpacityStop) || part.index < 0) {
        return false;
    }
    const Layer* layer = gradient_fill_handle_layer();
    if (layer == nullptr) {
        return false;
    }
    if (gradient_handle_layer_locked(*layer)) {
        return true;
    }
    GradientOpacityEdit edit;
    edit.layer_id = layer->id();
    // This snapshot is the base of each Live edit and is also what a Revert sends back, so it must
    // stay unmodified while the popup is open.
    edit.gradient = *gradient_handle_gradient(*layer);
    edit.target = gradient_handle_target(*layer).value_or(GradientHandleTarget::Fill);
    // Both references point into edit.gradient and must not be used once edit is moved into the
    // member below.
    const std::vector<GradientAlphaStop>& alpha = edit.gradient.definition.alpha_stops;
    const std::vector<GradientColorStop>& color = edit.gradient.definition.color_stops;
    const auto index = static_cast<std::size_t>(part.index);
    if (part.kind == Kind::OpacityStop) {
        // The part may come from a menu opened earlier, so its index is checked against the
        // gradient as it is now.
        if (index >= alpha.size()) {
            return false;
        }
        edit.opacity_index = part.index;
        edit.location = alpha[index].location;
    } else {
        if (index >= color.size()) {
            return false;
        }
        edit.location = color[index].location;
        // Locations are floats, so a stop within 0.001 counts as being here: for a color stop at
        // 0.5, an opacity stop at 0.5004 is edited, while one at 0.502 is not and the index stays
        // -1.
        const auto same = std::find_if(alpha.begin(), alpha.end(), [&](const GradientAlphaStop& stop) {
            return std::abs(stop.location - edit.location) <= 0.001f;
        });
        edit.opacity_index = same == alpha.end() ? -1 : static_cast<std::int32_t>(same - alpha.begin());
    }
    const double value = edit.opacity_index >= 0 ? alpha[static_cast<std::size_t>(edit.opacity_index)].opacity
                                                 : gradient_stop_opacity(edit.gradient, edit.location, false);
    // An opacity of 0.456 opens as 46. Closing compares whole percents, so leaving the popup at 46
    // does not rewrite the stop as 0.46.
    const int percent = std::clamp(static_cast<int>(std::lround(value * 100.0)), 0, 100);
    edit.opening_percent = percent;
    edit.current_percent = percent;
    // One serial covers the whole popup session, tying its Live edits to the Commit or Revert that
    // ends it.
    edit.serial = ++gradient_edit_serial_;

    auto* frame = new QFrame(this, Qt::Popup);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    // Without this the click that dismisses the popup would be replayed to the widget under it and
    // could act on the canvas.
    frame->setAttribute(Qt::WA_NoMouseReplay);
    frame->setObjectName(QStringLiteral("gradientOpacityStopPopup"));
    frame->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(6);
    auto* slider = new QSlider(Qt::Horizontal, frame);
    slider->setObjectName(QStringLiteral("gradientOpacityStopSlider"));
    slider->setRange(0, 100);
    // Both controls get their value before the signals are connected, so opening the popup sends
    // no edit.
    slider->setValue(percent);
    slider->setMinimumWidth(120);
    auto* spin = new QSpinBox(frame);
    spin->setObjectName(QStringLiteral("gradientOpacityStopSpin"));
    spin->setRange(0, 100);
    spin->setSuffix(QStringLiteral("%"));
    spin->setValue(percent);
    spin->setAccessibleName(translated("Stop opacity"));
    row->addWidget(new QLabel(translated("Opacity:"), frame));
    row->addWidget(slider, 1);
    row->addWidget(spin);

    edit.popup = frame;
    // Stored before the connections and before show(), because the value and finish handlers
    // return early when there is no edit.
    gradient_opacity_edit_ = std::move(edit);
    // The two controls mirror each other. Blocking the partner's signals while it is set makes one
    // user change send one Live edit instead of two.
    connect(slider, &QSlider::valueChanged, frame, [this, spin](int value) {
        const QSignalBlocker blocker(spin);
        spin->setValue(value);
        set_gradient_opacity_popup_value(value);
    });
    connect(spin, &QSpinBox::valueChanged, frame, [this, slider](int value) {
        const QSignalBlocker blocker(slider);
        slider->setValue(value);
        set_gradient_opacity_popup_value(value);
    });
    auto* keys =
        new GradientOpacityPopupKeys(frame, spin, [this](bool accept) { finish_gradient_opacity_popup(accept); });
    // Key presses go to whichever control has the focus, while the Hide that matters goes to the
    // frame, so the filter is installed on all three.
    frame->installEventFilter(keys);
    slider->installEventFilter(keys);
    spin->installEventFilter(keys);

    place_gradient_opacity_popup(*frame, part);
    frame->show();
    spin->setFocus(Qt::PopupFocusReason);
    spin->selectAll();
    if (status_callback_) {
        status_callback_(translated("Set the opacity. Enter or a click outside keeps it, Esc puts it back."));
    }
    return true;
}

// Puts the popup beside the handle line, 16 pixels from the stop: color stops on one side and
// opacity stops on the other. If the part has no position, the middle of the canvas is the anchor.
void CanvasWidget::place_gradient_opacity_popup(QFrame& popup, GradientHandlePart part) const {
    popup.adjustSize();
    const QSize size = popup.sizeHint();
    const double w = size.width();
    const double h = size.height();
    const QPointF anchor = gradient_fill_handle_widget_position(part).value_or(QPointF(width() / 2.0, height() / 2.0));
    double x = anchor.x() - w / 2.0;
    double y = anchor.y() - 16.0 - h;
    if (const std::optional<HandleGeometry> geometry = gradient_fill_handle_geometry()) {
        const QPointF d = geometry->end - geometry->start;
        const double length = std::hypot(d.x(), d.y());
        // Start and end can coincide, and dividing by that length would fail, so a horizontal
        // direction is assumed.
        const QPointF u = length < 1e-9 ? QPointF(1.0, 0.0) : d / length;
        const double s = part.kind == Kind::ColorStop ? 1.0 : -1.0;
        // Moves along the line's normal. With a line running left to right, an anchor of (300,
        // 100) and a 200 by 40 popup, a color stop gives (200, 116), below the line, and an
        // opacity stop gives (200, 44), above it. The height is subtracted when the popup lies
        // above, so that its bottom edge faces the stop.
        x = anchor.x() - 16.0 * s * u.y() - w / 2.0;
        y = anchor.y() + 16.0 * s * u.x() - (s * u.x() < 0.0 ? h : 0.0);
    }
    QPoint at = mapToGlobal(QPoint(static_cast<int>(std::round(x)), static_cast<int>(std::round(y))));
    if (const QScreen* shown = screen() != nullptr ? screen() : QGuiApplication::primaryScreen()) {
        const QRect area = shown->availableGeometry();
        // QRect::right() is left + width - 1, hence the + 1: on a 1920 wide area starting at 0, a
        // 200 wide popup stops at x = 1720. The outer max lets the left and top edges win if the
        // popup is larger than the area.
        at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - size.width())));
        at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - size.height())));
    }
    popup.move(at);
}

void CanvasWidget::set_gradient_opacity_popup_value(int percent) {
    if (!gradient_opacity_edit_ || gradient_opacity_edit_->closing) {
        return;
    }
    GradientOpacityEdit& edit = *gradient_opacity_edit_;
    edit.current_percent = std::clamp(percent, 0, 100);
    if (gradient_fill_edit_callback_) {
        edit.changed = true;
        // The callback could end this edit and destroy what the reference points to, so the
        // arguments come from a copy and the reference is not used afterwards.
        const GradientOpacityEdit sent = edit;
        send_gradient_fill_edit(
            sent.layer_id,
            with_popup_opacity(sent.gradient, sent.opacity_index, sent.location, sent.current_percent).first,
            GradientFillEditPhase::Live, sent.serial, QString(), sent.target);
    }
    update();
}

void CanvasWidget::finish_gradient_opacity_popup(bool accept) {
    if (!gradient_opacity_edit_ || gradient_opacity_edit_->closing) {
        return;
    }
    // The edit is taken out before anything is sent or closed. close() below causes a Hide, which
    // calls this method again with accept set, and the empty member stops that second call;
    // otherwise Esc could be followed by an accept.
    GradientOpacityEdit edit = std::move(*gradient_opacity_edit_);
    gradient_opacity_edit_.reset();
    edit.closing = true;
    if (gradient_fill_edit_callback_) {
        // A missing stop is added even at the opening value, since adding it is the point. An
        // existing stop needs a different percent: going from 40 to 70 and back to 40 takes the
        // Revert branch, which undoes the Live edits without a Commit.
        if (accept && (edit.opacity_index < 0 || edit.current_percent != edit.opening_percent)) {
            auto [gradient, index] =
                with_popup_opacity(edit.gradient, edit.opacity_index, edit.location, edit.current_percent);
            // Selects the edited or newly added stop before the callback runs, so code reached
            // from it already sees the new index.
            gradient_selected_stop_ = GradientSelectedStop{edit.layer_id, true, index, edit.target};
            send_gradient_fill_edit(
                edit.layer_id, gradient, GradientFillEditPhase::Commit, edit.serial,
                edit.opacity_index < 0 ? translated("Add Opacity Stop") : translated("Change Opacity Stop"),
                edit.target);
        } else if (edit.changed) {
            send_gradient_fill_edit(edit.layer_id, edit.gradient, GradientFillEditPhase::Revert, edit.serial, QString(),
                                    edit.target);
        }
    }
    // When a Hide led here the frame is no longer visible and needs no closing. Otherwise close()
    // also deletes it, through WA_DeleteOnClose.
    if (edit.popup && edit.popup->isVisible()) {
        edit.popup->close();
    }
    update();
}

// Null when no edit is open, and also when the frame has already been destroyed.
QWidget* CanvasWidget::gradient_opacity_popup() const {
    return gradient_opacity_edit_ ? gradient_opacity_edit_->popup.data() : nullptr;
}

}  // namespace velmor::ui
