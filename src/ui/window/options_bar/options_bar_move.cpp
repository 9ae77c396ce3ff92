// The Move tool's options (auto-select, transform type buttons, align and
// distribute mirrors) and the free transform and warp session controls.

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

#include <array>
#include <cmath>
#include <utility>

#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/blend_mode_combo.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/dialogs/unit_spin_box.h"
#include "ui/shell/preferences.h"
#include "ui/shell/simple_icons.h"
#include "ui/shell/ui_text_size.h"
#include "ui/tools/options_bar_flow_layout.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_p.h"
#include "ui/window/transform_mode_commands.h"

namespace velmor::ui {

namespace {

// Builds the Move tool's options and the controls of a running free transform or warp, and keeps
// the latter in step with the canvas. An edit in a numeric field sends all five numbers to the
// canvas through apply_transform_controls_from_ui; sync_transform_controls_from_canvas goes the
// other way and refills the fields. syncing_transform_controls_ and signal blockers keep a refill
// from being taken for an edit. Constant tables supply names, texts and item data, and callbacks
// registered with the window set translated texts again.
struct TransformTypeButton {
    const char* tooltip;
    const char* icon;
    const char* move_button;
    const char* session_button;
    // Cast to TransformDistortMode when the button is used. The warp row's 0 is never sent from
    // the table, as `warp` is tested first; the mode buttons send 0 themselves to go back to the
    // plain transform.
    int mode;
    bool warp;
};

// Each row makes two buttons, one among the Move options that starts a transform and one in the
// session controls that switches the running one, so a new row appears in both places.
constexpr std::array<TransformTypeButton, 4> kTransformTypeButtons{{
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Skew"), "transform-skew", "moveTransformSkewButton",
     "transformSkewModeButton", 1, false},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Distort"), "transform-distort", "moveTransformDistortButton",
     "transformDistortModeButton", 2, false},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Perspective"), "transform-perspective",
     "moveTransformPerspectiveButton", "transformPerspectiveModeButton", 3, false},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Warp Transform"), "warp", "moveWarpButton",
     "transformWarpModeButton", 0, true},
}};

// Ties a button to an existing command: the command's action gives the icon, tooltip and enabled
// state, and the row adds only the object name.
struct MirrorButton {
    const char* command_id;
    const char* object_name;
};

constexpr std::array<MirrorButton, 6> kAlignButtons{{
    {"layer.align_left", "moveAlignLeftButton"},
    {"layer.align_horizontal_centers", "moveAlignHCenterButton"},
    {"layer.align_right", "moveAlignRightButton"},
    {"layer.align_top", "moveAlignTopButton"},
    {"layer.align_vertical_centers", "moveAlignVCenterButton"},
    {"layer.align_bottom", "moveAlignBottomButton"},
}};

// Top, vertical centres, bottom, left, horizontal centres, right: not the menu's order.
constexpr std::array<MirrorButton, 6> kDistributeButtons{{
    {"layer.distribute_top", "moveDistributeTopButton"},
    {"layer.distribute_vertical_centers", "moveDistributeVCenterButton"},
    {"layer.distribute_bottom", "moveDistributeBottomButton"},
    {"layer.distribute_left", "moveDistributeLeftButton"},
    {"layer.distribute_horizontal_centers", "moveDistributeHCenterButton"},
    {"layer.distribute_right", "moveDistributeRightButton"},
}};

// `data` is stored with the item and is what the handlers and lookups use, so rows can be
// reordered without changing what reaches the canvas or the settings.
struct ComboItem {
    const char* text;
    int data;
};

// Numbered row by row from the top left, so the row is data / 3 and the column data % 3: 5 is the
// middle row's last column, Right. 4 is the centre and serves as the fallback.
constexpr std::array<ComboItem, 9> kReferencePoints{{
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Top Left"), 0},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Top"), 1},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Top Right"), 2},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Left"), 3},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Center"), 4},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Right"), 5},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Bottom Left"), 6},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Bottom"), 7},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Bottom Right"), 8},
}};

// The numbers are kept in the tool settings and cast to TransformInterpolation, so they must match
// that enum. 2, Bicubic, is the fallback.
constexpr std::array<ComboItem, 6> kInterpolations{{
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Nearest Neighbor"), 0},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Bilinear"), 1},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Bicubic"), 2},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Bicubic Smoother"), 3},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Bicubic Sharper"), 4},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Bicubic Automatic"), 5},
}};

// `key` is the style's identity towards the canvas in both directions: it is sent with a pick and
// looked up again when the controls are refilled. Only `text` is translated.
struct WarpStyle {
    const char* text;
    const char* key;
};

