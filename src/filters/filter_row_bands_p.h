#pragma once

// The one place where filter code splits per-pixel work into row bands.

#include "core/model/pixel_buffer.h"
#include "core/process/parallel_rows.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace velmor::filter_detail {

// Runs fn(begin_row, end_row) over bands of [0, rows) on the worker pool and
// waits for them. A job of at most 4194303 units (rows × row_work) stays on
// the calling thread; larger ones use at most 16 bands sized by the worker
// count, each of about a million units at least. Bands never report progress.
template <typename Fn>
void for_row_bands(int rows, std::int64_t row_work, Fn&& fn) {
    if (rows <= 0) {
        return;
    }
    const std::int64_t per_row = std::max<std::int64_t>(row_work, 1);
    if (per_row * rows <= 4194303) {
        fn(0, rows);
        return;
    }
    const auto min_rows = static_cast<int>(std::clamp<std::int64_t>(1048576 / per_row, 1, rows));
    parallel_for_row_bands(rows, 16, min_rows, fn);
}

// Runs fn over rows [0, rows) with report_row(y) called on the calling thread
// before row y's work, in row order. Small jobs interleave report and row;
// larger ones report a block of rows and then run the block in bands, so a
// refused report leaves the rows of earlier blocks done and none after.
template <typename Report, typename Fn>
void for_row_blocks_reporting(int rows, std::int64_t row_work, Report&& report_row, Fn&& fn) {
    if (rows <= 0) {
        return;
    }
    const std::int64_t per_row = std::max<std::int64_t>(row_work, 1);
    if (per_row * rows <= 4194303) {
        for (int y = 0; y < rows; ++y) {
            report_row(y);
            fn(y, y + 1);
        }
        return;
    }
    const auto block = static_cast<int>(std::clamp<std::int64_t>(4194304 / per_row, std::min(rows, 16), rows));
    for (int start = 0; start < rows; start += block) {
        const int count = std::min(block, rows - start);
        for (int y = start; y < start + count; ++y) {
            report_row(y);
        }
        parallel_for_row_bands(count, 16, 1, [&](int begin, int end) { fn(start + begin, start + end); });
    }
}

// Calls op(pixel, x, y) on every pixel of an 8-bit buffer in row blocks as
// for_row_blocks_reporting does, report_row(y) before row y; `sample_work`
// weighs one channel sample of a row.
template <typename Report, typename Op>
void for_each_pixel_reporting(PixelBuffer& pixels, std::int64_t sample_work, Report&& report_row, Op&& op) {
    const int width = pixels.width();
    const int channels = pixels.format().channel_count;
    const std::size_t stride = pixels.stride_bytes();
    std::uint8_t* data = pixels.data().data();
    for_row_blocks_reporting(pixels.height(), std::int64_t{width} * channels * sample_work, report_row,
                             [&](int begin, int end) {
                                 for (int y = begin; y < end; ++y) {
                                     std::uint8_t* p = data + static_cast<std::size_t>(y) * stride;
                                     for (int x = 0; x < width; ++x, p += channels) {
                                         op(p, x, y);
                                     }
                                 }
                             });
}

}  // namespace velmor::filter_detail
