/*
 * Maps the string key of a menu entry to a handler and runs it behind an exception guard.
 * run_menu_command finds the key in a table sorted on first use and passes the handler the window,
 * the new check state and the triggering QAction; a key without a handler is reported in the
 * status bar. Handlers are thin adapters, many of them templates whose arguments fix a command's
 * parameters at compile time, and they look up the active document or canvas when called. If a
 * command throws a standard exception, the document is stepped back through its undo history
 * before the error is shown.
 */
#include "ui/menus/menu_command_handlers.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QSignalBlocker>
#include <QSize>
#include <QStatusBar>

#include <algorithm>
#include <exception>
#include <functional>
#include <new>
#include <utility>

#include "core/color/blend_mode.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/process/environment.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/zoom_ladder.h"
#include "ui/dialogs/ai_setup_dialog.h"
#include "ui/dialogs/release_notes_dialog.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/menus/appimage_menu_entry_command.h"
#include "ui/menus/command_search_command.h"
#include "ui/menus/filter_gallery_command.h"
#include "ui/menus/image_commands.h"
#include "ui/menus/menu_action_factories.h"
#include "ui/menus/type_menu_states.h"
#include "ui/presets/style_manager_dialog.h"
#include "ui/print/print_layout.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/window/adjustment_layer_editing.h"
#include "ui/window/about_splash.h"
#include "ui/window/animation_preview_window.h"
#include "ui/window/canvas_backdrop_commands.h"
#include "ui/window/channels/main_window_channels.h"
#include "ui/window/define_presets.h"
#include "ui/window/fill_commands.h"
#include "ui/window/gmic/gmic_library_command.h"
#include "ui/window/guide_dialogs.h"
#include "ui/window/layer_alignment_commands.h"
#include "ui/window/layer_style_command.h"
#include "ui/window/layers/cross_document_layers.h"
#include "ui/window/layers/files_as_layers_command.h"
#include "ui/window/layers/fill_layer_commands.h"
#include "ui/window/layers/layer_clipboard.h"
#include "ui/window/layers/layer_mask_commands.h"
#include "ui/window/layers/layer_rasterize_commands.h"
#include "ui/window/layers/layer_style_clipboard.h"
#include "ui/window/layers/layer_svg_css_ungroup.h"
#include "ui/window/layers/layer_via_copy.h"
#include "ui/window/layers/mask_properties_command.h"
#include "ui/window/layers/merge_visible_copy.h"
#include "ui/window/liquify/liquify_command.h"
#include "ui/window/ocr/find_matching_font_command.h"
#include "ui/window/perspective/perspective_planes_command.h"
#include "ui/window/scripting_guide.h"
#include "ui/window/selection/high_quality_object_selection_model.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_custom_shapes.h"
#include "ui/window/main_window_shape_attributes.h"
#include "ui/window/options_bar/options_bar_vector_paint.h"
#include "ui/window/ocr/text_recognition_commands.h"
#include "ui/window/paths/path_component_clipboard.h"
#include "ui/window/paths/path_component_commands.h"
#include "ui/window/paths/path_component_layer_commands.h"
#include "ui/window/preset_manager_openers.h"
#include "ui/window/print/print_commands.h"
#include "ui/window/remove_object_dialog.h"
#include "ui/window/scripts/script_commands.h"
#include "ui/window/scripts/scripts_menu.h"
#include "ui/window/selection/automatic_selection_commands.h"
#include "ui/window/selection/color_range_dialog.h"
#include "ui/window/selection/selection_modify_dialogs.h"
#include "ui/window/session/document_context_menu.h"
#include "ui/window/smart_objects/smart_filter_stack_edits.h"
#include "ui/window/smart_objects/smart_object_conversions.h"
#include "ui/window/stroke_selection_command.h"
#include "ui/window/style_contour_libraries.h"
#include "ui/window/tile_preview_window.h"
#include "ui/window/tile_seam_command.h"
#include "ui/window/transform_mode_commands.h"
#include "ui/window/watermarks/watermark_commands.h"
#include "ui/window/window_updates.h"

namespace velmor::ui {

// The handlers reach the window's view settings, which the View toggles write directly.
struct MenuCommandHandlers {
    using View = MainWindow::ViewSettings;

    // A canvas aid: the window's setting, every open canvas, the stored settings.
    template <bool View::*Field>
    static void canvas_aid(MainWindow& window, const MenuCommandCall& call) {
        // Field is a template argument, so one body yields a separate handler per setting and the
        // table can name it directly, as in canvas_aid<&V::grid_visible>. The setting has to be
        // written before the two calls below, because neither is handed the new value.
        window.view_.*Field = call.on;
        window.apply_canvas_aids_to_open_canvases();
        // This save is the difference from running_view_flag, which stops after updating the
        // canvases.
        window.save_view_settings();
    }

    // Selection edges and the target path change only the running window.
    template <bool View::*Field>
    static void running_view_flag(MainWindow& window, const MenuCommandCall& call) {
        window.view_.*Field = call.on;
        window.apply_canvas_aids_to_open_canvases();
    }

    static void content_outside_canvas(MainWindow& window, const MenuCommandCall& call) {
        window.view_.content_outside_canvas = call.entry != nullptr && call.entry->isChecked();
        window.apply_canvas_aids_to_open_canvases();
        window.save_view_settings();
    }

    // The same three steps as canvas_aid, followed by a refresh of the preview's action. The
    // refresh comes last, when the setting has been written, applied to the canvases and saved.
    static void vector_preview(MainWindow& window, const MenuCommandCall& call) {
        window.view_.vector_preview = call.on;
        window.apply_canvas_aids_to_open_canvases();
        window.save_view_settings();
        refresh_vector_preview_action(window);
    }

    // An empty optional is stored as it stands and so clears an earlier override. The colour is
    // taken by value and moved, so a caller can hand over a temporary or its own copy.
    static void backdrop_override(MainWindow& window, std::optional<QColor> color) {
        window.view_.backdrop_color_override = std::move(color);
        window.apply_canvas_aids_to_open_canvases();
        window.save_view_settings();
    }

    // The vector is returned by value, so documents opened or closed later do not change it. The
    // raw pointers in it are good just as long as those canvases live.
    static std::vector<CanvasWidget*> open_canvases(const MainWindow& window) { return window.open_canvases(); }

