/*
 * Passes progress from a running filter to its listener and turns a refusal into an exception that
 * unwinds the run. A phase sink maps the progress of one step onto its share of an outer scale, so
 * that several steps look like one run to the outer listener.
 */
#include "filters/filter_progress.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace velmor {

std::string_view filter_progress_stage_text(FilterProgressStage stage) noexcept {
    switch (stage) {
    case FilterProgressStage::Filtering: return "Filtering pixels";
    case FilterProgressStage::Blurring: return "Blurring pixels";
    case FilterProgressStage::Sharpening: return "Sharpening pixels";
    case FilterProgressStage::DetectingEdges: return "Detecting edges";
    case FilterProgressStage::Distorting: return "Distorting pixels";
    case FilterProgressStage::Twisting: return "Twisting pixels";
    case FilterProgressStage::Embossing: return "Embossing pixels";
    case FilterProgressStage::GeneratingClouds: return "Generating clouds";
    case FilterProgressStage::Pixelating: return "Pixelating blocks";
    case FilterProgressStage::RenderingHalftone: return "Rendering halftone";
    case FilterProgressStage::AddingGrain: return "Adding grain";
    case FilterProgressStage::ApplyingVignette: return "Applying vignette";
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an integer.
    return "Filtering pixels";
}

FilterCancelled::FilterCancelled() : std::runtime_error("Filter cancelled") {}

void report_filter_progress(const FilterProgress* progress, int done, int total, FilterProgressStage stage) {
    if (progress == nullptr || !progress->callback) {
        return;
    }
    // The total is fixed first, as it is the upper bound for done and must not be below the lower
    // bound 0.
    const int t = std::max(total, 1);
    const int d = std::clamp(done, 0, t);
    if (!progress->callback(d, t, stage)) {
        throw FilterCancelled();
    }
}

FilterProgress filter_progress_phase(const FilterProgress* outer, int phase_index, int phase_count) {
    if (outer == nullptr || !outer->callback) {
        return {};
    }
    // At least one phase keeps the division and the index clamp below valid.
    const int count = std::max(phase_count, 1);
    const int index = std::clamp(phase_index, 0, count - 1);
    // count × unit never exceeds INT_MAX.
    const std::int64_t unit = count <= INT_MAX / 1000 ? 1000 : INT_MAX / count;
    return FilterProgress{[outer, index, count, unit](int done, int total, FilterProgressStage stage) {
        const std::int64_t t = std::max(total, 1);
        const std::int64_t d = std::clamp<std::int64_t>(done, 0, t);
        // Computed in 64 bits because d * unit can exceed an int. In phase 1 of 3, 50 of 200
        // becomes 1000 + 250 = 1250 of 3000. A finished phase lands exactly where the next one
        // starts.
        const auto outer_done = static_cast<int>(index * unit + d * unit / t);
        const auto outer_total = static_cast<int>(count * unit);
        return outer->callback(outer_done, outer_total, stage);
    }};
}

}  // namespace velmor
