// The shape tools' geometry and style controls. Every value is kept for the
// next shape and stored; the polygon fields also rewrite the selected live
// polygon, and the radius and line fields the selected shapes.

#include "ui/window/options_bar/options_bar_shape_tools.h"

#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "core/model/document.h"
#include "core/vector/live_polygon_limits.h"
#include "core/vector/live_shape.h"
#include "ui/appearance/shape_pixel_options.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/dialogs/unit_spin_box.h"
#include "ui/presets/custom_shape_library.h"
#include "ui/presets/custom_shape_picker.h"
#include "ui/selection/marquee_shape.h"
#include "ui/shell/glyph_icons.h"
#include "ui/shell/ui_text_size.h"
#include "ui/tools/options_bar_flow_layout.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_custom_shapes.h"
#include "ui/window/main_window_live_shape_options.h"
#include "ui/window/main_window_shape_bar_sync.h"
#include "ui/window/main_window_shape_handle_edit.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_p.h"

namespace velmor::ui {

namespace {

using T = CanvasTool;

// Polygon is in this list but not in the next one. A polygon therefore gets the fixed-size fields
// and the separator before them, but neither the Style choice nor the ratio fields.
const ToolList kBoxShapeTools{T::Rect, T::Ellipse, T::Polygon, T::CustomShape};
const ToolList kStyledShapeTools{T::Rect, T::Ellipse, T::CustomShape};

constexpr char kObjectName[] = "shapeToolOptions";

// widget_visible applies the pixels-mode rule to these tools alone. The function of the same name
// in options_bar_shape_pixels.cpp lists the same tools. If the two differ, a tool could show its
// pixel-mode widgets without hiding the ones in non_pixel_widgets_, or the reverse.
[[nodiscard]] bool follows_vector_mode(CanvasTool tool) noexcept {
    return tool == T::Line || tool == T::Rect || tool == T::Ellipse || tool == T::Polygon ||
           tool == T::CustomShape || tool == T::Pen;
}

// Compares addresses and never looks inside a widget, so the list may be searched with any
// pointer, null included.
[[nodiscard]] bool listed(const std::vector<QWidget*>& list, const QWidget* widget) {
    return std::find(list.begin(), list.end(), widget) != list.end();
}

}  // namespace

// The bar becomes the QObject parent and so owns this object and deletes it. Being a direct child
// with a fixed object name is also what lets shape_tool_options_of find it.
ShapeToolOptions::ShapeToolOptions(OptionsBar& bar, MainWindow& window)
    : QObject(&bar), bar_(bar), window_(window) {
    setObjectName(QLatin1String(kObjectName));
}

ShapeToolOptions::~ShapeToolOptions() = default;

// Looks among the bar's direct children only, so a nested widget cannot match. Returns null when
// the bar has no such child yet, which callers have to expect.
ShapeToolOptions* shape_tool_options_of(const OptionsBar& bar) {
    return bar.findChild<ShapeToolOptions*>(QLatin1String(kObjectName), Qt::FindDirectChildrenOnly);
}

// Creates the Sides field, the custom shape picker and the line weight field. Must run before
// build_corner_options, which connects sides_spin_ and would otherwise have no field to connect.
void ShapeToolOptions::build_geometry() {
    const OptionsBarBuilder build = options_bar_builder(bar_);
    const CanvasWidget* canvas = window_.active_canvas();
    if (canvas != nullptr) {
        // The open canvas's radius replaces the kept one, so build_corner_options starts the
        // rectangle's Radius field from what the canvas already uses.
        geometry_.shape_corner_radius = canvas->shape_corner_radius();
    }
    build.label("Sides:", {T::Polygon});
    sides_spin_ = new QSpinBox(&build.content);
    sides_spin_->setObjectName(QStringLiteral("polygonSidesSpin"));
    // The range comes before the value because a spin box clamps to the range it has at that
    // moment, and Qt's default stops at 99. A kept count of 100 would become 99 if the two lines
    // were swapped.
    sides_spin_->setRange(3, 100);
    sides_spin_->setValue(geometry_.polygon_sides);
    configure_toolbar_spinbox(sides_spin_, 52);
    build.add(sides_spin_, {T::Polygon});

    QLabel* shape_label = build.label("Shape:", {T::CustomShape});
    shape_label->setProperty(kOptionsBarCollapsibleProperty, true);
    // The lambdas below outlive this call. They capture the window through this reference instead
    // of capturing this object, so the retranslation callback registered with the window does not
    // depend on the options object still existing.
    MainWindow& window = window_;
    auto* shapes =
        new CustomShapePickerCombo([&window] { return &custom_shape_library_with_bundled(window); },
                                   [&window] { open_custom_shape_manager(window, nullptr); }, &build.content);
    shapes->setObjectName(QStringLiteral("customShapeCombo"));
    shapes->setIconSize(QSize(24, 24));
    shapes->setFixedWidth(ui_text_length(120));
    build.add(shapes, {T::CustomShape});
    // Runs for a pick made in the combo. load_custom_shape blocks this signal, so restoring the
    // stored pick does not schedule another save.
    connect(shapes, &QComboBox::currentIndexChanged, this, [this] {
        apply_custom_shape_selection(window_);
        window_.schedule_save_tool_settings();
    });
    window_.register_retranslation([&window] { refresh_custom_shape_combo(window); });

    QLabel* weight_label = build.label("Weight:", {T::Line});
    auto* weight = new UnitSpinBox(SpinUnit::Pixels, &build.content);
    weight->setObjectName(QStringLiteral("vectorLineWeightSpin"));
    weight->setRange(1.0, 1000.0);
    weight->setDecimals(1);
    weight->setValue(geometry_.line_weight);
    weight->set_context_provider(window_.document_unit_context_provider(true));
    weight->setProperty(kToolbarSpinboxSliderCurvedProperty, true);
    configure_toolbar_spinbox(weight, 58);
    bind_tooltip(weight, "Line thickness");
    build.add(weight, {T::Line});
    window_.register_ruler_unit_field(weight);
    line_weight_spin_ = weight;
    // Listing the label along with the field makes widget_visible hide both in pixels mode; a
    // widget left out of the list would stay on the bar there.
    non_pixel_widgets_.insert(non_pixel_widgets_.end(), {weight_label, weight});
    build.separator({T::Line, T::Polygon, T::CustomShape});
    // Connected after setValue, so filling in the starting weight neither schedules a save nor
    // changes selected lines. The handler keeps the weight and schedules the save even when no
    // canvas is open.
    connect(weight, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        geometry_.line_weight = value;
        window_.schedule_save_tool_settings();
        apply_selected_line_weight(window_, value);
    });
}

