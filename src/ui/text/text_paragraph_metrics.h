#pragma once

// The paragraph spacing a script reads or asks for, in document pixels;
// absent values are left as they are when written.

#include <optional>

namespace velmor::ui {

struct TextParagraphMetrics {
    std::optional<double> first_line_indent;
    std::optional<double> start_indent;
    std::optional<double> end_indent;
    std::optional<double> space_before;
    std::optional<double> space_after;
};

}  // namespace velmor::ui
