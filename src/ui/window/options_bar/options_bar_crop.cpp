// The Crop tool's options: the window's crop settings behind the bar's
// controls, their stored keys, and the rules that keep the controls, the
// active canvas's crop box and every canvas's overlay options in step.

#include "ui/window/options_bar/options_bar_crop.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSizeF>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QWidgetAction>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "core/model/document.h"
#include "ui/dialogs/color_dialog.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/dialogs/unit_spin_box.h"
#include "ui/shell/localization.h"
#include "ui/shell/simple_icons.h"
#include "ui/shell/themed_style.h"
#include "ui/shell/ui_text_size.h"
#include "ui/tools/options_bar_flow_layout.h"
#include "ui/window/crop_option_keys.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_p.h"

namespace velmor::ui {

namespace {

// Builds the option-bar controls of the crop and perspective crop tools and keeps them in step
// with one settings object. A user change goes from a control into settings_, then to the active
// canvas or to every canvas, and then to a tool-settings save. The other way, refresh() and the
// sync methods read settings_ and the canvas's crop session back into the controls through quiet
// setters or signal blockers, so showing a value does not count as a user edit. The crop box
// itself belongs to the canvas: the size fields, the preset row and the session buttons merely
// mirror it. build() and build_perspective() create the widgets, and many methods test for null
// pointers because they can be called before that.
constexpr char kObjectName[] = "cropToolOptions";
const ToolList kCrop{CanvasTool::Crop};

// One entry of the overlay list. The text is marked for translation and looked up when shown,
// while the key is what the settings store, so a saved choice does not depend on the interface
// language or on the entry's position.
struct OverlayItem {
    const char* text;
    const char* key;
};
// The position in this table is the overlay kind: it is the combo's index, the value kept in
// settings_.overlay_kind, and the number cast to CanvasWidget::CropOverlay. The order must
// therefore match that enum. Reordering also affects the two position constants below and the
// upper bound 6 in save().
constexpr std::array<OverlayItem, 7> kCropOverlayItems{{
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "No Overlay"), "none"},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Rule of Thirds"), "thirds"},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Grid"), "grid"},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Diagonal"), "diagonal"},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Triangle"), "triangle"},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Golden Ratio"), "goldenRatio"},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Golden Spiral"), "goldenSpiral"},
}};
// Table positions of the two guides that can be turned. sync_guide_entries_enabled() compares the
// current kind with them, so they have to move along with their rows in the table.
constexpr int kTriangle = 4;
constexpr int kGoldenSpiral = 6;

constexpr char kDragStatus[] =
    QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Drag along something that should be level or upright");

// The kind of a row, its ratio as the second datum.
// The preset combo's item data: the row kind, its value and a user preset's id.
constexpr int kKindRole = Qt::UserRole;
// Holds a QSizeF that is a ratio for the ratio rows and a size in pixels for the size rows. The
// row kind tells which one it is.
constexpr int kValueRole = Qt::UserRole + 1;
// Read by run_preset_command() to tell which saved preset to remove, because the label is just
// text for display.
constexpr int kUserIdRole = Qt::UserRole + 2;

// Gives "#rrggbb" without alpha. Nothing is lost for the shield colour set through
// apply_overlay_options(), which forces alpha to 255 and keeps the opacity as a number of its own.
[[nodiscard]] QString color_key(const QColor& color) { return color.name(QColor::HexRgb); }

// Apply or Cancel of a crop session: an icon button of the session's look.
QPushButton* session_button(const OptionsBarBuilder& build, const ToolList& tools, const char* icon, const char* name,
                            const char* tooltip) {
    auto* button = new QPushButton(&build.content);
    button->setObjectName(QLatin1String(name));
    button->setIcon(simple_icon(QLatin1String(icon)));
    button->setIconSize(QSize(20, 20));
    button->setFixedWidth(30);
    button->setProperty(kOptionsSessionButtonProperty, true);
    bind_tooltip(button, tooltip);
    build.add(button, tools);
    return button;
}

}  // namespace

// Looks the object up by the name its constructor sets, among the bar's direct children, and
// returns null if the bar has none. Changing the object's name or parent would break this lookup.
CropToolOptions* crop_tool_options_of(const OptionsBar& bar) {
    return bar.findChild<CropToolOptions*>(QLatin1String(kObjectName), Qt::FindDirectChildrenOnly);
}

// The bar becomes the QObject parent and so deletes this object, which is why bar_ can be a plain
// reference. The widgets are not created here but in build() and build_perspective().
CropToolOptions::CropToolOptions(OptionsBar& bar, MainWindow& window) : QObject(&bar), bar_(bar), window_(window) {
    setObjectName(QLatin1String(kObjectName));
}

CropToolOptions::~CropToolOptions() = default;

// The ratio the canvas should enforce, as opposed to the one remembered. In size style (1) it is
// 0, meaning no constraint, while settings_ keeps the numbers: with 16:9 stored, the canvas gets
// 0:0 in size style and 16:9 again once the style goes back to 0.
double CropToolOptions::effective_ratio_width() const noexcept {
    return settings_.style == 1 ? 0.0 : settings_.ratio_width;
}

double CropToolOptions::effective_ratio_height() const noexcept {
    return settings_.style == 1 ? 0.0 : settings_.ratio_height;
}

// The link counts just in size style, so a button left checked has no effect after switching to
// ratio style. The null test covers calls made before build() has created the button.
bool CropToolOptions::size_link_active() const {
    return settings_.style == 1 && link_button_ != nullptr && link_button_->isChecked();
}

// Ratio fields show in style 0 and size fields in style 1; a widget in neither list is visible in
// both. The answer changes with the style, which is why set_style_and_ratio() ends by refreshing
// the bar.
bool CropToolOptions::widget_visible(const QWidget* widget) const {
    if (std::find(ratio_widgets_.begin(), ratio_widgets_.end(), widget) != ratio_widgets_.end()) {
        return settings_.style == 0;
    }
    if (std::find(size_widgets_.begin(), size_widgets_.end(), widget) != size_widgets_.end()) {
        return settings_.style == 1;
    }
    return true;
}

