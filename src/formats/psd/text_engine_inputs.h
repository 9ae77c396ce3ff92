#pragma once

// What a text layer gives the type-layer writers, gathered from its
// metadata ("velmor.text" and the keys after it): the text in the engine's
// form (carriage returns, one at the end), style and paragraph runs that
// tile it, the font name of every run, the box, the orientation, the area
// or path the text flows in and the layout mode; the defaults run the
// plain metadata gives; and the decisions whether an imported layer's PSD
// geometry still holds. Pure functions of the layer, safe on any thread;
// the one process-wide value read is the font face name resolver, which is
// installed at start-up. Nothing here throws for bad metadata.

#include "core/model/layer.h"
#include "core/model/rect.h"
#include "core/vector/vector_path.h"
#include "formats/psd/text_runs.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::psd {

struct TextEngineInputs {
    std::string text;  // the engine form
    std::vector<PsdTextStyleRun> style_runs;
    std::vector<PsdTextParagraphRun> paragraph_runs;
    std::vector<std::string> font_names;  // one per style run
    bool box = false;
    double box_width = 0.0;
    double box_height = 0.0;
    bool vertical = false;
    std::optional<VectorPath> area;
    std::optional<VectorPath> path;
    std::array<double, 2> path_range{};
    bool photoshop_layout = false;
};

// Nothing without text to author: "velmor.text" absent, or empty on a layer
// without a contour. `rect` is the layer rectangle the writer encodes. The
// runs tile the engine text exactly: overlaps cut, gaps filled from the
// defaults run and the default paragraph.
[[nodiscard]] std::optional<TextEngineInputs> text_engine_inputs_for_layer(const Layer& layer, Rect rect);

// The runs as read from the run metadata (split by lines where one run or
// paragraph covers a text of several lines); empty without "velmor.text".
[[nodiscard]] std::vector<PsdTextStyleRun> text_style_runs_from_layer(const Layer& layer);
[[nodiscard]] std::vector<PsdTextParagraphRun> text_paragraph_runs_from_layer(const Layer& layer);

// The same for a given text.
[[nodiscard]] std::vector<PsdTextStyleRun> text_runs_for_layer(const Layer& layer, std::string_view text);
[[nodiscard]] std::vector<PsdTextParagraphRun> paragraph_runs_for_layer(const Layer& layer, std::string_view text);
// Arial, 36 pt, black, changed by "velmor.text.font", ".size", ".color",
// ".bold" and ".italic".
[[nodiscard]] PsdTextStyleRun fallback_text_run_from_metadata(const Layer& layer);

// Line feeds as carriage returns, and a carriage return at the end unless
// the text ends in one or in a line feed.
[[nodiscard]] std::string photoshop_engine_text(std::string_view text);
// A leading base-10 integer (blanks and a sign allowed), held to 32 bits;
// the fallback when no digit is read.
[[nodiscard]] std::int32_t parse_int_or(std::string_view text, std::int32_t fallback) noexcept;

// Whether an imported type layer's transform, bounds and kept block still
// describe it.
[[nodiscard]] bool should_preserve_imported_text_geometry(const Layer& layer);
// "velmor.text.transform" reads and differs from the transform the file
// gave (or that one is missing or unreadable).
[[nodiscard]] bool text_transform_overrides_psd_template(const Layer& layer);

}  // namespace velmor::psd