    // Loads the stored layout on first need. A default-constructed QPageLayout is invalid, so
    // validity doubles as the "already loaded" mark; if the stored layout turns out invalid too,
    // the next request loads it again.
    static QPageLayout& print_page_layout(MainWindow& window) {
        if (!window.print_page_layout_.isValid()) {
            window.print_page_layout_ = load_stored_print_page_layout();
        }
        // A reference to the window's own member, so a change made by the caller is what the next
        // request sees. It must not be kept longer than the window.
        return window.print_page_layout_;
    }
};

// Hands out the live layout, not a copy, with the same load on first need.
QPageLayout& window_print_page_layout(MainWindow& window) { return MenuCommandHandlers::print_page_layout(window); }

// Sets, applies and saves the override in one go; std::nullopt removes it.
void store_canvas_backdrop_override(MainWindow& window, std::optional<QColor> color) {
    MenuCommandHandlers::backdrop_override(window, std::move(color));
}

std::vector<CanvasWidget*> open_document_canvases(const MainWindow& window) {
    return MenuCommandHandlers::open_canvases(window);
}

namespace {

// The text is also the lookup key for its translation, so a change of wording needs the
// translation catalogues to follow. %1 receives the entry text after clean_entry_text has tidied
// it.
constexpr const char* kNotAvailable = "%1 is not available yet.";

// Holds the one replaceable opener for help pages. It is a function-local static returned by
// reference, so set_help_url_opener_for_testing writes the same object that open_help reads.
[[nodiscard]] HelpUrlOpener& help_url_opener() {
    static HelpUrlOpener opener;
    return opener;
}

// ---- Handlers: each forwards to one command with the entry's fixed arguments.

template <auto Command>
void plain(MainWindow& window, const MenuCommandCall& /*call*/) {
    (void)(window.*Command)();
}

// A free function with a second argument fits neither plain<> nor window_command<>, so the call is
// written out.
void add_mask(MainWindow& window, const MenuCommandCall& /*call*/) { add_layer_mask(window, false); }

// Command is a function pointer fixed as a template argument, so each instantiation still has the
// ordinary handler signature and can sit in the constexpr table. A run-time argument would need a
// capture, which a function pointer cannot carry.
template <void (*Command)(MainWindow&, MaskCommandScope)>
void mask_command(MainWindow& window, const MenuCommandCall& /*call*/) {
    Command(window, MaskCommandScope::SelectedLayers);
}

// The entry's new check state is the state asked for.
template <void (*Command)(MainWindow&, bool, MaskCommandScope)>
void mask_scope_toggle(MainWindow& window, const MenuCommandCall& call) {
    // The command receives a target state and not a request to flip, so running it twice with the
    // same call.on asks for the same result.
    Command(window, call.on, MaskCommandScope::SelectedLayers);
}

// For toggles that take no mask scope: layer.mask_overlay and layer.view_mask.
template <void (*Command)(MainWindow&, bool)>
void mask_toggle(MainWindow& window, const MenuCommandCall& call) {
    Command(window, call.on);
}

// The four layer.combine_* rows differ in this template argument alone; all of them end in
// combine_selected_shape_layers.
template <PathCombineOp Operation>
void combine_shapes(MainWindow& window, const MenuCommandCall& /*call*/) {
    combine_selected_shape_layers(window, Operation);
}

// Command is a bare number passed straight through, 0 to 3 in the table. Break, join, merge and
// delete must keep the numbers run_path_point_command expects, because the compiler cannot notice
// a swap.
template <int Command>
void point_command(MainWindow& window, const MenuCommandCall& /*call*/) {
    run_path_point_command(window, Command);
}

// True for path.shapes_copy_to_new_layer, false for path.shapes_to_new_layer.
template <bool Copy>
void shapes_to_new_layer(MainWindow& window, const MenuCommandCall& /*call*/) {
    selected_path_components_to_new_layer(window, Copy);
}

// Counterpart of plain<> for free functions: plain<> calls a member of MainWindow, this passes the
// window as the argument. Command must take just a MainWindow& and return void, or the row does
// not compile. A function with a result or further parameters needs a handler or lambda of its
// own.
template <void (*Command)(MainWindow&)>
void window_command(MainWindow& window, const MenuCommandCall& /*call*/) {
    Command(window);
}

void filter_gallery(MainWindow& window, const MenuCommandCall& /*call*/) { visual_filter_gallery_dialog(window, nullptr); }

// The Select menu's automatic selections start a new selection.
template <void (*Command)(MainWindow&, SelectionMode)>
void new_selection(MainWindow& window, const MenuCommandCall& /*call*/) {
    Command(window, SelectionMode::New);
}

// Cut (0), copy (1) or paste (2) of the shapes selected with the path tools.
template <int Which>
void shapes_clipboard(MainWindow& window, const MenuCommandCall& /*call*/) {
    // Decided at compile time. The value 2 pastes; the others copy, and the flag Which == 0 turns
    // the copy into a cut. So shapes_clipboard<1> calls copy_path_components(window, false).
    if constexpr (Which == 2) {
        (void)paste_path_components(window);
    } else {
        copy_path_components(window, Which == 0);
    }
}

// The Type menu's choices carry what they choose as their entry's data: an
// alignment name, a direction, 0 or 1 for vertical, an anti-alias mode or a
// character style index.
void type_alignment(MainWindow& window, const MenuCommandCall& call) {
    // The seven type.align_* rows share this handler and the key is not handed on, so the entry's
    // data alone says which alignment is meant. A call without an entry therefore does nothing.
    if (call.entry != nullptr) {
        window.apply_text_alignment_to_active_editor(call.entry->data().toString());
    }
}

void type_direction(MainWindow& window, const MenuCommandCall& call) {
    if (call.entry != nullptr) {
        // The data must hold a Qt::LayoutDirection number: 0 is left to right, 1 right to left, 2
        // automatic. toInt() also gives 0 for missing data, so an entry made without any would ask
        // for left to right.
        window.apply_text_direction_to_active_editor(static_cast<Qt::LayoutDirection>(call.entry->data().toInt()));
    }
}

void type_orientation(MainWindow& window, const MenuCommandCall& call) {
    if (call.entry != nullptr) {
        // Any non-zero number means vertical. Missing data reads as 0 and so as horizontal.
        window.apply_text_orientation(call.entry->data().toInt() != 0, true);
    }
}

void type_anti_alias(MainWindow& window, const MenuCommandCall& call) {
    if (call.entry != nullptr) {
        // The seven anti-alias rows share this handler. An entry made without data would choose
        // mode 0, so the data has to be set when the entry is created.
        window.choose_text_anti_alias(call.entry->data().toInt());
    }
}

void type_opentype(MainWindow& window, const MenuCommandCall& call) {
    // Runs ahead of the null test, so the Type menu is refreshed even for a call without an entry.
    // The requested state is not lost if the refresh alters check marks, because call.on is a
    // plain value taken before it.
    refresh_type_menu_states(window);
    if (call.entry != nullptr) {
        // Two inputs, unlike the choices above: the data says which character style, call.on
        // whether it is switched on or off.
        window.apply_text_character_style_to_active_editor(call.entry->data().toInt(), call.on);
    }
}

// The table uses three combinations: reveal all is <false, false>, hide all is <true, false>, and
// the current path is <false, true>.
template <bool HideAll, bool FromWorkPath>
void vector_mask_add(MainWindow& window, const MenuCommandCall& /*call*/) {
    add_vector_mask(window, HideAll, FromWorkPath);
}

// Checked: the layer mask, or the smart filter mask of a layer without one.
void edit_mask(MainWindow& window, const MenuCommandCall& call) {
    // No open document and a document without an active layer both end as an empty optional, so
    // the code below has one case to handle. The document test has to come first, as document() is
    // asked for just when one is active.
    const std::optional<std::uint64_t> active =
        window.has_active_document() ? window.document().active_layer_id() : std::nullopt;
    // Can be null even with an id, if find_layer has no such layer; the tests below allow for
    // that.
    const Layer* layer = active ? window.document().find_layer(*active) : nullptr;
    // Unchecking goes back to the content whatever the layer is, even when none was found.
    // Checking with a layer mask edits that mask. Checking without one falls through to the smart
    // filter mask, and checking with no layer does nothing.
    if (!call.on || (layer != nullptr && layer->mask())) {
        // At this point the entry is either unchecked or the layer is known to have a mask, so
        // call.on alone can pick the target.
        set_layer_edit_target_ui(window, call.on ? LayerEditTarget::LayerMask : LayerEditTarget::Content, true);
    } else if (layer != nullptr) {
        (void)set_smart_filter_mask_edit_target_ui(window, layer->id(), MaskDisplayMode::MaskOverlay, true);
    }
}

void resolve_missing_fonts_from_menu(MainWindow& window, const MenuCommandCall& /*call*/) {
    window.show_resolve_missing_fonts_dialog(false);
}

// file.file_info and file.scan_for_watermarks open the same dialog; this flag is the one thing
// that differs between them.
template <bool WatermarksPage>
void file_info(MainWindow& window, const MenuCommandCall& /*call*/) {
    window.show_file_info_dialog(WatermarksPage);
}

// plain<> suits members without parameters, because a pointer to member carries no default
// arguments and cannot choose between overloads. A handler with the call written out, like this
// one, resolves both in the normal way.
void open_clipboard(MainWindow& window, const MenuCommandCall& /*call*/) { window.open_clipboard_document(); }

void files_as_layers(MainWindow& window, const MenuCommandCall& /*call*/) { import_files_as_layers(window); }

void copy_svg(MainWindow& window, const MenuCommandCall& /*call*/) { copy_as_svg(window); }

void copy_css(MainWindow& window, const MenuCommandCall& /*call*/) { copy_as_css(window); }

void ungroup(MainWindow& window, const MenuCommandCall& /*call*/) { ungroup_selected_layers(window); }

void merged_copy(MainWindow& window, const MenuCommandCall& /*call*/) { copy_merged(window); }

// Two rows share the dialog: file.preferences asks for the page used last and
// edit.keyboard_shortcuts for the hotkeys page.
template <MainWindow::PreferencesPage Page>
void preferences(MainWindow& window, const MenuCommandCall& /*call*/) {
    window.show_preferences(Page);
}

void gradient_manager(MainWindow& window, const MenuCommandCall& /*call*/) { open_gradient_manager(window, nullptr); }

void pattern_manager(MainWindow& window, const MenuCommandCall& /*call*/) { open_pattern_manager(window, nullptr); }

void brush_tips_manager(MainWindow& window, const MenuCommandCall& /*call*/) {
    open_brush_tip_manager(window, nullptr);
}

void saved_brushes_manager(MainWindow& window, const MenuCommandCall& /*call*/) {
    window.manage_automation_brush_presets(nullptr);
}

void define_brush_tip(MainWindow& window, const MenuCommandCall& /*call*/) { define_brush_tip_from_selection(window); }

void define_pattern(MainWindow& window, const MenuCommandCall& /*call*/) { define_pattern_from_document(window); }

void remove_object(MainWindow& window, const MenuCommandCall& /*call*/) { remove_object_dialog(window); }

void define_shape_from_path(MainWindow& window, const MenuCommandCall& /*call*/) {
    define_custom_shape_from_path(window);
}

void define_shape_from_svg(MainWindow& window, const MenuCommandCall& /*call*/) {
    define_custom_shape_from_svg_file(window);
}

void shapes_manager(MainWindow& window, const MenuCommandCall& /*call*/) { open_custom_shape_manager(window, nullptr); }

// Serves the five rows from edit.transform_scale to edit.transform_perspective.
// edit.free_transform and edit.warp_transform have functions of their own and go through
// window_command<>.
template <TransformDistortMode Mode>
void transform_mode(MainWindow& window, const MenuCommandCall& /*call*/) {
    transform_active_layer_mode(window, Mode);
}

void copy_image(MainWindow& window, const MenuCommandCall& /*call*/) {
    // session() is asked for just when a document is active, here and in duplicate_document. With
    // none open the entry does nothing and shows no message.
    if (window.has_active_document()) {
        copy_document_image_to_clipboard(window, window.session().id);
    }
}

void via_copy(MainWindow& window, const MenuCommandCall& /*call*/) { layer_via_copy(window); }

void via_cut(MainWindow& window, const MenuCommandCall& /*call*/) { layer_via_cut(window); }

void duplicate_to_document(MainWindow& window, const MenuCommandCall& /*call*/) {
    duplicate_layer_to_document(window);
}

void duplicate_document(MainWindow& window, const MenuCommandCall& /*call*/) {
    if (window.has_active_document()) {
        // The id is passed, not the session itself, so the command does not depend on a reference
        // taken here.
        duplicate_document_session(window, window.session().id);
    }
}

void export_for_web(MainWindow& window, const MenuCommandCall& /*call*/) { window.export_for_web(); }

// False for edit.paste, true for edit.paste_in_place; both end in the same window method.
template <bool InPlace>
void paste(MainWindow& window, const MenuCommandCall& /*call*/) {
    window.paste_clipboard(InPlace);
}

void new_layer(MainWindow& window, const MenuCommandCall& /*call*/) { window.add_layer(nullptr, false); }

template <AlignEdge Edge>
void align(MainWindow& window, const MenuCommandCall& /*call*/) {
    align_selected_layers(window, Edge);
}

// Eight rows use this: the same six edges and centres as align<>, plus horizontal and vertical
// spacing.
template <DistributeMode Mode>
void distribute(MainWindow& window, const MenuCommandCall& /*call*/) {
    distribute_selected_layers(window, Mode);
}

void align_to(MainWindow& window, const MenuCommandCall& call) { set_align_to_canvas(window, call.on); }

// Delta is -1 for the layer below and 1 for the layer above. Extend is true in the two
// select.add_layer_* rows, which add to the layer selection instead of moving it.
template <int Delta, bool Extend>
void step_layer_selection(MainWindow& window, const MenuCommandCall& /*call*/) {
    window.step_layer_selection(Delta, Extend);
}

// Sets the proof and does not toggle it, so choosing the entry again asks for the same state.
// Among these handlers the way out is rgb_mode or indexed_mode.
void cmyk_proof_mode(MainWindow& window, const MenuCommandCall& /*call*/) { window.set_document_cmyk_proof(true); }

// Serves both view.proof_colors and view.gamut_warning. call.on is not used, so the refresh has to
// read the two states for itself.
void refresh_proof(MainWindow& window, const MenuCommandCall& /*call*/) { window.refresh_proof_display(true); }

// RGB Color leaves CMYK Proof, else converts a palette document back to RGB.
void rgb_mode(MainWindow& window, const MenuCommandCall& /*call*/) {
    // With the proof on, the entry drops the proof and stops there without converting. The
    // conversion is reached when no proof is active, and also with no document open, so
    // convert_document_to_rgb gets that case too.
    if (window.has_active_document() && window.session().cmyk_proof) {
        window.set_document_cmyk_proof(false);
        return;
    }
    window.convert_document_to_rgb();
}

// A document that is now palette-editing leaves CMYK Proof.
void indexed_mode(MainWindow& window, const MenuCommandCall& /*call*/) {
    // The conversion comes first because its outcome decides the rest. palette_editing() is read
    // back afterwards instead of being assumed, so a document that did not become a palette
    // document keeps its CMYK Proof.
    window.convert_document_to_indexed();
    // The active document is tested again after the conversion, before document() and session()
    // are used.
    if (window.has_active_document() && window.document().palette_editing() && window.session().cmyk_proof) {
        window.set_document_cmyk_proof(false);
    }
}

// Used with u8, u16 and f32 for the 8, 16 and 32 bit entries; the last is floating point, not a
// wider integer.
template <BitDepth Depth>
void bit_depth_mode(MainWindow& window, const MenuCommandCall& /*call*/) {
    window.convert_document_bit_depth(Depth);
}

void hide_panels(MainWindow& window, const MenuCommandCall& call) { window.set_panels_hidden(call.on); }

// canvasExitFullScreenAction uses the same instantiation as view.screen_mode_standard, so leaving
// full screen and choosing the standard mode are one command.
template <MainWindow::ScreenMode Mode>
void screen_mode(MainWindow& window, const MenuCommandCall& /*call*/) {
    window.set_screen_mode(Mode);
}

// The filter named by the entry's "velmor.filterIdentifier": its settings
// dialog, or its defaults for a filter without one.
void entry_filter(MainWindow& window, const MenuCommandCall& call) {
    // The velmor.filters.* rows and the filterAction_ keys from run_menu_command share this
    // handler, which is not told the key. The property on the entry therefore has to name the
    // filter; without an entry or property the id stays empty and nothing runs.
    const QString id = call.entry != nullptr ? call.entry->property(kFilterIdentifierProperty).toString() : QString();
    if (!id.isEmpty()) {
        window.apply_filter(id, nullptr);
    }
}

// ---- The active canvas: nothing without one.

template <auto Operation>
void on_canvas(MainWindow& window, const MenuCommandCall& /*call*/) {
    // For canvas methods without arguments. The canvas is fetched and tested at the moment of the
    // call, so a handler never holds on to one between calls.
    if (CanvasWidget* canvas = window.active_canvas()) {
        (canvas->*Operation)();
    }
}

template <int Percent>
void zoom_to(MainWindow& window, const MenuCommandCall& /*call*/) {
    if (CanvasWidget* canvas = window.active_canvas()) {
        // Dividing by 100.0 keeps the arithmetic in floating point: zoom_to<200> passes 2.0 and
        // zoom_to<100> passes 1.0. With an integer divisor a row such as 50 would come out as 0.
        canvas->set_view_zoom_centered(Percent / 100.0);
    }
}

template <bool Up>
void zoom_step(MainWindow& window, const MenuCommandCall& /*call*/) {
    // The entries are document actions, but a shortcut may fire while the
    // last canvas is going: check rather than trust the enabling.
    if (CanvasWidget* canvas = window.active_canvas()) {
        // The step is worked out from the canvas's present zoom, so no position on the ladder has
        // to be remembered, and a zoom changed by other means is taken into account.
        canvas->set_view_zoom_centered(next_zoom_ladder_step(canvas->view_zoom(), Up));
    }
}

template <int Step>
void rotate_view(MainWindow& window, const MenuCommandCall& /*call*/) {
    if (CanvasWidget* canvas = window.active_canvas()) {
        // Step 0 is the reset, since a turn by nothing would have no use. Other steps add to the
        // present angle: from 30, rotate_view<15> asks for 45 and rotate_view<-15> for 15.
        canvas->set_view_rotation(Step == 0 ? 0.0 : canvas->view_rotation() + Step);
    }
}

template <CanvasWidget::ViewScroll Direction>
void scroll_view(MainWindow& window, const MenuCommandCall& /*call*/) {
    if (CanvasWidget* canvas = window.active_canvas()) {
        canvas->scroll_view(Direction);
    }
}

void show_tiling(MainWindow& window, const MenuCommandCall& call) {
    if (CanvasWidget* canvas = window.active_canvas()) {
        // Set on the active canvas alone, unlike the aids in canvas_aid, which are applied to the
        // open canvases together.
        canvas->set_tiling_preview_enabled(call.on);
    }
}

void tile_preview(MainWindow& window, const MenuCommandCall& call) { set_tile_preview_shown(window, call.on); }

void extras(MainWindow& window, const MenuCommandCall& call) {
    // Kept in a variable because it is needed twice: to toggle the extras, then to read the result
    // back for the check mark.
    CanvasWidget* canvas = window.active_canvas();
    if (canvas != nullptr) {
        canvas->toggle_extras_visible();
    }
    if (call.entry != nullptr) {
        // The entry follows the canvas here: its check mark is set from extras_visible() after the
        // toggle, whatever call.on was. The blocker keeps setChecked from emitting toggled, which
        // would run the command again for an entry wired to that signal.
        const QSignalBlocker quiet(call.entry);
        // With no canvas the entry is shown checked.
        call.entry->setChecked(canvas != nullptr ? canvas->extras_visible() : true);
    }
}

// Selection commands run through the canvas's undoable wrapper, which looks
// the canvas up again when it runs.
// The active canvas when it takes selection edits; a locked one says why not.
CanvasWidget* selection_editing_canvas(MainWindow& window) {
    // Null covers both "no canvas" and "locked", so callers have one test to make. Just the locked
    // case says anything to the user.
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr) {
        return nullptr;
    }
    // A key reaches its entry before the canvas: refuse as the canvas would.
    if (canvas->edit_locked() && !canvas->selection_edits_allowed_while_locked()) {
        // The canvas shows its own message, so callers must not add a second one when they get
        // null.
        canvas->show_edit_locked_message();
        return nullptr;
    }
    return canvas;
}

template <auto Operation>
void selection_command(MainWindow& window, const char* label) {
    // Tested before the wrapper is entered, so a refused command does not reach
    // run_selection_command at all.
    CanvasWidget* canvas = selection_editing_canvas(window);
    if (canvas == nullptr) {
        return;
    }
    // The label arrives as English source text and is translated here, so callers pass a plain
    // literal. The lambda captures the window and not the canvas pointer above, which therefore
    // cannot be used stale if the wrapper changes the active canvas.
    canvas->run_selection_command(QCoreApplication::translate(kDefaultTranslationContext, label), [&window] {
        if (CanvasWidget* current = window.active_canvas()) {
            (current->*Operation)();
        }
    });
}

void select_all(MainWindow& window, const MenuCommandCall& /*call*/) {
    // As the canvas refuses the key.
    if (const CanvasWidget* canvas = window.active_canvas(); canvas != nullptr && canvas->quick_mask_active()) {
        // Looked up in the canvas class's translation context, so the wording has to match the
        // source string known there.
        window.show_status_error(QCoreApplication::translate("velmor::ui::CanvasWidget",
                                                             "Select All is unavailable in Quick Mask mode"));
        // Returns before selection_command, so in Quick Mask mode the undoable wrapper is not
        // entered.
        return;
    }
    selection_command<&CanvasWidget::select_all>(window, "Select All");
}

void reselect(MainWindow& window, const MenuCommandCall& /*call*/) {
    selection_command<&CanvasWidget::reselect>(window, "Reselect");
}

void inverse(MainWindow& window, const MenuCommandCall& /*call*/) {
    selection_command<&CanvasWidget::invert_selection>(window, "Inverse Selection");
}

// Grow, Similar and the layer's transparency read the rendered document, so
// an open preview's selection sampling is settled first.
void grow(MainWindow& window, const MenuCommandCall& /*call*/) {
    // Has to run before selection_command; settled afterwards, it would be too late for the pixels
    // that the grow step reads. similar and layer_transparency keep the same order.
    window.prepare_preview_selection_sampling();
    selection_command<&CanvasWidget::grow_selection>(window, "Grow Selection");
}

void similar(MainWindow& window, const MenuCommandCall& /*call*/) {
    window.prepare_preview_selection_sampling();
    selection_command<&CanvasWidget::select_similar_to_selection>(window, "Select Similar");
}

// The object inside the selection, through the segmentation service.
void object_in_selection(MainWindow& window, const MenuCommandCall& /*call*/) {
    maybe_offer_high_quality_object_selection_model(window);
    CanvasWidget* canvas = selection_editing_canvas(window);
    // Calls the canvas directly, not through run_selection_command, and uses the returned flag:
    // the message appears just when the canvas reports success. The lock refusal still applies,
    // because the canvas came from selection_editing_canvas.
    if (canvas != nullptr && canvas->select_object_in_selection()) {
        window.statusBar()->showMessage(QCoreApplication::translate("velmor::ui::MainWindow", "Selected the object"));
    }
}

void layer_transparency(MainWindow& window, const MenuCommandCall& /*call*/) {
    window.prepare_preview_selection_sampling();
    // Must come before the command, which works on the active layer and would otherwise have none
    // to read.
    window.select_only_layer_if_none_active();
    selection_command<&CanvasWidget::select_active_layer_opaque_pixels>(window, "Load Layer Transparency");
}

void quick_mask_options(MainWindow& window, const MenuCommandCall& /*call*/) { window.quick_mask_options_dialog(); }

void show_all_layers(MainWindow& window, const MenuCommandCall& /*call*/) { window.set_all_layers_visible(true); }

// Names a mode outright, whereas blend_step moves by 1 or -1 from the present mode.
template <BlendMode Mode>
void blend_shortcut(MainWindow& window, const MenuCommandCall& /*call*/) {
    window.set_blend_mode_from_shortcut(Mode);
}

template <int Step>
void blend_step(MainWindow& window, const MenuCommandCall& /*call*/) {
    window.step_layer_blend_mode(Step);
}

// A Hide & Lock entry: its check state sets one lock bit of the selected layers.
template <unsigned Flag>
void lock_flag(MainWindow& window, const MenuCommandCall& call) {
    // Flag is a bit and not an index. The table uses 2, 4 and 8, separate powers of two, so a lock
    // can be changed without naming the others; call.on says whether the bit is set or cleared.
    window.set_active_layer_lock_flag(Flag, call.on);
}

void lock_all(MainWindow& window, const MenuCommandCall& call) { window.set_active_layer_lock_all(call.on); }

// A Layer Style entry: the dialog on its page or effect, the effect switched on.
template <int Effect, int Page = 0>
void layer_style_entry(MainWindow& window, const MenuCommandCall& /*call*/) {
    // Stays empty for Effect -1, as in layer.styles, and the dialog then gets no particular
    // effect. A negative number is needed for this because 0 is a real effect, bevel and emboss in
    // the table.
    std::optional<LayerStyleEffect> effect;
    if (Effect >= 0) {
        // The cast checks nothing, so the numbers 0 to 9 in the layerMenuStyle* rows must match
        // the values of LayerStyleEffect. Reordering that enum would send entries to the wrong
        // effect without a compile error.
        effect = static_cast<LayerStyleEffect>(Effect);
    }
    // Page is 1 for layer.style_presets and keeps its default 0 in the other rows. It is cast
    // without a check, just as the effect is.
    edit_active_layer_style(window, effect, 0, true, static_cast<LayerStyleStartPage>(Page));
}

// Show Layer Styles on the active layer, from the entry's new check state.
void show_layer_styles(MainWindow& window, const MenuCommandCall& call) {
    // Both tests protect the next line: document() needs an active document, and the optional id
    // must hold a value before it is dereferenced.
    if (window.has_active_document() && window.document().active_layer_id()) {
        window.set_layer_effects_visible(*window.document().active_layer_id(), call.on);
    }
}

// 1 moves the layer up and -1 moves it down. arrange_to_end covers the moves to the very front or
// back.
template <int Step>
void move_layer(MainWindow& window, const MenuCommandCall& /*call*/) {
    window.move_active_layer(Step);
}

template <bool ToFront>
void arrange_to_end(MainWindow& window, const MenuCommandCall& /*call*/) {
    window.arrange_selected_layers_to_end(ToFront);
}

// A Color entry carries its label value.
void color_label(MainWindow& window, const MenuCommandCall& call) {
    // The twelve layer.color_* rows share this handler, so the colour has to come from the
    // property on the entry. No entry gives an invalid QVariant, the same as an entry without the
    // property.
    const QVariant label = call.entry != nullptr ? call.entry->property(kLayerColorLabelProperty) : QVariant();
    // Tests validity and not the number: toUInt() of a missing property is 0, which would then be
    // applied to the layers as if it had been chosen.
    if (label.isValid()) {
        window.set_selected_layers_color(static_cast<std::uint16_t>(label.toUInt()));
    }
}

void deselect(MainWindow& window, const MenuCommandCall& /*call*/) {
    selection_command<&CanvasWidget::clear_selection>(window, "Deselect");
}

// windowSetScreenSize1920x1080Action asks for QSize(1920, 1080). The digits in the key are not
// parsed, so the key and the template arguments have to be kept in step by hand.
template <int Width, int Height>
void screen_size(MainWindow& window, const MenuCommandCall& /*call*/) {
    window.set_window_screen_size(QSize(Width, Height));
}

void toggle_appimage_entry(MainWindow& window, const MenuCommandCall& /*call*/) {
    toggle_appimage_menu_entry(window);
}

void open_whats_new(MainWindow& window, const MenuCommandCall& /*call*/) {
    // Local to this call and lent by reference, so show_whats_new must not keep it after
    // returning.
    QSettings settings = app_settings();
    show_whats_new(window, settings, QCoreApplication::applicationVersion());
}

void show_about(MainWindow& window, const MenuCommandCall& /*call*/) {
    // The callback holds the window by reference and may run well after this handler has returned,
    // so it must not be called once the window is gone.
    show_about_splash(&window, [&window](const UpdateInfo& info) { show_update_available(window, info); });
}

// At most one, non-modal: a second request brings the open one forward.
void open_ai_setup(MainWindow& window, const MenuCommandCall& /*call*/) {
    // A hidden one has been closed and is on its way out.
    for (AiSetupDialog* open : window.findChildren<AiSetupDialog*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Qt deletes a WA_DeleteOnClose dialog only when control is back in the event loop. Until
        // then a closed dialog is still found as a child, and raising it would show nothing.
        if (open->isVisible()) {
            open->raise();
            open->activateWindow();
            return;
        }
    }
    // The window as parent is what lets the direct-child search above find this dialog next time.
    // It also means an open dialog is destroyed together with the window.
    auto* dialog = new AiSetupDialog(resolve_ai_control_paths(), &window);
    // Without this a closed dialog would stay behind as a hidden child, and each later request
    // would add another.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The window is the context object, so Qt drops the connection when the window is destroyed
    // and the captured reference is not used after that.
    QObject::connect(dialog, &AiSetupDialog::blurb_copied, &window, [&window] {
        window.statusBar()->showMessage(MainWindow::tr("Setup prompt copied. Paste it into your AI assistant."));
    });
    dialog->setModal(false);
    // show() returns at once, so the handler ends while the dialog is still open. Whatever happens
    // in the dialog later is outside the guard of run_guarded.
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void open_help(MainWindow& window, const MenuCommandCall& call) {
    // The page comes from a property on the entry; without an entry the URL is empty.
    const QUrl url = call.entry != nullptr ? call.entry->property(kHelpUrlProperty).toUrl() : QUrl();
    // Starts as true so that offscreen and headless runs, which open nothing, count as success and
    // show no error.
    bool opened = true;
    // An installed opener goes first, so it is called even on the offscreen platform or with
    // VELMOR_HEADLESS set.
    if (help_url_opener()) {
        opened = help_url_opener()(url);
    } else if (QGuiApplication::platformName() != QLatin1String("offscreen") &&
               !environment_variable("VELMOR_HEADLESS").has_value()) {
        // The result says whether the desktop took the request, not whether the page could be
        // loaded.
        opened = QDesktopServices::openUrl(url);
    }
    if (!opened) {
        window.show_status_error(QCoreApplication::translate("velmor::ui::MainWindow", "Could not open the help page."));
    }
}

// One row of the command table. Keys come in two styles, dotted names such as file.save and action
// object names such as helpAboutAction, and the lookup treats them alike. Keys must be unique:
// std::sort does not keep the order of equal ones, so it would be open which of two handlers is
// found.
struct Entry {
    // Views string literals, which live as long as the program, so keys can be handed out without
    // copying.
    std::string_view key;
    // Null marks a key that is known but has no command yet, such as layer.export_as. Because this
    // is a function pointer, a lambda in the table must not capture anything.
    MenuCommand command;
};

using V = MainWindow::ViewSettings;
using H = MenuCommandHandlers;

// Keys without a command yet stand with a null handler, so the table already
// names every entry the menus make. Sorted once on first use.
constexpr Entry kEntries[] = {
    // File.
    {"file.new", plain<&MainWindow::create_new_document>},
    {"file.open", plain<&MainWindow::open_document>},
    {"file.open_clipboard", open_clipboard},
    {"file.open_folder", plain<&MainWindow::open_folder>},
    {"file.import_scanner", plain<&MainWindow::import_from_scanner>},
    {"file.import_photocopy", plain<&MainWindow::photocopy_from_scanner>},
    {"file.import_divide_photos", plain<&MainWindow::import_and_divide_from_scanner>},
    {"file.import_scan_book_pdf", plain<&MainWindow::import_scan_book_pdf>},
    {"file.import_sprite_sheet", plain<&MainWindow::import_sprite_sheet>},
    {"file.import_image_sequence", plain<&MainWindow::import_image_sequence>},
    {"file.import_files_as_layers", files_as_layers},
    {"file.place_embedded", plain<&MainWindow::place_embedded_file>},
    {"file.place_linked", plain<&MainWindow::place_linked_file>},
    {"file.save", plain<&MainWindow::save_document>},
    {"file.save_as", plain<&MainWindow::save_document_as>},
    {"file.revert", plain<&MainWindow::revert_active_document>},
    {"file.export_flat", plain<&MainWindow::export_flat_image>},
    {"file.export_for_web", export_for_web},
    {"file.export_multipage_pdf", plain<&MainWindow::export_multipage_pdf>},
    {"file.export_documents_to_folder", plain<&MainWindow::export_documents_to_folder>},
    {"file.export_artboards", plain<&MainWindow::export_artboards_to_files>},
    {"file.export_sprite_sheet", plain<&MainWindow::export_sprite_sheet>},
    {"file.export_image_sequence", plain<&MainWindow::export_image_sequence>},
    {"file.export_animated_gif", plain<&MainWindow::export_animated_gif>},
    {"file.export_animated_webp", plain<&MainWindow::export_animated_webp>},
    {"file.export_animated_png", plain<&MainWindow::export_animated_png>},
    {"file.file_info", file_info<false>},
    {"file.scan_for_watermarks", file_info<true>},
    {"file.strip_metadata", plain<&MainWindow::strip_all_metadata>},
    {"file.scripts.editor", [](MainWindow& window, const MenuCommandCall&) { open_script_editor(window); }},
    {"file.scripts.browse_folder",
     [](MainWindow& window, const MenuCommandCall&) { browse_user_scripts_folder(window); }},
    {"file.page_setup", window_command<page_setup>},
    {"file.print", window_command<print_document>},
    {"file.close", plain<&MainWindow::close_active_document>},
    {"file.close_all", plain<&MainWindow::close_all_document_tabs>},
    {"file.preferences", preferences<MainWindow::PreferencesPage::LastUsed>},
    {"edit.keyboard_shortcuts", preferences<MainWindow::PreferencesPage::Hotkeys>},
    // Edit.
    {"edit.undo", plain<&MainWindow::undo>},
    {"edit.redo", plain<&MainWindow::redo>},
    {"edit.cut", plain<&MainWindow::cut_selection>},
    {"edit.copy", plain<&MainWindow::copy_selection>},
    {"edit.copy_merged", merged_copy},
    {"edit.copy_svg", copy_svg},
    {"edit.copy_image_to_clipboard", copy_image},
    {"edit.paste", paste<false>},
    {"edit.paste_in_place", paste<true>},
    {"edit.free_transform", window_command<transform_active_layer_dialog>},
    {"edit.warp_transform", window_command<warp_transform_active_layer>},
    {"edit.transform_scale", transform_mode<TransformDistortMode::Scale>},
    {"edit.transform_rotate", transform_mode<TransformDistortMode::Rotate>},
    {"edit.transform_skew", transform_mode<TransformDistortMode::Skew>},
    {"edit.transform_distort", transform_mode<TransformDistortMode::Distort>},
    {"edit.transform_perspective", transform_mode<TransformDistortMode::Perspective>},
    {"edit.fill", window_command<edit_fill_dialog>},
    {"edit.stroke_selection", window_command<stroke_selection>},
    {"edit.remove_object", remove_object},
    {"edit.find_replace_text", plain<&MainWindow::open_find_replace_text_dialog>},
    {"edit.define_brush_tip", define_brush_tip},
    {"edit.define_pattern", define_pattern},
    {"edit.define_custom_shape", define_shape_from_path},
    {"edit.define_custom_shape_svg", define_shape_from_svg},
    {"edit.convert_to_profile", plain<&MainWindow::convert_document_to_profile>},
    {"edit.presets_styles",
     [](MainWindow& window, const MenuCommandCall& /*call*/) {
         // A lambda because window_command<> allows neither the extra arguments nor a result; the
         // cast drops the result on purpose.
         static_cast<void>(request_style_manager(&window, window_style_library(window), QString(), false));
     }},
    {"edit.presets_contours",
     [](MainWindow& window, const MenuCommandCall& /*call*/) { open_contour_manager(window); }},
    {"edit.presets_brush_tips", brush_tips_manager},
    {"edit.presets_saved_brushes", saved_brushes_manager},
    {"edit.presets_gradients", gradient_manager},
    {"edit.presets_patterns", pattern_manager},
    {"edit.presets_custom_shapes", shapes_manager},
    {"edit.presets_stroke_presets",
     [](MainWindow& window, const MenuCommandCall& /*call*/) { open_stroke_preset_manager(window); }},
    // Type.
    {"type.paste_lorem_ipsum", plain<&MainWindow::paste_lorem_ipsum>},
    {"type.resolve_missing_fonts", resolve_missing_fonts_from_menu},
    {"type.replace_all_missing_fonts", plain<&MainWindow::replace_all_missing_fonts>},
    {"type.update_all_text_layers", plain<&MainWindow::update_all_text_layers>},
    {"type.rasterize", plain<&MainWindow::rasterize_text_layers>},
    {"type.convert_to_shape", plain<&MainWindow::convert_text_layers_to_shapes>},
    {"type.create_work_path", plain<&MainWindow::create_work_path_from_text>},
    {"type.flip_text_on_path", plain<&MainWindow::flip_text_on_path>},
    {"type.character_panel", plain<&MainWindow::open_text_character_dialog>},
    {"type.paragraph_panel", plain<&MainWindow::open_text_paragraph_dialog>},
    {"type.align_left", type_alignment},
    {"type.align_center", type_alignment},
    {"type.align_right", type_alignment},
    {"type.align_justify", type_alignment},
    {"type.align_justify_center", type_alignment},
    {"type.align_justify_right", type_alignment},
    {"type.align_justify_all", type_alignment},
    {"type.direction_auto", type_direction},
    {"type.direction_left_to_right", type_direction},
    {"type.direction_right_to_left", type_direction},
    {"type.orientation_horizontal", type_orientation},
    {"type.orientation_vertical", type_orientation},
    {"type.anti_alias_none", type_anti_alias},
    {"type.anti_alias_sharp", type_anti_alias},
    {"type.anti_alias_crisp", type_anti_alias},
    {"type.anti_alias_strong", type_anti_alias},
    {"type.anti_alias_smooth", type_anti_alias},
    {"type.anti_alias_windows_lcd", type_anti_alias},
    {"type.anti_alias_windows", type_anti_alias},
    {"type.opentype_ligatures", type_opentype},
    {"type.opentype_contextual_alternates", type_opentype},
    {"type.opentype_discretionary_ligatures", type_opentype},
    {"type.opentype_swash", type_opentype},
    {"type.opentype_stylistic_alternates", type_opentype},
    {"type.opentype_titling_alternates", type_opentype},
    {"type.opentype_ordinals", type_opentype},
    {"type.opentype_fractions", type_opentype},
    {"type.warp_text", plain<&MainWindow::request_warp_text_dialog>},
    {"type.recognize_text", window_command<&recognize_text>},
    {"type.copy_text_from_image", window_command<&copy_text_from_image>},
    {"type.find_matching_font", window_command<&find_matching_font>},
    // Select.
    {"select.all", select_all},
    {"select.deselect", deselect},
    {"select.reselect", reselect},
    {"select.inverse", inverse},
    {"select.grow", grow},
    {"select.similar", similar},
    {"select.layer_transparency", layer_transparency},
    {"select.save_selection", window_command<save_selection_as_channel>},
    {"select.load_selection", window_command<load_saved_selection_dialog>},
    {"select.object_in_selection", object_in_selection},
    {"select.all_layers", plain<&MainWindow::select_all_layers>},
    {"select.deselect_layers", plain<&MainWindow::deselect_all_layers>},
    {"select.layer_below", step_layer_selection<-1, false>},
    {"select.layer_above", step_layer_selection<1, false>},
    {"select.add_layer_below", step_layer_selection<-1, true>},
    {"select.add_layer_above", step_layer_selection<1, true>},
    {"select.quick_mask", plain<&MainWindow::toggle_quick_mask_mode>},
    {"select.quick_mask_options", quick_mask_options},
    {"select.expand", window_command<expand_selection_dialog>},
    {"select.contract", window_command<contract_selection_dialog>},
    {"select.border", window_command<border_selection_dialog>},
    {"select.smooth", window_command<smooth_selection_dialog>},
    {"select.feather", window_command<feather_selection_dialog>},
    {"select.transform_selection", window_command<transform_selection>},
    {"select.color_range", window_command<color_range_dialog>},
    {"select.subject", new_selection<&select_subject>},
    {"select.background", new_selection<&select_background>},
    // Layer.
    {"layer.new", new_layer},
    {"layer.new_with_dialog", plain<&MainWindow::add_layer_with_dialog>},
    {"layer.new_folder", plain<&MainWindow::create_layer_folder>},
    {"layer.via_copy", via_copy},
    {"layer.via_cut", via_cut},
    {"layer.duplicate", plain<&MainWindow::duplicate_active_layer>},
    {"layer.duplicate_to_document", duplicate_to_document},
    {"layer.rename", plain<&MainWindow::rename_active_layer>},
    {"layer.delete", plain<&MainWindow::delete_active_layer>},
    {"layer.ungroup", ungroup},
    {"layer.fill", window_command<fill_active_layer>},
    {"layer.fill_background", window_command<fill_active_layer_with_background>},
    {"layer.clear", window_command<clear_active_layer>},
    {"layer.toggle_visibility", plain<&MainWindow::toggle_selected_layers_visibility>},
    {"layer.show_all_layers", show_all_layers},
    {"layer.lock_layers", plain<&MainWindow::show_layer_locks_dialog>},
    {"layer.lock_transparent_pixels", plain<&MainWindow::toggle_selected_layers_transparency_lock>},
    {"layer.prevent_auto_nesting", lock_flag<8>},
    {"layer.reverse", plain<&MainWindow::reverse_selected_layers>},
    {"layer.link", plain<&MainWindow::toggle_selected_layers_link>},
    {"layer.unlink", plain<&MainWindow::unlink_selected_layers>},
    {"layer.select_linked", plain<&MainWindow::select_linked_layers>},
    {"layer.rotate_cw", plain<&MainWindow::rotate_active_layers_clockwise>},
    {"layer.rotate_ccw", plain<&MainWindow::rotate_active_layers_counterclockwise>},
    {"layer.rotate_180", plain<&MainWindow::rotate_active_layers_180>},
    {"layer.flip_horizontal", plain<&MainWindow::flip_active_layer_horizontal>},
    {"layer.flip_vertical", plain<&MainWindow::flip_active_layer_vertical>},
    {"layer.toggle_clipping_mask", plain<&MainWindow::toggle_active_layer_clipping>},
    {"layer.edit_adjustment", window_command<&edit_active_adjustment_layer>},
    {"layer.fill_layer_settings", window_command<&edit_active_fill_layer_settings>},
    {"layer.shape_appearance", plain<&MainWindow::edit_active_shape_appearance>},
    {"layer.copy_shape_attributes", window_command<&copy_shape_attributes>},
    {"layer.paste_shape_attributes", window_command<&paste_shape_attributes>},
    {"layer.trace_image_to_shapes", plain<&MainWindow::trace_image_to_shapes>},
    {"layer.remove_background", window_command<&remove_background>},
    {"layer.copy_css", copy_css},
    {"layer.merge_down", plain<&MainWindow::merge_down>},
    {"layer.merge_visible_in_place", window_command<&merge_visible_layers>},
    {"layer.merge_visible", window_command<&merge_visible_to_new_layer>},
    {"layer.merge_selected_to_new", window_command<&merge_selected_to_new_layer>},
    {"layer.new_artboard", plain<&MainWindow::new_artboard>},
    {"layer.artboard_from_group", plain<&MainWindow::artboard_from_group>},
    {"layer.artboard_from_layers", plain<&MainWindow::artboard_from_layers>},
    {"layer.artboard_to_group", plain<&MainWindow::convert_artboard_to_group>},
    {"layer.add_mask", add_mask},
    {"layer.delete_mask", mask_command<&delete_active_layer_mask>},
    {"layer.invert_mask", mask_command<&invert_active_layer_mask>},
    {"layer.apply_mask", mask_command<&apply_active_layer_mask>},
    {"layer.edit_mask", edit_mask},
    {"layer.mask_overlay", mask_toggle<&set_mask_overlay_shown>},
    {"layer.view_mask", mask_toggle<&set_layer_mask_view_shown>},
    {"layer.mask_properties", window_command<&edit_active_layer_mask_properties>},
    {"layer.vector_mask_properties", window_command<&edit_active_vector_mask_properties>},
    {"layer.bring_to_front", arrange_to_end<true>},
    {"layer.send_to_back", arrange_to_end<false>},
    {"layer.move_up", move_layer<1>},
    {"layer.move_down", move_layer<-1>},
    {"layer.align_to_canvas", align_to},
    {"layer.align_left", align<AlignEdge::left>},
    {"layer.align_horizontal_centers", align<AlignEdge::hcenter>},
    {"layer.align_right", align<AlignEdge::right>},
    {"layer.align_top", align<AlignEdge::top>},
    {"layer.align_vertical_centers", align<AlignEdge::vcenter>},
    {"layer.align_bottom", align<AlignEdge::bottom>},
    {"layer.distribute_left", distribute<DistributeMode::left>},
    {"layer.distribute_horizontal_centers", distribute<DistributeMode::hcenter>},
    {"layer.distribute_right", distribute<DistributeMode::right>},
    {"layer.distribute_top", distribute<DistributeMode::top>},
    {"layer.distribute_vertical_centers", distribute<DistributeMode::vcenter>},
    {"layer.distribute_bottom", distribute<DistributeMode::bottom>},
    {"layer.distribute_horizontal_spacing", distribute<DistributeMode::hspacing>},
    {"layer.distribute_vertical_spacing", distribute<DistributeMode::vspacing>},
    {"layer.color_none", color_label},
    {"layer.color_red", color_label},
    {"layer.color_orange", color_label},
    {"layer.color_yellow", color_label},
    {"layer.color_green", color_label},
    {"layer.color_seafoam", color_label},
    {"layer.color_blue", color_label},
    {"layer.color_indigo", color_label},
    {"layer.color_magenta", color_label},
    {"layer.color_fuchsia", color_label},
    {"layer.color_violet", color_label},
    {"layer.color_gray", color_label},
    {"layer.align_to_selection", nullptr},
    {"layerNewSolidColorFillAction", window_command<&new_solid_color_fill_layer>},
    {"layerNewGradientFillAction", window_command<&new_gradient_fill_layer>},
    {"layerNewPatternFillAction", window_command<&new_pattern_fill_layer>},
    {"layerVectorMaskRevealAllAction", vector_mask_add<false, false>},
    {"layerVectorMaskHideAllAction", vector_mask_add<true, false>},
    {"layerVectorMaskCurrentPathAction", vector_mask_add<false, true>},
    {"layerVectorMaskDeleteAction", mask_command<&delete_active_vector_mask>},
    {"layerVectorMaskDisableAction", window_command<&toggle_vector_mask_disabled>},
    {"layerVectorMaskRasterizeAction", mask_command<&rasterize_active_vector_mask>},
    {"layer.combine_unite", combine_shapes<PathCombineOp::unite>},
    {"layer.combine_subtract", combine_shapes<PathCombineOp::subtract>},
    {"layer.combine_intersect", combine_shapes<PathCombineOp::intersect>},
    {"layer.combine_exclude", combine_shapes<PathCombineOp::exclude>},
    {"layer.quick_export_png", nullptr},
    {"layer.export_as", nullptr},
    {"layer.styles", layer_style_entry<-1>},
    {"layer.style_presets", layer_style_entry<-1, 1>},
    {"layer.blend_mode_next", blend_step<1>},
    {"layer.blend_mode_previous", blend_step<-1>},
    {"layer.blend_mode.normal", blend_shortcut<BlendMode::normal>},
    {"layer.blend_mode.dissolve", blend_shortcut<BlendMode::dissolve>},
    {"layer.blend_mode.darken", blend_shortcut<BlendMode::darken>},
    {"layer.blend_mode.multiply", blend_shortcut<BlendMode::multiply>},
    {"layer.blend_mode.color_burn", blend_shortcut<BlendMode::color_burn>},
    {"layer.blend_mode.linear_burn", blend_shortcut<BlendMode::linear_burn>},
    {"layer.blend_mode.lighten", blend_shortcut<BlendMode::lighten>},
    {"layer.blend_mode.screen", blend_shortcut<BlendMode::screen>},
    {"layer.blend_mode.color_dodge", blend_shortcut<BlendMode::color_dodge>},
    {"layer.blend_mode.linear_dodge", blend_shortcut<BlendMode::linear_dodge>},
    {"layer.blend_mode.overlay", blend_shortcut<BlendMode::overlay>},
    {"layer.blend_mode.soft_light", blend_shortcut<BlendMode::soft_light>},
    {"layer.blend_mode.hard_light", blend_shortcut<BlendMode::hard_light>},
    {"layer.blend_mode.vivid_light", blend_shortcut<BlendMode::vivid_light>},
    {"layer.blend_mode.linear_light", blend_shortcut<BlendMode::linear_light>},
    {"layer.blend_mode.pin_light", blend_shortcut<BlendMode::pin_light>},
    {"layer.blend_mode.hard_mix", blend_shortcut<BlendMode::hard_mix>},
    {"layer.blend_mode.difference", blend_shortcut<BlendMode::difference>},
    {"layer.blend_mode.exclusion", blend_shortcut<BlendMode::exclusion>},
    {"layer.blend_mode.hue", blend_shortcut<BlendMode::hue>},
    {"layer.blend_mode.saturation", blend_shortcut<BlendMode::saturation>},
    {"layer.blend_mode.color", blend_shortcut<BlendMode::color>},
    {"layer.blend_mode.luminosity", blend_shortcut<BlendMode::luminosity>},
    {"path.simplify", window_command<simplify_target_path>},
    {"path.merge_shapes", window_command<merge_selected_path_components>},
    {"path.split_shapes", window_command<split_selected_path_components>},
    {"path.break_at_point", point_command<0>},
    {"path.join_end_points", point_command<1>},
    {"path.merge_points", point_command<2>},
    {"path.delete_segment", point_command<3>},
    {"path.shapes_color", window_command<color_selected_path_components>},
    {"path.shapes_to_new_layer", shapes_to_new_layer<false>},
    {"path.shapes_copy_to_new_layer", shapes_to_new_layer<true>},
    {"pathShapesCutAction", shapes_clipboard<0>},
    {"pathShapesCopyAction", shapes_clipboard<1>},
    {"pathShapesPasteAction", shapes_clipboard<2>},
    {"layerMenuStyleBlendingOptionsAction", layer_style_entry<-1>},
    {"layerMenuStyleBevelEmbossAction", layer_style_entry<0>},
    {"layerMenuStyleStrokeAction", layer_style_entry<1>},
    {"layerMenuStyleInnerShadowAction", layer_style_entry<2>},
    {"layerMenuStyleInnerGlowAction", layer_style_entry<3>},
    {"layerMenuStyleSatinAction", layer_style_entry<4>},
    {"layerMenuStyleColorOverlayAction", layer_style_entry<5>},
    {"layerMenuStyleGradientOverlayAction", layer_style_entry<6>},
    {"layerMenuStylePatternOverlayAction", layer_style_entry<7>},
    {"layerMenuStyleOuterGlowAction", layer_style_entry<8>},
    {"layerMenuStyleDropShadowAction", layer_style_entry<9>},
    {"layerMenuShowLayerStylesAction", show_layer_styles},
    {"layerMenuLockImagePixelsAction", lock_flag<2>},
    {"layerMenuLockPositionAction", lock_flag<4>},
    {"layerMenuLockAllAction", lock_all},
    {"layerLinkMaskAction", mask_scope_toggle<&set_active_layer_mask_linked>},
    {"layerDisableMaskAction", mask_scope_toggle<&set_active_layer_mask_disabled>},
    {"layerCopyStyleAction", window_command<&copy_active_layer_style>},
    {"layerPasteStyleAction", window_command<&paste_layer_style_to_selected_layers>},
    {"layerDeleteStyleAction", window_command<&delete_selected_layer_styles>},
    {"layerRasterizeAction", window_command<&rasterize_active_layers>},
    {"layerRasterizeLayerStyleAction", window_command<&rasterize_active_layer_styles>},
    {"layerConvertSmartObjectAction", window_command<&convert_to_smart_object>},
    {"layerSmartObjectEditAction", plain<&MainWindow::open_smart_object_contents>},
    {"layerSmartObjectReplaceAction", plain<&MainWindow::replace_smart_object_contents>},
    {"layerSmartObjectExportAction", plain<&MainWindow::export_smart_object_contents>},
    {"layerSmartObjectViaCopyAction", window_command<&new_smart_object_via_copy>},
    {"layerSmartObjectToNormalAction", window_command<&rasterize_active_layers>},
    {"layerSmartObjectToLayersAction", window_command<&convert_smart_object_to_layers>},
    {"layerSmartObjectUpdateAction", plain<&MainWindow::update_smart_object_content>},
    {"layerSmartObjectRelinkAction", plain<&MainWindow::relink_smart_object_contents>},
    {"layerSmartObjectEmbedAction", plain<&MainWindow::embed_linked_smart_object>},
    // Image.
    {"image.levels", window_command<&levels_dialog>},
    {"image.curves", window_command<&curves_dialog>},
    {"image.hue_saturation", window_command<&hue_saturation_dialog>},
    {"image.color_balance", window_command<&color_balance_dialog>},
    {"image.exposure", window_command<&exposure_dialog>},
    {"image.vibrance", window_command<&vibrance_dialog>},
    {"image.black_white", window_command<&black_white_dialog>},
    {"image.photo_filter", window_command<&photo_filter_dialog>},
    {"image.channel_mixer", window_command<&channel_mixer_dialog>},
    {"image.color_lookup", window_command<&color_lookup_dialog>},
    {"image.gradient_map", window_command<&gradient_map_dialog>},
    {"image.selective_color", window_command<&selective_color_dialog>},
    {"image.auto_all", window_command<&auto_all_adjustments>},
    {"image.size", plain<&MainWindow::resize_image_dialog>},
    {"image.canvas_size", plain<&MainWindow::resize_canvas_dialog>},
    {"image.trim", plain<&MainWindow::trim_canvas_dialog>},
    {"image.crop_to_selection", plain<&MainWindow::crop_to_selection>},
    {"image.crop_to_selection_advanced", plain<&MainWindow::crop_to_selection_advanced>},
    {"image.fit_canvas_to_artboards", plain<&MainWindow::fit_canvas_to_artboards_command>},
    {"image.rotate_cw", plain<&MainWindow::rotate_canvas_clockwise>},
    {"image.rotate_ccw", plain<&MainWindow::rotate_canvas_counterclockwise>},
    {"image.rotate_180", plain<&MainWindow::rotate_canvas_180>},
    {"image.rotate_arbitrary", plain<&MainWindow::rotate_canvas_arbitrary>},
    {"image.flip_horizontal", plain<&MainWindow::flip_canvas_horizontal>},
    {"image.flip_vertical", plain<&MainWindow::flip_canvas_vertical>},
    {"image.shift_seams", window_command<toggle_tile_seam_offset>},
    {"image.divide_photos", plain<&MainWindow::divide_current_document_photos>},
    {"image.add_invisible_watermark", window_command<&add_invisible_watermark>},
    {"image.animation_preview", window_command<toggle_animation_preview>},
    {"image.flatten", window_command<&flatten_image>},
    {"image.duplicate_document", duplicate_document},
    {"image.mode_rgb", rgb_mode},
    {"image.mode_indexed", indexed_mode},
    {"image.mode_cmyk_proof", cmyk_proof_mode},
    {"image.mode_8_bit", bit_depth_mode<BitDepth::u8>},
    {"image.mode_16_bit", bit_depth_mode<BitDepth::u16>},
    {"image.mode_32_bit", bit_depth_mode<BitDepth::f32>},
    {"image.snap_layer_to_palette", plain<&MainWindow::snap_layer_to_palette>},
    {"image.snap_image_to_palette", plain<&MainWindow::snap_image_to_palette>},
    {"velmor.filters.brightness_contrast", entry_filter},
    {"velmor.filters.invert", entry_filter},
    {"velmor.filters.posterize", entry_filter},
    {"velmor.filters.threshold", entry_filter},
    {"velmor.filters.desaturate", entry_filter},
    {"velmor.filters.auto_tone", entry_filter},
    {"velmor.filters.auto_contrast", entry_filter},
    {"velmor.filters.auto_color", entry_filter},
    // Filter and plug-ins.
    {"filter.last", plain<&MainWindow::apply_last_filter>},
    {"filter.convert_for_smart_filters", window_command<&convert_for_smart_filters>},
    {"filter.camera_raw_filter", window_command<&camera_raw_filter_dialog>},
    {"filter.liquify", window_command<&liquify_active_layer>},
    {"filter.perspective_planes", window_command<&perspective_planes_dialog>},
    {"filter.gmic_library", window_command<&gmic_filter_library_dialog>},
    {"filter.gallery", filter_gallery},
    {"plugins.openai_images", plain<&MainWindow::open_openai_images_dialog>},
    // View.
    {"view.zoom_in", zoom_step<true>},
    {"view.zoom_out", zoom_step<false>},
    {"view.fit_on_screen", on_canvas<&CanvasWidget::fit_to_view>},
    {"view.fill_screen", on_canvas<&CanvasWidget::fill_to_view>},
    {"view.actual_pixels", zoom_to<100>},
    {"view.zoom_200", zoom_to<200>},
    {"view.rotate_left", rotate_view<-15>},
    {"view.rotate_right", rotate_view<15>},
    {"view.rotate_reset", rotate_view<0>},
    {"view.scroll_top_left", scroll_view<CanvasWidget::ViewScroll::TopLeft>},
    {"view.scroll_bottom_right", scroll_view<CanvasWidget::ViewScroll::BottomRight>},
    {"view.scroll_page_up", scroll_view<CanvasWidget::ViewScroll::PageUp>},
    {"view.scroll_page_down", scroll_view<CanvasWidget::ViewScroll::PageDown>},
    {"view.scroll_page_left", scroll_view<CanvasWidget::ViewScroll::PageLeft>},
    {"view.scroll_page_right", scroll_view<CanvasWidget::ViewScroll::PageRight>},
    {"view.show_tiling", show_tiling},
    {"view.tile_preview", tile_preview},
    {"view.hide_panels", hide_panels},
    {"view.screen_mode_standard", screen_mode<MainWindow::ScreenMode::Standard>},
    {"view.screen_mode_full_with_menus", screen_mode<MainWindow::ScreenMode::FullScreenWithMenus>},
    {"view.screen_mode_full", screen_mode<MainWindow::ScreenMode::FullScreen>},
    {"view.screen_mode_cycle", plain<&MainWindow::cycle_screen_mode>},
    {"canvasExitFullScreenAction", screen_mode<MainWindow::ScreenMode::Standard>},
    {"view.selection_edges", extras},
    {"view.show_selection_edges", H::running_view_flag<&V::selection_edges_visible>},
    {"view.target_path", H::running_view_flag<&V::target_path_visible>},
    {"view.vector_preview", H::vector_preview},
    {"view.content_outside_canvas", H::content_outside_canvas},
    {"view.rulers", H::canvas_aid<&V::rulers_visible>},
    {"view.grid", H::canvas_aid<&V::grid_visible>},
    {"view.pixel_grid", H::canvas_aid<&V::pixel_grid_visible>},
    {"view.painted_pixel_outline", H::canvas_aid<&V::painted_pixel_outline_visible>},
    {"view.guides", H::canvas_aid<&V::guides_visible>},
    {"view.snap", H::canvas_aid<&V::snap_enabled>},
    {"view.lock_guides", H::canvas_aid<&V::guides_locked>},
    {"viewSnapToGuidesAction", H::canvas_aid<&V::snap_to_guides>},
    {"viewSnapToGridAction", H::canvas_aid<&V::snap_to_grid>},
    {"viewSnapToDocumentAction", H::canvas_aid<&V::snap_to_document>},
    {"viewSnapToLayersAction", H::canvas_aid<&V::snap_to_layers>},
    {"viewSnapToSelectionAction", H::canvas_aid<&V::snap_to_selection>},
    {"view.proof_colors", refresh_proof},
    {"view.gamut_warning", refresh_proof},
    {"view.painted_pixel_outline_options", plain<&MainWindow::painted_pixel_outline_options_dialog>},
    {"view.extras_options", plain<&MainWindow::view_extras_options_dialog>},
    {"view.new_guide", window_command<&new_guide_dialog>},
    {"view.new_guide_layout", window_command<&new_guide_layout_dialog>},
    {"view.clear_selected_guides", on_canvas<&CanvasWidget::clear_selected_guides>},
    {"view.clear_guides", on_canvas<&CanvasWidget::clear_guides>},
    // Window.
    {"window.force_refresh", on_canvas<&CanvasWidget::force_refresh>},
    {"window.float_document", plain<&MainWindow::float_active_document>},
    {"window.dock_document", plain<&MainWindow::dock_active_document>},
    {"window.float_all", plain<&MainWindow::float_all_documents>},
    {"window.consolidate_all_to_tabs", plain<&MainWindow::consolidate_all_to_tabs>},
    {"window.tile_windows", plain<&MainWindow::tile_float_windows>},
    {"window.cascade_windows", plain<&MainWindow::cascade_float_windows>},
    {"windowSetScreenSize1280x720Action", screen_size<1280, 720>},
    {"windowSetScreenSize1366x768Action", screen_size<1366, 768>},
    {"windowSetScreenSize1600x900Action", screen_size<1600, 900>},
    {"windowSetScreenSize1920x1080Action", screen_size<1920, 1080>},
    {"windowSetScreenSize2560x1440Action", screen_size<2560, 1440>},
    {"windowSetScreenSize3840x2160Action", screen_size<3840, 2160>},
    // Help.
    {"help.velmor_help", open_help},
    {"help.search_commands", window_command<&show_command_search>},
    {"help.scripting_guide", window_command<&open_scripting_guide>},
    {"help.ai_setup", open_ai_setup},
    {"help.appimage_menu_entry", toggle_appimage_entry},
    {"help.whats_new", open_whats_new},
    {"helpAboutAction", show_about},
};

// The table above is grouped by menu for reading, while the lookup needs it ordered by key, so a
// sorted copy is made once. C++ guarantees that a function-local static is initialised a single
// time, even with several threads calling.
[[nodiscard]] const std::vector<Entry>& sorted_entries() {
    static const std::vector<Entry> entries = [] {
        std::vector<Entry> sorted(std::begin(kEntries), std::end(kEntries));
        // Compares characters by code, not alphabetically: '.' sorts before '_' and before
        // letters, so layer.blend_mode.normal comes before layer.blend_mode_next, and both before
        // layerLinkMaskAction. find_entry has to search with the same comparison.
        std::sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
        return sorted;
    }();
    return entries;
}

// Binary search over the sorted copy. The pointer returned refers into the static vector, which is
// not changed after it is built, so it stays good for the rest of the program.
[[nodiscard]] const Entry* find_entry(std::string_view key) {
    const std::vector<Entry>& entries = sorted_entries();
    const auto found = std::lower_bound(entries.begin(), entries.end(), key,
                                        [](const Entry& entry, std::string_view wanted) { return entry.key < wanted; });
    // lower_bound gives the first key that is not smaller, which need not be a match: "file.sav"
    // lands on "file.save" and is turned down by the comparison. The end test has to come first,
    // since end() must not be dereferenced.
    return found != entries.end() && found->key == key ? &*found : nullptr;
}

// The entry's text as the menu shows it, without mnemonics or a trailing ellipsis.
[[nodiscard]] QString clean_entry_text(const QString& text) {
    QString clean;
    // The result is never longer than the input, as characters are only dropped, so one allocation
    // is enough.
    clean.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            // A doubled ampersand stands for a literal one: "Hide && Lock" becomes "Hide & Lock".
            // The length test keeps the look-ahead inside the text when '&' is the last character.
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
                clean += QLatin1Char('&');
                // Steps over the second ampersand, which would otherwise be read as the start of a
                // new mnemonic.
                ++i;
            }
            // A single ampersand just marks the mnemonic and is dropped, so "Save &As..." is "Save
            // As..." at this point.
            continue;
        }
        clean += text[i];
    }
    // Trimmed before the ellipsis test, as a space after the dots would keep endsWith from
    // matching.
    clean = clean.trimmed();
    // Menu texts may end in three full stops or in the single character U+2026, so three
    // characters or one have to be cut. One ellipsis is removed at most.
    if (clean.endsWith(QLatin1String("..."))) {
        clean.chop(3);
    } else if (clean.endsWith(QChar(0x2026))) {
        clean.chop(1);
    }
    // Trimmed once more because cutting the ellipsis can expose a space: "Export ..." leaves
    // "Export " and then "Export".
    return clean.trimmed();
}

}  // namespace

