// Which commands are enabled, and the preview-dialog edit lock.

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <array>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/canvas_access_p.h"
#include "ui/window/channels/main_window_channels.h"
#include "ui/window/gmic/gmic_library_command.h"
#include "ui/window/layers/layer_mask_commands.h"
#include "ui/window/layers/mask_properties_command.h"
#include "ui/window/legacy_plugins.h"
#include "ui/window/main_window.h"
#include "ui/window/open/dropped_files.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_vector_paint.h"
#include "ui/window/status_bar_widgets.h"

namespace velmor::ui {

namespace {

constexpr const char* kFilterIdentifierProperty = "velmor.filterIdentifier";
// Dynamic properties that mark document actions to be turned off, beside the id tables below. An
// action without the property reads as false and is left as it is.
constexpr const char* kChannelViewBlockedProperty = "velmor.channelViewBlocked";
constexpr const char* kQuickMaskBlockedProperty = "velmor.quickMaskBlocked";

// Disabled in channel view.
constexpr std::array<const char*, 39> kChannelViewBlockedCommands = {
    "edit.cut",
    "edit.copy",
    "edit.copy_merged",
    "edit.paste",
    "edit.free_transform",
    "edit.warp_transform",
    "layer.flip_horizontal",
    "layer.flip_vertical",
    "layer.align_left",
    "layer.align_horizontal_centers",
    "layer.align_right",
    "layer.align_top",
    "layer.align_vertical_centers",
    "layer.align_bottom",
    "layer.distribute_left",
    "layer.distribute_horizontal_centers",
    "layer.distribute_right",
    "layer.distribute_top",
    "layer.distribute_vertical_centers",
    "layer.distribute_bottom",
    "layer.distribute_horizontal_spacing",
    "layer.distribute_vertical_spacing",
    "tools.move",
    "tools.clone",
    "tools.smudge",
    "tools.type",
    "tools.type_mask",
    "image.levels",
    "image.curves",
    "image.hue_saturation",
    "image.color_balance",
    "image.black_white",
    "image.vibrance",
    "image.exposure",
    "image.channel_mixer",
    "image.photo_filter",
    "image.gradient_map",
    "image.selective_color",
    "image.color_lookup",
};

// Enabled in channel view only where the channel can be painted.
constexpr std::array<const char*, 11> kChannelPaintCommands = {
    "layer.fill", "layer.fill_background", "edit.fill", "layer.clear", "tools.brush", "tools.eraser",
    "tools.gradient", "tools.line", "tools.rect", "tools.ellipse", "tools.fill",
};

// Disabled while the quick mask or a smart filter mask is edited.
constexpr std::array<const char*, 20> kMaskEditBlockedCommands = {
    "tools.move",
    "tools.marquee",
    "tools.elliptical_marquee",
    "tools.lasso",
    "tools.polygonal_lasso",
    "tools.magnetic_lasso",
    "tools.magic_wand",
    "tools.quick_select",
    "select.deselect",
    "select.reselect",
    "select.grow",
    "select.similar",
    "select.expand",
    "select.contract",
    "select.border",
    "select.smooth",
    "select.feather",
    "select.layer_transparency",
    "edit.stroke_selection",
    "edit.remove_object",
};

// Applied only when the document depth is f32. Keep the declared size equal to the number of
// entries: a larger size compiles and fills the rest with null pointers, which would then be
// looked up as ids.
constexpr std::array<const char*, 4> kDisabledAt32Bits = {
    "filter.perspective_planes",
    "filter.gallery",
    "filter.liquify",
    "image.auto_all",
};

// Tool actions carry their tool as a plain int, which is cast back to the enum here.
[[nodiscard]] bool is_selection_tool_value(int tool) noexcept {
    return is_selection_tool(static_cast<CanvasTool>(tool));
}

// The action's data as a tool value, when it holds an int.
[[nodiscard]] std::optional<int> action_tool_value(const QAction& action) {
    const QVariant data = action.data();
    if (!data.isValid()) {
        return std::nullopt;
    }
    // On failure toInt returns 0, which could pass for a real tool, so ok decides and not the
    // value. Data that converts also counts: a string "7" gives 7.
    bool ok = false;
    const int value = data.toInt(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

// These are object names, not command ids, and must match the names set on the actions exactly. An
// action that is renamed elsewhere drops out of the set without any error and is then disabled
// during a lock.
[[nodiscard]] const QSet<QString>& view_commands_kept_while_locked() {
    static const QSet<QString> names = {
        QStringLiteral("viewZoomInAction"),       QStringLiteral("viewZoomOutAction"),
        QStringLiteral("viewZoom200Action"),      QStringLiteral("viewFitOnScreenAction"),
        QStringLiteral("viewActualPixelsAction"), QStringLiteral("viewExtrasAction"),
        QStringLiteral("viewToggleRulersAction"), QStringLiteral("viewToggleGridAction"),
        QStringLiteral("viewToggleGuidesAction"), QStringLiteral("viewToggleSnapAction"),
        QStringLiteral("viewSnapToMenu"),         QStringLiteral("viewSnapToGridAction"),
        QStringLiteral("viewSnapToGuidesAction"), QStringLiteral("viewSnapToLayersAction"),
        QStringLiteral("viewSnapToDocumentAction"), QStringLiteral("viewSnapToSelectionAction"),
        QStringLiteral("windowForceRefreshAction"),
    };
    return names;
}

// Object names again, consulted only while a preview selection session exists. Under a lock
// without such a session these commands are disabled like other edits.
[[nodiscard]] const QSet<QString>& selection_commands_kept_during_filter_preview() {
    static const QSet<QString> names = {
        QStringLiteral("editSelectAllAction"),   QStringLiteral("editDeselectAction"),
        QStringLiteral("selectReselectAction"),  QStringLiteral("selectInverseAction"),
        QStringLiteral("selectGrowAction"),      QStringLiteral("selectSimilarAction"),
        QStringLiteral("selectExpandAction"),    QStringLiteral("selectContractAction"),
        QStringLiteral("selectBorderAction"),    QStringLiteral("selectLayerTransparencyAction"),
        QStringLiteral("selectSmoothAction"),    QStringLiteral("selectFeatherAction"),
    };
    return names;
}

// Command ids this time, unlike the two sets of object names above; command_works_without_document
// compares them with its id argument.
[[nodiscard]] const QSet<QString>& commands_without_document() {
    static const QSet<QString> ids = {
        QStringLiteral("file.new"),
        QStringLiteral("file.open"),
        QStringLiteral("file.open_clipboard"),
        QStringLiteral("file.open_folder"),
        QStringLiteral("file.import_scanner"),
        QStringLiteral("file.import_photocopy"),
        QStringLiteral("file.import_divide_photos"),
        QStringLiteral("file.import_scan_book_pdf"),
        QStringLiteral("file.import_sprite_sheet"),
        QStringLiteral("file.import_image_sequence"),
        QStringLiteral("file.preferences"),
        QStringLiteral("file.quit"),
        QStringLiteral("edit.define_custom_shape_svg"),
        QStringLiteral("plugins.open_folder"),
        QStringLiteral("plugins.rescan"),
        QStringLiteral("view.vector_preview"),
        QStringLiteral("view.pixel_grid"),
        QStringLiteral("view.painted_pixel_outline"),
        QStringLiteral("view.painted_pixel_outline_options"),
        QStringLiteral("select.quick_mask_options"),
    };
    return ids;
}

// Gives the class context by hand, so the text is looked up under the same context as strings that
// MainWindow passes to tr().
[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text);
}

}  // namespace

// Any one match is enough: the property, the menu role, the id, an id prefix, or the object name.
// A command that matches none of them counts as needing a document. Only the answer is given here;
// no action is changed.
bool command_works_without_document(const QAction& action, const QString& id) {
    // register_tool_action sets this property, so tool actions are accepted at the first test
    // whatever their id.
    if (action.property(kWorksWithoutDocumentProperty).toBool()) {
        return true;
    }
    switch (action.menuRole()) {
        case QAction::AboutQtRole:
        case QAction::AboutRole:
        case QAction::PreferencesRole:
        case QAction::QuitRole:
            return true;
        default:
            break;
    }
    if (commands_without_document().contains(id)) {
        return true;
    }
    // Prefixes cover groups whose members are not listed one by one. For example,
    // "file.scripts.run" passes here, while "file.save" goes on to the object name test.
    if (id.startsWith(QLatin1String("help.")) || id.startsWith(QLatin1String("script.")) ||
        id.startsWith(QLatin1String("file.scripts."))) {
        return true;
    }
    const QString name = action.objectName();
    return name == QLatin1String("fileClearRecentAction") || name == QLatin1String("fileClearRecentFoldersAction") ||
           name.startsWith(QLatin1String("windowSetScreenSize"));
}

// ---- The lock guard.

MainWindow::PreviewDialogEditLock::PreviewDialogEditLock(MainWindow* window) : window_(window) {
    // A null window gives a guard that holds nothing, and its release does nothing.
    if (window_ != nullptr) {
        window_->begin_preview_dialog_edit_lock();
    }
}

MainWindow::PreviewDialogEditLock::~PreviewDialogEditLock() { release(); }

// The source is left with a null window, so its destructor does not end the lock a second time.
// One begin stays paired with one end however often the guard is moved.
MainWindow::PreviewDialogEditLock::PreviewDialogEditLock(PreviewDialogEditLock&& other) noexcept
    : window_(std::exchange(other.window_, nullptr)) {}

MainWindow::PreviewDialogEditLock& MainWindow::PreviewDialogEditLock::operator=(
    PreviewDialogEditLock&& other) noexcept {
    // Without this test, assigning a guard to itself would release the lock it holds. Otherwise
    // the lock held so far is given up first; if both guards belong to the same window, the depth
    // goes from 2 to 1 and the window stays locked.
    if (this != &other) {
        release();
        window_ = std::exchange(other.window_, nullptr);
    }
    return *this;
}

void MainWindow::PreviewDialogEditLock::release() {
    // The pointer is cleared before the lock ends, so a second release, for instance an explicit
    // one followed by the destructor, finds null and does not lower the depth twice.
    if (MainWindow* window = std::exchange(window_, nullptr)) {
        window->end_preview_dialog_edit_lock();
    }
}

// ---- Registration.

void MainWindow::register_document_action(QAction* action) {
    if (action != nullptr) {
        document_actions_.append(action);
    }
}

// Registering does not look for duplicates, so removeAll takes out every entry for the action.
// Left in the list, the action would still be switched by update_document_action_state.
void MainWindow::unregister_document_action(QAction* action) { document_actions_.removeAll(action); }

void MainWindow::register_tool_action(QAction* action) {
    if (action != nullptr) {
        // Tools can be chosen with no document open; the property tells
        // command_works_without_document so, and the separate list keeps these actions out of the
        // has_document test.
        action->setProperty(kWorksWithoutDocumentProperty, true);
        tool_actions_.append(action);
    }
}

void MainWindow::register_document_widget(QWidget* widget) {
    if (widget != nullptr) {
        document_widgets_.append(widget);
    }
}

void MainWindow::register_hotkey(QAction* action, const QString& id, const QList<QKeySequence>& shortcuts,
                                 const QString& category) {
    hotkeys_.register_command(action, id, shortcuts, category);
}

void MainWindow::register_hotkey(QAction* action, const QString& id, const QKeySequence& shortcut,
                                 const QString& category) {
    QList<QKeySequence> shortcuts;
    // An empty key sequence means no shortcut, so it becomes an empty list and not a list with one
    // empty entry.
    if (!shortcut.isEmpty()) {
        shortcuts.append(shortcut);
    }
    register_hotkey(action, id, shortcuts, category);
}

// Null both for an id that was never registered and for a command whose action pointer is empty,
// so callers must test the result.
QAction* MainWindow::registered_action(const QString& id) const {
    const HotkeyCommand* command = hotkeys_.find_command(id);
    return command == nullptr ? nullptr : command->action.data();
}

void MainWindow::disable_registered(const QString& id) { set_registered_enabled(id, false); }

void MainWindow::set_registered_enabled(const QString& id, bool enabled) {
    // An unknown id is passed over silently. The tables above can therefore name a command that is
    // not registered, but a misspelled id goes unnoticed too.
    if (QAction* action = registered_action(id)) {
        action->setEnabled(enabled);
    }
}

// ---- Queries.

bool MainWindow::canvas_in_channel_view(const CanvasWidget& canvas) const {
    // The quick mask and a smart filter mask count as channel view whatever the layer edit target
    // is, so the commands blocked there are blocked for them as well.
    if (canvas.quick_mask_active() || canvas.editing_smart_filter_mask()) {
        return true;
    }
    const LayerEditTarget target = canvas.layer_edit_target();
    return target == LayerEditTarget::DocumentChannel || is_component_edit_target(target);
}

bool MainWindow::canvas_channel_paintable(const CanvasWidget& canvas) const {
    // Both masks can always be painted. Otherwise only an editable document channel qualifies: a
    // component target is in channel view by the method above but gives false here, which turns
    // the paint commands off.
    if (canvas.quick_mask_active() || canvas.editing_smart_filter_mask()) {
        return true;
    }
    return canvas.layer_edit_target() == LayerEditTarget::DocumentChannel &&
           canvas_access::document_channel_is_editable(canvas);
}

// Decides which document actions survive a lock. View commands pass first, selection commands and
// tools pass only with a preview selection session, and Hand and Zoom pass under any lock.
// Whatever matches nothing is refused, so a new action is locked by default.
bool MainWindow::document_action_enabled_during_preview_lock(const QAction* action) const {
    if (action == nullptr) {
        return false;
    }
    const QString name = action->objectName();
    if (view_commands_kept_while_locked().contains(name) || name.startsWith(QLatin1String("viewScroll"))) {
        return true;
    }
    if (preview_selection_session_ != nullptr) {
        if (selection_commands_kept_during_filter_preview().contains(name)) {
            return true;
        }
        // A submenu is represented by an action of its own. If that one were disabled, the Modify
        // commands allowed above could not be reached through the menu.
        if (const QMenu* menu = action->menu();
            menu != nullptr && menu->objectName() == QLatin1String("selectModifyMenu")) {
            return true;
        }
    }
    if (const std::optional<int> tool = action_tool_value(*action)) {
        if (preview_selection_session_ != nullptr && is_selection_tool_value(*tool)) {
            return true;
        }
        return *tool == static_cast<int>(CanvasTool::Hand) || *tool == static_cast<int>(CanvasTool::Zoom);
    }
    return false;
}

// The result is always true and does not tell whether a lock is held. Test
// preview_dialog_edit_locked first, as the window's close does.
bool MainWindow::show_preview_dialog_edit_lock_message() {
    show_status_error(translated("Finish the open dialog before editing the document"));
    return true;
}

// True means that the dialog must not open and the user has been told why. With no active canvas,
// or no transform in progress, it returns false and shows nothing.
bool MainWindow::refuse_layer_dialog_during_transform() {
    if (active_canvas_ == nullptr || !canvas_access::transform_in_progress(*active_canvas_)) {
        return false;
    }
    show_status_error(translated("Finish the transform first: press Enter to apply it or Esc to cancel it"));
    return true;
}

void MainWindow::prepare_preview_selection_sampling() {
    // The session may have ended or may have set no hook. Calling an empty std::function would
    // throw.
    if (preview_selection_session_ == nullptr || !preview_selection_session_->selection_sampling) {
        return;
    }
    // A copy, so that the hook may replace itself while it runs.
    const std::function<void()> hook = preview_selection_session_->selection_sampling;
    hook();
}

// The canvas that was active when the outermost lock began, which need not be the active one now.
// It is cleared when that lock ends, and is null as well if the lock began with no active canvas.
CanvasWidget* MainWindow::preview_lock_canvas() const { return preview_lock_canvas_.data(); }

// ---- Enabling.

void MainWindow::update_document_action_state() {
    const bool has_document = has_active_document();
    const bool locked = preview_dialog_edit_locked();
    refresh_revert_action();
    update_legacy_plugin_repeat_actions(*this);

    // This pass gives every document action its base state, and the blocks further down narrow it
    // by id, property, depth or channel view. They have to run later, because this pass would
    // enable again what they had turned off.
    for (QAction* action : std::as_const(document_actions_)) {
        if (action == nullptr) {
            continue;
        }
        bool enabled = has_document && !locked;
        if (locked && has_document) {
            enabled = document_action_enabled_during_preview_lock(action);
        }
        action->setEnabled(enabled);
    }
    // Widgets get no exceptions: any lock disables them, even one that leaves view or selection
    // commands usable.
    for (QWidget* widget : std::as_const(document_widgets_)) {
        if (widget != nullptr) {
            widget->setEnabled(has_document && !locked);
        }
    }
    for (QAction* action : std::as_const(tool_actions_)) {
        if (action == nullptr) {
            continue;
        }
        // Having a document plays no part here. Under a lock only selection tools stay on, and
        // only with a preview selection session. The pass runs after the one for document actions,
        // so it has the last word on an action held in both lists.
        bool enabled = !locked;
        if (locked) {
            const std::optional<int> tool = action_tool_value(*action);
            enabled = preview_selection_session_ != nullptr && tool.has_value() && is_selection_tool_value(*tool);
        }
        action->setEnabled(enabled);
    }
    if (layer_list_ != nullptr) {
        // The Filter Library previews in the document itself, so its lock leaves the eyes
        // usable; any other lock keeps the list away from the layers it previews on.
        const bool eyes_only = locked && has_document && gmic_library_is_open(*this);
        // Set on every refresh, also to false, so the restriction goes away with the lock. With no
        // lock the list is enabled in full, whether or not a document is open.
        layer_list_->set_visibility_only(eyes_only);
        layer_list_->setEnabled(!locked || eyes_only);
    }
    for (QWidget* well : {foreground_color_well_, background_color_well_}) {
        if (well != nullptr) {
            well->setEnabled(has_document && !locked);
        }
    }
    refresh_add_layer_mask_button_state(*this);

    if (has_document) {
        const Document& doc = document();
        const BitDepth depth = doc.color_state().depth;
        // The depth and palette rules only disable; the base pass has already enabled what is
        // allowed. At f32, for instance, indexed mode goes off here and the commands in
        // kDisabledAt32Bits go off below, while at u8 neither rule applies.
        if (depth != BitDepth::u8) {
            disable_registered(QStringLiteral("image.mode_indexed"));
        }
        if (doc.palette_editing().has_value()) {
            disable_registered(QStringLiteral("image.mode_16_bit"));
            disable_registered(QStringLiteral("image.mode_32_bit"));
        }
        if (depth == BitDepth::f32) {
            for (const char* id : kDisabledAt32Bits) {
                disable_registered(QString::fromLatin1(id));
            }
        }
    }

    // From here on channel view overrides the base state. Leaving channel view needs no undoing,
    // since the next refresh starts again from the base pass.
    if (active_canvas_ != nullptr && canvas_in_channel_view(*active_canvas_)) {
        const CanvasWidget& canvas = *active_canvas_;
        for (QAction* action : std::as_const(document_actions_)) {
            if (action != nullptr && action->property(kChannelViewBlockedProperty).toBool()) {
                action->setEnabled(false);
            }
        }
        for (const char* id : kChannelViewBlockedCommands) {
            disable_registered(QString::fromLatin1(id));
        }
        // Filter commands are recognized by their id prefix, so a newly registered filter is
        // covered without a table entry. The gallery has a different prefix and is therefore
        // disabled by name below.
        for (const HotkeyCommand& command : hotkeys_.commands()) {
            if (command.action != nullptr && command.id.startsWith(QLatin1String("velmor.filters."))) {
                command.action->setEnabled(false);
            }
        }
        disable_registered(QStringLiteral("filter.gallery"));
        // Unlike the tables of blocked commands, the loop below can also enable. The document and
        // lock tests are repeated for that reason; without them, a locked document would get its
        // brushes and fills back as soon as a channel was paintable.
        const bool paintable = has_document && !locked && canvas_channel_paintable(canvas);
        for (const char* id : kChannelPaintCommands) {
            set_registered_enabled(QString::fromLatin1(id), paintable);
        }
        const bool quick_mask = canvas.quick_mask_active();
        if (quick_mask || canvas.editing_smart_filter_mask()) {
            // Actions marked by the property are blocked for the quick mask only, whereas the
            // table below applies to both kinds of mask. The paint commands set above are in
            // neither table of blocked commands, so painting on a mask stays possible.
            if (quick_mask) {
                for (QAction* action : std::as_const(document_actions_)) {
                    if (action != nullptr && action->property(kQuickMaskBlockedProperty).toBool()) {
                        action->setEnabled(false);
                    }
                }
            }
            for (const char* id : kMaskEditBlockedCommands) {
                disable_registered(QString::fromLatin1(id));
            }
        }
    }

    bool active_floated = false;
    bool any_floated = false;
    for (const auto& session : session_store_->sessions()) {
        if (session->float_window != nullptr) {
            any_floated = true;
            // The null test matters: without it, a floated session that has no canvas would equal
            // a null active canvas and count as the active document.
            if (session->canvas != nullptr && session->canvas == active_canvas_) {
                active_floated = true;
            }
        }
    }
    const bool has_tabs = document_tabs_ != nullptr && document_tabs_->count() > 0;
    const bool open = has_document && !locked;
    // Float and dock are opposites, so at most one of them is enabled. With the active document
    // docked and another one floating, float and consolidate are on and dock is off.
    set_registered_enabled(QStringLiteral("window.float_document"), open && !active_floated);
    set_registered_enabled(QStringLiteral("window.dock_document"), open && active_floated);
    set_registered_enabled(QStringLiteral("window.consolidate_all_to_tabs"), open && any_floated);
    set_registered_enabled(QStringLiteral("window.float_all"), open && has_tabs);
    set_registered_enabled(QStringLiteral("window.tile_windows"), open);
    set_registered_enabled(QStringLiteral("window.cascade_windows"), open);

    // The refreshes below follow the general passes, so that what they set is not overwritten by
    // them. An action with conditions of its own, such as the smart filter conversion, needs its
    // refresh placed here.
    refresh_convert_for_smart_filters_action_state();
    refresh_mask_properties_action_states(*this);
    update_last_filter_action();
    refresh_paste_without_document_state(*this);
    refresh_image_mode_actions();
    refresh_bit_depth_actions();
    refresh_palette_panel();
    refresh_saved_selection_actions(*this);
    refresh_vector_stroke_controls(*this);
    refresh_options_bar(*this);
}

void MainWindow::refresh_convert_for_smart_filters_action_state() {
    QAction* action = registered_action(QStringLiteral("filter.convert_for_smart_filters"));
    if (action == nullptr) {
        return;
    }
    // This replaces whatever the document pass decided, so the lock and the channel view have to
    // be tested again here.
    bool enabled = has_active_document() && !preview_dialog_edit_locked() &&
                   (active_canvas_ == nullptr || !canvas_in_channel_view(*active_canvas_));
    if (enabled) {
        const Document& doc = document();
        const std::optional<std::uint64_t> id = doc.active_layer_id();
        const Layer* layer = id.has_value() ? doc.find_layer(*id) : nullptr;
        // The tests run left to right, so a missing layer stops before it is used and the pixels
        // are read only for a pixel layer. An 8-bit layer with 3 or 4 channels qualifies; one with
        // a single channel, a greater depth or the smart object entry does not.
        enabled = layer != nullptr && layer->kind() == LayerKind::pixel &&
                  layer->metadata().find("velmor.smart_object") == layer->metadata().end() &&
                  layer->pixels().format().depth == BitDepth::u8 && layer->pixels().format().channel_count >= 3;
    }
    action->setEnabled(enabled);
}

// ---- The lock.

MainWindow::PreviewDialogEditLock MainWindow::lock_preview_dialog_edits() { return PreviewDialogEditLock(this); }

// Locks nest, and only the step from 0 to 1 changes anything. A second dialog opened over the
// first just raises the depth to 2, and the canvases stay locked until both guards are gone.
void MainWindow::begin_preview_dialog_edit_lock() {
    ++preview_lock_depth_;
    if (preview_lock_depth_ > 1) {
        return;
    }
    preview_lock_canvas_ = active_canvas_;
    for (CanvasWidget* canvas : open_canvases()) {
        canvas->set_edit_locked(true);
    }
    // Selection edits are let through on the active canvas only. This runs for the outermost lock
    // alone, so the preview selection session must be set before that lock begins; one set later
    // gets neither the callback nor the permission from a nested lock.
    if (preview_selection_session_ != nullptr && active_canvas_ != nullptr) {
        active_canvas_->set_selection_sampling_callback([this] { prepare_preview_selection_sampling(); });
        active_canvas_->set_selection_edits_allowed_while_locked(true);
    }
    // Only the tab bar is disabled, which stops switching between documents. Disabling the whole
    // tab widget would also disable the canvases inside it, and with them zooming and scrolling.
    if (document_tabs_ != nullptr) {
        document_tabs_->tabBar()->setEnabled(false);
    }
    update_document_action_state();
    update_undo_redo_actions();
    sync_shape_appearance_panel();
}

void MainWindow::end_preview_dialog_edit_lock() {
    // An end without a matching begin does nothing, so the depth never falls below zero and the
    // next begin counts as 1 again.
    if (preview_lock_depth_ <= 0) {
        preview_lock_depth_ = 0;
        return;
    }
    --preview_lock_depth_;
    if (preview_lock_depth_ > 0) {
        return;
    }
    // Every open canvas is reset, not just the one noted at the start, since the active canvas may
    // have changed in between. The empty callback drops the lambda that points to this window.
    for (CanvasWidget* canvas : open_canvases()) {
        canvas->set_selection_edits_allowed_while_locked(false);
        canvas->set_selection_sampling_callback(std::function<void()>());
        canvas->set_edit_locked(false);
    }
    preview_lock_canvas_.clear();
    if (document_tabs_ != nullptr) {
        document_tabs_->tabBar()->setEnabled(true);
    }
    update_document_action_state();
    update_undo_redo_actions();
    if (pattern_adoption_pending_) {
        // After the updates above and whatever the closing dialog still runs.
        QTimer::singleShot(0, this, [this] {
            // Tested again because the flag may have changed before the timer fires. With a delay
            // of 0 the call waits for the event loop, and since the window is the timer's context
            // object, it is dropped if the window is destroyed first.
            if (pattern_adoption_pending_) {
                adopt_library_patterns_in_open_documents();
            }
        });
    }
}

}  // namespace velmor::ui
