// The active brush tip of the brush-like tools: which tip paints, where its
// shape lives (the library entry, or the window's session values for the
// built-in tips), rotation with its delayed write into the library, the
// brush overlay and outline switches and the tip picker's menu.

#include <QAction>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>

#include "ui/brushes/brush_dynamics_button.h"
#include "ui/brushes/brush_tip_images.h"
#include "ui/brushes/brush_tip_library.h"
#include "ui/brushes/brush_tip_picker.h"
#include "ui/brushes/brush_tool_window.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/window/define_presets.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_p.h"
#include "ui/window/preset_manager_openers.h"

namespace velmor::ui {

namespace {

using T = CanvasTool;

// Counted from the last rotation step, since each step restarts the timer. A held key thus leads
// to one library write and not one per degree.
constexpr int kRotationWriteDelayMs = 300;
constexpr const char* kSettingsWindowKey = "brushes/settingsWindow";

// Into (-180, 180].
[[nodiscard]] double wrapped_angle(double degrees) {
    // The remainder keeps the sign of the input and stays within one turn, so a single correction
    // suffices: 190 becomes -170, 540 becomes 180. A NaN fails both comparisons and is returned as
    // it is.
    double angle = std::fmod(degrees, 360.0);
    if (angle > 180.0) {
        angle -= 360.0;
    } else if (angle <= -180.0) {
        angle += 360.0;
    }
    return angle;
}

// The tools for which the tip picker is enabled. The Dynamics button applies a narrower test and
// accepts the Brush tool alone.
[[nodiscard]] bool brush_tip_tool(CanvasTool tool) noexcept {
    return tool == T::Brush || tool == T::Eraser || tool == T::PatternStamp || tool == T::MixerBrush ||
           tool == T::ColorReplacement || tool == T::BackgroundEraser;
}

// An id other than the square one is named Round, which also fits the fallback that
// set_active_brush_tip uses for unknown tips.
[[nodiscard]] QString builtin_tip_name(const QString& id) {
    return window_text(id == builtin_square_brush_tip_id() ? "Square" : "Round");
}

}  // namespace

// Finds the library without asking the window for it, so that a mere check does not bring it into
// being. The result can be null, and callers have to test for that.
BrushTipLibrary* OptionsBar::brush_tip_library_if_made() const {
    if (tip_library_ != nullptr) {
        return tip_library_.data();
    }
    return window_.findChild<BrushTipLibrary*>(QString(), Qt::FindDirectChildrenOnly);
}

// Tells where the shape of the active tip lives. For an empty or built-in id it is tip_session_,
// otherwise the library entry. Every method that reads or writes the angle, roundness or dynamics
// has to branch on this.
bool OptionsBar::brush_tip_uses_session() const {
    return active_tip_id_.isEmpty() || is_builtin_brush_tip_id(active_tip_id_);
}

// The one place where the active tip changes. It settles an outstanding rotation, resolves the id,
// passes the tip to the canvas, optionally takes over the tip's flow and airbrush values, and then
// updates the picker and schedules a save.
void OptionsBar::set_active_brush_tip(const QString& requested, bool announce, bool apply_tool_settings) {
    // A turn waiting for another tip is written now, before the active tip changes. For the same
    // tip it keeps waiting, and apply_brush_tip_to_canvas shows the pending angle meanwhile.
    if (pending_rotation_.pending && pending_rotation_.tip_id != requested) {
        flush_pending_brush_rotation();
    }
    CanvasWidget* canvas = this->canvas();
    if (canvas != nullptr) {
        window_.apply_pen_input_settings(canvas);
    }
    // This has to be a copy: the handler for library changes passes active_tip_id_ itself, which
    // is overwritten further down.
    QString id = requested.isEmpty() ? builtin_round_brush_tip_id() : requested;
    const BrushTipEntry* entry = nullptr;
    if (!is_builtin_brush_tip_id(id)) {
        // Only a library tip needs the library: the built-in ones load nothing.
        BrushTipLibrary& library = window_.brush_tip_library();
        // The null test also ensures that the signal is connected once. Without it, every choice
        // of a library tip would add another handler.
        if (tip_library_ == nullptr) {
            tip_library_ = &library;
            // A change of the library (an edit, another process) applies the tip again.
            connect(&library, &PresetLibraryBase::changed, this,
                    [this] { set_active_brush_tip(active_tip_id_, false, false); });
        }
        // An id the library has merged into another tip is replaced by the surviving one, so a
        // stored setting that names the old id still finds its tip.
        if (const QString merged = library.merged_duplicate_tip(id); !merged.isEmpty()) {
            id = merged;
        }
        entry = library.find_entry(id);
        // A tip that no longer exists falls back to the round one. The entry stays null, which
        // skips the tool settings below and selects the built-in name for the message.
        if (entry == nullptr) {
            id = builtin_round_brush_tip_id();
        }
    }
    // Must be set before the canvas is updated, because apply_brush_tip_to_canvas and
    // brush_tip_uses_session read the member and not a parameter.
    active_tip_id_ = id;
    apply_brush_tip_to_canvas(canvas);

    // Flow and airbrush are optional in a tip, and one that is absent leaves the record's value
    // alone. Picking or importing a tip asks for them; restoring settings or reacting to a library
    // change does not, so values the user has set since are kept.
    if (apply_tool_settings && entry != nullptr && (entry->tool_flow || entry->tool_airbrush)) {
        // The brush record, even while the eraser's record is the one applied.
        auto& record = const_cast<MainWindow::StoredBrushSettings&>(window_.brush_settings());
        if (entry->tool_flow) {
            record.flow = std::clamp(*entry->tool_flow, 0, 100);
        }
        if (entry->tool_airbrush) {
            record.build_up = *entry->tool_airbrush;
        }
        // The record has been updated in either case, but the canvas is left alone while the
        // eraser's own settings are in force, as they would be overwritten otherwise.
        if (!window_.eraser_brush_settings_active() && canvas != nullptr) {
            canvas->set_brush_flow(record.flow);
            canvas->set_brush_build_up(record.build_up);
            sync_brush_controls_from_canvas();
            refresh_document_info_of(window_);
        }
    }
    sync_brush_tip_picker();
    window_.schedule_save_tool_settings();
    if (announce) {
        const QString name = entry != nullptr ? entry->name : builtin_tip_name(id);
        window_.statusBar()->showMessage(window_text("Brush tip: %1").arg(name));
    }
}

void OptionsBar::apply_brush_tip_to_canvas(CanvasWidget* canvas) {
    if (canvas == nullptr) {
        return;
    }
    if (brush_tip_uses_session()) {
        // A built-in tip has no tip object. The canvas gets a null tip and draws by shape number
        // instead, 1 for square and 0 for round.
        canvas->set_brush_tip(nullptr, QString());
        canvas->set_brush_shape(active_tip_id_ == builtin_square_brush_tip_id() ? 1 : 0);
        canvas->set_brush_dynamics(tip_session_.dynamics);
        // The session keeps the roundness as a floating-point value, while the canvas takes whole
        // percent, so 62.5 arrives as 63.
        canvas->set_brush_base_shape(tip_session_.angle, static_cast<int>(std::lround(tip_session_.roundness)));
        return;
    }
    // Resets the shape number, so a square left from a built-in tip does not linger behind a
    // library tip.
    canvas->set_brush_shape(0);
    const BrushTipLibrary& library = window_.brush_tip_library();
    std::shared_ptr<const BrushTip> tip = library.tip(active_tip_id_);
    // The entry is looked up only if the tip itself could be had. A failure of either lookup
    // therefore ends in the same neutral branch.
    const BrushTipEntry* entry = tip != nullptr ? library.find_entry(active_tip_id_) : nullptr;
    canvas->set_brush_tip(tip, tip != nullptr ? active_tip_id_ : QString());
    // Without an entry the canvas gets neutral values, meaning default dynamics, no turn and full
    // roundness, and not those of the previous tip.
    if (entry == nullptr) {
        canvas->set_brush_dynamics(BrushDynamics{});
        canvas->set_brush_base_shape(0.0, 100);
        return;
    }
    // A turn that is not yet written takes precedence over the stored angle. Otherwise a library
    // change within the 300 ms delay would make the brush jump back to its old angle.
    const bool pending = pending_rotation_.pending && pending_rotation_.tip_id == active_tip_id_;
    canvas->set_brush_dynamics(entry->dynamics);
    canvas->set_brush_base_shape(pending ? pending_rotation_.angle : entry->base_angle,
                                 static_cast<int>(std::lround(entry->base_roundness)));
}

// Turns the tip by a number of degrees and reports whether it did. It refuses while a pointer
// gesture is active, so a stroke keeps one angle from start to end.
bool OptionsBar::rotate_brush_tip(int step) {
    CanvasWidget* canvas = this->canvas();
    if (canvas == nullptr || step == 0 || !tool_stroke_uses_tip_shape(canvas->tool()) ||
        canvas->pointer_gesture_active()) {
        return false;
    }
    // Starts from the canvas angle and not from the library entry, which lags behind until the
    // delayed write. Quick steps add up that way; one more degree from 180 gives -179.
    const double angle = wrapped_angle(canvas->brush_base_angle_degrees() + step);
    if (brush_tip_uses_session()) {
        tip_session_.angle = angle;
    } else {
        // Checked before anything is changed, so a tip missing from the library leaves neither a
        // pending write nor a turned canvas.
        if (window_.brush_tip_library().find_entry(active_tip_id_) == nullptr) {
            return false;
        }
        // Replaces an earlier pending turn. The angle is absolute, so the last one is all that has
        // to be written.
        pending_rotation_ = {active_tip_id_, angle, true};
        // Created on the first turn of a library tip; turns of built-in tips live in the session
        // and need no timer.
        if (rotation_timer_ == nullptr) {
            rotation_timer_ = new QTimer(this);
            rotation_timer_->setSingleShot(true);
            rotation_timer_->setInterval(kRotationWriteDelayMs);
            connect(rotation_timer_, &QTimer::timeout, this, [this] { flush_pending_brush_rotation(); });
        }
        // Starting a running QTimer restarts it, which is what pushes the write back until the
        // steps stop.
        rotation_timer_->start();
    }
    // The canvas and the Dynamics button show the new angle at once; the library alone waits.
    canvas->set_brush_base_shape(angle, canvas->brush_base_roundness());
    if (dynamics_button_ != nullptr) {
        dynamics_button_->set_base_angle(angle);
    }
    window_.statusBar()->showMessage(
        window_text("Brush angle: %1").arg(QString::number(std::lround(angle)) + degree_suffix()));
    return true;
}

// Writes a waiting turn into the library. The timer calls it, and so does set_active_brush_tip
// when the tip changes. Calling it with nothing pending does no more than stop the timer.
void OptionsBar::flush_pending_brush_rotation() {
    if (rotation_timer_ != nullptr) {
        rotation_timer_->stop();
    }
    if (!pending_rotation_.pending) {
        return;
    }
    // Cleared before the write, because a change signal from the library leads back into
    // set_active_brush_tip, which must not find this turn still waiting.
    pending_rotation_.pending = false;
    BrushTipLibrary* library = brush_tip_library_if_made();
    if (library == nullptr) {
        return;
    }
    // The tip may have been removed during the delay; the turn is then dropped.
    const BrushTipEntry* entry = library->find_entry(pending_rotation_.tip_id);
    const double angle = pending_rotation_.angle;
    // Not equal also catches a NaN on either side.
    if (entry != nullptr && !(entry->base_angle == angle)) {
        // set_tip_dynamics takes the whole shape, so the unchanged parts are passed along with the
        // angle. They are copied first so that the arguments do not refer into the very entry
        // being changed.
        const BrushDynamics dynamics = entry->dynamics;
        const double roundness = entry->base_roundness;
        (void)library->set_tip_dynamics(pending_rotation_.tip_id, dynamics, angle, roundness);
    }
}

// Sets angle and roundness to given values, as the context menu rows do, and stores them without
// the delay that rotate_brush_tip uses. The same conditions apply: a tool that uses the tip shape,
// and no pointer gesture in progress.
void OptionsBar::set_brush_tip_base_shape(double angle_degrees, int roundness) {
    CanvasWidget* canvas = this->canvas();
    if (canvas == nullptr || !tool_stroke_uses_tip_shape(canvas->tool()) || canvas->pointer_gesture_active()) {
        return;
    }
    const double angle = wrapped_angle(angle_degrees);
    // Roundness stays within 1 to 100, so an input of 0 becomes 1 and the tip never loses its
    // whole height.
    const int round = std::clamp(roundness, 1, 100);
    if (dynamics_button_ != nullptr) {
        dynamics_button_->set_base_shape(angle, round, false);
    }
    if (brush_tip_uses_session()) {
        tip_session_.angle = angle;
        tip_session_.roundness = round;
        canvas->set_brush_base_shape(angle, round);
        return;
    }
    BrushTipLibrary& library = window_.brush_tip_library();
    const BrushTipEntry* entry = library.find_entry(active_tip_id_);
    if (entry == nullptr) {
        return;
    }
    // The new angle supersedes a pending one.
    pending_rotation_.pending = false;
    // The timer is stopped as well, since there is no longer a turn for it to write.
    if (rotation_timer_ != nullptr) {
        rotation_timer_->stop();
    }
    canvas->set_brush_base_shape(angle, round);
    // Copied for the same reason as in the delayed write: the library must not be handed a
    // reference into its own entry.
    const BrushDynamics dynamics = entry->dynamics;
    (void)library.set_tip_dynamics(active_tip_id_, dynamics, angle, round);
}

// Takes an edit from the Dynamics button. The edit names its tip, which need not be the active
// one, so storing the values and showing them on the canvas are decided separately.
void OptionsBar::apply_brush_dynamics_edit(const QString& tip_id, const BrushDynamics& dynamics, double angle,
                                           double roundness) {
    CanvasWidget* canvas = this->canvas();
    // Clamped and rounded for the canvas, which takes whole percent: 0.4 becomes 1 and 72.6
    // becomes 73.
    const int round = static_cast<int>(std::lround(std::clamp(roundness, 1.0, 100.0)));
    if (!is_builtin_brush_tip_id(tip_id)) {
        // The edit carries the angle: a pending turn of the same tip is superseded.
        if (pending_rotation_.pending && pending_rotation_.tip_id == tip_id) {
            pending_rotation_.pending = false;
            if (rotation_timer_ != nullptr) {
                rotation_timer_->stop();
            }
        }
        // An edit of a tip that is not active goes into the library without touching the brush in
        // use.
        if (canvas != nullptr && tip_id == active_tip_id_) {
            canvas->set_brush_dynamics(dynamics);
            canvas->set_brush_base_shape(angle, round);
        }
        (void)window_.brush_tip_library().set_tip_dynamics(tip_id, dynamics, angle, roundness);
        return;
    }
    // The built-in tips share this one record, so dynamics set for the round tip also apply after
    // a switch to the square one.
    tip_session_ = {dynamics, angle, roundness};
    // No saved brush is ever in force here, so a library tip keeps its own dynamics on the canvas.
    if (canvas != nullptr && brush_tip_uses_session()) {
        canvas->set_brush_dynamics(dynamics);
        canvas->set_brush_base_shape(angle, round);
    }
}

// ---- Overlay and outline.

void OptionsBar::apply_brush_overlay_settings(bool shown, int opacity) {
    overlay_.overlay_shown = shown;
    // An opacity of 0 becomes 1; hiding the overlay is the task of the separate switch.
    overlay_.overlay_opacity = std::clamp(opacity, 1, 100);
    // The setting belongs to the window, so all of its canvases are updated and not just the
    // active one.
    for (CanvasWidget* canvas : window_.findChildren<CanvasWidget*>()) {
        apply_brush_overlay_to_canvas(canvas);
    }
    schedule_window_tool_settings_save();
    sync_brush_overlay_menu();
}

void OptionsBar::apply_brush_outline_shown(bool shown) {
    overlay_.outline_shown = shown;
    for (CanvasWidget* canvas : window_.findChildren<CanvasWidget*>()) {
        apply_brush_overlay_to_canvas(canvas);
    }
    schedule_window_tool_settings_save();
    sync_brush_overlay_menu();
}

// Hands over all three values together. That makes it usable both after a single change and for a
// canvas that has received none of them yet.
void OptionsBar::apply_brush_overlay_to_canvas(CanvasWidget* canvas) const {
    if (canvas == nullptr) {
        return;
    }
    canvas->set_brush_overlay_shown(overlay_.overlay_shown);
    canvas->set_brush_overlay_opacity(overlay_.overlay_opacity);
    canvas->set_brush_outline_shown(overlay_.outline_shown);
}

// Adds the outline switch, the overlay switch and an opacity row to an existing menu. The object
// names matter, because sync_brush_overlay_menu finds the entries by them later.
void OptionsBar::build_brush_overlay_entries(QMenu* menu) {
    QAction* separator = menu->addSeparator();
    separator->setObjectName(QStringLiteral("brushOverlaySeparator"));
    QAction* outline = menu->addAction(window_text("Show Outline"));
    outline->setObjectName(QStringLiteral("brushOutlineAction"));
    bind_action_text(outline, "Show Outline");
    outline->setCheckable(true);
    outline->setChecked(overlay_.outline_shown);
    // Connected after the initial state is set. The other way round, building the menu could
    // already apply the setting and schedule a save.
    connect(outline, &QAction::toggled, this, [this](bool on) { apply_brush_outline_shown(on); });
    QAction* overlay = menu->addAction(window_text("Show Overlay"));
    overlay->setObjectName(QStringLiteral("brushOverlayAction"));
    bind_action_text(overlay, "Show Overlay");
    overlay->setCheckable(true);
    overlay->setChecked(overlay_.overlay_shown);
    // The setter takes the switch and the opacity together, so the value that is not being changed
    // is passed on from overlay_. The spin box below does the reverse.
    connect(overlay, &QAction::toggled, this,
            [this](bool on) { apply_brush_overlay_settings(on, overlay_.overlay_opacity); });

    auto* row = new QWidget(menu);
    row->setObjectName(QStringLiteral("brushOverlayOpacityRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(24, 3, 10, 3);
    layout->setSpacing(6);
    auto* label = new QLabel(window_text("Overlay Opacity:"), row);
    bind_widget_text(label, "Overlay Opacity:");
    label->setIndent(0);
    auto* spin = new QSpinBox(row);
    spin->setObjectName(QStringLiteral("brushOverlayOpacitySpin"));
    spin->setRange(1, 100);
    spin->setSuffix(percent_suffix());
    // Set after the range, so the stored value is not clamped to the default one, and before the
    // connection, so it does not count as an edit.
    spin->setValue(overlay_.overlay_opacity);
    configure_toolbar_spinbox(spin, 60);
    bind_tooltip(spin, "Opacity of the brush overlay");
    label->setBuddy(spin);
    install_scrub_label(label, spin);
    layout->addWidget(label);
    layout->addWidget(spin);
    layout->addStretch(1);
    // A menu holds actions, not plain widgets. The widget action wraps the row and takes ownership
    // of it.
    auto* row_action = new QWidgetAction(menu);
    row_action->setObjectName(QStringLiteral("brushOverlayOpacityAction"));
    row_action->setDefaultWidget(row);
    menu->addAction(row_action);
    connect(spin, &QSpinBox::valueChanged, this,
            [this](int value) { apply_brush_overlay_settings(overlay_.overlay_shown, value); });
    // Refreshes the entries each time the menu opens, so a tool change since the last time shows
    // in their visibility.
    connect(menu, &QMenu::aboutToShow, this, [this] { sync_brush_overlay_menu(); });
}

void OptionsBar::sync_brush_overlay_menu() {
    // The entries live in the menu of the smoothing options button. If the button or its menu does
    // not exist, there is nothing to bring in line.
    auto* button = qobject_cast<QToolButton*>(find_control(QStringLiteral("brushSmoothingOptionsButton")));
    QMenu* menu = button != nullptr ? button->menu() : nullptr;
    if (menu == nullptr) {
        return;
    }
    const bool brush = window_.current_tool() == T::Brush;
    for (QAction* action : menu->actions()) {
        const QString name = action->objectName();
        if (name == u"brushOverlaySeparator" || name == u"brushOutlineAction" || name == u"brushOverlayAction" ||
            name == u"brushOverlayOpacityAction") {
            action->setVisible(brush);
        }
        if (name == u"brushOutlineAction" || name == u"brushOverlayAction") {
            // Without the blocker, setChecked would emit toggled, and the handler would apply and
            // save the setting and call this method again.
            const QSignalBlocker blocker(action);
            action->setChecked(name == u"brushOutlineAction" ? overlay_.outline_shown : overlay_.overlay_shown);
        }
    }
    if (auto* spin = menu->findChild<QSpinBox*>(QStringLiteral("brushOverlayOpacitySpin"))) {
        const QSignalBlocker blocker(spin);
        spin->setValue(overlay_.overlay_opacity);
        // The opacity can be edited only while the overlay is shown, though its value remains
        // visible.
        spin->setEnabled(overlay_.overlay_shown);
    }
}

// ---- The tip picker.

void OptionsBar::attach_brush_tip_picker(BrushTipPicker* picker) {
    // Stored first, because the sync at the end works through this member.
    tip_picker_ = picker;
    connect(picker, &BrushTipPicker::tip_selected, this,
            // A copy: the signal's argument is the picker's own id, which the bar sets again.
            [this](QString id) { set_active_brush_tip(id, true, true); });
    connect(picker, &BrushTipPicker::import_requested, this, [this] { import_brush_tips_from_abr(); });
    connect(picker, &BrushTipPicker::define_requested, this, [this] { define_brush_tip_from_selection(window_); });
    connect(picker, &BrushTipPicker::manage_requested, this, [this] { open_brush_tip_manager(window_, nullptr); });
    // The window keeps the callback, which may outlast the bar, so the bar is held by a guarded
    // pointer. The sync fetches the reason text again in the new language.
    window_.register_retranslation([bar = QPointer<OptionsBar>(this)] {
        if (bar != nullptr) {
            bar->sync_brush_tip_picker();
        }
    });
    sync_brush_tip_picker();
}

void OptionsBar::import_brush_tips_from_abr() {
    const QString path =
        get_abr_import_file_name(&window_, window_text("Import Photoshop Brushes"),
                                 window_text("Photoshop Brushes (*.abr)"), QStringLiteral("brushTipImportFileDialog"));
    // An empty path means the file dialog was cancelled, which ends the import without a message.
    if (path.isEmpty()) {
        return;
    }
    BrushTipLibrary& library = window_.brush_tip_library();
    // Taken before the import so that the summary can report the difference: 40 entries before and
    // 52 after make 12 new tips.
    const int before = static_cast<int>(library.entries().size());
    QString error;
    QList<QString> skipped;
    // Returns the id of the first imported tip. An empty id means that the import failed, with the
    // cause in error; files or brushes passed over are listed in skipped.
    const QString first = library.import_abr(path, error, skipped);
    if (first.isEmpty()) {
        show_warning_message(&window_, window_text("Import Brushes"), error, QMessageBox::Ok, QMessageBox::Ok,
                             QStringLiteral("brushTipImportMessageBox"));
        return;
    }
    // Not announced in the status bar, since the message box reports the result. The tip's own
    // tool settings are applied, just as when it is picked by hand.
    set_active_brush_tip(first, false, true);
    QMessageBox box(QMessageBox::Information, window_text("Import Brushes"),
                    abr_import_summary(static_cast<int>(library.entries().size()) - before, skipped), QMessageBox::Ok,
                    &window_);
    box.setObjectName(QStringLiteral("brushTipImportMessageBox"));
    if (!skipped.isEmpty()) {
        box.setDetailedText(skipped.join(QLatin1Char('\n')));
    }
    // A modal box would wait for an answer nobody gives in an unattended run, so exec is skipped
    // there.
    if (!unattended_dialog(box)) {
        box.exec();
    }
}

// Returns why the picker is unavailable, and an empty string when it can be used. A missing
// document is reported first, then an open dialog that locks editing, and last an unsuitable tool.
QString OptionsBar::brush_tip_picker_reason() const {
    const bool has_document = window_.has_active_document();
    const bool editable = has_document && !window_.preview_dialog_edit_locked();
    if (editable && brush_tip_tool(window_.current_tool())) {
        return {};
    }
    if (!has_document) {
        return window_text("Open a document to choose a brush tip.");
    }
    return editable ? window_text("The active tool has no brush tip.")
                    : window_text("Brush tips can be changed again once the open dialog closes.");
}

// Brings the picker in line with the active tip, the tool and the document. It ends by updating
// the Dynamics button, which depends on the same state; without a picker that last step is not
// reached.
void OptionsBar::sync_brush_tip_picker() {
    BrushTipPicker* picker = tip_picker_.data();
    if (picker == nullptr) {
        return;
    }
    picker->set_current_tip_id(active_tip_id_);
    const QString reason = brush_tip_picker_reason();
    picker->set_tool_supported(reason.isEmpty(), reason);
    if (!reason.isEmpty()) {
        picker->setToolTip(reason);
    }
    sync_brush_dynamics_button();
}

// ---- The Dynamics button.

void OptionsBar::attach_brush_dynamics_button(BrushDynamicsButton* button) {
    dynamics_button_ = button;
    // The button receives a way to fetch a tip by id rather than the library itself, so the
    // library is asked when a preview is needed.
    button->set_preview_tip_provider(
        [this](const QString& id) -> std::shared_ptr<const BrushTip> { return window_.brush_tip_library().tip(id); });
    // Resolved at the time of use, because the active canvas changes as documents are switched.
    button->set_window_key_target([window = &window_]() -> QWidget* { return window->active_canvas(); });
    connect(button, &BrushDynamicsButton::dynamics_edited, this,
            [this](const QString& tip_id, const BrushDynamics& dynamics, double angle, double roundness) {
                apply_brush_dynamics_edit(tip_id, dynamics, angle, roundness);
            });
    window_.register_retranslation([guarded = QPointer<BrushDynamicsButton>(button)] {
        if (guarded != nullptr) {
            guarded->retranslate();
        }
    });
    connect(qApp, &QCoreApplication::aboutToQuit, button, [guarded = QPointer<BrushDynamicsButton>(button)] {
        if (guarded != nullptr) {
            guarded->hide_window_for_shutdown();
        }
    });
    // Reopened as it was left, once the window is on screen.
    QTimer::singleShot(0, button, [this, button] {
        // If the main window is not visible by the time the event loop runs this, the settings
        // window stays closed. The button is the context object, so the call is dropped if it is
        // destroyed first.
        if (window_.isVisible() && BrushToolWindow::remembered_open(QLatin1String(kSettingsWindowKey))) {
            button->open_window(std::nullopt, false);
        }
    });
    sync_brush_dynamics_button();
}

void OptionsBar::sync_brush_dynamics_button() {
    BrushDynamicsButton* button = dynamics_button_.data();
    if (button == nullptr) {
        return;
    }
    // An empty active id is passed on as the round tip. For a library tip whose entry cannot be
    // found, neither branch applies and the button keeps the contents it had.
    if (brush_tip_uses_session()) {
        button->set_round_session(active_tip_id_.isEmpty() ? builtin_round_brush_tip_id() : active_tip_id_,
                                  tip_session_.dynamics, tip_session_.angle, tip_session_.roundness);
    } else if (const BrushTipEntry* entry = window_.brush_tip_library().find_entry(active_tip_id_)) {
        button->set_active_entry(entry);
    }
    const bool has_document = window_.has_active_document();
    const bool editable = has_document && !window_.preview_dialog_edit_locked();
    // The reasons are tested in the same order as for the picker, but only the Brush tool
    // qualifies here.
    if (editable && window_.current_tool() == T::Brush) {
        button->set_tool_supported(true, QString());
    } else if (!has_document) {
        button->set_tool_supported(false, window_text("Open a document to change the brush dynamics and effects."));
    } else {
        button->set_tool_supported(
            false, editable
                       ? window_text("Brush dynamics and effects apply to the Brush tool.")
                       : window_text("Brush dynamics and effects can be changed again once the open dialog closes."));
    }
}

// ---- Stored keys.

void OptionsBar::load_brush_tip(const QSettings& settings) {
    // The current values serve as defaults, so a key that has never been saved leaves the setting
    // as it is.
    overlay_.overlay_shown = defaulted_flag(settings, "tools/brushOverlay", overlay_.overlay_shown);
    overlay_.overlay_opacity = defaulted_int(settings, "tools/brushOverlayOpacity", overlay_.overlay_opacity, 1, 100);
    overlay_.outline_shown = defaulted_flag(settings, "tools/brushOutline", overlay_.outline_shown);
    // Canvases may exist before the settings are read, so they are given the loaded values here.
    for (CanvasWidget* canvas : window_.findChildren<CanvasWidget*>()) {
        apply_brush_overlay_to_canvas(canvas);
    }
    sync_brush_overlay_menu();
    // Comes last and neither announces the tip nor applies its flow and airbrush values, as
    // restoring a session must not override the saved brush settings. A missing key yields an
    // empty string and thus the round tip.
    set_active_brush_tip(settings.value(QStringLiteral("tools/brushTip")).toString(), false, false);
}

void OptionsBar::save_brush_tip(QSettings& settings) const {
    // Stores the id alone. The shape of a library tip is kept by the library, and the session
    // shape of the built-in tips is not among the keys written here.
    settings.setValue(QStringLiteral("tools/brushTip"), active_tip_id_);
    settings.setValue(QStringLiteral("tools/brushOverlay"), overlay_.overlay_shown);
    settings.setValue(QStringLiteral("tools/brushOverlayOpacity"), overlay_.overlay_opacity);
    settings.setValue(QStringLiteral("tools/brushOutline"), overlay_.outline_shown);
}

}  // namespace velmor::ui
