/*
 * Applies tone and colour adjustments to a layer's pixel buffer, row by row, within a selection
 * given in document pixels. The adjustment entry points turn their arguments into settings plus
 * optional 8-bit tables; these pass through the selection wrapper, which keeps an unedited copy
 * for soft masks, to the step that picks the 8-bit or the deep pixel path. The camera raw entry
 * point uses the same wrapper but brings its own row worker. Rows then run either serially with
 * progress reports or in parallel spans. Parallel spans write into one shared buffer, so its
 * storage has to be made private after the unedited copy is taken and before the first span
 * starts.
 */
#include "ui/adjustments/adjustment_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <future>
#include <optional>
#include <utility>
#include <vector>

#include "core/adjust/deep_adjuster.h"
#include "core/adjust/levels_curves.h"
#include "core/process/environment.h"
#include "core/process/thread_start.h"
#include "core/process/worker_threads.h"
#include "core/retouch/photo_develop.h"
#include "ui/adjustments/adjustment_pixels_p.h"
#include "ui/dialogs/ui_messages.h"

namespace velmor::ui {

namespace detail = adjustment_pixels_detail;

namespace {

// Below this many pixels threads cost more than they save.
constexpr std::int64_t kSpanPixels = 1000000;
// Caps the spans by height: 1000 rows allow at most 1000 / 128 = 7 of them, and fewer than 256
// rows ask for just one however wide the buffer is.
constexpr int kRowsPerSpan = 128;

// Columns [x0, x1) of row y.
struct RowTask {
    // Buffer coordinates, with the layer's document offset already subtracted.
    int y;
    int x0;
    int x1;
};

// Spans of rows of at least `rows` rows and `pixels` pixels in all: 1 means serial.
[[nodiscard]] int span_count(std::int64_t pixels, int rows) {
    if (pixels < kSpanPixels || environment_variable_is_set("VELMOR_RENDER_SINGLE_THREADED")) {
        return 1;
    }
    // The count asked for is the smallest of the worker threads, the rows divided by 128 and 16,
    // but at least 1. With 8 worker threads, 3000 rows give min(8, 23) = 8.
    const int wanted = std::clamp(std::min(hardware_worker_threads(), rows / kRowsPerSpan), 1, 16);
    return band_thread_workers(wanted);
}

// Tasks [0, count) in `spans` contiguous chunks of ⌈count / spans⌉, each on a
// thread of its own; waits for all of them, then rethrows the first failure.
template <typename Task>
void run_in_spans(int count, int spans, const Task& task) {
    // Rounding up can leave fewer chunks than `spans`: 5 tasks in 4 spans give chunks of 2, so
    // three threads take 2, 2 and 1 tasks. `spans` must be at least 1 because it is the divisor.
    const int chunk = (count + spans - 1) / spans;
    std::vector<std::future<void>> futures;
    std::exception_ptr pending;
    for (int start = 0; start < count; start += chunk) {
        const int end = std::min(start + chunk, count);
        try {
            futures.push_back(start_band_thread([&task, start, end] {
                // A span never fans out again.
                const ThreadFanoutBudgetScope no_nested_fanout(0);
                for (int i = start; i < end; ++i) {
                    task(i);
                }
            }));
        } catch (...) {
            // The failure is kept instead of leaving the function here, because spans already
            // started still use `task` by reference and have to end before the caller's frame goes
            // away.
            pending = std::current_exception();
            break;
        }
    }
    collect_band_threads(futures, pending, [] {});
}

// The rows of the buffer, or of the region clipped to it, through `row`.
void run_adjustment_rows(PixelBuffer& buffer, Rect rect, const QRegion& region, const FilterProgress* progress,
                         const detail::RowFunction& row) {
    const int width = buffer.width();
    const int height = buffer.height();
    // Reports need a callback, but the choice between serial and parallel below looks only at the
    // pointer: a progress object without a callback still keeps the rows on the calling thread.
    const bool listening = progress != nullptr && progress->callback;
    const auto report = [&](int done, int total) {
        if (listening) {
            report_filter_progress(progress, std::min(done, total), total, FilterProgressStage::Filtering);
        }
    };
    // Tests the selection itself, not its clipped form. An empty selection means the whole buffer,
    // while one that merely misses the layer falls through to the task list, gets no tasks and
    // changes nothing.
    if (region.isEmpty()) {
        if (progress == nullptr) {
            const int spans = detail::whole_buffer_span_count(width, height);
            if (spans >= 2) {
                detail::apply_row_spans_in_parallel(buffer, row, spans);
                return;
            }
        }
        const int total = std::max(height, 1);
        for (int y = 0; y < height; ++y) {
            // Reported before the row is worked, so `y` is the number of finished rows and a
            // cancel here leaves row `y` untouched. The call after the loop reports completion.
            report(y, total);
            row(y, 0, width);
        }
        report(height, total);
        return;
    }
    std::vector<RowTask> tasks;
    std::int64_t pixels = 0;
    for (const QRect& part : layer_selection_region(region, rect)) {
        // Document to buffer coordinates, limited to the buffer's own size as well as to `rect`.
        // QRect's bottom() and right() are inclusive, hence the + 1: with rect.y = 8, a part with
        // top 10 and height 5 has bottom 14 and gives rows [2, 7).
        const int y0 = std::max(part.top() - rect.y, 0);
        const int y1 = std::min(part.bottom() - rect.y + 1, height);
        const int x0 = std::max(part.left() - rect.x, 0);
        const int x1 = std::min(part.right() - rect.x + 1, width);
        if (x0 >= x1) {
            continue;
        }
        for (int y = y0; y < y1; ++y) {
            tasks.push_back({y, x0, x1});
        }
        // The threading threshold counts selected pixels, not the buffer's, so a small selection
        // on a huge layer stays serial. The max keeps a part without rows from subtracting.
        pixels += static_cast<std::int64_t>(std::max(y1 - y0, 0)) * (x1 - x0);
    }
    const int count = static_cast<int>(tasks.size());
    // The rows of a region never overlap, so spans of them may run at once.
    if (progress == nullptr) {
        if (const int spans = span_count(pixels, count); spans >= 2) {
            run_in_spans(count, spans, [&](int i) { row(tasks[i].y, tasks[i].x0, tasks[i].x1); });
            return;
        }
    }
    // At least 1, so a selection that misses the buffer reports 0 of 1 and not a total of zero.
    const int total = std::max(count, 1);
    for (int i = 0; i < count; ++i) {
        report(i, total);
        row(tasks[i].y, tasks[i].x0, tasks[i].x1);
    }
    report(count, total);
}

// The region of the buffer adjusted by `settings`: at 8 bits through `lut`
// when there is one, else the colour maths; deeper through a DeepAdjuster.
void apply_hard(PixelBuffer& buffer, Rect rect, const QRegion& region, const FilterProgress* progress,
                const AdjustmentSettings& settings, const std::optional<AdjustmentLut>& lut) {
    const PixelFormat format = buffer.format();
    const std::size_t pixel_bytes = bytes_per_pixel(format);
    const std::size_t stride = buffer.stride_bytes();
    // Taken before any span starts, so the storage is private to this buffer.
    std::uint8_t* const bytes = buffer.data().data();
    // Address of a pixel from the raw pointer. Spans go through this instead of the buffer's
    // accessors, so no thread can trigger a storage copy.
    const auto at = [&](int y, int x) {
        return bytes + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * pixel_bytes;
    };
    if (format.depth == BitDepth::u8) {
        const AdjustmentLut* tables = lut ? &*lut : nullptr;
        run_adjustment_rows(buffer, rect, region, progress, [&](int y, int x0, int x1) {
            apply_adjustment_to_pixel_run(at(y, x0), static_cast<std::size_t>(x1 - x0), pixel_bytes, tables,
                                          settings);
        });
        return;
    }
    const bool large = static_cast<std::int64_t>(buffer.width()) * buffer.height() >= kSpanPixels;
    // One adjuster serves all rows and is shared by the spans. Its last argument depends on the
    // whole buffer's size, even when the selection covers only a few pixels.
    const DeepPixelAdjuster adjuster(settings, format, large && progress == nullptr);
    run_adjustment_rows(buffer, rect, region, progress, [&](int y, int x0, int x1) {
        adjuster.apply(at(y, x0), static_cast<std::size_t>(x1 - x0));
    });
}

// Runs `hard` (the work on the selection's region) under the selection: a
// soft selection then mixes the result with the unedited pixels by coverage.
template <typename Hard>
void under_selection(PixelBuffer& buffer, Rect rect, const FilterSelection& selection, const Hard& hard) {
    if (buffer.empty() || buffer.format().channel_count < 3) {
        return;
    }
    // Without a mask the selection has hard edges, so neither the copy nor the mixing pass is
    // needed.
    if (selection.mask.empty()) {
        hard(selection.region);
        return;
    }
    // Shares the storage, so the unedited pixels survive the first write.
    const PixelBuffer unedited = buffer;
    hard(selection.region);
    blend_by_selection_coverage(buffer, unedited, QRect(rect.x, rect.y, buffer.width(), buffer.height()),
                                selection);
}

// `settings` and `lut` are held by reference only while the call runs, which is enough because the
// spans are joined before it returns.
void apply_under_selection(PixelBuffer& buffer, Rect rect, const FilterSelection& selection,
                           const FilterProgress* progress, const AdjustmentSettings& settings,
                           const std::optional<AdjustmentLut>& lut) {
    under_selection(buffer, rect, selection,
                    [&](const QRegion& region) { apply_hard(buffer, rect, region, progress, settings, lut); });
}

[[nodiscard]] AdjustmentSettings settings_of_kind(AdjustmentKind kind) {
    AdjustmentSettings settings;
    settings.kind = kind;
    return settings;
}

// `build` is called only for 8-bit buffers, so deeper ones don't pay for tables they can't use.
[[nodiscard]] std::optional<AdjustmentLut> lut_for_depth(const PixelBuffer& buffer, auto&& build) {
    if (buffer.format().depth != BitDepth::u8) {
        return std::nullopt;
    }
    return build();
}

}  // namespace

namespace adjustment_pixels_detail {

// Widened to 64 bits before multiplying, and negative sizes count as zero, which ends in a serial
// run.
int whole_buffer_span_count(int width, int height) {
    return span_count(static_cast<std::int64_t>(std::max(width, 0)) * std::max(height, 0), height);
}

void apply_row_spans_in_parallel(PixelBuffer& buffer, const RowFunction& row, int spans) {
    const int width = buffer.width();
    const int height = buffer.height();
    if (height <= 0 || width <= 0) {
        return;
    }
    (void)buffer.data();  // private storage before the spans write into it
    run_in_spans(height, std::max(spans, 1), [&](int y) { row(y, 0, width); });
}

// Each table entry passes through the channel's record first and then through the master record,
// so the master works on the channel's output.
AdjustmentLut build_levels_luts(const LevelsAdjustment& levels) {
    const LevelsRecord master = clamp_levels_record(levels.master);
    const auto transfer = [](double x, const LevelsRecord& record) {
        // Inputs outside the black and white points are clamped: with points 50 and 150, 30 gives
        // 0, 100 gives 0.5 and 200 gives 1. If gamma leaves 0.5 as it is, outputs 20 and 220 turn
        // that into 120.
        double t = std::clamp((x - record.black_input) / (record.white_input - record.black_input), 0.0, 1.0);
        const double gamma = record.gamma_percent / 100.0;
        if (gamma > 0.0) {
            t = levels_gamma_curve(t, gamma);
        }
        return record.black_output + (record.white_output - record.black_output) * t;
    };
    AdjustmentLut lut;
    const auto fill = [&](std::array<std::uint8_t, 256>& table, const LevelsRecord& channel) {
        const LevelsRecord record = clamp_levels_record(channel);
        // Compared after clamping. A default record is skipped, so the input reaches the master as
        // the exact integer.
        const bool identity = record == LevelsRecord{};
        for (int i = 0; i < 256; ++i) {
            // Kept as a double between the two records, so rounding happens once, after the
            // master, and doesn't add up.
            const double x = identity ? i : transfer(i, record);
            const long y = std::lround(transfer(x, master));
            table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::clamp(y, 0L, 255L));
        }
    };
    fill(lut.red, levels.red);
    fill(lut.green, levels.green);
    fill(lut.blue, levels.blue);
    return lut;
}

}  // namespace adjustment_pixels_detail