// Creates the crop controls and wires them up. Initial values of the ratio fields, the overlay
// combo and the two delete checks are set before their signals are connected, so filling them in
// does not write to settings_ or start a save.
void CropToolOptions::build() {
    const OptionsBarBuilder build = options_bar_builder(bar_);

    build.label("Preset:", kCrop);
    auto* presets = new ElidingComboBox(&build.content);
    preset_combo_ = presets;
    presets->setObjectName(QStringLiteral("cropPresetCombo"));
    presets->setFixedWidth(ui_text_length(128));
    presets->setMaxVisibleItems(28);
    bind_tooltip(presets,
                 "Crop presets: Ratio and Size show their fields; a ratio or a pixel size fills them. A size "
                 "sets the crop box to that many pixels and does not resample");
    build.add(presets, kCrop);
    // activated fires for a choice made by the user, even when the same row is picked again, and
    // not for setCurrentIndex(). Selecting a row from code in sync_preset_combo() therefore cannot
    // apply that preset.
    connect(presets, &QComboBox::activated, this, [this](int index) { apply_preset_row(index); });
    build.separator(kCrop);

    const auto ratio_spin = [&build](const char* name, const char* tooltip) {
        auto* spin = new TrimmedDoubleSpinBox(&build.content);
        spin->setObjectName(QLatin1String(name));
        spin->setRange(0.0, 10000.0);
        spin->setDecimals(2);
        spin->setSingleStep(1.0);
        spin->setValue(0.0);
        // With keyboard tracking on, each keystroke that changes the value reaches
        // ratio_fields_changed(), so the crop box follows while typing. refresh() in turn leaves
        // both ratio fields alone while either has the focus.
        spin->setKeyboardTracking(true);
        configure_toolbar_spinbox(spin, 64);
        bind_tooltip(spin, tooltip);
        return spin;
    };
    ratio_width_spin_ = ratio_spin("cropRatioWidthSpin", "Aspect ratio width (0 = unconstrained)");
    build.add(ratio_width_spin_, kCrop);
    ratio_swap_button_ = build.swap_dimensions_button("cropRatioSwapButton");
    build.add(ratio_swap_button_, kCrop);
    ratio_height_spin_ = ratio_spin("cropRatioHeightSpin", "Aspect ratio height (0 = unconstrained)");
    build.add(ratio_height_spin_, kCrop);
    QPushButton* clear = build.push_button("Clear", "cropRatioClearButton", "Clear the aspect ratio constraint", kCrop);
    // widget_visible() looks widgets up in this list, so a control added to the ratio group must
    // be added here too or it would also show in size style.
    ratio_widgets_ = {ratio_width_spin_, ratio_swap_button_, ratio_height_spin_, clear};
    for (QDoubleSpinBox* spin : {ratio_width_spin_, ratio_height_spin_}) {
        // Both fields share one slot that reads the two values together, so it does not matter
        // which of them changed.
        connect(spin, &QDoubleSpinBox::valueChanged, this, [this] { ratio_fields_changed(); });
    }
    connect(ratio_swap_button_, &QToolButton::clicked, this, [this] { swap_ratio(); });
    // Uses the ordinary setValue(), so ratio_fields_changed() does the storing and the canvas
    // update. Clearing 16:9 passes through 0:9 before reaching 0:0, and a field that is already 0
    // emits nothing.
    connect(clear, &QPushButton::clicked, this, [this] {
        ratio_width_spin_->setValue(0.0);
        ratio_height_spin_->setValue(0.0);
    });

    const auto size_spin = [this, &build](const char* name, const char* tooltip, bool horizontal) {
        auto* spin = new UnitIntSpinBox(SpinUnit::Pixels, &build.content);
        spin->setObjectName(QLatin1String(name));
        spin->setRange(1, 30000);
        spin->setSingleStep(1);
        // Without keyboard tracking the value is reported when editing ends, not per keystroke.
        // Typing 1200 would otherwise resize the crop box to 1, 12 and 120 on the way.
        spin->setKeyboardTracking(false);
        spin->set_context_provider(window_.document_unit_context_provider(horizontal));
        configure_toolbar_spinbox(spin, 78);
        bind_tooltip(spin, tooltip);
        return spin;
    };
    QLabel* width_label = build.label("Width:", kCrop);
    width_spin_ = size_spin("cropWidthSpin", "Width of the crop box", true);
    build.add(width_spin_, kCrop);
    size_swap_button_ = build.swap_dimensions_button("cropSizeSwapButton");
    build.add(size_swap_button_, kCrop);
    QLabel* height_label = build.label("Height:", kCrop);
    height_label->setStyleSheet(QStringLiteral("QLabel { padding-left: 0; }"));
    height_spin_ = size_spin("cropHeightSpin", "Height of the crop box", false);
    build.add(height_spin_, kCrop);
    link_button_ = new QPushButton(&build.content);
    link_button_->setObjectName(QStringLiteral("cropLinkSizeButton"));
    link_button_->setCheckable(true);
    link_button_->setIcon(simple_icon(QStringLiteral("link"), QColor(0xDC, 0xE2, 0xEB)));
    link_button_->setFixedWidth(28);
    bind_tooltip(link_button_, "Keep the crop box's width and height in proportion");
    build.add(link_button_, kCrop);
    // The labels are listed as well, so that they disappear together with their fields in ratio
    // style.
    size_widgets_ = {width_label, width_spin_, size_swap_button_, height_label, height_spin_, link_button_};
    connect(width_spin_, &QSpinBox::valueChanged, this, [this](int value) { handle_size_value_changed(true, value); });
    connect(height_spin_, &QSpinBox::valueChanged, this,
            [this](int value) { handle_size_value_changed(false, value); });
    connect(size_swap_button_, &QToolButton::clicked, this, [this] { swap_size(); });
    connect(link_button_, &QPushButton::toggled, this, [this] {
        if (CanvasWidget* canvas = window_.active_canvas()) {
            // Passes size_link_active() rather than the raw button state, so the canvas is not
            // told to keep proportions in ratio style.
            canvas->set_crop_keep_proportions(size_link_active());
        }
    });
    build.separator(kCrop);

    straighten_button_ = new QPushButton(window_text("Straighten"), &build.content);
    straighten_button_->setObjectName(QStringLiteral("cropStraightenButton"));
    straighten_button_->setCheckable(true);
    straighten_button_->setIcon(simple_icon(QStringLiteral("crop-straighten")));
    straighten_button_->setIconSize(QSize(16, 16));
    bind_widget_text(straighten_button_, "Straighten");
    bind_tooltip(straighten_button_,
                 "Straighten: drag along something that should be level or upright, and the crop "
                 "box turns to match (or hold Ctrl and drag)");
    build.add(straighten_button_, kCrop);
    // Reacts to clicked, not toggled, because refresh() also sets this button from the canvas. The
    // canvas holds the real armed state, and the queued refresh lets refresh() read it back: with
    // no active canvas the button drops back to unchecked.
    connect(straighten_button_, &QPushButton::clicked, this, [this](bool checked) {
        if (CanvasWidget* canvas = window_.active_canvas()) {
            canvas->set_crop_straighten_armed(checked);
        }
        bar_.queue_refresh();
    });

    overlay_combo_ = new QComboBox(&build.content);
    overlay_combo_->setObjectName(QStringLiteral("cropOverlayCombo"));
    overlay_combo_->setFixedWidth(ui_text_length(112));
    for (const OverlayItem& item : kCropOverlayItems) {
        overlay_combo_->addItem(window_text(item.text), QLatin1String(item.key));
    }
    overlay_combo_->setCurrentIndex(settings_.overlay_kind);
    build.add(overlay_combo_, kCrop);
    connect(overlay_combo_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // A combo reports -1 when it has no current item. That value must not reach
        // settings_.overlay_kind, which is used as a table position and cast to the canvas's enum.
        if (index < 0) {
            return;
        }
        settings_.overlay_kind = index;
        apply_guide_options();
        window_.schedule_save_tool_settings();
    });
    build.separator(kCrop);

    // One helper serves both checks; the member pointer says which flag of settings_ a check
    // writes. The order of the calls matters, because load() takes delete_checks_[0] as the pixels
    // check and delete_checks_[1] as the layers check.
    const auto delete_check = [this, &build](const char* text, const char* name, const char* tooltip, bool checked,
                                             bool CropToolSettings::*field) {
        CheckGlyphBox* check = build.check(text, name, checked);
        delete_checks_.push_back(check);
        bind_tooltip(check, tooltip);
        build.add(check, kCrop);
        // The member pointer is captured by value because the slot runs long after this helper and
        // its parameters are gone.
        connect(check, &QCheckBox::toggled, this, [this, field](bool on) {
            settings_.*field = on;
            window_.save_tool_settings();
        });
    };
    delete_check("Delete Cropped Pixels", "cropDeletePixelsCheck",
                 "Crop every layer to the new canvas; off, layers keep their pixels beyond it", settings_.delete_pixels,
                 &CropToolSettings::delete_pixels);
    delete_check("Delete Off-Canvas Layers", "cropDeleteLayersCheck",
                 "Delete layers that end up fully outside the crop box", settings_.delete_layers,
                 &CropToolSettings::delete_layers);
    build.separator(kCrop);

    // The gear menu: the guide entries, then the cropped area, shield and move-image switches.
    auto* options = new QToolButton(&build.content);
    options->setObjectName(QStringLiteral("cropOptionsButton"));
    make_options_menu_button(options);
    bind_tooltip(options, "Crop options: overlay, cropped area and crop shield");
    auto* menu = new QMenu(options);
    menu->setObjectName(QStringLiteral("cropOptionsMenu"));
    options->setMenu(menu);
    menu_ = menu;
    // The option keys' hints follow the shortcuts the user assigned.
    connect(menu, &QMenu::aboutToShow, this, [this] { refresh_crop_key_hints(window_, true); });
    build.add(options, kCrop);
    const auto entry = [this, menu](const char* text, const char* name, bool checkable) {
        QAction* action = menu->addAction(window_text(text));
        action->setObjectName(QLatin1String(name));
        bind_action_text(action, text);
        action->setCheckable(checkable);
        return action;
    };
    next_action_ = entry("Next Overlay", "cropOverlayNextAction", false);
    connect(next_action_, &QAction::triggered, this, [this] { next_overlay(); });
    turn_action_ = entry("Turn Overlay", "cropOverlayTurnAction", false);
    connect(turn_action_, &QAction::triggered, this, [this] {
        // Quarter steps that wrap around: 0, 1, 2, 3 and back to 0. load() limits the stored value
        // to the same range.
        settings_.overlay_turn = (settings_.overlay_turn + 1) % 4;
        apply_guide_options();
        window_.schedule_save_tool_settings();
    });
    menu->addSeparator();
    show_always_action_ = entry("Always Show Overlay", "cropOverlayShowAlwaysAction", true);
    show_while_dragging_action_ = entry("Show Overlay Only While Dragging", "cropOverlayShowWhileDraggingAction", true);
    // The group's triggered signal comes from a user's choice and not from setChecked(), so
    // apply_guide_options() can set the check marks without running this slot again.
    auto* show_modes = new QActionGroup(menu);
    show_modes->setExclusive(true);
    show_modes->addAction(show_always_action_);
    show_modes->addAction(show_while_dragging_action_);
    connect(show_modes, &QActionGroup::triggered, this, [this](QAction* action) {
        settings_.overlay_while_dragging = action == show_while_dragging_action_;
        apply_guide_options();
        window_.schedule_save_tool_settings();
    });
    menu->addSeparator();
    cropped_area_action_ = entry("Show Cropped Area", "cropShowCroppedAreaAction", true);
    // The switches of this menu change a copy of the options and hand it to
    // apply_overlay_options(), which is the place that corrects the values, stores them and
    // informs the canvases. They should not write to settings_.overlay_options directly.
    connect(cropped_area_action_, &QAction::toggled, this, [this](bool on) {
        CropOverlayOptions changed = settings_.overlay_options;
        changed.show_cropped_area = on;
        apply_overlay_options(changed);
    });
    menu->addSeparator();
    shield_action_ = entry("Enable Crop Shield", "cropShieldAction", true);
    connect(shield_action_, &QAction::toggled, this, [this](bool on) {
        CropOverlayOptions changed = settings_.overlay_options;
        changed.shield_enabled = on;
        apply_overlay_options(changed);
    });
    auto* row = new QWidget(menu);
    row->setObjectName(QStringLiteral("cropShieldRow"));
    auto* row_layout = new QHBoxLayout(row);
    row_layout->setContentsMargins(24, 2, 10, 4);
    row_layout->setSpacing(6);
    auto* color_label = new QLabel(window_text("Color:"), row);
    bind_widget_text(color_label, "Color:");
    row_layout->addWidget(color_label);
    shield_color_button_ = new QPushButton(row);
    shield_color_button_->setObjectName(QStringLiteral("cropShieldColorButton"));
    shield_color_button_->setFixedSize(36, 20);
    bind_tooltip(shield_color_button_, "Color of the crop shield");
    row_layout->addWidget(shield_color_button_);
    row_layout->addSpacing(8);
    auto* opacity_label = new QLabel(window_text("Opacity:"), row);
    bind_widget_text(opacity_label, "Opacity:");
    row_layout->addWidget(opacity_label);
    shield_opacity_spin_ = new QSpinBox(row);
    shield_opacity_spin_->setObjectName(QStringLiteral("cropShieldOpacitySpin"));
    shield_opacity_spin_->setRange(0, 100);
    shield_opacity_spin_->setSuffix(percent_suffix());
    configure_dialog_spinbox(shield_opacity_spin_, 64);
    bind_tooltip(shield_opacity_spin_, "Opacity of the crop shield");
    row_layout->addWidget(shield_opacity_spin_);
    // A widget action lets the colour button and the opacity field sit inside the menu as a row;
    // the action takes ownership of the row widget.
    auto* row_action = new QWidgetAction(menu);
    row_action->setDefaultWidget(row);
    menu->addAction(row_action);
    connect(shield_opacity_spin_, &QSpinBox::valueChanged, this, [this](int value) {
        CropOverlayOptions changed = settings_.overlay_options;
        changed.shield_opacity = value;
        apply_overlay_options(changed);
    });
    // The menu has to close first, since a popup would stay open above the window. The timer has
    // this object as its context, so the call is dropped if the object is destroyed before it
    // runs.
    connect(shield_color_button_, &QPushButton::clicked, this, [this] {
        if (menu_ != nullptr) {
            menu_->close();
        }
        // After the menu has gone, so the colour dialog is not stacked under it.
        QTimer::singleShot(0, this, [this] { choose_shield_color(); });
    });
    menu->addSeparator();
    move_image_action_ = entry("Move Image Under Crop Box", "cropMoveImageAction", true);
    // Listens to toggled so that the menu entry and the hotkey command below take the same path:
    // the command calls toggle(), which emits toggled but not triggered.
    connect(move_image_action_, &QAction::toggled, this, [this](bool on) {
        CropOverlayOptions changed = settings_.overlay_options;
        changed.move_image_under_box = on;
        apply_overlay_options(changed);
        window_.statusBar()->showMessage(on ? window_text("Crop: the image moves under the crop box")
                                            : window_text("Crop: the crop box moves over the image"));
    });
    // A separate action on the window, so that a shortcut works while the menu is closed. It is
    // registered with an empty key sequence, hence without a default shortcut. It has no checked
    // state of its own and simply flips the menu entry, which stays the one place showing the
    // state.
    auto* move_command = new QAction(window_text("Move Image Under Crop Box"), &window_);
    move_command->setObjectName(QStringLiteral("cropMoveImageCommand"));
    bind_action_text(move_command, "Move Image Under Crop Box");
    window_.addAction(move_command);
    window_.register_hotkey(move_command, QStringLiteral("crop.move_image_under_box"), QKeySequence(),
                            QStringLiteral("tools"));
    connect(move_command, &QAction::triggered, move_image_action_, &QAction::toggle);
    build.separator(kCrop);

    apply_button_ = session_button(build, kCrop, "ok", "cropApplyButton", "Apply crop (Enter)");
    cancel_button_ =
        session_button(build, kCrop, "cancel", "cropCancelButton", "Reset the crop box to the canvas (Esc)");
    connect(apply_button_, &QPushButton::clicked, this, [this] {
        if (CanvasWidget* canvas = window_.active_canvas()) {
            canvas->commit_crop_session();
        }
    });
    connect(cancel_button_, &QPushButton::clicked, this, [this] {
        if (CanvasWidget* canvas = window_.active_canvas()) {
            canvas->reset_crop_session_to_canvas();
        }
    });

    // The preset rows and the overlay items follow the interface language.
    window_.register_retranslation([this, guard = QPointer<CropToolOptions>(this)] {
        // The window keeps this callback and may run it after this object is gone. The guard must
        // be tested before any member is touched, because the captured this pointer would then
        // dangle.
        if (guard == nullptr || preset_combo_ == nullptr) {
            return;
        }
        // The preset labels are produced while the rows are built, so a language change needs the
        // whole list built again. The overlay items can stay and just get new texts, which leaves
        // their keys and the current index as they are.
        rebuild_preset_combo();
        if (overlay_combo_ != nullptr && overlay_combo_->count() == static_cast<int>(kCropOverlayItems.size())) {
            const QSignalBlocker blocker(overlay_combo_);
            for (int item = 0; item < overlay_combo_->count(); ++item) {
                overlay_combo_->setItemText(item, window_text(kCropOverlayItems[static_cast<std::size_t>(item)].text));
            }
        }
        refresh_crop_key_hints(window_, false);
    });
    // The menu switches, the shield colour and the opacity were created without their values, so
    // settings_ is shown in them here. The quiet setters are needed because the signals are
    // already connected.
    sync_overlay_controls();
    apply_guide_options();
    refresh_crop_key_hints(window_, false);
}