// Adds the polygon's star inset and radius, the line's arrowheads and the rectangle's radius, then
// connects the fields. The connections come last so that starting values trigger no handler and
// each handler finds its fields in place.
void ShapeToolOptions::build_corner_options() {
    const OptionsBarBuilder build = options_bar_builder(bar_);
    // Makes a whole-number pixel field but does not put it on the bar: the caller adds it after
    // binding its tooltip. The range is set before the value, since Qt's default maximum of 99
    // would cut a radius of 300 down to 99.
    const auto pixel_field = [this, &build](const char* name, int low, int high, int value, int width) {
        auto* spin = new UnitIntSpinBox(SpinUnit::Pixels, &build.content);
        spin->setObjectName(QLatin1String(name));
        spin->setRange(low, high);
        spin->setValue(value);
        spin->set_context_provider(window_.document_unit_context_provider(true));
        configure_toolbar_spinbox(spin, width);
        return spin;
    };
    build.label("Star inset:", {T::Polygon});
    star_inset_spin_ = build.percent_spin("polygonStarInsetSpin", 0, 99, geometry_.polygon_star_inset, 56);
    bind_tooltip(star_inset_spin_, "0 makes a plain polygon; higher values pull in star points");
    build.add(star_inset_spin_, {T::Polygon});
    build.label("Radius:", {T::Polygon});
    polygon_radius_spin_ = pixel_field("polygonCornerRadiusSpin", 0, 512, geometry_.polygon_corner_radius, 54);
    bind_tooltip(polygon_radius_spin_,
                 "Rounded-corner radius for the polygon tool, the same for every corner (0 = sharp corners)");
    build.add(polygon_radius_spin_, {T::Polygon});

    // Builds one of the two arrowhead toggles; the flag "end" picks the icon, the kept setting and
    // the line end to edit. The checked state is set before the connection, so the starting state
    // is not applied to selected lines. The handler copies "end" because it runs long after this
    // function has returned.
    const auto arrow_button = [this, &build](const char* name, bool end, bool checked, const char* tooltip) {
        auto* button = new QPushButton(&build.content);
        button->setObjectName(QLatin1String(name));
        button->setCheckable(true);
        button->setChecked(checked);
        button->setIcon(line_arrowhead_icon(end));
        button->setIconSize(QSize(18, 18));
        button->setFixedSize(30, 26);
        // Without focus, a click on the button leaves the keyboard where it was, for example on
        // the canvas.
        button->setFocusPolicy(Qt::NoFocus);
        bind_tooltip(button, tooltip);
        build.add(button, {T::Line});
        non_pixel_widgets_.push_back(button);
        connect(button, &QPushButton::toggled, this, [this, end](bool on) {
            (end ? geometry_.arrow_end : geometry_.arrow_start) = on;
            window_.schedule_save_tool_settings();
            apply_selected_line_arrowhead(window_, end, on);
        });
        return button;
    };
    arrow_start_button_ =
        arrow_button("lineArrowStartButton", false, geometry_.arrow_start, "Add an arrowhead at the line start");
    arrow_end_button_ =
        arrow_button("lineArrowEndButton", true, geometry_.arrow_end, "Add an arrowhead at the line end");

    build.separator({T::Rect});
    build.label("Radius:", {T::Rect});
    // A canvas radius above 512 is shown as 512. With 800, the field reads 512 while geometry_
    // keeps 800 until the field is changed, because the handler is connected further down.
    corner_radius_spin_ =
        pixel_field("shapeCornerRadiusSpin", 0, 512, std::min(geometry_.shape_corner_radius, 512), 54);
    bind_tooltip(corner_radius_spin_, "Rounded-corner radius for the rectangle tool (0 = sharp corners)");
    build.add(corner_radius_spin_, {T::Rect});

    // polygon_value_changed reads the sides, inset and radius fields together, so none of the
    // three may be connected before all of them exist.
    connect(sides_spin_, &QSpinBox::valueChanged, this, [this](int value) {
        polygon_value_changed(sides_spin_, [value](LiveShapeParams& p) { p.polygon_sides = value; });
    });
    connect(star_inset_spin_, &QSpinBox::valueChanged, this, [this](int value) {
        polygon_value_changed(star_inset_spin_, [value](LiveShapeParams& p) { p.star_inset = value; });
    });
    // The limit depends on the polygon being edited. If the field says 200 and that polygon's
    // limit is 80, the polygon gets 80 while geometry_ and the canvas keep 200 for the next shape.
    connect(polygon_radius_spin_, &QSpinBox::valueChanged, this, [this](int value) {
        polygon_value_changed(polygon_radius_spin_, [value](LiveShapeParams& p) {
            p.corner_radius = std::min(static_cast<double>(value), live_polygon_edit_corner_radius_limit(p));
        });
    });
    // A radius above the polygon's limit was applied as the limit: the field shows what the polygon uses.
    connect(polygon_radius_spin_, &QSpinBox::editingFinished, this,
            [this] { sync_polygon_options_from_selection(window_); });
    // The value is kept first, so it survives with no document open; in that case no save is
    // scheduled here. With a canvas, the next rectangle's radius is set before the selected shapes
    // are changed.
    connect(corner_radius_spin_, &QSpinBox::valueChanged, this, [this](int value) {
        geometry_.shape_corner_radius = value;
        if (CanvasWidget* active = window_.active_canvas()) {
            active->set_shape_corner_radius(value);
            window_.schedule_save_tool_settings();
        }
        apply_selected_shape_corner_radius(window_, value);
    });
}

