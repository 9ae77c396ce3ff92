/*
 * Opens a TIFF of two or more pages page by page and gathers the pages into one layered document
 * or one document per page. read_tiff_pages lists the pages and passes those within the side limit
 * and the memory budget to read_page, which tries up to three decoders in turn. Pages that decode
 * are collected with their file numbers; the unreadable ones are remembered by number only. After
 * the loop the collected pages are moved into the result, the notices follow in a fixed order, and
 * depth is lowered to 8 bits when deep editing is off.
 */
#include "ui/open/tiff_pages_step.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QImageReader>
#include <QStringList>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "core/model/bit_depth.h"
#include "core/model/sample_access.h"
#include "formats/decoded_pixel_limit.h"
#include "formats/psd/flat_tiff_reader.h"
#include "formats/psd/tiff_pages.h"
#include "ui/open/cmyk_image_reader.h"
#include "ui/open/imported_images.h"
#include "ui/render/image_conversion.h"
#include "ui/shell/localization.h"
#include "ui/shell/open_failure_messages.h"

namespace velmor::ui {

namespace {

constexpr std::uint64_t kMib = std::uint64_t{1} << 20;

QString tr(const char* text) { return QCoreApplication::translate("QObject", text); }

QString page_word(std::uint64_t number) { return tr("Page %1").arg(number); }

// `number` is the page's place in the file, from 1; skipped pages make its place in the readable
// list differ.
struct ReadPage {
    psd::TiffPageDocument page;
    std::uint64_t number = 0;
    bool cmyk = false;
};

// The page's pixels: CMYK inks through a profile, else the framework's
// reader positioned on the page, else the program's own flat TIFF reader,
// whose notices join `warnings` once. Throws when the last one fails.
std::optional<Document> read_page(std::span<const std::uint8_t> bytes, const psd::TiffPage& page,
                                  const std::string& name, std::uint64_t max_pixels, bool& cmyk,
                                  QList<QString>& warnings) {
    cmyk = false;
    if (std::optional<CmykImage> inks = decode_cmyk_tiff_page(bytes, page.index, max_pixels)) {
        QString profile;
        bool embedded = false;
        const QImage converted = srgb_image_from_cmyk(*inks, profile, embedded);
        // A failed conversion ends the attempt: the caller lists the page as unreadable, and
        // neither of the other two readers is tried.
        if (converted.isNull()) {
            return std::nullopt;
        }
        cmyk = true;
        Document document = document_from_qimage(converted, name);
        apply_imported_image_density(document, bytes, converted);
        return document;
    }
    QImage image;
    // jumpToImage takes an int, so a larger index leaves the image null and falls through to the
    // flat reader below.
    if (page.index <= INT_MAX) {
        QBuffer buffer;
        // fromRawData does not copy, so `bytes` must outlive the buffer; buffer and reader both
        // end with this block.
        buffer.setData(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<qsizetype>(bytes.size())));
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "tiff");
        reader.setAutoTransform(true);
        if (page.index == 0 || reader.jumpToImage(static_cast<int>(page.index))) {
            image = reader.read();
        }
    }
    // Auto-transform can turn the picture by a quarter, so a page listed as 3000 x 2000 may arrive
    // as 2000 x 3000. A picture of another size is not taken for this page; the flat reader then
    // finds the page by directory offset instead of index.
    const bool as_listed = image.width() == int(page.width) && image.height() == int(page.height);
    const bool turned = image.width() == int(page.height) && image.height() == int(page.width);
    if (image.isNull() || (!as_listed && !turned)) {
        std::vector<std::string> notices;
        Document document = psd::read_flat_tiff(bytes, {page.directory_offset, name, &notices});
        for (const std::string& notice : notices) {
            const QString text = translated_file_message(notice);
            if (!warnings.contains(text)) {
                warnings.append(text);
            }
        }
        return document;
    }
    Document document = document_from_qimage(image, name);
    apply_imported_image_density(document, bytes, image);
    return document;
}

}  // namespace

