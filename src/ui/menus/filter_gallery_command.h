#pragma once

// Filter > Filter Gallery: a recipe of filter steps applied to the active
// layer, destructively with progress and one undo step on a pixel layer, or
// appended as editable smart filters on a smart object (at most 64 in all),
// else, once the user agrees, by rasterizing it. GUI thread.

#include <optional>

#include "core/model/smart_filter_stack.h"
#include "filters/filter_registry.h"

namespace velmor::ui {

class MainWindow;

// The stack the layer would have with the recipe appended as smart filters;
// nothing when an entry has no faithful smart filter form, the stack would
// pass 64 entries or the existing one can only be preserved.
[[nodiscard]] std::optional<SmartFilterStack> smart_filter_stack_with_recipe(
    const std::optional<SmartFilterStack>& existing, const SmartFilterMask& mask, const FilterRecipe& recipe,
    const FilterRegistry& registry);

// `recipe` given: applied as if accepted in the gallery, with no dialog (the
// Last Filter command). Null opens the gallery on the active layer, which
// shows its stack on the layer while it is open and gives the layer its own
// pixels back before anything is applied. Reports in the status bar or a
// message box.
void visual_filter_gallery_dialog(MainWindow& window, const FilterRecipe* recipe);

}  // namespace velmor::ui