QRegion layer_selection_region(const QRegion& region, Rect rect) {
    if (region.isEmpty() || rect.empty()) {
        return {};
    }
    return region.intersected(QRect(rect.x, rect.y, rect.width, rect.height));
}

void restore_pixels_outside_selection(PixelBuffer& edited, const PixelBuffer& unedited, const QRegion& region,
                                      Rect rect) {
    if (region.isEmpty() || edited.format() != unedited.format() || edited.width() != unedited.width() ||
        edited.height() != unedited.height()) {
        return;
    }
    const QRegion inside = layer_selection_region(region, rect);
    // The roles are swapped: `edited` becomes the unedited pixels and `kept` holds the edited
    // ones. Copying back just the selected parts then leaves everything outside restored without
    // visiting it.
    const PixelBuffer kept = std::exchange(edited, unedited);
    const std::size_t size = bytes_per_pixel(edited.format());
    const Rect buffer{0, 0, edited.width(), edited.height()};
    for (const QRect& part : inside) {
        // Moved from document to buffer coordinates and clipped again to the real buffer size,
        // since `rect` may be larger; the memcpy below relies on it.
        const Rect local =
            intersect_rect({part.x() - rect.x, part.y() - rect.y, part.width(), part.height()}, buffer);
        if (local.empty()) {
            continue;
        }
        for (int y = local.y; y < local.y + local.height; ++y) {
            std::memcpy(edited.pixel(local.x, y), kept.pixel(local.x, y), static_cast<std::size_t>(local.width) * size);
        }
    }
}