// Creates the perspective crop controls. Width, height and resolution live in their fields alone,
// to be read through the perspective_ getters when needed; they are neither in settings_ nor
// stored. The grid switch is the one perspective value that load() and save() handle.
void CropToolOptions::build_perspective() {
    const OptionsBarBuilder build = options_bar_builder(bar_);
    const ToolList perspective{CanvasTool::PerspectiveCrop};

    // 0 means not given and shows blank.
    const auto size_spin = [this, &build, &perspective](const char* name, const char* tooltip, bool horizontal) {
        auto* spin = new UnitIntSpinBox(SpinUnit::Pixels, &build.content);
        spin->setObjectName(QLatin1String(name));
        // The minimum has to stay 0: Qt shows the special value text exactly when a spin box is at
        // its minimum, and that is how "not given" appears as blank. The text is a single space
        // because Qt treats an empty one as no special text.
        spin->setRange(0, 300000);
        spin->setSingleStep(1);
        spin->setSpecialValueText(QStringLiteral(" "));
        spin->setKeyboardTracking(false);
        spin->set_context_provider(window_.document_unit_context_provider(horizontal));
        configure_toolbar_spinbox(spin, 78);
        bind_tooltip(spin, tooltip);
        build.add(spin, perspective);
        return spin;
    };
    build.label("W:", perspective);
    perspective_width_spin_ =
        size_spin("perspectiveCropWidthSpin", "Width of the result; blank uses the spacing of the corners", true);
    QToolButton* swap = build.swap_dimensions_button("perspectiveCropSwapButton");
    build.add(swap, perspective);
    QLabel* height_label = build.label("H:", perspective);
    height_label->setStyleSheet(QStringLiteral("QLabel { padding-left: 0; }"));
    perspective_height_spin_ =
        size_spin("perspectiveCropHeightSpin", "Height of the result; blank uses the spacing of the corners", false);
    connect(swap, &QToolButton::clicked, this, [this] {
        // The width is kept aside before it is overwritten. With 800 and 600, the width field
        // becomes 600 first and the height field then gets the saved 800. A blank side swaps the
        // same way, as 0.
        const int width = perspective_width_spin_->value();
        perspective_width_spin_->setValue(perspective_height_spin_->value());
        perspective_height_spin_->setValue(width);
    });
    build.separator(perspective);

    build.label("Resolution:", perspective);
    perspective_resolution_spin_ = new TrimmedDoubleSpinBox(&build.content);
    perspective_resolution_spin_->setObjectName(QStringLiteral("perspectiveCropResolutionSpin"));
    perspective_resolution_spin_->setRange(0.0, 10000.0);
    perspective_resolution_spin_->setDecimals(2);
    perspective_resolution_spin_->setSingleStep(1.0);
    perspective_resolution_spin_->setSpecialValueText(QStringLiteral(" "));
    perspective_resolution_spin_->setKeyboardTracking(false);
    configure_toolbar_spinbox(perspective_resolution_spin_, 64);
    bind_tooltip(perspective_resolution_spin_,
                 "Resolution of the result in pixels per inch; blank keeps the document's");
    build.add(perspective_resolution_spin_, perspective);
    build.separator(perspective);

    QPushButton* front = build.push_button("Front Image", "perspectiveCropFrontImageButton",
                                           "Fill in the width, height and resolution of this document", perspective);
    connect(front, &QPushButton::clicked, this, [this] {
        if (!window_.has_active_document()) {
            return;
        }
        const Document& document = window_.document();
        // Just the horizontal resolution is used, since there is one field for both directions.
        const double ppi = document.print_settings().horizontal_resolution;
        perspective_width_spin_->setValue(document.width());
        perspective_height_spin_->setValue(document.height());
        // A resolution that is infinite, not a number, zero or negative becomes 0, which shows as
        // blank and counts as not given.
        perspective_resolution_spin_->setValue(std::isfinite(ppi) && ppi > 0.0 ? ppi : 0.0);
    });
    QPushButton* clear =
        build.push_button("Clear", "perspectiveCropClearButton", "Clear the width, height and resolution", perspective);
    connect(clear, &QPushButton::clicked, this, [this] {
        perspective_width_spin_->setValue(0);
        perspective_height_spin_->setValue(0);
        perspective_resolution_spin_->setValue(0.0);
    });
    build.separator(perspective);

    perspective_turn_button_ = new QToolButton(&build.content);
    perspective_turn_button_->setObjectName(QStringLiteral("perspectiveCropTurnButton"));
    perspective_turn_button_->setIcon(simple_icon(QStringLiteral("rotate")));
    perspective_turn_button_->setIconSize(QSize(18, 18));
    perspective_turn_button_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    perspective_turn_button_->setAutoRaise(true);
    // Clicking the button leaves the keyboard focus where it was.
    perspective_turn_button_->setFocusPolicy(Qt::NoFocus);
    perspective_turn_button_->setProperty(kOptionsBarButtonProperty, true);
    bind_tooltip(perspective_turn_button_, "Turn the result a quarter turn: the top marker moves to the next side");
    build.add(perspective_turn_button_, perspective);
    build.separator(perspective);

    CheckGlyphBox* grid = build.check("Show Grid", "perspectiveCropShowGridCheck", perspective_show_grid_);
    perspective_grid_check_ = grid;
    bind_tooltip(grid, "Draw a grid inside the corners to line them up with the area");
    build.add(grid, perspective);
    connect(grid, &QCheckBox::toggled, this, [this](bool on) {
        perspective_show_grid_ = on;
        // The grid is one setting for the whole window, so every canvas found under it is updated,
        // not just the active one. apply_to_canvas() passes the same flag to a single canvas.
        for (CanvasWidget* canvas : window_.findChildren<CanvasWidget*>()) {
            canvas->set_perspective_crop_show_grid(on);
        }
        window_.save_tool_settings();
    });
    build.separator(perspective);
    perspective_apply_button_ =
        session_button(build, perspective, "ok", "perspectiveCropApplyButton", "Apply perspective crop (Enter)");
    perspective_cancel_button_ =
        session_button(build, perspective, "cancel", "perspectiveCropCancelButton", "Clear the corners (Esc)");
    connect(perspective_turn_button_, &QToolButton::clicked, this, [this] {
        if (CanvasWidget* canvas = window_.active_canvas()) {
            canvas->turn_perspective_crop_top();
        }
    });
    connect(perspective_apply_button_, &QPushButton::clicked, this, [this] {
        if (CanvasWidget* canvas = window_.active_canvas()) {
            canvas->commit_perspective_crop_session();
        }
    });
    connect(perspective_cancel_button_, &QPushButton::clicked, this, [this] {
        if (CanvasWidget* canvas = window_.active_canvas()) {
            canvas->cancel_perspective_crop_session();
        }
    });
}

