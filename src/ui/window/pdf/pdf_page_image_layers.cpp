// Pending PDF image layers rendered on worker threads behind the open
// progress, and the image pass over an import's documents.

#include "ui/window/pdf/pdf_page_image_layers.h"

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/model/document.h"
#include "core/model/smart_object_placement.h"
#include "core/process/worker_threads.h"
#include "ui/render/transform_resamplers.h"
#include "ui/dialogs/ui_profile.h"
#include "ui/open/smart_object_sources.h"
#include "ui/pdf/pdf_source_pages.h"
#include "ui/render/image_conversion.h"
#include "ui/shell/memory_budgets.h"
#include "ui/smart_objects/smart_object_previews.h"
#include "ui/text/imported_pdf_text.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// Only the presence of this key counts here, its value is not read. collect_pending erases it
// before any other check, so a layer is tried once, even when its placement or source turns out to
// be missing.
constexpr char kPendingImageKey[] = "velmor.pdf.pending_image_render";
constexpr char kRasterStatusKey[] = "velmor.smart_object.raster_status";
// How long the GUI thread blocks on a future before it refreshes and pumps the progress again.
constexpr auto kWaitStep = std::chrono::milliseconds(15);

using Rendered = std::optional<std::pair<PixelBuffer, Rect>>;
using Stamp = std::shared_ptr<const PdfSourcePage>;

// One image to decode. The document and layer are touched on the GUI thread only, while the source
// and placement are copies that the task copies again. The layer pointer must stay valid until the
// job is collected, so no layers may be added or removed during the pass.
struct Job {
    Document* document = nullptr;
    Layer* layer = nullptr;
    std::string source_id;
    SmartObjectPlacement placement;
    SmartObjectSource source;
    // Set on the final job of each document. Decodes are collected in queue order, so once this
    // one is applied, all the document's images are in place and its stamp may start.
    bool last_of_document = false;
    std::uint64_t charge = 0;  // bytes held while its task is in flight
    bool over_budget = false;
};

struct PendingStamp {
    Document* document = nullptr;
    std::future<Stamp> result;
};

// Refers to its job by index into ImagePass::jobs_, which keeps its size for the whole pass.
struct PendingDecode {
    std::size_t job = 0;
    std::future<Rendered> result;
};

// Bytes that a decoded source and its rendered result take at the document's depth.
std::uint64_t job_memory(const SmartObjectPlacement& placement, BitDepth depth) {
    // Negative sizes count as 0, and a size that is not finite gives infinity, which ends up as
    // the largest charge below.
    const auto area = [](double w, double h) -> double {
        return std::isfinite(w) && std::isfinite(h) ? std::max(0.0, std::ceil(w)) * std::max(0.0, std::ceil(h))
                                                    : std::numeric_limits<double>::infinity();
    };
    double min_x = std::numeric_limits<double>::infinity();
    double min_y = min_x;
    double max_x = -min_x;
    double max_y = -min_x;
    // The non-affine quad wins when there is one. Its eight numbers alternate x and y, and their
    // bounding box is the extent that gets rendered.
    const SmartObjectQuad& quad = placement.non_affine_transform.value_or(placement.transform);
    for (int i = 0; i < 4; ++i) {
        min_x = std::min(min_x, quad[2 * i]);
        max_x = std::max(max_x, quad[2 * i]);
        min_y = std::min(min_y, quad[2 * i + 1]);
        max_y = std::max(max_y, quad[2 * i + 1]);
    }
    const double channel_bytes = depth == BitDepth::u8 ? 1.0 : depth == BitDepth::u16 ? 2.0 : 4.0;
    const double rendered = area(max_x - min_x + 2, max_y - min_y + 2);
    // Source at 4 bytes a pixel, the rendered image at 4, then the result with 4 channels at
    // document depth. A 1000 x 500 source drawn 98 x 48 at 8 bits takes 2,000,000 + 20,000 +
    // 20,000 = 2,040,000 bytes, the drawn area being counted as 100 x 50.
    const double bytes = area(placement.width, placement.height) * 4 + rendered * 4 + rendered * 4 * channel_bytes;
    // Converting a double beyond the 64-bit range is undefined, so anything near 2^64 (about
    // 1.84e19) saturates instead of being cast.
    return bytes >= 1.8e19 || !std::isfinite(bytes) ? std::numeric_limits<std::uint64_t>::max()
                                                    : static_cast<std::uint64_t>(bytes);
}

