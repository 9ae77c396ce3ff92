// The PDF page of the per-format prompt: image compression, original
// image data of unchanged imported pages, searchable text, what becomes a
// page, and for PDFs that keep layers editable the missing-font choice and
// the export section's limits.

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QVariant>

#include <algorithm>

#include "ui/dialogs/dialog_utils.h"
#include "ui/export/save_option_widgets.h"
#include "ui/export/save_options_dialogs_p.h"
#include "ui/pdf/pdf_export_options.h"
#include "ui/shell/themed_style.h"

namespace velmor::ui::save_options {

// Builds the PDF options dialog, runs it and copies the answers into its own copy of the record,
// so a cancelled dialog leaves the caller's values alone. Flags in the incoming record decide
// which controls are visible, and the same flags are tested again after OK, so a hidden control
// never changes its field. The widgets are built first, then finish_options_dialog adds the
// optional export section, then the limits for editable layers are applied to it, and only after
// that is the dialog run. Everything here lives on the stack or under the dialog, so nothing
// outlasts the call.
std::optional<ImageSaveOptions> run_pdf_page(const PageRequest& request, ImageSaveOptions options) {
    QDialog dialog(request.parent);
    dialog.setObjectName(QStringLiteral("pdfSaveOptionsDialog"));
    QVBoxLayout* content = create_options_dialog_chrome(dialog, tr("PDF Options"));

    auto* quality_row = new QHBoxLayout();
    auto* quality_label = new QLabel(tr("Image quality:"), &dialog);
    auto* quality = new QComboBox(&dialog);
    quality->setObjectName(QStringLiteral("pdfImageQualityCombo"));
    populate_pdf_image_quality_combo(*quality, pdf_image_quality_id(options.pdf_lossless, options.pdf_image_quality));
    quality_label->setBuddy(quality);
    quality_row->addWidget(quality_label);
    quality_row->addWidget(quality, 1);
    content->addLayout(quality_row);

    QCheckBox* keep_original =
        add_check(content, dialog, pdf_keep_original_images_label(), "pdfKeepOriginalCheck",
                  options.pdf_keep_original_images, pdf_keep_original_images_tooltip());
    // The box is created either way and only hidden, so the pointer read after OK is valid in both
    // cases.
    keep_original->setVisible(options.pdf_original_images_available);
    QCheckBox* searchable = add_check(content, dialog, pdf_searchable_text_label(), "pdfSearchableTextCheck",
                                      options.pdf_searchable_text, pdf_searchable_text_tooltip());
    searchable->setVisible(options.pdf_recognized_text_available);

    // One page of the whole canvas is possible for any document, so the row is worth showing only
    // when artboards or top-level groups add a second entry.
    const bool pages_shown = options.pdf_document_has_artboards || options.pdf_document_has_page_groups;
    // The label and combo sit in a widget of their own, not a bare layout, so one setVisible call
    // hides both.
    auto* pages_row = new QWidget(&dialog);
    auto* pages_layout = new QHBoxLayout(pages_row);
    pages_layout->setContentsMargins(0, 0, 0, 0);
    auto* pages_label = new QLabel(tr("Pages:"), pages_row);
    auto* pages = new QComboBox(pages_row);
    pages->setObjectName(QStringLiteral("pdfPagesCombo"));
    if (options.pdf_document_has_artboards) {
        pages->addItem(tr("One page per artboard"), QStringLiteral("artboards"));
    }
    if (options.pdf_document_has_page_groups) {
        pages->addItem(tr("One page per top-level group"), QStringLiteral("groups"));
    }
    pages->addItem(tr("One page of the whole canvas"), QStringLiteral("canvas"));
    // findData gives -1 when the stored choice is not on the list, and max turns that into the
    // first entry. A stored "groups" in a document with artboards but no page groups therefore
    // starts on "artboards".
    pages->setCurrentIndex(std::max(pages->findData(options.pdf_pages), 0));
    pages->setToolTip(tr("Artboard and group pages each take their own size; hidden groups are pages too."));
    pages_label->setBuddy(pages);
    pages_layout->addWidget(pages_label);
    pages_layout->addWidget(pages, 1);
    content->addWidget(pages_row);
    pages_row->setVisible(pages_shown);

    auto* warning = new QLabel(
        tr("Layers are kept as editable objects (paths, text, images). The PDF may not look exactly like the canvas: "
           "adjustment layers, layer styles, and clipping masks have no editable PDF form here and are flattened "
           "into images where needed."),
        &dialog);
    warning->setObjectName(QStringLiteral("pdfEditableLayersWarning"));
    warning->setWordWrap(true);
    warning->setProperty("warningBanner", true);
    // The selector matches by object name, so it has to change together with the name set above or
    // the banner loses its colours.
    set_themed_style(*warning, QStringLiteral("QLabel#pdfEditableLayersWarning { background: @warning_banner_bg; "
                                              "border: 1px solid @warning_banner_border; border-radius: 3px; color: "
                                              "@warning_banner_text; padding: 7px 9px; }"));
    content->addWidget(warning);
    QCheckBox* missing_fonts = add_check(
        content, dialog, tr("When a font is missing, export that text as an image instead of substituting a font"),
        "pdfMissingFontsAsImagesCheck", options.pdf_missing_fonts_as_images,
        tr("Unchecked, text in a font that is not installed is written as editable text in a substitute font, so it "
           "can look different from the canvas. Checked, that text is written as an image of the layer's pixels "
           "instead."));
    auto* note = new QLabel(tr("The page is sized from the document's resolution, so it prints at the image's own "
                               "size."),
                            &dialog);
    note->setObjectName(QStringLiteral("pdfPageSizeNote"));
    note->setWordWrap(true);
    content->addWidget(note);

    const std::optional<ExportSectionWidgets> section = finish_options_dialog(
        content, dialog, request.show_export_section, request.extension, request.canvas_size, nullptr);
    // The banner and the missing-font box matter only when layers stay editable; the box is read
    // back under the same flag.
    warning->setVisible(options.pdf_editable_layers);
    missing_fonts->setVisible(options.pdf_editable_layers);
    if (section.has_value()) {
        section->transform_section->setEnabled(!options.pdf_editable_layers);
        // Disabling the combo would leave an earlier colour choice selected, so the first entry is
        // selected as well. Either pointer can be null, hence the separate tests.
        if (options.pdf_editable_layers && section->color_combo != nullptr) {
            section->color_combo->setCurrentIndex(0);
            section->color_combo->setEnabled(false);
            if (section->black_ink_only_check != nullptr) {
                section->black_ink_only_check->setEnabled(false);
            }
        }
    }
    if (exec_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    // apply_pdf_image_quality fills a PdfExportOptions, so a temporary one takes the combo's id
    // and just the two image fields are copied from it.
    PdfExportOptions image;
    apply_pdf_image_quality(quality->currentData().toString(), image);
    options.pdf_lossless = image.lossless;
    options.pdf_image_quality = image.jpeg_quality;
    // This page offers none of these: a PDF written from it has none of them.
    options.pdf_jpeg2000 = false;
    options.pdf_downsample_ppi = 0;
    options.pdf_keep_layers_for_reopening = false;
    options.pdf_password.clear();
    if (options.pdf_original_images_available) {
        options.pdf_keep_original_images = keep_original->isChecked();
    }
    if (options.pdf_recognized_text_available) {
        options.pdf_searchable_text = searchable->isChecked();
    }
    // With the row hidden the combo holds nothing but "canvas". Reading it anyway would replace a
    // stored "artboards" with "canvas" merely because this document has no artboards.
    if (pages_shown) {
        options.pdf_pages = pages->currentData().toString();
    }
    if (options.pdf_editable_layers) {
        options.pdf_missing_fonts_as_images = missing_fonts->isChecked();
    }
    // The section is empty when finish_options_dialog built none, and the record's export fields
    // then stay as they came in.
    if (section.has_value()) {
        apply_export_section(options, *section);
    }
    return options;
}

}  // namespace velmor::ui::save_options