// The three getters return 0 both for a blank field and before the fields exist, so a caller has
// one value to test for "not given".
int CropToolOptions::perspective_width() const {
    return perspective_width_spin_ != nullptr ? perspective_width_spin_->value() : 0;
}

int CropToolOptions::perspective_height() const {
    return perspective_height_spin_ != nullptr ? perspective_height_spin_->value() : 0;
}

double CropToolOptions::perspective_resolution() const {
    return perspective_resolution_spin_ != nullptr ? perspective_resolution_spin_->value() : 0.0;
}

// Takes over the ratio from the fields. settings_ must be written first, because the effective
// ratio and the preset row are both computed from it. In size style the typed numbers are still
// stored, but the canvas gets 0:0.
void CropToolOptions::ratio_fields_changed() {
    if (ratio_width_spin_ == nullptr || ratio_height_spin_ == nullptr) {
        return;
    }
    settings_.ratio_width = ratio_width_spin_->value();
    settings_.ratio_height = ratio_height_spin_->value();
    if (CanvasWidget* canvas = window_.active_canvas()) {
        canvas->set_crop_ratio(effective_ratio_width(), effective_ratio_height());
    }
    sync_preset_combo();
    // With 0:0 there is nothing to swap. One nonzero side is enough, since 16:0 can become 0:16.
    ratio_swap_button_->setEnabled(settings_.ratio_width > 0.0 || settings_.ratio_height > 0.0);
    window_.schedule_save_tool_settings();
}