namespace {

// Steps back to `current_id` after a command that threw, so the document
// shows no half-done change; stops when an undo makes no progress.
void return_to_step(MainWindow& window, std::int64_t session_id, std::int64_t current_id) {
    // The bound ends the loop even if the wanted step is no longer in the history. It equals the
    // largest number of undo states kept, so more passes could not help.
    for (int guard = 0; guard < static_cast<int>(SessionHistory::max_undo_states); ++guard) {
        // Stops when no document is left, when another document has become active, when the wanted
        // step is reached, or when nothing remains to undo. The document test is first because
        // session() is used in the others, and the id test keeps a different document from being
        // undone.
        if (!window.has_active_document() || window.session().id != session_id ||
            window.session().history.current_id == current_id || window.session().history.undo_states.empty()) {
            return;
        }
        // Noted before the undo so that an undo which changes nothing can be told from one that
        // moved back.
        const std::int64_t before = window.session().history.current_id;
        window.undo();
        // The same id as before means the undo did not move, and trying again would repeat that up
        // to the bound. The document is tested again because undo() ran in between.
        if (window.has_active_document() && window.session().history.current_id == before) {
            return;
        }
    }
}

}  // namespace

// Runs the command at once, in the caller's thread, and turns a std::exception into a status
// message. Two numbers noted beforehand make the step back possible: the session id tells whether
// the same document is still active, and the history id tells how far to undo.
void run_guarded(MainWindow& window, const QString& entry_text, const std::function<void()>& command) {
    const bool had_document = window.has_active_document();
    // The zeros just fill the variables when no document is open; had_document keeps them from
    // being used.
    const std::int64_t session_id = had_document ? window.session().id : 0;
    const std::int64_t current_id = had_document ? window.session().history.current_id : 0;
    QString message;
    // An exception must not leave a Qt slot; the window and its documents stay.
    try {
        command();
        // Success leaves here, so everything after the try block deals with failure.
        return;
    } catch (const std::bad_alloc&) {
        // This handler must stand before the one for std::exception: bad_alloc derives from it,
        // and in the other order the memory message would not be reached.
        message = QCoreApplication::translate(kDefaultTranslationContext, "Not enough memory for %1.")
                      .arg(clean_entry_text(entry_text));
    } catch (const std::exception& error) {
        // The arg() form with two strings fills both places in one pass, so a "%2" that happens to
        // be in the entry text is not taken for a placeholder. The exception text is read as
        // UTF-8.
        message = QCoreApplication::translate(kDefaultTranslationContext, "%1 failed: %2")
                      .arg(clean_entry_text(entry_text), QString::fromUtf8(error.what()));
    }
    // With no document open beforehand there is no step to return to; a document the command
    // itself opened is left as it is.
    if (had_document) {
        // Undoing can throw as well. That second exception is dropped here so that it neither
        // leaves the function nor replaces the first failure.
        try {
            return_to_step(window, session_id, current_id);
        } catch (const std::exception&) {
            // The message below still tells what failed.
        }
    }
    // Comes after the step back, so the failure is the last message this function sets.
    window.show_status_error(message);
}

