// The pages of a multi-page PDF import merged into one document, as page
// folders or as artboards in a grid, each merged page stamped with its kept
// source page on workers within the task window.

#include "ui/window/pdf/pdf_page_merge.h"

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/edit/artboards.h"
#include "core/model/document.h"
#include "core/model/layer_tree.h"
#include "ui/dialogs/ui_profile.h"
#include "ui/pdf/pdf_page_documents.h"
#include "ui/pdf/pdf_source_pages.h"
#include "ui/window/layers/cross_document_layers.h"
#include "ui/window/main_window.h"
#include "ui/window/pdf/pdf_page_image_layers.h"

namespace velmor::ui {

namespace {

constexpr int kArtboardGap = 100;

using Stamp = std::shared_ptr<const PdfSourcePage>;

// Points at a page without owning it. The first entry is the caller's own document, which is also
// where the merge is stored at the end.
struct MergePage {
    Document* document = nullptr;
    QString name;
};

// Logs the milliseconds between construction and scope exit, early returns and exceptions
// included. It keeps only the stage pointer, so the text must outlive it, as a literal does.
class StageTimer {
public:
    explicit StageTimer(const char* stage) : stage_(stage) { timer_.start(); }
    ~StageTimer() { log_ui_profile(stage_, static_cast<double>(timer_.nsecsElapsed()) / 1e6); }
    StageTimer(const StageTimer&) = delete;
    StageTimer& operator=(const StageTimer&) = delete;

private:
    const char* stage_;
    QElapsedTimer timer_;
};

}  // namespace

// Each cell has the size of the largest page. Five pages of 600 x 800 in mode 2 give ceil(sqrt(5))
// = 3 columns and (5 + 2) / 3 = 2 rows, so the canvas is 700 x 3 - 100 = 2000 wide and 900 x 2 -
// 100 = 1700 high: gaps lie between cells, not around them.
PdfMergeLayout pdf_merge_layout(int pages, int page_width, int page_height, PdfPagesMerge mode) {
    PdfMergeLayout layout;
    const int n = std::max(1, pages);
    layout.page_width = std::max(1, page_width);
    layout.page_height = std::max(1, page_height);
    if (mode == 2) {
        layout.columns = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n)))));
        layout.rows = (n + layout.columns - 1) / layout.columns;
        layout.width = (layout.page_width + kArtboardGap) * layout.columns - kArtboardGap;
        layout.height = (layout.page_height + kArtboardGap) * layout.rows - kArtboardGap;
    } else {
        layout.width = layout.page_width;
        layout.height = layout.page_height;
    }
    return layout;
}

// Fills the grid row by row. In the 3-column layout of 600 x 800 pages, index 4 is column 1 of row
// 1 and lands at (700, 900).
QPoint pdf_merge_page_offset(const PdfMergeLayout& layout, int index, PdfPagesMerge mode) {
    if (mode != 2) {
        return {0, 0};
    }
    return {(index % layout.columns) * (layout.page_width + kArtboardGap),
            (index / layout.columns) * (layout.page_height + kArtboardGap)};
}

