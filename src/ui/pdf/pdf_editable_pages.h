#pragma once

// Editable PDF pages: documents painted layer by layer with Qt's PDF painter
// (shape layers as paths, text as text, vector masks as clips, groups as
// groups, what PDF cannot express flattened into images with a notice), layer
// groups that need a blend mode, opacity or soft mask deferred to group pages
// behind marker paints, and the file around them: a temporary output beside
// the target, the transparency-group pass on the finished bytes, and a second
// attempt without groups when the pass refuses the file.
//
// Runs on the caller's thread; only large image chunks are flattened in
// parallel row bands. Failures throw std::runtime_error with a sentence for
// the user; the target is untouched unless a complete file replaced it.

#include <QBuffer>
#include <QByteArray>
#include <QString>

#include <array>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/process/atomic_file.h"
#include "formats/pdf/pdf_transparency_groups.h"
#include "ui/pdf/pdf_export_options.h"

class QPainter;
class QPdfWriter;

namespace velmor::ui::pdf_detail {

// One output file's transparency groups for one attempt.
struct EditablePdfGroups {
    QPdfWriter* writer = nullptr;  // starts the group pages
    pdf::TransparencyPlan plan;
    std::uint32_t next_group_id = 1;
};

// Paints one page of `document` on a painter already begun on the PDF writer
// (window and viewport set by the caller or left at the page), then the group
// pages it defers when `groups` is given. `text_drawn` (may be null) becomes
// true when a text layer was drawn as text.
void paint_editable_document(QPainter& painter, const Document& document, const PdfExportOptions& options,
                             std::vector<std::string>* notices, bool* text_drawn, EditablePdfGroups* groups);

// The framework's output: the file is painted into memory, and a temporary
// file beside the target, made at once so that a target that cannot be
// written is refused before painting, replaces the target at commit.
class QtPdfOutput {
public:
    explicit QtPdfOutput(const QString& path);
    QIODevice& device() { return buffer_; }
    // After the painter has ended: runs the post passes and replaces the
    // target; false when the passes refused the file (the target untouched).
    [[nodiscard]] bool commit(bool merge_glyph_runs, const pdf::TransparencyPlan* plan);
    // The exact size in points of the next page, which the framework's
    // writer rounds to whole points; commit sets the boxes back.
    void add_page_size(double width, double height) { page_sizes_.push_back({width, height}); }

private:
    std::vector<std::array<double, 2>> page_sizes_;
    AtomicFileReplacement replacement_;
    QByteArray bytes_;
    QBuffer buffer_;
};

// True when the file is fit to commit (rewritten in place or unchanged);
// false when the transparency pass refused the plan.
[[nodiscard]] bool apply_qt_pdf_post_passes(std::vector<std::uint8_t>& bytes, bool merge_glyph_runs,
                                            const pdf::TransparencyPlan* plan);

// Appends each notice not yet in `target` (null: nothing).
void append_export_notices(std::vector<std::string>* target, std::vector<std::string> notices);

// One document as one editable page.
void write_editable_pdf_document_file(const Document& document, const QString& path, const PdfExportOptions& options,
                                      std::vector<std::string>* notices);

// Every page, in order, as editable pages. False when `progress` cancelled.
[[nodiscard]] bool write_editable_pages(std::span<const Document* const> pages, const QString& path,
                                        const PdfExportOptions& options, std::vector<std::string>* notices,
                                        const std::function<bool(int, int)>& progress);

}  // namespace velmor::ui::pdf_detail