// Custom must stay first, because index 0 is what the combo falls back to when its former key
// isn't found.
constexpr std::array<WarpStyle, 17> kWarpStyles{{
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Custom"), "warpCustom"},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Arc"), "warpArc"},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Arc Lower"), "warpArcLower"},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Arc Upper"), "warpArcUpper"},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Arch"), "warpArch"},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Bulge"), "warpBulge"},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Shell Lower"), "warpShellLower"},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Shell Upper"), "warpShellUpper"},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Flag"), "warpFlag"},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Wave"), "warpWave"},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Fish"), "warpFish"},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Rise"), "warpRise"},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Fisheye"), "warpFisheye"},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Inflate"), "warpInflate"},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Squeeze"), "warpSqueeze"},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Twist"), "warpTwist"},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Cylinder"), "velmorCylinderWrap"},
}};

// Item texts again from their sources, keeping the current item data; the
// fallback item when the data is gone.
template <std::size_t N>
void retranslate_items(QComboBox* combo, const std::array<ComboItem, N>& items, int fallback) {
    // clear() and addItem() both move the current index. Without the blocker, a language change
    // would reach the combo's handler as if the user had picked something.
    const QSignalBlocker blocker(combo);
    // Taken before clear(), which drops the items and their data.
    const QVariant current = combo->currentData();
    combo->clear();
    for (const ComboItem& item : items) {
        combo->addItem(window_text(item.text), item.data);
    }
    // A combo that was still empty has no current data, so its first fill lands on the fallback
    // item.
    const int index = combo->findData(current);
    combo->setCurrentIndex(index >= 0 ? index : combo->findData(fallback));
}

// A mode row opens the transform directly in its distort mode, while warp is a separate command
// without a mode.
void start_layer_transform(MainWindow& window, const TransformTypeButton& row) {
    if (row.warp) {
        warp_transform_active_layer(window);
    } else {
        transform_active_layer_mode(window, static_cast<TransformDistortMode>(row.mode));
    }
}

// Stores one key at once and on its own, apart from the window's saving of the tool settings that
// the interpolation combo relies on.
void write_setting_now(const char* key, const QVariant& value) {
    QSettings settings = app_settings();
    settings.setValue(QLatin1String(key), value);
    settings.sync();
}

// Only makes the button; placing it in the bar and connecting the click are left to the caller.
QToolButton* add_transform_type_tool_button(const OptionsBarBuilder& build, const TransformTypeButton& row) {
    auto* button = new QToolButton(&build.content);
    button->setObjectName(QLatin1String(row.move_button));
    button->setIcon(simple_icon(QLatin1String(row.icon)));
    button->setIconSize(QSize(18, 18));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(true);
    // Without a focus policy, a click doesn't take the keyboard away from the widget that has it.
    button->setFocusPolicy(Qt::NoFocus);
    button->setProperty(kOptionsBarButtonProperty, true);
    bind_tooltip(button, row.tooltip);
    return button;
}

// The button keeps no state of its own. It shows what the action shows and a click triggers the
// action, so the bar and the menu can't disagree. The caller must pass an action that isn't null.
void add_action_mirror_button(const OptionsBarBuilder& build, QAction* action, const char* object_name,
                              const ToolList& tools) {
    auto* button = new QToolButton(&build.content);
    button->setObjectName(QLatin1String(object_name));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIconSize(QSize(18, 18));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setProperty(kOptionsBarButtonProperty, true);
    button->setProperty(kOptionsBarMirrorsActionProperty, true);
    const auto copy = [button, action] {
        button->setIcon(action->icon());
        button->setToolTip(action->toolTip());
        button->setEnabled(action->isEnabled());
    };
    // Copied once by hand, because `changed` reports only later changes.
    copy();
    // The button is the context object, so the connection ends with it and a later change of the
    // action can't reach a deleted button.
    QObject::connect(action, &QAction::changed, button, copy);
    // Here the action is the context: once it is gone, a click does nothing instead of using a
    // dangling pointer.
    QObject::connect(button, &QToolButton::clicked, action, [action] { action->trigger(); });
    build.add(button, tools);
}

// The caller places the button and records it in transform_session_. A null `icon` leaves the
// button without one.
QPushButton* make_session_button(const OptionsBarBuilder& build, const char* object_name, const char* icon,
                                 const char* tooltip) {
    auto* button = new QPushButton(&build.content);
    button->setObjectName(QLatin1String(object_name));
    if (icon != nullptr) {
        button->setIcon(simple_icon(QLatin1String(icon)));
    }
    button->setIconSize(QSize(20, 20));
    button->setFixedWidth(30);
    button->setProperty(kOptionsSessionButtonProperty, true);
    bind_tooltip(button, tooltip);
    return button;
}

// The length 100 % stands for in a scale field, kept on the field by the fill from the canvas.
constexpr char kPercentReferenceProperty[] = "velmor.percentReferencePixels";