// Shared handler of the three polygon fields. It keeps the values, hands them to the canvas for
// the next polygon, then runs the caller's edit on the selection. The edit sets one parameter
// only, so changing the sides does not force the bar's inset or radius onto the selected polygon.
void ShapeToolOptions::polygon_value_changed(QSpinBox* field, const std::function<void(LiveShapeParams&)>& edit) {
    // Kept whether or not a document is open; a canvas made later takes them then.
    geometry_.polygon_sides = sides_spin_->value();
    geometry_.polygon_star_inset = star_inset_spin_->value();
    geometry_.polygon_corner_radius = polygon_radius_spin_->value();
    CanvasWidget* canvas = window_.active_canvas();
    if (canvas == nullptr) {
        return;
    }
    apply_polygon_to_canvas(*canvas);
    window_.schedule_save_tool_settings();
    // The selected live polygon follows; any other live shape is left as it is.
    QPointer<QObject> previous = polygon_field_being_applied(window_);
    // Marks the field as the source of the edit while the edit runs. The earlier mark is put back
    // afterwards, so a nested call does not clear the outer one's. It is held in a QPointer, which
    // turns null if that field is destroyed in between.
    set_polygon_field_being_applied(window_, field);
    (void)apply_live_shape_component_edit(
        window_,
        [&edit](LiveShapeParams& p) {
            if (p.kind == LiveShapeKind::polygon) {
                edit(p);
            }
        },
        field);
    set_polygon_field_being_applied(window_, previous);
}

