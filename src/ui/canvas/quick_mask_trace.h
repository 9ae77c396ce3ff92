#pragma once

#include <QString>

namespace velmor::ui {

// The quick mask diagnostic: when "VELMOR_QUICK_MASK_TRACE" holds the integer
// 1 (read once per process), writes "[quick-mask <ms> ms] <text>" to standard
// error, timed from the first traced line, and flushes. Otherwise nothing.
void quick_mask_trace(const QString& text);

}  // namespace velmor::ui
