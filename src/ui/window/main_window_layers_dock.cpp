// The Layers dock: its blend and lock rows above the layer list, and the
// list's callbacks and signals wired to the window's layer commands.

#include <QAbstractItemModel>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/blend_mode_combo.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/panels/layer_list_roles.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/panels/layer_menu_icons.h"
#include "ui/panels/layer_thumbnail_load_cursor.h"
#include "ui/panels/panel_column.h"
#include "ui/panels/wrapping_row_layouts.h"
#include "ui/shell/glyph_icons.h"
#include "ui/shell/theme_palette.h"
#include "ui/window/adjustment_layer_editing.h"
#include "ui/window/layer_style_command.h"
#include "ui/window/layers/layer_context_menus.h"
#include "ui/window/layers/layer_list_drops.h"
#include "ui/window/layers/layer_part_selection.h"
#include "ui/window/layers/layer_thumbnail_menus.h"
#include "ui/window/layers_dock_clicks.h"
#include "ui/window/layers_panel_footer.h"
#include "ui/window/main_window.h"
#include "ui/window/open/dropped_files.h"
#include "ui/window/smart_objects/smart_filter_commands.h"

namespace velmor::ui {

namespace {

// Builds a 0 to 100 percent field that starts at 100. Its value is set before any signal is
// connected, so the starting value triggers no edit.
QSpinBox* percent_field(QWidget* parent, const char* object_name, const QString& prefix) {
    auto* field = new QSpinBox(parent);
    field->setObjectName(QString::fromLatin1(object_name));
    field->setRange(0, 100);
    field->setValue(100);
    // A narrow row may drop the prefix to keep its controls on one line.
    set_toolbar_spinbox_prefix(field, prefix);
    field->setSuffix(percent_suffix());
    field->setProperty(kToolbarSpinboxStretchProperty, true);
    // Comes after the prefix and suffix are set. The retranslation callback in create_layers_dock
    // keeps the same order and passes the same 52, so both places have to change together.
    configure_toolbar_spinbox(field, 52);
    install_prefix_scrub(field);
    return field;
}

// One lock toggle: the object name it is found by, its untranslated tooltip and the key passed to
// layer_lock_icon.
struct LockButtonEntry {
    const char* object_name;
    const char* tooltip;
    const char* icon_key;
};

// The order matters, because create_layers_dock stores the buttons in layer_lock_buttons_ by
// position: transparent 0, pixels 1, position 2, all 3. That member needs a slot for every entry
// here. QT_TRANSLATE_NOOP only marks the text for translation; bind_tooltip receives the source
// string.
constexpr std::array<LockButtonEntry, 4> kLockButtons{{
    {"layerLockTransparentButton", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Lock transparent pixels"),
     "transparent"},
    {"layerLockPixelsButton", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Lock image pixels"), "pixels"},
    {"layerLockPositionButton", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Lock position"), "position"},
    {"layerLockAllButton", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Lock all"), "all"},
}};

// The icon is 16 pixels inside a fixed 24 pixel square, the height also given to the name filter,
// so the controls of that row line up.
QToolButton* square_button(QWidget* parent, const char* object_name) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(object_name));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIconSize(QSize(16, 16));
    button->setFixedSize(24, 24);
    return button;
}

}  // namespace

// Builds the panel's widgets, connects them to the window and appends one PanelDefinition for the
// dock. The list is created and wired first but joins the layout after the two control rows, so it
// appears below them. Widgets are children of the panel, and the row layouts pass to the panel's
// layout when they are added to it.
void MainWindow::create_layers_dock(std::vector<PanelDefinition>& definitions) {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("layersPanel"));
    layers_panel_ = panel;
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);