// Read through const access, so that documents without pending layers (every
// ordinary open) are not touched.
void pending_ids(const std::vector<Layer>& layers, std::vector<std::uint64_t>& ids) {
    // Children are visited before their group, and ids are gathered instead of pointers, because
    // the mutable layer is looked up only for those found.
    for (const Layer& layer : layers) {
        pending_ids(layer.children(), ids);
        if (layer.metadata().contains(kPendingImageKey)) {
            ids.push_back(layer.id());
        }
    }
}

void collect_pending(Document& document, std::vector<Job>& jobs) {
    std::vector<std::uint64_t> ids;
    pending_ids(std::as_const(document).layers(), ids);
    for (const std::uint64_t id : ids) {
        Layer* layer = document.find_layer(id);
        if (layer == nullptr) {
            continue;
        }
        layer->metadata_without_content_bump().erase(kPendingImageKey);
        std::optional<SmartObjectPlacement> placement = smart_object_placement_from_layer(*layer);
        if (!placement) {
            continue;
        }
        // A placement whose source is not in the store gives no job. The layer keeps its present
        // pixels and no note is added.
        const SmartObjectSource* source = document.metadata().smart_object_store.find(placement->source_uuid);
        if (source == nullptr) {
            continue;
        }
        Job job;
        job.document = &document;
        job.layer = layer;
        job.source_id = placement->source_uuid;
        job.placement = std::move(*placement);
        job.source = *source;
        jobs.push_back(std::move(job));
    }
}

// Runs on a worker and works from its arguments alone. A failed decode, a failed render or a null
// image all give an empty result, which collect_decode takes as "leave the layer alone".
Rendered decode_pending_image(const SmartObjectSource& source, const SmartObjectPlacement& placement,
                              BitDepth depth) {
    QElapsedTimer timer;
    timer.start();
    Rendered rendered;
    if (std::optional<QImage> image = decode_smart_object_source_image(source)) {
        if (std::optional<TransformedImage> drawn =
                render_smart_object_pixels(*image, placement, TransformInterpolation::bicubic)) {
            if (!drawn->image.isNull()) {
                rendered.emplace(pixels_from_image_at_depth(drawn->image, depth), drawn->rect);
            }
        }
    }
    log_ui_profile("pdf_images.decode", static_cast<double>(timer.nsecsElapsed()) / 1e6);
    return rendered;
}

// Two first-in, first-out queues driven from the GUI thread: tasks return values, and only the
// collect functions write to documents. The options are held by reference and must outlive the
// pass. Futures from std::async block in their destructor, so an exception leaving run still waits
// for tasks that are reading a document.
class ImagePass {
public:
    ImagePass(MainWindow& window, const PendingPdfImagesOptions& options, std::vector<Job> jobs)
        : window_(window), options_(options), jobs_(std::move(jobs)) {}

