#pragma once

// A document's picture rendered band after band on a thread of its own
// while the caller takes the bands before, at most two waiting: the rows
// are the whole render's, as the rectangle renderer gives every rectangle
// the pixels of the whole, for documents without layer styles or smart
// filters (whose effects reach across bands). Shared by the exports that
// encode while the render goes on. One consumer thread.

#include <QImage>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"

namespace velmor::ui {

// True when no layer, at any depth, has a layer style or smart filters.
[[nodiscard]] bool layers_without_styles_or_filters(const std::vector<Layer>& layers);

// Band heights for the banded exports: tall enough for half the workers
// each, so that one band renders while the encoder takes the last; even.
[[nodiscard]] int export_band_rows();

class BandedDocumentRender {
public:
    BandedDocumentRender(const Document& document, int band_rows, bool preserve_alpha);
    ~BandedDocumentRender();
    BandedDocumentRender(const BandedDocumentRender&) = delete;
    BandedDocumentRender& operator=(const BandedDocumentRender&) = delete;

    // The band holding row y, waiting for it; rows are asked for in order.
    // Null when the render failed (see failure()).
    [[nodiscard]] const QImage* band_holding(int y);
    // The document row of the current band's first row.
    [[nodiscard]] int band_top() const noexcept { return current_top_; }
    [[nodiscard]] std::exception_ptr failure() const;

private:
    static constexpr std::size_t kQueued = 2;

    struct Band {
        int top = 0;
        QImage image;
    };

    void produce();

    const Document& document_;
    const int band_rows_;
    const bool preserve_alpha_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Band> ready_;
    bool stopped_ = false;
    std::exception_ptr failure_;
    QImage current_;
    int current_top_ = 0;
    std::thread producer_;
};

}  // namespace velmor::ui
