#pragma once

// What an ongoing brush stroke hands to the document renderers: the layers
// being stroked and, for groups whose silhouette the stroke changes, the
// cached silhouette to patch and the windows the stroke touched. The
// renderers only test whether the lists are empty and pass the value on to
// the style-mask provider, which reads both lists.

#include <cstdint>
#include <vector>

#include "core/model/rect.h"

namespace velmor::ui {

struct StrokePatchWindows {
    struct GroupBase {
        std::uint64_t layer_id = 0;
        // The group's style-mask revision when the stroke began.
        std::uint64_t revision = 0;
        // Set: the cached base leaves the cache when it is handed out.
        std::uint8_t consume = 0;
        std::vector<Rect> windows;
    };

    std::vector<std::uint64_t> layer_ids;
    std::vector<GroupBase> group_bases;
};

// The value passed when no stroke is under way.
inline const StrokePatchWindows kNoStrokePatchWindows{};

}  // namespace velmor::ui