    auto* list = new LayerListWidget(panel);
    layer_list_ = list;
    // The callbacks capture the window by pointer, and the list is a child of a panel that is a
    // child of this window, so the list does not outlive what they call as long as it stays in
    // that tree.
    list->set_escape_callback([this] { deselect_all_layers(); });
    list->set_row_pick_callback([this] {
        if (active_canvas_ != nullptr) {
            active_canvas_->show_move_transform_box_for_layer_pick();
        }
    });
    // The row's double-click opens the editor of the layer it makes active.
    list->set_item_double_click_callback([this](QListWidgetItem* item) {
        const std::uint64_t id = layer_id_of(item);
        // The document is asked for only once one is known to be open. A row whose layer is
        // already active, or no longer exists, skips the change of active layer, but the
        // double-click handler below still runs.
        if (has_active_document() && document().find_layer(id) != nullptr && document().active_layer_id() != id) {
            reveal_layer_in_layer_list(id, true);
            document().set_active_layer(id);
        }
        // Gets the window and not the row, which is why the active layer has to be settled before
        // this call.
        handle_layer_row_double_click(*this);
    });
    list->set_content_thumbnail_double_click_callback(
        [this](QListWidgetItem* item) { handle_content_thumbnail_double_click(*this, item); });
    list->set_mask_thumbnail_double_click_callback([this](QListWidgetItem* item, LayerCtrlClickTarget target) {
        handle_mask_thumbnail_double_click(*this, item, target);
    });
    list->set_smart_filter_double_click_callback([this](QListWidgetItem* item, std::size_t index) {
        const std::uint64_t id = layer_id_of(item);
        if (id != 0) {
            // The work waits for the next pass of the event loop, so the list is out of its
            // double-click handling when the editor opens. The id is captured instead of the item,
            // because a list rebuild in the meantime could delete the item. With the window as
            // context, the call is dropped if the window is gone.
            QTimer::singleShot(0, this, [this, id, index] { edit_smart_filter(*this, id, index); });
        }
    });
    list->set_thumbnail_click_callback(
        [this](QListWidgetItem* item, LayerCtrlClickTarget target, Qt::KeyboardModifiers modifiers) {
            handle_layer_thumbnail_click(*this, item, target, modifiers);
        });
    list->set_drag_blocked_callback([this] { report_layer_drag_blocked(*this); });
    list->set_inline_rename_callback(
        [this](std::uint64_t id, const QString& name) { apply_layer_rename(id, name); });
    list->set_rows_shown_callback([this] {
        // While row widgets are deferred, showing rows must not create them; they are then left to
        // whatever ends the deferral.
        if (!layer_row_widgets_deferred()) {
            ensure_layer_row_widgets();
        }
    });
    list->setObjectName(QStringLiteral("layerList"));
    list->setMinimumSize(256, 120);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setTextElideMode(Qt::ElideNone);
    // Ctrl and Shift can select several rows, so commands such as
    // toggle_selected_layers_visibility have to cope with more than one layer.
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The list starts its own drags and stores what a drop asks for; the
    // window performs it. The base view's drag start and row moves stay off.
    list->setDragEnabled(false);
    // Turning off the base view's drags does not turn off drops. Both the list and its viewport
    // accept them, since the viewport is the widget under the pointer in a Qt scroll area.
    list->setAcceptDrops(true);
    list->viewport()->setAcceptDrops(true);
    list->set_drop_finished_callback([this] { handle_layer_drop(*this); });
    // The list never moves its own rows; should the base view do so, the
    // document follows unless a drop or a rebuild is under way.
    connect(list->model(), &QAbstractItemModel::rowsMoved, this, [this, list] {
        if (!layer_list_rebuilding_ && !list->drop_in_progress()) {
            // rowsMoved arrives while the model is still reporting its move, so the document is
            // reordered on the next pass of the event loop, when the list has settled.
            QTimer::singleShot(0, this, [this] { reorder_layers_from_list(*this); });
        }
    });
    install_layer_panel_file_drops(*this, list);
    install_layer_thumbnail_load_cursor(*list);
    // This policy is what makes Qt emit customContextMenuRequested, which is connected further
    // down to the window's layer menu.
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    add_layer_thumbnail_size_menu(*this, nullptr);
    add_layer_thumbnail_bounds_actions(*this, nullptr);
    connect(list, &QListWidget::itemSelectionChanged, this, [this] { set_active_layer_from_selection(); });
    // Also fires for check states set by the program; show_row_visibility raises
    // layer_list_rebuilding_ so that the handler ignores those.
    connect(list, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { set_layer_visibility_from_item(item); });
    list->set_visibility_isolate_callback([this](std::uint64_t id) { isolate_layer_visibility(id); });
    // A sweep passes ids and not items, so it skips the itemChanged route. set_layer_visibility
    // updates the row itself, and a layer the sweep meets again in the same state costs nothing
    // more.
    list->set_visibility_sweep_callback([this](std::uint64_t id, bool visible) { set_layer_visibility(id, visible); });
    // The list passes the effect as a plain int, and the cast back to LayerStyleEffect happens
    // here. The int must therefore come from that same enum.
    list->set_effect_visibility_sweep_callback(
        [this](std::uint64_t id, int effect, std::size_t index, bool visible, std::uint64_t sweep) {
            sweep_layer_effect_enabled(*this, id, static_cast<LayerStyleEffect>(effect), index, visible, sweep);
        });
    connect(list, &QListWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { show_layer_context_menu(*this, position); });
    // The dialog runs once the double-click has been handled.
    list->set_layer_effect_double_click_callback([this](QListWidgetItem* item, int effect, std::size_t index) {
        const std::uint64_t id = layer_id_of(item);
        QTimer::singleShot(0, this, [this, id, effect, index] {
            edit_layer_effect(*this, id, static_cast<LayerStyleEffect>(effect), index);
        });
    });
    list->set_ctrl_click_callback([this](QListWidgetItem* item, LayerCtrlClickTarget target,
                                         Qt::KeyboardModifiers modifiers) {
        // The modifiers held during the click are turned into the selection operation, while the
        // target says which part of the row was hit.
        load_layer_part_selection(*this, layer_id_of(item), target, thumbnail_click_selection_operation(modifiers));
    });
    // The first callback only answers whether the boundary between two layers can be clipped; the
    // second performs the toggle and needs just the upper layer.
    list->set_clip_boundary_callbacks(
        [this](std::uint64_t upper, std::uint64_t lower) { return layer_clip_boundary_accepts(*this, upper, lower); },
        [this](std::uint64_t upper) { toggle_clipping_at_boundary(*this, upper); });

