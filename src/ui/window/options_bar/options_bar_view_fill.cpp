// The Paint Bucket's opacity, softness, tolerance and Contiguous, which live
// in the canvas; the Zoom tool's modes and Scrubby Zoom, which the window
// also keeps for every canvas it activates; and the view buttons and angle
// field of the Zoom, Hand and Rotate View tools. The view controls change
// only how the document is seen, so they stay usable under a preview
// dialog's edit lock.

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/dialogs/unit_spin_box.h"
#include "ui/shell/simple_icons.h"
#include "ui/shell/ui_text_size.h"
#include "ui/tools/options_bar_flow_layout.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_p.h"

namespace velmor::ui {

namespace {

using T = CanvasTool;

}  // namespace

// Each control starts from the canvas's value; with no canvas yet the defaults are opacity 100,
// softness 0, tolerance 32 and Contiguous on. The handlers ask for the canvas when a signal
// arrives instead of keeping this pointer, so one set of widgets serves whichever canvas is active
// at that moment.
void OptionsBar::build_fill_options() {
    const OptionsBarBuilder build = options_bar_builder(*this);
    const ToolList fill{T::Fill};
    const CanvasWidget* canvas = this->canvas();
    // A spin box and its slider; only the spin box's change reaches the canvas.
    const auto percent_pair = [&](const char* label, const char* spin_name, const char* slider_name, int value,
                                  int slider_width, const char* tooltip, void (CanvasWidget::*setter)(int)) {
        build.label(label, fill);
        QSpinBox* spin = build.percent_spin(spin_name, 0, 100, value, 52);
        build.add(spin, fill);
        auto* slider = new QSlider(Qt::Horizontal, &build.content);
        slider->setObjectName(QLatin1String(slider_name));
        slider->setRange(0, 100);
        slider->setValue(value);
        slider->setFixedWidth(slider_width);
        // Only the slider carries the collapsible mark. The spin box holds the same value, so the
        // setting can still be edited without the slider.
        slider->setProperty(kOptionsBarCollapsibleProperty, true);
        bind_tooltip(slider, tooltip);
        build.add(slider, fill);
        // The slider never writes to the canvas itself. Dragged to 40, it sets the spin box to 40,
        // and the spin box's own signal then sets the canvas to 40. The slider already stands at
        // 40 by then, so the two do not chase each other.
        connect(slider, &QSlider::valueChanged, spin, &QSpinBox::setValue);
        connect(spin, &QSpinBox::valueChanged, this, [this, slider, setter](int changed) {
            set_slider_quietly(slider, changed);
            if (CanvasWidget* active = this->canvas()) {
                (active->*setter)(changed);
                // A drag sends one change after another, so the save is scheduled here; the single
                // click on Contiguous below saves at once. With no canvas the widgets move but
                // nothing is stored.
                window_.schedule_save_tool_settings();
            }
        });
        return std::pair{spin, slider};
    };
    // The pair is unpacked into members because sync_fill_and_zoom_controls later writes the spin
    // box and the slider separately.
    std::tie(fill_opacity_spin_, fill_opacity_slider_) = percent_pair(
        "Opacity:", "fillOpacitySpin", "fillOpacitySlider", canvas != nullptr ? canvas->fill_opacity() : 100, 120,
        "Fill opacity for the Fill tool and Fill shortcut", &CanvasWidget::set_fill_opacity);
    std::tie(fill_softness_spin_, fill_softness_slider_) =
        percent_pair("Soft:", "fillSoftnessSpin", "fillSoftnessSlider", canvas != nullptr ? canvas->fill_softness() : 0,
                     110, "Soft edge feather for the Fill tool and Fill shortcut", &CanvasWidget::set_fill_softness);
    build.separator(fill);

    build.label("Tolerance:", fill);
    fill_tolerance_spin_ = new QSpinBox(&build.content);
    fill_tolerance_spin_->setObjectName(QStringLiteral("fillToleranceSpin"));
    fill_tolerance_spin_->setRange(0, 255);
    fill_tolerance_spin_->setValue(canvas != nullptr ? canvas->fill_tolerance() : 32);
    configure_toolbar_spinbox(fill_tolerance_spin_, 46);
    bind_tooltip(fill_tolerance_spin_, "How far a pixel's color may differ from the clicked color and still be filled");
    build.add(fill_tolerance_spin_, fill);
    connect(fill_tolerance_spin_, &QSpinBox::valueChanged, this, [this](int value) {
        if (CanvasWidget* active = this->canvas()) {
            active->set_fill_tolerance(value);
            window_.schedule_save_tool_settings();
        }
    });
    build.separator(fill);

    // The null test comes first, so without a canvas the box starts checked and the canvas is not
    // asked.
    fill_contiguous_check_ =
        build.check("Contiguous", "fillContiguousCheck", canvas == nullptr || canvas->fill_contiguous());
    bind_tooltip(fill_contiguous_check_, "Limit the fill to pixels connected to the click");
    build.add(fill_contiguous_check_, fill);
    connect(fill_contiguous_check_, &QCheckBox::toggled, this, [this](bool on) {
        if (CanvasWidget* active = this->canvas()) {
            active->set_fill_contiguous(on);
            window_.save_tool_settings();
        }
    });
}

// Builds the controls of two tools in one pass: the zoom list tags the modes and Scrubby Zoom, the
// rotate list the angle field and its reset button. A control that must work while a preview
// dialog holds the document needs the allowed-while-locked property, which is set on each one by
// hand here.
void OptionsBar::build_view_options() {
    const OptionsBarBuilder build = options_bar_builder(*this);
    const ToolList zoom{T::Zoom};
    const ToolList rotate{T::RotateView};
    const auto mode_action = [&](const char* icon, const char* text, const char* object_name) {
        QAction* action = build.option_action_button(simple_icon(QLatin1String(icon)), text, zoom);
        action->setObjectName(QLatin1String(object_name));
        action->setCheckable(true);
        // The builder returns the action, not its button, so the button is taken from the newest
        // registration. This must directly follow the call that made it; another control added in
        // between would receive the property instead.
        registrations_.back().widget->setProperty(kOptionsBarAllowedWhileLockedProperty, true);
        return action;
    };
    zoom_in_action_ = mode_action("zoomIn", "Zoom In", "zoomInModeAction");
    zoom_out_action_ = mode_action("zoomOut", "Zoom Out", "zoomOutModeAction");
    auto* modes = new QActionGroup(&window_);
    modes->setExclusive(true);
    modes->addAction(zoom_in_action_);
    modes->addAction(zoom_out_action_);
    const CanvasWidget* canvas = this->canvas();
    // Without a canvas the window's own copy in zoom_ decides, so a mode chosen earlier is still
    // shown.
    const bool zooms_out = canvas != nullptr ? canvas->zoom_tool_zooms_out() : zoom_.zooms_out;
    (zooms_out ? zoom_out_action_ : zoom_in_action_)->setChecked(true);
    connect(modes, &QActionGroup::triggered, this, [this](QAction* action) {
        // The window's copy is updated before the canvas is looked up, so the choice is kept even
        // when no canvas is there to take it. Saving needs a canvas, because save_fill_and_zoom
        // reads its values from one.
        zoom_.zooms_out = action == zoom_out_action_;
        if (CanvasWidget* active = this->canvas()) {
            active->set_zoom_tool_zooms_out(zoom_.zooms_out);
            window_.save_tool_settings();
        }
    });
    build.separator(zoom);

    zoom_scrubby_check_ =
        build.check("Scrubby Zoom", "zoomScrubbyCheck", canvas != nullptr ? canvas->zoom_scrubby() : zoom_.scrubby);
    zoom_scrubby_check_->setProperty(kOptionsBarAllowedWhileLockedProperty, true);
    bind_tooltip(zoom_scrubby_check_,
                 "Drag right to zoom in and left to zoom out around the point you pressed. Off: "
                 "drag a rectangle to zoom to it");
    build.add(zoom_scrubby_check_, zoom);
    // Unlike an action's triggered, toggled also fires when code changes the check, which is why
    // the sync method below uses the quiet setter for this box.
    connect(zoom_scrubby_check_, &QCheckBox::toggled, this, [this](bool on) {
        zoom_.scrubby = on;
        if (CanvasWidget* active = this->canvas()) {
            active->set_zoom_scrubby(on);
            window_.save_tool_settings();
        }
    });
    build.separator(zoom);

    build.canvas_command_button("100%", "zoomActualPixelsButton",
                                "Show the image at actual pixels (View > Actual Pixels)",
                                [](CanvasWidget& active) { active.set_view_zoom_centered(1.0); });
    build.canvas_command_button("Fit Screen", "zoomFitScreenButton",
                                "Fit the whole image in the window (View > Fit on Screen)",
                                [](CanvasWidget& active) { active.fit_to_view(); });
    build.canvas_command_button("Fill Screen", "zoomFillScreenButton",
                                "Zoom until the image fills the window (View > Fill Screen)",
                                [](CanvasWidget& active) { active.fill_to_view(); });

    build.label("Rotation Angle:", rotate);
    auto* angle = new UnitSpinBox(SpinUnit::Degrees, &build.content);
    view_angle_spin_ = angle;
    angle->setObjectName(QStringLiteral("rotateViewAngleSpin"));
    angle->setRange(-180.0, 180.0);
    angle->setDecimals(1);
    // Wrapping joins the two ends of the range: a step up from 180 goes to -180, which is the same
    // direction, so the arrows can keep turning the view round.
    angle->setWrapping(true);
    angle->setSingleStep(15.0);
    // Without keyboard tracking a typed 45 turns the view once, when the entry is finished, and
    // not first to 4 and then to 45.
    angle->setKeyboardTracking(false);
    angle->setValue(0.0);
    angle->setMinimumWidth(ui_text_length(72));
    configure_dialog_spinbox(angle, 72);
    angle->setProperty(kOptionsBarAllowedWhileLockedProperty, true);
    bind_tooltip(angle, "The view's angle, clockwise. Only the view turns; the image does not change");
    build.add(angle, rotate);
    // The window holds this callback and may outlive the field, so the field is reached through a
    // guarded pointer and skipped once it is gone.
    window_.register_retranslation([guard = QPointer<UnitSpinBox>(angle)] {
        if (guard != nullptr) {
            guard->refresh_suffix();
        }
    });
    connect(angle, &QDoubleSpinBox::valueChanged, this, [this](double degrees) {
        // A value that sync_view_angle_from_canvas writes came from the canvas and must not go
        // back. The field keeps one decimal, so a view at 12.34 degrees would return as 12.3 and
        // turn slightly just by being shown.
        if (syncing_view_angle_) {
            return;
        }
        if (CanvasWidget* active = this->canvas()) {
            active->set_view_rotation(degrees);
        }
    });

    QPushButton* reset =
        build.push_button("Reset View", "rotateViewResetButton",
                          "Turn the view upright again (View > Rotate View > Reset View Rotation)", rotate);
    reset->setProperty(kOptionsBarAllowedWhileLockedProperty, true);
    // The button turns the canvas and leaves the field alone; the field takes its value from the
    // canvas in sync_view_angle_from_canvas. Neither angle control saves tool settings, since the
    // view's angle is not among the values written below.
    connect(reset, &QPushButton::clicked, this, [this] {
        if (CanvasWidget* active = this->canvas()) {
            active->set_view_rotation(0.0);
        }
    });
}

void OptionsBar::sync_view_angle_from_canvas() {
    if (view_angle_spin_ == nullptr) {
        return;
    }
    const CanvasWidget* canvas = this->canvas();
    const double degrees = canvas != nullptr ? canvas->view_rotation() : 0.0;
    // A field of -180 stands for the canvas's 180 until the view really changes.
    if (std::abs(view_angle_spin_->value() - degrees) < 0.05) {
        // The limit is half of the field's last decimal. With 12.3 shown and the canvas at 12.34
        // the difference is 0.04, so the field is left as it is.
        return;
    }
    // setValue emits valueChanged before it returns, so the flag has to be raised before the call
    // and lowered after it.
    syncing_view_angle_ = true;
    view_angle_spin_->setValue(degrees);
    syncing_view_angle_ = false;
}

// Carries the canvas's state into the widgets, never the other way. With no canvas they keep what
// they last showed.
void OptionsBar::sync_fill_and_zoom_controls() {
    const CanvasWidget* canvas = this->canvas();
    if (canvas == nullptr) {
        return;
    }
    set_spin_quietly(fill_opacity_spin_, canvas->fill_opacity());
    // The quiet write to the spin box does not move its slider, so each slider is set on its own.
    set_slider_quietly(fill_opacity_slider_, canvas->fill_opacity());
    set_spin_quietly(fill_softness_spin_, canvas->fill_softness());
    set_slider_quietly(fill_softness_slider_, canvas->fill_softness());
    set_spin_quietly(fill_tolerance_spin_, canvas->fill_tolerance());
    set_checked_quietly(fill_contiguous_check_, canvas->fill_contiguous());
    set_checked_quietly(zoom_scrubby_check_, canvas->zoom_scrubby());
    // Checking an action of the group does not emit its triggered signal.
    if (zoom_in_action_ != nullptr && zoom_out_action_ != nullptr) {
        (canvas->zoom_tool_zooms_out() ? zoom_out_action_ : zoom_in_action_)->setChecked(true);
    }
}

// Values travel from the settings to the canvas and from there to the widgets. Each setting falls
// back to what the canvas has now, so a missing key changes nothing.
void OptionsBar::load_fill_and_zoom(const QSettings& settings, CanvasWidget* canvas) {
    if (canvas == nullptr) {
        return;
    }
    // The canvas clamps; a value that is no number keeps the canvas's own.
    const auto stored = [&settings](const char* key, int fallback) {
        bool ok = false;
        // The number is read as 64 bits and bounded before it is narrowed. 4294967297 cast
        // straight to int would typically become 1 and look like a real setting; here it becomes
        // 100000, which is left to the canvas to limit.
        const qlonglong value = settings.value(QLatin1String(key)).toLongLong(&ok);
        return ok ? static_cast<int>(std::clamp<qlonglong>(value, -1, 100000)) : fallback;
    };
    canvas->set_fill_opacity(stored("tools/fillOpacity", canvas->fill_opacity()));
    canvas->set_fill_softness(stored("tools/fillSoftness", canvas->fill_softness()));
    canvas->set_fill_tolerance(stored("tools/fillTolerance", canvas->fill_tolerance()));
    canvas->set_fill_contiguous(stored_flag(settings, "tools/fillContiguous", canvas->fill_contiguous()));
    // zoom_ is filled first and then handed to the canvas, so the window's copy and this canvas
    // hold the same two zoom settings.
    zoom_.scrubby = stored_flag(settings, "tools/zoomScrubby", canvas->zoom_scrubby());
    zoom_.zooms_out = stored_flag(settings, "tools/zoomToolZoomsOut", canvas->zoom_tool_zooms_out());
    canvas->set_zoom_scrubby(zoom_.scrubby);
    canvas->set_zoom_tool_zooms_out(zoom_.zooms_out);
    // This has to come last, because it reads the values back from the canvas after the canvas has
    // limited them.
    sync_fill_and_zoom_controls();
}

// Reads the canvas and not the widgets. The keys must stay the same as those in
// load_fill_and_zoom, or a saved setting is not found again.
void OptionsBar::save_fill_and_zoom(QSettings& settings, const CanvasWidget& canvas) const {
    settings.setValue(QStringLiteral("tools/fillOpacity"), canvas.fill_opacity());
    settings.setValue(QStringLiteral("tools/fillSoftness"), canvas.fill_softness());
    settings.setValue(QStringLiteral("tools/fillTolerance"), canvas.fill_tolerance());
    settings.setValue(QStringLiteral("tools/fillContiguous"), canvas.fill_contiguous());
    settings.setValue(QStringLiteral("tools/zoomScrubby"), canvas.zoom_scrubby());
    settings.setValue(QStringLiteral("tools/zoomToolZoomsOut"), canvas.zoom_tool_zooms_out());
}

}  // namespace velmor::ui
