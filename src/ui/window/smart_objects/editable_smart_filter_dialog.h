#pragma once

// The settings dialog that adds one smart filter to a smart object or edits
// one entry of its stack: while it is open the layer shows the whole stack
// rendered on a worker with the entry as set in the dialog; OK commits the
// stack as one undo step, Cancel puts the layer back. GUI thread.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/model/smart_filter_stack.h"

namespace velmor::ui {

class MainWindow;

// `index` absent: add an entry of `kind` on top of the stack; present: edit
// that entry. Reports through the status bar.
void editable_smart_filter_dialog(MainWindow& window, std::uint64_t layer_id, SmartFilterKind kind,
                                  std::optional<std::size_t> index);

}  // namespace velmor::ui
