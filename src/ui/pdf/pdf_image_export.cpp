/*
 * Writes each document as one flattened image page of a single PDF. The calling thread renders the
 * pages and gathers their text, encoding runs in jobs when more than one worker is available, and
 * PageQueue hands the results to the writer in document order. Limits on queued pages and pixels
 * bound how many rendered images are held at once. A page that still matches its imported PDF
 * image skips encoding but takes its turn in the same queue. The writer is finished only after the
 * queue has been emptied.
 */
#include "ui/pdf/pdf_image_export.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <deque>
#include <future>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/color/rgb_profile.h"
#include "core/process/thread_start.h"
#include "core/process/worker_threads.h"
#include "formats/metadata/file_info_fields.h"
#include "formats/pdf/pdf_image_writer.h"
#include "ui/dialogs/ui_profile.h"
#include "ui/export/export_images.h"
#include "ui/pdf/pdf_page_image.h"
#include "ui/pdf/pdf_source_pages.h"
#include "ui/pdf/recognized_text_lines.h"
#include "ui/session/save_progress.h"
#include "ui/shell/path_conversion.h"

namespace velmor::ui {

namespace {

constexpr int kLargestPagesInFlight = 4;
// About 1.07 billion pixels. Two pages of 20000 by 20000 fit together at 800 million; a third
// would make 1.2 billion and has to wait.
constexpr std::int64_t kLargestPixelsInFlight = std::int64_t{1} << 30;

struct PendingPage {
    std::future<pdf::ImagePage> page;
    // Zero for a page that is already encoded.
    std::int64_t pixels = 0;  // of the rendered image the job holds
};

// A first-in, first-out queue of encoding jobs, used only by the thread that runs
// write_image_pages. pixels_ is the sum over the pages in pending_, so both change together.
class PageQueue {
public:
    explicit PageQueue(pdf::ImageWriter& writer) : writer_(writer) {}

