/*
 * Turns documents into a list of pages, sends that list to one of two writers and, when layers or
 * a password are asked for, runs a finishing pass over the result. Both public entry points check
 * their documents and then hand write_finished a callback that writes a complete PDF at whatever
 * path it receives. That path is the target itself when no finishing is needed, otherwise a
 * temporary name whose bytes are read back, finished and put in place of the target. One page that
 * needs editable output moves the whole file to the editable writer.
 */
#include "ui/pdf/pdf_export.h"

#include <QFile>

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "core/edit/artboards.h"
#include "core/process/atomic_file.h"
#include "formats/pdf/pdf_finish.h"
#include "formats/psd/photoshop_pdf_layers.h"
#include "ui/dialogs/ui_profile.h"
#include "ui/pdf/pdf_editable_pages.h"
#include "ui/pdf/pdf_page_documents.h"
#include "ui/pdf/pdf_page_image.h"
#include "ui/session/save_progress.h"
#include "ui/shell/path_conversion.h"

namespace velmor::ui {

namespace {

const char kNotRendered[] = "The document could not be rendered for PDF export.";
const char kNotWritten[] = "The PDF file could not be written.";
const char kNotOpened[] = "The PDF file could not be opened for writing.";

// The layered document for the page's private data; a refusal is the
// caller's note, and the file is then written without layers.
psd::PhotoshopPdfLayers compute_photoshop_layers(const Document& document) {
    psd::LayeredTiffWriteOptions write;
    write.progress = [](int done, int total, std::string_view stage) {
        // The stage text is a string_view, which need not end in a null, so its length is passed
        // along.
        report_save_progress(done, total, SaveProgress::Kind::layers,
                             QString::fromUtf8(stage.data(), static_cast<qsizetype>(stage.size())));
    };
    return psd::photoshop_pdf_layers(document, write);
}

// The linear search is what keeps a sentence from appearing twice when several steps or pages
// report the same thing.
void add_note(std::vector<std::string>* notes, const std::string& note) {
    if (notes != nullptr && std::find(notes->begin(), notes->end(), note) == notes->end()) {
        notes->push_back(note);
    }
}

// A mode without matching content answers false: in artboards mode a document without artboards is
// simply one canvas page, and canvas mode never expands.
[[nodiscard]] bool has_pages_of_its_own(const Document& document, PdfPageSource source) {
    return (source == PdfPageSource::artboards && document_has_artboards(document)) ||
           (source == PdfPageSource::groups && document_has_page_groups(document));
}

// A document that is one raster layer goes to the image writer even with editable_layers set.
[[nodiscard]] bool needs_editable_pages(const Document& document, const PdfExportOptions& options) {
    return options.editable_layers && !document_is_single_raster_layer(document);
}

// Page expansion and the choice of writer for several documents.
bool write_pages(std::span<const Document* const> documents, const QString& path, const PdfExportOptions& options,
                 std::vector<std::string>* notes, const PdfPageProgress& progress) {
    // If no document expands, the callers' pointers are used as they are and nothing is copied.
    // Otherwise all documents go through the expanded list, so that page order follows document
    // order.
    const bool expand = std::any_of(documents.begin(), documents.end(), [&](const Document* document) {
        return has_pages_of_its_own(*document, options.page_source);
    });
    // Owns the documents that the pointers in pages refer to, so it has to outlive the writer call
    // below.
    std::vector<Document> expanded;
    std::vector<const Document*> pages;
    if (!expand) {
        pages.assign(documents.begin(), documents.end());
    } else {
        // The pointers are taken once every page document is in place.
        for (const Document* document : documents) {
            std::vector<Document> own;
            if (options.page_source == PdfPageSource::artboards && document_has_artboards(*document)) {
                own = documents_for_artboards(*document, false);
            } else if (options.page_source == PdfPageSource::groups && document_has_page_groups(*document)) {
                own = documents_for_top_level_groups(*document, options.ungrouped_on_every_page,
                                                     options.include_hidden_groups);
            }
            // Covers a document without pages of its own and an expansion that gave none: the
            // whole canvas becomes the page. A document yielding three artboard pages followed by
            // a plain one gives four pages.
            if (own.empty()) {
                own.push_back(*document);
            }
            std::move(own.begin(), own.end(), std::back_inserter(expanded));
        }
        for (const Document& page : expanded) {
            pages.push_back(&page);
        }
    }
    if (pages.empty()) {
        throw std::runtime_error("There are no pages to export.");
    }
    // A file has one writer, so a single page that needs layers takes the others with it.
    if (std::any_of(pages.begin(), pages.end(),
                    [&](const Document* page) { return needs_editable_pages(*page, options); })) {
        note_hidden_recognized_text(pages, options.searchable_text, notes);
        return pdf_detail::write_editable_pages(pages, path, options, notes, progress);
    }
    return write_image_pages(pages, path, options, progress);
}

}  // namespace

bool write_finished(const QString& path, const PdfExportOptions& options, const Document* single,
                    std::vector<std::string>* notes, const std::function<bool(const QString&)>& write_to) {
    pdf::FinishOptions finish;
    // finish keeps a pointer into this value, so it is declared outside the branch and lives until
    // finish_pdf has returned.
    std::optional<psd::PhotoshopPdfLayers> layers;
    if (options.keep_layers_for_reopening) {
        if (single != nullptr) {
            try {
                const UiProfileScope timing("pdf_export.photoshop_layers");
                layers = compute_photoshop_layers(*single);
                finish.photoshop_layers = &*layers;
            } catch (const std::runtime_error& error) {
                // The pointer in finish is set only after the layers were computed, so a refusal
                // leaves it unset and the export goes on with a note.
                add_note(notes, error.what());
            }
        } else {
            add_note(notes,
                     "Layers for reopening are kept only in a PDF of one page of the whole canvas, so this PDF has "
                     "none.");
        }
    }
    if (!options.password.isEmpty()) {
        // Compatibility normalization makes equal-looking input give equal bytes: an accented e
        // typed as one character or as a letter plus combining accent becomes the same two UTF-8
        // bytes.
        finish.password = options.password.normalized(QString::NormalizationForm_KC).toStdString();
    }
    if (!pdf::finish_needed(finish)) {
        return write_to(path);
    }
    // The writers replace the file they are given by renaming, so the
    // unfinished file only borrows the temporary name, and the finished bytes
    // replace the target in a replacement of their own.
    QByteArray unfinished;
    {
        // The block ends this replacement before the second one for the same target begins.
        AtomicFileReplacement scratch(to_filesystem_path(path), false);
        if (!scratch.created()) {
            throw std::runtime_error(kNotOpened);
        }
        const QString temporary = QString::fromStdString(scratch.temporary_path().string());
        // A cancelled write leaves here, before the finishing pass and the final replacement.
        if (!write_to(temporary)) {
            return false;
        }
        QFile file(temporary);
        if (!file.open(QIODevice::ReadOnly)) {
            throw std::runtime_error(kNotWritten);
        }
        // Read inside the block because the temporary name belongs to scratch; the array is
        // declared outside because finish_pdf reads through a span over it.
        unfinished = file.readAll();
    }
    const UiProfileScope timing("pdf_export.finish_pass");
    const std::vector<std::uint8_t> finished =
        pdf::finish_pdf(std::span(reinterpret_cast<const std::uint8_t*>(unfinished.constData()),
                                  static_cast<std::size_t>(unfinished.size())),
                        finish);
    write_file_bytes_atomically(to_filesystem_path(path), std::as_bytes(std::span(finished)), kNotOpened, kNotWritten);
    return true;
}

void write_pdf_document_file(const Document& document, const QString& path, const PdfExportOptions& options,
                             std::vector<std::string>* notes) {
    if (document.width() < 1 || document.height() < 1) {
        throw std::runtime_error(kNotRendered);
    }
    // Expansion happens only on the multipage path. That path also passes no single document, so a
    // wish to keep layers ends in a note there.
    if (has_pages_of_its_own(document, options.page_source)) {
        const Document* only[] = {&document};
        // The result is not needed: false reports a cancel by the progress callback, and none is
        // passed.
        write_multipage_pdf_file(only, path, options, notes);
        return;
    }
    // The callback must write to its own argument, not to path, since the argument may be the
    // temporary name.
    write_finished(path, options, &document, notes, [&](const QString& target) {
        if (needs_editable_pages(document, options)) {
            note_hidden_recognized_text({&document}, options.searchable_text, notes);
            pdf_detail::write_editable_pdf_document_file(document, target, options, notes);
            return true;
        }
        const Document* only[] = {&document};
        return write_image_pages(only, target, options);
    });
}

bool write_multipage_pdf_file(std::span<const Document* const> documents, const QString& path,
                              const PdfExportOptions& options, std::vector<std::string>* notes,
                              const PdfPageProgress& progress) {
    if (documents.empty()) {
        throw std::runtime_error("There are no pages to export.");
    }
    // Runs before anything below dereferences a document, including the has_pages_of_its_own test.
    for (const Document* document : documents) {
        if (document == nullptr || document->width() < 1 || document->height() < 1) {
            throw std::runtime_error(kNotRendered);
        }
    }
    // Set only for one unexpanded document, the one case in which layers for reopening can be
    // stored.
    const Document* single = nullptr;
    if (documents.size() == 1 && !has_pages_of_its_own(*documents.front(), options.page_source)) {
        single = documents.front();
    }
    return write_finished(path, options, single, notes, [&](const QString& target) {
        return write_pages(documents, target, options, notes, progress);
    });
}

}  // namespace velmor::ui
