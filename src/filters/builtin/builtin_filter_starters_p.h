#pragma once

// The starter filters: what a built-in filter's default apply function runs
// when the registry is given only an id and a buffer. Fixed settings, 8-bit
// buffers only ("Starter built-in filters support UInt8 buffers only"
// otherwise, before any pixel changes), no progress, no cancelling.

#include "core/model/pixel_buffer.h"

#include <string_view>

namespace velmor::builtin_filters {

using Starter = void (*)(PixelBuffer& pixels);

// The id's starter, or null for the ids whose default apply function runs
// the catalog's default invocation through the executor.
[[nodiscard]] Starter builtin_filter_starter(std::string_view id) noexcept;

}  // namespace velmor::builtin_filters
