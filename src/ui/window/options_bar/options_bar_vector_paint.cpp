// The shape tools' fill and stroke controls, the path combine and pen
// options and the Merge and Split Shapes buttons. The values steer the next
// shape and are stored; the width field and the swatches' paint menu also
// reach the targeted shape layers. The stroke preset manager is not here
// yet: its entry stays disabled.

#include "ui/window/options_bar/options_bar_vector_paint.h"

#include <QButtonGroup>
#include <QColor>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "ui/appearance/shape_pixel_options.h"
#include "ui/appearance/stroke_preset_descriptions.h"
#include "ui/appearance/stroke_preset_manager_dialog.h"
#include "ui/appearance/stroke_style_presets.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/dialogs/unit_spin_box.h"
#include "ui/presets/gradient_library.h"
#include "ui/presets/pattern_library.h"
#include "ui/shell/simple_icons.h"
#include "ui/shell/ui_text_size.h"
#include "ui/tools/options_bar_flow_layout.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_live_shape_options.h"
#include "ui/window/main_window_options_bar_shape_edit.h"
#include "ui/window/main_window_shape_bar_sync.h"
#include "ui/window/main_window_shape_appearance_edit.h"
#include "ui/window/main_window_shape_layers.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_p.h"
#include "ui/window/options_bar/options_bar_vector_paint_menu.h"
#include "ui/window/paths/path_component_commands.h"