// Null stands for an unknown key, for a row whose handler is null, and for a filterAction_ key,
// which has no row. menu_command_known separates the first case from the other two.
MenuCommand find_menu_command(std::string_view key) {
    const Entry* entry = find_entry(key);
    return entry == nullptr ? nullptr : entry->command;
}

// Known does not mean runnable: rows with a null handler count too. Keys starting with
// filterAction_ are accepted by prefix alone, without a look at whether such a filter exists.
bool menu_command_known(std::string_view key) {
    return find_entry(key) != nullptr || key.starts_with("filterAction_");
}

// Returns the keys in sorted order, including those without a command yet. filterAction_ keys are
// missing from the list because they are matched by prefix and have no rows.
std::vector<std::string_view> menu_command_keys() {
    std::vector<std::string_view> keys;
    keys.reserve(sorted_entries().size());
    for (const Entry& entry : sorted_entries()) {
        keys.push_back(entry.key);
    }
    return keys;
}

// For an entry "Export As..." the message reads "Export As is not available yet." The text is
// cleaned first so that no ellipsis or ampersand ends up inside the sentence.
QString command_not_available_message(const QString& entry_text) {
    return QCoreApplication::translate(kDefaultTranslationContext, kNotAvailable).arg(clean_entry_text(entry_text));
}

