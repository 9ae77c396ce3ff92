#pragma once

// The two tests of the Layers panel's list filter: the name text and the
// criteria of the filter menu (kind, properties, colour label, selected
// only). The list admits a layer when both pass for it or a descendant.
// Stateless; any thread.

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "ui/session/session_neighbours.h"

namespace velmor {
class Layer;
}  // namespace velmor

namespace velmor::ui {

// True for an empty text, or when the name holds the text ignoring case.
[[nodiscard]] bool layer_name_matches_filter(const Layer& layer, const QString& text);

// The kind bit the filter's "Layer Type" entries test: 1 pixel, 2 text,
// 4 shape, 8 fill or adjustment, 16 smart object, 32 folder.
[[nodiscard]] std::uint32_t layer_filter_kind_bit(const Layer& layer);

// Every set criterion passes. The active layer (`active_id`) always passes
// "Selected Only"; the background layer counts as locked; link groups are
// worked out over `top_layers`.
[[nodiscard]] bool layer_matches_list_filter(const Layer& layer, const LayerListFilter& filter,
                                             std::optional<std::uint64_t> active_id, const Layer* background,
                                             const std::vector<Layer>& top_layers);

// Any kind, property or colour bit, or "Selected Only"; the name text is apart.
[[nodiscard]] bool layer_list_filter_has_criteria(const LayerListFilter& filter) noexcept;

}  // namespace velmor::ui