void apply_levels_to_pixels(PixelBuffer& buffer, Rect rect, const FilterSelection& selection, LevelsAdjustment levels,
                            const FilterProgress* progress) {
    AdjustmentSettings settings = settings_of_kind(AdjustmentKind::levels);
    settings.levels = sanitized_levels_adjustment(levels);
    // The tables are built from the raw `levels`, as build_levels_luts clamps each record itself;
    // the sanitized copy in `settings` serves the deeper formats.
    apply_under_selection(buffer, rect, selection, progress, settings,
                          lut_for_depth(buffer, [&] { return detail::build_levels_luts(levels); }));
}

void apply_curves_to_pixels(PixelBuffer& buffer, Rect rect, const FilterSelection& selection, CurvesAdjustment curves,
                            const FilterProgress* progress) {
    AdjustmentSettings settings = settings_of_kind(AdjustmentKind::curves);
    // `curves` is moved from here on, so the tables below must be built from `settings.curves`.
    settings.curves = std::move(curves);
    apply_under_selection(buffer, rect, selection, progress, settings, lut_for_depth(buffer, [&] {
                              const CurvesLut table = build_curves_lut(settings.curves);
                              AdjustmentLut lut;
                              // The curves table holds three blocks of 256 entries in the order
                              // red, green, blue: green's entry for value 10 is at index 266.
                              std::copy_n(table.begin(), 256, lut.red.begin());
                              std::copy_n(table.begin() + 256, 256, lut.green.begin());
                              std::copy_n(table.begin() + 512, 256, lut.blue.begin());
                              return lut;
                          }));
}