namespace velmor::ui {

namespace {

using T = CanvasTool;

// Holds the fill, stroke and pen settings for new shapes and ties them to the bar's controls.
// Typically a control's handler changes settings_, schedules a save and calls changed(), which
// updates the swatches and the canvas and queues a bar refresh; the width, dash and preset
// handlers also edit the selected shape layers. Stored values come in through load(), which sets
// the controls with their signals blocked, and go out through save(). Widget lists, alignments and
// shown-field flags live in the window's ShapePixelOptions record, which building fills.
constexpr char kObjectName[] = "vectorPaintOptions";
// Item data of the dash combo: a built-in preset carries its enum value, a saved one 1000 plus its
// position in the list, and the two special rows a negative number. The third saved preset thus
// has 1002. Enum values must stay below 1000, or dash_chosen would take them for saved presets.
constexpr int kCustomData = -1;
constexpr int kManageData = -2;
constexpr int kFirstStylePresetData = 1000;
constexpr int kPixelsMode = 2;

const ToolList kAllShapeTools{T::Line, T::Rect, T::Ellipse, T::Pen, T::Polygon, T::CustomShape, T::PathSelect,
                              T::DirectSelect};
const ToolList kDrawingShapeTools{T::Rect, T::Ellipse, T::Polygon, T::CustomShape, T::Line};
const ToolList kSizeFieldTools{T::Line, T::Pen, T::PathSelect, T::DirectSelect};

// The id serves three purposes: it is the button's id in the group, its slot in the record's
// draw_mode_buttons, and the value draw_mode_chosen tests (0 has no fill, 1 has no stroke, 2 has
// both).
struct DrawModeButton {
    int id;
    const char* object_name;
    const char* tooltip;
    bool fill;
    bool stroke;
};
// The rows are in bar order, which differs from id order, so an id must not be derived from a
// position here.
constexpr DrawModeButton kDrawModeButtons[] = {
    {1, "shapeDrawFillButton", "Fill only: paint the inside of the shape", true, false},
    {0, "shapeDrawStrokeButton", "Stroke only: paint the outline of the shape", false, true},
    {2, "shapeDrawBothButton", "Fill and stroke: paint the inside and the outline", true, true},
};

[[nodiscard]] bool listed(const std::vector<QWidget*>& list, const QWidget* widget) {
    return std::find(list.begin(), list.end(), widget) != list.end();
}

// A square painted inside, outlined, or both.
[[nodiscard]] QIcon draw_mode_icon(bool fill, bool stroke) {
    // Drawn at twice the 18 pixels at which the button shows it. The square runs from 6 to 30, and
    // the 4 pixel pen reaches 2 pixels beyond its edge, to 4 and 32, so the outline is not cut
    // off.
    QPixmap pixmap(36, 36);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(fill ? QBrush(QColor(150, 150, 150)) : QBrush(Qt::NoBrush));
    painter.setPen(stroke ? QPen(QColor(40, 40, 40), 4.0) : QPen(Qt::NoPen));
    painter.drawRoundedRect(QRectF(6, 6, 24, 24), 3, 3);
    // Painting ends before the pixmap is handed to the icon, because a pixmap should not be copied
    // while a painter is active on it.
    painter.end();
    return QIcon(pixmap);
}

[[nodiscard]] QColor qcolor(const RgbColor& color) { return {color.r, color.g, color.b}; }

// Alpha is dropped, so a half-transparent colour comes back opaque.
[[nodiscard]] RgbColor rgb(const QColor& color) {
    return {static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
            static_cast<std::uint8_t>(color.blue())};
}

[[nodiscard]] QString dash_token(StrokeDashPreset preset) {
    // A string view need not end in a null character, so its length is passed along with the
    // pointer.
    const std::string_view token = stroke_dash_preset_token(preset);
    return QString::fromLatin1(token.data(), static_cast<qsizetype>(token.size()));
}

[[nodiscard]] StrokeDashPreset dash_of_token(const QString& text) {
    // The byte array needs a name of its own: the view below only points into it, and it must live
    // until the call returns.
    const QByteArray bytes = text.toLatin1();
    return stroke_dash_preset_from_token(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

}  // namespace

// Any kind without a case of its own is written as "solid", so each token returned here is one
// that vector_fill_kind_from_token handles.
QString vector_fill_kind_token(VectorFillKind kind) {
    switch (kind) {
    case VectorFillKind::none:
        return QStringLiteral("none");
    case VectorFillKind::gradient:
        return QStringLiteral("gradient");
    case VectorFillKind::pattern:
        return QStringLiteral("pattern");
    default:
        return QStringLiteral("solid");
    }
}

// A missing or unknown token gives a solid fill, which needs no library entry and therefore works
// with any settings.
VectorFillKind vector_fill_kind_from_token(const QString& token) {
    if (token == u"gradient") {
        return VectorFillKind::gradient;
    }
    if (token == u"pattern") {
        return VectorFillKind::pattern;
    }
    if (token == u"none") {
        return VectorFillKind::none;
    }
    return VectorFillKind::solid;
}

// The bar is the QObject parent and so deletes this object. The object name set here is what
// vector_paint_options_of searches for.
VectorPaintOptions::VectorPaintOptions(OptionsBar& bar, MainWindow& window)
    : QObject(&bar), bar_(bar), window_(window) {
    setObjectName(QLatin1String(kObjectName));
}

VectorPaintOptions::~VectorPaintOptions() = default;

// Looks among the bar's direct children only and returns null for a bar that has no paint options,
// so callers have to test the result.
VectorPaintOptions* vector_paint_options_of(const OptionsBar& bar) {
    return bar.findChild<VectorPaintOptions*>(QLatin1String(kObjectName), Qt::FindDirectChildrenOnly);
}

// Applies the change and then passes it on through changed(). No save is scheduled here.
void VectorPaintOptions::edit_settings(const std::function<void(VectorPaintSettings&)>& change) {
    change(settings_);
    changed();
}

// Unlike edit_settings, this leaves swatch icons, canvas and bar as they are and updates just the
// record's shown-field flags. A caller that wants the change to be visible has to refresh those
// itself.
void VectorPaintOptions::show_settings_quietly(const std::function<void(VectorPaintSettings&)>& change) {
    change(settings_);
    note_shown_fields();
}

// A stroke that is off reads as 0 in the field while stroke_width keeps its number. A 4 pixel
// stroke turned off shows 0, and turned on again shows 4.
double VectorPaintOptions::stroke_field_value() const noexcept {
    return settings_.stroke_enabled ? settings_.stroke_width : 0.0;
}

// Zero turns the stroke off and leaves the stored width alone. A positive value turns it on and is
// limited to the range load() also uses: 0.04 is stored as 0.1 and 1500 as 1000.
void VectorPaintOptions::set_stroke_width_from_field(double value) {
    settings_.stroke_enabled = value > 0.0;
    if (value > 0.0) {
        settings_.stroke_width = std::clamp(value, 0.1, 1000.0);
    }
    window_.schedule_save_tool_settings();
    // The width reaches the targeted shapes too; a drag is one continuing edit.
    queue_shape_appearance_edit(window_, options_bar_appearance_settings(window_, stroke_width_fields()), [this] {
        // Tested when the callback runs, not when the edit is queued, so a stroke that has been
        // turned off by then gives no note.
        if (settings_.stroke_enabled) {
            note_inside_stroke_on_selected_lines(window_);
        }
    });
    changed();
}

// Names the fields a width edit records. With the stroke off the width is left out, so typing 0
// records only that the stroke is disabled and not a new width.
std::vector<std::string> VectorPaintOptions::stroke_width_fields() const {
    if (settings_.stroke_enabled) {
        return {"stroke.enabled", "stroke.width"};
    }
    return {"stroke.enabled"};
}

void VectorPaintOptions::build_paint_and_combine() {
    const OptionsBarBuilder build = options_bar_builder(bar_);
    draw_group_ = new QButtonGroup(build.content.parentWidget() != nullptr ? build.content.parentWidget()
                                                                            : &build.content);
    draw_group_->setObjectName(QStringLiteral("shapeDrawModeGroup"));
    draw_group_->setExclusive(true);
    ShapePixelOptions& record = shape_pixel_options_of(window_);
    record.draw_mode_group = draw_group_;
    for (const DrawModeButton& mode : kDrawModeButtons) {
        auto* button = new QToolButton(&build.content);
        button->setObjectName(QLatin1String(mode.object_name));
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setIcon(draw_mode_icon(mode.fill, mode.stroke));
        button->setIconSize(QSize(18, 18));
        button->setAutoRaise(false);
        button->setProperty(kOptionsBarFramedButtonProperty, true);
        bind_tooltip(button, mode.tooltip);
        // The button shows only an icon, so its accessible name is taken from the tooltip and has
        // to be set again when the language changes. The guarded pointer covers a button that was
        // deleted together with its bar.
        window_.register_retranslation([guard = QPointer<QToolButton>(button)] {
            if (guard != nullptr) {
                guard->setAccessibleName(guard->toolTip());
            }
        });
        build.add(button, kDrawingShapeTools);
        draw_group_->addButton(button, mode.id);
        // The slot is the id and not the loop position: the stroke button comes second in the bar
        // but goes into slot 0.
        record.draw_mode_buttons.at(static_cast<std::size_t>(mode.id)) = button;
        draw_widgets_.push_back(button);
        // The two lists have different uses: draw_widgets_ becomes the record's vector_widgets,
        // while appearance_widgets_ decides the paint group in widget_visible.
        appearance_widgets_.push_back(button);
    }
    build.separator(kDrawingShapeTools);

    const auto swatch = [&build](const char* name, const char* tooltip) {
        auto* button = new QToolButton(&build.content);
        button->setObjectName(QLatin1String(name));
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setProperty("optionsBarSwatch", true);
        button->setIconSize(QSize(28, 16));
        button->setFixedSize(38, 26);
        // A click on a swatch does not itself take the keyboard focus from the width field, whose
        // focus stroke_shown() depends on.
        button->setFocusPolicy(Qt::NoFocus);
        bind_tooltip(button, tooltip);
        build.add(button, kAllShapeTools);
        return button;
    };
    QLabel* fill_label = build.label("Fill:", kAllShapeTools);
    fill_swatch_ = swatch("vectorFillSwatchButton", "Shape fill: none, solid color, gradient, or pattern");
    build.separator(kAllShapeTools);
    QLabel* stroke_label = build.label("Stroke:", kAllShapeTools);
    stroke_label->setObjectName(QStringLiteral("vectorStrokeWidthLabel"));
    stroke_label_ = stroke_label;
    auto* width = new UnitSpinBox(SpinUnit::Pixels, &build.content);
    width->setObjectName(QStringLiteral("vectorStrokeWidthSpin"));
    width->setRange(0.0, 1000.0);
    width->setDecimals(1);
    width->accept_above_maximum = true;
    // Set before valueChanged is connected further down, so the starting value is not taken for an
    // edit of the selected shapes.
    width->setValue(stroke_field_value());
    width->set_context_provider(window_.document_unit_context_provider(true));
    configure_toolbar_spinbox(width, 64);
    bind_tooltip(width, "Stroke width (0 for no stroke)");
    build.add(width, kAllShapeTools);
    window_.register_ruler_unit_field(width);
    width_spin_ = width;
    stroke_swatch_ = swatch("vectorStrokeSwatchButton", "Shape stroke: solid color, gradient, or pattern");
    connect(fill_swatch_, &QToolButton::clicked, this, [this] { show_vector_paint_menu(window_, false); });
    connect(stroke_swatch_, &QToolButton::clicked, this, [this] { show_vector_paint_menu(window_, true); });

    dash_combo_ = new QComboBox(&build.content);
    dash_combo_->setObjectName(QStringLiteral("vectorStrokeDashCombo"));
    dash_combo_->setFixedWidth(ui_text_length(104));
    bind_tooltip(dash_combo_, "Stroke dashes and saved stroke presets. Dash presets use butt caps; dot presets use "
                              "round caps and corners");
    build.add(dash_combo_, kAllShapeTools);
    // The labels are translated, so the whole combo is filled again after a language change. This
    // also reads the saved presets anew.
    window_.register_retranslation([options = QPointer<VectorPaintOptions>(this)] {
        if (options != nullptr) {
            options->rebuild_dash_combo();
        }
    });

    auto* align_combo = new QComboBox(&build.content);
    align_combo->setObjectName(QStringLiteral("vectorStrokeAlignCombo"));
    align_combo->setFixedWidth(ui_text_length(68));
    // alignment_chosen casts the item data to VectorStrokeAlignment, so 0, 1 and 2 have to match
    // that enum's values. The retranslation below goes by row, which needs this same order.
    align_combo->addItem(window_text("Inside"), 0);
    align_combo->addItem(window_text("Center"), 1);
    align_combo->addItem(window_text("Outside"), 2);
    bind_tooltip(align_combo, "Where the stroke sits on the shape's outline: inside it, centered on it, or outside it");
    build.add(align_combo, kDrawingShapeTools);
    window_.register_retranslation([guard = QPointer<QComboBox>(align_combo)] {
        if (guard == nullptr || guard->count() < 3) {
            return;
        }
        const QSignalBlocker blocker(guard.data());
        guard->setItemText(0, window_text("Inside"));
        guard->setItemText(1, window_text("Center"));
        guard->setItemText(2, window_text("Outside"));
    });
    draw_widgets_.insert(draw_widgets_.end(),
                         {fill_label, fill_swatch_, stroke_label, width, stroke_swatch_, dash_combo_, align_combo});
    // A rebuilt bar replaces what the old one registered.
    record.vector_widgets = draw_widgets_;
    // Together these two lists hold the widgets added after the draw mode buttons, split by the
    // paint they belong to. A new fill or stroke control has to go into one of them as well as
    // into draw_widgets_ and appearance_widgets_.
    record.fill_widgets = {fill_label, fill_swatch_};
    record.stroke_widgets = {stroke_label, width, stroke_swatch_, dash_combo_, align_combo};
    record.alignment_combo = align_combo;
    appearance_widgets_.insert(appearance_widgets_.end(), {fill_label, fill_swatch_, stroke_label, width,
                                                           stroke_swatch_, dash_combo_, align_combo});

    // The active shape's size: enabled and filled by the window while the path
    // tools pick a shape.
    build.separator(kSizeFieldTools);
    const auto size_field = [this, &build](const char* name, bool horizontal, const char* tooltip) {
        auto* spin = new UnitSpinBox(SpinUnit::Pixels, &build.content);
        spin->setObjectName(QLatin1String(name));
        spin->setRange(0.0, 60000.0);
        spin->setDecimals(1);
        // Qt shows this text in place of the minimum, so the value 0 looks like a blank field. It
        // is a space because an empty text would turn the feature off.
        spin->setSpecialValueText(QStringLiteral(" "));
        // The value is reported on Enter or when the field is left, so typing 120 does not first
        // report 1 and 12.
        spin->setKeyboardTracking(false);
        spin->set_context_provider(window_.document_unit_context_provider(horizontal));
        configure_toolbar_spinbox(spin, 84);
        bind_tooltip(spin, tooltip);
        spin->setProperty(kOptionsBarMirrorsActionProperty, true);
        spin->setEnabled(false);
        build.add(spin, kSizeFieldTools);
        window_.register_ruler_unit_field(spin);
        return spin;
    };
    QLabel* w_label = build.label("W:", kSizeFieldTools);
    QWidget* w_field = size_field("vectorShapeWidthSpin", true, "Width of the active shape");
    auto* link = new QPushButton(&build.content);
    link->setObjectName(QStringLiteral("vectorShapeLinkSizeButton"));
    link->setCheckable(true);
    link->setIcon(simple_icon(QStringLiteral("link"), QColor(220, 226, 235)));
    link->setFixedWidth(28);
    bind_tooltip(link, "Keep the shape's width and height in proportion");
    link->setProperty(kOptionsBarMirrorsActionProperty, true);
    link->setEnabled(false);
    build.add(link, kSizeFieldTools);
    QLabel* h_label = build.label("H:", kSizeFieldTools);
    h_label->setObjectName(QStringLiteral("vectorShapeHeightLabel"));
    h_label->setStyleSheet(QStringLiteral("QLabel { padding-left: 0; }"));
    QWidget* h_field = size_field("vectorShapeHeightSpin", false, "Height of the active shape");
    size_widgets_ = {w_label, w_field, link, h_label, h_field};

    // Combine, Merge and Split, Auto Add/Delete.
    build.separator(kAllShapeTools);
    QLabel* combine_label = build.label("Combine:", kAllShapeTools);
    combine_label->setProperty(kOptionsBarCollapsibleProperty, true);
    combine_combo_ = new QComboBox(&build.content);
    combine_combo_->setObjectName(QStringLiteral("vectorCombineCombo"));
    combine_combo_->setFixedWidth(ui_text_length(88));
    // combine_chosen works with the row number: row 0 is New Layer and rows 1 to 4 are the
    // operations. The retranslation list below must name the rows in the same order.
    for (const char* text : {"New Layer", "Add", "Subtract", "Intersect", "Exclude"}) {
        combine_combo_->addItem(window_text(text));
    }
    bind_tooltip(combine_combo_, "How the next shape combines with the active shape layer or work path");
    build.add(combine_combo_, kAllShapeTools);
    window_.register_retranslation([guard = QPointer<QComboBox>(combine_combo_)] {
        if (guard == nullptr || guard->count() < 5) {
            return;
        }
        const QSignalBlocker blocker(guard.data());
        int item = 0;
        for (const char* text : {"New Layer", "Add", "Subtract", "Intersect", "Exclude"}) {
            guard->setItemText(item++, window_text(text));
        }
    });
    // Label and combo form the vector_only group in widget_visible.
    non_pixel_widgets_ = {combine_label, combine_combo_};

    build.separator({T::PathSelect, T::DirectSelect});
    // Enabled by the window's refresh of the path component entries.
    const auto path_button = [this, &build](const char* text, const char* name, const char* tooltip,
                                            void (*command)(MainWindow&)) {
        auto* button = new QPushButton(&build.content);
        button->setObjectName(QLatin1String(name));
        bind_widget_text(button, text);
        button->setFocusPolicy(Qt::TabFocus);
        bind_tooltip(button, tooltip);
        button->setProperty(kOptionsBarMirrorsActionProperty, true);
        button->setEnabled(false);
        // The command is captured by value because it is a parameter of this lambda and is gone by
        // the time of a click.
        connect(button, &QPushButton::clicked, this, [this, command] { command(window_); });
        build.add(button, {T::PathSelect, T::DirectSelect});
    };
    path_button("Merge Shapes", "vectorMergeShapesButton",
                "Merge Shapes: turn the selected shapes, combined as they show, into one outline",
                merge_selected_path_components);
    path_button("Split Shapes", "vectorSplitShapesButton", "Split Shapes: one shape per separate outline",
                split_selected_path_components);
    // Connected after the rows were added: the first row added moves the index from -1 to 0, which
    // would otherwise count as a choice.
    connect(combine_combo_, &QComboBox::currentIndexChanged, this, [this](int index) { combine_chosen(index); });

    build.separator({T::Line, T::Pen, T::Polygon});
    CheckGlyphBox* auto_add = build.check("Auto Add/Delete", "penAutoAddDeleteCheck", settings_.pen_auto_add_delete);
    auto_add->setMinimumHeight(24);
    bind_tooltip(auto_add, "Clicking a segment of the path adds a point and clicking a point deletes it");
    build.add(auto_add, {T::Pen});
    auto_add_delete_ = auto_add;
    // The option goes to the canvas directly and not through changed(), so toggling it queues no
    // bar refresh.
    connect(auto_add, &QCheckBox::toggled, this, [this](bool on) {
        settings_.pen_auto_add_delete = on;
        if (CanvasWidget* canvas = window_.active_canvas()) {
            canvas->set_pen_auto_add_delete(on);
        }
        window_.schedule_save_tool_settings();
    });

    // In an exclusive group a switch reports two buttons, the one released and the one pressed.
    // Only the pressed one names the new mode.
    connect(draw_group_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked) {
            draw_mode_chosen(id);
        }
    });
    connect(width, &QDoubleSpinBox::valueChanged, this, [this](double value) { set_stroke_width_from_field(value); });
    // Leaving the field lets a stroke turned off by a typed 0 hide its widgets.
    connect(width, &QDoubleSpinBox::editingFinished, this, [this] {
        // The flags depend on the field's focus, so they are worked out again here. After Enter
        // the field still has the focus and a stroke of 0 keeps its widgets; once the field is
        // left they can go.
        note_shown_fields();
        // Queued: the field also loses its focus while the window is taken down.
        QTimer::singleShot(0, this, [this] { refresh_shape_draw_controls(window_); });
        bar_.queue_refresh();
    });
    rebuild_dash_combo();
    connect(dash_combo_, &QComboBox::currentIndexChanged, this, [this](int index) { dash_chosen(index); });
    connect(align_combo, &QComboBox::currentIndexChanged, this, [this](int index) { alignment_chosen(index); });
    sync_draw_controls();
    changed();
}

void VectorPaintOptions::build_appearance_button() {
    const OptionsBarBuilder build = options_bar_builder(bar_);
    build.separator(kAllShapeTools);
    auto* button = new QToolButton(&build.content);
    button->setObjectName(QStringLiteral("vectorAppearanceButton"));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIcon(simple_icon(QStringLiteral("gear")));
    button->setIconSize(QSize(16, 16));
    button->setProperty(kOptionsBarMenuButtonProperty, true);
    bind_tooltip(button, "Shape Appearance...");
    window_.register_retranslation([guard = QPointer<QToolButton>(button)] {
        if (guard != nullptr) {
            guard->setAccessibleName(guard->toolTip());
        }
    });
    // Enabled once the bar edits the selected shape layers; the Layer menu's entry opens the same window.
    button->setProperty(kOptionsBarMirrorsActionProperty, true);
    button->setEnabled(false);
    // The window is the connection's context object, so the connection ends with the window as
    // well as with the button.
    QObject::connect(button, &QToolButton::clicked, &window_,
                     [window = &window_] { (void)window->edit_active_shape_appearance(); });
    build.add(button, kAllShapeTools);
    // The button joins the paint group in widget_visible but not draw_widgets_, so it does not
    // appear in the record's fill and stroke lists.
    appearance_widgets_.push_back(button);
    appearance_button_ = button;
}

// Turns a button id into the two facts kept in settings_, whether there is a fill and whether
// there is a stroke. Only the fill's kind changes; its colour, gradient and pattern stay. With a
// gradient fill, going from id 2 to id 0 stores gradient in remembered_fill_kind and sets none,
// and going back to 2 restores the gradient.
void VectorPaintOptions::draw_mode_chosen(int id) {
    const bool fill_wanted = id != 0;
    const bool stroke_wanted = id != 1;
    bool noted = false;
    VectorFill& fill = settings_.fill;
    // Both sides say whether there is a fill, so a button that merely repeats the current state
    // changes nothing. In particular the remembered kind is not overwritten with none.
    if (fill_wanted != (fill.kind != VectorFillKind::none)) {
        if (fill_wanted) {
            // With no earlier fill to bring back, a solid one is used, since restoring none would
            // leave the button without effect.
            fill.kind = settings_.remembered_fill_kind == VectorFillKind::none ? VectorFillKind::solid
                                                                               : settings_.remembered_fill_kind;
        } else {
            settings_.remembered_fill_kind = fill.kind;
            fill.kind = VectorFillKind::none;
        }
        noted = true;
    }
    if (stroke_wanted != settings_.stroke_enabled) {
        settings_.stroke_enabled = stroke_wanted;
        if (width_spin_ != nullptr) {
            // Blocked because valueChanged would run set_stroke_width_from_field, which queues an
            // edit of the targeted shapes. The field only has to show 0 or the kept width here.
            const QSignalBlocker blocker(width_spin_);
            width_spin_->setValue(stroke_field_value());
        }
        noted = true;
    }
    // Saving and refreshing are skipped when the button agreed with the settings already.
    if (noted) {
        window_.schedule_save_tool_settings();
        changed();
    }
}

// Fills the combo in a fixed order: built-in presets, then a separator and the saved presets if
// there are any, then Custom, another separator and Manage Presets. Finally it selects the row
// that fits the current stroke. Before the combo exists the call does nothing.
void VectorPaintOptions::rebuild_dash_combo() {
    if (dash_combo_ == nullptr) {
        return;
    }
    {
        // Clearing the combo and adding the first row both move the current index, which would
        // reach dash_chosen and apply a preset nobody picked. The block covers the refill;
        // show_stroke_in_dash_combo sets its own.
        const QSignalBlocker blocker(dash_combo_);
        dash_combo_->clear();
        for (const StrokeDashPreset preset : stroke_dash_presets_in_menu_order()) {
            dash_combo_->addItem(stroke_dash_preset_label(preset), static_cast<int>(preset));
        }
        // Kept as a member because the saved rows' data are positions in exactly this list.
        // show_stroke_in_dash_combo compares against it and does not read the presets again.
        listed_presets_ = load_stroke_style_presets();
        const std::vector<StrokeStylePreset>& presets = listed_presets_;
        if (!presets.empty()) {
            dash_combo_->insertSeparator(dash_combo_->count());
        }
        for (std::size_t i = 0; i < presets.size(); ++i) {
            dash_combo_->addItem(presets[i].name, kFirstStylePresetData + static_cast<int>(i));
            dash_combo_->setItemData(dash_combo_->count() - 1, stroke_style_preset_summary(presets[i]),
                                     Qt::ToolTipRole);
        }
        dash_combo_->addItem(QObject::tr("Custom"), kCustomData);
        dash_combo_->insertSeparator(dash_combo_->count());
        dash_combo_->addItem(window_text("Manage Presets..."), kManageData);
    }
    refresh_dash_combo();
}

void VectorPaintOptions::refresh_dash_combo() {
    // The first targeted shape's stroke, else the stroke new shapes get.
    if (window_.has_active_document() && vector_appearance_controls_live(window_)) {
        // A layer that is not found, has no vector shape or has an empty path is passed over, and
        // the next id is tried. If none is left, the stroke for new shapes is shown, as it is
        // without a document.
        for (const std::uint64_t id : editable_selected_shape_layer_ids(window_)) {
            const Layer* layer = std::as_const(window_.document()).find_layer(id);
            const VectorShapeContent* content = layer != nullptr ? layer->vector_shape() : nullptr;
            if (content != nullptr && !content->path.empty()) {
                show_stroke_in_dash_combo(content->stroke);
                return;
            }
        }
    }
    show_stroke_in_dash_combo(
        shape_appearance_content_from(settings_, find_shape_pixel_options(window_), window_.current_tool() == T::Line)
            .stroke);
}

// Selects the row that describes the stroke without applying anything. Saved presets are tried
// first, so one whose dashes and cap equal a built-in preset still shows under its own name. Then
// come the built-in presets, judged by dashes and cap, and last Custom.
void VectorPaintOptions::show_stroke_in_dash_combo(const VectorStroke& stroke) {
    if (dash_combo_ == nullptr) {
        return;
    }
    const int custom_index = dash_combo_->findData(kCustomData);
    // The items were named from these when the combo was filled.
    const std::vector<StrokeStylePreset>& presets = listed_presets_;
    int pick = -1;
    for (int item = 0; item < dash_combo_->count() && pick < 0; ++item) {
        bool ok = false;
        const int data = dash_combo_->itemData(item).toInt(&ok);
        // Separators carry no number, and the built-in rows, Custom and Manage Presets all have
        // data below 1000, so only saved presets get past this test.
        if (!ok || data < kFirstStylePresetData) {
            continue;
        }
        const auto index = static_cast<std::size_t>(data - kFirstStylePresetData);
        // The row must still lie within the list, have the name of its entry and fit the stroke.
        // The name test keeps a row from standing for a different preset should rows and list ever
        // disagree.
        if (index < presets.size() && dash_combo_->itemText(item) == presets[index].name &&
            stroke_matches_style_preset(stroke, presets[index])) {
            pick = item;
        }
    }
    if (pick < 0) {
        const std::optional<StrokeDashPreset> dash = stroke_dash_preset_for(stroke.dashes, stroke.cap);
        // Dashes and cap that fit no built-in preset lead to the Custom row.
        pick = dash ? dash_combo_->findData(static_cast<int>(*dash)) : custom_index;
    }
    // Custom only reports a stroke and holds no values to apply, so it cannot be picked by hand.
    // Selecting it from code below still works on a disabled row.
    if (auto* model = qobject_cast<QStandardItemModel*>(dash_combo_->model()); model != nullptr && custom_index >= 0) {
        model->item(custom_index)->setEnabled(false);
    }
    // The "Custom" row is listed only while it is the pick.
    if (auto* view = qobject_cast<QListView*>(dash_combo_->view()); view != nullptr && custom_index >= 0) {
        view->setRowHidden(custom_index, pick != custom_index);
    }
    // Showing a stroke must not count as choosing it: unblocked, the new index would reach
    // dash_chosen and write a preset to the selected shapes.
    const QSignalBlocker blocker(dash_combo_);
    // A row that was not found is -1, which would leave the combo blank, so the first row is taken
    // instead.
    dash_combo_->setCurrentIndex(std::max(0, pick));
}

// These controls need a document and no preview dialog holding the edit lock. Null entries are
// skipped, so the call also works while some of the widgets do not exist.
void VectorPaintOptions::refresh_stroke_controls() {
    const bool enabled = window_.has_active_document() && !window_.preview_dialog_edit_locked();
    for (QWidget* widget : std::initializer_list<QWidget*>{stroke_swatch_, stroke_label_, width_spin_, dash_combo_}) {
        if (widget != nullptr) {
            widget->setEnabled(enabled);
        }
    }
}

// Does nothing when the window has no bar or the bar has no paint options.
void refresh_vector_stroke_controls(MainWindow& window) {
    const OptionsBar* bar = options_bar_of(window);
    if (VectorPaintOptions* paint = bar != nullptr ? vector_paint_options_of(*bar) : nullptr) {
        paint->refresh_stroke_controls();
    }
}

// With paint options the choice made in the manager is applied and the combo refilled. Without
// them the manager still opens, but its result is dropped, as there are no settings here to put it
// in.
void open_stroke_preset_manager(MainWindow& window, QWidget* parent) {
    const OptionsBar* bar = options_bar_of(window);
    if (VectorPaintOptions* paint = bar != nullptr ? vector_paint_options_of(*bar) : nullptr) {
        paint->manage_stroke_presets(parent);
        return;
    }
    static_cast<void>(request_stroke_preset_manager(parent != nullptr ? parent : &window, QString()));
}

void refresh_vector_stroke_dash_combo(MainWindow& window) {
    const OptionsBar* bar = options_bar_of(window);
    VectorPaintOptions* paint = bar != nullptr ? vector_paint_options_of(*bar) : nullptr;
    if (paint == nullptr) {
        return;
    }
    paint->refresh_dash_combo();
    if (window.current_tool() == T::PathSelect || window.current_tool() == T::DirectSelect) {
        refresh_options_bar(window);
    }
}

// Dashes for new shapes are kept in two places: dash_preset and, once a saved preset was applied,
// the full stroke in new_shape_stroke. That stroke changes only if its dashes and cap amount to
// something else than the chosen preset, so choosing the same one again keeps its dash offset. A
// pattern of its own, which fits no preset, is replaced and its offset set to 0.
void VectorPaintOptions::set_new_shape_stroke_dash_preset(StrokeDashPreset preset) {
    settings_.dash_preset = preset;
    if (std::optional<VectorStroke>& style = settings_.new_shape_stroke;
        style && stroke_dash_preset_for(style->dashes, style->cap) != preset) {
        apply_stroke_dash_preset(*style, preset);
        style->dash_offset = 0.0;
    }
}

void VectorPaintOptions::apply_stroke_style_preset(const StrokeStylePreset& preset) {
    // Starts from a default stroke, so nothing of the previous style remains in what the preset
    // does not set. The call below is fully qualified because this member hides the free function
    // of the same name.
    VectorStroke stroke;
    ::velmor::ui::apply_stroke_style_preset(stroke, preset);
    settings_.new_shape_stroke = stroke;
    ShapePixelOptions& record = shape_pixel_options_of(window_);
    // Lines keep an alignment of their own, so both are set; otherwise the preset would hold for
    // one kind of tool only.
    record.stroke_alignment = preset.alignment;
    record.line_stroke_alignment = preset.alignment;
    // Dashes that fit no built-in preset leave dash_preset at its old value; new_shape_stroke
    // carries the real pattern.
    if (const std::optional<StrokeDashPreset> dash = stroke_dash_preset_for(preset.dashes, preset.cap)) {
        settings_.dash_preset = *dash;
    }
    window_.schedule_save_tool_settings();
    // An edit still pending, such as a width drag, is finished first, so that it does not run into
    // the edit committed below.
    finish_pending_shape_appearance_edit(window_);
    if (window_.has_active_document() && vector_appearance_controls_live(window_)) {
        ShapeAppearanceSettings values;
        ::velmor::ui::apply_stroke_style_preset(values.stroke, preset);
        // Only the five named fields are recorded. Width and paint are not among them, although
        // the values object holds defaults for those too.
        commit_shape_appearance_edit(
            window_, editable_selected_shape_layer_ids(window_),
            with_recorded_edits(std::move(values), {"stroke.alignment", "stroke.cap", "stroke.join", "stroke.dashes",
                                                    "stroke.dash_offset"}));
    }
    // Follows the commit because the combo reads the stroke from the first targeted layer, which
    // has the new values only now.
    refresh_dash_combo();
    if (QStatusBar* status = window_.statusBar()) {
        status->showMessage(window_text("Stroke preset: %1").arg(preset.name));
    }
    changed();
}

// Tells the rows apart by their item data: no number for a separator, negative for Custom and
// Manage Presets, 1000 and up for a saved preset, anything else a built-in one.
void VectorPaintOptions::dash_chosen(int index) {
    const QVariant data = dash_combo_->itemData(index);
    bool ok = false;
    const int d = data.toInt(&ok);
    if (!data.isValid() || !ok || d == kCustomData || d == kManageData) {
        // Puts the combo back on the row of the actual stroke, so "Manage Presets..." does not
        // stay selected. This has to come before the manager opens, which is given the current
        // row's name.
        refresh_dash_combo();
        if (ok && d == kManageData) {
            manage_stroke_presets(nullptr);
        }
        return;
    }
    if (d >= kFirstStylePresetData) {
        // The presets may have changed since the combo was filled.
        const std::vector<StrokeStylePreset> presets = load_stroke_style_presets();
        // Data of 1002 means the third entry of the list just read.
        const auto preset = static_cast<std::size_t>(d - kFirstStylePresetData);
        // If the list has become shorter and the position no longer exists, nothing is applied and
        // the combo returns to the actual stroke.
        if (preset < presets.size()) {
            apply_stroke_style_preset(presets[preset]);
        } else {
            refresh_dash_combo();
        }
        return;
    }
    choose_dash_preset(static_cast<StrokeDashPreset>(d));
}

void VectorPaintOptions::manage_stroke_presets(QWidget* parent) {
    QString current;
    if (dash_combo_ != nullptr) {
        bool ok = false;
        const int data = dash_combo_->currentData().toInt(&ok);
        // Custom has negative data, so for a stroke that fits no preset no name is passed to the
        // manager.
        if (ok && data >= 0) {
            current = dash_combo_->currentText();
        }
    }
    const StrokePresetChoice choice = request_stroke_preset_manager(parent != nullptr ? parent : &window_, current);
    // Names, order and number of the saved presets may have changed, chosen or not.
    rebuild_dash_combo();
    // A result with neither a built-in nor a saved choice ends here, with the combo refilled and
    // the stroke unchanged.
    if (choice.builtin) {
        choose_dash_preset(*choice.builtin);
    } else if (choice.saved) {
        apply_stroke_style_preset(*choice.saved);
    }
}

// Sets the dashes for new shapes first and then, while the appearance controls are live, commits
// them to the selected layers. The pending edit is finished before the commit, and the combo is
// refreshed after it because it reads the layers' strokes.
void VectorPaintOptions::choose_dash_preset(StrokeDashPreset preset) {
    set_new_shape_stroke_dash_preset(preset);
    window_.schedule_save_tool_settings();
    finish_pending_shape_appearance_edit(window_);
    if (window_.has_active_document() && vector_appearance_controls_live(window_)) {
        ShapeAppearanceSettings values;
        apply_stroke_dash_preset(values.stroke, preset);
        // Cap and join are recorded only where the preset defines them. A preset with a cap but no
        // join gives "stroke.dashes" and "stroke.cap", and the join stays out of the edit.
        std::vector<std::string> keys{"stroke.dashes"};
        if (stroke_dash_preset_cap(preset)) {
            keys.emplace_back("stroke.cap");
        }
        if (stroke_dash_preset_join(preset)) {
            keys.emplace_back("stroke.join");
        }
        commit_shape_appearance_edit(window_, editable_selected_shape_layer_ids(window_),
                                     with_recorded_edits(std::move(values), keys));
    }
    refresh_dash_combo();
    changed();
}

void VectorPaintOptions::alignment_chosen(int index) {
    ShapePixelOptions& record = shape_pixel_options_of(window_);
    if (record.alignment_combo == nullptr) {
        return;
    }
    const QVariant data = record.alignment_combo->itemData(index);
    bool ok = false;
    const int value = data.toInt(&ok);
    // Checked before the cast, so only 0, 1 and 2 become an alignment. An index of -1 has no valid
    // data and stops here as well.
    if (!data.isValid() || !ok || value < 0 || value > 2) {
        return;
    }
    const auto alignment = static_cast<VectorStrokeAlignment>(value);
    // The line tool's alignment is separate: choosing Outside with the rectangle leaves lines as
    // they were, and the other way round. The stored full stroke follows the alignment of the
    // other tools, so the two do not drift apart.
    if (window_.current_tool() == T::Line) {
        record.line_stroke_alignment = alignment;
    } else {
        record.stroke_alignment = alignment;
        if (settings_.new_shape_stroke) {
            settings_.new_shape_stroke->alignment = alignment;
        }
    }
    window_.schedule_save_tool_settings();
    refresh_dash_combo();
    note_inside_stroke_on_selected_lines(window_);
    changed();
}

void VectorPaintOptions::combine_chosen(int index) {
    // Clamping also turns -1, a combo without a current row, into New Layer. The index is not
    // among the values save() writes.
    settings_.combine_index = std::clamp(index, 0, 4);
    // With the path selection tools the choice also recombines the selected shapes.
    static constexpr PathCombineOp kOperations[] = {PathCombineOp::unite, PathCombineOp::subtract,
                                                    PathCombineOp::intersect, PathCombineOp::exclude};
    CanvasWidget* canvas = window_.active_canvas();
    // New Layer is no way to combine existing subpaths and has no entry in the table, which starts
    // with Add: row 1 uses entry 0 and row 4 uses entry 3. The test for more than 0 therefore also
    // keeps the index from becoming -1.
    if (canvas != nullptr && settings_.combine_index > 0 &&
        (canvas->tool() == T::PathSelect || canvas->tool() == T::DirectSelect) && canvas->path_edit_has_selection()) {
        canvas->set_selected_subpaths_combine_op(kOperations[settings_.combine_index - 1]);
    }
}

// Gives no value while the window has no record; sync_draw_controls names center as its fallback
// for that.
std::optional<VectorStrokeAlignment> VectorPaintOptions::current_tool_alignment() const {
    const ShapePixelOptions* record = find_shape_pixel_options(window_);
    if (record == nullptr) {
        return std::nullopt;
    }
    return window_.current_tool() == T::Line ? record->line_stroke_alignment : record->stroke_alignment;
}

void VectorPaintOptions::sync_draw_controls() {
    if (const ShapePixelOptions* record = find_shape_pixel_options(window_)) {
        record->sync_draw_controls(settings_.fill.kind != VectorFillKind::none, settings_.stroke_enabled,
                                   current_tool_alignment().value_or(VectorStrokeAlignment::center));
    }
}

bool VectorPaintOptions::stroke_shown() const {
    // A typed 0 turns the stroke off at once. Without the focus test the field would then vanish
    // under the cursor, for instance on the way to 0.5.
    return settings_.stroke_enabled || (width_spin_ != nullptr && width_spin_->hasFocus());
}

// Const although it writes, because the flags belong to the window's record and not to this
// object. It has to run again whenever the fill kind, the stroke or the focus of the width field
// changes.
void VectorPaintOptions::note_shown_fields() const {
    ShapePixelOptions& record = shape_pixel_options_of(window_);
    record.fill_fields_shown = settings_.fill.kind != VectorFillKind::none;
    record.stroke_fields_shown = stroke_shown();
}

// Packs the two shown states into one number: 0 for neither, 1 for fill only, 2 for stroke only, 3
// for both. A different number means that a different set of fields is shown.
int VectorPaintOptions::rows_key() const {
    return (settings_.fill.kind != VectorFillKind::none ? 1 : 0) + (stroke_shown() ? 2 : 0);
}

// Finds the widget's group from the lists made while building and leaves the decision to the mode
// rules. The first list that holds the widget wins, in the order size, paint, vector_only; a
// widget in none of them counts as other, and a null one as visible.
bool VectorPaintOptions::widget_visible(const QWidget* widget, const VectorOptionModeRules& rules) const {
    if (widget == nullptr) {
        return true;
    }
    VectorOptionGroup group = VectorOptionGroup::other;
    if (listed(size_widgets_, widget)) {
        group = VectorOptionGroup::size;
    } else if (listed(appearance_widgets_, widget)) {
        group = VectorOptionGroup::paint;
    } else if (listed(non_pixel_widgets_, widget)) {
        group = VectorOptionGroup::vector_only;
    }
    const ShapePixelOptions* record = find_shape_pixel_options(window_);
    // The fill and stroke fields then follow the window's record (the shape options' rule).
    return vector_option_widget_visible(rules, group, record != nullptr && listed(record->vector_widgets, widget));
}

// The common last step of an edit. The shown-field flags come first, so that the swatch update and
// the queued refresh find them current.
void VectorPaintOptions::changed() {
    note_shown_fields();
    // The swatches, the draw mode buttons and the canvas's pixel shape style.
    update_vector_swatch_icons(window_);
    if (CanvasWidget* canvas = window_.active_canvas()) {
        canvas->set_pen_auto_add_delete(settings_.pen_auto_add_delete);
    }
    // A change made while the bar is refreshing queues no further refresh, since each pass could
    // otherwise start the next one.
    if (!bar_.refreshing()) {
        bar_.queue_refresh();
    }
}

// Brings the given canvas up to the current settings, whether or not it is the active one, which
// is the one changed() serves.
void VectorPaintOptions::apply_to_canvas(CanvasWidget* canvas) const {
    if (canvas == nullptr) {
        return;
    }
    send_shape_pixel_style(window_, *canvas);
    canvas->set_pen_auto_add_delete(settings_.pen_auto_add_delete);
}

namespace {

// One paint's four keys, read in the documented order.
void read_paint(const QSettings& settings, MainWindow& window, const CanvasWidget* canvas, const char* color_key,
                const char* kind_key, const char* pattern_key, const char* gradient_key, VectorFill& paint,
                QString& gradient_id) {
    // The current colour is the default for a missing key. Text that is no colour gives an invalid
    // QColor, and the current colour stays.
    const QColor color(settings.value(QLatin1String(color_key), qcolor(paint.color).name()).toString());
    if (color.isValid()) {
        paint.color = rgb(color);
    }
    paint.kind =
        vector_fill_kind_from_token(settings.value(QLatin1String(kind_key), QStringLiteral("solid")).toString());
    if (paint.kind == VectorFillKind::pattern) {
        const QString id = settings.value(QLatin1String(pattern_key)).toString();
        // The settings hold only the pattern's id. If the library no longer has it, the paint
        // becomes solid in the colour read above.
        if (const PatternLibraryEntry* entry = window.pattern_library().find_entry_by_pattern_id(id)) {
            paint.pattern_id = entry->pattern_id.toStdString();
            paint.pattern_name = entry->name.toStdString();
        } else {
            paint.kind = VectorFillKind::solid;
        }
    }
    if (paint.kind == VectorFillKind::gradient) {
        gradient_id = settings.value(QLatin1String(gradient_key)).toString();
        const GradientLibrary& library = window.gradient_library();
        const GradientLibraryEntry* entry = gradient_id.isEmpty() ? nullptr : library.find_entry(gradient_id);
        // An id that is missing or no longer in the library takes the first entry, and gradient_id
        // follows it, so the next save stores the gradient really in use. With an empty library
        // the id stays as read.
        if (entry == nullptr && !library.entries().empty()) {
            entry = &library.entries().front();
            gradient_id = entry->id;
        }
        // Without a canvas black and white take the place of its two colours.
        const RgbColor primary = canvas != nullptr ? rgb(canvas->primary_color()) : RgbColor{0, 0, 0};
        const RgbColor secondary = canvas != nullptr ? rgb(canvas->secondary_color()) : RgbColor{255, 255, 255};
        if (entry != nullptr) {
            paint.gradient.definition = resolve_gradient_definition(entry->definition, primary, secondary);
        } else {
            // For an empty library, a plain gradient from the primary colour at 0 to the secondary
            // colour at 1.
            GradientDefinition definition;
            definition.color_stops = {GradientColorStop{0.0f, primary, 0.5f, GradientColorStopKind::color, 0.0f},
                                      GradientColorStop{1.0f, secondary, 0.5f, GradientColorStopKind::color, 0.0f}};
            definition.alpha_stops = {GradientAlphaStop{0.0f, 1.0f, 0.5f}, GradientAlphaStop{1.0f, 1.0f, 0.5f}};
            paint.gradient.definition = std::move(definition);
        }
        // write_paint stores only the gradient's id, so these four values do not come from the
        // settings and start out fixed on each load.
        paint.gradient.type = LayerStyleGradientType::linear;
        paint.gradient.angle_degrees = 90.0f;
        paint.gradient.scale = 1.0f;
        paint.gradient.reverse = false;
    }
}

// The four keys are written whatever the kind is. read_paint then looks at the pattern or gradient
// key only if the stored kind asks for it, so an unused id does no harm.
void write_paint(QSettings& settings, const VectorFill& paint, const QString& gradient_id, const char* color_key,
                 const char* kind_key, const char* pattern_key, const char* gradient_key) {
    settings.setValue(QLatin1String(color_key), qcolor(paint.color).name());
    settings.setValue(QLatin1String(kind_key), vector_fill_kind_token(paint.kind));
    settings.setValue(QLatin1String(pattern_key), QString::fromStdString(paint.pattern_id));
    settings.setValue(QLatin1String(gradient_key), gradient_id);
}

}  // namespace

// Works in layers, each of which may override the one before: the stored fill and stroke, then the
// record's own options, then the rules for Pixels mode. The controls are set last, from the final
// values. Missing numbers and flags keep what settings_ holds already.
void VectorPaintOptions::load(const QSettings& settings, CanvasWidget* canvas) {
    VectorPaintSettings& s = settings_;
    s.stroke_enabled = defaulted_flag(settings, "tools/vectorStrokeEnabled", s.stroke_enabled);
    s.stroke_width = defaulted_double(settings, "tools/vectorStrokeWidth", s.stroke_width, 0.1, 1000.0);
    s.dash_preset = dash_of_token(settings.value(QStringLiteral("tools/vectorStrokeDashes")).toString());
    // Cleared first, so that a missing or unreadable key does not leave a style from an earlier
    // load. The preset format is a list; save() writes a single entry, and the first one is taken
    // here.
    s.new_shape_stroke.reset();
    if (const std::vector<StrokeStylePreset> styles =
            parse_stroke_style_presets_json(settings.value(QStringLiteral("tools/vectorStrokeStyle")).toString());
        !styles.empty()) {
        VectorStroke stroke;
        ::velmor::ui::apply_stroke_style_preset(stroke, styles.front());
        s.new_shape_stroke = stroke;
    }
    s.pen_auto_add_delete = defaulted_flag(settings, "tools/penAutoAddDelete", s.pen_auto_add_delete);
    read_paint(settings, window_, canvas, "tools/vectorFillColor", "tools/vectorFillKind", "tools/vectorFillPatternId",
               "tools/vectorFillGradientId", s.fill, s.fill_gradient_id);
    read_paint(settings, window_, canvas, "tools/vectorStrokeColor", "tools/vectorStrokePaintKind",
               "tools/vectorStrokePatternId", "tools/vectorStrokeGradientId", s.stroke_paint, s.stroke_gradient_id);

    // Older settings: shared fill and stroke came later; their marker is
    // written on every save, so this runs once.
    ShapePixelOptions& pixel_options = shape_pixel_options_of(window_);
    pixel_options.load(settings);
    pixel_options.predates_shared_style = shape_settings_predate_shared_style(settings);
    // Only a real fill is remembered. If the stored kind is none, the earlier remembered kind
    // stays for draw_mode_chosen to bring back.
    if (s.fill.kind != VectorFillKind::none) {
        s.remembered_fill_kind = s.fill.kind;
    }
    // The window's mode has to be loaded by now, since both branches below depend on it.
    const bool pixels = window_.vector_tool_mode() == kPixelsMode;
    const QColor primary = canvas != nullptr ? canvas->primary_color() : QColor(Qt::black);
    if (pixel_options.predates_shared_style && pixels) {
        const LegacyShapePixelStyle legacy = legacy_shape_pixel_style(settings);
        const auto solid = [](const QColor& color) {
            VectorFill paint;
            paint.kind = VectorFillKind::solid;
            paint.color = rgb(color);
            return paint;
        };
        // Where the older settings name no colour, the canvas's primary colour is used, or black
        // without a canvas.
        s.fill = solid(legacy.fill_color.value_or(primary));
        s.stroke_paint = solid(legacy.stroke_color.value_or(primary));
        s.remembered_fill_kind = VectorFillKind::solid;
        // Comes after the remembered kind was set to solid, so a shape that was stroke only gets a
        // solid fill when its fill is turned on.
        if (legacy.draw_mode == ShapeDrawMode::stroke) {
            s.fill.kind = VectorFillKind::none;
        }
        s.stroke_enabled = legacy.draw_mode != ShapeDrawMode::fill;
        // The width is taken from the brush: a brush of 24 gives a 24 pixel stroke, and without a
        // canvas the width is 1.
        s.stroke_width = std::clamp(canvas != nullptr ? canvas->brush_size() : 1, 1, 1000);
        s.dash_preset = legacy.dash_preset;
        pixel_options.stroke_alignment = legacy.alignment;
    } else if (pixels) {
        // The colour then comes from the canvas and not from the stored key. A fill of none stays
        // none, because a colour must not turn it on.
        if (pixel_options.fill_follows_foreground && s.fill.kind != VectorFillKind::none) {
            s.fill.kind = VectorFillKind::solid;
            s.fill.color = rgb(primary);
            s.remembered_fill_kind = VectorFillKind::solid;
        }
        // Needs no test for a stroke that is off, since that is kept in stroke_enabled and not in
        // the paint's kind.
        if (pixel_options.stroke_follows_foreground) {
            s.stroke_paint.kind = VectorFillKind::solid;
            s.stroke_paint.color = rgb(primary);
        }
    }
    if (auto_add_delete_ != nullptr) {
        // Blocked, or setting the box would schedule a save of the values that were just read.
        const QSignalBlocker blocker(auto_add_delete_);
        auto_add_delete_->setChecked(s.pen_auto_add_delete);
    }
    if (width_spin_ != nullptr) {
        // Blocked, or the loaded width would count as typed and be sent to the selected shapes.
        const QSignalBlocker blocker(width_spin_);
        width_spin_->setValue(stroke_field_value());
    }
    refresh_dash_combo();
    changed();
}

void VectorPaintOptions::save(QSettings& settings) const {
    const VectorPaintSettings& s = settings_;
    settings.setValue(QStringLiteral("tools/vectorStrokeEnabled"), s.stroke_enabled);
    settings.setValue(QStringLiteral("tools/vectorStrokeWidth"), s.stroke_width);
    settings.setValue(QStringLiteral("tools/vectorStrokeDashes"), dash_token(s.dash_preset));
    // The full stroke is stored as a list with one preset, the form load() parses. Without one the
    // key is removed, since an old entry left in place would return on the next load.
    if (s.new_shape_stroke) {
        settings.setValue(
            QStringLiteral("tools/vectorStrokeStyle"),
            stroke_style_presets_json({stroke_style_preset_from(*s.new_shape_stroke, QStringLiteral("current"))}));
    } else {
        settings.remove(QStringLiteral("tools/vectorStrokeStyle"));
    }
    settings.setValue(QStringLiteral("tools/penAutoAddDelete"), s.pen_auto_add_delete);
    write_paint(settings, s.fill, s.fill_gradient_id, "tools/vectorFillColor", "tools/vectorFillKind",
                "tools/vectorFillPatternId", "tools/vectorFillGradientId");
    write_paint(settings, s.stroke_paint, s.stroke_gradient_id, "tools/vectorStrokeColor",
                "tools/vectorStrokePaintKind", "tools/vectorStrokePatternId", "tools/vectorStrokeGradientId");
    settings.setValue(QStringLiteral("tools/shapeFill"), s.fill.kind != VectorFillKind::none);
    // The lookup gives null while the window has no record, and then there are no pixel options to
    // write.
    if (const ShapePixelOptions* pixel_options = find_shape_pixel_options(window_)) {
        pixel_options->save(settings);
    }
}

}  // namespace velmor::ui