    void run(const std::vector<Document*>& stamp_only, std::uint64_t page_bytes) {
        window_size_ = pdf_page_task_window(page_bytes);
        budget_ = options_.memory_budget != 0 ? options_.memory_budget
                                              : pdf_page_images_memory_budget(total_physical_ram_mb());
        std::optional<MainWindow::OpenProgress> own;
        // A dialog of its own is opened only when the caller has none; the pointer is then read
        // again, so both cases go through the same progress.
        if (window_.current_open_progress() == nullptr) {
            own.emplace(window_, MainWindow::tr("Opening PDF"), QString(),
                        QStringLiteral("pdfPageImagesProgressDialog"));
        }
        progress_ = window_.current_open_progress();
        for (Document* document : stamp_only) {
            // A charge of 0 never fails the memory test, so this waits for a free slot only.
            make_room(0);
            start_stamp(*document);
        }
        for (std::size_t i = 0; i < jobs_.size(); ++i) {
            Job& job = jobs_[i];
            job.charge = job_memory(job.placement, job.document->color_state().depth);
            // Capping each charge at the budget matters for make_room too: with the decode queue
            // empty, any remaining job is sure to fit.
            if (job.charge > budget_) {
                // Larger than the whole budget: it stays empty, however long it waited.
                job.over_budget = true;
                job.charge = 0;
            }
            make_room(job.charge);
            start_decode(i);
        }
        // Decodes are drained before stamps because collecting a document's last image can start
        // another stamp. In the reverse order that stamp would be left behind.
        while (!decodes_.empty()) {
            collect_decode();
        }
        while (!stamps_.empty()) {
            (void)collect_stamp(true);
        }
        update_progress();
    }

private:
    [[nodiscard]] std::size_t in_flight() const { return decodes_.size() + stamps_.size(); }

    void make_room(std::uint64_t charge) {
        // charged_ never exceeds budget_, since a job is added only once it fits, so the unsigned
        // subtraction cannot wrap. With a budget of 1000 and 700 charged, a job of 400 exceeds the
        // 300 left and the oldest decode is collected first.
        while (in_flight() >= window_size_ || (!decodes_.empty() && charge > budget_ - charged_)) {
            // A finished stamp frees a slot without blocking. Otherwise the oldest decode is
            // awaited, as it gives back both a slot and memory, and a stamp is awaited only when
            // no decode is left.
            if (!stamps_.empty() && collect_stamp(false)) {
                continue;
            }
            if (!decodes_.empty()) {
                collect_decode();
            } else {
                (void)collect_stamp(true);
            }
        }
    }

    void start_stamp(Document& document) {
        if (!options_.stamp_sources) {
            return;
        }
        Stamp record = document.metadata().pdf_source_page;
        // Documents without a record, or with one already stamped, need no task.
        if (record == nullptr || record->stamped) {
            return;
        }
        // The worker reads the live document, not a copy. Nothing may change that document until
        // the stamp is collected, which is why stamping waits for its last image.
        const Document* read = &document;
        PendingStamp stamp;
        stamp.document = &document;
        // The async policy is required: a deferred task would never report ready to wait_for, and
        // wait would loop forever.
        stamp.result = std::async(std::launch::async, [read, record = std::move(record)] {
            QElapsedTimer timer;
            timer.start();
            Stamp stamped = stamped_pdf_source_page(*read, record);
            log_ui_profile("pdf_images.source_stamp", static_cast<double>(timer.nsecsElapsed()) / 1e6);
            return stamped;
        });
        stamps_.push_back(std::move(stamp));
    }

    void start_decode(std::size_t index) {
        Job& job = jobs_[index];
        PendingDecode decode;
        decode.job = index;
        // An oversized job still takes its turn in the queue with a future that is ready at once,
        // so its note and its last_of_document flag are handled in order like the others.
        if (job.over_budget) {
            std::promise<Rendered> nothing;
            nothing.set_value(std::nullopt);
            decode.result = nothing.get_future();
        } else {
            charged_ += job.charge;
            // Source, placement and depth are captured by value here on the GUI thread, so the
            // worker needs neither the job nor the document.
            decode.result = std::async(std::launch::async, [source = job.source, placement = job.placement,
                                                            depth = job.document->color_state().depth] {
                return decode_pending_image(source, placement, depth);
            });
        }
        decodes_.push_back(std::move(decode));
    }

