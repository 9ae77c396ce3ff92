/*
 * Decides whether a save or export has to ask for format options, and which dialog does the
 * asking. Every prompt is seeded from the window's defaults for the document, and unattended
 * windows are never prompted. The Save As functions return a nested optional, so that a caller can
 * tell a format with no question from a question the user cancelled. The export function always
 * has an answer to give, so a plain optional is enough there, and it alone stores the confirmed
 * choice here.
 */
#include "ui/window/export/save_options_prompts.h"

#include <QSize>

#include "formats/animation_frames.h"
#include "ui/export/animated_export.h"
#include "ui/export/export_file_names.h"
#include "ui/export/save_options_dialogs.h"
#include "ui/save/document_save_coordinator.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// The frame count is taken only when there are not several layers, so a document with a single
// entry in layers() still qualifies if two frames are found in it.
bool offers_animation_choice(const Document& document) {
    return document.layers().size() > 1 || animation::animation_frames(document.layers(), false).size() >= 2;
}

}  // namespace

std::optional<std::optional<ImageSaveOptions>> ask_save_as_options(MainWindow& window, const QString& extension) {
    // An unattended window asks nothing: its saves keep the stored defaults.
    if (!window.has_active_document() || window.unattended_automation()) {
        return std::nullopt;
    }
    const Document& document = window.document();
    std::optional<ImageSaveOptions> chosen;
    if (is_tiff_extension(extension)) {
        // A flat TIFF that would lose no layers leaves nothing to decide, so this answers "not
        // asked" rather than "cancelled".
        if (!flat_save_discards_layers(document)) {
            return std::nullopt;
        }
        chosen = prompt_tiff_save_options(&window, window.image_save_defaults_for_document());
    } else if (normalized_save_extension(extension) == QLatin1String("gif") && offers_animation_choice(document)) {
        // A single image has no animation to choose: it is saved as a plain GIF.
        chosen = prompt_gif_save_options(&window, window.image_save_defaults_for_document(), true, false,
                                         !animation_export_layers(document).empty(), QSize());
    } else if ((is_webp_extension(extension) || is_jxl_extension(extension)) && offers_animation_choice(document)) {
        // A separate set of defaults is changed here, so the two animation flags go to this prompt
        // without being written back to the window.
        ImageSaveOptions defaults = window.image_save_defaults_for_document();
        defaults.offer_animation_choice = true;
        // Offering and availability are separate: a document of several layers that are all hidden
        // still gets the choice, but marked as unavailable.
        defaults.animation_available = has_visible_top_level_layer(document);
        chosen = prompt_image_save_options(&window, extension, std::move(defaults), false, QSize(), nullptr);
    } else {
        return std::nullopt;
    }
    // The outer optional is filled even when `chosen` is empty. A cancelled dialog thus comes back
    // as a present outer value with an empty inner one, which the caller must not read as "nothing
    // to ask".
    return std::optional<std::optional<ImageSaveOptions>>(std::in_place, std::move(chosen));
}

std::optional<std::optional<ImageSaveOptions>> ask_format_save_options(MainWindow& window,
                                                                      const QString& extension) {
    // The document test comes first because the call below takes the address of the window's
    // document.
    if (!window.has_active_document() || window.unattended_automation() ||
        is_photoshop_document_extension(extension) || is_pdf_extension(extension) ||
        !image_save_options_apply_to_extension(extension)) {
        return std::nullopt;
    }
    return std::optional<std::optional<ImageSaveOptions>>(
        std::in_place, prompt_image_save_options(&window, extension, window.image_save_defaults_for_document(), false,
                                                 QSize(), &window.document()));
}

std::optional<ImageSaveOptions> ask_export_options(MainWindow& window, const QString& extension, QSize canvas_size,
                                                   bool offer_gif_animation) {
    // An export may run without an open document. The pointer is then null, which rules out the
    // GIF dialog below and is passed as it is to the general prompt.
    const Document* document = window.has_active_document() ? &window.document() : nullptr;
    ImageSaveOptions defaults = window.image_save_defaults_for_document();
    // Returned before the storing step, so an unattended export leaves the defaults as they were.
    if (window.unattended_automation()) {
        return defaults;
    }
    std::optional<ImageSaveOptions> chosen;
    if (offer_gif_animation && document != nullptr && normalized_save_extension(extension) == QLatin1String("gif")) {
        // Unlike in Save As, a document with a single image still gets this dialog; whether it
        // offers animation is passed as a flag.
        chosen = prompt_gif_save_options(&window, std::move(defaults), offers_animation_choice(*document), true,
                                         !animation_export_layers(*document).empty(), canvas_size);
    } else {
        chosen = prompt_image_save_options(&window, extension, std::move(defaults), true, canvas_size, document);
    }
    // A cancelled prompt stores nothing.
    if (chosen.has_value()) {
        window.persist_image_save_defaults(*chosen);
    }
    return chosen;
}

}  // namespace velmor::ui
