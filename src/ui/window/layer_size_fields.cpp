/*
 * Keeps four spin boxes and a link button in step with the frame of the selected layers, in both
 * directions. Toward the fields, the canvas frame is written with signals blocked, so a refresh
 * never looks like typing. Toward the layers, a changed value marks size or position as pending,
 * records which layers it was meant for and restarts a single-shot timer; when that fires, the
 * pending numbers replace parts of the current frame. One state object per window carries the
 * flags, target key and aspect ratio between these calls. Widgets are looked up by object name
 * each time, so no pointer to them is stored.
 */
#include "ui/window/layer_size_fields.h"

#include <QAbstractButton>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/model/document.h"
#include "ui/canvas/canvas_edit_target.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"
#include "ui/shell/named_descendant.h"

namespace velmor::ui {

namespace {

// Counted from the last change, since each change restarts the timer.
constexpr int kApplyDelayMs = 250;
// Smaller differences count as no edit: 100.03 against a frame of 100 leaves the layers alone and
// makes no call to the canvas.
constexpr double kUnchangedPixels = 0.05;

// What the window remembers between a key in a field and the apply.
class LayerSizeFieldsState : public QObject {
public:
    explicit LayerSizeFieldsState(QObject* parent) : QObject(parent) {
        setObjectName(QStringLiteral("layerSizeFieldsState"));
    }
    QTimer* timer = nullptr;
    // Size and position are flagged separately, so typing a width does not also write back an x or
    // y that the canvas may have changed since.
    bool size_pending = false;
    bool position_pending = false;
    // The target key at the time of the last edit. An apply goes ahead only if the key is still
    // the same, so numbers typed for one layer cannot land on another.
    std::vector<std::uint64_t> key;
    // Width divided by height of the last frame shown. Typing does not update it, so field
    // rounding does not add up over several keys.
    double aspect = 1.0;
};

// Creates the state on the first call and finds it by object name afterwards. The window is its
// parent and deletes it, so the reference lasts as long as the window.
LayerSizeFieldsState& state_of(MainWindow& window) {
    if (auto* found = find_named_descendant<LayerSizeFieldsState*>(window, QStringLiteral("layerSizeFieldsState"),
                                                              Qt::FindDirectChildrenOnly)) {
        return *found;
    }
    return *new LayerSizeFieldsState(&window);
}

// Pointers from one lookup, null for whatever was not found. They are fetched anew for each call
// and not kept.
struct Fields {
    QWidget* panel = nullptr;
    QDoubleSpinBox* width = nullptr;
    QAbstractButton* link = nullptr;
    QDoubleSpinBox* height = nullptr;
    QDoubleSpinBox* x = nullptr;
    QDoubleSpinBox* y = nullptr;

    // The link button is left out on purpose: without it the fields still work, just unlinked.
    [[nodiscard]] bool spins() const { return width != nullptr && height != nullptr && x != nullptr && y != nullptr; }
};

Fields fields_of(const MainWindow& window) {
    Fields out;
    out.panel = find_named_descendant<QWidget*>(window, QStringLiteral("propertiesLayerSizePanel"));
    if (out.panel == nullptr) {
        return out;
    }
    out.width = out.panel->findChild<QDoubleSpinBox*>(QStringLiteral("propertiesLayerWidthSpin"));
    out.link = out.panel->findChild<QAbstractButton*>(QStringLiteral("propertiesLayerLinkSizeButton"));
    out.height = out.panel->findChild<QDoubleSpinBox*>(QStringLiteral("propertiesLayerHeightSpin"));
    out.x = out.panel->findChild<QDoubleSpinBox*>(QStringLiteral("propertiesLayerXSpin"));
    out.y = out.panel->findChild<QDoubleSpinBox*>(QStringLiteral("propertiesLayerYSpin"));
    return out;
}

// Empty without a canvas or document, and also when the canvas itself reports no frame. In each
// case the panel gets hidden.
std::optional<CanvasWidget::LayerFrameState> frame_of(const MainWindow& window) {
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr || !window.has_active_document()) {
        return std::nullopt;
    }
    return canvas->layer_frame_state();
}

// The blocker keeps valueChanged from reaching the handlers below, which would take the refresh
// for a typed value and schedule an apply.
void set_quietly(QDoubleSpinBox* field, double value, bool enabled) {
    if (field == nullptr) {
        return;
    }
    const QSignalBlocker blocker(field);
    field->setValue(value);
    field->setEnabled(enabled);
}

void on_apply_timer(MainWindow& window) {
    const Fields fields = fields_of(window);
    for (const QDoubleSpinBox* field : {fields.width, fields.height, fields.x, fields.y}) {
        if (field != nullptr && spin_box_scrub_active(field)) {
            // A scrub still in progress puts the apply off by another full delay, repeatedly if
            // needed, so the layers change once the drag has ended. The timer exists here because
            // this function runs from its timeout.
            state_of(window).timer->start();
            return;
        }
    }
    (void)apply_layer_size_fields(window);
}

}  // namespace