// A numeric transform field: `unit` is the unit its value is kept in.
UnitSpinBox* add_transform_unit_spin(const OptionsBarBuilder& build, std::vector<QWidget*>& list, SpinUnit unit,
                                     const char* object_name, double limit, const char* tooltip) {
    auto* spin = new UnitSpinBox(unit, &build.content);
    spin->setObjectName(QLatin1String(object_name));
    // The limit applies both ways, so negative values can be entered in the scale fields as well.
    spin->setRange(-limit, limit);
    spin->setDecimals(2);
    spin->setSingleStep(1.0);
    // With tracking off, a typed number is reported when the entry is finished. Otherwise typing
    // 150 would transform the layer to 1, then 15, then 150.
    spin->setKeyboardTracking(false);
    spin->setMinimumWidth(ui_text_length(82));
    configure_toolbar_spinbox(spin, 82);
    bind_tooltip(spin, tooltip);
    build.add_unregistered(spin);
    // The caller's list keeps the field with the other controls of its group.
    list.push_back(spin);
    return spin;
}

// X and Y keep pixels, show the ruler unit and convert with the active document.
UnitSpinBox* add_transform_position_spin(const OptionsBarBuilder& build, std::vector<QWidget*>& list,
                                         MainWindow& window, const char* object_name, bool horizontal,
                                         const char* tooltip) {
    UnitSpinBox* spin = add_transform_unit_spin(build, list, SpinUnit::Pixels, object_name, 30000, tooltip);
    spin->set_context_provider(window.document_unit_context_provider(horizontal));
    window.register_ruler_unit_field(spin);
    return spin;
}

// W and H keep percent of the untransformed size; the user may show them in a length unit.
UnitSpinBox* add_transform_scale_spin(const OptionsBarBuilder& build, std::vector<QWidget*>& list, MainWindow& window,
                                      const char* object_name, bool horizontal, const char* tooltip) {
    UnitSpinBox* spin = add_transform_unit_spin(build, list, SpinUnit::Percent, object_name, 10000, tooltip);
    spin->set_display_unit_switchable(true);
    // The document's conversion context gets the field's own reference length added at each call,
    // so it follows the layer being transformed. With 400 pixels in the property, 50 % stands for
    // 200. Until the first refill from the canvas the property is unset and reads as 0.
    spin->set_context_provider(
        [field = QPointer<UnitSpinBox>(spin), document = window.document_unit_context_provider(horizontal)] {
            UnitConversionContext context = document();
            context.reference_pixels = field != nullptr ? field->property(kPercentReferenceProperty).toDouble() : 0.0;
            return context;
        });
    return spin;
}

}  // namespace

// The canvas in `context` may be null and only supplies the initial states. The handlers call
// canvas() anew each time, and with none there they still store the choice.
void OptionsBar::build_move_options(ActionBuildContext& context) {
    const OptionsBarBuilder build = options_bar_builder(*this);
    const ToolList move{CanvasTool::Move};
    const CanvasWidget* defaults = context.canvas;

    CheckGlyphBox* auto_select =
        build.check("Auto-Select", "moveAutoSelectCheck", defaults != nullptr && defaults->auto_select_layer());
    bind_tooltip(auto_select, "Select layers by clicking artwork or dragging a rectangle from empty space");
    build.add(auto_select, move);
    // Connected once the initial state is set, so building the bar doesn't write to the settings.
    connect(auto_select, &QCheckBox::toggled, this, [this](bool on) {
        if (canvas() != nullptr) {
            canvas()->set_auto_select_layer(on);
        }
        write_setting_now("tools/moveAutoSelect", on);
    });

    auto* target = new QComboBox(&build.content);
    target->setObjectName(QStringLiteral("moveAutoSelectTargetCombo"));
    target->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    target->setMinimumWidth(ui_text_length(72));
    target->addItem(window_text("Layer"), QStringLiteral("layer"));
    target->addItem(window_text("Group"), QStringLiteral("group"));
    target->setCurrentIndex(defaults != nullptr && defaults->auto_select_target() == MoveAutoSelectTarget::Group ? 1
                                                                                                              : 0);
    bind_tooltip(target, "What a click or a selection rectangle selects: the layer itself, or the outermost group "
                         "that holds it");
    build.add(target, move);
    // The texts are replaced by position, so the current item and the stored tokens stay as they
    // are. The positions must match the order in which the two items were added.
    window_.register_retranslation([combo = QPointer<QComboBox>(target)] {
        if (combo == nullptr || combo->count() <= 1) {
            return;
        }
        const QSignalBlocker blocker(combo);
        combo->setItemText(0, window_text("Layer"));
        combo->setItemText(1, window_text("Group"));
    });
    connect(target, &QComboBox::currentIndexChanged, this, [this, target](int index) {
        if (index < 0) {
            return;
        }
        // The token is stored instead of the index or the shown text, so the setting means the
        // same in every language.
        const QString token = target->itemData(index).toString();
        if (canvas() != nullptr) {
            canvas()->set_auto_select_target(move_auto_select_target_from_token(token));
        }
        write_setting_now("tools/moveAutoSelectTarget", token);
    });
    build.separator(move);

    for (const TransformTypeButton& row : kTransformTypeButtons) {
        QToolButton* button = add_transform_type_tool_button(build, row);
        build.add(button, move);
        // `row` is captured by reference, which holds only because kTransformTypeButtons lives as
        // long as the program. A table local to this method would leave the handlers dangling.
        connect(button, &QToolButton::clicked, this, [this, &row] { start_layer_transform(window_, row); });
    }
    build.separator(move);

    for (const MirrorButton& mirror : kAlignButtons) {
        // A command that isn't registered yet gets no button, and nothing here adds it afterwards,
        // so the actions must exist before this method runs.
        if (QAction* action = window_.registered_action(QLatin1String(mirror.command_id))) {
            add_action_mirror_button(build, action, mirror.object_name, move);
        }
    }
    build.separator(move);
    for (const MirrorButton& mirror : kDistributeButtons) {
        if (QAction* action = window_.registered_action(QLatin1String(mirror.command_id))) {
            add_action_mirror_button(build, action, mirror.object_name, move);
        }
    }

    auto* more = new QToolButton(&build.content);
    more->setObjectName(QStringLiteral("moveAlignMoreButton"));
    auto* menu = new QMenu(more);
    menu->setObjectName(QStringLiteral("moveAlignMoreMenu"));
    for (const char* id : {"layer.distribute_horizontal_spacing", "layer.distribute_vertical_spacing"}) {
        if (QAction* action = window_.registered_action(QLatin1String(id))) {
            // The menu takes the action itself, so its text and enabled state need no copying as
            // they do for the mirror buttons.
            menu->addAction(action);
        }
    }
    QAction* to_selection = window_.findChild<QAction*>(QStringLiteral("layerAlignToSelectionAction"));
    QAction* to_canvas = window_.findChild<QAction*>(QStringLiteral("layerAlignToCanvasAction"));
    // The separator goes in only if at least one of the two actions was found, so the menu doesn't
    // end in an empty section.
    if (to_selection != nullptr || to_canvas != nullptr) {
        menu->addSeparator();
        for (QAction* action : {to_selection, to_canvas}) {
            if (action != nullptr) {
                menu->addAction(action);
            }
        }
    }
    more->setMenu(menu);
    bind_tooltip(more, "Distribute spacing and choose what to align to");
    make_options_menu_button(more);
    build.add(more, move);
    build.separator(move);
}

