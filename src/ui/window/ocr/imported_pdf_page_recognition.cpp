/*
 * Reads every page that has no editable text layer, one page after another, and puts the text it
 * finds into that page as a layer group. The engine is resolved once for the whole run, while the
 * cancel flag, the source image and the font size belong to one page at a time. Each group is
 * placed before the next page starts, so a stop midway keeps the work already done. The loop
 * leaves behind two counters, a cancel flag and a failure text, and the closing notes are chosen
 * from these.
 */
#include "ui/window/ocr/imported_pdf_page_recognition.h"

#include <QDoubleSpinBox>
#include <QPointer>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "ocr/recognition.h"
#include "ui/book/ocr_choice.h"
#include "ui/dialogs/text_size_units.h"
#include "ui/shell/localization.h"
#include "ui/shell/named_descendant.h"
#include "ui/window/main_window.h"
#include "ui/window/ocr/recognition_worker.h"
#include "ui/window/ocr/recognized_text_layers.h"
#include "ui/window/ocr/text_recognition_commands.h"

namespace velmor::ui {

namespace {

// Searches depth first through nested groups and stops at the first text layer. An empty list
// gives false, so a page without layers counts as one to read.
bool holds_text_layer(const std::vector<Layer>& layers) {
    for (const Layer& layer : layers) {
        if (layer_is_text(layer) || holds_text_layer(layer.children())) {
            return true;
        }
    }
    return false;
}

}  // namespace

void recognize_imported_pdf_pages(MainWindow& window, Document& document, std::vector<PdfImportedDocument>& pages,
                                  const RecognizeTextChoice& choice, QList<QString>& notes) {
    // These pointers reach into `document` and the elements of `pages`, so `pages` must not be
    // resized until the loop is done.
    std::vector<Document*> targets;
    if (!holds_text_layer(document.layers())) {
        targets.push_back(&document);
    }
    for (PdfImportedDocument& page : pages) {
        if (!holds_text_layer(page.document.layers())) {
            targets.push_back(&page.document);
        }
    }
    if (targets.empty()) {
        notes.append(MainWindow::tr("No text was recognized: every page already has editable text."));
        return;
    }

    QString error;
    // Resolved before the progress is touched, so a missing engine ends with one note and no page
    // changed.
    const OcrChoice engine = resolve_ocr_choice(choice.engine_id, choice.language_tag, &error);
    if (!engine.engine) {
        notes.append(MainWindow::tr("No text was recognized: %1").arg(error));
        return;
    }
    const std::string_view engine_id = engine.engine->id();

    OcrLayerOptions options;
    options.mode = choice.layer_mode == OcrLayerMode::none ? OcrLayerMode::hidden : choice.layer_mode;
    options.grouping = choice.grouping;
    // Only the family and the match switch come from the choice. The font size starts as the
    // window's default and is set again for each page below.
    options.style = default_ocr_layer_style(window);
    if (!choice.font_family.isEmpty()) {
        options.style.font_family = choice.font_family;
    }
    options.style.match_style = choice.match_style;

    // May be null. The run then shows no progress and cannot be cancelled, because the flag is
    // raised only through this object.
    MainWindow::OpenProgress* progress = window.current_open_progress();
    if (progress != nullptr) {
        progress->show_now();
        progress->set_cancellable(true);
    }
    // Events run during the reads and may take the box away.
    const QPointer<QDoubleSpinBox> size_box =
        find_named_descendant<QDoubleSpinBox*>(window, QStringLiteral("textSizeSpin"));

    // Counts the pages to read, not the pages of the PDF: with five pages of which two have text,
    // the progress runs from 1 of 3 to 3 of 3.
    const int count = static_cast<int>(targets.size());
    int processed = 0;
    int recognized_pages = 0;
    bool cancelled = false;
    QString failure;
    for (int index = 0; index < count && failure.isEmpty(); ++index) {
        Document& page = *targets[static_cast<std::size_t>(index)];
        if (progress != nullptr) {
            progress->set_step(MainWindow::tr("Recognizing text on page %1 of %2").arg(index + 1).arg(count), index,
                               count);
            // Pumped before the read as well, so a cancel made while the previous page's layers
            // were built stops the run before another read starts.
            progress->pump();
            if (progress->cancelled()) {
                cancelled = true;
                break;
            }
        }
        // No layer and no region means the whole page. A page that yields no image still counts as
        // processed, but not as recognized.
        const std::optional<OcrSourceImage> source = ocr_source_image(page, std::nullopt, std::nullopt, nullptr);
        if (!source) {
            ++processed;
            continue;
        }
        ocr::Cancel cancel;
        ocr::Result result;
        try {
            // The lambda runs on this thread while the worker reads. It only raises the flag; the
            // read itself ends when RecognitionCancelled comes out of this call.
            result = recognize_on_worker(engine.engine, engine.language, source->image, cancel, [&] {
                if (progress != nullptr) {
                    progress->pump();
                    if (progress->cancelled()) {
                        cancel.requested = true;
                    }
                }
            });
        } catch (const ocr::RecognitionCancelled&) {
            // The interrupted page is not counted: a cancel during the third read reports 2 pages
            // done.
            cancelled = true;
            break;
        } catch (const std::exception& thrown) {
            failure = translate_data_text(std::string(thrown.what()));
            break;
        }
        ++processed;
        if (result.lines.empty()) {
            continue;
        }
        // Pages of different resolutions get the same point size.
        if (size_box != nullptr) {
            // Used only when the style is not matched to the scan, since matching derives a size
            // from the lines. Without the box the default size stays.
            options.style.font_size = text_points_to_pixels(size_box->value(), page);
        }
        std::optional<Layer> group =
            make_recognized_text_group(page, result, *source, options, engine_id, engine.language);
        // Lines were read but none of them could be drawn as a layer, so the page stays as it was.
        if (!group) {
            continue;
        }
        // Noted before the group goes in, so that hidden mode can return to the layer the page had
        // active.
        const std::optional<std::uint64_t> active = page.active_layer_id();
        (void)place_recognized_text_group(page, std::move(*group), std::nullopt, options.mode);
        if (options.mode == OcrLayerMode::hidden) {
            if (active) {
                page.set_active_layer(*active);
            }
        } else {
            // The page no longer looks like the PDF page it came from.
            page.metadata().pdf_source_page.reset();
        }
        ++recognized_pages;
    }
    if (progress != nullptr) {
        progress->set_cancellable(false);
    }

    if (recognized_pages > 0) {
        if (options.mode == OcrLayerMode::visible) {
            notes.append(MainWindow::tr("Text was recognized on %n page(s) and added as text layers over each scan, "
                                        "in a Recognized Text group.",
                                        nullptr, recognized_pages));
        } else if (options.mode == OcrLayerMode::replace) {
            notes.append(MainWindow::tr("Text was recognized on %n page(s). Each scan is hidden under its Recognized "
                                        "Text group; show the scan layer to see it again.",
                                        nullptr, recognized_pages));
        } else {
            notes.append(MainWindow::tr("Text was recognized on %n page(s). It is in each page's hidden Recognized "
                                        "Text group.",
                                        nullptr, recognized_pages));
        }
    } else if (failure.isEmpty() && !cancelled) {
        // Reached only by a run that went through all its pages and found nothing. A cancelled or
        // failed run is explained by its own note below, which may also follow a success note.
        notes.append(MainWindow::tr("No text was recognized on the pages without text of their own."));
    }
    if (cancelled) {
        notes.append(MainWindow::tr("Text recognition stopped after %1 of %2 pages.").arg(processed).arg(count));
    }
    if (!failure.isEmpty()) {
        // A failing page leaves the loop before it is counted, so the next number is its own:
        // after 2 processed pages the failure is on page 3.
        notes.append(MainWindow::tr("Text recognition failed on page %1 of %2: %3")
                         .arg(QString::number(processed + 1), QString::number(count), failure));
    }
}

}  // namespace velmor::ui