    // Returns once the future is ready, keeping the progress alive meanwhile. It does not take the
    // value, so a worker's exception surfaces at the caller's get().
    template <typename T>
    void wait(std::future<T>& future) {
        while (future.wait_for(kWaitStep) != std::future_status::ready) {
            update_progress();
            if (progress_ != nullptr) {
                progress_->pump();
            }
        }
    }

    void collect_decode() {
        update_progress();
        // Leaving the queue first frees the slot that start_stamp may fill below, so that call
        // needs no make_room of its own.
        PendingDecode decode = std::move(decodes_.front());
        decodes_.pop_front();
        wait(decode.result);
        Rendered rendered = decode.result.get();
        Job& job = jobs_[decode.job];
        // Gives back what start_decode added. For an oversized job the charge was set to 0, so
        // nothing changes.
        charged_ -= job.charge;
        ++collected_;
        if (job.over_budget) {
            if (options_.notes != nullptr) {
                options_.notes->append(
                    MainWindow::tr("The image of layer \"%1\" needs more memory than the import allows and was "
                                   "left empty.")
                        .arg(QString::fromStdString(job.layer->name())));
            }
        } else if (rendered) {
            job.layer->set_pixels(std::move(rendered->first));
            job.layer->set_bounds(rendered->second);
            job.layer->metadata()[kRasterStatusKey] = "velmor_raster";
        }
        // Checked whatever the outcome, so a document whose last image failed or was too large
        // still gets its stamp.
        if (job.last_of_document) {
            start_stamp(*job.document);
        }
    }

    // False when not waiting and the oldest stamp has not finished.
    bool collect_stamp(bool wait_for_it) {
        // Needs a non-empty queue; the callers check that first.
        PendingStamp& oldest = stamps_.front();
        if (wait_for_it) {
            wait(oldest.result);
        } else if (oldest.result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            return false;
        }
        Stamp record = oldest.result.get();
        // A null result keeps the record the document already has.
        if (record != nullptr) {
            oldest.document->metadata().pdf_source_page = std::move(record);
        }
        stamps_.pop_front();
        return true;
    }

    void update_progress() {
        if (progress_ == nullptr || jobs_.empty()) {
            return;
        }
        const int count = static_cast<int>(std::min<std::size_t>(jobs_.size(), std::numeric_limits<int>::max()));
        const int done = static_cast<int>(std::min<std::size_t>(collected_, jobs_.size()));
        const QString text = MainWindow::tr("Preparing page image %1 of %2...");
        // The text counts from 1 and the bar from 0: with 3 of 10 collected it says image 4 of 10
        // at step 3. The cap keeps the finished pass at 10 of 10.
        progress_->set_step(text.arg(std::min(done + 1, count)).arg(count), done, count);
    }

    MainWindow& window_;
    const PendingPdfImagesOptions& options_;
    std::vector<Job> jobs_;
    std::deque<PendingDecode> decodes_;
    std::deque<PendingStamp> stamps_;
    MainWindow::OpenProgress* progress_ = nullptr;
    unsigned window_size_ = 1;
    std::uint64_t budget_ = 0;
    // Sum of the charges of the decodes in the queue, back at 0 when it is empty.
    std::uint64_t charged_ = 0;
    std::size_t collected_ = 0;
};

}  // namespace

std::uint64_t pdf_page_images_memory_budget(std::int64_t ram_mb) {
    // 16384 MiB of RAM gives 2048 MiB, while 4096 gives 512 and is raised to 1024. Unknown RAM
    // (-1) counts as 0 and also gets 1024.
    const double mib = std::max(static_cast<double>(std::max<std::int64_t>(ram_mb, 0)) * 0.125, 1024.0);
    return static_cast<std::uint64_t>(mib) * (std::uint64_t{1} << 20);
}

