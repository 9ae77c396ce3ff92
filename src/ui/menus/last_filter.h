#pragma once

// The window's record of its last filter-like run, which Filter > Last
// Filter repeats with the same settings and names in its text. One record
// per main window, replaced whole by each writer. GUI thread.

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "filters/filter_types.h"

namespace velmor::ui {

class MainWindow;

struct LastFilter {
    enum class Kind : std::int32_t { None = 0, Filter = 1, FilterGallery = 2, Gmic = 3, LegacyPlugin = 4 };

    Kind kind = Kind::None;
    QString display_name;           // translated; empty for None
    FilterInvocation invocation;    // Filter
    FilterRecipe recipe;            // FilterGallery
    std::string gmic_filter;        // Gmic
    std::vector<std::string> gmic_parameters;
    char gmic_input_mode = 0;       // 0: the filter's own
    std::string plugin_id;          // LegacyPlugin
};

// The window's record; None until a writer stores one.
[[nodiscard]] const LastFilter& last_filter_record(const MainWindow& window);

// Replaces the record and brings the Last Filter action up to date.
void store_last_filter(MainWindow& window, LastFilter record);

}  // namespace velmor::ui