// Exchanges the two ratio numbers in the fields, in settings_ and on the canvas. It bypasses
// ratio_fields_changed() on purpose: setting 16:9 to 9:16 one field at a time would send the
// canvas 9:9 in between.
void CropToolOptions::swap_ratio() {
    const double width = ratio_width_spin_->value();
    const double height = ratio_height_spin_->value();
    if (width == height) {
        return;
    }
    set_double_quietly(ratio_width_spin_, height);
    set_double_quietly(ratio_height_spin_, width);
    settings_.ratio_width = height;
    settings_.ratio_height = width;
    if (CanvasWidget* canvas = window_.active_canvas()) {
        // The canvas gets no numbers here and exchanges its own. That relies on it already holding
        // the same ratio as settings_, which ratio_fields_changed() and apply_to_canvas() see to
        // in ratio style.
        canvas->swap_crop_ratio();
    }
    sync_preset_combo();
    window_.schedule_save_tool_settings();
}

// Works from the canvas's crop box and not from the fields, so it does nothing without a box or
// with an empty one. A box of 800 by 600 becomes 600 by 800, and the fields pick up the new size
// in refresh().
void CropToolOptions::swap_size() {
    CanvasWidget* canvas = window_.active_canvas();
    const std::optional<QRect> box = canvas != nullptr ? canvas->crop_session_rect() : std::nullopt;
    // An empty QRect has its right edge before its left or its bottom before its top. Passing this
    // test also proves that canvas is not null, because a null canvas gives no box.
    if (!box.has_value() || box->right() < box->left() || box->bottom() < box->top()) {
        return;
    }
    canvas->set_crop_session_size(QSize(box->height(), box->width()));
}

// Resizes the crop box after an edit of one size field; the flag says whether it was the width. At
// this point the canvas still has the old box, and the linked side is computed from that.
// refresh() writes the fields quietly, so the new size does not lead back here.
void CropToolOptions::handle_size_value_changed(bool width, int value) {
    CanvasWidget* canvas = window_.active_canvas();
    const std::optional<QRect> box = canvas != nullptr ? canvas->crop_session_rect() : std::nullopt;
    if (value <= 0 || !box.has_value() || box->right() < box->left() || box->bottom() < box->top()) {
        return;
    }
    const int old_edited = width ? box->width() : box->height();
    int other = width ? box->height() : box->width();
    // With the link on, the other side grows by the same factor. For a box of 800 by 600 and a new
    // width of 1000, it becomes 600 * 1000 / 800 = 750; with the link off it stays 600. The lower
    // bound of 1 matters for thin boxes: 1000 by 2 narrowed to 100 gives 0.2, which would round to
    // 0.
    if (link_button_ != nullptr && link_button_->isChecked() && old_edited > 0) {
        // std::lround rounds half away from zero.
        other = std::max(1, static_cast<int>(std::lround(static_cast<double>(other) * value / old_edited)));
    }
    canvas->set_crop_session_size(width ? QSize(value, other) : QSize(other, value));
}

// Fills the combo again from crop_preset_rows() and then selects the row that fits the current
// state. Signals are blocked meanwhile because clearing and adding items change the current index.
// Needed after a preset is saved or deleted and after a language change.
void CropToolOptions::rebuild_preset_combo() {
    if (preset_combo_ == nullptr) {
        return;
    }
    {
        const QSignalBlocker blocker(preset_combo_);
        preset_combo_->clear();
        for (const CropPresetRow& row : crop_preset_rows()) {
            if (row.separator_before) {
                // A separator takes up an item of its own but gets no row kind. That is how
                // apply_preset_row() and sync_preset_combo() recognise and skip it.
                preset_combo_->insertSeparator(preset_combo_->count());
            }
            preset_combo_->addItem(row.label);
            // Taken after the insertions, so the data goes to the row just added and not to a
            // separator before it.
            const int item = preset_combo_->count() - 1;
            preset_combo_->setItemData(item, row.kind, kKindRole);
            preset_combo_->setItemData(item, row.value, kValueRole);
            preset_combo_->setItemData(item, row.user_id, kUserIdRole);
        }
    }
    sync_preset_combo();
}

// The common path for applying a preset: sets the style and the ratio, then updates the canvas and
// the bar. The style is written first because the effective ratio depends on it. The quiet setters
// do not trigger ratio_fields_changed(), so it is called by hand; it reads the numbers back from
// the fields, with their two decimals.
void CropToolOptions::set_style_and_ratio(int style, double width, double height) {
    settings_.style = style > 0 ? 1 : 0;
    set_double_quietly(ratio_width_spin_, std::clamp(width, 0.0, 10000.0));
    set_double_quietly(ratio_height_spin_, std::clamp(height, 0.0, 10000.0));
    ratio_fields_changed();
    if (CanvasWidget* canvas = window_.active_canvas()) {
        canvas->set_crop_ratio(effective_ratio_width(), effective_ratio_height());
        // The link state depends on the style as well, and ratio_fields_changed() does not pass it
        // on.
        canvas->set_crop_keep_proportions(size_link_active());
    }
    window_.schedule_save_tool_settings();
    // Switching the style changes which widgets widget_visible() lets through, so the bar has to
    // be refreshed.
    refresh_options_bar(window_);
}

