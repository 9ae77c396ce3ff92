#pragma once

#include "filters/gmic/gmic_catalog.h"

#include <string>

// The process-wide G'MIC library: the interpreter's standard library text and
// the catalog of the filters the editor offers, loaded once on first use from
// the ":/gmic" resources and read-only afterwards.
namespace velmor::ui {

struct GmicLibrary {
    // The whole ":/gmic/gmic_stdlib.gmic" text, unchanged.
    std::string standard_library;
    // Parsed from standard_library, narrowed to the allow-list, without filters
    // that take a file or folder parameter; library order.
    gmic::Catalog catalog;
};

// Loads on the first call; callable from any thread, concurrent first calls wait
// for the one load. Empty when the resources cannot be read.
[[nodiscard]] const GmicLibrary& gmic_library();

// The engine is there and the loaded catalog offers at least one filter.
[[nodiscard]] bool gmic_filters_available();

}  // namespace velmor::ui
