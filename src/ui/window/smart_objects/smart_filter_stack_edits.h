#pragma once

// Every change to a smart object's smart filter stack reaches the document
// through commit_smart_filter_stack_edit: the layer is rendered again from
// its source through the new stack, its kept placed-layer blocks and the
// document's smart-filter effects record are brought up to date so that a
// saved PSD keeps the edit, and one undo step is recorded. Also the helpers
// its callers share: the render bounds, the mask of a new stack, and one
// entry's settings as the invocation its dialog edits and back. GUI thread.

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/model/rect.h"
#include "core/model/smart_filter_stack.h"
#include "filters/filter_types.h"

namespace velmor {
class Document;
}

namespace velmor::ui {

class CanvasWidget;
class MainWindow;
struct DocumentSession;

// How a commit treats the layer's smart-filter effects record.
enum class SmartFilterCacheEdit : std::uint8_t {
    keep = 0,          // authored for a first stack, removed with the stack, else unchanged
    author = 1,        // always authored from the new render
    replace_mask = 2,  // keeps its pixels, takes the new stack's mask
};

// The document rectangle, united with `rect` when that is not empty.
[[nodiscard]] Rect smart_filter_canvas_bounds(int width, int height, const Rect& rect);

// A whole-document mask for a new stack: the canvas selection when there is
// one (black outside, no extension), otherwise white extending with white.
[[nodiscard]] SmartFilterMask new_smart_filter_stack_mask(const Document& document, const CanvasWidget* canvas);

// The entry's settings as the invocation its settings dialog edits; nothing
// for an entry without such settings (adjustments, the Filter Gallery,
// unknown kinds, a record that does not match the kind).
[[nodiscard]] std::optional<FilterInvocation> smart_filter_entry_settings(const SmartFilterEntry& entry);

// The stack with the settings of entry `index` read from the invocation,
// clamped to the kind's ranges. Throws std::out_of_range for an index
// outside the stack and std::invalid_argument when the entry's settings
// record does not match its kind.
[[nodiscard]] SmartFilterStack smart_filter_stack_with_entry_settings(SmartFilterStack stack, std::size_t index,
                                                                      const FilterInvocation& invocation);

// The stack of the layer replaced by `new_stack` (nothing removes it). `sources`
// names, per new entry, the current entry it continues (empty: unchanged in
// number and order). `snapshot`, when set, takes the undo step instead of
// one under `undo_label`; its false answer abandons the edit. False for a
// refusal, with the document unchanged; no message of its own apart from
// `status_message`.
bool commit_smart_filter_stack_edit(MainWindow& window, DocumentSession& session, CanvasWidget* canvas,
                                    std::uint64_t layer_id, std::optional<SmartFilterStack> new_stack,
                                    std::vector<std::optional<std::uint64_t>> sources, const QString& undo_label,
                                    const QString& status_message, SmartFilterCacheEdit cache_edit,
                                    const std::function<bool()>& snapshot);

// The same for the active session on its canvas; false without one.
bool commit_smart_filter_stack_edit(MainWindow& window, std::uint64_t layer_id,
                                    std::optional<SmartFilterStack> new_stack,
                                    std::vector<std::optional<std::uint64_t>> sources, const QString& undo_label,
                                    const QString& status_message, SmartFilterCacheEdit cache_edit);

// Filter > Convert for Smart Filters: the active pixel layer wrapped in a
// smart object, as Convert to Smart Object does; any other layer is told to
// select one.
void convert_for_smart_filters(MainWindow& window);

// Documents above this many pixels get no editable smart filters.
inline constexpr std::int64_t kEditableSmartFilterPixelLimit = std::int64_t{64} * 1024 * 1024;

[[nodiscard]] constexpr bool editable_smart_filter_size_allowed(std::int64_t width, std::int64_t height) noexcept {
    return width > 0 && height > 0 && width * height <= kEditableSmartFilterPixelLimit;
}

}  // namespace velmor::ui