// Here on is the check state being asked for and entry the action that triggered the call, which
// may be null. Handlers that take their choice from the entry then do nothing, while the rest run
// as usual.
void run_menu_command(MainWindow& window, std::string_view key, bool on, QAction* entry) {
    MenuCommand command = find_menu_command(key);
    // The table is asked first, so a row with its own handler would win over the shared filter
    // handler. The filter itself is named by a property on the entry, which is why one function
    // can serve them all.
    if (command == nullptr && key.starts_with("filterAction_")) {
        command = entry_filter;
    }
    // The key stands in for the name in messages when there is no entry or its text is empty. A
    // string_view need not end in a null character, so its size is passed along.
    const QString text = entry != nullptr && !entry->text().isEmpty()
                             ? entry->text()
                             : QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
    if (command != nullptr) {
        // Capturing by reference is enough, as run_guarded calls the function before it returns
        // and does not keep it.
        run_guarded(window, text, [&] { command(window, MenuCommandCall{on, entry}); });
        return;
    }
    // A toggle that did nothing shows the state it kept, on every button it
    // drives (a choice among exclusive entries is left to its group).
    const QActionGroup* group = entry != nullptr ? entry->actionGroup() : nullptr;
    // isChecked() == on means the entry has already moved to the state asked for, as Qt does
    // before reporting a click. An entry clicked from off to on arrives with on true and is set
    // back to off. If it does not show that state, there is nothing to take back.
    if (entry != nullptr && entry->isCheckable() && entry->isChecked() == on &&
        (group == nullptr || group->exclusionPolicy() == QActionGroup::ExclusionPolicy::None)) {
        // Entries wired to their toggled signal would run this again, without end.
        const QSignalBlocker quiet(entry);
        // Back to the state before the click; the blocker lasts until the end of this block and so
        // covers this call.
        entry->setChecked(!on);
    }
    // Reached for unknown keys as well as for rows with a null handler, so both give the user the
    // same message.
    window.show_status_error(command_not_available_message(text));
}

// Applies to the whole process and not to one window. Setting an empty opener brings back the
// normal way through the desktop, so a test should do that when it is done.
void set_help_url_opener_for_testing(HelpUrlOpener opener) { help_url_opener() = std::move(opener); }

}  // namespace velmor::ui
