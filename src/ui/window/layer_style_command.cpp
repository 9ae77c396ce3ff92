/*
 * Changes layer styles in two ways: through the Layer Style dialog, for all selected layers at
 * once, and directly from an effect row, for one effect of one layer. The dialog previews on the
 * real document, so copies of the target layers, the global light and the pattern store are taken
 * first; each preview starts by restoring them, and so does the end of the dialog, before one undo
 * snapshot and the final write. Row edits work on a copy of the style and write it back after the
 * snapshot only if something changed. An edit lock held during the dialog turns away further
 * dialogs and row edits.
 */
#include "ui/window/layer_style_command.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/model/builtin_pattern_presets.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/pattern_store.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/presets/pattern_library.h"
#include "ui/render/style_mask_cache.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_shape_appearance_edit.h"
#include "ui/window/style_contour_libraries.h"

namespace velmor::ui {

namespace {

// Looks texts up in the translation context of MainWindow, as free functions have none of their
// own.
QString tr_window(const char* text) { return MainWindow::tr(text); }

// Converts first, so a color held as HSV or CMYK also yields bytes of 0 to 255. Alpha is dropped.
RgbColor rgb_of(const QColor& color) {
    const QColor rgb = color.toRgb();
    return {static_cast<std::uint8_t>(rgb.red()), static_cast<std::uint8_t>(rgb.green()),
            static_cast<std::uint8_t>(rgb.blue())};
}

// Writes `s` into `layer`, starting from `original`, the layer as it was.
void apply_settings_to_layer(Layer& layer, const Layer& original, const LayerStyleSettings& s, GlobalLight light) {
    const LayerStyleSettings own = layer_style_settings(original);
    // The settings hold percent, the layer a fraction: 50 becomes 0.5. An opacity nobody touched
    // is copied from the original as it is, because a trip through percent could shift a value
    // such as 0.503. The fill opacity follows the same rule.
    layer.set_opacity(s.opacity_edited || s.opacity != own.opacity ? static_cast<float>(s.opacity) / 100.0F
                                                                   : original.opacity());
    layer.set_fill_opacity(s.fill_opacity_edited || s.fill_opacity != own.fill_opacity
                               ? static_cast<float>(s.fill_opacity) / 100.0F
                               : original.fill_opacity());
    // Pass through is meant for groups, so any other kind of layer keeps its blend mode when the
    // settings carry that value.
    if (s.blend_mode != BlendMode::pass_through || layer.kind() == LayerKind::group) {
        layer.set_blend_mode(s.blend_mode);
    }
    LayerStyleSettings before;
    before.style = original.layer_style();
    // The new light goes into the old style before the comparison, so a change of the global light
    // alone does not count as a style edit and the stored PSD source is kept. Both sides have
    // default settings apart from the style, which leaves only the style to compare.
    before.style.apply_global_light(light);
    LayerStyleSettings after;
    after.style = s.style;
    layer.layer_style() = s.style;
    if (!layer_style_settings_equal(before, after)) {
        clear_layer_psd_style_source(layer);
    }
    // Written only where the original supports it; otherwise the layer keeps the channels it has.
    if (original.channel_restriction_supported()) {
        layer.set_restricted_channels(s.restricted_channels);
    }
    if (layer_knockout_setting(original).has_value()) {
        set_layer_knockout(layer, s.knockout);
    }
    // The original's raw ranges go back first. The edited ranges follow only if they differ or the
    // user chose to replace unsupported data, so an untouched layer keeps its payload as it was.
    layer.set_blend_if_payload(original.raw_psd_blending_ranges(), original.blend_if_rgb_compatible());
    if (s.replace_unsupported_blend_if || !(s.blend_if == own.blend_if)) {
        (void)layer.set_blend_if(s.blend_if, s.replace_unsupported_blend_if);
    }
}

// What the command keeps while the dialog previews on the document.
struct SavedState {
    std::int64_t session_id = 0;  // the edited document's, active or not
    // Whole copies, with the active layer first if it is among them. The index matches
    // layer_settings and layer_names in the dialog context.
    std::vector<Layer> targets;
    GlobalLight light;
    // The complete store, since a preview can add patterns to the document that must disappear
    // again on cancel.
    PatternStore patterns;
};

// The edited document's session, also while another document is active; it
// cannot close while the dialog holds the preview lock.
DocumentSession* edited_session(MainWindow& window, const SavedState& saved) {
    return window.session_with_id(saved.session_id);
}

// Can run any number of times with the same result, as it only assigns saved values. A layer that
// is no longer in the document is skipped, and without a session nothing happens.
void restore(MainWindow& window, const SavedState& saved) {
    DocumentSession* session = edited_session(window, saved);
    if (session == nullptr) {
        return;
    }
    Document& document = session->document;
    document.set_global_light(saved.light);
    document.metadata().pattern_store = saved.patterns;
    for (const Layer& layer : saved.targets) {
        if (Layer* found = document.find_layer(layer.id())) {
            *found = layer;
        }
    }
    if (CanvasWidget* canvas = session->canvas) {
        canvas->document_changed_async_preview();
    }
}

bool layer_locked(const Document& document, std::uint64_t id) {
    return layer_is_effectively_locked(document.layers(), id);
}

}  // namespace

// Copies the patterns a style refers to into the document, so the style can find them there. The
// first source that knows the id wins: the document itself, the fallback store, the user's
// library, then the built-in presets. An id unknown to all four is skipped without a message.
void ensure_patterns_for_style(Document& document, const LayerStyle& style, PatternLibrary& library,
                               const PatternStore* fallback) {
    std::vector<std::string> ids;
    collect_referenced_pattern_ids(style, ids);
    PatternStore& store = document.metadata().pattern_store;
    for (const std::string& id : ids) {
        if (store.find(id) != nullptr) {
            continue;
        }
        if (const PatternResource* kept = fallback != nullptr ? fallback->find(id) : nullptr) {
            store.adopt(*kept);
        } else if (std::optional<PatternResource> own = library.resource(QString::fromStdString(id))) {
            store.adopt(*own);
        } else if (find_builtin_pattern_preset(id) != nullptr) {
            store.adopt(builtin_pattern_resource(id));
        }
    }
}

// Runs the dialog for the selected layers and returns after it has closed. The steps depend on
// their order: finish pending edits, save copies, lock, preview, restore, take the undo snapshot,
// write, unlock, refresh.
void edit_active_layer_style(MainWindow& window, std::optional<LayerStyleEffect> effect, std::size_t effect_index,
                             bool enable_effect, LayerStyleStartPage start_page) {
    if (window.preview_dialog_edit_locked()) {
        window.show_preview_dialog_edit_lock_message();
        return;
    }
    if (!window.has_active_document() || window.refuse_layer_dialog_during_transform()) {
        return;
    }
    // Pending edits have to reach the document before the copies are taken. Otherwise the copies
    // would lack them, and the first restore would put the older values back.
    finish_pending_shape_appearance_edit(window);
    window.finish_pending_layer_opacity_edit();
    window.finish_pending_layer_fill_opacity_edit();
    window.finish_pending_layer_blend_edit();
    window.finish_active_text_editor();
    Document& document = window.document();

    // Kept unfiltered beside ids: it gives the count shown in the dialog and is selected again
    // after the commit, skipped layers included.
    const std::vector<std::uint64_t> selection = window.selected_or_active_layer_ids();
    std::vector<std::uint64_t> ids = selection;
    const std::optional<std::uint64_t> active = document.active_layer_id();
    if (active.has_value()) {
        if (auto it = std::find(ids.begin(), ids.end(), *active); it != ids.end()) {
            // Moves the active layer to the front, because the dialog is opened with the first
            // target, and leaves the others in order. With ids 4, 7, 9 and 9 active, the result is
            // 9, 4, 7.
            std::rotate(ids.begin(), it, it + 1);
        }
    }
    const Layer* background = background_layer(document.layers(), document.width(), document.height());
    // Must be worked out before the Background is erased from ids, or the message below could not
    // tell why nothing is left.
    const bool had_background =
        background != nullptr && std::find(ids.begin(), ids.end(), background->id()) != ids.end();
    std::erase_if(ids, [&](std::uint64_t id) {
        return document.find_layer(id) == nullptr || layer_locked(document, id) ||
               (background != nullptr && background->id() == id);
    });
    if (ids.empty()) {
        if (had_background) {
            window.show_status_error(tr_window("The Background layer cannot have layer styles"));
        }
        return;
    }

    AppearanceDialogContext<LayerStyleSettings> context;
    context.selected_count = selection.size();
    context.summary_note = tr_window("Locked layers are skipped. Groups receive their own style; their children "
                                     "are unchanged.");
    QStringList protected_lines;
    SavedState saved;
    saved.session_id = window.session().id;
    for (std::uint64_t id : ids) {
        // Not null here: ids without a layer were erased above.
        const Layer& layer = *document.find_layer(id);
        context.layer_settings.push_back(layer_style_settings(layer));
        context.layer_names.push_back(QString::fromStdString(layer.name()));
        if (layer.blend_if_payload_status() == BlendIfPayloadStatus::unsupported ||
            !layer.channel_restriction_supported()) {
            protected_lines.push_back(
                tr_window("%1: preserved blending data remains protected.").arg(QString::fromStdString(layer.name())));
        }
        saved.targets.push_back(layer);
    }
    context.summary_notices = protected_lines.join(QLatin1Char('\n'));
    saved.light = document.metadata().global_light;
    saved.patterns = document.metadata().pattern_store;

    // Taken before the first preview can touch the document and held until the final state is
    // written.
    MainWindow::PreviewDialogEditLock lock = window.lock_preview_dialog_edits();
    // Restores the document if an exception leaves the function while a preview is applied. Being
    // declared after the lock, it is destroyed first, so the restore still happens under the lock.
    struct Guard {
        MainWindow& window;
        const SavedState& saved;
        bool armed = true;
        ~Guard() {
            if (armed) {
                restore(window, saved);
            }
        }
    } guard{window, saved};

    PatternLibrary& library = window.pattern_library();
    const auto preview = [&window, &saved, &context, &library](const LayerStyleSettings& value) {
        DocumentSession* session = edited_session(window, saved);
        if (session == nullptr) {
            return;
        }
        // Copied before the restore throws it away: patterns that entered the document since the
        // dialog opened exist only here, and the style being previewed may refer to them.
        const PatternStore current = session->document.metadata().pattern_store;
        // Each preview starts from the saved layers, so successive previews replace one another
        // instead of adding up. With the preview switched off, this alone shows the original.
        restore(window, saved);
        if (!value.preview) {
            return;
        }
        Document& doc = session->document;
        doc.set_global_light(value.global_light);
        for (std::size_t i = 0; i < saved.targets.size(); ++i) {
            // Every layer starts from its own settings and takes the dialog's edits on top, so
            // several layers with different styles do not all end up like the first.
            LayerStyleSettings s = apply_layer_style_edits(context.layer_settings[i], value);
            s.style.apply_global_light(value.global_light);
            ensure_patterns_for_style(doc, s.style, library, &current);
            if (Layer* layer = doc.find_layer(saved.targets[i].id())) {
                apply_settings_to_layer(*layer, saved.targets[i], s, value.global_light);
            }
        }
        if (CanvasWidget* canvas = session->canvas) {
            canvas->document_changed_async_preview();
        }
    };
    // Patterns to open as images wait here with a copy of their pixels, because new documents are
    // not opened while the dialog runs.
    std::vector<std::pair<QString, PixelBuffer>> queued;
    const auto open_pattern = [&window, &queued](const QString& name, const PixelBuffer& pixels) {
        queued.emplace_back(name, pixels);
        window.statusBar()->showMessage(
            tr_window("\"%1\" will open as a new image when the Layer Style dialog closes").arg(name));
    };
    CanvasWidget* canvas = window.active_canvas();
    const RgbColor foreground = rgb_of(canvas != nullptr ? canvas->primary_color() : QColor(Qt::black));
    const RgbColor background_color = rgb_of(canvas != nullptr ? canvas->secondary_color() : QColor(Qt::white));
    // Blocks until the dialog closes and calls preview and open_pattern in the meantime. An empty
    // result means there is nothing to commit.
    const std::optional<LayerStyleSettings> result = request_layer_style_settings(
        &window, saved.targets.front(), preview, &document.metadata().pattern_store, &library,
        &window_style_library(window), open_pattern, &window.gradient_library(), foreground, background_color,
        &context, document.format().depth, effect, static_cast<unsigned long>(effect_index), enable_effect,
        &window_contour_library(window), saved.light, start_page);

    DocumentSession* edited = edited_session(window, saved);
    // Again copied before the restore, so the commit can still find patterns added during the
    // dialog.
    const PatternStore after_dialog = edited != nullptr ? edited->document.metadata().pattern_store : PatternStore{};
    // Also needed on OK: the undo snapshot below must record the document as it was before the
    // dialog, not the last preview. After a cancel this is all that has to be undone.
    restore(window, saved);
    guard.armed = false;

    bool committed = false;
    if (result.has_value() && edited != nullptr) {
        std::vector<LayerStyleSettings> settings;
        std::vector<bool> changed;
        bool any = false;
        for (std::size_t i = 0; i < saved.targets.size(); ++i) {
            const Layer& original = saved.targets[i];
            LayerStyleSettings s = apply_layer_style_edits(context.layer_settings[i], *result);
            s.style.apply_global_light(result->global_light);
            // Data the layer cannot take, or that the user did not agree to replace, goes back to
            // the original value. It then neither counts as a change nor gets overwritten.
            // Channels and knockout are handled the same way.
            if (original.blend_if_payload_status() == BlendIfPayloadStatus::unsupported &&
                !result->replace_unsupported_blend_if) {
                s.blend_if = original.blend_if();
            }
            if (!original.channel_restriction_supported()) {
                s.restricted_channels = original.restricted_channels();
            }
            if (!layer_knockout_setting(original).has_value()) {
                s.knockout = context.layer_settings[i].knockout;
            }
            // The percent comparison alone can miss an edit: typing 50 for a layer at 0.504 may
            // leave the percent equal, yet 0.5 differs from the stored fraction. The edited flags
            // catch that case.
            const bool differs =
                !layer_style_settings_equal(context.layer_settings[i], s) ||
                (s.opacity_edited && static_cast<float>(s.opacity) / 100.0F != original.opacity()) ||
                (s.fill_opacity_edited && static_cast<float>(s.fill_opacity) / 100.0F != original.fill_opacity());
            settings.push_back(std::move(s));
            changed.push_back(differs);
            any = any || differs;
        }
        // A changed global light is enough for a commit, since it belongs to the document and not
        // to a layer. If nothing differs, no undo step is made.
        if (any || !(result->global_light == saved.light)) {
            window.push_undo_snapshot(*edited, tr_window("Layer style"), 0);
            Document& doc = edited->document;
            doc.set_global_light(result->global_light);
            for (std::size_t i = 0; i < saved.targets.size(); ++i) {
                if (!changed[i]) {
                    continue;
                }
                ensure_patterns_for_style(doc, settings[i].style, library, &after_dialog);
                if (Layer* layer = doc.find_layer(saved.targets[i].id())) {
                    apply_settings_to_layer(*layer, saved.targets[i], settings[i], result->global_light);
                }
                // Opens the effect rows of a layer that gained an effect, for example going from
                // one to two, so the new one can be seen.
                if (settings[i].style.effect_count() > saved.targets[i].layer_style().effect_count()) {
                    edited->expanded_fx_layers.insert(saved.targets[i].id());
                }
            }
            committed = true;
        }
    }
    // Released before the refreshes, so that whatever reads the lock during them finds it free.
    lock.release();

    if (committed) {
        if (CanvasWidget* canvas_now = edited->canvas) {
            canvas_now->document_changed();
        }
        window.refresh_layer_list(false, {});
        // The ids belong to the edited document, so the selection is set only if that document is
        // the active one.
        if (window.has_active_document() && &window.session() == edited) {
            window.select_layers_in_layer_list(selection, active.value_or(ids.front()), false);
        }
        window.statusBar()->showMessage(tr_window("Updated layer style"));
    }
    // Done after a cancel as well.
    window.refresh_layer_thumbnails();
    window.refresh_layer_controls();

    for (const auto& [name, pixels] : queued) {
        // Requested patterns open whether the dialog ended with OK or Cancel. Each becomes an RGBA
        // document of the pattern's size with a single pixel layer.
        Document opened(pixels.width(), pixels.height(), PixelFormat::rgba8());
        Layer layer(opened.allocate_layer_id(), name.toStdString(), LayerKind::pixel);
        layer.pixels() = pixels;
        opened.add_layer(std::move(layer));
        window.add_document_session(std::move(opened), name, QString(), tr_window("Open pattern as image"),
                                    MainWindow::SessionActivation::activate, {});
        window.statusBar()->showMessage(tr_window("Opened pattern \"%1\" as a new image").arg(name));
    }
}

// Makes the layer active and then opens the dialog on the given effect, without switching that
// effect on.
void edit_layer_effect(MainWindow& window, std::uint64_t layer_id, LayerStyleEffect effect, std::size_t index) {
    if (!window.has_active_document() || window.document().find_layer(layer_id) == nullptr) {
        return;
    }
    const std::vector<std::uint64_t> selected = window.selected_layer_ids();
    if (std::find(selected.begin(), selected.end(), layer_id) != selected.end()) {
        // A layer that is already part of the selection keeps the whole selection, so the dialog
        // edits all of it. Any other layer is revealed in the list instead.
        window.select_layers_in_layer_list(selected, layer_id, true);
    } else {
        window.reveal_layer_in_layer_list(layer_id, true);
    }
    // Checked again because the calls into the layer list above can run other code before they
    // return.
    if (!window.has_active_document() || window.document().find_layer(layer_id) == nullptr) {
        return;
    }
    // Covers the case that the list did not make this layer the active one; the dialog takes its
    // first target from the active layer.
    if (window.document().active_layer_id() != layer_id) {
        window.document().set_active_layer(layer_id);
    }
    edit_active_layer_style(window, effect, index, false, LayerStyleStartPage::options);
}

// Shared path of the row commands. It returns true only if the style was written; edit gets a copy
// and reports through its result whether it changed anything.
bool apply_layer_effect_row_edit(MainWindow& window, std::uint64_t layer_id, const QString& undo_label,
                                 const QString& status_message, const std::function<bool(LayerStyle&)>& edit,
                                 LayerEffectRowEdit kind, std::uint64_t gesture_key, const QString& gesture_label) {
    if (!window.has_active_document() || window.active_canvas() == nullptr) {
        return false;
    }
    if (window.preview_dialog_edit_locked()) {
        window.show_preview_dialog_edit_lock_message();
        // The refusals after this point rebuild the list too, so its rows show what the document
        // holds even if the click was turned down.
        window.refresh_layer_list(false, {});
        return false;
    }
    Document& document = window.document();
    const Layer* layer = document.find_layer(layer_id);
    if (layer == nullptr) {
        return false;
    }
    if (layer_locked(document, layer_id)) {
        window.show_status_error(tr_window("Layer is locked."));
        window.refresh_layer_list(false, {});
        return false;
    }
    LayerStyle style = layer->layer_style();
    // Without a change there is no undo step and no status message.
    if (!edit(style)) {
        window.refresh_layer_list(false, {});
        return false;
    }
    DocumentSession& session = window.session();
    // Must be read before the snapshot call, which receives the key. It is true from the second
    // edit of a gesture on; a key of 0 never continues one.
    const bool continues = gesture_key != 0 && session.history.merge_key == gesture_key &&
                           !session.history.undo_states.empty();
    window.push_undo_snapshot(session, undo_label, gesture_key);
    if (continues) {
        // One undo step now covers several effects, so a label such as "Hide %1" gives way to the
        // general "Hide Effects".
        session.history.current_label = gesture_label;
        window.refresh_history_panel();
    }
    // Looked up again instead of using the pointer from before the snapshot.
    Layer* target = window.document().find_layer(layer_id);
    if (target == nullptr) {
        return false;
    }
    // Both revisions are noted before the style is replaced, as the check below compares the state
    // before and after.
    const std::uint64_t mask_revision = style_mask_cache_revision(*target);
    const std::uint64_t pixel_revision = target->pixel_revision();
    target->layer_style() = std::move(style);
    clear_layer_psd_style_source(*target);
    // Showing or hiding an effect leaves the layer's pixels alone, so the cached masks noted under
    // the old revision can be carried over. Other edits, such as a deletion, do not take this
    // path.
    if (kind == LayerEffectRowEdit::visibility && target->pixel_revision() == pixel_revision) {
        carry_style_masks_across_effect_visibility_edit(mask_revision, *target);
    }
    if (CanvasWidget* canvas = window.active_canvas()) {
        canvas->document_changed();
    }
    window.refresh_layer_list(false, {});
    window.refresh_layer_thumbnails();
    window.refresh_layer_controls();
    window.statusBar()->showMessage(status_message);
    return true;
}

// A sweep id of 0 makes this a separate undo step.
void set_layer_effect_enabled(MainWindow& window, std::uint64_t layer_id, LayerStyleEffect effect,
                              std::size_t index, bool enabled) {
    sweep_layer_effect_enabled(window, layer_id, effect, index, enabled, 0);
}

void sweep_layer_effect_enabled(MainWindow& window, std::uint64_t layer_id, LayerStyleEffect effect,
                                std::size_t index, bool enabled, std::uint64_t sweep_id) {
    const QString name = layer_effect_display_name(effect);
    // The top bit sets sweep keys apart from keys that lack it: sweep 5 becomes
    // 0x8000000000000005. An id of 0 stays 0 and merges with nothing.
    const std::uint64_t key = sweep_id == 0 ? 0 : (sweep_id | (std::uint64_t{1} << 63));
    (void)apply_layer_effect_row_edit(
        window, layer_id, (enabled ? tr_window("Show %1") : tr_window("Hide %1")).arg(name),
        (enabled ? tr_window("%1 shown") : tr_window("%1 hidden")).arg(name),
        [effect, index, enabled](LayerStyle& style) {
            bool* flag = layer_effect_enabled_flag(style, effect, index);
            // A missing effect, or one already in the wanted state, reports no change, so passing
            // over such a row during a sweep leaves no trace in the history.
            if (flag == nullptr || *flag == enabled) {
                return false;
            }
            *flag = enabled;
            return true;
        },
        LayerEffectRowEdit::visibility, key, enabled ? tr_window("Show Effects") : tr_window("Hide Effects"));
}

// Uses key 0, so each deletion is undone by itself.
void delete_layer_effect(MainWindow& window, std::uint64_t layer_id, LayerStyleEffect effect, std::size_t index) {
    const QString name = layer_effect_display_name(effect);
    (void)apply_layer_effect_row_edit(
        window, layer_id, tr_window("Delete %1").arg(name), tr_window("%1 deleted").arg(name),
        [effect, index](LayerStyle& style) { return remove_layer_effect_instance(style, effect, index); },
        LayerEffectRowEdit::other, 0, QString());
}

// Only marks the layer in the active session; the list is not refreshed here.
void reveal_layer_effects(MainWindow& window, std::uint64_t layer_id) {
    if (window.has_active_document()) {
        window.session().expanded_fx_layers.insert(layer_id);
    }
}

void show_layer_effect_context_menu(MainWindow& window, std::uint64_t layer_id, LayerStyleEffect effect,
                                    std::size_t index, const QPoint& global_position) {
    if (!window.has_active_document()) {
        return;
    }
    const Layer* layer = window.document().find_layer(layer_id);
    if (layer == nullptr) {
        return;
    }
    // A copy, because flag points into it and the lookup works on a modifiable style. The document
    // stays untouched.
    LayerStyle style = layer->layer_style();
    const bool* flag = layer_effect_enabled_flag(style, effect, index);
    if (flag == nullptr) {
        return;
    }
    // Read when the menu opens and handed to the delayed command, which therefore does what the
    // menu text said even if the state has changed since.
    const bool enabled = *flag;
    const bool locked = layer_locked(window.document(), layer_id);
    const QString name = layer_effect_display_name(effect);
    QMenu menu(&window);
    menu.setObjectName(QStringLiteral("layerEffectContextMenu"));
    QAction* edit = menu.addAction(tr_window("Edit %1...").arg(name));
    edit->setObjectName(QStringLiteral("layerEffectEditAction"));
    QAction* visibility = menu.addAction((enabled ? tr_window("Hide %1") : tr_window("Show %1")).arg(name));
    visibility->setObjectName(QStringLiteral("layerEffectVisibilityAction"));
    // Edit stays available for a locked layer, since the dialog command filters out locked layers
    // itself.
    visibility->setEnabled(!locked);
    menu.addSeparator();
    QAction* remove = menu.addAction(tr_window("Delete %1").arg(name));
    remove->setObjectName(QStringLiteral("layerEffectDeleteAction"));
    remove->setEnabled(!locked);
    // Null if the menu is dismissed, which matches none of the actions below.
    QAction* chosen = menu.exec(global_position);
    // Turns null if the window is destroyed before the delayed call runs. The calls capture ids
    // and an index instead of layer pointers and look the layer up again.
    QPointer<MainWindow> guard(&window);
    // The command runs after the menu's own loop has ended.
    if (chosen == edit) {
        QTimer::singleShot(0, &window, [guard, layer_id, effect, index] {
            if (guard) {
                edit_layer_effect(*guard, layer_id, effect, index);
            }
        });
    } else if (chosen == visibility) {
        QTimer::singleShot(0, &window, [guard, layer_id, effect, index, enabled] {
            if (guard) {
                sweep_layer_effect_enabled(*guard, layer_id, effect, index, !enabled, 0);
            }
        });
    } else if (chosen == remove) {
        QTimer::singleShot(0, &window, [guard, layer_id, effect, index] {
            if (guard) {
                delete_layer_effect(*guard, layer_id, effect, index);
            }
        });
    }
}

}  // namespace velmor::ui
