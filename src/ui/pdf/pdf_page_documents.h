#pragma once

// Pages of a PDF export made from one document: one page document per
// artboard, per top-level page group, or per page of an imported PDF. Each
// page document is an ordinary copy that a page writer paints as one page:
// cropped to its artboard or imported page, its artboards turned into plain
// groups, and carrying the kept source page of that page.
//
// Nothing here fails on a document: a missing layer gives the filtered copy
// or no document. Plain functions; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model/document.h"

namespace velmor::ui {

// Appends once, when notes are wanted, the searchable-text flag is set and a
// document has hidden recognized text, that editable pages leave it out.
void note_hidden_recognized_text(const std::vector<const Document*>& documents, bool searchable_text,
                                 std::vector<std::string>* notes);

// A top-level group that is neither an artboard nor a recognized-text group,
// visible or not.
[[nodiscard]] bool layer_is_page_group(const Layer& layer);
[[nodiscard]] bool document_has_page_groups(const Document& document);
// A top-level group carrying "velmor.pdf.page_rect".
[[nodiscard]] bool document_has_imported_page_groups(const Document& document);

[[nodiscard]] Document document_for_artboard(const Document& document, std::uint64_t artboard_id, bool keep_others);
// Visible artboards, top-most first.
[[nodiscard]] std::vector<Document> documents_for_artboards(const Document& document, bool keep_others);
[[nodiscard]] Document document_for_page_group(const Document& document, std::uint64_t group_id, bool draw_ungrouped);
// Page groups from the top of the stack down; hidden ones only with `include_hidden`.
[[nodiscard]] std::vector<Document> documents_for_top_level_groups(const Document& document, bool draw_ungrouped,
                                                                   bool include_hidden);
// No document when the layer does not exist.
[[nodiscard]] std::optional<Document> document_for_imported_page(const Document& document, std::uint64_t layer_id);

}  // namespace velmor::ui
