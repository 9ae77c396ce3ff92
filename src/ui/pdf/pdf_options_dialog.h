#pragma once

// The one dialog of every PDF choice before a PDF is saved or exported (the
// pages, editable layers, layers for reopening, searchable text, the image
// preset, compression, quality and downsampling, an open password), its
// answer copied into the flat-file save options, and the window of notes
// about substitute fonts shown after saving. Every choice but the password is
// remembered in the preferences. GUI thread.

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/export/folder_export.h"
#include "ui/pdf/pdf_export_options.h"

class QWidget;

namespace velmor::ui {

struct ImageSaveOptions;

enum class MultiPagePdfSource : int { documents = 0, groups = 1, artboards = 2, canvas = 3 };

struct PdfOptionsDialogContext {
    std::vector<DocumentOrderEntry> documents;  // empty hides the one-page-per-document choice
    std::int64_t current_session_id = 0;
    int group_count = 0;
    int hidden_group_count = 0;
    int artboard_count = 0;
    bool show_keep_original_images = false;
    bool show_searchable_text = false;
    bool show_layer_options = true;
    QString reopen_unavailable_reason;  // non-empty: layers for reopening cannot be kept
    int missing_font_count = 0;
    std::function<int()> resolve_missing_fonts;  // empty hides the button
    std::optional<bool> editable_preset;
    std::optional<MultiPagePdfSource> source_preset;
    QString window_title;  // "Export Multi-Page PDF" when empty
    QString accept_text;   // "Export" when empty
};

struct MultiPagePdfExportChoice {
    MultiPagePdfSource source = MultiPagePdfSource::canvas;
    std::vector<std::int64_t> documents;  // selected session ids, in list order
    bool ungrouped_on_every_page = true;
    bool include_hidden_groups = true;
    PdfExportOptions options;
};

// "multiPagePdfExportDialog"; nothing when cancelled.
[[nodiscard]] std::optional<MultiPagePdfExportChoice> run_pdf_options_dialog(QWidget* parent,
                                                                            const PdfOptionsDialogContext& context);

// The choice's PDF settings into the save options, which are never scaled
// or trimmed for a PDF.
void apply_pdf_choice_to_save_options(const MultiPagePdfExportChoice& choice, ImageSaveOptions& options);

// "saveOptions/pdfShowExportNotes", true when absent.
[[nodiscard]] bool pdf_export_notes_shown_after_save();
void set_pdf_export_notes_shown_after_save(bool shown);

// "pdfExportNotesDialog" with the substitute-font notes; nothing when there
// are none or the window is turned off.
void show_pdf_export_notes(QWidget* parent, const std::vector<std::string>& notes);

}  // namespace velmor::ui