// Carries out a row the user picked. The size rows keep the remembered ratio, so going back to
// ratio style can use it again. If a row cannot be applied, such as the original ratio without a
// document, the final sync returns the combo to the row that fits the state.
void CropToolOptions::apply_preset_row(int index) {
    if (preset_combo_ == nullptr || index < 0 || index >= preset_combo_->count()) {
        return;
    }
    const QVariant kind_data = preset_combo_->itemData(index, kKindRole);
    if (!kind_data.isValid()) {
        return;
    }
    const QSizeF value = preset_combo_->itemData(index, kValueRole).toSizeF();
    switch (kind_data.toInt()) {
        case ratio_row:
            // The plain ratio row means ratio style without a constraint, so it also clears
            // numbers left by an earlier preset.
            set_style_and_ratio(0, 0.0, 0.0);
            break;
        case size_row:
            set_style_and_ratio(1, settings_.ratio_width, settings_.ratio_height);
            break;
        case original_ratio_row:
            if (window_.has_active_document()) {
                const QSizeF ratio =
                    crop_original_ratio(QSize(window_.document().width(), window_.document().height()));
                if (ratio.width() > 0.0 && ratio.height() > 0.0) {
                    set_style_and_ratio(0, ratio.width(), ratio.height());
                }
            }
            break;
        case builtin_ratio_row:
        case user_ratio_row:
            set_style_and_ratio(0, value.width(), value.height());
            break;
        case template_size_row:
        case user_size_row:
            // The style has to change before the size is set: this gives the canvas a ratio of
            // 0:0, so an earlier constraint such as 16:9 is no longer in force when a size of
            // another shape arrives.
            set_style_and_ratio(1, settings_.ratio_width, settings_.ratio_height);
            if (CanvasWidget* canvas = window_.active_canvas()) {
                canvas->set_crop_session_size(
                    QSize(static_cast<int>(std::lround(value.width())), static_cast<int>(std::lround(value.height()))));
            }
            break;
        case save_preset_row:
        case delete_preset_row: {
            // Save and delete are commands placed among the presets, not states to stay selected.
            // They run from the event loop after this slot has returned, so the modal name dialog
            // does not open inside the combo's own signal. By then the sync below has moved the
            // selection off the command row where a row fits.
            const bool save = kind_data.toInt() == save_preset_row;
            QTimer::singleShot(0, this, [this, save] { run_preset_command(save); });
            break;
        }
        default:
            break;
    }
    sync_preset_combo();
}

// Saves the current ratio or box size as a user preset, or deletes the selected one. It runs
// deferred, so the state may have changed since the click; the combo is synced again and the
// conditions are tested here, not just through the disabled rows.
void CropToolOptions::run_preset_command(bool save) {
    if (preset_combo_ == nullptr) {
        return;
    }
    sync_preset_combo();
    const int current_kind = preset_combo_->currentData(kKindRole).toInt();
    const bool user_selected = current_kind == user_ratio_row || current_kind == user_size_row;
    if (!save) {
        if (!user_selected) {
            return;
        }
        // The name is read before the removal because rebuilding the list changes the current
        // text, and the status message still needs it.
        const QString label = preset_combo_->currentText();
        if (remove_crop_user_preset(preset_combo_->currentData(kUserIdRole).toString())) {
            rebuild_preset_combo();
            window_.statusBar()->showMessage(window_text("Crop preset deleted: %1").arg(label));
        }
        return;
    }
    const bool size = settings_.style == 1;
    QSizeF value(settings_.ratio_width, settings_.ratio_height);
    if (size) {
        const CanvasWidget* canvas = window_.active_canvas();
        const std::optional<QRect> box = canvas != nullptr ? canvas->crop_session_rect() : std::nullopt;
        if (!box) {
            return;
        }
        // QRect edges are inclusive, hence the added 1: a box from 10 to 109 is 100 pixels wide.
        value = QSizeF(box->right() - box->left() + 1, box->bottom() - box->top() + 1);
    }
    // Both sides must be positive, so a half-filled ratio such as 16:0 cannot be saved. The
    // negated form also rejects values that are not a number. A state that already matches a user
    // preset is not saved a second time.
    if (!(value.width() > 0.0 && value.height() > 0.0) || user_selected) {
        return;
    }
    QInputDialog dialog(&window_);
    dialog.setObjectName(QStringLiteral("cropSavePresetDialog"));
    dialog.setWindowTitle(window_text("Save Crop Preset"));
    dialog.setLabelText(window_text("Preset name:"));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextValue(
        without_direction_isolates(size ? crop_size_preset_name(value.toSize()) : crop_ratio_preset_name(value)));
    if (exec_dialog(dialog) != QDialog::Accepted) {
        return;
    }
    // simplified() trims the name and reduces runs of spaces to one. A name made up of spaces ends
    // up empty and is not saved.
    const QString name = without_direction_isolates(dialog.textValue()).simplified();
    if (name.isEmpty()) {
        return;
    }
    // The value was taken before the dialog opened, so the preset holds the ratio or size the
    // suggested name was made from.
    add_crop_user_preset(name, size, value);
    rebuild_preset_combo();
    window_.statusBar()->showMessage(window_text("Crop preset saved: %1").arg(name));
}

// Selects the preset row that fits the style, the ratio, the crop box and the document, and
// enables the two command rows to suit. It changes neither settings_ nor the canvas, so it can be
// called after any change. If no row fits, the combo keeps its current one.
void CropToolOptions::sync_preset_combo() {
    if (preset_combo_ == nullptr || preset_combo_->count() == 0) {
        return;
    }
    CropPresetState state;
    state.size_mode = settings_.style == 1;
    state.ratio = QSizeF(settings_.ratio_width, settings_.ratio_height);
    if (const CanvasWidget* canvas = window_.active_canvas()) {
        if (const std::optional<QRect> box = canvas->crop_session_rect()) {
            state.box_size = QSize(box->right() - box->left() + 1, box->bottom() - box->top() + 1);
        }
    }
    if (window_.has_active_document()) {
        state.document_size = QSize(window_.document().width(), window_.document().height());
    }
    // Two parallel lists, because separators are left out of the rows and row numbers then differ
    // from combo indexes. With a separator at index 2, the items are 0, 1, 3, and row 2 stands for
    // combo index 3.
    std::vector<CropPresetRow> rows;
    std::vector<int> items;
    for (int item = 0; item < preset_combo_->count(); ++item) {
        const QVariant kind = preset_combo_->itemData(item, kKindRole);
        if (!kind.isValid()) {
            continue;
        }
        rows.push_back({kind.toInt(), preset_combo_->itemText(item),
                        preset_combo_->itemData(item, kValueRole).toSizeF(),
                        preset_combo_->itemData(item, kUserIdRole).toString(), false});
        items.push_back(item);
    }
    const int row = crop_preset_row_for_state(rows, state);
    bool user_selected = false;
    if (row >= 0) {
        const QSignalBlocker blocker(preset_combo_);
        preset_combo_->setCurrentIndex(items[static_cast<std::size_t>(row)]);
        user_selected = rows[static_cast<std::size_t>(row)].kind == user_ratio_row ||
                        rows[static_cast<std::size_t>(row)].kind == user_size_row;
    }
    // The same conditions that run_preset_command() tests: a box in size style, both numbers above
    // 0 in ratio style, and no user preset already selected. The two places have to be changed
    // together.
    const bool savable = !user_selected && (state.size_mode ? state.box_size.has_value()
                                                            : state.ratio.width() > 0.0 && state.ratio.height() > 0.0);
    // A combo box has no call for disabling one item, so this goes through the standard item model
    // it uses by default. With another model the cast gives null and the rows stay enabled.
    if (auto* model = qobject_cast<QStandardItemModel*>(preset_combo_->model())) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].kind == save_preset_row || rows[i].kind == delete_preset_row) {
                if (QStandardItem* entry = model->item(items[i])) {
                    entry->setEnabled(rows[i].kind == save_preset_row ? savable : user_selected);
                }
            }
        }
    }
}