void apply_hue_saturation_to_pixels(PixelBuffer& buffer, Rect rect, const FilterSelection& selection,
                                    HueSaturationSettings hue_saturation, const FilterProgress* progress) {
    AdjustmentSettings settings = settings_of_kind(AdjustmentKind::hue_saturation);
    settings.hue_saturation = to_hue_saturation_adjustment(hue_saturation);
    // Hue/Saturation mixes the channels: no tables.
    apply_under_selection(buffer, rect, selection, progress, settings, std::nullopt);
}

void apply_color_balance_to_pixels(PixelBuffer& buffer, Rect rect, const FilterSelection& selection,
                                   ColorBalanceAdjustment balance, const FilterProgress* progress) {
    AdjustmentSettings settings = settings_of_kind(AdjustmentKind::color_balance);
    settings.color_balance = balance;
    apply_adjustment_settings_to_pixels(buffer, rect, selection, settings, progress);
}

void apply_adjustment_settings_to_pixels(PixelBuffer& buffer, Rect rect, const FilterSelection& selection,
                                         const AdjustmentSettings& settings, const FilterProgress* progress) {
    apply_under_selection(buffer, rect, selection, progress, settings,
                          lut_for_depth(buffer, [&] { return build_adjustment_lut(settings); }));
}

void apply_camera_raw_filter_to_pixels(PixelBuffer& buffer, Rect rect, const FilterSelection& selection,
                                       const PhotoDevelopParams& params, const FilterProgress* progress) {
    const PhotoDeveloper developer(params);
    // Checked before the selection wrapper, so neither the copy nor the coverage mix is done for
    // nothing.
    if (developer.is_identity()) {
        return;
    }
    // The data() call has to stay inside the lambda: for a soft selection the wrapper copies the
    // buffer first, and that copy shares the storage again.
    under_selection(buffer, rect, selection, [&](const QRegion& region) {
        (void)buffer.data();  // private storage before any span writes into it
        run_adjustment_rows(buffer, rect, region, progress,
                            [&](int y, int x0, int x1) { developer.apply_row(buffer, y, x0, x1); });
    });
}

}  // namespace velmor::ui
