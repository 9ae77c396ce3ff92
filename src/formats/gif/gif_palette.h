#pragma once

// The colour table of a GIF file as a document palette: the decoders of the
// framework give 32-bit pixels and drop the table. Stateless; any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/model/document.h"

namespace velmor::gif {

// The one table every image of the file is drawn with: the global table when
// no image has a local one, or the local table of a file's only image. None
// for a file whose images use several tables, for one without any, and for
// damaged or truncated data; never throws.
[[nodiscard]] std::optional<std::vector<RgbColor>> single_color_table(std::span<const std::uint8_t> bytes);

}  // namespace velmor::gif
