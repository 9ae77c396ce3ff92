// The PDF options prompt of Save As, Export and the multi-page PDF export,
// filled from the active document (and, for several pages, the open ones).

#include <algorithm>
#include <optional>

#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/export/image_save_options.h"
#include "ui/pdf/pdf_options_dialog.h"
#include "ui/pdf/recognized_text_lines.h"
#include "ui/save/document_save_coordinator.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// Imported PDF data may sit in either place, a single source page or a list of page sources, and
// one of them is enough.
[[nodiscard]] bool carries_imported_pdf(const Document& document) {
    return document.metadata().pdf_source_page != nullptr || !document.metadata().pdf_page_sources.empty();
}

}  // namespace

// Gathers what the dialog needs to know in a context, then runs it. Returns nullopt without a
// dialog when no document is active. Callers must check again for an active document afterwards.
std::optional<MultiPagePdfExportChoice> MainWindow::prompt_pdf_options(bool multi_page) {
    if (!has_active_document()) {
        return std::nullopt;
    }
    const Document& active = document();
    PdfOptionsDialogContext context;
    context.current_session_id = session().id;
    // Walks only the root layers, so a group inside another group isn't counted. Artboards and
    // recognized text groups are kept out of the group count; artboards have their own.
    for (const Layer& layer : active.layers()) {
        if (layer.kind() == LayerKind::group && !layer_is_artboard(layer) && !layer_is_recognized_text_group(layer)) {
            ++context.group_count;
            // Hidden groups are included in group_count as well: three groups with one hidden give
            // 3 and 1.
            if (!layer.visible()) {
                ++context.hidden_group_count;
            }
        }
        if (layer_is_artboard(layer)) {
            ++context.artboard_count;
        }
    }
    context.show_keep_original_images = carries_imported_pdf(active);
    context.show_searchable_text = document_has_recognized_text(active);
    // Only one reason can be given, and the 32-bit one wins when both apply. The size limit is
    // exclusive: a side of 30000 pixels passes, 30001 does not.
    if (active.color_state().depth == BitDepth::f32) {
        context.reopen_unavailable_reason =
            tr("Not available for a 32-bit document: layers for reopening are kept up to 16 bits, as in Photoshop.");
    } else if (std::max(active.width(), active.height()) > 30000) {
        context.reopen_unavailable_reason =
            tr("Not available for a document over 30000 pixels wide or high, as in Photoshop.");
    }
    if (multi_page) {
        for (const auto& open : session_store().sessions()) {
            context.documents.push_back({open->title.isEmpty() ? tr("Untitled") : open->title, open->id});
            // Any open document may be picked as a page, so an option is offered as soon as one of
            // them needs it, even if the active one does not.
            context.show_keep_original_images =
                context.show_keep_original_images || carries_imported_pdf(open->document);
            context.show_searchable_text = context.show_searchable_text || document_has_recognized_text(open->document);
        }
        context.window_title = tr("Export Multi-Page PDF");
        context.accept_text = tr("Export");
    } else {
        // A document that a flat file loses nothing of has no layers to keep.
        context.show_layer_options = flat_save_discards_layers(active);
        const QString token = image_save_defaults_for_document().pdf_pages;
        // Any token other than these two, an empty one included, falls back to the whole canvas.
        context.source_preset = token == QLatin1String("groups")      ? MultiPagePdfSource::groups
                                : token == QLatin1String("artboards") ? MultiPagePdfSource::artboards
                                                                      : MultiPagePdfSource::canvas;
        context.window_title = tr("PDF Options");
        context.accept_text = tr("Save");
    }
    // A missing setting reads as "ask". That value, like any unknown one, leaves the preset as the
    // context initialized it.
    const QString policy = app_settings().value(QStringLiteral("saveOptions/pdfLayerPolicy"), QStringLiteral("ask")).toString();
    if (policy == QLatin1String("flatten")) {
        context.editable_preset = false;
    } else if (policy == QLatin1String("editable")) {
        context.editable_preset = true;
    }
    context.missing_font_count = active_document_missing_font_count();
    // Returns a fresh count after the fonts dialog, because the number stored above is only a
    // snapshot.
    context.resolve_missing_fonts = [this] {
        show_resolve_missing_fonts_dialog(false);
        return active_document_missing_font_count();
    };
    return run_pdf_options_dialog(this, context);
}

}  // namespace velmor::ui