// Sorts the controls into three lists: transform_session_ for the mode buttons, Apply and Cancel,
// transform_fields_ for the numeric part and warp_fields_ for the warp part. They are added
// without a tool list, unlike the Move options, so a new control must join one of these lists to
// be handled with its group.
void OptionsBar::build_transform_session_options() {
    const OptionsBarBuilder build = options_bar_builder(*this);

    for (const TransformTypeButton& row : kTransformTypeButtons) {
        QPushButton* button = make_session_button(build, row.session_button, row.icon, row.tooltip);
        button->setCheckable(true);
        build.add_unregistered(button);
        transform_session_.push_back(button);
        if (row.warp) {
            // Kept out of transform_type_buttons_, because its check mark follows whether a warp
            // is running and not a distort mode.
            warp_mode_button_ = button;
            connect(button, &QPushButton::clicked, this, [this] {
                CanvasWidget* canvas = this->canvas();
                if (canvas == nullptr) {
                    return;
                }
                // The button switches both ways: a running warp goes back to free transform, and a
                // running free transform becomes a warp. With neither, the canvas is left alone.
                if (canvas->warp_transform_active()) {
                    (void)canvas->switch_warp_to_free_transform();
                } else if (canvas->free_transform_active()) {
                    (void)canvas->begin_warp_transform();
                }
                refresh();
                sync_transform_type_buttons();
            });
        } else {
            // sync_transform_type_buttons reads this property to find which button belongs to the
            // canvas's current mode.
            button->setProperty("velmor.transformTypeMode", row.mode);
            transform_type_buttons_.push_back(button);
            connect(button, &QPushButton::clicked, this, [this, mode = row.mode] {
                CanvasWidget* canvas = this->canvas();
                // The canvas is asked instead of the button, whose check mark the click has
                // already flipped. With the canvas in mode 2, a click on the mode 2 button sends
                // 0, and a click on the mode 3 button sends 3.
                const bool same = canvas != nullptr && canvas->free_transform_active() &&
                                  static_cast<int>(canvas->free_transform_distort_mode()) == mode;
                // A second click on the checked mode returns to the plain transform.
                transform_active_layer_mode(window_, static_cast<TransformDistortMode>(same ? 0 : mode));
                // Sets the marks again from the canvas, which also undoes Qt's own flip when the
                // command changed nothing.
                sync_transform_type_buttons();
            });
        }
    }
    transform_session_.push_back(build.unregistered_separator());

    QLabel* pivot = build.transform_label("Pivot:", transform_fields_);
    pivot->setObjectName(QStringLiteral("freeTransformPivotLabel"));
    auto* reference = new QComboBox(&build.content);
    reference->setObjectName(QStringLiteral("freeTransformReferenceCombo"));
    reference->setMinimumWidth(ui_text_length(96));
    bind_tooltip(reference, "Reference point");
    build.add_unregistered(reference);
    transform_fields_.push_back(reference);
    // The items are added in this callback and nowhere else in this method, so the combo stays
    // empty until it has run.
    window_.register_retranslation([combo = QPointer<QComboBox>(reference)] {
        if (combo != nullptr) {
            retranslate_items(combo, kReferencePoints, 4);
        }
    });
    connect(reference, &QComboBox::currentIndexChanged, this, [this, reference](int index) {
        // The index is -1 while the combo is empty, and the flag is set while the canvas's values
        // are being filled in; neither is a pick by the user.
        if (syncing_transform_controls_ || index < 0 || canvas() == nullptr) {
            return;
        }
        canvas()->set_transform_reference_point(reference->itemData(index).toInt());
        // X and Y show the position of the reference point, so they have to be refilled once
        // another point is chosen.
        sync_transform_controls_from_canvas();
    });
    transform_fields_.push_back(build.unregistered_separator());

    const auto field_label = [&](const char* text) { build.transform_label(text, transform_fields_); };
    // Takes no argument, so Qt drops the signal's value. The numbers are read from all the fields
    // when it runs, and one handler serves X, Y and the angle.
    const auto apply_fields = [this] { apply_transform_controls_from_ui(); };
    field_label("X:");
    UnitSpinBox* x = add_transform_position_spin(build, transform_fields_, window_, "freeTransformXSpin", true,
                                                 "Reference X position");
    connect(x, &QDoubleSpinBox::valueChanged, this, apply_fields);
    field_label("Y:");
    UnitSpinBox* y = add_transform_position_spin(build, transform_fields_, window_, "freeTransformYSpin", false,
                                                 "Reference Y position");
    connect(y, &QDoubleSpinBox::valueChanged, this, apply_fields);
    transform_fields_.push_back(build.unregistered_separator());
    field_label("W:");
    UnitSpinBox* scale_x = add_transform_scale_spin(build, transform_fields_, window_, "freeTransformScaleXSpin", true,
                                                    "Horizontal scale");
    auto* link = new QPushButton(&build.content);
    link->setObjectName(QStringLiteral("freeTransformLinkScaleButton"));
    link->setIcon(simple_icon(QStringLiteral("link"), QColor(0xDC, 0xE2, 0xEB)));
    link->setCheckable(true);
    // Linked from the start, and set before `toggled` is connected, so that this doesn't count as
    // an edit.
    link->setChecked(true);
    link->setFixedWidth(28);
    bind_tooltip(link, "Link horizontal and vertical scale");
    build.add_unregistered(link);
    transform_fields_.push_back(link);
    field_label("H:");
    UnitSpinBox* scale_y =
        add_transform_scale_spin(build, transform_fields_, window_, "freeTransformScaleYSpin", false, "Vertical scale");
    // A unit picked in either scale field shows in both.
    link_field_unit_picks({scale_x, scale_y});
    // With the link on, either scale field carries the other along before the edit applies.
    const auto linked = [this, link, apply_fields](QDoubleSpinBox* other) {
        return [this, link, apply_fields, other](double value) {
            if (syncing_transform_controls_) {
                return;
            }
            // Linked fields take the same percentage; their ratio isn't kept. With W at 50 and H
            // at 80, entering 60 in W makes both 60.
            if (link->isChecked()) {
                // Without the blocker, the other field's handler would run too and the canvas
                // would get the same edit twice.
                const QSignalBlocker blocker(other);
                other->setValue(value);
            }
            apply_fields();
        };
    };
    connect(scale_x, &QDoubleSpinBox::valueChanged, this, linked(scale_y));
    connect(scale_y, &QDoubleSpinBox::valueChanged, this, linked(scale_x));
    // Switching the link on makes H follow W at once: 120 and 80 become 120 and 120. Switching it
    // off changes no value.
    connect(link, &QPushButton::toggled, this, [this, scale_x, scale_y, apply_fields](bool on) {
        if (!on || syncing_transform_controls_) {
            return;
        }
        {
            const QSignalBlocker blocker(scale_y);
            scale_y->setValue(scale_x->value());
        }
        apply_fields();
    });
    transform_fields_.push_back(build.unregistered_separator());
    field_label("Angle:");
    // The limit of 3600 degrees allows ten full turns either way.
    UnitSpinBox* rotation = add_transform_unit_spin(build, transform_fields_, SpinUnit::Degrees,
                                                    "freeTransformRotationSpin", 3600, "Rotation angle");
    connect(rotation, &QDoubleSpinBox::valueChanged, this, apply_fields);
    // The callback holds guarded pointers, so a field that has been deleted is skipped.
    window_.register_retranslation([fields = std::vector<QPointer<UnitSpinBox>>{x, y, scale_x, scale_y, rotation}] {
        for (const QPointer<UnitSpinBox>& field : fields) {
            if (field != nullptr) {
                field->refresh_suffix();
            }
        }
    });
    transform_fields_.push_back(build.unregistered_separator());

    auto* interpolation = new QComboBox(&build.content);
    interpolation->setObjectName(QStringLiteral("freeTransformInterpolationCombo"));
    interpolation->setMinimumWidth(ui_text_length(132));
    bind_tooltip(interpolation, "Interpolation");
    build.add_unregistered(interpolation);
    transform_fields_.push_back(interpolation);
    window_.register_retranslation([bar = QPointer<OptionsBar>(this), combo = QPointer<QComboBox>(interpolation)] {
        if (combo == nullptr || bar == nullptr) {
            return;
        }
        retranslate_items(combo, kInterpolations, 2);
        // The blocker inside retranslate_items ended with that call, so this second change of
        // index needs its own. The stored setting overrides whichever item was kept, and an
        // unknown one shows as Bicubic.
        const QSignalBlocker blocker(combo);
        const int index = combo->findData(bar->tool_settings().transform_interpolation);
        combo->setCurrentIndex(index >= 0 ? index : combo->findData(2));
    });
    connect(interpolation, &QComboBox::currentIndexChanged, this, [this, interpolation](int index) {
        if (syncing_transform_controls_ || index < 0) {
            return;
        }
        // The choice goes into the tool settings first, so it is kept even when there is no canvas
        // to receive it.
        settings_.transform_interpolation = interpolation->itemData(index).toInt();
        if (canvas() != nullptr) {
            canvas()->set_transform_interpolation(
                static_cast<TransformInterpolation>(settings_.transform_interpolation));
        }
        window_.schedule_save_tool_settings();
    });

    warp_fields_.push_back(build.unregistered_label("Warp:"));
    auto* style = new QComboBox(&build.content);
    style->setObjectName(QStringLiteral("warpStyleCombo"));
    style->setMinimumWidth(ui_text_length(110));
    bind_tooltip(style, "Warp style");
    build.add_unregistered(style);
    warp_fields_.push_back(style);
    window_.register_retranslation([combo = QPointer<QComboBox>(style)] {
        if (combo == nullptr) {
            return;
        }
        const QSignalBlocker blocker(combo);
        // The key is read before clear() and looked up again afterwards, as the items are built
        // anew in the new language.
        const QVariant current = combo->currentData();
        combo->clear();
        for (const WarpStyle& entry : kWarpStyles) {
            combo->addItem(window_text(entry.text), QLatin1String(entry.key));
        }
        combo->setCurrentIndex(std::max(0, combo->findData(current)));
    });
    warp_fields_.push_back(build.unregistered_label("Bend:"));
    auto* bend = new QDoubleSpinBox(&build.content);
    bend->setObjectName(QStringLiteral("warpBendSpin"));
    bend->setRange(-100, 100);
    bend->setDecimals(0);
    bend->setValue(50);
    bend->setSuffix(percent_suffix());
    bend->setKeyboardTracking(false);
    configure_toolbar_spinbox(bend, 74);
    bind_tooltip(bend, "Warp bend");
    build.add_unregistered(bend);
    warp_fields_.push_back(bend);
    auto* bend_slider = new QSlider(Qt::Horizontal, &build.content);
    bend_slider->setObjectName(QStringLiteral("warpBendSlider"));
    bend_slider->setRange(-100, 100);
    // Field and slider begin with the same value and range, and both are set before they are
    // connected, so no style is applied while building.
    bend_slider->setValue(50);
    bend_slider->setFixedWidth(110);
    bind_tooltip(bend_slider, "Warp bend: drag to watch the layer change");
    build.add_unregistered(bend_slider);
    warp_fields_.push_back(bend_slider);
    // Shared by the style combo and the bend field. It reads both controls when it runs, since the
    // canvas takes the style and the bend together.
    const auto apply_style = [this, style, bend] {
        if (syncing_transform_controls_ || canvas() == nullptr || style->currentIndex() < 0) {
            return;
        }
        canvas()->apply_warp_style_preset(style->currentData().toString(), bend->value());
    };
    connect(style, &QComboBox::currentIndexChanged, this, apply_style);
    connect(bend, &QDoubleSpinBox::valueChanged, bend_slider, [bend_slider, apply_style](double value) {
        {
            // The field leads and the slider follows silently. If the slider reported this change,
            // it would write its whole number back into the field it came from.
            const QSignalBlocker blocker(bend_slider);
            bend_slider->setValue(static_cast<int>(std::lround(value)));
        }
        apply_style();
    });
    // The slider only sets the field and leaves the rest to the field's handler. Dragging to 30
    // sets the field to 30, which applies the style once; a value the field already has emits
    // nothing.
    connect(bend_slider, &QSlider::valueChanged, bend, [bend](int value) { bend->setValue(value); });
    // One drag of the slider is one step inside the warp.
    connect(bend_slider, &QSlider::sliderPressed, this, [this] {
        if (canvas() != nullptr) {
            canvas()->begin_warp_style_drag();
        }
    });
    connect(bend_slider, &QSlider::sliderReleased, this, [this] {
        if (canvas() != nullptr) {
            canvas()->end_warp_style_drag();
        }
    });

    transform_session_.push_back(build.unregistered_separator());
    QPushButton* apply = make_session_button(build, "freeTransformApplyButton", "ok", "Apply transform");
    build.add_unregistered(apply);
    transform_session_.push_back(apply);
    QPushButton* cancel = make_session_button(build, "freeTransformCancelButton", "cancel", "Cancel transform");
    build.add_unregistered(cancel);
    transform_session_.push_back(cancel);
    connect(apply, &QPushButton::clicked, this, [this] {
        if (CanvasWidget* canvas = this->canvas()) {
            // Warp is tested first and anything else is treated as a free transform; Cancel below
            // follows the same order.
            if (canvas->warp_transform_active()) {
                canvas->finish_warp_transform();
            } else {
                canvas->commit_free_transform();
            }
            // Runs after the session has been closed, so the bar is refreshed from the state that
            // follows it.
            refresh();
        }
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (CanvasWidget* canvas = this->canvas()) {
            if (canvas->warp_transform_active()) {
                canvas->cancel_warp_transform();
            } else {
                canvas->cancel_free_transform();
            }
            refresh();
        }
    });
}