unsigned pdf_page_task_window(std::uint64_t page_bytes, int hardware_threads, std::int64_t ram_mb) {
    // 16 threads are cut to 8 and give 4 tasks, 6 give 3, and 1 or an unknown 0 is raised to 1, so
    // 4 is the ceiling.
    const unsigned cpu = std::max(1, std::clamp(hardware_threads, 0, 8) / 2);
    const double budget = static_cast<double>(pdf_page_images_memory_budget(ram_mb));
    // The floor of 1 avoids dividing by zero for an empty page, and working in doubles keeps the
    // doubling from overflowing.
    const double per_task = std::max(2.0 * static_cast<double>(page_bytes), 1.0);
    const double n = budget / per_task;
    if (n < 1) {
        return 1;
    }
    // The fraction is dropped: a budget for 2.7 pages with 4 CPU tasks allows 2.
    return static_cast<unsigned>(std::min(static_cast<double>(cpu), n));
}

unsigned pdf_page_task_window(std::uint64_t page_bytes) {
    return pdf_page_task_window(page_bytes, hardware_worker_threads(), total_physical_ram_mb());
}

void render_pending_pdf_image_layers(MainWindow& window, std::span<Document* const> documents,
                                     const PendingPdfImagesOptions& options) {
    std::vector<Job> jobs;
    std::vector<Document*> stamp_only;
    std::uint64_t page_bytes = 0;
    for (Document* document : documents) {
        if (document == nullptr) {
            continue;
        }
        const std::size_t before = jobs.size();
        collect_pending(*document, jobs);
        if (jobs.size() > before) {
            // Marks the document's final job, after which ImagePass stamps it. Documents without
            // jobs have no such moment and go to stamp_only.
            jobs.back().last_of_document = true;
        } else if (options.stamp_sources && document->metadata().pdf_source_page != nullptr &&
                   !document->metadata().pdf_source_page->stamped) {
            stamp_only.push_back(document);
        }
        // The largest canvas at 4 bytes a pixel sizes the window for all documents. Negative sizes
        // are raised to 0 before the unsigned cast.
        page_bytes = std::max(page_bytes, static_cast<std::uint64_t>(std::max(document->width(), 0)) * 4 *
                                              static_cast<std::uint64_t>(std::max(document->height(), 0)));
    }
    // Leaves before an ImagePass exists, so an ordinary open shows no progress dialog for this.
    if (jobs.empty() && stamp_only.empty()) {
        return;
    }
    ImagePass pass(window, options, std::move(jobs));
    pass.run(stamp_only, page_bytes);
}

void render_pending_pdf_image_layers(MainWindow& window, Document& document, QList<QString>* notes) {
    Document* const one[] = {&document};
    PendingPdfImagesOptions options;
    options.notes = notes;
    render_pending_pdf_image_layers(window, one, options);
}

void render_imported_pdf_pages(MainWindow& window, Document& document, std::vector<PdfImportedDocument>& pages,
                               PdfPagesMerge mode, QList<QString>* notes) {
    std::vector<Document*> documents;
    // Holds pointers into the page list, which must not grow or shrink until the pass is over.
    documents.reserve(pages.size() + 1);
    documents.push_back(&document);
    for (PdfImportedDocument& page : pages) {
        documents.push_back(&page.document);
    }
    for (Document* each : documents) {
        // Text comes first because a stamp reads the whole document, and the image pass starts
        // stamps as soon as a document's images are in.
        render_pending_pdf_text_layers(*each);
    }
    QElapsedTimer timer;
    timer.start();
    PendingPdfImagesOptions options;
    // When the pages are to be merged, stamping is left to merge_imported_pdf_pages, which does it
    // for each merged page.
    options.stamp_sources = mode == 0;
    options.notes = notes;
    render_pending_pdf_image_layers(window, documents, options);
    log_ui_profile("pdf_images.pass", static_cast<double>(timer.nsecsElapsed()) / 1e6);
}

}  // namespace velmor::ui
