#pragma once

// The process-wide registry of colour lookup tables by their name, through
// which a layer read back from metadata finds its table again. It is guarded
// by one mutex and may be used from any thread; entries are never removed.

#include "core/adjust/adjustment_settings.h"

#include <memory>
#include <string_view>

namespace velmor {

// Stores a table that has a name and is valid under that name, replacing an
// entry of the same name with other samples; an entry with the same samples
// is kept, so one entry stands for each distinct table. The registry keeps
// the table without the bytes of the file it came from. Does nothing for a
// null, unnamed or invalid table.
void register_color_lookup_table(std::shared_ptr<const ColorLookupTable> table);

// The table registered under the name; null for an empty or unknown name.
[[nodiscard]] std::shared_ptr<const ColorLookupTable> find_color_lookup_table(std::string_view name);

}  // namespace velmor
