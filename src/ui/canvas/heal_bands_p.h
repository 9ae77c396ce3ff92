#pragma once

// The row bands of the healing writes: large areas are split over threads
// of their own, each writing only its rows; otherwise one worker covers every
// row on the calling thread and may report progress between rows. GUI thread.

#include <QRect>

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <future>
#include <vector>

#include "core/color/blend_maths.h"
#include "core/process/environment.h"
#include "core/retouch/palette_lut.h"
#include "ui/canvas/canvas_edit_options.h"
#include "core/process/thread_start.h"
#include "core/process/worker_threads.h"

namespace velmor::ui {

[[nodiscard]] inline std::array<float, 4> heal_floats(const std::uint8_t* p) noexcept {
    return {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]), static_cast<float>(p[3])};
}

// Writes the healed pixel `o` (straight RGBA) into the layer pixel `d` by
// `weight`: colour only when the layer has no alpha or locks it, else a
// straight-alpha blend; then snapped to the palette. False when nothing was
// written.
inline bool write_healed_pixel(std::uint8_t* d, const std::array<std::uint8_t, 4>& o, float weight, int channels,
                               bool lock, const PaletteSnapContext* snap) noexcept {
    if (channels < 4 || lock) {
        const float u = weight * static_cast<float>(o[3]) / 255.0f;
        if (!(u > 0.0f)) {
            return false;
        }
        for (int c = 0; c < 3; ++c) {
            d[c] = static_cast<std::uint8_t>(
                clamp_byte(static_cast<float>(o[static_cast<std::size_t>(c)]) * u + d[c] * (1.0f - u)));
        }
    } else {
        blend_straight_rgba(d, o.data(), weight);
    }
    if (snap != nullptr) {
        snap_pixel_to_palette(d, static_cast<std::uint16_t>(channels), *snap);
    }
    return true;
}

// The bounds of the pixels one band wrote, added in row order.
class WrittenPixels {
public:
    void add(int x, int y) noexcept {
        if (x1_ < x0_) {
            x0_ = x1_ = x;
            y0_ = y1_ = y;
        } else {
            x0_ = std::min(x0_, x);
            x1_ = std::max(x1_, x);
            y1_ = y;
        }
    }
    [[nodiscard]] QRect rect() const { return x1_ < x0_ ? QRect() : QRect(QPoint(x0_, y0_), QPoint(x1_, y1_)); }

private:
    int x0_ = 0;
    int y0_ = 0;
    int x1_ = -1;
    int y1_ = -1;
};

// `rows_fn` (first, end, report) writes rows [first, end) and returns the
// pixels written. A band thread that cannot start fails the call with
// "thread constructor failed" once the bands already started have ended.
template <typename RowsFn>
QRect run_heal_row_bands(int rows, std::int64_t area, RowsFn&& rows_fn) {
    constexpr std::int64_t kLeastBandedPixels = 262144;
    const int wanted = std::min(std::max(1, std::min(hardware_worker_threads(), rows / 64)), 16);
    const int workers = band_thread_workers(wanted);
    if (area < kLeastBandedPixels || workers < 2 || environment_variable_is_set("VELMOR_RENDER_SINGLE_THREADED")) {
        return rows_fn(0, rows, true);
    }
    const int band = (rows + workers - 1) / workers;
    std::vector<std::future<QRect>> futures;
    std::exception_ptr pending;
    try {
        for (int first = 0; first < rows; first += band) {
            const int end = std::min(rows, first + band);
            futures.push_back(start_band_thread([&rows_fn, first, end] { return rows_fn(first, end, false); }));
        }
    } catch (...) {
        pending = std::current_exception();
    }
    QRect written;
    collect_band_threads(futures, pending, [&written](const QRect& part) { written |= part; });
    return written;
}

}  // namespace velmor::ui
