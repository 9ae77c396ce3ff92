#pragma once

// Band layout and band execution of the flatten entry points.

#include <vector>

#include "core/model/rect.h"

namespace velmor::render_detail {

// Bands run on the worker pool, which starts no thread per render, so a
// document of a million pixels already gains from them; below that the
// hand-over would cost about what it saves.
inline constexpr long long kBandMinimumPixels = 1000000;
// Each worker has at least this many rows of the canvas to render.
inline constexpr int kWorkerMinimumRows = 64;
// Pixels of one band: its destination bytes and coverage floats stay in a
// core's cache while every layer is composited over them.
inline constexpr long long kBandPixels = 65536;
// At least this many bands per worker, so that a worker the machine holds
// up leaves its share to the others.
inline constexpr int kBandsPerWorker = 4;

// How a canvas is rendered: full-width bands of `band_rows` rows from the
// top (the last one shorter), taken in order from one queue by `workers`
// threads, the calling one included. One worker renders the whole canvas as
// one band on the calling thread.
struct FlattenBands {
    int band_rows = 0;
    int workers = 1;

    [[nodiscard]] std::vector<Rect> bands(Rect area) const;
};

// The layout for a canvas of `width` × `height` (negative sides count as 0):
// workers J = min(threads, height / minimum_rows) passed through
// max_blocking_fanout_workers and narrowed by `fanout_budget` when it is not
// negative; bands of about `band_pixels` pixels, at least `bands_per_worker`
// for each worker. A canvas of fewer than `minimum_pixels` pixels, J below 2
// or `single_threaded` give one band on one worker.
[[nodiscard]] FlattenBands flatten_band_layout(int width, int height, int threads, bool single_threaded,
                                               int fanout_budget, long long minimum_pixels = kBandMinimumPixels,
                                               int minimum_rows = kWorkerMinimumRows,
                                               long long band_pixels = kBandPixels,
                                               int bands_per_worker = kBandsPerWorker);

// The layout for this process: hardware_worker_threads(),
// "VELMOR_RENDER_SINGLE_THREADED" and the calling thread's fan-out budget.
[[nodiscard]] FlattenBands flatten_band_layout(int width, int height);

}  // namespace velmor::render_detail