    // Applies no limit itself; callers make room before rendering and again after pushing.
    void push(PendingPage page) {
        pixels_ += page.pixels;
        pending_.push_back(std::move(page));
    }
    // Waits for the front page and adds it to the file.
    void write_next_page() {
        // The queue must not be empty. The entry and its pixels are taken off before the wait, so
        // the sum stays right even if the job failed.
        PendingPage front = std::move(pending_.front());
        pending_.pop_front();
        pixels_ -= front.pixels;
        // An exception thrown in the encoding job comes out here, on the calling thread.
        const pdf::ImagePage page = front.page.get();
        const UiProfileScope timing("pdf_export.write_page");
        writer_.add_page(page);
    }
    // Writes pages until a page of `pixels` more fits beside the queued ones.
    void make_room(std::size_t largest_queued, std::int64_t pixels) {
        // Stops at an empty queue, so a page that alone exceeds the pixel limit is still let
        // through. With largest_queued at 0 the queue is drained.
        while (!pending_.empty() && (pending_.size() > largest_queued || pixels_ + pixels > kLargestPixelsInFlight)) {
            write_next_page();
        }
    }
    void write_all() {
        while (!pending_.empty()) {
            write_next_page();
        }
    }
    // Waits for every running job and drops its page.
    void drop() { pending_.clear(); }

private:
    pdf::ImageWriter& writer_;
    std::deque<PendingPage> pending_;
    std::int64_t pixels_ = 0;
};

[[noreturn]] void throw_not_rendered() {
    throw std::runtime_error("The document could not be rendered for PDF export.");
}

// The first document supplies the title, authors and other fields for the whole file.
void describe_file(pdf::ImageWriter& writer, const Document& first, const PdfExportOptions& options) {
    const metadata::FileInfoFields fields = metadata::read_fields(first.file_info());
    if (options.cmyk_space) {
        // The 4 is the number of CMYK components in the profile.
        writer.set_output_intent(std::make_shared<const std::vector<std::uint8_t>>(options.cmyk_space->profile_bytes()),
                                 4, options.cmyk_space->profile_description());
    }
    writer.set_document_info({{"Title", fields.title},
                              {"Author", metadata::joined_items(fields.authors)},
                              {"Subject", fields.description},
                              {"Keywords", metadata::joined_items(fields.keywords)}});
}

QSize target_pixel_size(const QImage& image, double width_pt, int downsample_ppi) {
    QSize size = image.size();
    // The negated comparison also catches a width that is not a number, which would otherwise
    // reach the division.
    if (downsample_ppi <= 0 || image.width() < 1 || image.height() < 1 || !(width_pt > 0.0)) {
        return size;
    }
    // The resolution the image has on the page: 2550 pixels across 612 points are 300 ppi. A
    // choice of 150 gives a factor of 0.5, so 2550 by 3300 becomes 1275 by 1650.
    const double current = image.width() * 72.0 / width_pt;
    // Images are only ever reduced. The half ppi of slack spares one that is over by rounding,
    // such as 2480 pixels on 595 points, which is 300.1 ppi against a choice of 300.
    if (current > downsample_ppi + 0.5) {
        const double factor = downsample_ppi / current;
        // A very narrow image could round to zero pixels, hence the minimum of one.
        size = QSize(std::max(1, static_cast<int>(std::lround(image.width() * factor))),
                     std::max(1, static_cast<int>(std::lround(image.height() * factor))));
    }
    return size;
}

// The document's profile for its RGB page images; null for an sRGB document.
std::shared_ptr<const std::vector<std::uint8_t>> page_rgb_profile(const Document& document) {
    const std::span<const std::uint8_t> profile = rgb_profile_to_embed(document);
    // Copied into shared ownership so that an encoding job can hold the bytes without depending on
    // the document.
    return profile.empty() ? nullptr
                           : std::make_shared<const std::vector<std::uint8_t>>(profile.begin(), profile.end());
}

// May run on a worker thread and works only from its arguments, never from the document.
pdf::ImagePage encoded_page(const QImage& image, QSize target, double width_pt, double height_pt,
                            const PdfExportOptions& options, std::vector<pdf::TextLine> lines,
                            const std::shared_ptr<const std::vector<std::uint8_t>>& rgb_profile) {
    const QImage sized = target == image.size() ? image : resampled_page_image(image, target);
    PdfExportOptions separated = options;
    // Replaces whatever the caller's options held, since each page may have a different profile;
    // null means sRGB.
    separated.separation_source = rgb_profile;
    pdf::ImagePage page = encode_page_image(sized, width_pt, height_pt, separated);
    // The page holds the document's colours: an RGB image says which they are.
    if (rgb_profile != nullptr && !options.cmyk_space && page.image.color_space == "/DeviceRGB") {
        // Only an RGB image gets here: a profile with three components would not fit an image in
        // another colour space.
        page.image.icc_profile = rgb_profile;
        page.image.icc_components = 3;
    }
    page.text_lines = std::move(lines);
    return page;
}

}  // namespace

std::vector<pdf::TextLine> page_text_lines(const Document& document, bool searchable_text, QSizeF page_points,
                                           int rotation) {
    if (!searchable_text) {
        return {};
    }
    const std::vector<RecognizedTextLine> lines = recognized_text_lines(document);
    if (lines.empty()) {
        return {};
    }
    // Recognized lines are placed in document pixels, so they are mapped to page points with the
    // rotation the page is written with.
    const QTransform to_page = document_to_pdf_page(QSize(document.width(), document.height()), page_points, rotation);
    return pdf_text_lines(lines, to_page);
}

bool write_image_pages(std::span<const Document* const> documents, const QString& path,
                       const PdfExportOptions& options, const PdfPageProgress& progress) {
    pdf::ImageWriter writer(to_filesystem_path(path));
    // A null first document is skipped here and refused in the loop below.
    if (!documents.empty() && documents.front() != nullptr) {
        describe_file(writer, *documents.front(), options);
    }
    const int workers = max_blocking_fanout_workers(hardware_worker_threads());
    // Eight workers give four pages in flight and three give three. A single worker gives one, so
    // each make_room call then drains the queue.
    const int in_flight = std::min(workers >= 2 ? workers : 1, kLargestPagesInFlight);
    // Declared after the writer it refers to, so that it is destroyed first when an exception
    // unwinds.
    PageQueue queue(writer);
    const int total = static_cast<int>(documents.size());
    for (int index = 0; index < total; ++index) {
        const int number = index + 1;
        report_save_progress(number, total, SaveProgress::Kind::pages, QString());
        // Asked before each page, so there is no further chance to cancel once the last page has
        // begun.
        if (progress && !progress(number, total)) {
            // The running jobs are dealt with before the writer is given up.
            queue.drop();
            writer.abort();
            return false;
        }
        const Document* document = documents[static_cast<std::size_t>(index)];
        if (document == nullptr) {
            throw_not_rendered();
        }
        // The page about to be rendered counts against the pixels in flight.
        queue.make_room(static_cast<std::size_t>(in_flight - 1),
                        static_cast<std::int64_t>(document->width()) * document->height());
        const std::string detail = "page=" + std::to_string(number);
        QImage image;
        {
            const UiProfileScope timing("pdf_export.composite", detail);
            image = flat_export_qimage(*document, true);
        }
        if (image.isNull()) {
            throw_not_rendered();
        }
        const QPageSize page_size = document_page_size(*document);
        const QSizeF points = page_size.size(QPageSize::Point);
        const QSize target = target_pixel_size(image, points.width(), options.downsample_ppi);

        // The original stream can stand in only if nothing would alter it: no downsampling, no
        // separation and an unchanged picture.
        if (target == image.size() && options.keep_original_images && !options.cmyk_space &&
            document_matches_pdf_source(*document, image)) {
            const UiProfileScope timing("pdf_export.pass_through", detail);
            // The dereference rests on the match above having found a source page.
            pdf::ImagePage page = source_image_page(*document->metadata().pdf_source_page);
            // Uses the size and rotation of the source page, because that page is written with
            // them and not with document_page_size.
            page.text_lines = page_text_lines(*document, options.searchable_text,
                                              QSizeF(page.width_pt, page.height_pt), page.rotation);
            // Wrapped as a finished future to take its place in the queue; adding it to the writer
            // directly would put it ahead of pages still being encoded.
            std::promise<pdf::ImagePage> ready;
            ready.set_value(std::move(page));
            queue.push({ready.get_future(), 0});
            queue.make_room(static_cast<std::size_t>(in_flight - 1), 0);
            continue;
        }
        // Text and profile are read from the document here, so the job needs no access to it.
        std::vector<pdf::TextLine> lines = page_text_lines(*document, options.searchable_text, points, 0);
        std::shared_ptr<const std::vector<std::uint8_t>> profile = page_rgb_profile(*document);
        if (workers > 1) {
            // Widened before multiplying, since 50000 by 50000 exceeds a 32-bit int.
            const std::int64_t pixels = static_cast<std::int64_t>(image.width()) * image.height();
            // Everything is captured by value because the job outlives this pass of the loop.
            // QImage shares its pixels, so capturing it does not copy them.
            queue.push({async_or_deferred(
                                   [image, target, points, options, lines = std::move(lines),
                                    profile = std::move(profile)]() mutable {
                                       const UiProfileScope timing("pdf_export.encode");
                                       return encoded_page(image, target, points.width(), points.height(), options,
                                                           std::move(lines), profile);
                                   }),
                        pixels});
            // Leaves at most in_flight minus one pages queued, so the next one rendered completes
            // the number.
            queue.make_room(static_cast<std::size_t>(in_flight - 1), 0);
        } else {
            // This page goes straight to the writer, so anything queued has to be written first.
            queue.write_all();
            const UiProfileScope timing("pdf_export.encode", detail);
            writer.add_page(
                encoded_page(image, target, points.width(), points.height(), options, std::move(lines), profile));
        }
    }
    queue.write_all();
    const UiProfileScope timing("pdf_export.finish");
    // Reached only when every page was added; a cancel or an exception leaves before this call.
    writer.finish();
    return true;
}

}  // namespace velmor::ui