// Takes a side count from outside the field, held to the field's own range: 2 becomes 3 and 250
// becomes 100. This method itself neither updates the canvas nor schedules a save.
void ShapeToolOptions::take_polygon_sides(int sides) {
    geometry_.polygon_sides = std::clamp(sides, 3, 100);
    set_spin_quietly(sides_spin_, geometry_.polygon_sides);
}

// Hands over all six polygon values at once. The inner radius and the two curves have no field
// among these controls; load fills them, and they must go along so that the canvas draws with the
// full set.
void ShapeToolOptions::apply_polygon_to_canvas(CanvasWidget& canvas) const {
    canvas.set_polygon_sides(geometry_.polygon_sides);
    canvas.set_polygon_star_inset(geometry_.polygon_star_inset);
    canvas.set_polygon_corner_radius(geometry_.polygon_corner_radius);
    canvas.set_polygon_inner_radius(geometry_.polygon_inner_radius);
    canvas.set_polygon_left_curve(geometry_.polygon_left_curve);
    canvas.set_polygon_right_curve(geometry_.polygon_right_curve);
}

// Builds the Style choice with its ratio and fixed-size fields, and collects the widgets of each
// group. The groups go to the window's ShapePixelOptions record, which widget_visible asks whether
// a widget may show.
void ShapeToolOptions::build_style() {
    const OptionsBarBuilder build = options_bar_builder(bar_);
    build.separator(kBoxShapeTools);

    QLabel* style_label = build.label("Style:", kStyledShapeTools);
    style_label->setProperty(kOptionsBarCollapsibleProperty, true);
    style_combo_ = new QComboBox(&build.content);
    style_combo_->setObjectName(QStringLiteral("shapeStyleCombo"));
    style_combo_->setFixedWidth(ui_text_length(86));
    // The order of the items is their meaning: apply_style_from_controls reads index 1 as the
    // fixed ratio and 2 as the fixed size. The retranslation below relies on the same positions.
    style_combo_->addItem(window_text("Normal"));
    style_combo_->addItem(window_text("Fixed Ratio"));
    style_combo_->addItem(window_text("Fixed Size"));
    build.add(style_combo_, kStyledShapeTools);
    // The window holds this callback, which may run after the combo is gone, hence the QPointer.
    // Only the texts change and the index stays, so the chosen style survives a language change.
    window_.register_retranslation([guard = QPointer<QComboBox>(style_combo_)] {
        if (guard == nullptr || guard->count() < 3) {
            return;
        }
        const QSignalBlocker blocker(guard.data());
        guard->setItemText(0, window_text("Normal"));
        guard->setItemText(1, window_text("Fixed Ratio"));
        guard->setItemText(2, window_text("Fixed Size"));
    });

    // "flush" drops the left padding, for a label that directly follows a swap button.
    const auto collapsible_label = [&build](const char* text, const ToolList& tools, bool flush) {
        QLabel* label = build.label(text, tools);
        label->setProperty(kOptionsBarCollapsibleProperty, true);
        if (flush) {
            label->setStyleSheet(QStringLiteral("QLabel { padding-left: 0; }"));
        }
        return label;
    };
    ShapePixelOptions& record = shape_pixel_options_of(window_);
    std::vector<QWidget*> ratio_widgets;
    std::vector<QWidget*> fixed_size_widgets;
    const auto ratio_spin = [&build, &ratio_widgets](const char* name, double value, const char* tooltip) {
        auto* spin = new TrimmedDoubleSpinBox(&build.content);
        spin->setObjectName(QLatin1String(name));
        // The lower bound of 0.01 keeps both parts of the ratio above zero.
        spin->setRange(0.01, 1000.0);
        spin->setDecimals(2);
        spin->setValue(value);
        configure_toolbar_spinbox(spin, 56);
        bind_tooltip(spin, tooltip);
        build.add(spin, kStyledShapeTools);
        ratio_widgets.push_back(spin);
        return spin;
    };
    ratio_widgets.push_back(collapsible_label("Width:", kStyledShapeTools, false));
    ratio_width_spin_ = ratio_spin("shapeRatioWidthSpin", record.ratio_width, "Width part of the shape's aspect ratio");
    QToolButton* ratio_swap = build.swap_dimensions_button("shapeRatioSwapButton");
    build.add(ratio_swap, kStyledShapeTools);
    ratio_widgets.push_back(ratio_swap);
    ratio_widgets.push_back(collapsible_label("Height:", kStyledShapeTools, true));
    ratio_height_spin_ =
        ratio_spin("shapeRatioHeightSpin", record.ratio_height, "Height part of the shape's aspect ratio");

    const Document* document = window_.has_active_document() ? &window_.document() : nullptr;
    const auto fixed_spin = [this, &build, &fixed_size_widgets](const char* name, int value, bool horizontal) {
        auto* spin = new UnitIntSpinBox(SpinUnit::Pixels, &build.content);
        spin->setObjectName(QLatin1String(name));
        spin->setRange(1, 30000);
        spin->setValue(value);
        // While a number is being typed, valueChanged waits until the entry is finished. Typing
        // 250 applies 250 once, not 2, then 25, then 250.
        spin->setKeyboardTracking(false);
        spin->set_context_provider(window_.document_unit_context_provider(horizontal));
        configure_toolbar_spinbox(spin, 62);
        build.add(spin, kBoxShapeTools);
        fixed_size_widgets.push_back(spin);
        return spin;
    };
    // An open document's size becomes the starting fixed size, limited to the fields' range: a
    // width of 40000 gives 30000. With no document the record's earlier size stays. This has to
    // come before the fixed_spin calls, which read the record.
    if (document != nullptr) {
        record.fixed_width = static_cast<int>(std::clamp<long long>(document->width(), 1, 30000));
        record.fixed_height = static_cast<int>(std::clamp<long long>(document->height(), 1, 30000));
    }
    fixed_size_widgets.push_back(collapsible_label("Width:", kBoxShapeTools, false));
    QSpinBox* fixed_width = fixed_spin("shapeFixedWidthSpin", record.fixed_width, true);
    QToolButton* size_swap = build.swap_dimensions_button("shapeFixedSizeSwapButton");
    build.add(size_swap, kBoxShapeTools);
    fixed_size_widgets.push_back(size_swap);
    fixed_size_widgets.push_back(collapsible_label("Height:", kBoxShapeTools, true));
    QSpinBox* fixed_height = fixed_spin("shapeFixedHeightSpin", record.fixed_height, false);
    // A rebuilt bar replaces what the old one registered.
    record.ratio_widgets = std::move(ratio_widgets);
    record.fixed_size_widgets = std::move(fixed_size_widgets);
    // Set before the closing apply_style_from_controls call, which reaches the fixed-size fields
    // through these pointers and skips them while either is null.
    record.fixed_width_spin = fixed_width;
    record.fixed_height_spin = fixed_height;

    // The style decides which group of fields applies, so the bar is refreshed after the record
    // has the new style.
    connect(style_combo_, &QComboBox::currentIndexChanged, this, [this] {
        apply_style_from_controls();
        bar_.refresh();
    });
    for (QDoubleSpinBox* spin : {ratio_width_spin_, ratio_height_spin_}) {
        connect(spin, &QDoubleSpinBox::valueChanged, this, [this] { apply_style_from_controls(); });
    }
    for (QSpinBox* spin : {fixed_width, fixed_height}) {
        connect(spin, &QSpinBox::valueChanged, this, [this] { apply_style_from_controls(); });
    }
    // Each assignment goes through the field's own handling.
    connect(ratio_swap, &QToolButton::clicked, this, [this] {
        // The width is saved first because the next line overwrites it. From 16 and 9, the width
        // becomes 9 and then the height 16. Each setValue fires the handler, so 9 to 9 is applied
        // briefly in between.
        const double width = ratio_width_spin_->value();
        ratio_width_spin_->setValue(ratio_height_spin_->value());
        ratio_height_spin_->setValue(width);
    });
    connect(size_swap, &QToolButton::clicked, this, [fixed_width, fixed_height] {
        const int width = fixed_width->value();
        fixed_width->setValue(fixed_height->value());
        fixed_height->setValue(width);
    });
    // Brings the record and any open canvas in line with the new controls. The combo starts on its
    // first item, so a newly built bar begins with the Normal style.
    apply_style_from_controls();
}