// Checks the button whose mode equals the canvas's. At most one can match, since the modes in the
// table differ. None is checked in the plain mode 0, as the warp row isn't in this list, nor when
// no transform is running.
void OptionsBar::sync_transform_type_buttons() {
    CanvasWidget* canvas = this->canvas();
    const bool running = canvas != nullptr && canvas->free_transform_active();
    const int mode = running ? static_cast<int>(canvas->free_transform_distort_mode()) : -1;
    for (QPushButton* button : transform_type_buttons_) {
        const QSignalBlocker blocker(button);
        button->setChecked(running && button->property("velmor.transformTypeMode").toInt() == mode);
    }
}

// Brings each session control in line with the canvas: first what is enabled, then the reference
// lengths, then the values. It also runs without a canvas or a state, and then just switches the
// controls off.
void OptionsBar::sync_transform_controls_from_canvas() {
    // A refill can lead back here, for instance through a handler that calls this method; the
    // outer pass then finishes the work alone.
    if (syncing_transform_controls_) {
        return;
    }
    // A plain flag, not a scope guard, so every path from here on must reach the reset at the end.
    // An early return added in between would leave the flag set and make the transform handlers
    // ignore all later edits.
    syncing_transform_controls_ = true;
    CanvasWidget* canvas = this->canvas();
    const std::optional<CanvasWidget::TransformControlsState> state =
        canvas != nullptr ? canvas->transform_controls_state() : std::nullopt;
    const bool warp = canvas != nullptr && canvas->warp_transform_active();
    // During a warp the numeric fields are switched off even if the canvas still reports a state
    // for them.
    const bool valid = state.has_value() && !warp;
    for (const char* name : {"freeTransformReferenceCombo", "freeTransformXSpin", "freeTransformYSpin",
                             "freeTransformScaleXSpin", "freeTransformScaleYSpin", "freeTransformLinkScaleButton",
                             "freeTransformRotationSpin", "freeTransformInterpolationCombo"}) {
        if (QWidget* widget = find_control(QLatin1String(name))) {
            widget->setEnabled(valid);
        }
    }
    // A state without an open session leaves the fields usable, since an edit in one can open the
    // session, but keeps Apply and Cancel off. `active` also implies that the canvas isn't null,
    // on which the next test relies.
    const bool active = warp || (valid && state->session_active);
    // Warp bends one whole layer: not several, a float or the selection outline.
    const bool warp_allowed =
        warp || (active && !canvas->free_transform_is_multi_target() && !canvas->free_transform_floats_selection() &&
                 !canvas->free_transform_targets_selection());
    for (const char* name : {"freeTransformApplyButton", "freeTransformCancelButton"}) {
        if (QWidget* widget = find_control(QLatin1String(name))) {
            widget->setEnabled(active);
        }
    }
    if (warp_mode_button_ != nullptr) {
        // The mark is set from the canvas here, and the button's signals stay quiet while it
        // changes.
        const QSignalBlocker blocker(warp_mode_button_);
        warp_mode_button_->setEnabled(active && warp_allowed);
        warp_mode_button_->setChecked(warp);
    }
    for (QPushButton* button : transform_type_buttons_) {
        button->setEnabled(active);
    }
    sync_transform_type_buttons();
    // 100 % of W and H stands for the untransformed size; a field shown in a length unit shows it anew.
    for (const auto& [name, length] : {std::pair{"freeTransformScaleXSpin", valid ? state->base_size.width() : 0.0},
                                       std::pair{"freeTransformScaleYSpin", valid ? state->base_size.height() : 0.0}}) {
        if (auto* spin = qobject_cast<UnitSpinBox*>(find_control(QLatin1String(name)))) {
            // Written before the display is refreshed and before the values go in below, because
            // the field's context provider reads this property to convert percent to a length.
            // Without a valid state it becomes 0.
            spin->setProperty(kPercentReferenceProperty, length);
            spin->refresh_display_metrics();
            spin->refresh_suffix();
        }
    }
    if (valid) {
        const auto set_spin = [this](const char* name, double value) {
            if (auto* spin = qobject_cast<QDoubleSpinBox*>(find_control(QLatin1String(name)))) {
                // Blocked so that filling five fields one after another doesn't send half-updated
                // sets of numbers to the canvas.
                const QSignalBlocker blocker(spin);
                spin->setValue(value);
            }
        };
        const auto set_combo = [this](const char* name, int data) {
            if (auto* combo = qobject_cast<QComboBox*>(find_control(QLatin1String(name)))) {
                const int index = combo->findData(data);
                // A value without an item leaves the combo as it was instead of clearing its
                // selection.
                if (index >= 0) {
                    const QSignalBlocker blocker(combo);
                    combo->setCurrentIndex(index);
                }
            }
        };
        set_combo("freeTransformReferenceCombo", state->reference_point);
        set_spin("freeTransformXSpin", state->reference_position.x());
        set_spin("freeTransformYSpin", state->reference_position.y());
        set_spin("freeTransformScaleXSpin", state->scale_percent.x());
        set_spin("freeTransformScaleYSpin", state->scale_percent.y());
        set_spin("freeTransformRotationSpin", state->angle);
        set_combo("freeTransformInterpolationCombo", static_cast<int>(state->interpolation));
    }
    if (warp) {
        auto* style = qobject_cast<QComboBox*>(find_control(QStringLiteral("warpStyleCombo")));
        auto* bend = qobject_cast<QDoubleSpinBox*>(find_control(QStringLiteral("warpBendSpin")));
        auto* slider = qobject_cast<QSlider*>(find_control(QStringLiteral("warpBendSlider")));
        if (style != nullptr && bend != nullptr) {
            const QSignalBlocker style_blocker(style);
            const QSignalBlocker bend_blocker(bend);
            const QString preset = canvas->warp_style_preset();
            const int index = style->findData(preset);
            // A preset the combo doesn't list leaves the shown style alone, while the bend below
            // is still updated.
            if (index >= 0) {
                style->setCurrentIndex(index);
            }
            // For a custom warp the field keeps the number it had, and the canvas's preset value
            // isn't shown.
            if (preset != QLatin1String("warpCustom")) {
                bend->setValue(canvas->warp_style_preset_value());
            }
            if (slider != nullptr) {
                const QSignalBlocker slider_blocker(slider);
                // Read back from the field instead of the canvas, so the slider shows the number
                // as the field rounded and limited it.
                slider->setValue(static_cast<int>(std::lround(bend->value())));
            }
        }
    }
    syncing_transform_controls_ = false;
}

