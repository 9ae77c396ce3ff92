#pragma once

// Progress and cancellation of filter runs.
//
// Every routine that reports follows one contract: a null sink or a sink
// without callback gets no reports and cannot cancel; otherwise the callback
// receives (done clamped to 0..total, total raised to at least 1, stage), and
// a false answer throws FilterCancelled at once, from the reporting thread.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string_view>

namespace velmor {

// What a filter is doing; shown as a progress text.
enum class FilterProgressStage : std::int32_t {
    Filtering = 0,
    Blurring = 1,
    Sharpening = 2,
    DetectingEdges = 3,
    Distorting = 4,
    Twisting = 5,
    Embossing = 6,
    GeneratingClouds = 7,
    Pixelating = 8,
    RenderingHalftone = 9,
    AddingGrain = 10,
    ApplyingVignette = 11,
};

// "Filtering pixels", "Blurring pixels", …; any other value gives "Filtering pixels".
[[nodiscard]] std::string_view filter_progress_stage_text(FilterProgressStage stage) noexcept;

// A listener: called with (done, total, stage), answers whether to go on. An
// empty callback means nobody listens.
struct FilterProgress {
    std::function<bool(int done, int total, FilterProgressStage stage)> callback;
};

// Thrown when a listener answers false; the message is "Filter cancelled".
class FilterCancelled : public std::runtime_error {
public:
    FilterCancelled();
};

// The reporting contract above; nothing for a null sink or an empty callback.
void report_filter_progress(const FilterProgress* progress, int done, int total, FilterProgressStage stage);

// A sink mapping phase `phase_index` of `phase_count` onto `outer`: each phase
// owns 1000 units of the outer scale (⌊2147483647 / count⌋ units when count ×
// 1000 would not fit an int), a count below 1 counts as 1 and the index is
// clamped into the phases. The returned callback refers to `outer`, which must
// outlive it; it forwards the outer answer unchanged and throws nothing
// itself. A null `outer` or one without callback gives an empty sink.
[[nodiscard]] FilterProgress filter_progress_phase(const FilterProgress* outer, int phase_index, int phase_count);

}  // namespace velmor