// Reads every style control into the record, whichever one changed, then passes the record to the
// open canvas. With no canvas the record still keeps the values, and apply_to_canvas hands them
// over later.
void ShapeToolOptions::apply_style_from_controls() {
    ShapePixelOptions& record = shape_pixel_options_of(window_);
    const int index = style_combo_->currentIndex();
    // Any other index, including the -1 of a combo without a current item, counts as Normal.
    record.shape_style = index == 1   ? MarqueeStyle::FixedRatio
                         : index == 2 ? MarqueeStyle::FixedSize
                                      : MarqueeStyle::Normal;
    record.ratio_width = ratio_width_spin_->value();
    record.ratio_height = ratio_height_spin_->value();
    if (record.fixed_width_spin != nullptr && record.fixed_height_spin != nullptr) {
        record.fixed_width = record.fixed_width_spin->value();
        record.fixed_height = record.fixed_height_spin->value();
    }
    if (CanvasWidget* canvas = window_.active_canvas()) {
        record.apply_to_canvas(*canvas);
    }
}

// Can only veto a widget: true means no rule here hides it. The record's rule is asked first, if a
// record exists; then the mode rule hides the line weight and arrowheads in pixels mode.
// OptionsBar::vector_option_widget_visible holds the opposite rule for the pixel-mode widgets.
bool ShapeToolOptions::widget_visible(const QWidget* widget, CanvasTool tool, bool pixels_mode) const {
    if (const ShapePixelOptions* record = find_shape_pixel_options(window_);
        record != nullptr && !record->widget_visible(widget, tool)) {
        return false;
    }
    if (follows_vector_mode(tool) && listed(non_pixel_widgets_, widget)) {
        return !pixels_mode;
    }
    return true;
}

