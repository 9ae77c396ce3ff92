/*
 * Renders a document in horizontal bands on a producer thread while one consumer takes them from
 * top to bottom. produce() fills a short queue and band_holding() empties it, each waking the
 * other through changed_. The mutex guards the queue, the stop flag and the failure; the current
 * band belongs to the consumer alone.
 */
#include "ui/export/banded_document_render_p.h"

#include <algorithm>
#include <new>

#include "core/process/worker_threads.h"
#include "ui/render/document_image.h"

namespace velmor::ui {

bool layers_without_styles_or_filters(const std::vector<Layer>& layers) {
    return std::all_of(layers.begin(), layers.end(), [](const Layer& layer) {
        return layer.layer_style().empty() && layer.smart_filter_stack() == nullptr &&
               layers_without_styles_or_filters(layer.children());
    });
}

// 16 workers give 128 * 8 = 1024 rows; five or fewer give 256.
int export_band_rows() { return 128 * std::max(2, hardware_worker_threads() / 2); }

// The thread starts in the last initializer, and producer_ is also declared last, so produce()
// finds every other member ready.
BandedDocumentRender::BandedDocumentRender(const Document& document, int band_rows, bool preserve_alpha)
    : document_(document), band_rows_(band_rows), preserve_alpha_(preserve_alpha), producer_([this] { produce(); }) {}

BandedDocumentRender::~BandedDocumentRender() {
    {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    // Wakes a producer waiting for room in the queue; otherwise join() would never return.
    changed_.notify_all();
    producer_.join();
}

std::exception_ptr BandedDocumentRender::failure() const {
    const std::lock_guard lock(mutex_);
    return failure_;
}

void BandedDocumentRender::produce() {
    const int height = document_.height();
    for (int top = 0; top < height; top += band_rows_) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopped_ || ready_.size() < kQueued; });
            if (stopped_) {
                return;
            }
        }
        // Rendered without the lock, so the consumer can take bands meanwhile.
        Band band{top, {}};
        try {
            const int rows = std::min(band_rows_, height - top);
            band.image =
                qimage_from_document_rect(document_, QRect(0, top, document_.width(), rows), preserve_alpha_);
            if (band.image.isNull() || band.image.height() != rows) {
                throw std::bad_alloc();
            }
        } catch (...) {
            const std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
            changed_.notify_all();
            return;
        }
        const std::lock_guard lock(mutex_);
        ready_.push_back(std::move(band));
        changed_.notify_all();
    }
}

const QImage* BandedDocumentRender::band_holding(int y) {
    if (!current_.isNull() && y >= current_top_ && y < current_top_ + current_.height()) {
        return &current_;
    }
    std::unique_lock lock(mutex_);
    // Ends the life of the band returned before.
    current_ = QImage();
    // Bands queued before a failure are still handed out first. Row y must lie in the current or
    // the next band.
    changed_.wait(lock, [this] { return !ready_.empty() || failure_; });
    if (ready_.empty()) {
        return nullptr;
    }
    current_top_ = ready_.front().top;
    current_ = std::move(ready_.front().image);
    ready_.pop_front();
    changed_.notify_all();
    return y >= current_top_ && y < current_top_ + current_.height() ? &current_ : nullptr;
}

}  // namespace velmor::ui
