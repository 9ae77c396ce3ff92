/*
 * Exports a book as a PDF through a bounded queue of page tasks. write_book_pdf settles the page
 * order and size, opens a recognizer when an engine is given, then starts tasks up to the worker
 * limit and takes results from the front of the queue, so pages reach the writer in book order
 * whichever finishes first. A task renders a page, recognizes its text if wanted, and encodes it.
 * Tasks share the project, the scan cache and one PageReader through raw pointers, so the queue
 * must be drained before those go away. A task reports failure by an exception, which surfaces at
 * get().
 */
#include "ui/book/book_pdf_writer.h"

#include <QCoreApplication>
#include <QSize>
#include <QSizeF>

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "core/process/thread_start.h"
#include "core/process/worker_threads.h"
#include "formats/pdf/pdf_image_writer.h"
#include "ui/book/book_page_render.h"
#include "ui/book/book_project_file.h"
#include "ui/pdf/pdf_export_options.h"
#include "ui/pdf/pdf_page_image.h"
#include "ui/pdf/recognized_text_lines.h"
#include "ui/shell/path_conversion.h"

namespace velmor::ui {

namespace {

// What the page workers together may hold: each keeps its page about twice
// over (the cut and its converted or encoded copy) at three bytes a pixel.
constexpr std::int64_t kPageWorkerBudgetBytes = std::int64_t{2} << 30;
constexpr int kMostPageWorkers = 4;

QString text(const char* source) { return QCoreApplication::translate("BookPdfExport", source); }

// One recognizer serves all page tasks, and the mutex lets one of them use it at a time. The
// cancel flag is set without the mutex, since it has to reach a recognition that is holding it.
struct PageReader {
    std::unique_ptr<ocr::Recognizer> recognizer;
    std::mutex mutex;
    ocr::Cancel cancel;
};

// Copied into the closure that runs it, but its pointers own nothing: the project, cache and
// reader must outlive the task. A null reader means no text recognition.
struct PageTask {
    const BookProject* project = nullptr;
    BookPageRef page;
    int number = 0;  // 1-based position in the book
    BookPageSize size;
    PdfExportOptions options;
    BookScanCache* cache = nullptr;
    PageReader* reader = nullptr;
};

std::vector<pdf::TextLine> recognize_page(PageReader& reader, const PixelBuffer& pixels, QSizeF page_points) {
    const int channels = pixels.format().channel_count;
    // A pixel layout the recognizer view cannot describe gives a page without text lines, not a
    // failed export.
    if (pixels.format().depth != BitDepth::u8 || (channels != 1 && channels != 3 && channels != 4)) {
        return {};
    }
    // Refers to the buffer's memory directly, so pixels must stay unchanged until recognition
    // returns.
    const ocr::ImageView view{pixels.data().data(), pixels.width(), pixels.height(),
                              static_cast<std::int64_t>(pixels.stride_bytes()),
                              channels == 1   ? ocr::PixelLayout::gray8
                              : channels == 3 ? ocr::PixelLayout::rgb8
                                              : ocr::PixelLayout::rgba8};
    ocr::Result result;
    {
        const std::lock_guard lock(reader.mutex);
        try {
            result = reader.recognizer->recognize(view, &reader.cancel);
        } catch (const ocr::RecognitionCancelled&) {
            // Passed on with its own type, so a cancellation is not wrapped in the error message
            // below.
            throw;
        } catch (const std::exception& error) {
            throw std::runtime_error(text("The text on a page could not be recognized: %1")
                                         .arg(QString::fromUtf8(error.what()))
                                         .toStdString());
        }
    }
    return pdf_text_lines(result, QSize(pixels.width(), pixels.height()), page_points);
}

pdf::ImagePage one_bit_page(const PixelBuffer& pixels, double width_pt, double height_pt) {
    const std::vector<std::uint8_t> rows = pack_one_bit_rows(pixels);
    // compressBound gives the worst case, so the output always fits. compress2 then overwrites
    // length with the bytes really used, and the vector is cut down to that.
    uLongf length = compressBound(static_cast<uLong>(rows.size()));
    std::vector<std::uint8_t> compressed(length);
    if (compress2(compressed.data(), &length, rows.data(), static_cast<uLong>(rows.size()), 6) != Z_OK) {
        throw std::runtime_error("compression failed");
    }
    compressed.resize(length);
    pdf::ImagePage page;
    page.width_pt = width_pt;
    page.height_pt = height_pt;
    page.image.data = std::move(compressed);
    page.image.filter = "FlateDecode";
    // In this color space a 1 bit is white and a 0 bit black, which is how pack_one_bit_rows sets
    // them, so no inversion is needed.
    page.image.color_space = "/DeviceGray";
    page.image.bits_per_component = 1;
    page.image.width = pixels.width();
    page.image.height = pixels.height();
    return page;
}

pdf::ImagePage run_page_task(const PageTask& task) {
    const BookProject& project = *task.project;
    const bool blank = task.page.kind == BookPageKind::blank;
    const double resolution = book_page_resolution(project, task.page, project.output_dpi);
    // Tested ahead of rendering because render_book_page would return just an empty buffer, which
    // cannot be told from an unreadable scan. A resolution of 0 means the page has no source; it
    // passes here and ends in the error below.
    if (resolution > 0 && !book_page_pixels(task.size, resolution)) {
        throw std::runtime_error(
            text("Page %1 is too large to export: %2 × %3 pixels, more than %4 pixels a side or %5 megapixels.")
                .arg(task.number)
                .arg(task.size.width * resolution, 0, 'f', 0)
                .arg(task.size.height * resolution, 0, 'f', 0)
                .arg(kBookMaxSidePixels)
                .arg(kBookMaxPagePixels / 1000000)
                .toStdString());
    }
    // Output conversion happens at once for blank pages and when no text is wanted. Otherwise it
    // is put off, so that the recognizer sees the page before it is reduced to gray or black and
    // white.
    PixelBuffer pixels = render_book_page(project, task.page, task.size, project.output_dpi, *task.cache,
                                          blank || task.reader == nullptr);
    if (pixels.empty()) {
        throw std::runtime_error(text("A scan of this book could not be read.").toStdString());
    }
    // PDF lengths are in points, 72 to the inch: 8.5 x 11 inches become 612 x 792.
    const double width_pt = task.size.width * 72.0;
    const double height_pt = task.size.height * 72.0;
    const BookOutputOptions output = page_output_options(project, task.page);
    std::vector<pdf::TextLine> lines;
    if (task.reader && !blank) {
        lines = recognize_page(*task.reader, pixels, QSizeF(width_pt, height_pt));
        pixels = apply_book_output(pixels, output);
        if (pixels.empty()) {
            throw std::runtime_error(text("A scan of this book could not be read.").toStdString());
        }
    }
    pdf::ImagePage page;
    if (output.mode == static_cast<std::uint8_t>(BookOutputMode::black_and_white)) {
        page = one_bit_page(pixels, width_pt, height_pt);
    } else {
        const QImage image = book_image_from_pixels(pixels);
        // The image has its own copy of the pixels, so the buffer is released before encoding
        // needs memory.
        pixels = PixelBuffer();
        page = encode_page_image(image, width_pt, height_pt, task.options);
    }
    page.text_lines = std::move(lines);
    return page;
}

// Waits for every started task; their failures no longer matter.
void drain(std::deque<std::future<pdf::ImagePage>>& pending) {
    for (std::future<pdf::ImagePage>& future : pending) {
        try {
            // A future whose get() has thrown is no longer valid but may still be in the queue, as
            // when a page failure leads here; waiting on it would be undefined.
            if (future.valid()) {
                future.wait();
                future.get();
            }
        } catch (...) {
        }
    }
    pending.clear();
}

}  // namespace

int book_pdf_page_workers(std::int64_t page_pixels) {
    // The fan-out budget narrows it, as it does every blocking split.
    const int limit = band_thread_workers(kMostPageWorkers);
    // Three bytes a pixel, held twice. A page of 100 million pixels needs 600 MB, so 3 fit in the
    // budget; at 900 million none fits and the clamp still gives 1. Counting at least one pixel
    // avoids a division by zero.
    const std::int64_t per_page = std::max<std::int64_t>(page_pixels, 1) * 3 * 2;
    const std::int64_t fit = kPageWorkerBudgetBytes / per_page;
    return static_cast<int>(std::clamp<std::int64_t>(fit, 1, limit));
}

// Returns early, before the writer is created, for an empty book or a recognizer that does not
// open, so neither touches the target.
BookPdfResult write_book_pdf(const BookProject& project, const QString& path, const BookPdfProgress& progress,
                             const BookPdfRecognition& recognition) {
    BookPdfResult result;
    const std::vector<BookPageRef> order = book_page_order(project);
    if (order.empty()) {
        result.message = text("The book has no pages to export.");
        return result;
    }
    const BookPageSize size = resolved_page_size(project);
    PdfExportOptions options;
    // An unknown quality name falls back to high.
    if (!apply_pdf_image_quality(QString::fromStdString(project.quality), options)) {
        apply_pdf_image_quality(QStringLiteral("high"), options);
    }
    BookScanCache cache(&project);

    std::unique_ptr<PageReader> reader;
    if (recognition.engine) {
        reader = std::make_unique<PageReader>();
        std::string failure;
        bool failed = false;
        // Engines may keep thread-bound state from open; it runs apart from the caller.
        std::thread opener([&] {
            // Caught inside the thread, because an exception leaving a std::thread function ends
            // the program. The join that follows lets the caller read the captured variables
            // without a lock.
            try {
                reader->recognizer = recognition.engine->open(recognition.language);
            } catch (const std::exception& error) {
                failed = true;
                failure = error.what();
            }
        });
        opener.join();
        if (failed || !reader->recognizer) {
            result.message = text("Text recognition could not start: %1").arg(QString::fromUtf8(failure.c_str()));
            return result;
        }
    }

    // Fewer workers when the largest page is very large.
    std::int64_t largest = 1;
    // Pages share one size, so the resolution alone makes one larger than another: 8.5 x 11 inches
    // at 300 dpi are 8,415,000 pixels.
    for (const BookPageRef& page : order) {
        const double r = book_page_resolution(project, page, project.output_dpi);
        double pixels = size.width * r * size.height * r;
        if (!(pixels < static_cast<double>(kBookMaxPagePixels))) {
            pixels = static_cast<double>(kBookMaxPagePixels);  // also what is not a number
        }
        largest = std::max(largest, static_cast<std::int64_t>(std::max(pixels, 0.0)));
    }
    const int limit = book_pdf_page_workers(largest);
    const int total = static_cast<int>(order.size());

    std::deque<std::future<pdf::ImagePage>> pending;
    // The cancel flag goes first so that a running recognition can stop early. Draining must
    // follow, since tasks still use the cache and the reader.
    const auto stop_tasks = [&] {
        if (reader) {
            reader->cancel.requested.store(true);
        }
        drain(pending);
    };
    try {
        pdf::ImageWriter writer(to_filesystem_path(path));
        writer.set_document_info({{"Title", project.title}, {"Author", project.author}});
        int started = 0;
        int done = 0;
        while (done < total) {
            // The page being waited for counts toward the limit, so finished but unwritten pages
            // cannot pile up beyond it.
            while (started < total && static_cast<int>(pending.size()) < limit) {
                const BookPageRef& page = order[static_cast<std::size_t>(started)];
                PageTask task{&project, page, started + 1, size, options, &cache, reader.get()};
                pending.push_back(async_or_deferred([task] { return run_page_task(task); }));
                ++started;
            }
            std::future<pdf::ImagePage>& next = pending.front();
            if (reader && progress) {
                // A deferred future answers with its own status and not with timeout, so the loop
                // ends and get() below runs that page on this thread.
                while (next.wait_for(std::chrono::milliseconds(15)) == std::future_status::timeout) {
                    if (!progress(done, total)) {
                        stop_tasks();
                        writer.abort();
                        result.cancelled = true;
                        return result;
                    }
                }
            }
            // Rethrows whatever the task threw. The result is moved out before pop_front, after
            // which the reference next no longer refers to anything.
            pdf::ImagePage page = next.get();
            pending.pop_front();
            writer.add_page(page);
            ++done;
            // Asked after the last page too, so the export can still be cancelled right before
            // finish().
            if (progress && !progress(done, total)) {
                stop_tasks();
                writer.abort();
                result.cancelled = true;
                return result;
            }
        }
        writer.finish();
    } catch (const std::exception& error) {
        // The writer has already gone out of scope here, but other tasks may still be running and
        // must end before the cache and the reader are destroyed.
        stop_tasks();
        result.message = QString::fromUtf8(error.what());
        return result;
    }
    result.ok = true;
    result.pages = total;
    return result;
}

}  // namespace velmor::ui
