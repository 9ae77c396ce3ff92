// The selection tools' part of the options bar: the mode buttons with one
// mode per tool, feather and anti-alias per tool, the marquee's corner radius
// and style with its ratio and size rows, Content-Aware Move, Quick Select,
// the Selection Brush, Object Selection, the Magnetic Lasso, the Magic Wand
// and the Eyedropper; their stored keys and the values written back at each
// refresh.

#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "ai/inference.h"
#include "core/model/document.h"
#include "core/model/layer_tree.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/color_dialog.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/dialogs/unit_spin_box.h"
#include "ui/shell/ai_model_setup.h"
#include "ui/shell/memory_budgets.h"
#include "ui/shell/preferences.h"
#include "ui/shell/simple_icons.h"
#include "ui/shell/themed_style.h"
#include "ui/shell/ui_text_size.h"
#include "ui/tools/options_bar_flow_layout.h"
#include "ui/window/action_build_context.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_canvas_stash.h"
#include "ui/window/options_bar/options_bar_p.h"
#include "ui/window/selection/automatic_selection_commands.h"
#include "ui/window/selection/high_quality_object_selection_model.h"

namespace velmor::ui {

namespace {

using T = CanvasTool;

// Ties a tool to the settings keys of its feather and anti-alias values. Both load_selection and
// save_selection walk the table of these rows, so a key written by one is the key read by the
// other.
struct EdgeKeys {
    CanvasTool tool;
    const char* feather;
    const char* antialias;  // null: the tool has none
};

// Nine of the eleven tools with a selection slot have rows. Patch and the Selection Brush do not,
// so no edge values are stored for them. A tool listed here must have a slot, because its index is
// cast to an unsigned type and used to address the arrays without a test.
constexpr std::array<EdgeKeys, 9> kSelectionEdgeSettingKeys{{
    {T::Marquee, "tools/marqueeFeather", "tools/marqueeAntiAlias"},
    {T::EllipticalMarquee, "tools/ellipticalMarqueeFeather", "tools/ellipticalMarqueeAntiAlias"},
    {T::Lasso, "tools/lassoFeather", "tools/lassoAntiAlias"},
    {T::MagneticLasso, "tools/magneticLassoFeather", "tools/magneticLassoAntiAlias"},
    {T::MagicWand, "tools/wandFeather", "tools/wandAntiAlias"},
    {T::QuickSelect, "tools/quickSelectFeather", nullptr},
    {T::ObjectSelection, "tools/objectSelectFeather", "tools/objectSelectAntiAlias"},
    {T::PolygonalLasso, "tools/polygonalLassoFeather", "tools/polygonalLassoAntiAlias"},
    {T::ContentAwareMove, "tools/contentAwareMoveFeather", "tools/contentAwareMoveAntiAlias"},
}};

// The eleven tools with a selection slot, in slot order.
constexpr std::array<CanvasTool, 11> kSelectionSlotTools{
    T::Marquee,     T::EllipticalMarquee, T::Lasso,          T::MagneticLasso,    T::MagicWand,     T::QuickSelect,
    T::Patch,       T::ObjectSelection,   T::PolygonalLasso, T::ContentAwareMove, T::SelectionBrush};

// Pairs a sampling value with its untranslated menu text. The text stays in source form so that it
// can be translated anew at each lookup, after a language change too.
struct SampleLayersText {
    SampleLayers value;
    const char* text;
};

// The order is the order of the eyedropper's layer combo. The third row, All Layers, is also the
// fallback of sample_layers_item_text, which addresses it by index 2, so moving rows means
// adjusting that index.
constexpr std::array<SampleLayersText, 5> kSampleLayersTexts{{
    {SampleLayers::current, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Current Layer")},
    {SampleLayers::current_and_below, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Current & Below")},
    {SampleLayers::all, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "All Layers")},
    {SampleLayers::all_no_adjustments, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "All Layers No Adjustments")},
    {SampleLayers::current_and_below_no_adjustments,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Current & Below No Adjustments")},
}};

// Sets a button from stored state without emitting toggled, whose handlers would write the value
// back and save the settings. A null button is accepted, so callers can pass the result of a
// failed lookup or cast directly.
void set_check_quietly(QAbstractButton* check, bool on) {
    if (check == nullptr) {
        return;
    }
    const QSignalBlocker blocker(check);
    check->setChecked(on);
}

// Moves a slider that is bound to a spin box without telling that spin box. Callers therefore set
// the spin box themselves, as sync_selection_controls does for both brush sizes.
void set_curved_slider_quietly(QSlider* slider, int value) {
    if (slider == nullptr) {
        return;
    }
    const QSignalBlocker blocker(slider);
    set_slider_to_value(*slider, value);
}

// Halves away from zero, then at least 1.
[[nodiscard]] int ratio_part_to_size(double part) {
    // The ratio is turned into whole numbers by counting thousandths, which keeps both decimals of
    // the spin boxes. A ratio of 1.5 to 1 becomes 1500 by 1000, and the smallest part, 0.01,
    // becomes 10. The two parts are scaled alike, so their proportion is preserved.
    const double scaled = std::round(part * 1000.0);
    // Not-a-number and infinity are caught here, before the cast to int, which would be undefined
    // for them. The upper bound in the return below serves the same purpose, since 1.0e9 still
    // fits in a 32-bit int.
    if (!std::isfinite(scaled) || scaled < 2.0) {
        return 1;
    }
    return static_cast<int>(std::min(scaled, 1.0e9));
}

QSpinBox* size_spin(const OptionsBarBuilder& build, const char* name, int maximum, int value, int width) {
    auto* spin = new QSpinBox(&build.content);
    spin->setObjectName(QLatin1String(name));
    // The range has to be set before the value. A new QSpinBox ends at 99, so a brush size of 200
    // set first would be cut to 99 and stay there after the range is widened.
    spin->setRange(1, maximum);
    spin->setValue(value);
    configure_toolbar_spinbox(spin, width);
    return spin;
}

QSlider* size_slider(const OptionsBarBuilder& build, const char* name, QSpinBox* spin, const char* tooltip) {
    auto* slider = new QSlider(Qt::Horizontal, &build.content);
    slider->setObjectName(QLatin1String(name));
    slider->setProperty(kOptionsBarCollapsibleProperty, true);
    slider->setFixedWidth(150);
    // The slider takes its upper end from the spin box, so the spin box must already have its
    // final range when it is passed in. The two calls in build_selection_options give 512 for
    // Quick Select and 1024 for the Selection Brush.
    bind_curved_slider(*slider, *spin, spin->maximum());
    bind_tooltip(slider, tooltip);
    return slider;
}

}  // namespace

// ---- Window side.

QSize OptionsBar::marquee_fixed_size_for_canvas() const {
    // The canvas takes one pair of integers for both constrained styles. With a fixed ratio the
    // pair holds scaled ratio parts, so 16 to 9 gives 16000 by 9000; otherwise it holds the size
    // in pixels. The style must be sent along with it, or the canvas could not tell which is
    // meant.
    const SelectionSettings& s = selection_;
    if (s.marquee_style == 1) {
        return {ratio_part_to_size(s.ratio_width), ratio_part_to_size(s.ratio_height)};
    }
    return {s.fixed_width, s.fixed_height};
}

bool OptionsBar::marquee_option_widget_visible(const QWidget* widget) const {
    // The ratio row and the size row are told apart by looking the widget up in the lists filled
    // by build_selection_options. A widget in the first list shows for style 1, one in the second
    // for style 2, and a widget in neither list is not restricted by the style.
    if (std::find(marquee_ratio_widgets_.begin(), marquee_ratio_widgets_.end(), widget) !=
        marquee_ratio_widgets_.end()) {
        return selection_.marquee_style == 1;
    }
    if (std::find(marquee_fixed_size_widgets_.begin(), marquee_fixed_size_widgets_.end(), widget) !=
        marquee_fixed_size_widgets_.end()) {
        return selection_.marquee_style == 2;
    }
    return true;
}

void OptionsBar::apply_selection_modes_to_canvas(CanvasWidget* canvas) const {
    if (canvas == nullptr) {
        return;
    }
    // The stored modes are addressed by position in kSelectionSlotTools here, but by
    // selection_tool_index where a mode button is clicked. The two orders must agree, or a tool
    // would receive the mode chosen for another.
    for (std::size_t slot = 0; slot < kSelectionSlotTools.size(); ++slot) {
        canvas->set_selection_mode_for_tool(kSelectionSlotTools[slot],
                                            static_cast<SelectionMode>(selection_.modes[slot]));
    }
}

void OptionsBar::update_selection_mode_buttons(SelectionMode mode) {
    // The button's index is compared with the number of the mode, so the buttons must stay in the
    // order of SelectionMode. Entries that are not built yet are skipped, and signals are blocked
    // because this only mirrors a mode that is already set.
    for (std::size_t index = 0; index < mode_actions_.size(); ++index) {
        if (QAction* action = mode_actions_[index]) {
            const QSignalBlocker blocker(action);
            action->setChecked(static_cast<int>(index) == static_cast<int>(mode));
        }
    }
}

void OptionsBar::apply_selection_edge_settings_for_tool(CanvasTool tool) {
    // Tools without a selection slot return a negative index. The live feather and anti-alias
    // values are then left as they are, and so are the canvas and the controls.
    const int slot = CanvasWidget::selection_tool_index(tool);
    if (slot < 0) {
        return;
    }
    SelectionSettings& s = selection_;
    // The tool's remembered pair becomes the live pair, which then goes to the canvas and the
    // controls. This is the reverse of apply_selection_edge_controls, where the controls are the
    // source.
    s.feather = s.tool_feather[static_cast<std::size_t>(slot)];
    s.antialias = s.tool_antialias[static_cast<std::size_t>(slot)];
    if (CanvasWidget* canvas = this->canvas()) {
        canvas->set_selection_feather_radius(s.feather);
        canvas->set_selection_antialias(s.antialias);
    }
    // The controls must change quietly. Their handlers store into the slot of the window's current
    // tool, which need not be the tool passed here, so a signal could overwrite another tool's
    // values with these.
    set_spin_quietly(feather_spin_, s.feather);
    set_check_quietly(antialias_check_, s.antialias);
}

void OptionsBar::apply_selection_brush_overlay(const QColor& color, int opacity) {
    SelectionSettings& s = selection_;
    // An invalid color leaves the present one in place and changes the opacity alone. Alpha is
    // forced to 255 because the overlay's strength is kept separately as a percentage; a
    // translucent color would otherwise weaken it twice.
    if (color.isValid()) {
        s.overlay_color = color;
        s.overlay_color.setAlpha(255);
    }
    s.overlay_opacity = std::clamp(opacity, 0, 100);
    // The overlay belongs to the window, so all canvases under it are updated and not just the
    // active one. The button may not exist yet when settings are loaded, hence the test below.
    for (CanvasWidget* canvas : window_.findChildren<CanvasWidget*>()) {
        canvas->set_selection_brush_overlay(s.overlay_color, s.overlay_opacity);
    }
    if (overlay_button_ != nullptr) {
        set_themed_style(*overlay_button_, color_button_style(s.overlay_color));
    }
}

void OptionsBar::choose_selection_brush_overlay_color() {
    // The color is remembered before the dialog opens because each preview passes through
    // apply_selection_brush_overlay and replaces the stored color.
    const QColor before = selection_.overlay_color;
    const std::optional<QColor> chosen = request_velmor_color(
        &window_, before, window_text("Selection Brush Overlay Color"),
        [this](const QColor& preview) { apply_selection_brush_overlay(preview, selection_.overlay_opacity); });
    // Applying once more settles the outcome: a chosen color is confirmed, and an empty result
    // brings back the color from before the previews. The save is requested after this point, not
    // from the preview callback.
    apply_selection_brush_overlay(chosen.value_or(before), selection_.overlay_opacity);
    window_.schedule_save_tool_settings();
}

void OptionsBar::apply_marquee_style_controls() {
    // The style combo stands for the whole group: the method reads the four ratio and size spin
    // boxes without testing them. That holds because the handlers are connected, and the first
    // direct call is made, only after all of them are built.
    if (style_combo_ == nullptr) {
        return;
    }
    const int index = style_combo_->currentIndex();
    // With the Normal style at index 0 there is no fixed size to enter, so both size boxes are
    // disabled.
    fixed_width_spin_->setEnabled(index != 0);
    fixed_height_spin_->setEnabled(index != 0);
    SelectionSettings& s = selection_;
    // Indexes other than 1 and 2, including -1 for no selection, count as Normal. The stored
    // number is later cast to MarqueeStyle, so this mapping keeps it within the three known
    // styles.
    s.marquee_style = index == 1 ? 1 : index == 2 ? 2 : 0;
    s.fixed_width = fixed_width_spin_->value();
    s.fixed_height = fixed_height_spin_->value();
    s.ratio_width = ratio_width_spin_->value();
    s.ratio_height = ratio_height_spin_->value();
    if (CanvasWidget* canvas = this->canvas()) {
        // The pair is computed after the style and the spin box values have been stored, because
        // marquee_fixed_size_for_canvas reads those stored values. Computing it earlier would send
        // the size of the previous style.
        canvas->set_marquee_style(static_cast<MarqueeStyle>(s.marquee_style));
        const QSize size = marquee_fixed_size_for_canvas();
        canvas->set_marquee_fixed_size(size.width(), size.height());
    }
}

// Takes the controls as the source, stores them as the live pair and in the current tool's slot,
// and passes them on to the canvas. A tool without a slot still changes the live pair, but nothing
// is remembered under its name.
void OptionsBar::apply_selection_edge_controls(bool save_at_once) {
    SelectionSettings& s = selection_;
    s.feather = feather_spin_->value();
    s.antialias = antialias_check_->isChecked();
    if (const int slot = CanvasWidget::selection_tool_index(window_.current_tool()); slot >= 0) {
        s.tool_feather[static_cast<std::size_t>(slot)] = s.feather;
        s.tool_antialias[static_cast<std::size_t>(slot)] = s.antialias;
    }
    if (CanvasWidget* canvas = this->canvas()) {
        canvas->set_selection_feather_radius(s.feather);
        canvas->set_selection_antialias(s.antialias);
    }
    refresh_document_info_of(window_);
    // The check box changes once per click and saves at once. The feather box can emit a run of
    // values while it is being stepped, so its saves go through the scheduled path.
    if (save_at_once) {
        window_.save_tool_settings();
    } else {
        window_.schedule_save_tool_settings();
    }
}

// ---- Group 3: modes, Content-Aware Move, wand sample, sizes, edges, marquee.

void OptionsBar::build_selection_options(ActionBuildContext& context) {
    // The controls made here take their starting values from two places: the context's canvas for
    // what a canvas holds, and selection_ for what the window keeps. The handlers look the active
    // canvas up again when they run, so a document opened later is served by the same controls.
    const OptionsBarBuilder build = options_bar_builder(*this);
    const CanvasWidget* defaults = context.canvas;
    // These tools get the feather control. Patch is absent here yet present in the mode lists
    // below, so it has selection modes but no feather, in line with its missing row in the table
    // of edge keys.
    const ToolList selection_tools{T::Marquee,     T::EllipticalMarquee, T::Lasso,
                                   T::PolygonalLasso, T::MagneticLasso, T::MagicWand,
                                   T::QuickSelect, T::ObjectSelection,   T::ContentAwareMove};
    const ToolList new_tools{T::Marquee,    T::EllipticalMarquee, T::Lasso, T::PolygonalLasso,  T::MagneticLasso,
                             T::MagicWand,  T::QuickSelect,       T::Patch, T::ContentAwareMove, T::ObjectSelection};
    // The Selection Brush can add and subtract but has no New button, so it joins this copy and
    // not the list it was copied from.
    ToolList add_tools = new_tools;
    add_tools.push_back(T::SelectionBrush);
    // Quick Select, Object Selection and the Selection Brush are left out, so Intersect is not
    // offered for them.
    const ToolList intersect_tools{T::Marquee,       T::EllipticalMarquee, T::Lasso, T::PolygonalLasso,
                                   T::MagneticLasso, T::MagicWand,         T::Patch, T::ContentAwareMove};
    ToolList group_tools = add_tools;
    group_tools.push_back(T::SelectionBrush);
    const ToolList marquees{T::Marquee, T::EllipticalMarquee};

    // A row points at one of the tool lists above instead of copying it. Those lists are locals,
    // so the rows are usable only while this method runs; the handlers capture the mode number and
    // not the row.
    struct ModeRow {
        const char* icon;
        const char* text;
        const char* object_name;
        const ToolList* tools;
    };
    const std::array<ModeRow, 4> mode_rows{{
        {"N", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "New Selection"), "selectionNewModeAction", &new_tools},
        {"+", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Add to Selection"), "selectionAddModeAction", &add_tools},
        {"-", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Subtract from Selection"), "selectionSubtractModeAction",
         &add_tools},
        {"Ix", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Intersect Selection"), "selectionIntersectModeAction",
         &intersect_tools},
    }};
    auto* modes = new QActionGroup(this);
    modes->setExclusive(true);
    for (std::size_t index = 0; index < mode_rows.size(); ++index) {
        const ModeRow& row = mode_rows[index];
        QAction* action = build.option_action_button(simple_icon(QLatin1String(row.icon)), row.text, *row.tools);
        action->setObjectName(QLatin1String(row.object_name));
        action->setCheckable(true);
        action->setChecked(index == 0);
        modes->addAction(action);
        mode_actions_[index] = action;
        // The row's position is the mode's number: it is stored in the slot and cast to
        // SelectionMode. The order New, Add, Subtract, Intersect must therefore match the enum.
        const int mode = static_cast<int>(index);
        // The handler listens to triggered, which setChecked does not emit, so
        // update_selection_mode_buttons cannot start it. The mode is noted for the current tool
        // even without a canvas, and the final refresh writes the state back to the bar.
        connect(action, &QAction::triggered, this, [this, mode] {
            if (const int slot = CanvasWidget::selection_tool_index(window_.current_tool()); slot >= 0) {
                selection_.modes[static_cast<std::size_t>(slot)] = mode;
            }
            if (CanvasWidget* canvas = this->canvas()) {
                canvas->set_selection_mode(static_cast<SelectionMode>(mode));
            }
            refresh();
        });
    }
    build.separator(group_tools);

    // Content-Aware Move. Without an automatic selection engine the Object
    // Selection check box is not made.
    const ToolList move{T::ContentAwareMove};
    build.label("Mode:", move);
    auto* cam_mode = new QComboBox(&build.content);
    cam_mode->setObjectName(QStringLiteral("contentAwareMoveModeCombo"));
    cam_mode->setFixedWidth(ui_text_length(104));
    cam_mode->addItem(window_text("Move"), 0);
    cam_mode->addItem(window_text("Extend"), 1);
    select_combo_data(cam_mode, defaults != nullptr ? defaults->content_aware_move_mode() : 0);
    bind_tooltip(cam_mode, "Move fills the spot the selection leaves; Extend keeps the original and adds a copy");
    build.add(cam_mode, move);
    // No save follows because the mode has no stored key in save_selection. It is carried from
    // canvas to canvas by stash_from_canvas and apply_selection_to_canvas instead.
    connect(cam_mode, &QComboBox::currentIndexChanged, this, [this, cam_mode](int index) {
        if (index >= 0 && canvas() != nullptr) {
            canvas()->set_content_aware_move_mode(cam_mode->itemData(index).toInt());
        }
    });
    build.label("Destination:", move);
    auto* cam_destination = new QComboBox(&build.content);
    cam_destination->setObjectName(QStringLiteral("contentAwareMoveDestinationCombo"));
    cam_destination->setFixedWidth(ui_text_length(120));
    cam_destination->addItem(window_text("Current Layer"), 0);
    cam_destination->addItem(window_text("New Layer"), 1);
    select_combo_data(cam_destination, defaults != nullptr ? defaults->content_aware_move_destination() : 0);
    bind_tooltip(cam_destination, "Current Layer edits the active layer; New Layer leaves it untouched and puts the "
                                  "filled spot and the moved object on a new layer above it");
    build.add(cam_destination, move);
    // Unlike the mode above, the destination has a stored key, so a change is saved at once. The
    // item data 0 or 1 is what the canvas receives, and save_selection turns it into a word.
    connect(cam_destination, &QComboBox::currentIndexChanged, this, [this, cam_destination](int index) {
        if (index >= 0 && canvas() != nullptr) {
            canvas()->set_content_aware_move_destination(cam_destination->itemData(index).toInt());
            window_.save_tool_settings();
        }
    });
    // The lambda keeps the two text pointers for later language changes, so they must stay valid
    // for as long as the window does. String literals meet that; a pointer into a temporary string
    // would not.
    const auto retranslate_pair = [this](QComboBox* combo, const char* first, const char* second) {
        window_.register_retranslation([guard = QPointer<QComboBox>(combo), first, second] {
            if (guard == nullptr || guard->count() <= 1) {
                return;
            }
            const QSignalBlocker blocker(guard.data());
            guard->setItemText(0, window_text(first));
            guard->setItemText(1, window_text(second));
        });
    };
    retranslate_pair(cam_mode, "Move", "Extend");
    retranslate_pair(cam_destination, "Current Layer", "New Layer");
    build.separator(move);

    // The Magic Wand's sample size.
    build.label("Sample:", {T::MagicWand});
    auto* wand_sample = new QComboBox(&build.content);
    wand_sample->setObjectName(QStringLiteral("wandSampleSizeCombo"));
    fill_sample_size_combo(wand_sample, defaults != nullptr ? defaults->wand_sample_size() : 1);
    bind_tooltip(wand_sample, "Compare against the average color of a square around the click instead of one pixel");
    build.add(wand_sample, {T::MagicWand});
    connect(wand_sample, &QComboBox::currentIndexChanged, this, [this, wand_sample](int index) {
        if (index >= 0 && canvas() != nullptr) {
            canvas()->set_wand_sample_size(wand_sample->itemData(index).toInt());
            window_.save_tool_settings();
        }
    });
    // The combo is kept in a member because build_wand_eyedropper_options adds it to its own
    // retranslation callback. This method has to run first; otherwise that callback would hold a
    // null pointer and the sizes would keep their old language.
    wand_sample_combo_ = wand_sample;
    build.separator({T::MagicWand});

    // Quick Select and Selection Brush sizes and strengths.
    build.label("Size:", {T::QuickSelect});
    QSpinBox* quick_size =
        size_spin(build, "quickSelectSizeSpin", 512, defaults != nullptr ? defaults->quick_select_size() : 32, 46);
    build.add(quick_size, {T::QuickSelect});
    build.add(size_slider(build, "quickSelectSizeSlider", quick_size, "Quick Select brush size: press [ or ]"),
              {T::QuickSelect});
    // Quick Select's size is held by the canvas alone, so without one the new number is not stored
    // anywhere. The cursor is refreshed after the setter, so that it is made from the new size.
    connect(quick_size, &QSpinBox::valueChanged, this, [this](int value) {
        if (CanvasWidget* canvas = this->canvas()) {
            canvas->set_quick_select_size(value);
            canvas->refresh_tool_cursor();
            window_.schedule_save_tool_settings();
            refresh_document_info_of(window_);
        }
    });
    build.separator({T::QuickSelect});

    const ToolList brush{T::SelectionBrush};
    SelectionSettings& s = selection_;
    build.label("Size:", brush);
    // The Selection Brush starts from the window's settings, while Quick Select just above starts
    // from the canvas. Its handlers accordingly store the value in selection_ first and then pass
    // it on to a canvas if there is one.
    QSpinBox* brush_size = size_spin(build, "selectionBrushSizeSpin", 1024, s.brush_size, 52);
    build.add(brush_size, brush);
    build.add(size_slider(build, "selectionBrushSizeSlider", brush_size, "Selection Brush size: press [ or ]"), brush);
    build.label("Hardness:", brush);
    QSpinBox* hardness = build.percent_spin("selectionBrushHardnessSpin", 0, 100, s.brush_hardness, 60);
    bind_tooltip(hardness, "100% paints a hard edge; lower values fade the edge, so it is partly selected");
    build.add(hardness, brush);
    build.label("Opacity:", brush);
    QSpinBox* opacity = build.percent_spin("selectionBrushOpacitySpin", 0, 100, s.brush_opacity, 60);
    bind_tooltip(opacity, "Selection strength of each stroke");
    build.add(opacity, brush);
    connect(brush_size, &QSpinBox::valueChanged, this, [this](int value) {
        selection_.brush_size = value;
        if (CanvasWidget* canvas = this->canvas()) {
            canvas->set_selection_brush_size(value);
            canvas->refresh_tool_cursor();
            window_.schedule_save_tool_settings();
            refresh_document_info_of(window_);
        }
    });
    connect(hardness, &QSpinBox::valueChanged, this, [this](int value) {
        selection_.brush_hardness = value;
        if (CanvasWidget* canvas = this->canvas()) {
            canvas->set_selection_brush_hardness(value);
            canvas->refresh_tool_cursor();
            window_.schedule_save_tool_settings();
            refresh_document_info_of(window_);
        }
    });
    // Size and hardness refresh the tool cursor as well; opacity skips that step and updates just
    // the canvas, the pending save and the document info.
    connect(opacity, &QSpinBox::valueChanged, this, [this](int value) {
        selection_.brush_opacity = value;
        if (CanvasWidget* canvas = this->canvas()) {
            canvas->set_selection_brush_opacity(value);
            window_.schedule_save_tool_settings();
            refresh_document_info_of(window_);
        }
    });
    build.separator(brush);
    build.label("Overlay:", brush);
    auto* overlay = new QPushButton(&build.content);
    overlay->setObjectName(QStringLiteral("selectionBrushOverlayColorButton"));
    overlay->setFixedSize(36, 20);
    bind_tooltip(overlay, "Color shown over the selection");
    build.add(overlay, brush);
    overlay_button_ = overlay;
    set_themed_style(*overlay, color_button_style(s.overlay_color));
    connect(overlay, &QPushButton::clicked, this, [this] { choose_selection_brush_overlay_color(); });
    QSpinBox* overlay_opacity =
        build.percent_spin("selectionBrushOverlayOpacitySpin", 0, 100, s.overlay_opacity, 60);
    bind_tooltip(overlay_opacity, "Opacity of that color");
    build.add(overlay_opacity, brush);
    // The stored color is passed back unchanged, so moving the opacity affects nothing but the
    // strength. Saving is left to this handler because apply_selection_brush_overlay also serves
    // loading and color previews, where a save is not wanted.
    connect(overlay_opacity, &QSpinBox::valueChanged, this, [this](int value) {
        apply_selection_brush_overlay(selection_.overlay_color, value);
        window_.schedule_save_tool_settings();
    });

    // Feather and anti-alias, per tool.
    auto* feather_label = build.label("Feather:", selection_tools);
    feather_label->setObjectName(QStringLiteral("selectionFeatherLabel"));
    auto* feather = new UnitIntSpinBox(SpinUnit::Pixels, &build.content);
    feather->setObjectName(QStringLiteral("selectionFeatherSpin"));
    // The range is set before the value, which would otherwise be cut to the default limits, and
    // equals the 0 to 1000 that load_selection accepts.
    feather->setRange(0, 1000);
    feather->setValue(s.feather);
    // The provider gives the box the document's resolution and a reference length, so that a
    // feather can be entered in other units while the value stays in pixels. True picks the
    // horizontal side.
    feather->set_context_provider(window_.document_unit_context_provider(true));
    feather->setProperty(kToolbarSpinboxSliderCurvedProperty, true);
    configure_toolbar_spinbox(feather, 64);
    build.add(feather, selection_tools);
    feather_spin_ = feather;
    build.separator({T::QuickSelect});
    CheckGlyphBox* antialias = build.check("Anti-alias", "selectionAntiAliasCheck", s.antialias);
    // Quick Select is removed from a copy, so it keeps its feather but gets no anti-alias box.
    // This agrees with its null key in the table of edge settings.
    ToolList antialias_tools = selection_tools;
    std::erase(antialias_tools, T::QuickSelect);
    build.add(antialias, antialias_tools);
    antialias_check_ = antialias;
    // The connections come after both members are assigned, because the shared handler reads the
    // two controls together. Connecting the feather box before the check box exists would risk a
    // null pointer.
    connect(feather, &QSpinBox::valueChanged, this, [this] { apply_selection_edge_controls(false); });
    connect(antialias, &QCheckBox::toggled, this, [this] { apply_selection_edge_controls(true); });
    build.separator(marquees);

    // The marquee's corner radius and style.
    build.label("Radius:", {T::Marquee});
    auto* radius = new UnitIntSpinBox(SpinUnit::Pixels, &build.content);
    radius->setObjectName(QStringLiteral("selectionCornerRadiusSpin"));
    radius->setRange(0, 512);
    radius->setValue(s.corner_radius);
    radius->set_context_provider(window_.document_unit_context_provider(true));
    configure_toolbar_spinbox(radius, 64);
    bind_tooltip(radius, "Rounded-corner radius for the rectangular marquee (0 = sharp corners)");
    build.add(radius, {T::Marquee});
    corner_radius_spin_ = radius;
    // The radius is kept in the window, so it outlasts the canvas it was set on. This handler
    // requests no save; the value reaches the settings when save_selection next runs.
    connect(radius, &QSpinBox::valueChanged, this, [this](int value) {
        selection_.corner_radius = value;
        if (CanvasWidget* canvas = this->canvas()) {
            canvas->set_marquee_corner_radius(value);
        }
    });
    build.label("Style:", marquees);
    auto* style = new QComboBox(&build.content);
    style->setObjectName(QStringLiteral("selectionStyleCombo"));
    style->setFixedWidth(ui_text_length(92));
    // The items carry no data: their positions 0, 1 and 2 are what apply_marquee_style_controls
    // turns into the style. A new entry in the middle would change the meaning of those after it.
    style->addItem(window_text("Normal"));
    style->addItem(window_text("Fixed Ratio"));
    style->addItem(window_text("Fixed Size"));
    build.add(style, marquees);
    style_combo_ = style;
    window_.register_retranslation([guard = QPointer<QComboBox>(style)] {
        if (guard == nullptr || guard->count() <= 2) {
            return;
        }
        const QSignalBlocker blocker(guard.data());
        guard->setItemText(0, window_text("Normal"));
        guard->setItemText(1, window_text("Fixed Ratio"));
        guard->setItemText(2, window_text("Fixed Size"));
    });
    build.separator(marquees);

    // The ratio row, then the size row.
    const auto ratio_spin = [&build, &marquees](const char* name, const char* tooltip) {
        // The lower limit of 0.01 keeps a ratio part from being zero, so the proportion stays
        // defined. With the upper limit of 1000, the scaled parts sent to the canvas lie between
        // 10 and 1000000.
        auto* spin = new TrimmedDoubleSpinBox(&build.content);
        spin->setObjectName(QLatin1String(name));
        spin->setRange(0.01, 1000.0);
        spin->setDecimals(2);
        spin->setSingleStep(1.0);
        spin->setValue(1.0);
        configure_toolbar_spinbox(spin, 56);
        bind_tooltip(spin, tooltip);
        build.add(spin, marquees);
        return spin;
    };
    // Both rows are added for the marquee tools, and the lists decide which of them is seen. A
    // widget added to a row but not pushed to its list would show in all three styles, since
    // marquee_option_widget_visible then returns true.
    marquee_ratio_widgets_.push_back(build.label("Width:", marquees));
    ratio_width_spin_ = ratio_spin("selectionRatioWidthSpin", "Width part of the selection's aspect ratio");
    marquee_ratio_widgets_.push_back(ratio_width_spin_);
    QToolButton* ratio_swap = build.swap_dimensions_button("selectionRatioSwapButton");
    build.add(ratio_swap, marquees);
    marquee_ratio_widgets_.push_back(ratio_swap);
    QLabel* ratio_height_label = build.label("Height:", marquees);
    ratio_height_label->setStyleSheet(QStringLiteral("QLabel { padding-left: 0; }"));
    marquee_ratio_widgets_.push_back(ratio_height_label);
    ratio_height_spin_ = ratio_spin("selectionRatioHeightSpin", "Height part of the selection's aspect ratio");
    marquee_ratio_widgets_.push_back(ratio_height_spin_);

    // An open document lends its dimensions to the size row as starting values. They are clamped
    // to the boxes' range, so a width of 40000 starts as 30000; with no document the row starts at
    // 1024 by 768.
    const Document* document = window_.has_active_document() ? &window_.document() : nullptr;
    // The document's resolution, with its width or height as the reference.
    const auto size_context = [this](bool horizontal) { return window_.document_unit_context_provider(horizontal); };
    const auto fixed_spin = [&build, &marquees, &size_context](const char* name, int value, bool horizontal) {
        auto* spin = new UnitIntSpinBox(SpinUnit::Pixels, &build.content);
        spin->setObjectName(QLatin1String(name));
        // The range precedes the value here too, as a document width such as 4000 would not fit
        // the default limit of 99.
        spin->setRange(1, 30000);
        spin->setValue(value);
        spin->set_context_provider(size_context(horizontal));
        configure_toolbar_spinbox(spin, 78);
        build.add(spin, marquees);
        return spin;
    };
    marquee_fixed_size_widgets_.push_back(build.label("Width:", marquees));
    fixed_width_spin_ = fixed_spin("selectionFixedWidthSpin",
                                   document != nullptr ? static_cast<int>(std::clamp<long long>(document->width(), 1,
                                                                                                  30000))
                                                       : 1024,
                                   true);
    marquee_fixed_size_widgets_.push_back(fixed_width_spin_);
    QToolButton* size_swap = build.swap_dimensions_button("selectionFixedSizeSwapButton");
    build.add(size_swap, marquees);
    marquee_fixed_size_widgets_.push_back(size_swap);
    QLabel* fixed_height_label = build.label("Height:", marquees);
    fixed_height_label->setStyleSheet(QStringLiteral("QLabel { padding-left: 0; }"));
    marquee_fixed_size_widgets_.push_back(fixed_height_label);
    fixed_height_spin_ = fixed_spin("selectionFixedHeightSpin",
                                    document != nullptr ? static_cast<int>(std::clamp<long long>(document->height(),
                                                                                                   1, 30000))
                                                        : 768,
                                    false);
    marquee_fixed_size_widgets_.push_back(fixed_height_spin_);
    build.separator({T::Marquee, T::EllipticalMarquee, T::Lasso, T::PolygonalLasso, T::MagneticLasso, T::MagicWand});

    // These connections follow the creation of all the boxes they lead to. A style change also
    // needs the bar's refresh, because a different row has to appear; the number boxes below
    // change values only and do without it.
    connect(style, &QComboBox::currentIndexChanged, this, [this] {
        apply_marquee_style_controls();
        refresh();
    });
    for (QDoubleSpinBox* spin : {ratio_width_spin_, ratio_height_spin_}) {
        connect(spin, &QDoubleSpinBox::valueChanged, this, [this] { apply_marquee_style_controls(); });
    }
    for (QSpinBox* spin : {fixed_width_spin_, fixed_height_spin_}) {
        connect(spin, &QSpinBox::valueChanged, this, [this] { apply_marquee_style_controls(); });
    }
    // The old width is saved because the first setValue overwrites it. Each change also emits a
    // signal, so 3 to 2 passes through 2 to 2 before it ends as 2 to 3, and the canvas has the
    // final ratio after the second step.
    connect(ratio_swap, &QToolButton::clicked, this, [this] {
        const double width = ratio_width_spin_->value();
        ratio_width_spin_->setValue(ratio_height_spin_->value());
        ratio_height_spin_->setValue(width);
    });
    // Works like the ratio swap, in whole pixels: 800 by 600 becomes 600 by 600 and then 600 by
    // 800. Both boxes have the same range, so neither value is cut when it moves across.
    connect(size_swap, &QToolButton::clicked, this, [this] {
        const int width = fixed_width_spin_->value();
        fixed_width_spin_->setValue(fixed_height_spin_->value());
        fixed_height_spin_->setValue(width);
    });
    // Nothing has run the handlers during construction, so this call copies the starting values
    // into selection_, sets the enabled state of the size boxes and informs the canvas if there is
    // one.
    apply_marquee_style_controls();
}

// ---- Group 14: Quick Select check boxes, Object Selection, Magnetic Lasso.

void OptionsBar::build_selection_tool_options(ActionBuildContext& context) {
    const OptionsBarBuilder build = options_bar_builder(*this);
    const CanvasWidget* defaults = context.canvas;
    // Makes a check box for one tool whose state the canvas holds. The setter is passed as a
    // member pointer, so the three boxes below share one handler that writes to the canvas active
    // at that moment, then saves and updates the document info. Without a canvas the toggle is not
    // stored.
    const auto canvas_check = [this, &build](const char* text, const char* name, bool checked, const char* tooltip,
                                             CanvasTool tool, void (CanvasWidget::*setter)(bool)) {
        CheckGlyphBox* box = build.check(text, name, checked);
        bind_tooltip(box, tooltip);
        build.add(box, {tool});
        connect(box, &QCheckBox::toggled, this, [this, setter](bool on) {
            if (CanvasWidget* canvas = this->canvas()) {
                (canvas->*setter)(on);
                window_.save_tool_settings();
                refresh_document_info_of(window_);
            }
        });
    };
    canvas_check("Sample All Layers", "quickSelectSampleAllLayersCheck",
                 defaults != nullptr && defaults->quick_select_sample_all_layers(),
                 "Sample the merged document instead of the active layer", T::QuickSelect,
                 &CanvasWidget::set_quick_select_sample_all_layers);
    canvas_check("Enhance Edge", "quickSelectEnhanceEdgeCheck",
                 defaults != nullptr && defaults->quick_select_enhance_edge(),
                 "Smooth the selection boundary after each stroke", T::QuickSelect,
                 &CanvasWidget::set_quick_select_enhance_edge);
    // This box starts checked when there is no canvas to ask, whereas Quick Select's box of the
    // same text starts unchecked. The test against null therefore uses an or here and an and
    // there.
    canvas_check("Sample All Layers", "objectSelectSampleAllLayersCheck",
                 defaults == nullptr || defaults->object_select_sample_all_layers(),
                 "Sample the merged document instead of the active layer", T::ObjectSelection,
                 &CanvasWidget::set_object_select_sample_all_layers);
    // The model choice needs a segmentation engine; without one (this build
    // on its own) the bar shows neither the combo nor its label.
    configure_automatic_selection_models();
    if (ai::segmentation_available()) {
        build.separator({T::ObjectSelection});
        QComboBox* model = build.choice_combo(
            "Model:", "objectSelectModelCombo",
            "Standard is built in. High Quality finds objects more accurately and is downloaded once.",
            {{"Standard", 0}, {"High Quality", 1}}, 0, T::ObjectSelection);
        // The signal activated is emitted for a choice made by the user and not for a change made
        // in code. The refresh of the combo just below can thus set an item without starting
        // choose_object_selection_model.
        connect(model, &QComboBox::activated, this, [this](int index) {
            choose_object_selection_model(window_, index);
        });
        refresh_object_select_model_combo(window_);
    }
    // Select Subject and Remove Background run the subject model; without one
    // they are made and connected but stay hidden, and the bar never shows them.
    configure_automatic_selection_models();
    const bool subject = ai::subject_selection_available();
    const auto subject_button = [&build, subject](const char* text, const char* name, const char* tooltip,
                                                   const ToolList& tools) {
        if (subject) {
            return build.push_button(text, name, tooltip, tools);
        }
        auto* button = new QPushButton(QCoreApplication::translate(kDefaultTranslationContext, text), &build.content);
        button->setObjectName(QLatin1String(name));
        bind_widget_text(button, text);
        bind_tooltip(button, tooltip);
        // An explicit hide is needed because a child widget that was not hidden becomes visible
        // together with its parent. The button would then appear in the bar's content without
        // having been placed by the layout.
        button->hide();
        return button;
    };
    QPushButton* select_subject_button = subject_button(
        "Select Subject", "selectSubjectButton", "Select the main subject of the image automatically",
        {T::QuickSelect, T::ObjectSelection});
    connect(select_subject_button, &QPushButton::clicked, this, [this] {
        // The mode is taken from the canvas at the time of the click. Intersect is not offered for
        // the two tools that show this button, so it is replaced by Add; New, Add and Subtract
        // pass through unchanged, and New is used without a canvas.
        const CanvasWidget* canvas = this->canvas();
        SelectionMode mode = canvas != nullptr ? canvas->selection_mode() : SelectionMode::New;
        if (mode == SelectionMode::Intersect) {
            mode = SelectionMode::Add;
        }
        select_subject(window_, mode);
    });
    QPushButton* remove_background_button =
        subject_button("Remove Background", "removeBackgroundButton",
                       "Hide the background with a layer mask on the active layer", {T::ObjectSelection});
    connect(remove_background_button, &QPushButton::clicked, this, [this] { remove_background(window_); });

    const ToolList lasso{T::MagneticLasso};
    // The boxes arrive with range and value already set, and the signal is connected here, so
    // their starting values do not reach the canvas or request a save. Later changes go to the
    // given setter and save through the scheduled path.
    const auto lasso_spin = [this, &build, &lasso](QSpinBox* spin, const char* tooltip,
                                                   void (CanvasWidget::*setter)(int) noexcept) {
        bind_tooltip(spin, tooltip);
        build.add(spin, lasso);
        connect(spin, &QSpinBox::valueChanged, this, [this, setter](int value) {
            if (CanvasWidget* canvas = this->canvas()) {
                (canvas->*setter)(value);
                window_.schedule_save_tool_settings();
                refresh_document_info_of(window_);
            }
        });
    };
    build.label("Width:", lasso);
    auto* width = new UnitIntSpinBox(SpinUnit::Pixels, &build.content);
    width->setObjectName(QStringLiteral("magneticLassoWidthSpin"));
    width->setRange(1, 256);
    // Without a canvas the three lasso settings start at 10, 10 and 57. These numbers are just
    // what the controls show; load_selection takes its defaults from the canvas and not from here.
    width->setValue(defaults != nullptr ? defaults->magnetic_lasso_width() : 10);
    width->set_context_provider(window_.document_unit_context_provider(true));
    configure_toolbar_spinbox(width, 64);
    lasso_spin(width, "Edge search width in document pixels: press [ or ]", &CanvasWidget::set_magnetic_lasso_width);
    build.label("Contrast:", lasso);
    lasso_spin(build.percent_spin("magneticLassoContrastSpin", 1, 100,
                                  defaults != nullptr ? defaults->magnetic_lasso_edge_contrast() : 10, 56),
               "Minimum edge contrast the trace snaps to", &CanvasWidget::set_magnetic_lasso_edge_contrast);
    build.label("Frequency:", lasso);
    auto* frequency = new QSpinBox(&build.content);
    frequency->setObjectName(QStringLiteral("magneticLassoFrequencySpin"));
    frequency->setRange(0, 100);
    frequency->setValue(defaults != nullptr ? defaults->magnetic_lasso_frequency() : 57);
    configure_toolbar_spinbox(frequency, 46);
    lasso_spin(frequency, "How often anchor points are placed while tracing",
               &CanvasWidget::set_magnetic_lasso_frequency);
}

// ---- Group 16: Magic Wand and Eyedropper.

void OptionsBar::build_wand_eyedropper_options(ActionBuildContext& context) {
    // The wand controls and the eyedropper controls differ in where their values live. The wand's
    // belong to the canvas and are saved only when there is one, while the eyedropper's are kept
    // in selection_ and are saved in either case.
    const OptionsBarBuilder build = options_bar_builder(*this);
    const CanvasWidget* defaults = context.canvas;
    const ToolList wand{T::MagicWand};
    build.label("Tolerance:", wand);
    auto* tolerance = new QSpinBox(&build.content);
    tolerance->setObjectName(QStringLiteral("wandToleranceSpin"));
    tolerance->setRange(0, 255);
    tolerance->setValue(defaults != nullptr ? defaults->wand_tolerance() : 24);
    configure_toolbar_spinbox(tolerance, 46);
    build.add(tolerance, wand);
    connect(tolerance, &QSpinBox::valueChanged, this, [this](int value) {
        if (CanvasWidget* canvas = this->canvas()) {
            canvas->set_wand_tolerance(value);
            window_.schedule_save_tool_settings();
            refresh_document_info_of(window_);
        }
    });
    build.separator(wand);
    // The same pattern as canvas_check above, fixed to the Magic Wand. The setter type includes
    // noexcept, so a setter passed to it must be declared so too.
    const auto wand_check = [this, &build, &wand](const char* text, const char* name, bool checked,
                                                  const char* tooltip, void (CanvasWidget::*setter)(bool) noexcept) {
        CheckGlyphBox* box = build.check(text, name, checked);
        bind_tooltip(box, tooltip);
        build.add(box, wand);
        connect(box, &QCheckBox::toggled, this, [this, setter](bool on) {
            if (CanvasWidget* canvas = this->canvas()) {
                (canvas->*setter)(on);
                window_.save_tool_settings();
                refresh_document_info_of(window_);
            }
        });
    };
    wand_check("Contiguous", "wandContiguousCheck", defaults == nullptr || defaults->wand_contiguous(),
               "Limit Magic Wand selection to connected pixels", &CanvasWidget::set_wand_contiguous);
    wand_check("Sample All Layers", "wandSampleAllLayersCheck", defaults != nullptr && defaults->wand_sample_all_layers(),
               "Sample the merged document instead of the active layer", &CanvasWidget::set_wand_sample_all_layers);

    const ToolList eyedropper{T::Pick};
    SelectionSettings& s = selection_;
    // The exclusive group makes the two targets behave like radio buttons. Exactly one starts
    // checked, because each compares the same stored flag with its own value.
    auto* targets = new QButtonGroup(this);
    targets->setExclusive(true);
    const auto target_button = [&](const char* text, const char* tooltip, const char* name, bool background) {
        auto* button = new QPushButton(window_text(text), &build.content);
        button->setObjectName(QLatin1String(name));
        button->setCheckable(true);
        button->setChecked(s.picks_background == background);
        button->setFocusPolicy(Qt::TabFocus);
        bind_widget_text(button, text);
        window_.register_retranslation([guard = QPointer<QPushButton>(button), tooltip] {
            if (guard != nullptr) {
                guard->setToolTip(resolve_modifier_names(window_text(tooltip)));
            }
        });
        targets->addButton(button);
        build.add(button, eyedropper);
        // Switching targets emits toggled twice, once for the button going off and once for the
        // one going on. Acting on the checked one alone means the setting is stored and saved a
        // single time.
        connect(button, &QPushButton::toggled, this, [this, background](bool checked) {
            if (!checked) {
                return;
            }
            selection_.picks_background = background;
            if (CanvasWidget* canvas = this->canvas()) {
                canvas->set_eyedropper_picks_background(background);
            }
            save_window_tool_settings();
        });
        return button;
    };
    foreground_button_ =
        target_button("Foreground", "A click sets the foreground color; %ALT%+click sets the background",
                      "eyedropperSetsForegroundButton", false);
    background_button_ =
        target_button("Background", "A click sets the background color; %ALT%+click sets the foreground",
                      "eyedropperSetsBackgroundButton", true);
    build.separator(eyedropper);
    build.label("Size:", eyedropper);
    auto* size = new QComboBox(&build.content);
    size->setObjectName(QStringLiteral("eyedropperSampleSizeCombo"));
    fill_sample_size_combo(size, s.eyedropper_sample_size);
    bind_tooltip(size, "Average the colors in a square around the click instead of one pixel");
    build.add(size, eyedropper);
    // The size is stored in the window first and then copied to the canvas, so it can be chosen
    // with no document open. Saving goes through save_window_tool_settings for the same reason.
    connect(size, &QComboBox::currentIndexChanged, this, [this, size](int index) {
        if (index < 0) {
            return;
        }
        selection_.eyedropper_sample_size = size->itemData(index).toInt();
        if (CanvasWidget* canvas = this->canvas()) {
            canvas->set_eyedropper_sample_size(selection_.eyedropper_sample_size);
        }
        save_window_tool_settings();
    });
    build.label("Layer:", eyedropper);
    auto* layers = new QComboBox(&build.content);
    layers->setObjectName(QStringLiteral("eyedropperSampleLayersCombo"));
    for (const SampleLayersText& row : kSampleLayersTexts) {
        // The token travels with the item as data, so the handler and the retranslation below do
        // not depend on the row's position or on the language of its text.
        layers->addItem(window_text(row.text), sample_layers_token_text(row.value));
    }
    // The eyedropper offers all five sampling values, unlike the retouching tools, so a stored
    // value of either variant without adjustment layers can be selected here.
    select_combo_data(layers, sample_layers_token_text(s.eyedropper_sample_layers));
    bind_tooltip(layers, "Which layers a pick reads: the active layer, it and the layers below, or the merged "
                         "image, optionally without adjustment layers");
    build.add(layers, eyedropper);
    connect(layers, &QComboBox::currentIndexChanged, this, [this, layers](int index) {
        if (index < 0) {
            return;
        }
        selection_.eyedropper_sample_layers = sample_layers_of_token_text(layers->itemData(index).toString());
        if (CanvasWidget* canvas = this->canvas()) {
            canvas->set_eyedropper_sample_layers(selection_.eyedropper_sample_layers);
        }
        save_window_tool_settings();
    });
    build.separator(eyedropper);
    CheckGlyphBox* ring = build.check("Show Sample Ring", "eyedropperShowSampleRingCheck", s.show_sample_ring);
    bind_tooltip(ring, "While picking, show the pixels enlarged and the new color above the one it replaces");
    build.add(ring, eyedropper);
    connect(ring, &QCheckBox::toggled, this, [this](bool on) {
        selection_.show_sample_ring = on;
        if (CanvasWidget* canvas = this->canvas()) {
            canvas->set_eyedropper_show_sample_ring(on);
        }
        save_window_tool_settings();
    });

    // Item texts from their data, so a language change keeps every value.
    window_.register_retranslation([size = QPointer<QComboBox>(size), wand_sample = QPointer<QComboBox>(wand_sample_combo_),
                                    layers = QPointer<QComboBox>(layers)] {
        // Both size combos store a number as item data and share one text function, so one loop
        // serves them. A combo that no longer exists yields a null pointer and is skipped without
        // stopping the other.
        for (QComboBox* combo : {size.data(), wand_sample.data()}) {
            if (combo == nullptr) {
                continue;
            }
            const QSignalBlocker blocker(combo);
            for (int item = 0; item < combo->count(); ++item) {
                combo->setItemText(item, eyedropper_sample_size_text(combo->itemData(item).toInt()));
            }
        }
        if (layers != nullptr) {
            const QSignalBlocker blocker(layers.data());
            for (int item = 0; item < layers->count(); ++item) {
                layers->setItemText(item,
                                    sample_layers_item_text(sample_layers_of_token_text(layers->itemData(item).toString())));
            }
        }
    });
}

// Saved even without a document: the eyedropper's and toning values live in the window.
void OptionsBar::save_window_tool_settings() {
    // With a canvas the window's full save runs. Without one the parts of the bar that keep values
    // in the window are written directly; save_selection and save_retouch leave out their
    // canvas-held keys in that case, so those stored values are not disturbed.
    if (canvas() != nullptr) {
        window_.save_tool_settings();
        return;
    }
    QSettings settings = app_settings();
    save_selection(settings);
    save_toning(settings);
    save_brush_tip(settings);
    save_retouch(settings);
    save_color_eraser(settings);
    // The sync writes the pending changes out now, instead of waiting for QSettings to do it
    // later.
    settings.sync();
}

void OptionsBar::schedule_window_tool_settings_save() {
    // A canvas means the save can be scheduled by the window, which suits controls that change in
    // quick succession. Without one there is no such delay and the values are written at once.
    if (canvas() != nullptr) {
        window_.schedule_save_tool_settings();
    } else {
        save_window_tool_settings();
    }
}

// ---- The canvas-held values carried from canvas to canvas.

void OptionsBar::stash_from_canvas(const CanvasWidget* canvas) {
    // A null canvas leaves the earlier stash in place, so the values of the last canvas remain
    // available for the next one that is opened.
    if (canvas == nullptr) {
        return;
    }
    CanvasHeldSettings held;
    held.auto_select = canvas->auto_select_layer();
    held.auto_select_target = canvas->auto_select_target();
    held.mixer_sample_all_layers = canvas->mixer_sample_all_layers();
    held.wand_tolerance = canvas->wand_tolerance();
    held.wand_contiguous = canvas->wand_contiguous();
    held.wand_sample_all_layers = canvas->wand_sample_all_layers();
    held.wand_sample_size = canvas->wand_sample_size();
    held.quick_select_size = canvas->quick_select_size();
    held.quick_select_sample_all_layers = canvas->quick_select_sample_all_layers();
    held.quick_select_enhance_edge = canvas->quick_select_enhance_edge();
    held.object_select_sample_all_layers = canvas->object_select_sample_all_layers();
    held.magnetic_lasso_width = canvas->magnetic_lasso_width();
    held.magnetic_lasso_edge_contrast = canvas->magnetic_lasso_edge_contrast();
    held.magnetic_lasso_frequency = canvas->magnetic_lasso_frequency();
    held.content_aware_move_mode = canvas->content_aware_move_mode();
    held.content_aware_move_destination = canvas->content_aware_move_destination();
    held.content_aware_move_object_selection = canvas->content_aware_move_object_selection();
    held.healing_mode = canvas->healing_mode();
    held.clone_aligned = canvas->clone_aligned();
    held.retouch_sample_layers = canvas->retouch_sample_layers();
    held.retouch_ignore_adjustments = canvas->retouch_ignore_adjustments();
    held.patch_tool_mode = canvas->patch_tool_mode();
    held.patch_tool_transparent = canvas->patch_tool_transparent();
    // The copy is filled completely before it replaces the stored one. A setting added to
    // CanvasHeldSettings must be read here and written in apply_selection_to_canvas; if either
    // half is missing, it falls back to a default on the next canvas.
    held_ = held;
    zoom_ = {canvas->zoom_scrubby(), canvas->zoom_tool_zooms_out()};
    stash_canvas_tool_settings(*this, *canvas);
}

void OptionsBar::apply_selection_to_canvas(CanvasWidget* canvas) {
    if (canvas == nullptr) {
        return;
    }
    // Until a canvas has been stashed there is nothing to carry over, and the new canvas keeps its
    // own values for this group. The window's settings further down are applied in both cases.
    if (held_.has_value()) {
        const CanvasHeldSettings& held = *held_;
        canvas->set_auto_select_layer(held.auto_select);
        canvas->set_auto_select_target(held.auto_select_target);
        // The mixer setter takes five values together, but only the sampling flag is carried here.
        // The other four are read from the canvas and handed straight back, so they stay as they
        // are.
        canvas->set_mixer_settings(canvas->mixer_wet(), canvas->mixer_load(), canvas->mixer_mix(),
                                   canvas->mixer_flow(), held.mixer_sample_all_layers);
        canvas->set_wand_tolerance(held.wand_tolerance);
        canvas->set_wand_contiguous(held.wand_contiguous);
        canvas->set_wand_sample_all_layers(held.wand_sample_all_layers);
        canvas->set_wand_sample_size(held.wand_sample_size);
        canvas->set_quick_select_size(held.quick_select_size);
        canvas->set_quick_select_sample_all_layers(held.quick_select_sample_all_layers);
        canvas->set_quick_select_enhance_edge(held.quick_select_enhance_edge);
        canvas->set_object_select_sample_all_layers(held.object_select_sample_all_layers);
        canvas->set_magnetic_lasso_width(held.magnetic_lasso_width);
        canvas->set_magnetic_lasso_edge_contrast(held.magnetic_lasso_edge_contrast);
        canvas->set_magnetic_lasso_frequency(held.magnetic_lasso_frequency);
        canvas->set_content_aware_move_mode(held.content_aware_move_mode);
        canvas->set_content_aware_move_destination(held.content_aware_move_destination);
        canvas->set_content_aware_move_object_selection(held.content_aware_move_object_selection);
        canvas->set_healing_mode(held.healing_mode);
        canvas->set_clone_aligned(held.clone_aligned);
        canvas->set_retouch_sample_layers(held.retouch_sample_layers);
        canvas->set_retouch_ignore_adjustments(held.retouch_ignore_adjustments);
        canvas->set_patch_tool_mode(held.patch_tool_mode);
        canvas->set_patch_tool_transparent(held.patch_tool_transparent);
    }
    // From here on the source is the window's own copy. These values do not need a stash, since
    // they are not tied to the canvas on which they were chosen.
    const SelectionSettings& s = selection_;
    apply_selection_modes_to_canvas(canvas);
    canvas->set_selection_feather_radius(s.feather);
    canvas->set_selection_antialias(s.antialias);
    canvas->set_marquee_corner_radius(s.corner_radius);
    canvas->set_marquee_style(static_cast<MarqueeStyle>(s.marquee_style));
    // Style and size go out as a pair, since the meaning of the size depends on the style: scaled
    // ratio parts for a fixed ratio, pixels otherwise.
    const QSize size = marquee_fixed_size_for_canvas();
    canvas->set_marquee_fixed_size(size.width(), size.height());
    canvas->set_selection_brush_size(s.brush_size);
    canvas->set_selection_brush_hardness(s.brush_hardness);
    canvas->set_selection_brush_opacity(s.brush_opacity);
    canvas->set_selection_brush_overlay(s.overlay_color, s.overlay_opacity);
    canvas->set_eyedropper_sample_size(s.eyedropper_sample_size);
    canvas->set_eyedropper_sample_layers(s.eyedropper_sample_layers);
    canvas->set_eyedropper_picks_background(s.picks_background);
    canvas->set_eyedropper_show_sample_ring(s.show_sample_ring);
    // The callback reports mode changes made on the canvas itself back to the bar. It remembers
    // which canvas it was set on, so that a notice from one in the background cannot alter the
    // buttons or the active tool's mode.
    canvas->set_selection_mode_changed_callback([this, canvas](SelectionMode mode) {
        if (this->canvas() != canvas) {
            return;
        }
        update_selection_mode_buttons(mode);
        const int slot = CanvasWidget::selection_tool_index(window_.current_tool());
        // The mode is remembered for the tool only if the canvas reports the same one as its
        // selection mode. When the two differ, the buttons show the announced mode but the tool's
        // stored choice is kept.
        if (slot >= 0 && canvas->selection_mode() == mode) {
            selection_.modes[static_cast<std::size_t>(slot)] = static_cast<int>(mode);
        }
    });
}

// ---- Stored keys.

void OptionsBar::load_selection(const QSettings& settings, CanvasWidget* canvas) {
    // Values the window keeps are read first and do not need a canvas. Each read passes the
    // present value as the default and, for numbers, the limits of the matching control, so a
    // missing key changes nothing in this part.
    SelectionSettings& s = selection_;
    for (const EdgeKeys& row : kSelectionEdgeSettingKeys) {
        const auto slot = static_cast<std::size_t>(CanvasWidget::selection_tool_index(row.tool));
        // The stored feather goes into the tool's slot and not into the live pair. It takes effect
        // when apply_selection_edge_settings_for_tool copies the slot, which is why both ways out
        // of this method call it.
        s.tool_feather[slot] = defaulted_int(settings, row.feather, s.tool_feather[slot], 0, 1000);
        if (row.antialias != nullptr) {
            s.tool_antialias[slot] = defaulted_flag(settings, row.antialias, s.tool_antialias[slot]);
        }
    }
    s.corner_radius = stored_int(settings, "tools/marqueeCornerRadius", s.corner_radius, 0, 512);
    // The box may not be built yet or may show an older value. It is set quietly, because its
    // handler would send the radius to the canvas before the rest has been loaded.
    set_spin_quietly(corner_radius_spin_, s.corner_radius);
    s.eyedropper_sample_size = defaulted_int(settings, "tools/eyedropperSampleSize", s.eyedropper_sample_size, 1, 101);
    s.eyedropper_sample_layers =
        read_sample_layers_keys(settings, "tools/eyedropperSampleLayers", "tools/eyedropperSampleAllLayers");
    s.picks_background = defaulted_flag(settings, "tools/eyedropperPicksBackground", s.picks_background);
    s.show_sample_ring = defaulted_flag(settings, "tools/eyedropperShowSampleRing", s.show_sample_ring);
    // Without a canvas the Selection Brush values keep what they had, since most of their defaults
    // come from the canvas, and the tool values held by the canvas have nowhere to go.
    if (canvas == nullptr) {
        apply_selection_edge_settings_for_tool(window_.current_tool());
        return;
    }
    s.brush_size = stored_int(settings, "tools/selectionBrushSize", canvas->selection_brush_size(), 1, 1024);
    // A missing opacity key gives 100 and not the canvas's present value, unlike the size and
    // hardness on either side of it.
    s.brush_opacity = stored_int(settings, "tools/selectionBrushOpacity", 100, 0, 100);
    s.brush_hardness = stored_int(settings, "tools/selectionBrushHardness", canvas->selection_brush_hardness(), 0, 100);
    // A missing or unreadable color text gives an invalid QColor, and the canvas's own overlay
    // color is used instead. The stored form has no alpha, which is set to full below in both
    // cases.
    QColor overlay(settings.value(QStringLiteral("tools/selectionBrushOverlayColor")).toString());
    if (!overlay.isValid()) {
        overlay = canvas->selection_brush_overlay_color();
    }
    s.overlay_color = overlay;
    s.overlay_color.setAlpha(255);
    s.overlay_opacity =
        stored_int(settings, "tools/selectionBrushOverlayOpacity", canvas->selection_brush_overlay_opacity(), 0, 100);

    // These settings are written straight to the canvas, which is where save_selection reads them
    // from. Apart from those noted below, the canvas's own value is the default, so a missing key
    // leaves it unchanged.
    canvas->set_wand_tolerance(defaulted_int(settings, "tools/wandTolerance", canvas->wand_tolerance(), 0, 255));
    canvas->set_wand_contiguous(defaulted_flag(settings, "tools/wandContiguous", canvas->wand_contiguous()));
    canvas->set_wand_sample_all_layers(
        defaulted_flag(settings, "tools/wandSampleAllLayers", canvas->wand_sample_all_layers()));
    // A missing key gives 1, not the canvas's size; the canvas makes it odd.
    canvas->set_wand_sample_size(defaulted_int(settings, "tools/wandSampleSize", 1, 1, 101));
    canvas->set_quick_select_size(defaulted_int(settings, "tools/quickSelectSize", canvas->quick_select_size(), 1, 512));
    canvas->set_quick_select_sample_all_layers(
        defaulted_flag(settings, "tools/quickSelectSampleAllLayers", canvas->quick_select_sample_all_layers()));
    canvas->set_quick_select_enhance_edge(
        defaulted_flag(settings, "tools/quickSelectEnhanceEdge", canvas->quick_select_enhance_edge()));
    canvas->set_object_select_sample_all_layers(
        defaulted_flag(settings, "tools/objectSelectSampleAllLayers", canvas->object_select_sample_all_layers()));
    canvas->set_magnetic_lasso_width(
        defaulted_int(settings, "tools/magneticLassoWidth", canvas->magnetic_lasso_width(), 1, 256));
    canvas->set_magnetic_lasso_edge_contrast(
        defaulted_int(settings, "tools/magneticLassoEdgeContrast", canvas->magnetic_lasso_edge_contrast(), 1, 100));
    canvas->set_magnetic_lasso_frequency(
        defaulted_int(settings, "tools/magneticLassoFrequency", canvas->magnetic_lasso_frequency(), 0, 100));
    // Exactly "newLayer" gives a new layer.
    canvas->set_content_aware_move_destination(
        settings.value(QStringLiteral("tools/contentAwareMoveDestination")).toString() == u"newLayer" ? 1 : 0);
    canvas->set_content_aware_move_object_selection(
        defaulted_flag(settings, "tools/contentAwareMoveObjectSelection", false));
    // The overlay goes first to all open canvases and to the color button; the next call covers
    // just the given canvas.
    apply_selection_brush_overlay(s.overlay_color, s.overlay_opacity);
    apply_selection_to_canvas(canvas);
    // This call comes last because the one before it pushes the live feather and anti-alias pair,
    // which still holds the values from before loading. Here the current tool's loaded slot
    // replaces them on the active canvas and in the controls.
    apply_selection_edge_settings_for_tool(window_.current_tool());
}

// Writes the same keys that load_selection reads. The per-tool values are taken from the slots, so
// the edges of tools that are not active are saved along with those of the current one.
void OptionsBar::save_selection(QSettings& settings) const {
    const SelectionSettings& s = selection_;
    for (const EdgeKeys& row : kSelectionEdgeSettingKeys) {
        const auto slot = static_cast<std::size_t>(CanvasWidget::selection_tool_index(row.tool));
        settings.setValue(QLatin1String(row.feather), s.tool_feather[slot]);
        // A null key marks a tool without anti-aliasing. It must be skipped, as there is no name
        // under which the value could be stored.
        if (row.antialias != nullptr) {
            settings.setValue(QLatin1String(row.antialias), s.tool_antialias[slot]);
        }
    }
    settings.setValue(QStringLiteral("tools/marqueeCornerRadius"), s.corner_radius);
    settings.setValue(QStringLiteral("tools/eyedropperSampleSize"), s.eyedropper_sample_size);
    write_sample_layers_keys(settings, "tools/eyedropperSampleLayers", "tools/eyedropperSampleAllLayers",
                             s.eyedropper_sample_layers);
    settings.setValue(QStringLiteral("tools/eyedropperPicksBackground"), s.picks_background);
    settings.setValue(QStringLiteral("tools/eyedropperShowSampleRing"), s.show_sample_ring);
    settings.setValue(QStringLiteral("tools/selectionBrushSize"), s.brush_size);
    settings.setValue(QStringLiteral("tools/selectionBrushOpacity"), s.brush_opacity);
    settings.setValue(QStringLiteral("tools/selectionBrushHardness"), s.brush_hardness);
    // The color is written as a hash sign and six hex digits, without alpha. Its opacity has a key
    // of its own, so nothing is lost.
    settings.setValue(QStringLiteral("tools/selectionBrushOverlayColor"), s.overlay_color.name(QColor::HexRgb));
    settings.setValue(QStringLiteral("tools/selectionBrushOverlayOpacity"), s.overlay_opacity);
    const CanvasWidget* canvas = this->canvas();
    // The remaining keys describe what a canvas holds. With none open they are not touched, and
    // the values saved from an earlier canvas are still there for the next start.
    if (canvas == nullptr) {
        return;
    }
    settings.setValue(QStringLiteral("tools/wandTolerance"), canvas->wand_tolerance());
    settings.setValue(QStringLiteral("tools/wandContiguous"), canvas->wand_contiguous());
    settings.setValue(QStringLiteral("tools/wandSampleAllLayers"), canvas->wand_sample_all_layers());
    settings.setValue(QStringLiteral("tools/wandSampleSize"), canvas->wand_sample_size());
    settings.setValue(QStringLiteral("tools/quickSelectSize"), canvas->quick_select_size());
    settings.setValue(QStringLiteral("tools/quickSelectSampleAllLayers"), canvas->quick_select_sample_all_layers());
    settings.setValue(QStringLiteral("tools/quickSelectEnhanceEdge"), canvas->quick_select_enhance_edge());
    settings.setValue(QStringLiteral("tools/objectSelectSampleAllLayers"), canvas->object_select_sample_all_layers());
    settings.setValue(QStringLiteral("tools/magneticLassoWidth"), canvas->magnetic_lasso_width());
    settings.setValue(QStringLiteral("tools/magneticLassoEdgeContrast"), canvas->magnetic_lasso_edge_contrast());
    settings.setValue(QStringLiteral("tools/magneticLassoFrequency"), canvas->magnetic_lasso_frequency());
    // The number is stored as a word. Reading compares with exactly the first of the two words and
    // takes anything else as the current layer, so changing that word here alone would lose the
    // user's choice.
    settings.setValue(QStringLiteral("tools/contentAwareMoveDestination"),
                      canvas->content_aware_move_destination() == 1 ? QStringLiteral("newLayer")
                                                                    : QStringLiteral("currentLayer"));
    settings.setValue(QStringLiteral("tools/contentAwareMoveObjectSelection"),
                      canvas->content_aware_move_object_selection());
}

// ---- Values written back at each refresh.

void OptionsBar::sync_selection_controls() {
    // Copies state into the controls and not the other way round. Values held by the window are
    // shown without a canvas too, while those held by the canvas are guarded, so their controls
    // keep the last state when none is open.
    const SelectionSettings& s = selection_;
    // The lookups go by object name, and a failed one gives null, which the quiet setters accept.
    // The names used below must match those set when the controls were built, or a control would
    // silently stop following its value.
    const auto combo = [this](const char* name) { return qobject_cast<QComboBox*>(find_control(QLatin1String(name))); };
    const auto check = [this](const char* name) {
        return qobject_cast<QAbstractButton*>(find_control(QLatin1String(name)));
    };
    const auto spin = [this](const char* name) { return qobject_cast<QSpinBox*>(find_control(QLatin1String(name))); };
    CanvasWidget* canvas = this->canvas();
    if (canvas != nullptr) {
        select_combo_data(combo("contentAwareMoveModeCombo"), canvas->content_aware_move_mode());
        select_combo_data(combo("contentAwareMoveDestinationCombo"), canvas->content_aware_move_destination());
    }
    select_combo_data(combo("eyedropperSampleSizeCombo"), s.eyedropper_sample_size);
    if (canvas != nullptr) {
        select_combo_data(wand_sample_combo_, canvas->wand_sample_size());
    }
    select_combo_data(combo("eyedropperSampleLayersCombo"), sample_layers_token_text(s.eyedropper_sample_layers));
    // Both buttons are blocked because checking one also unchecks the other through their
    // exclusive group. With just one blocked, the other could still emit toggled during a mere
    // refresh.
    if (foreground_button_ != nullptr && background_button_ != nullptr) {
        const QSignalBlocker a(foreground_button_);
        const QSignalBlocker b(background_button_);
        (s.picks_background ? background_button_ : foreground_button_)->setChecked(true);
    }
    set_check_quietly(check("eyedropperShowSampleRingCheck"), s.show_sample_ring);
    if (canvas != nullptr) {
        set_check_quietly(check("wandContiguousCheck"), canvas->wand_contiguous());
        set_check_quietly(check("wandSampleAllLayersCheck"), canvas->wand_sample_all_layers());
        set_check_quietly(check("quickSelectSampleAllLayersCheck"), canvas->quick_select_sample_all_layers());
        set_check_quietly(check("objectSelectSampleAllLayersCheck"), canvas->object_select_sample_all_layers());
        set_check_quietly(check("quickSelectEnhanceEdgeCheck"), canvas->quick_select_enhance_edge());
        // The spin box and the slider are set separately. Both are changed with their signals
        // blocked, so the binding between them does not run and neither would follow the other.
        set_spin_quietly(spin("quickSelectSizeSpin"), canvas->quick_select_size());
        set_curved_slider_quietly(qobject_cast<QSlider*>(find_control(QStringLiteral("quickSelectSizeSlider"))),
                                  canvas->quick_select_size());
        // The brush controls show the canvas's values here, although selection_ holds a copy. A
        // size changed on the canvas itself therefore still appears in the bar.
        set_spin_quietly(spin("selectionBrushSizeSpin"), canvas->selection_brush_size());
        set_curved_slider_quietly(qobject_cast<QSlider*>(find_control(QStringLiteral("selectionBrushSizeSlider"))),
                                  canvas->selection_brush_size());
        set_spin_quietly(spin("selectionBrushHardnessSpin"), canvas->selection_brush_hardness());
        set_spin_quietly(spin("selectionBrushOpacitySpin"), canvas->selection_brush_opacity());
        set_spin_quietly(spin("selectionBrushOverlayOpacitySpin"), canvas->selection_brush_overlay_opacity());
        if (overlay_button_ != nullptr) {
            set_themed_style(*overlay_button_, color_button_style(canvas->selection_brush_overlay_color()));
        }
        set_spin_quietly(spin("magneticLassoWidthSpin"), canvas->magnetic_lasso_width());
        set_spin_quietly(spin("magneticLassoContrastSpin"), canvas->magnetic_lasso_edge_contrast());
        set_spin_quietly(spin("magneticLassoFrequencySpin"), canvas->magnetic_lasso_frequency());
        set_spin_quietly(spin("wandToleranceSpin"), canvas->wand_tolerance());
    }
    // Without a canvas the buttons show New. The modes remembered for the tools are not changed by
    // this, because the buttons are set without signals.
    update_selection_mode_buttons(canvas != nullptr ? canvas->selection_mode() : SelectionMode::New);
}

void MainWindow::apply_selection_edge_settings_for_tool(CanvasTool tool) {
    // Lets the window switch edge settings without knowing whether the bar exists. If there is
    // none yet, the call has no effect.
    if (OptionsBar* bar = options_bar_of(*this)) {
        bar->apply_selection_edge_settings_for_tool(tool);
    }
}

QString sample_layers_item_text(SampleLayers value) {
    // The text is translated at the time of the call, so calling this again after a language
    // change gives the new wording. A value without a row gets the text for All Layers.
    for (const SampleLayersText& row : kSampleLayersTexts) {
        if (row.value == value) {
            return window_text(row.text);
        }
    }
    return window_text(kSampleLayersTexts[2].text);
}

QString sample_layers_token_text(SampleLayers value) {
    // The token is a view with a length and need not end in a null character, so the size is
    // passed along with the pointer. A conversion from the pointer alone could read past its end.
    const std::string_view token = sample_layers_token(value);
    return QString::fromLatin1(token.data(), static_cast<qsizetype>(token.size()));
}

SampleLayers sample_layers_of_token_text(const QString& token) {
    // The converted text is kept in a local because the view refers to it; a view of the temporary
    // would dangle. The second argument is the older-style yes or no flag, which combo data does
    // not have, so it is passed as absent.
    const std::string text = token.toStdString();
    return sample_layers_from_settings(std::string_view(text), std::nullopt);
}

SampleLayers read_sample_layers_keys(const QSettings& settings, const char* token_key, const char* flag_key) {
    // Both keys are fetched as variants because a missing key must be told apart from an empty or
    // false one. Just the keys that exist are passed on, and sample_layers_from_settings decides
    // between them.
    const QVariant token = settings.value(QLatin1String(token_key));
    const QVariant all = settings.value(QLatin1String(flag_key));
    const std::string text = token.toString().toStdString();
    // The optional view refers to the local string above, so that string has to live until this
    // call returns. The default given for the flag is not reached through a missing key, since the
    // validity test has already ruled that out.
    return sample_layers_from_settings(
        token.isValid() ? std::optional<std::string_view>(text) : std::nullopt,
        all.isValid() ? std::optional<bool>(stored_flag(settings, flag_key, true)) : std::nullopt);
}

void write_sample_layers_keys(QSettings& settings, const char* token_key, const char* flag_key, SampleLayers value) {
    // The choice is stored twice: in full as a token and reduced to a flag that is true for
    // everything except the current layer. Current & Below therefore gives a true flag as well,
    // and only the token can tell it from All Layers.
    settings.setValue(QLatin1String(token_key), sample_layers_token_text(value));
    settings.setValue(QLatin1String(flag_key), value != SampleLayers::current);
}

}  // namespace velmor::ui