std::vector<std::uint64_t> layer_size_target_key(const MainWindow& window) {
    if (!window.has_active_document()) {
        return {};
    }
    std::vector<std::uint64_t> ids = window.selected_or_active_layer_ids();
    std::sort(ids.begin(), ids.end());
    // The session id goes in after the sort, so it stays first whatever its value. Session 7 with
    // layers 12 and 4 gives 7, 4, 12, and the order of selection makes no difference.
    ids.insert(ids.begin(), static_cast<std::uint64_t>(window.session().id));
    return ids;
}

bool layer_size_fields_take_edits(const MainWindow& window) {
    const CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr) {
        return false;
    }
    const LayerEditTarget target = canvas->layer_edit_target();
    return target != LayerEditTarget::DocumentChannel && !is_component_edit_target(target);
}

void sync_layer_size_fields(MainWindow& window) {
    const Fields fields = fields_of(window);
    if (fields.panel == nullptr) {
        return;
    }
    LayerSizeFieldsState& state = state_of(window);
    if (state.timer != nullptr && state.timer->isActive()) {
        // Same layers and numbers still waiting: refreshing now would overwrite what the user is
        // typing. For other layers the pending edit is dropped, even when the panel is hidden.
        if (layer_size_target_key(window) == state.key) {
            return;
        }
        state.timer->stop();
        state.size_pending = false;
        state.position_pending = false;
    }
    // The frame of a pixel layer scans its alpha: a panel nobody sees (a
    // closed page, a window never shown) is brought up to date when shown.
    if (fields.panel->parentWidget() != nullptr && !fields.panel->parentWidget()->isVisible()) {
        return;
    }
    const std::optional<CanvasWidget::LayerFrameState> frame = frame_of(window);
    const bool enabled = frame && frame->editable && !window.preview_dialog_edit_locked() &&
                         window.active_canvas() != nullptr && layer_size_fields_take_edits(window);
    const QRectF rect = frame ? frame->frame : QRectF();
    set_quietly(fields.width, rect.width(), enabled);
    set_quietly(fields.height, rect.height(), enabled);
    set_quietly(fields.x, rect.x(), enabled);
    set_quietly(fields.y, rect.y(), enabled);
    if (fields.link != nullptr) {
        fields.link->setEnabled(enabled);
    }
    // No frame hides the panel; a frame that cannot be edited stays visible but disabled.
    fields.panel->setVisible(frame.has_value());
    fields.panel->setEnabled(enabled);
    // A frame of 200 x 100 gives 2.0. Without a frame, or with a height near zero, 1.0 avoids a
    // division by zero.
    state.aspect = frame && rect.height() > 1e-9 ? rect.width() / rect.height() : 1.0;
}

void handle_layer_size_value_changed(MainWindow& window, bool width_edited, double value) {
    const Fields fields = fields_of(window);
    if (fields.width == nullptr || fields.height == nullptr) {
        return;
    }
    const double aspect = state_of(window).aspect;
    // With an aspect of 2.0, a typed width of 300 sets the height to 150, and a typed height of 50
    // sets the width to 100. An aspect of 0, from a frame of zero width, would divide by zero and
    // is skipped. The blocker stops the other field from calling back here.
    if (fields.link != nullptr && fields.link->isChecked() && aspect > 0.0) {
        QDoubleSpinBox* other = width_edited ? fields.height : fields.width;
        const QSignalBlocker blocker(other);
        other->setValue(width_edited ? value / aspect : value * aspect);
    }
    schedule_layer_size_apply(window, true);
}

void schedule_layer_size_apply(MainWindow& window, bool size_edited) {
    const Fields fields = fields_of(window);
    // A hidden or disabled panel takes no edits, so nothing becomes pending for it.
    if (fields.panel == nullptr || !fields.panel->isVisible() || !fields.panel->isEnabled()) {
        return;
    }
    LayerSizeFieldsState& state = state_of(window);
    if (state.timer == nullptr) {
        state.timer = new QTimer(&state);
        state.timer->setSingleShot(true);
        state.timer->setInterval(kApplyDelayMs);
        QObject::connect(state.timer, &QTimer::timeout, &window, [&window] { on_apply_timer(window); });
    }
    (size_edited ? state.size_pending : state.position_pending) = true;
    // The flags add up until the apply, while the key is replaced: a width and then an x typed
    // within the delay are applied together.
    state.key = layer_size_target_key(window);
    state.timer->start();
}

