/*
 * Turns the current layer selection into SVG text, into a style sheet, or into loose layers freed
 * from their folders. The two copy commands build their text from the live document, put it in a
 * QMimeData, pass that to set_system_clipboard_mime and report the outcome in the status bar.
 * Ungrouping gathers and checks its folders before it touches anything, then takes one undo
 * snapshot, edits the layer tree, repairs the active layer and refreshes the panels and canvas
 * last. A refusal therefore leaves both the document and the undo history as they were.
 */
#include "ui/window/layers/layer_clipboard.h"
#include "ui/window/layers/layer_svg_css_ungroup.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QStatusBar>

#include <exception>
#include <string>
#include <vector>

#include "core/model/layer_locks.h"
#include "core/model/layer_tree_rearrange.h"
#include "formats/css/css_export.h"
#include "formats/svg/svg_reader.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/shell/localization.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

QString text(const char* source) { return QCoreApplication::translate("velmor::ui::MainWindow", source); }

// Qt uses n both to choose the plural form of the translation and to fill in %n.
QString text_n(const char* source, int n) {
    return QCoreApplication::translate("velmor::ui::MainWindow", source, nullptr, n);
}

bool ready(MainWindow& window) { return window.active_canvas() != nullptr && window.has_active_document(); }

// The fallback selection has to run first, because the ids are read from the selection it may set.
std::vector<std::uint64_t> selected_roots(MainWindow& window) {
    window.select_only_layer_if_none_active();
    return root_drop_layer_ids(window.document().layers(), window.selected_or_active_layer_ids());
}

// The folder's own look is lost when its children leave it.
bool folder_appearance_lost(const Layer& folder) {
    // Full opacity and pass_through are the neutral settings: a folder at 1.0 and pass_through
    // without masks, clipping or style loses nothing, while one at 0.5, or with another blend
    // mode, does.
    return folder.opacity() < 1.0F || folder.blend_mode() != BlendMode::pass_through || folder.mask().has_value() ||
           folder.vector_mask() != nullptr || folder.clipped() || !folder.layer_style().empty();
}

}  // namespace

void copy_as_svg(MainWindow& window) {
    if (!ready(window)) {
        return;
    }
    const std::vector<std::uint64_t> roots = selected_roots(window);
    if (roots.empty()) {
        window.show_status_error(text("Select a layer to copy as SVG"));
        return;
    }
    // The document's settings with only the chosen layers, the top-most on top.
    Document selection = window.document();
    // Only the copy is emptied; the layers are copied back from the window's document, which stays
    // untouched.
    selection.layers().clear();
    // The last list entry is the top of the stack, so the roots are walked in reverse: {A, B} is
    // stored as {B, A}, with A on top.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
        if (const Layer* layer = window.document().find_layer(*it)) {
            selection.layers().push_back(*layer);
        }
    }
    // The copied document still carries the active id of the original, which may name a layer that
    // was not chosen.
    if (!selection.layers().empty()) {
        selection.set_active_layer(selection.layers().back().id());
    }
    std::vector<std::string> warnings;
    std::vector<std::uint8_t> bytes;
    // The clipboard is filled only after the writer has succeeded, so a failed export leaves its
    // old content in place.
    try {
        bytes = svg::DocumentIo::write(selection, &warnings);
    } catch (const std::exception& error) {
        window.show_status_error(text("Could not build SVG: %1").arg(translate_data_text(error.what())));
        return;
    }
    const QByteArray svg(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("image/svg+xml"), svg);
    mime->setText(QString::fromUtf8(svg));
    set_system_clipboard_mime(window, mime);
    QString message = text_n("Copied %n layer(s) as SVG", static_cast<int>(roots.size()));
    // Only the first warning fits the status line; the copy counts as done whatever the warnings
    // say.
    if (!warnings.empty()) {
        message += QStringLiteral(" (") + translate_data_text(warnings.front()) + QLatin1Char(')');
    }
    window.statusBar()->showMessage(message);
}