// Gives a canvas everything kept for the next shape, which is how values set with no document open
// reach it. Null is accepted because load may be called without a canvas. Line weight and
// arrowheads are not passed on here.
void ShapeToolOptions::apply_to_canvas(CanvasWidget* canvas) const {
    if (canvas == nullptr) {
        return;
    }
    canvas->set_shape_corner_radius(geometry_.shape_corner_radius);
    apply_polygon_to_canvas(*canvas);
    give_canvas_picked_custom_shape(window_, *canvas);
    shape_pixel_options_of(window_).apply_to_canvas(*canvas);
}

// Shows geometry_ in the fields. It has to happen without their change handlers running:
// polygon_value_changed would copy all three polygon fields back into geometry_ while some still
// hold old values.
void ShapeToolOptions::sync_controls() {
    set_spin_quietly(sides_spin_, geometry_.polygon_sides);
    set_spin_quietly(star_inset_spin_, geometry_.polygon_star_inset);
    set_spin_quietly(polygon_radius_spin_, geometry_.polygon_corner_radius);
    // load accepts a radius of up to 30000 but the field ends at 512, so a stored 2000 shows as
    // 512 while geometry_ still holds 2000.
    set_spin_quietly(corner_radius_spin_, geometry_.shape_corner_radius);
    set_double_quietly(line_weight_spin_, geometry_.line_weight);
    set_checked_quietly(arrow_start_button_, geometry_.arrow_start);
    set_checked_quietly(arrow_end_button_, geometry_.arrow_end);
}