bool apply_layer_size_fields(MainWindow& window) {
    LayerSizeFieldsState& state = state_of(window);
    if (state.timer != nullptr) {
        // Stopped before anything else: with the timer still running, the sync calls below would
        // return early and leave the typed numbers standing.
        state.timer->stop();
    }
    const bool size = std::exchange(state.size_pending, false);
    const bool position = std::exchange(state.position_pending, false);
    const Fields fields = fields_of(window);
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr || !window.has_active_document() || !fields.spins()) {
        return false;
    }
    const std::optional<CanvasWidget::LayerFrameState> frame = canvas->layer_frame_state();
    if (layer_size_target_key(window) != state.key || !frame || !frame->editable ||
        window.preview_dialog_edit_locked() || !layer_size_fields_take_edits(window) ||
        canvas->pointer_gesture_active()) {
        // The typed numbers no longer fit the situation, so the fields go back to the real frame
        // and the edit is discarded.
        sync_layer_size_fields(window);
        return false;
    }
    const QRectF now = frame->frame;
    // Parts that are not pending come from the current frame. With a frame at 10, 20 of 200 x 100
    // and only a width of 300 typed, the result is 10, 20, 300 x 100.
    const QRectF wanted(position ? fields.x->value() : now.x(), position ? fields.y->value() : now.y(),
                        size ? fields.width->value() : now.width(), size ? fields.height->value() : now.height());
    const auto same = [](double a, double b) { return std::abs(a - b) < kUnchangedPixels; };
    if (same(wanted.x(), now.x()) && same(wanted.y(), now.y()) && same(wanted.width(), now.width()) &&
        same(wanted.height(), now.height())) {
        return false;
    }
    window.finish_active_text_editor();
    const bool changed = canvas->set_layer_frame(wanted);
    if (changed) {
        window.refresh_layer_controls();
        window.refresh_document_info();
    }
    // Runs after a refusal too, so the fields show the frame the canvas really has rather than the
    // one asked for.
    sync_layer_size_fields(window);
    return changed;
}

namespace {

// Brings the fields up to date when the page that holds them is shown.
class SyncOnShow : public QObject {
public:
    SyncOnShow(QObject* watched, MainWindow& window) : QObject(watched), window_(window) {}

protected:
    // Only listens: the base class returns false, so the page still receives its Show event. This
    // makes up for the refreshes skipped while the page was hidden.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            sync_layer_size_fields(window_);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    MainWindow& window_;
};

}  // namespace

void connect_layer_size_fields(MainWindow& window, QWidget& panel) {
    if (QWidget* page = panel.parentWidget()) {
        // The filter is owned by the page it watches and goes away with it.
        page->installEventFilter(new SyncOnShow(page, window));
    }
    const auto spin = [&panel](const char* name) {
        return panel.findChild<QDoubleSpinBox*>(QString::fromLatin1(name));
    };
    QDoubleSpinBox* width = spin("propertiesLayerWidthSpin");
    QDoubleSpinBox* height = spin("propertiesLayerHeightSpin");
    QDoubleSpinBox* x = spin("propertiesLayerXSpin");
    QDoubleSpinBox* y = spin("propertiesLayerYSpin");
    if (width == nullptr || height == nullptr || x == nullptr || y == nullptr) {
        return;
    }
    MainWindow* target = &window;
    // Each key counts: the apply waits for the last one.
    for (QDoubleSpinBox* field : {width, height, x, y}) {
        // Makes valueChanged fire while typing instead of only on Enter or loss of focus.
        field->setKeyboardTracking(true);
    }
    QObject::connect(width, &QDoubleSpinBox::valueChanged, &window,
                     [target](double value) { handle_layer_size_value_changed(*target, true, value); });
    QObject::connect(height, &QDoubleSpinBox::valueChanged, &window,
                     [target](double value) { handle_layer_size_value_changed(*target, false, value); });
    for (QDoubleSpinBox* field : {x, y}) {
        QObject::connect(field, &QDoubleSpinBox::valueChanged, &window,
                         [target] { schedule_layer_size_apply(*target, false); });
    }
}

}  // namespace velmor::ui