// Moves on to the next guide. With seven entries, 5 goes to 6, and both 6 and 0 go to 1.
// apply_guide_options() then moves the combo with its signals blocked, so the combo's slot does
// not apply and save the same change again.
void CropToolOptions::next_overlay() {
    if (overlay_combo_ == nullptr || overlay_combo_->count() <= 1) {
        return;
    }
    const int kind = settings_.overlay_kind;
    // Cycles through the guides and skips No Overlay.
    settings_.overlay_kind = kind > 0 && kind < overlay_combo_->count() - 1 ? kind + 1 : 1;
    apply_guide_options();
    window_.schedule_save_tool_settings();
}

// Shows the overlay kind, turn and display mode from settings_ on the active canvas and in the
// controls. It does not save, which lets load() and build() use it too; slots that change a
// setting schedule the save themselves.
void CropToolOptions::apply_guide_options() {
    if (CanvasWidget* canvas = window_.active_canvas()) {
        canvas->set_crop_overlay(static_cast<CanvasWidget::CropOverlay>(settings_.overlay_kind), settings_.overlay_turn,
                                 settings_.overlay_while_dragging);
    }
    if (overlay_combo_ != nullptr) {
        const QSignalBlocker blocker(overlay_combo_);
        overlay_combo_->setCurrentIndex(settings_.overlay_kind);
    }
    // Menu entries are usable with a document open and while no preview dialog has locked editing.
    sync_guide_entries_enabled(window_.has_active_document() && !window_.preview_dialog_edit_locked());
    if (show_always_action_ != nullptr) {
        const QSignalBlocker always(show_always_action_);
        const QSignalBlocker dragging(show_while_dragging_action_);
        (settings_.overlay_while_dragging ? show_while_dragging_action_ : show_always_action_)->setChecked(true);
    }
}

// Testing one action is enough, since build() creates the four together. Next stays enabled under
// No Overlay because it leads to the first guide, while the display modes need a guide to act on.
// Turn needs one of the two guides with orientations.
void CropToolOptions::sync_guide_entries_enabled(bool allowed) {
  if (next_action_ == nullptr) {
    return;
  }
  const int kind = settings_.overlay_kind;
  next_action_->setEnabled(allowed);
  turn_action_->setEnabled(allowed &&
                           (kind == kTriangle || kind == kGoldenSpiral));
  show_always_action_->setEnabled(allowed && kind != 0);
  show_while_dragging_action_->setEnabled(allowed && kind != 0);
}

// The single way for the cropped area, shield and move-image options to change while the window
// runs. It corrects the values first and then gives every canvas of the window the corrected set.
// The controls are synced last, so that they show what was really kept.
void CropToolOptions::apply_overlay_options(const CropOverlayOptions& options) {
    CropOverlayOptions& kept = settings_.overlay_options;
    kept = options;
    kept.shield_opacity = std::clamp(options.shield_opacity, 0, 100);
    // An invalid colour falls back to black. Alpha is forced to 255 because the strength of the
    // shield is held in shield_opacity, and a transparent colour would weaken it a second time.
    kept.shield_color = options.shield_color.isValid() ? options.shield_color : QColor(Qt::black);
    kept.shield_color.setAlpha(255);
    for (CanvasWidget* canvas : window_.findChildren<CanvasWidget*>()) {
        canvas->set_crop_overlay_options(kept);
    }
    sync_overlay_controls();
    window_.schedule_save_tool_settings();
}

// Writes the options into the menu without emitting signals. Ordinary setters would run the
// toggled slots, which call apply_overlay_options(), which calls this method again. The colour and
// opacity controls are disabled while the shield is off.
void CropToolOptions::sync_overlay_controls() {
    const CropOverlayOptions& options = settings_.overlay_options;
    set_checked_quietly(cropped_area_action_, options.show_cropped_area);
    set_checked_quietly(shield_action_, options.shield_enabled);
    set_checked_quietly(move_image_action_, options.move_image_under_box);
    if (shield_color_button_ != nullptr) {
        set_themed_style(*shield_color_button_, color_button_style(options.shield_color));
        shield_color_button_->setEnabled(options.shield_enabled);
    }
    set_spin_quietly(shield_opacity_spin_, options.shield_opacity);
    if (shield_opacity_spin_ != nullptr) {
        shield_opacity_spin_->setEnabled(options.shield_enabled);
    }
}

void CropToolOptions::choose_shield_color() {
    // Has to be a copy: each previewed colour goes through apply_overlay_options() and overwrites
    // the stored options, and the old colour is still needed if the dialog is cancelled.
    const CropOverlayOptions before = settings_.overlay_options;
    const auto with_color = [&before](const QColor& color) {
        CropOverlayOptions changed = before;
        changed.shield_color = color;
        return changed;
    };
    const std::optional<QColor> chosen = request_velmor_color(
        &window_, before.shield_color, window_text("Crop Shield Color"),
        [this, &with_color](const QColor& preview) { apply_overlay_options(with_color(preview)); });
    // Without a chosen colour the one from before is applied, which undoes the last preview on
    // every canvas. With one, it is applied again even if it was already previewed.
    apply_overlay_options(with_color(chosen.value_or(before.shield_color)));
}