    // Blend row.
    auto* blend_row = new WrappingControlRowLayout;
    auto* blend = new PopupAwareComboBox(panel);
    blend->setObjectName(QStringLiteral("layerBlendModeCombo"));
    add_blend_mode_items(blend, BlendModeMenu::Layer);
    blend->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    fit_combo_popup_to_entries(*blend);
    bind_tooltip(blend, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Blend mode"));
    QSpinBox* opacity = percent_field(panel, "layerOpacitySpin", tr("Opacity: "));
    bind_tooltip(opacity, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Opacity"));
    QSpinBox* fill = percent_field(panel, "layerFillOpacitySpin", tr("Fill: "));
    bind_tooltip(fill, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Fill"));
    // The fill field is created and wired even when the option hides it, so showing it later is
    // only a matter of visibility.
    fill->setVisible(view_.layer_row_options.show_fill);
    blend_row->addWidget(blend);
    blend_row->addWidget(opacity);
    blend_row->addWidget(fill);
    blend_row->lead_widget = blend;
    // Names the two fields whose prefix a narrow row may drop. The blend combo has no prefix and
    // is given as the lead widget instead.
    blend_row->prefixed_spin_boxes = {opacity, fill};
    // The tooltips were handed to bind_tooltip with their source text, but the prefixes are
    // finished tr results, so a language change has to set them again. The fields are then
    // configured anew for the new text.
    register_retranslation([this, opacity, fill] {
        set_toolbar_spinbox_prefix(opacity, tr("Opacity: "));
        set_toolbar_spinbox_prefix(fill, tr("Fill: "));
        configure_toolbar_spinbox(opacity, 52);
        configure_toolbar_spinbox(fill, 52);
        opacity->updateGeometry();
        // The prefixes' width can change the column's default width.
        QTimer::singleShot(0, this, [this] { update_right_dock_minimum_width(); });
    });
    layout->addLayout(blend_row);
    // The members are filled before create_layer_control_timers and connect_layer_controls run
    // below. Those take no arguments, so they can reach the controls only through the window.
    layer_blend_combo_ = blend;
    layer_opacity_field_ = opacity;
    layer_fill_field_ = fill;

    // Lock and filter row.
    auto* lock_row = new WrappingControlRowLayout;
    auto* lock_group = new QHBoxLayout;
    lock_group->setContentsMargins(0, 0, 0, 0);
    lock_group->setSpacing(6);
    auto* lock_label = new QLabel(panel);
    bind_widget_text(lock_label, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Lock"));
    lock_group->addWidget(lock_label);
    auto* lock_buttons = new QHBoxLayout;
    lock_buttons->setContentsMargins(0, 0, 0, 0);
    lock_buttons->setSpacing(4);
    // Collects the blend, lock and filter controls, which are passed to register_document_widget
    // once the panel is wired. A new control that should be treated like them has to be added here
    // as well.
    std::vector<QWidget*> registered{blend, opacity, fill};
    std::size_t lock_index = 0;
    for (const LockButtonEntry& definition : kLockButtons) {
        QToolButton* button = square_button(panel, definition.object_name);
        button->setCheckable(true);
        button->setProperty("layerLockControl", true);
        // The ink is passed as a pointer to a ThemePalette member and not as a colour, so no fixed
        // colour is chosen here.
        button->setIcon(layer_lock_icon(QLatin1String(definition.icon_key), &ThemePalette::icon_ink));
        bind_tooltip(button, definition.tooltip);
        lock_buttons->addWidget(button);
        registered.push_back(button);
        layer_lock_buttons_[lock_index++] = button;
    }
    lock_group->addLayout(lock_buttons);
    lock_row->add_layout(lock_group);

    auto* filter_group = new QHBoxLayout;
    filter_group->setContentsMargins(0, 0, 0, 0);
    filter_group->setSpacing(4);
    auto* name_filter = new QLineEdit(panel);
    name_filter->setObjectName(QStringLiteral("layerNameFilterEdit"));
    name_filter->setClearButtonEnabled(true);
    name_filter->setFixedHeight(24);
    bind_widget_text(name_filter, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Filter layers by name..."));
    layer_name_filter_edit_ = name_filter;
    // textChanged also fires when the clear button empties the field or code sets the text, so the
    // list follows those changes too.
    connect(name_filter, &QLineEdit::textChanged, this, [this] { refresh_layer_list(false, {}); });
    QToolButton* filter_button = square_button(panel, "layerFilterButton");
    filter_button->setIcon(layer_filter_icon());
    bind_tooltip(filter_button, QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                                                  "Filter layers by type, properties, row color or selection"));
    QToolButton* clear_button = square_button(panel, "layerFilterClearButton");
    clear_button->setIcon(layer_filter_clear_icon());
    bind_tooltip(clear_button,
                 QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Clear the layer filter and show every layer"));
    // Starts hidden, since a new panel has no filter to clear.
    clear_button->hide();
    layer_filter_button_ = filter_button;
    layer_filter_clear_button_ = clear_button;
    connect(filter_button, &QToolButton::clicked, this, [this] { show_layer_filter_menu(); });
    connect(clear_button, &QToolButton::clicked, this, [this] { clear_layer_list_filter(); });
    // Called after both filter buttons are stored in their members, so the menu code can find
    // them.
    build_layer_filter_menu();
    filter_group->addWidget(name_filter, 1);
    filter_group->addWidget(filter_button);
    filter_group->addWidget(clear_button);
    lock_row->add_layout(filter_group);
    // The name field is the part of this row that gives way: it takes the stretch in its group and
    // may shrink to 90 pixels.
    lock_row->elastic_group = filter_group;
    lock_row->elastic_widget = name_filter;
    lock_row->elastic_minimum_width = 90;
    registered.insert(registered.end(), {name_filter, filter_button, clear_button});
    layout->addLayout(lock_row);

    // The stretch of 1 gives the spare height of the panel to the list, while the control rows
    // keep their own height.
    layout->addWidget(list, 1);
    create_layer_control_timers();
    connect_layer_controls();
    for (QWidget* widget : registered) {
        register_document_widget(widget);
    }
    create_layers_panel_footer(*this, panel, layout);

    // Not added to the panel's layout. It goes out as the definition's header widget, so whoever
    // builds the dock places it.
    auto* settings_button = new QToolButton(panel);
    settings_button->setObjectName(QStringLiteral("layersPanelSettingsButton"));
    create_layers_panel_settings_button(*this, settings_button);
    PanelDefinition definition;
    definition.id = QStringLiteral("layersDock");
    definition.object_name_stem = QStringLiteral("layers");
    definition.title = tr("Layers");
    definition.content = panel;
    definition.minimum_height = 300;
    definition.maximum_height = kPanelNoMaximumHeight;
    definition.default_preferred_height = 0;
    definition.header_widget = settings_button;
    // The definition is moved from here and must not be read afterwards; the widgets it points to
    // stay where they are.
    definitions.push_back(std::move(definition));
}

}  // namespace velmor::ui