void merge_imported_pdf_pages(MainWindow& window, Document& document, const QString& first_page_name,
                              std::vector<PdfImportedDocument>& pages, PdfPagesMerge mode, bool white_background) {
    std::vector<MergePage> list;
    list.push_back({&document, first_page_name.isEmpty() ? MainWindow::tr("Page %1").arg(1) : first_page_name});
    for (PdfImportedDocument& page : pages) {
        list.push_back({&page.document, page.name});
    }
    const int n = static_cast<int>(list.size());
    int widest = 1;
    int tallest = 1;
    for (const MergePage& page : list) {
        widest = std::max(widest, page.document->width());
        tallest = std::max(tallest, page.document->height());
    }
    const PdfMergeLayout layout = pdf_merge_layout(n, widest, tallest, mode);

    Document merged(layout.width, layout.height, document.format());
    // Document-wide settings come from the first page's document; those of the other pages are not
    // carried over.
    merged.print_settings() = document.print_settings();
    merged.color_state() = document.color_state();
    merged.file_info() = document.file_info();
    if (mode == 2) {
        merged.metadata().artboard_settings = DocumentArtboardSettings{};
    }

    // Lives to the end of the function, so that one dialog covers both placing the pages and
    // stamping them.
    std::optional<MainWindow::OpenProgress> own;
    if (window.current_open_progress() == nullptr) {
        own.emplace(window, MainWindow::tr("Opening PDF"), QString(), QStringLiteral("pdfPageImagesProgressDialog"));
    }
    MainWindow::OpenProgress* progress = window.current_open_progress();

    std::vector<std::pair<std::uint64_t, Stamp>> to_stamp;
    for (int i = 0; i < n; ++i) {
        // Pages are copied from last to first, which leaves the first on top. The offset uses the
        // page's own index, so the grid still reads in page order.
        const int index = n - 1 - i;
        StageTimer stage("pdf_merge.place_page");
        progress->set_step((mode == 2 ? MainWindow::tr("Building artboard %1 of %2...")
                                      : MainWindow::tr("Building page folder %1 of %2..."))
                               .arg(i + 1)
                               .arg(n),
                           i, n);
        progress->pump_throttled();
        Document& page = *list[static_cast<std::size_t>(index)].document;
        const std::string name = list[static_cast<std::size_t>(index)].name.toStdString();
        // Taken from the page's document so that it cannot clash with the layers about to move
        // into the container.
        const std::uint64_t container_id = page.allocate_layer_id();
        Layer container = [&] {
            if (mode == 2) {
                return make_artboard_group(
                    container_id, name, Rect{0, 0, page.width(), page.height()},
                    white_background ? ArtboardBackground::white : ArtboardBackground::transparent, RgbColor{});
            }
            Layer group(container_id, name, LayerKind::group);
            if (mode == 1) {
                group.set_blend_mode(BlendMode::pass_through);
                group.set_visible(index == 0);
                // The folder keeps its page's own size, as the merged canvas takes the largest
                // width and height and no longer tells it.
                group.metadata()["velmor.pdf.page_rect"] =
                    "0,0," + std::to_string(page.width()) + "," + std::to_string(page.height());
            }
            return group;
        }();
        // The container becomes the page's single top-level layer, so copying that one id brings
        // the whole page along. The clear gives the moved-from list a known empty state before the
        // container is added.
        container.children() = std::move(page.layers());
        page.layers().clear();
        page.layers().push_back(std::move(container));

        CrossDocumentLayerPlacement placement;
        const QPoint offset = pdf_merge_page_offset(layout, index, mode);
        placement.offset = offset;
        placement.keep_names = true;
        const std::vector<std::uint64_t> copied = copy_layers_between_documents(
            page, QString(), {container_id}, merged, QString(), placement, [] { return true; }, nullptr);
        // The id paired with the record is the container's id in the merged document, not the one
        // it had in the page. It later finds the page again and keys its stamp.
        if (!copied.empty() && page.metadata().pdf_source_page != nullptr) {
            to_stamp.emplace_back(copied.front(), page.metadata().pdf_source_page);
        }
        page.layers().clear();
    }
    // Must wait until here, since the first list entry is this very document and was read by the
    // loop. After pages.clear() the pointers in list no longer hold, but to_stamp shares ownership
    // of its records.
    document = std::move(merged);
    pages.clear();

    // Stamps on workers, at most the task window in flight.
    const unsigned window_size =
        pdf_page_task_window(static_cast<std::uint64_t>(widest) * static_cast<std::uint64_t>(tallest) * 4);
    struct Task {
        std::uint64_t layer_id;
        std::future<Stamp> result;
    };
    // If finish_oldest throws, unwinding destroys these futures, and their destructors wait for
    // the workers still reading the document.
    std::deque<Task> in_flight;
    std::vector<std::pair<std::uint64_t, Stamp>> results;
    const int total = static_cast<int>(to_stamp.size());
    int done = 0;
    const auto show_step = [&] {
        progress->set_step(MainWindow::tr("Finishing page %1 of %2...").arg(std::min(done + 1, total)).arg(total),
                           done, total);
    };
    // Waits in start order, even if a later task is ready sooner. The queue must not be empty.
    const auto finish_oldest = [&] {
        Task& oldest = in_flight.front();
        while (oldest.result.wait_for(std::chrono::milliseconds(15)) != std::future_status::ready) {
            progress->pump();
        }
        Stamp stamped = oldest.result.get();  // a task's exception is thrown here
        results.emplace_back(oldest.layer_id, std::move(stamped));
        in_flight.pop_front();
        ++done;
        show_step();
    };
    if (total > 0) {
        show_step();
    }
    const Document* read = &document;
    for (auto& [layer_id, record] : to_stamp) {
        while (in_flight.size() >= window_size) {
            finish_oldest();
        }
        // Blocks on the oldest task until a slot is free, so at most window_size page copies are
        // being built at once.
        in_flight.push_back({layer_id, std::async(std::launch::async, [read, id = layer_id, record = record] {
                                 StageTimer stage("pdf_merge.page_source");
                                 const std::optional<Document> page = document_for_imported_page(*read, id);
                                 // When no page can be built for the id the stamp is null, and the
                                 // page gets no entry in pdf_page_sources.
                                 return page ? stamped_pdf_source_page(*page, record) : Stamp{};
                             })});
    }
    while (!in_flight.empty()) {
        finish_oldest();
    }
    // Stamps are stored only after the last worker has finished, because the workers read this
    // document and a write to its metadata in between would be a data race.
    for (auto& [layer_id, stamped] : results) {
        if (stamped != nullptr) {
            document.metadata().pdf_page_sources[layer_id] = std::move(stamped);
        }
    }
    if (const std::optional<std::uint64_t> active = default_non_group_layer_id(document.layers())) {
        document.set_active_layer(*active);
    }
}

}  // namespace velmor::ui