// Sends the five numbers as one state, so an edit in one field arrives together with what the
// others show. The canvas's answer comes back through the sync, not from this method.
void OptionsBar::apply_transform_controls_from_ui() {
    CanvasWidget* canvas = this->canvas();
    // Breaks the circle in which a refill would change a field, the field would apply itself and
    // the canvas would ask for another refill.
    if (syncing_transform_controls_ || canvas == nullptr) {
        return;
    }
    // The fields are found by object name, so renaming one while building means renaming it here
    // and in the sync. value() gives the unit a field keeps, pixels, percent or degrees, whatever
    // unit it shows.
    const auto spin = [this](const char* name) {
        return qobject_cast<QDoubleSpinBox*>(find_control(QLatin1String(name)));
    };
    QDoubleSpinBox* x = spin("freeTransformXSpin");
    QDoubleSpinBox* y = spin("freeTransformYSpin");
    QDoubleSpinBox* w = spin("freeTransformScaleXSpin");
    QDoubleSpinBox* h = spin("freeTransformScaleYSpin");
    QDoubleSpinBox* angle = spin("freeTransformRotationSpin");
    // All or nothing: with one field missing there is no full state to send, and a made-up number
    // would move the layer.
    if (x == nullptr || y == nullptr || w == nullptr || h == nullptr || angle == nullptr) {
        return;
    }
    // The canvas's change notification refills the fields (and lays the bar out when a session opened).
    (void)canvas->set_transform_controls_state(QPointF(x->value(), y->value()), w->value(), h->value(), angle->value());
}

}  // namespace velmor::ui