bool read_tiff_pages(std::span<const std::uint8_t> bytes, TiffPagesChoice choice, const ImageReadLimits& limits,
                     OpenDocumentResult& result) {
    const std::vector<psd::TiffPage> pages = psd::tiff_pages(bytes);
    if (pages.size() < 2) {
        return false;
    }
    std::vector<ReadPage> readable;
    QList<QString> warnings;
    QStringList unreadable;
    std::uint64_t used = 0;
    std::uint64_t left_out_from = 0;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const psd::TiffPage& page = pages[i];
        const std::uint64_t number = i + 1;
        // A page's image and its layer, as the budget counts them.
        const std::uint64_t cost = std::uint64_t{page.width} * page.height * 8;
        // At 8 bytes a pixel, a 4000 x 3000 page costs 96,000,000 bytes.
        if (used + cost > limits.memory_budget_bytes || page.width > std::uint32_t(limits.max_side) ||
            page.height > std::uint32_t(limits.max_side)) {
            // A page with too long a side is skipped and later pages still get their turn. One
            // that only exceeds the budget ends the loop, so the pages left out for memory form a
            // single range up to the last page.
            if (page.width > std::uint32_t(limits.max_side) || page.height > std::uint32_t(limits.max_side)) {
                unreadable.append(QString::number(number));
                continue;
            }
            left_out_from = number;
            break;
        }
        const std::string name = page.name.empty() ? plain_utf8(page_word(number)) : page.name;
        bool cmyk = false;
        std::optional<Document> document;
        // One damaged page must not lose the others, so an exception from its decoding counts as
        // unreadable.
        try {
            document = read_page(bytes, page, name, formats::kMaxDecodedPixels, cmyk, warnings);
        } catch (const std::exception&) {
            document.reset();
        }
        if (!document) {
            unreadable.append(QString::number(number));
            continue;
        }
        used += cost;
        if (readable.empty()) {
            result.source_was_cmyk = cmyk;
        }
        readable.push_back(ReadPage{psd::TiffPageDocument{std::move(*document), name}, number, cmyk});
    }
    // Also reached when the first page alone exceeds the budget; false is then returned without a
    // notice.
    if (readable.empty()) {
        result.source_was_cmyk = false;
        return false;
    }
    const qsizetype count = static_cast<qsizetype>(readable.size());
    if (choice == TiffPagesChoice::Layers) {
        std::vector<psd::TiffPageDocument> documents;
        for (ReadPage& page : readable) {
            prepare_flat_image_alpha(page.page.document, false);
            documents.push_back(std::move(page.page));
        }
        std::vector<std::string> layer_warnings;
        result.document = psd::tiff_pages_as_layers(std::move(documents), &layer_warnings);
        for (const std::string& warning : layer_warnings) {
            warnings.append(translated_file_message(warning));
        }
        result.page_notes.append(tr("Multi-page TIFF: opened %1 pages as layers").arg(count));
    } else {
        // Only the documents are moved out, so the page numbers can still be read. With page 1
        // unreadable, page 2 becomes the main document and is named "Page 2" here.
        result.document = std::move(readable.front().page.document);
        result.first_page_name = page_word(readable.front().number);
        for (std::size_t i = 1; i < readable.size(); ++i) {
            result.extra_documents.push_back(
                PdfImportedDocument{std::move(readable[i].page.document), page_word(readable[i].number)});
        }
        result.page_notes.append(tr("Multi-page TIFF: opened %1 pages as separate documents").arg(count));
    }
    result.notes.append(result.page_notes);
    if (!unreadable.isEmpty()) {
        result.notes.append(
            tr("Pages Velmor could not read were left out: %1").arg(unreadable.join(QStringLiteral(", "))));
    }
    // Zero means that no page was left out for memory, since page numbers start at 1.
    if (left_out_from != 0) {
        result.notes.append(tr("Pages %1 to %2 were left out: they would take more than the %3 MB of memory an open "
                               "may use.")
                                .arg(left_out_from)
                                .arg(pages.size())
                                .arg(limits.memory_budget_bytes / kMib));
    }
    result.notes.append(warnings);
    // Done after both branches, so that the layered document and the separate ones are all
    // covered.
    if (!deep_editing_enabled()) {
        if (result.document.color_state().depth != BitDepth::u8) {
            convert_document_depth(result.document, BitDepth::u8);
        }
        for (PdfImportedDocument& extra : result.extra_documents) {
            if (extra.document.color_state().depth != BitDepth::u8) {
                convert_document_depth(extra.document, BitDepth::u8);
            }
        }
    }
    return true;
}

}  // namespace velmor::ui