// Brings the controls up to date with settings_ and the canvas's crop session; allowed is the
// caller's general permission, and each control adds its own condition to it. It changes no
// settings and starts no save, so it can run often.
void CropToolOptions::refresh(bool allowed) {
    if (ratio_width_spin_ == nullptr) {
        return;
    }
    // Not while the user types in them.
    if (!ratio_width_spin_->hasFocus() && !ratio_height_spin_->hasFocus()) {
        set_double_quietly(ratio_width_spin_, settings_.ratio_width);
        set_double_quietly(ratio_height_spin_, settings_.ratio_height);
    }
    ratio_swap_button_->setEnabled(allowed && (settings_.ratio_width > 0.0 || settings_.ratio_height > 0.0));
    sync_preset_combo();
    const CanvasWidget* canvas = window_.active_canvas();
    const std::optional<QRect> box = canvas != nullptr ? canvas->crop_session_rect() : std::nullopt;
    if (box.has_value()) {
        // Set quietly, because the normal signal would resize the box through
        // handle_size_value_changed(). Without a box the fields keep their last numbers and are
        // disabled below.
        set_spin_quietly(width_spin_, box->right() - box->left() + 1);
        set_spin_quietly(height_spin_, box->bottom() - box->top() + 1);
    }
    for (QWidget* widget :
         std::initializer_list<QWidget*>{width_spin_, height_spin_, size_swap_button_, link_button_}) {
        widget->setEnabled(allowed && box.has_value());
    }
    apply_button_->setEnabled(allowed && canvas != nullptr && canvas->crop_session_has_changes());
    cancel_button_->setEnabled(allowed && canvas != nullptr && canvas->crop_session_can_reset());
    // The canvas may disarm straightening on its own, so the button takes its state from there and
    // not from the last click.
    set_checked_quietly(straighten_button_, canvas != nullptr && canvas->crop_straighten_armed());
    straighten_button_->setEnabled(allowed && box.has_value());
    sync_guide_entries_enabled(allowed);
    // Turn and Apply need four corners; Cancel clears any.
    const bool quad = canvas != nullptr && canvas->perspective_crop_session_active();
    const bool pending = canvas != nullptr && canvas->perspective_crop_session_pending();
    for (const auto& [widget, on] : {std::pair<QWidget*, bool>{perspective_turn_button_, quad},
                                     std::pair<QWidget*, bool>{perspective_apply_button_, quad},
                                     std::pair<QWidget*, bool>{perspective_cancel_button_, pending}}) {
        // The perspective buttons are null until build_perspective() has run, which refresh() does
        // not require.
        if (widget != nullptr) {
            widget->setEnabled(allowed && on);
        }
    }
}

// Gives one canvas the complete crop setup, so a canvas that has not seen the individual changes
// catches up in one call. A new setting that the canvas uses has to be passed on here as well as
// where it is edited. Null is accepted and ignored.
void CropToolOptions::apply_to_canvas(CanvasWidget* canvas) const {
    if (canvas == nullptr) {
        return;
    }
    canvas->set_crop_ratio(effective_ratio_width(), effective_ratio_height());
    canvas->set_crop_keep_proportions(size_link_active());
    canvas->set_crop_overlay(static_cast<CanvasWidget::CropOverlay>(settings_.overlay_kind), settings_.overlay_turn,
                             settings_.overlay_while_dragging);
    canvas->set_crop_overlay_options(settings_.overlay_options);
    canvas->set_perspective_crop_show_grid(perspective_show_grid_);
}

// Reads the stored settings, forcing numbers into the ranges of their controls, and then shows
// them. The fields and checks are set quietly, so loading does not look like an edit and does not
// schedule a save of what was just read.
void CropToolOptions::load(const QSettings& settings) {
    CropToolSettings& s = settings_;
    s.style = settings.value(QStringLiteral("tools/cropStyle"), 0).toInt() > 0 ? 1 : 0;
    s.ratio_width = defaulted_double(settings, "tools/cropRatioWidth", 0.0, 0.0, 10000.0);
    s.ratio_height = defaulted_double(settings, "tools/cropRatioHeight", 0.0, 0.0, 10000.0);
    s.delete_pixels = defaulted_flag(settings, "tools/cropDeletePixels", true);
    s.delete_layers = defaulted_flag(settings, "tools/cropDeleteLayers", false);
    // An unknown key keeps the guide the window has.
    const QString key = settings.value(QStringLiteral("tools/cropOverlay")).toString();
    for (std::size_t item = 0; item < kCropOverlayItems.size(); ++item) {
        if (key == QLatin1String(kCropOverlayItems[item].key)) {
            s.overlay_kind = static_cast<int>(item);
        }
    }
    s.overlay_turn = defaulted_int(settings, "tools/cropOverlayOrientation", 0, 0, 3);
    // Any stored text other than "dragging" counts as showing the overlay at all times.
    s.overlay_while_dragging =
        settings.value(QStringLiteral("tools/cropOverlayShow"), QStringLiteral("always")).toString() == u"dragging";
    CropOverlayOptions& o = s.overlay_options;
    o.show_cropped_area = defaulted_flag(settings, "tools/cropShowCroppedArea", true);
    o.shield_enabled = defaulted_flag(settings, "tools/cropShieldEnabled", true);
    const QColor color(settings.value(QStringLiteral("tools/cropShieldColor")).toString());
    // A missing or unreadable colour gives an invalid QColor, which is replaced by black.
    o.shield_color = color.isValid() ? color : QColor(Qt::black);
    o.shield_opacity = stored_int(settings, "tools/cropShieldOpacity", 47, 0, 100);
    o.move_image_under_box = defaulted_flag(settings, "tools/cropMoveImageUnderBox", false);
    perspective_show_grid_ = stored_flag(settings, "tools/perspectiveCropShowGrid", true);
    set_checked_quietly(perspective_grid_check_, perspective_show_grid_);

    set_double_quietly(ratio_width_spin_, s.ratio_width);
    set_double_quietly(ratio_height_spin_, s.ratio_height);
    // The checks exist once build() has run. Before that the list is empty and build() takes the
    // loaded flags as their initial state.
    if (delete_checks_.size() == 2) {
        set_checked_quietly(delete_checks_[0], s.delete_pixels);
        set_checked_quietly(delete_checks_[1], s.delete_layers);
    }
    apply_to_canvas(window_.active_canvas());
    sync_overlay_controls();
    apply_guide_options();
}

// Writes the same keys that load() reads, so the two must be changed together. The ratio is stored
// as remembered, not as the effective one, and so survives a save made in size style. The link
// button, the straighten state and the perspective sizes are not stored.
void CropToolOptions::save(QSettings& settings) const {
    const CropToolSettings& s = settings_;
    settings.setValue(QStringLiteral("tools/cropStyle"), s.style);
    settings.setValue(QStringLiteral("tools/cropRatioWidth"), s.ratio_width);
    settings.setValue(QStringLiteral("tools/cropRatioHeight"), s.ratio_height);
    settings.setValue(QStringLiteral("tools/cropDeletePixels"), s.delete_pixels);
    settings.setValue(QStringLiteral("tools/cropDeleteLayers"), s.delete_layers);
    // The kind is written as its text key. The clamp keeps the table access in bounds: -1 would be
    // saved as "none" and 9 as "goldenSpiral". Its upper bound is the last position in the table.
    settings.setValue(QStringLiteral("tools/cropOverlay"),
                      QLatin1String(kCropOverlayItems[static_cast<std::size_t>(std::clamp(s.overlay_kind, 0, 6))].key));
    settings.setValue(QStringLiteral("tools/cropOverlayOrientation"), s.overlay_turn);
    settings.setValue(QStringLiteral("tools/cropOverlayShow"),
                      s.overlay_while_dragging ? QStringLiteral("dragging") : QStringLiteral("always"));
    const CropOverlayOptions& o = s.overlay_options;
    settings.setValue(QStringLiteral("tools/cropShowCroppedArea"), o.show_cropped_area);
    settings.setValue(QStringLiteral("tools/cropShieldEnabled"), o.shield_enabled);
    settings.setValue(QStringLiteral("tools/cropShieldColor"), color_key(o.shield_color));
    settings.setValue(QStringLiteral("tools/cropShieldOpacity"), o.shield_opacity);
    settings.setValue(QStringLiteral("tools/cropMoveImageUnderBox"), o.move_image_under_box);
    settings.setValue(QStringLiteral("tools/perspectiveCropShowGrid"), perspective_show_grid_);
}

}  // namespace velmor::ui