void copy_as_css(MainWindow& window) {
    if (!ready(window)) {
        return;
    }
    // Closing the text editor can change the document's state, so readiness is tested again before
    // the document is used.
    window.finish_active_text_editor();
    if (!ready(window)) {
        return;
    }
    window.select_only_layer_if_none_active();
    const std::vector<std::uint64_t> ids = window.selected_or_active_layer_ids();
    const css::CssExport css = css::layers_to_css(window.document(), ids,
                                                  session_display_title(window.session()).toStdString());
    // A zero count covers an empty selection as well as one whose layers were skipped as hidden or
    // empty.
    if (css.layer_count == 0) {
        window.show_status_error(text("Select a visible layer with content to copy as CSS"));
        return;
    }
    auto* mime = new QMimeData;
    mime->setText(QString::fromStdString(css.css));
    set_system_clipboard_mime(window, mime);
    QString message = text_n("Copied %n layer(s) as CSS", css.layer_count);
    // With 2 hidden and 1 empty layer the message ends in a note about 3 left out.
    const int left_out = css.hidden_count + css.empty_count;
    if (left_out > 0) {
        message += QLatin1Char(' ') + text_n("(%n hidden or empty layer(s) left out)", left_out);
    }
    window.statusBar()->showMessage(message);
}

void ungroup_selected_layers(MainWindow& window) {
    if (!ready(window)) {
        return;
    }
    if (window.preview_dialog_edit_locked()) {
        (void)window.show_preview_dialog_edit_lock_message();
        return;
    }
    std::vector<std::uint64_t> folders;
    const Document& document = window.document();
    // Ids that are not folders are skipped silently, so a mixed selection still ungroups the
    // folders in it.
    for (const std::uint64_t id : root_drop_layer_ids(document.layers(), window.selected_or_active_layer_ids())) {
        const Layer* layer = document.find_layer(id);
        if (layer != nullptr && layer->kind() == LayerKind::group) {
            folders.push_back(id);
        }
    }
    if (folders.empty()) {
        window.show_status_error(text("Select a folder to ungroup"));
        return;
    }
    // Every folder is checked before the first change: one locked folder refuses the whole command
    // instead of leaving it half done.
    for (const std::uint64_t id : folders) {
        if (layer_is_effectively_locked(document.layers(), id)) {
            window.show_status_error(text("Layer is locked."));
            return;
        }
    }
    window.push_undo_snapshot(text("Ungroup layers"));
    DocumentSession& session = window.session();
    bool appearance_lost = false;
    std::optional<std::uint64_t> first_child;
    for (const std::uint64_t id : folders) {
        // The look must be read before ungroup_layer runs, since the folder can't be found
        // afterwards. One loss is enough for the message, so later folders are not tested.
        if (!appearance_lost) {
            const Layer* folder = session.document.find_layer(id);
            appearance_lost = folder != nullptr && folder_appearance_lost(*folder);
        }
        const std::optional<std::vector<std::uint64_t>> children = ungroup_layer(session.document.layers(), id);
        // The first child of the first folder that had children becomes the active layer; empty
        // folders are passed over.
        if (children && !children->empty() && !first_child) {
            first_child = children->front();
        }
        // The folder no longer exists, so its id must not linger among the collapsed ones.
        session.collapsed_groups.erase(id);
    }
    const std::optional<std::uint64_t> active = session.document.active_layer_id();
    // With no freed child, the active layer changes only if it was itself one of the removed
    // folders.
    if (first_child) {
        session.document.set_active_layer(*first_child);
    } else if (active && session.document.find_layer(*active) == nullptr) {
        // An empty folder that was active is gone: the top-most layer takes its place.
        if (const std::optional<std::uint64_t> top = Document::last_layer_id(session.document.layers())) {
            session.document.set_active_layer(*top);
        } else {
            session.document.clear_active_layer();
        }
    }
    window.refresh_layer_list();
    window.refresh_layer_controls();
    window.refresh_document_info();
    window.active_canvas()->document_changed();
    window.statusBar()->showMessage(
        appearance_lost ? text("Ungrouped the folder; its opacity, blend mode, mask, or style was discarded")
                        : text_n("Ungrouped %n folder(s)", static_cast<int>(folders.size())));
}

}  // namespace velmor::ui