// Restores the stored settings into geometry_ first, then shows them in the fields, then hands
// them to the canvas, and picks the custom shape last. Each value is read with its own range and
// with the current value as the default.
void ShapeToolOptions::load(const QSettings& settings, CanvasWidget* canvas) {
    ShapeGeometrySettings& g = geometry_;
    // The spin box's value is the default; the box's resulting value is kept.
    if (sides_spin_ != nullptr) {
        set_spin_quietly(sides_spin_, defaulted_int(settings, "tools/polygonSides", sides_spin_->value(), 3, 100));
        g.polygon_sides = sides_spin_->value();
    }
    if (star_inset_spin_ != nullptr) {
        set_spin_quietly(star_inset_spin_,
                         defaulted_int(settings, "tools/polygonStarInset", star_inset_spin_->value(), 0, 99));
        g.polygon_star_inset = star_inset_spin_->value();
    }
    g.polygon_corner_radius = defaulted_int(settings, "tools/polygonCornerRadius", g.polygon_corner_radius, 0, 30000);
    g.polygon_inner_radius = defaulted_int(settings, "tools/polygonInnerRadius", g.polygon_inner_radius, 0, 30000);
    g.polygon_left_curve = defaulted_int(settings, "tools/polygonLeftCurve", g.polygon_left_curve, -200, 200);
    g.polygon_right_curve = defaulted_int(settings, "tools/polygonRightCurve", g.polygon_right_curve, -200, 200);
    // With a canvas open, its own radius is the default for a missing setting, not the kept one.
    const int corner_default = canvas != nullptr ? canvas->shape_corner_radius() : g.shape_corner_radius;
    g.shape_corner_radius = defaulted_int(settings, "tools/shapeCornerRadius", corner_default, 0, 30000);
    g.line_weight = defaulted_double(settings, "tools/vectorLineWeight", g.line_weight, 1.0, 1000.0);
    g.arrow_start = defaulted_flag(settings, "tools/lineArrowStart", g.arrow_start);
    g.arrow_end = defaulted_flag(settings, "tools/lineArrowEnd", g.arrow_end);
    sync_controls();
    apply_to_canvas(canvas);
    load_custom_shape(settings);
}

void ShapeToolOptions::load_custom_shape(const QSettings& settings) {
    auto* shapes = window_.findChild<QComboBox*>(QStringLiteral("customShapeCombo"));
    if (shapes == nullptr) {
        return;
    }
    const QString id = settings.value(QStringLiteral("tools/customShapeId")).toString();
    // Called for its effect alone, and before the search, so that a stored bundled shape can be
    // found in the combo.
    if (is_bundled_custom_shape_id(id)) {
        (void)custom_shape_library_with_bundled(window_);
    }
    // An empty id means no stored pick and skips the search, so it cannot match an item whose data
    // is empty.
    const int index = id.isEmpty() ? -1 : shapes->findData(id, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0) {
        // Blocked so that restoring the pick does not run the combo's handler, which would
        // schedule a save during loading. The selection is applied once below instead, also when
        // the stored id was not found and the current pick stays.
        const QSignalBlocker blocker(shapes);
        shapes->setCurrentIndex(index);
    }
    apply_custom_shape_selection(window_);
}

// Writes from geometry_ and not from the fields, so a radius beyond a field's range and the three
// polygon values without a field are stored unchanged. The keys must match those in load.
void ShapeToolOptions::save(QSettings& settings) const {
    const ShapeGeometrySettings& g = geometry_;
    settings.setValue(QStringLiteral("tools/polygonSides"), g.polygon_sides);
    settings.setValue(QStringLiteral("tools/polygonStarInset"), g.polygon_star_inset);
    settings.setValue(QStringLiteral("tools/polygonCornerRadius"), g.polygon_corner_radius);
    settings.setValue(QStringLiteral("tools/polygonInnerRadius"), g.polygon_inner_radius);
    settings.setValue(QStringLiteral("tools/polygonLeftCurve"), g.polygon_left_curve);
    settings.setValue(QStringLiteral("tools/polygonRightCurve"), g.polygon_right_curve);
    settings.setValue(QStringLiteral("tools/shapeCornerRadius"), g.shape_corner_radius);
    settings.setValue(QStringLiteral("tools/vectorLineWeight"), g.line_weight);
    settings.setValue(QStringLiteral("tools/lineArrowStart"), g.arrow_start);
    settings.setValue(QStringLiteral("tools/lineArrowEnd"), g.arrow_end);
    // Without the combo the stored id is left as it was. With no current item an empty string is
    // stored, which load_custom_shape reads as no pick.
    if (const auto* shapes = window_.findChild<QComboBox*>(QStringLiteral("customShapeCombo"))) {
        settings.setValue(QStringLiteral("tools/customShapeId"), shapes->currentData(Qt::UserRole).toString());
    }
}

}  // namespace velmor::ui
