#pragma once

// The window's commands on the smart filters of one smart object: open an
// entry's settings, show or hide the stack or one entry, enable or disable
// the filter mask, store a painted mask, duplicate, reorder or delete an
// entry and delete the whole stack. Each builds the new stack from a copy of
// the current one and commits it as one undo step; a refusal changes
// nothing and explains itself in the status bar. GUI thread.

#include <QString>

#include <cstddef>
#include <cstdint>

#include "core/model/pixel_buffer.h"

namespace velmor::ui {

class CanvasWidget;
class MainWindow;

void edit_smart_filter(MainWindow& window, std::uint64_t layer_id, std::size_t index);
void set_smart_filter_stack_enabled(MainWindow& window, std::uint64_t layer_id, bool enabled);
void set_smart_filter_enabled(MainWindow& window, std::uint64_t layer_id, std::size_t index, bool enabled);
void set_smart_filter_mask_enabled(MainWindow& window, std::uint64_t layer_id, bool enabled);
// `pixels` is the whole new mask: one 8-bit gray channel of the document's
// size. True when the mask was stored.
bool commit_smart_filter_mask_edit(MainWindow& window, CanvasWidget* canvas, std::uint64_t layer_id,
                                   const QString& label, PixelBuffer pixels);
// The copy lands directly after the entry it copies.
void duplicate_smart_filter(MainWindow& window, std::uint64_t layer_id, std::size_t index);
// A negative direction moves the entry one step later in the stack (up in
// the panel), a positive one one step earlier; 0 does nothing.
void move_smart_filter(MainWindow& window, std::uint64_t layer_id, std::size_t index, int direction);
void delete_smart_filter(MainWindow& window, std::uint64_t layer_id, std::size_t index);
void delete_smart_filter_stack(MainWindow& window, std::uint64_t layer_id);

}  // namespace velmor::ui
